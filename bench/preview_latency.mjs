// How fast the preview page follows a control: drives the page in headless
// Chromium against tessel serve on a 1920x1080 photo layer and records, for
// each of 50 changes, the time from the input event to the new picture
// being received and drawn, for drags (downsampled drafts) and for releases
// (the full-size picture).
//   TESSEL_EXE=build/tessel node bench/preview_latency.mjs
//     [--changes N] [--size WxH] [--control NAME] [--blend MODE] [--layer photo|solid]
//     [--format rgba|png]
// With TESSEL_BENCH_MARKS=FILE it also writes each change's marks (the page's
// moments, from the event) to FILE as JSON lines.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startBrowser, startServe } from '../tests/browser/harness.mjs';

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}
const changes = Number(option('--changes', '50'));
const size = option('--size', '1920x1080');
const control = option('--control', 'Grid Rotation');
// Saturation costs the most per pixel of every "Blend Mode" choice (the
// per-mode table in docs/performance.md).
const blend = option('--blend', 'Saturation');
const layerKind = option('--layer', 'photo');
// How the picture travels: raw bytes (what the page uses) or PNG, to compare.
const format = option('--format', 'rgba');

function percentile(sorted, p) {
  const at = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, at)];
}

// The moments from the event to the picture on screen, each the median
// over every change of its time after the event. The picture is asked for
// together with the change, so the two overlap.
const kMoments = [
  ['change sent', 'changeSent'],
  ['change answered', 'changeAnswered'],
  ['picture asked for', 'frameSent'],
  ['picture headers in', 'headersAt'],
  ['picture body in', 'bodyAt'],
  ['decoded', 'decodedAt'],
  ['drawn', 'drawnAt'],
  ['next animation frame', 'paintedAt'],
];

function breakdown(name, samples) {
  const cells = kMoments.map(([, mark]) => {
    const times = samples.map(({ marks }) => marks[mark]).filter((t) => t !== undefined).sort((a, b) => a - b);
    return times.length ? percentile(times, 50).toFixed(1).padStart(5) : '    -';
  });
  return `| ${name.padEnd(6)} | ${cells.join(' | ')} |`;
}

function summary(name, samples) {
  const sorted = samples.map((s) => s.ms).sort((a, b) => a - b);
  const renders = samples.map((s) => s.renderMs).sort((a, b) => a - b);
  const factors = [...new Set(samples.map((s) => s.downsample))].join(', ');
  const fixed = (v) => v.toFixed(0).padStart(5);
  return `| ${name.padEnd(34)} | ${String(samples.length).padStart(3)} | ${fixed(percentile(sorted, 50))} |` +
    ` ${fixed(percentile(sorted, 95))} | ${fixed(sorted[0])} | ${fixed(sorted.at(-1))} |` +
    ` ${fixed(percentile(renders, 50))} | ${factors} |`;
}

// A photograph stands in for a real layer: smooth colour with grain, which
// no tiling repeats and which compresses as badly as a photo does.
function makePhoto(folder) {
  const [width, height] = size.split('x');
  const file = path.join(folder, 'photo.png');
  execFileSync('oiiotool', [
    '--pattern', 'fill:topleft=0.85,0.55,0.3:topright=0.15,0.35,0.75:bottomleft=0.25,0.6,0.2:' +
      'bottomright=0.95,0.9,0.8', `${width}x${height}`, '3',
    '--pattern', 'noise:type=gaussian:mean=0:stddev=0.06:seed=7', `${width}x${height}`, '3',
    '--add', '-d', 'uint8', '-o', file]);
  return file;
}

