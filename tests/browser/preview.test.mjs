// The preview page in Debian's Chromium, against tessel serve as users run
// it. Each test starts its own server in a fresh folder.
//   TESSEL_EXE=build/tessel node --test tests/browser/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startBrowser, startServe, tesselExe } from './harness.mjs';

// The machine may be busy with other work: waits are generous.
const kWait = 60_000;
const screenshotDir = process.env.TESSEL_BROWSER_OUT || tmpdir();

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// A page on a fresh tessel serve in a folder of its own; `args` go to serve.
async function openPreview(t, args = [], prepare = () => {}) {
  const folder = mkdtempSync(path.join(tmpdir(), 'tessel-page-'));
  prepare(folder);
  const serve = await startServe(['--folder', folder, ...args], { cwd: folder });
  const page = await browser.context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  t.after(async () => {
    await page.close();
    const stopped = await serve.stop();
    rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(problems, [], 'the page threw');
    assert.equal(stopped.code, 0, `tessel serve ended badly: ${stopped.stderr}`);
  });
  await page.goto(serve.url);
  await fullFrame(page, 0);
  return { page, folder, serve };
}

function params(...sets) {
  const args = ['params', '--json'];
  for (const set of sets) args.push('--set', set);
  return JSON.parse(execFileSync(tesselExe, args, { encoding: 'utf8' })).controls;
}

// Waits until the page shows the full-size picture of `revision` or later.
async function fullFrame(page, revision) {
  await page.waitForFunction((r) => {
    const shown = window.tesselPreview?.shown;
    return shown && shown.revision >= r && !shown.draft;
  }, revision, { timeout: kWait });
}

const revisionOf = (page) => page.evaluate(() => window.tesselPreview.revision);

async function settle(page) {
  await page.waitForFunction(() => {
    const p = window.tesselPreview;
    return !p.busy && p.queue.length === 0 && p.shown.revision === p.revision && !p.shown.draft;
  }, null, { timeout: kWait });
}

// Control rows as the page shows them: name, type, group, enabled, hidden.
function pageControls(page) {
  return page.$$eval('#controls [data-position]', (nodes) => nodes.map((node) => ({
    position: Number(node.dataset.position),
    name: node.dataset.name,
    type: node.dataset.type,
    group: node.parentElement.closest('details')?.dataset.name ?? null,
    open: node.tagName === 'DETAILS' ? node.open : null,
    enabled: !node.classList.contains('disabled'),
    hidden: node.hidden,
  })));
}

function expectStatesOf(shown, listed) {
  for (const control of listed.filter((c) => c.type !== 'group start' && c.type !== 'group end')) {
    const row = shown.find((c) => c.position === control.position);
    assert.ok(row, `no row for ${control.name}`);
    assert.equal(row.enabled, control.enabled, `${control.name} enabled`);
    assert.equal(row.hidden, control.hidden, `${control.name} hidden`);
  }
}

const textbox = (page, name) => page.getByRole('textbox', { name, exact: true });
const combobox = (page, name) => page.getByRole('combobox', { name, exact: true });

async function typeValue(page, name, value) {
  await textbox(page, name).fill(value);
  await textbox(page, name).press('Enter');
}

// Drags `name`'s slider from its middle to the right in `steps` moves of
// `fraction` of its width, awaiting `between(i)` after each, and lets go.
async function dragSlider(page, name, steps, fraction, between) {
  const box = await page.getByRole('slider', { name: `${name} slider`, exact: true }).boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; ++i) {
    await page.mouse.move(box.x + box.width * (0.5 + i * fraction), y);
    await between(i);
  }
  await page.mouse.up();
}

const pictureBytes = (page) => page.$eval('#picture', (canvas) => canvas.toDataURL('image/png'));

test('the page shows one control per registered parameter, in order, grouped', async (t) => {
  const { page } = await openPreview(t);
  const listed = params();
  const expected = [];
  const groups = [];
  for (const control of listed) {
    if (control.type === 'group end') {
      groups.pop();
      continue;
    }
    expected.push({ position: control.position, name: control.name, type: control.type,
      group: groups.at(-1) ?? null });
    if (control.type === 'group start') groups.push(control.name);
  }
  const shown = await pageControls(page);
  assert.deepEqual(shown.map(({ position, name, type, group }) => ({ position, name, type, group })), expected);
  // Groups open as the module asks: "Rendering" starts collapsed.
  assert.deepEqual(shown.filter((c) => c.type === 'group start').map((c) => [c.name, c.open]),
    [['Grid', true], ['Fill', true], ['Rendering', false]]);
  expectStatesOf(shown, listed);
});

