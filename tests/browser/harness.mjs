// What the browser tests and the preview benchmark share: starting
// `tessel serve` on a free port and Debian's Chromium with a fresh profile.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const tesselExe = path.resolve(process.env.TESSEL_EXE || 'build/tessel');
const chromiumExe = process.env.TESSEL_CHROMIUM || '/usr/bin/chromium';

// The machine has no network: everything that would reach out is off.
const kChromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Starts `tessel serve --port PORT ...args` in `cwd` (port 0: a free one)
// and resolves once it has printed its address. `stop()` sends SIGTERM and
// resolves with the exit code and what it wrote to stderr.
export async function startServe(args, { cwd, port = 0 } = {}) {
  const child = spawn(tesselExe, ['serve', '--port', String(port), ...args], {
    cwd, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      const match = /^tessel serve: (http:\/\/\S+)$/.exec(line);
      if (match) resolve(match[1]);
    });
    exited.then(({ code }) => reject(new Error(`tessel serve exited with ${code}: ${stderr}`)));
  });
  return {
    url,
    process: child,
    async stop() {
      child.kill('SIGTERM');
      const { code, signal } = await exited;
      return { code, signal, stderr };
    },
  };
}

// A headless Chromium with a profile of its own, removed on close.
export async function startBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'tessel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumExe,
    headless: true,
    args: kChromiumFlags,
    viewport: { width: 1600, height: 900 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