// One change of `control`'s slider to `value`, as a drag step (input event)
// or a drag step and release (input, then change); resolves with the time
// from the event to the picture it brings being drawn.
function measure(page, value, release) {
  return page.evaluate(({ name, value, release }) => new Promise((resolve, reject) => {
    const slider = document.querySelector(`.control[data-name="${name}"] input[type="range"]`);
    const start = window.tesselPreview.shown.revision;
    const timer = setTimeout(() => reject(new Error('no picture within 30 s')), 30000);
    const seen = (event) => {
      const { revision, draft, downsample, renderMs, shownAt, marks } = event.detail;
      if (revision <= start || (release && draft)) return;
      clearTimeout(timer);
      document.removeEventListener('tessel-frame', seen);
      // The marks relative to the event, once the picture is on screen.
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const since = {};
        for (const [mark, at] of Object.entries(marks ?? {})) since[mark] = at === undefined ? undefined : at - began;
        resolve({ ms: shownAt - began, renderMs, downsample, marks: since, epoch: performance.timeOrigin + began });
      }));
    };
    document.addEventListener('tessel-frame', seen);
    const began = performance.now();
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    if (release) slider.dispatchEvent(new Event('change', { bubbles: true }));
  }), { name: control, value, release });
}

async function settle(page) {
  await page.waitForFunction(() => {
    const p = window.tesselPreview;
    return !p.busy && p.queue.length === 0 && p.shown.revision === p.revision && !p.shown.draft;
  }, null, { timeout: 60000 });
}

const folder = mkdtempSync(path.join(os.tmpdir(), 'tessel-bench-'));
const layerArgs = layerKind === 'photo' ? ['--input', makePhoto(folder)] : ['--size', size];
const serve = await startServe(['--folder', folder, ...layerArgs], { cwd: folder });
const browser = await startBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(serve.url);
  await page.waitForFunction(() => window.tesselPreview?.shown.revision === 0, null, { timeout: 60000 });
  await page.evaluate((f) => { window.tesselPreview.format = f; }, format);
  await page.getByRole('combobox', { name: 'Blend Mode', exact: true }).selectOption({ label: blend });
  await settle(page);
  const loadBefore = os.loadavg();

  // A few full-size pictures first, so that drafts are sized from measured
  // round trips as in use.
  for (let i = 1; i <= 3; ++i) {
    await measure(page, 100 + i, true);
    await settle(page);
  }
  const drafts = [];
  for (let i = 1; i <= changes; ++i) {
    drafts.push(await measure(page, i, false));
  }
  await measure(page, changes, true);
  await settle(page);
  const fulls = [];
  for (let i = 1; i <= changes; ++i) {
    fulls.push(await measure(page, -i, true));
    await settle(page);
  }
  const loadAfter = os.loadavg();

  const cpus = os.cpus();
  console.log(`Layer ${layerKind} ${size}, 8-bit, "Blend Mode" ${blend}, pictures as ${format}, "${control}" changed ` +
    `${changes} times each way; ${cpus.length} CPUs (${cpus[0]?.model.trim()}); load average ` +
    `${loadBefore[0].toFixed(1)} before, ${loadAfter[0].toFixed(1)} after.`);
  console.log('');
  console.log('| change                             |   n | median ms | p95 ms | min | max | render median ms | drawn at |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---|');
  console.log(summary('drag step: draft picture drawn', drafts));
  console.log(summary('release: full-size picture drawn', fulls));
  console.log('');
  console.log('Where the time goes, median ms after the event:');
  console.log('');
  console.log(`| change | ${kMoments.map(([moment]) => moment).join(' | ')} |`);
  console.log(`|---|${kMoments.map(() => '---:').join('|')}|`);
  console.log(breakdown('draft', drafts));
  console.log(breakdown('full', fulls));
  if (process.env.TESSEL_BENCH_MARKS) {
    // Every change's marks, as JSON lines, for a closer look.
    writeFileSync(process.env.TESSEL_BENCH_MARKS,
      [...drafts.map((d) => ({ kind: 'draft', ...d })), ...fulls.map((f) => ({ kind: 'full', ...f }))]
        .map((x) => JSON.stringify(x)).join('\n') + '\n');
  }
} finally {
  await browser.close();
  await serve.stop();
  rmSync(folder, { recursive: true, force: true });
}