test('Hex shows "Color 3", Dither enables "Dither Seed", as tessel params reports', async (t) => {
  const { page } = await openPreview(t);
  const row = (name) => page.locator(`#controls .control[data-name="${name}"]`);
  assert.equal(await row('Color 3').isVisible(), false);
  await combobox(page, 'Grid Geometry').selectOption({ label: 'Hex' });
  await row('Color 3').waitFor({ state: 'visible', timeout: kWait });
  assert.equal(await row('Opacity 3').isVisible(), true);
  expectStatesOf(await pageControls(page), params('Grid Geometry=Hex'));

  // "Dither Seed" is in "Rendering", which starts collapsed.
  await page.locator('details[data-name="Rendering"] > summary').click();
  assert.equal(await textbox(page, 'Dither Seed').isDisabled(), true);
  await combobox(page, 'Blend Mode').selectOption({ label: 'Dither' });
  await page.waitForFunction(() => !document.querySelector('[data-name="Dither Seed"] input').disabled,
    null, { timeout: kWait });
  assert.equal(await textbox(page, 'Dither Seed').isDisabled(), false);
  await settle(page);
  expectStatesOf(await pageControls(page), params('Grid Geometry=Hex', 'Blend Mode=Dither'));
});

test('"Swap Colors" swaps the colour controls and the picture follows', async (t) => {
  const { page } = await openPreview(t);
  const before = await pictureBytes(page);
  assert.equal(await textbox(page, 'Color 1').inputValue(), '255,255,255');
  assert.equal(await textbox(page, 'Color 2').inputValue(), '0,0,0');
  await page.getByRole('button', { name: 'Swap Colors', exact: true }).click();
  await fullFrame(page, 1);
  await settle(page);
  assert.equal(await textbox(page, 'Color 1').inputValue(), '0,0,0');
  assert.equal(await textbox(page, 'Color 2').inputValue(), '255,255,255');
  assert.notEqual(await pictureBytes(page), before, 'the picture did not change');
});

test('after a sequence of changes, Save writes the pixels of the command the page shows', async (t) => {
  // A layer image in the folder, made by tessel itself.
  const makeLayer = (folder) => execFileSync(tesselExe, ['render', '--size', '800x450',
    '-o', path.join(folder, 'layer.png'), '--set', 'Grid Geometry=Diamond', '--set', 'Cell Size=160',
    '--set', 'Color 1=#3d405b', '--set', 'Color 2=#81b29a', '--set', 'Gap Width=6']);
  const { page, folder } = await openPreview(t, [], makeLayer);
  await page.locator('#layer-choice').selectOption('layer.png');
  await page.waitForFunction(() => window.tesselPreview.layer.input === 'layer.png', null, { timeout: kWait });
  await combobox(page, 'Grid Geometry').selectOption({ label: 'Hex' });
  await typeValue(page, 'Cell Size', '57.5');
  await typeValue(page, 'Color 1', '#f2cc8f');
  await typeValue(page, 'Color 3', '#e07a5f');
  await typeValue(page, 'Grid Rotation', '15');
  await combobox(page, 'Blend Mode').selectOption({ label: 'Stencil Alpha' });
  await typeValue(page, 'Opacity 2', '25');
  await page.getByRole('button', { name: 'Swap Colors', exact: true }).click();
  // Drag on the picture: "Grid Center" follows to where the pointer stops.
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.down();
  for (let i = 1; i <= 8; ++i) {
    await page.mouse.move(box.x + box.width * (0.5 - i * 0.03), box.y + box.height * (0.5 - i * 0.02));
  }
  await page.mouse.up();
  await settle(page);
  const center = (await textbox(page, 'Grid Center X').inputValue()) + ',' +
    (await textbox(page, 'Grid Center Y').inputValue());
  assert.notEqual(center, '400,225', 'dragging the picture did not move "Grid Center"');

  await page.locator('#save-name').fill('look.png');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.waitForFunction(() => /^Saved /.test(document.querySelector('#save-status').textContent),
    null, { timeout: kWait });
  await page.getByRole('button', { name: 'Command', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('#command-text').value.startsWith('tessel render'),
    null, { timeout: kWait });
  const command = await page.locator('#command-text').inputValue();
  assert.match(command, /--set 'Grid Center=/);
  assert.match(command, /--input \S*layer\.png /);
  assert.match(command, / -o \S*look\.png /);

  // Run as a user would paste it, with tessel on the PATH: it writes the
  // saved file again, byte for byte (the file's history names the command,
  // its -o name included).
  const saved = readFileSync(path.join(folder, 'look.png'));
  execFileSync('bash', ['-c', command], {
    cwd: folder,
    env: { ...process.env, PATH: `${path.dirname(tesselExe)}:${process.env.PATH}` },
  });
  assert.ok(readFileSync(path.join(folder, 'look.png')).equals(saved),
    `Save and "${command}" wrote different files`);

  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir, 'preview.png') });
});

