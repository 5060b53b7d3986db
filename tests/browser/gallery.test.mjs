// The gallery page in Debian's Chromium, as a new user first sees it: every
// picture loads, the grid fills the window, the contents lead to each
// section, a click shows a picture at full size, and a screenshot is kept.
//   TESSEL_EXE=build/tessel node --test tests/browser/gallery.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startBrowser, tesselExe } from './harness.mjs';

const screenshotDir = process.env.TESSEL_BROWSER_OUT || tmpdir();
const kWide = { width: 1600, height: 900 };

let folder;
let pageUrl;
let browser;

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'tessel-gallery-page-'));
  const printed = execFileSync(tesselExe, ['gallery', '-o', folder], { encoding: 'utf8' });
  pageUrl = pathToFileURL(printed.trim()).href;
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A fresh page on the gallery; what it throws or logs as an error fails
// the test that opened it.
async function openGallery(t, viewport = kWide) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('requestfailed', (request) => problems.push(`${request.url()}: ${request.failure()?.errorText}`));
  t.after(async () => {
    await page.close();
    assert.deepEqual(problems, [], 'the page had errors');
  });
  await page.goto(pageUrl, { waitUntil: 'load' });
  return page;
}

test('every picture loads and has its command', async (t) => {
  const page = await openGallery(t);
  const figures = await page.$$eval('figure', (all) => all.map((figure) => {
    const img = figure.querySelector('img');
    return {
      src: img.getAttribute('src'),
      loaded: img.complete && img.naturalWidth > 0,
      command: figure.querySelector('code')?.textContent ?? '',
      caption: figure.querySelector('.caption')?.textContent ?? '',
    };
  }));
  assert.ok(figures.length > 50, `only ${figures.length} pictures`);
  for (const figure of figures) {
    assert.ok(figure.loaded, `${figure.src} did not load`);
    assert.ok(figure.caption.length > 0, `${figure.src} has no caption`);
    assert.match(figure.command, /^tessel render --input layer\.png -o /, figure.src);
  }
  const animations = figures.filter((figure) => figure.src.endsWith('.gif'));
  assert.equal(animations.length, 2);
  for (const animation of animations) assert.match(animation.command, /\noiiotool /);
});

test('the contents lead to every section, each saying what it shows', async (t) => {
  const page = await openGallery(t);
  const sections = await page.$$eval('nav.toc a', (links) => links.map((link) => {
    const target = document.querySelector(link.getAttribute('href'));
    return {
      href: link.getAttribute('href'),
      found: target?.tagName === 'SECTION',
      summary: target?.querySelector('p.summary')?.textContent ?? '',
      pictures: target?.querySelectorAll('figure').length ?? 0,
    };
  }));
  assert.deepEqual(sections.map((s) => s.href),
    ['#layer', '#geometry', '#transparency', '#blend-modes', '#depths', '#working-space',
     '#animation']);
  for (const section of sections) {
    assert.ok(section.found, `${section.href} leads nowhere`);
    assert.ok(section.summary.length > 20, `${section.href} says nothing`);
    assert.ok(section.pictures > 0, `${section.href} has no pictures`);
  }
});

test('the grid fills the window, and narrows to one column on a phone', async (t) => {
  const columns = async (viewport) => {
    const page = await openGallery(t, viewport);
    return page.$eval('#geometry .grid', (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
  };
  assert.ok(await columns(kWide) >= 4, 'a wide window shows fewer than four pictures a row');
  assert.equal(await columns({ width: 390, height: 844 }), 1);
});

test('a click shows the picture at full size, and Escape closes it', async (t) => {
  const page = await openGallery(t);
  await page.click('#geometry figure a.picture');
  const shown = await page.$eval('dialog#viewer', (dialog) => {
    const img = dialog.querySelector('img');
    return { open: dialog.open, src: img.getAttribute('src'), natural: img.naturalWidth, width: img.clientWidth,
      command: dialog.querySelector('code').textContent };
  });
  assert.ok(shown.open);
  assert.match(shown.src, /^geometry-.*\.png$/);
  assert.equal(shown.natural, 640);
  assert.equal(shown.width, 640, 'the picture is not shown at its own size');
  assert.match(shown.command, /^tessel render /);
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('dialog#viewer', (dialog) => dialog.open), false);
});

test('Copy takes the command', async (t) => {
  const page = await openGallery(t);
  const button = page.locator('#blend-modes figure button.copy').first();
  await button.click();
  await page.waitForFunction(
    () => document.querySelector('#blend-modes figure button.copy').textContent !== 'Copy',
    null, { timeout: 10_000 });
  const result = await button.textContent();
  assert.ok(['Copied', 'Selected'].includes(result), `the button says ${result}`);
  if (result === 'Selected') {
    const selected = await page.evaluate(() => getSelection().toString());
    assert.match(selected, /^tessel render /);
  }
});

test('screenshot of the page as it opens', async (t) => {
  const page = await openGallery(t);
  const file = path.join(screenshotDir, 'gallery.png');
  await page.screenshot({ path: file });
  assert.ok(statSync(file).size > 10000, 'the screenshot is nearly empty');
});
