// Plays the page in Debian's Chromium (headless) and checks it against the
// native program: the frame hash and the picture at one refresh, the closing
// text after a key. Reports the page's median CPU time per refresh and when
// the first title frame appeared.
//
// Environment: DADADO_SITE (default build-web/site), DADADO_NATIVE (default
// build/bin/dadado), DADADO_DATA (default build/share/dadado), CHROMIUM (default:
// chromium on PATH), DADADO_REFRESH (default 2000).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.DADADO_SITE || path.join(root, 'build-web/site'));
const native = path.resolve(process.env.DADADO_NATIVE || path.join(root, 'build/bin/dadado'));
const data = path.resolve(process.env.DADADO_DATA || path.join(root, 'build/share/dadado'));
const golden = path.join(root, 'tests/data/golden/default-show.frames');
const refresh = Number(process.env.DADADO_REFRESH || 2000);

let work;
let server;
let browser;
let page;
let nativeText;
let nativeFrame;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), 'dadado-web-'));
  // The native program's picture at that refresh, and its closing text after
  // a key at the next one.
  nativeText = execFileSync(
    native,
    ['--headless', '--capture', String(refresh), '--capture-dir', work, '--key-at', String(refresh)],
    { cwd: data, encoding: 'utf8' },
  );
  nativeFrame = PNG.sync.read(readFileSync(path.join(work, `frame-${String(refresh).padStart(6, '0')}.png`)));

  const served = await serve(site);
  server = served.server;
  browser = await launch(path.join(work, 'profile'), { width: 1024, height: 808, deviceScaleFactor: 1 }, [
    '--autoplay-policy=no-user-gesture-required',
  ]);
  page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.goto(`http://127.0.0.1:${served.port}/index.html?autostart&hold=${refresh}`);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the page reaches the refresh with the frame of the golden log', async () => {
  await page.waitForFunction((n) => window.dadado.refresh === n, { timeout: 180000, polling: 100 }, refresh);
  const hash = await page.evaluate(() => window.dadado.frameHash());
  const line = readFileSync(golden, 'utf8')
    .split('\n')
    .find((l) => l.startsWith(`${refresh} `));
  assert.ok(line, `no line for refresh ${refresh} in the golden log`);
  assert.equal(hash, line.split(' ')[3]);

  const figures = await page.evaluate(() => ({
    median: window.dadado.medianStepMs(),
    mean: window.dadado.stepTimes().reduce((a, b) => a + b, 0) / window.dadado.stepTimes().length,
    steps: window.dadado.stepTimes().length,
    first: window.dadado.firstFrameMs,
    audio: window.dadado.audio,
    draw: window.dadado.medianDrawMs(),
    queued: window.dadado.audioQueued(),
    starved: window.dadado.audioStarved(),
  }));
  console.log(
    `benchmark: CPU time per refresh: median ${figures.median.toFixed(3)} ms, mean ${figures.mean.toFixed(3)} ms ` +
      `over the last ${figures.steps} refreshes (goal 2 ms; the page's clock ticks in 0.1 ms); ` +
      `drawing the canvas: median ${figures.draw.toFixed(1)} ms a browser frame; ` +
      `first title frame ${figures.first.toFixed(0)} ms after the page began loading; sound: ${figures.audio}, ` +
      `${figures.queued} frames queued, ${figures.starved} frames of silence for want of samples`,
  );
});

test('the canvas shows the native capture of that refresh, scaled', async () => {
  await page.waitForFunction((n) => window.dadado.refresh === n, { timeout: 180000 }, refresh);
  // Two animation frames, so the held refresh is surely on the canvas.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const canvas = await page.$('#picture');
  const shot = PNG.sync.read(Buffer.from(await canvas.screenshot({ type: 'png' })));
  assert.ok(Math.abs(shot.width / shot.height - 4 / 3) < 0.01, `canvas is ${shot.width}x${shot.height}, not 4:3`);
  // Each screen pixel, sampled at its centre in the screenshot.
  let total = 0;
  let close = 0;
  let lit = 0;
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const sx = Math.floor(((x + 0.5) * shot.width) / 320);
      const sy = Math.floor(((y + 0.5) * shot.height) / 200);
      const a = (sy * shot.width + sx) * 4;
      const b = (y * 320 + x) * 4;
      let worst = 0;
      for (let c = 0; c < 3; ++c) {
        const d = Math.abs(shot.data[a + c] - nativeFrame.data[b + c]);
        total += d;
        worst = Math.max(worst, d);
      }
      if (worst <= 24) ++close;
      if (nativeFrame.data[b] + nativeFrame.data[b + 1] + nativeFrame.data[b + 2] > 60) ++lit;
    }
  }
  assert.ok(lit > 6400, 'the native frame is nearly black: pick another refresh');
  const mean = total / (64000 * 3);
  console.log(`picture: ${shot.width}x${shot.height}, mean difference ${mean.toFixed(2)} per channel, ` +
    `${((100 * close) / 64000).toFixed(1)}% of the pixels within 24`);
  assert.ok(mean < 8, `mean difference ${mean.toFixed(2)} per channel`);
  assert.ok(close / 64000 > 0.9, `only ${((100 * close) / 64000).toFixed(1)}% of the pixels match`);
});

test('a key ends the show with the closing text in the text panel', async () => {
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.dadado.ended, { timeout: 30000 });
  const panel = await page.evaluate(() => window.dadado.consoleText());
  const visible = await page.$eval('#console', (e) => !e.hidden && e.offsetHeight > 0);
  assert.ok(visible, 'the text panel is not shown');
  // Text mode starts on a clear screen, so the panel holds what the native
  // program printed after the show: the end of its output, closing text and all.
  assert.ok(nativeText.includes('\nQ: '), 'the native program printed no closing text');
  assert.ok(panel.includes('\nQ: '), `no closing text on the panel: ${JSON.stringify(panel)}`);
  assert.ok(nativeText.endsWith(panel), `the panel differs from the console: ${JSON.stringify(panel)}`);
});

// Files dropped on the stage, as a user drags them from a file manager.
function drop(files) {
  return page.evaluate(async (list) => {
    const transfer = new DataTransfer();
    for (const f of list) {
      const bytes = f.fetch ? new Uint8Array(await (await fetch(f.fetch)).arrayBuffer()) : new Uint8Array(f.bytes);
      transfer.items.add(new File([bytes], f.name));
    }
    const stage = document.getElementById('stage');
    stage.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

test('dropped files replace the archive and the module by what they are', async () => {
  // The native program's word on an archive it cannot use.
  const empty = path.join(work, 'empty');
  mkdirSync(empty);
  const missing = spawnSync(native, ['--headless'], { cwd: empty, encoding: 'utf8' });
  assert.equal(missing.status, 1);
  assert.match(missing.stdout, /\S/);

  // A module under another name, and four bytes that are no archive.
  await drop([
    { name: 'tune.xm.bak', fetch: 'module.xm' },
    { name: 'my-archive', bytes: [1, 2, 3, 4] },
  ]);
  await page.waitForFunction(() => window.dadado.ended && window.dadado.refresh === -1, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.dadado.consoleText()), missing.stdout);

  // The real archive under another name: the show plays again.
  await drop([{ name: 'archive.dat', fetch: 'dadado' }]);
  await page.waitForFunction(() => window.dadado.refresh >= 10, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
});