test('a bad value shows the parser\'s message and changes nothing; a path out of the folder is refused', async (t) => {
  const { page, folder } = await openPreview(t);
  const revision = await revisionOf(page);
  const picture = await pictureBytes(page);
  await typeValue(page, 'Cell Size', '9000');
  const error = page.locator('.control[data-name="Cell Size"] .error');
  await error.waitFor({ state: 'visible', timeout: kWait });
  assert.equal(await error.textContent(),
    'bad value "9000" for "Cell Size": outside the valid range 2 to 8000');
  assert.equal(await textbox(page, 'Cell Size').getAttribute('aria-invalid'), 'true');
  const state = await page.evaluate(async () => (await fetch('/api/session')).json());
  assert.equal(state.revision, revision);
  assert.equal(state.controls.find((c) => c.name === 'Cell Size').value, '100');
  assert.equal(await pictureBytes(page), picture);

  // A good value clears the message.
  await typeValue(page, 'Cell Size', '80');
  await error.waitFor({ state: 'hidden', timeout: kWait });

  await page.locator('#save-name').fill('../escaped.png');
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.waitForFunction(() => document.querySelector('#save-status').classList.contains('bad'),
    null, { timeout: kWait });
  assert.match(await page.locator('#save-status').textContent(), /leads out of the folder/);
  assert.equal(existsSync(path.join(folder, '..', 'escaped.png')), false);
});

test('dragging a slider shows drafts, then the full picture, never an older one over a newer', async (t) => {
  const { page } = await openPreview(t);
  await dragSlider(page, 'Grid Rotation', 20, 1 / 50, () => page.waitForTimeout(30));
  await settle(page);
  const frames = await page.evaluate(() => window.tesselPreview.frames);
  const during = frames.filter((f) => f.revision > 0);
  assert.ok(during.some((f) => f.draft), 'no draft was shown while dragging');
  assert.equal(during.at(-1).draft, false, 'the last picture is not the full one');
  for (let i = 1; i < frames.length; ++i) {
    assert.ok(frames[i].revision > frames[i - 1].revision ||
      (frames[i].revision === frames[i - 1].revision && frames[i - 1].draft && !frames[i].draft),
      `picture ${i} (revision ${frames[i].revision}) was shown after revision ${frames[i - 1].revision}`);
  }
  assert.notEqual(await textbox(page, 'Grid Rotation').inputValue(), '0');
});

test('each change asks for its picture at once; letting go swaps the draft for the full size', async (t) => {
  const { page } = await openPreview(t);
  // What went out and came back, in order, as the browser saw it.
  const log = [];
  const note = (what) => (request) => {
    const url = new URL(request.url());
    if (url.pathname === '/api/changes') log.push(`${what} changes`);
    if (url.pathname === '/api/frame') {
      const draft = url.searchParams.get('draft') === '1' ? 'draft' : 'full';
      log.push(`${what} ${draft} ${url.searchParams.get('revision')}`);
    }
  };
  page.on('request', note('sent'));
  page.on('requestfinished', note('done'));
  page.on('requestfailed', note('dropped'));

  // A drag step: its draft is asked for before the change is answered.
  const revision = await revisionOf(page);
  await page.evaluate(() => {
    const slider = document.querySelector('.control[data-name="Grid Rotation"] input[type="range"]');
    slider.value = '12';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.waitForFunction((r) => window.tesselPreview.shown.revision > r && !window.tesselPreview.busy,
    revision, { timeout: kWait });
  const step = log.splice(0);
  assert.ok(step.indexOf(`sent draft ${revision + 1}`) >= 0, `no draft asked for: ${step}`);
  assert.ok(step.indexOf(`sent draft ${revision + 1}`) < step.indexOf('done changes'),
    `the draft waited for the change: ${step}`);

  // A step and its release at once, as the keyboard makes them: the full
  // size goes out with the change, in place of the step's draft.
  await page.evaluate(() => {
    const slider = document.querySelector('.control[data-name="Grid Rotation"] input[type="range"]');
    slider.value = '13';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    slider.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await fullFrame(page, revision + 2);
  await settle(page);
  const release = log.splice(0);
  const full = release.indexOf(`sent full ${revision + 2}`);
  assert.ok(full >= 0 && full < release.indexOf('done changes'), `the full size waited for the change: ${release}`);
  assert.ok(!release.includes(`done draft ${revision + 2}`), `the draft was still fetched: ${release}`);
  const frames = await page.evaluate(() => window.tesselPreview.frames);
  assert.deepEqual(frames.filter((f) => f.revision === revision + 2).map((f) => f.draft), [false]);
  assert.equal(await textbox(page, 'Grid Rotation').inputValue(), '13');
});

test('a second tab shares the effect and catches up when it comes to the front', async (t) => {
  const { page, serve } = await openPreview(t);
  const other = await browser.context.newPage();
  t.after(() => other.close());
  await other.goto(serve.url);
  await fullFrame(other, 0);
  await typeValue(page, 'Cell Size', '40');
  await fullFrame(page, 1);
  await other.evaluate(() => window.dispatchEvent(new Event('focus')));
  await fullFrame(other, 1);
  assert.equal(await textbox(other, 'Cell Size').inputValue(), '40');
  assert.equal(await pictureBytes(other), await pictureBytes(page));
});

test('the picture arrives as raw pixels and is drawn exactly; drafts are sized from the round trip', async (t) => {
  const makeLayer = (folder) => execFileSync(tesselExe, ['render', '--size', '640x360',
    '-o', path.join(folder, 'layer.png'), '--set', 'Grid Geometry=Triangle', '--set', 'Cell Size=50',
    '--set', 'Color 1=#3d405b', '--set', 'Color 2=#81b29a']);
  const { page } = await openPreview(t, ['--input', 'layer.png'], makeLayer);
  await combobox(page, 'Grid Geometry').selectOption({ label: 'Hex' });
  await combobox(page, 'Blend Mode').selectOption({ label: 'Saturation' });
  await settle(page);
  // The canvas holds the pixels of the server's PNG of the same revision.
  const compared = await page.evaluate(async () => {
    const revision = window.tesselPreview.shown.revision;
    const png = await (await fetch(`/api/frame?revision=${revision}&format=png`)).blob();
    const bitmap = await createImageBitmap(png, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const expected = scratch.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const canvas = document.querySelector('#picture');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    const colours = new Set();
    for (let i = 0; i < expected.length; i += 4) {
      colours.add(expected[i] << 16 | expected[i + 1] << 8 | expected[i + 2]);
      for (let c = 0; c < 4; ++c) differing += shown[i + c] !== expected[i + c];
    }
    return { size: [canvas.width, canvas.height, bitmap.width, bitmap.height], differing, colours: colours.size };
  });
  assert.deepEqual(compared.size, [640, 360, 640, 360]);
  assert.ok(compared.colours > 10, 'the picture is too plain to compare');
  assert.equal(compared.differing, 0, 'the canvas differs from the PNG of the same picture');

  // Drafts follow the measured round trip of the full-size pictures and are
  // never drawn at full size.
  async function dragDrafts(trips) {
    await page.evaluate((ms) => { window.tesselPreview.fullTrips = ms; window.tesselPreview.frames = []; }, trips);
    await dragSlider(page, 'Grid Rotation', 6, 1 / 30, (i) => page.waitForFunction(
      (n) => window.tesselPreview.frames.filter((f) => f.draft).length >= n, i, { timeout: kWait }));
    // Every drag after the first ends on the value it began with, where the
    // browser fires no change event: the release alone brings the full size.
    await settle(page);
    const frames = await page.evaluate(() => window.tesselPreview.frames);
    return [...new Set(frames.filter((f) => f.draft).map((f) => f.downsample))];
  }
  assert.deepEqual(await dragDrafts([40, 40, 40]), ['1/2'], 'a quick server: half-size drafts');
  assert.deepEqual(await dragDrafts([300, 300, 300]), ['1/3'], '300 ms pictures: third-size drafts');
  assert.deepEqual(await dragDrafts([5000, 5000, 5000]), ['1/4'], 'a slow server: the smallest drafts');
});

test('a lost server shows at once, a Save in flight fails with a message, and a restart is caught up with', async (t) => {
  const { page, folder, serve } = await openPreview(t);
  await typeValue(page, 'Cell Size', '40');
  await fullFrame(page, 1);
  await settle(page);
  const banner = page.locator('#connection');
  assert.equal(await banner.isVisible(), false);

  // A server that stops answering: the Save waiting for it fails, with words.
  process.kill(serve.process.pid, 'SIGSTOP');
  try {
    await page.locator('#save-name').fill('while-stopped.png');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.waitForFunction(() => document.querySelector('#save-status').classList.contains('bad'),
      null, { timeout: 15_000 });
    assert.match(await page.locator('#save-status').textContent(), /^Not saved: lost tessel serve/);
    assert.match(await banner.textContent(), /^Lost tessel serve/);
    assert.equal(await banner.isVisible(), true);
  } finally {
    process.kill(serve.process.pid, 'SIGCONT');
  }
  await banner.waitFor({ state: 'hidden', timeout: kWait });

  // The server ends: the page says so within a couple of seconds, and a
  // Save clicked then fails at once.
  const port = new URL(serve.url).port;
  assert.equal((await serve.stop()).code, 0);
  const stoppedAt = Date.now();
  await banner.waitFor({ state: 'visible', timeout: kWait });
  assert.ok(Date.now() - stoppedAt < 5_000, `the loss showed after ${Date.now() - stoppedAt} ms`);
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await page.waitForFunction(() => /^Not saved/.test(document.querySelector('#save-status').textContent),
    null, { timeout: kWait });

  // A new server on the same address: the page shows its state and picture,
  // though its revision (0) is older than the one the page showed.
  const restarted = await startServe(['--folder', folder], { cwd: folder, port });
  t.after(() => restarted.stop());
  await page.waitForFunction(() => {
    const p = window.tesselPreview;
    return p.revision === 0 && p.shown.revision === 0 && !p.shown.draft && !p.lost;
  }, null, { timeout: kWait });
  assert.equal(await textbox(page, 'Cell Size').inputValue(), '100');
  assert.match(await banner.textContent(), /restarted/);
  // Changes reach the new server and bring its pictures.
  await typeValue(page, 'Cell Size', '25');
  await fullFrame(page, 1);
  await settle(page);
  const state = await page.evaluate(async () => (await fetch('/api/session')).json());
  assert.equal(state.controls.find((c) => c.name === 'Cell Size').value, '25');
});

test('the page fits from a phone to 4K: picture and Save in view, nothing wider than the window', async (t) => {
  const { page } = await openPreview(t);
  mkdirSync(screenshotDir, { recursive: true });
  for (const [width, height] of [[360, 740], [1280, 720], [3840, 2160]]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction((w) => window.innerWidth === w, width, { timeout: kWait });
    const layout = await page.evaluate(() => {
      const box = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
      };
      const overflowing = [];
      for (const node of document.body.querySelectorAll('*')) {
        const r = node.getBoundingClientRect();
        if (r.width === 0 && r.height === 0) continue;
        if (r.left < -0.5 || r.right > window.innerWidth + 0.5) {
          overflowing.push(`${node.tagName.toLowerCase()}#${node.id}.${node.className} ${r.left.toFixed(0)}..${r.right.toFixed(0)}`);
        }
      }
      return {
        scrollWidth: document.documentElement.scrollWidth,
        picture: box('#picture'),
        save: box('#save'),
        overflowing,
      };
    });
    await page.screenshot({ path: path.join(screenshotDir, `preview-${width}x${height}.png`) });
    const at = `at ${width}x${height}`;
    assert.ok(layout.scrollWidth <= width, `${at} the page scrolls sideways (${layout.scrollWidth} px wide)`);
    assert.deepEqual(layout.overflowing, [], `${at} these stick out of the window`);
    for (const [name, r] of [['the picture', layout.picture], ['Save', layout.save]]) {
      assert.ok(r.width > 0 && r.height > 0, `${at} ${name} has no size`);
      assert.ok(r.left >= 0 && r.right <= width && r.top >= 0 && r.bottom <= height,
        `${at} ${name} is out of view: ${JSON.stringify(r)}`);
    }
    // A quarter of the window's width at least: a picture one can judge.
    assert.ok(layout.picture.width >= Math.min(width - 40, 1920) / 4, `${at} the picture is ${layout.picture.width} px wide`);
  }
});

test('sliders and swatches follow typed values, and text follows dragged ones', async (t) => {
  const { page } = await openPreview(t);
  const slider = (name) => page.getByRole('slider', { name: `${name} slider`, exact: true });
  for (const [name, typed] of [['Cell Size', '600'], ['Grid Rotation', '725'], ['Cell Size', '37']]) {
    await typeValue(page, name, typed);
    await settle(page);
    const { value, max } = await slider(name).evaluate((s) => ({ value: s.value, max: s.max }));
    // Beyond the slider's end the slider rests at that end.
    assert.equal(Number(value), Math.min(Number(typed), Number(max)), `${name} slider after typing ${typed}`);
    assert.equal(await textbox(page, name).inputValue(), typed, `${name} text after typing ${typed}`);
  }
  await typeValue(page, 'Color 2', '#e07a5f');
  await settle(page);
  assert.equal(await page.getByLabel('Color 2 picker', { exact: true }).inputValue(), '#e07a5f');
  await typeValue(page, 'Color 2', '12,200,34');
  await settle(page);
  assert.equal(await page.getByLabel('Color 2 picker', { exact: true }).inputValue(), '#0cc822');

  // Keys on the slider: the typed box follows.
  await slider('Cell Size').focus();
  await page.keyboard.press('ArrowRight');
  await settle(page);
  const after = await slider('Cell Size').inputValue();
  assert.notEqual(after, '37');
  assert.equal(await textbox(page, 'Cell Size').inputValue(), after);
});

test('groups and the picture have names; default and range reach the keyboard; reset works from it', async (t) => {
  const { page } = await openPreview(t);
  for (const name of ['Grid', 'Fill', 'Rendering']) {
    assert.equal(await page.getByRole('group', { name, exact: true }).count(), 1, `group ${name}`);
  }
  assert.match(await page.getByRole('img').getAttribute('aria-label'), /^Picture: .+, \d+×\d+$/);

  // The description every field of the row carries, and that focus shows.
  const described = await textbox(page, 'Cell Size').evaluate((field) => field.getAttribute('aria-describedby')
    .split(' ').map((id) => document.getElementById(id).textContent).join(' ').trim());
  assert.equal(described, 'Default 100, valid 2 to 8000');
  const about = page.locator('.control[data-name="Cell Size"] .about');
  await textbox(page, 'Cell Size').focus();
  const shown = await about.boundingBox();
  assert.ok(shown && shown.width > 20 && shown.height > 5, 'the default and range do not show on focus');

  // Keyboard only: change the value, Tab to the row's reset button, press it.
  await page.keyboard.press('Control+A');
  await page.keyboard.type('44');
  await page.keyboard.press('Enter');
  await fullFrame(page, 1);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Reset Cell Size to 100');
  await page.keyboard.press('Enter');
  await fullFrame(page, 2);
  await settle(page);
  assert.equal(await textbox(page, 'Cell Size').inputValue(), '100');
});
