// Plays the page in Debian's Chromium (headless) and checks it against the
// native program: the frame hash and the picture at one refresh, the closing
// text after a key, dropped files, and the sound's channels and rates.
// Reports the page's CPU time per refresh, split into the show, the canvas
// and the sound, against the native program over the same refreshes, and when
// the first title frame appeared.
//
// Environment: DADADO_SITE (default build-web/site), DADADO_NATIVE (default
// build/bin/dadado), DADADO_FIXTURE (default build/bin/dadado_web_fixture),
// DADADO_DATA (default build/share/dadado), CHROMIUM (default: chromium on
// PATH), DADADO_REFRESH (default 2000).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PNG } from 'pngjs';
import { launch, serve } from './chromium.mjs';
import { cpuSince, cpuSnapshot } from './cpu.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.DADADO_SITE || path.join(root, 'build-web/site'));
const native = path.resolve(process.env.DADADO_NATIVE || path.join(root, 'build/bin/dadado'));
const fixtureWriter = path.resolve(process.env.DADADO_FIXTURE || path.join(root, 'build/bin/dadado_web_fixture'));
const data = path.resolve(process.env.DADADO_DATA || path.join(root, 'build/share/dadado'));
const golden = path.join(root, 'tests/data/golden/default-show.frames');
const refresh = Number(process.env.DADADO_REFRESH || 2000);
// The page's CPU is counted from this refresh on, past the start's one-off work.
const countFrom = Math.min(200, refresh >> 1);
const REFRESH_S = 1796 / 125875;

// The native program's CPU seconds for refreshes [from, to) of the show: two
// runs ended at either refresh, the difference of their best of three. The
// show's own thread is counted: the music's level scan beside it plays the
// whole song whatever the end, as the page's does before the title.
function nativeCpu(from, to, extra) {
  const run = (n) => {
    let best = Infinity;
    for (let i = 0; i < 3; ++i) {
      const out = spawnSync(native, ['--headless', '--benchmark', ...extra, '--to', `${(n * REFRESH_S).toFixed(4)}s`], {
        cwd: data,
        encoding: 'utf8',
      });
      const m = out.stderr.match(/the show's own thread: CPU ([\d.]+) s/);
      assert.ok(m, `no CPU figure from the native --benchmark: ${out.stderr}`);
      best = Math.min(best, Number(m[1]));
    }
    return best;
  };
  return run(to) - run(from);
}

let work;
let server;
let browser;
let page;
let nativeText;
let nativeFrame;
let port;
let cpuAt;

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
  port = served.port;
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
  // Counted once the survey of the scenes (the whole show again, in a worker
  // of the same process) is done.
  await page.waitForFunction((n) => window.dadado.refresh >= n && window.dadado.survey, { timeout: 180000, polling: 100 }, countFrom);
  cpuAt = { cpu: cpuSnapshot(browser.process().pid), spent: await page.evaluate(() => window.dadado.spent()) };
  await page.waitForFunction((n) => window.dadado.refresh === n, { timeout: 180000, polling: 100 }, refresh);
  const cpu = cpuSince(cpuAt.cpu, cpuSnapshot(browser.process().pid));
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
    `benchmark: the program's time per refresh: median ${figures.median.toFixed(3)} ms, mean ${figures.mean.toFixed(3)} ms ` +
      `over the last ${figures.steps} refreshes (the page's clock ticks in 0.1 ms); ` +
      `first title frame ${figures.first.toFixed(0)} ms after the page began loading; sound: ${figures.audio}, ` +
      `${figures.queued} frames queued, ${figures.starved} frames of silence for want of samples`,
  );
  reportCpu(cpu, cpuAt.spent, await page.evaluate(() => window.dadado.spent()));
});

// The page's CPU per refresh from the kernel's accounts of Chromium's threads
// and processes, and from the page's own clock for what runs on its main
// thread; the native program's over the same refreshes.
function reportCpu(cpu, before, after) {
  const n = after.refreshes - before.refreshes;
  if (n < 100) {
    console.log(`benchmark: page CPU not reported: the survey of the scenes ended ${n} refreshes before the held one`);
    return;
  }
  const ms = (seconds) => (1000 * seconds) / n;
  const own = (key) => (after[key] - before[key]) / n;
  const thread = (pattern) =>
    ms(Object.entries(cpu.threads).reduce((sum, [name, s]) => sum + (pattern.test(name) ? s : 0), 0));
  const proc = (pattern) =>
    ms(Object.entries(cpu.processes).reduce((sum, [name, s]) => sum + (pattern.test(name) ? s : 0), 0));
  const main = thread(/^(chromium|CrRendererMain)$/);
  const wasm = own('step') - own('audio') - own('take');
  const canvasJs = own('take') + own('draw');
  const frames = main - own('step') - own('draw');
  const worklet = thread(/AudioW/);
  const audioService = proc(/AudioService/);
  const renderer = proc(/^renderer$/);
  const gpu = proc(/^gpu-process$/);
  const withSound = ms(nativeCpu(before.refreshes, after.refreshes, ['--wav', path.join(work, 'cpu.wav'), '--force']));
  const silent = ms(nativeCpu(before.refreshes, after.refreshes, []));
  const f = (v) => v.toFixed(3);
  console.log(
    `benchmark: page CPU per refresh over ${n} refreshes, ms: ` +
      `WebAssembly ${f(wasm)}; canvas ${f(canvasJs)} in the page's code (${after.draws - before.draws} frames painted) ` +
      `and ${f(frames)} in the browser's frames on the main thread, ${f(thread(/^Compositor$/))} compositor thread, ` +
      `${f(gpu)} GPU process (software compositing here); sound ${f(own('audio'))} hand-off, ${f(worklet)} worklet thread, ` +
      `${f(audioService)} audio service; renderer process in all ${f(renderer)}, main thread ${f(main)}`,
  );
  const x = (v) => `${(v / withSound).toFixed(1)}x`;
  const pageCode = wasm + canvasJs + own('audio');
  console.log(
    `benchmark: native over the same refreshes (the show's thread): ${f(withSound)} ms with the sound mixed, ` +
      `${f(silent)} ms without; against native with sound: WebAssembly ${x(wasm)}, the page's own work ` +
      `(WebAssembly, canvas code, sound hand-off) ${f(pageCode)} ms ${x(pageCode)}, with the worklet ` +
      `${x(pageCode + worklet)}, main thread ${x(main)}, renderer ${x(renderer)}`,
  );
}

test('the canvas holds the native capture of that refresh exactly, widened', async () => {
  await page.waitForFunction((n) => window.dadado.refresh === n, { timeout: 180000 }, refresh);
  // Two animation frames, so the held refresh is surely on the canvas.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const { width, height, data } = await page.evaluate(() => window.dadado.canvasPixels());
  const pixels = Buffer.from(data, 'base64');
  assert.ok(width % 320 === 0 && height % 200 === 0 && width > 0 && height > 0, `canvas is ${width}x${height}`);
  const fx = width / 320;
  const fy = height / 200;
  let lit = 0;
  let wrong = 0;
  let first = null;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const a = (y * width + x) * 4;
      const b = (Math.floor(y / fy) * 320 + Math.floor(x / fx)) * 4;
      for (let c = 0; c < 3; ++c) {
        if (pixels[a + c] !== nativeFrame.data[b + c]) {
          ++wrong;
          if (!first) first = `(${x}, ${y}) channel ${c}: ${pixels[a + c]}, native ${nativeFrame.data[b + c]}`;
          break;
        }
      }
      if (x % fx === 0 && y % fy === 0 && nativeFrame.data[b] + nativeFrame.data[b + 1] + nativeFrame.data[b + 2] > 60) ++lit;
    }
  }
  assert.ok(lit > 6400, 'the native frame is nearly black: pick another refresh');
  assert.equal(wrong, 0, `${wrong} of ${width * height} canvas pixels differ from the capture, first at ${first}`);
});

test('the stage shows the canvas 4:3, smoothed to its size', async () => {
  const canvas = await page.$('#picture');
  const shot = PNG.sync.read(Buffer.from(await canvas.screenshot({ type: 'png' })));
  assert.ok(Math.abs(shot.width / shot.height - 4 / 3) < 0.01, `canvas is ${shot.width}x${shot.height}, not 4:3`);
  // Each screen pixel, sampled at its centre in the screenshot: smoothing
  // blends the edges, so this checks the place and the colours, not each bit.
  let total = 0;
  let close = 0;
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
    }
  }
  const mean = total / (64000 * 3);
  console.log(`picture: ${shot.width}x${shot.height} on the page, mean difference ${mean.toFixed(2)} per channel, ` +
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
    // Cleared here, set again once the page has looked at the files.
    window.dadado.dropped = null;
    window.dadado.dropMessage = null;
    const stage = document.getElementById('stage');
    stage.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

// Drops the files and waits for the page's verdict: { dropped, message }.
async function dropAndWait(files) {
  await drop(files);
  await page.waitForFunction(() => window.dadado.dropped !== null, { timeout: 30000 });
  return page.evaluate(() => ({ dropped: window.dadado.dropped, message: window.dadado.dropMessage }));
}

// A four-channel ProTracker module: one pattern of silence, no samples.
function protrackerModule() {
  const out = new Uint8Array(1084 + 1024);
  out.set(Buffer.from('page test'), 0);
  for (let i = 0; i < 31; ++i) out[20 + i * 30 + 29] = 1; // loop length: one word
  out[950] = 1; // song length
  out[951] = 127;
  out.set(Buffer.from('M.K.'), 1080);
  return [...out];
}

test('dropped files replace the archive and the module by what they hold', async () => {
  // A module under another name is the module; four bytes are no archive and
  // are named for what they are.
  const first = await dropAndWait([
    { name: 'tune.xm.bak', fetch: 'module.xm' },
    { name: 'my-archive', bytes: [1, 2, 3, 4] },
  ]);
  assert.deepEqual(first.dropped, ['tune.xm.bak (a Fast Tracker II module) as module.xm']);
  assert.match(first.message, /^my-archive is a file of no kind the show knows: /);

  // A picture is named and left out; a ProTracker module is the module.
  const png = [...readFileSync(path.join(root, 'docs/web-start.png')).subarray(0, 4096)];
  const { message, dropped } = await dropAndWait([
    { name: 'photo.png', bytes: png },
    { name: 'song.mod', bytes: protrackerModule() },
  ]);
  assert.match(message, /^photo\.png is a PNG picture: the show plays XM, MOD, S3M, IT/);
  assert.match(dropped[0], /^song\.mod \(an? .+ module\) as module\.xm$/);
  await page.waitForFunction((m) => document.getElementById('status').textContent === m, { timeout: 30000 }, message);

  // Only a file the show cannot use: the show is not disturbed.
  const text = await dropAndWait([{ name: 'notes.txt', bytes: [...Buffer.from('a shopping list\n')] }]);
  assert.match(text.message, /^notes\.txt is a text file: /);
  assert.deepEqual(text.dropped, []);
  // A new show would say "starting" there.
  assert.equal(await page.evaluate(() => document.getElementById('status').textContent), text.message);

  // The real archive under another name, and the default module again: the
  // show plays.
  const real = await dropAndWait([
    { name: 'archive.dat', fetch: 'dadado' },
    { name: 'tune', fetch: 'module.xm' },
  ]);
  assert.deepEqual(real.dropped, [
    'archive.dat (a dadado archive) as dadado',
    'tune (a Fast Tracker II module) as module.xm',
  ]);
  await page.waitForFunction(() => window.dadado.refresh >= 10, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
});

// The loudest sample of each channel over `ms` milliseconds of the page's
// sound, from the worklet's reports, once the music is heard (the show opens
// on a few seconds of silence).
async function loudest(target, ms) {
  // A page that stays silent is measured all the same, for the message.
  await target
    .waitForFunction(() => Math.max(...window.dadado.audioPeak()) > 0.01, { timeout: 20000, polling: 10 })
    .catch(() => {});
  return target.evaluate(
    (span) =>
      new Promise((resolve) => {
        const peak = [0, 0];
        const end = performance.now() + span;
        const poll = () => {
          const p = window.dadado.audioPeak();
          peak[0] = Math.max(peak[0], p[0]);
          peak[1] = Math.max(peak[1], p[1]);
          if (performance.now() < end) setTimeout(poll, 10);
          else resolve(peak);
        };
        poll();
      }),
    ms,
  );
}

test('a tone on the left in the module comes out on the left only', async () => {
  const fixture = path.join(work, 'left.xm');
  execFileSync(fixtureWriter, [fixture]);
  await drop([{ name: 'left.xm', bytes: [...readFileSync(fixture)] }]);
  assert.equal(await page.evaluate(() => window.dadado.audio), 'running');
  const [left, right] = await loudest(page, 1000);
  assert.ok(left > 0.05, `left channel peaks at ${left}`);
  assert.ok(right < 1e-3, `right channel peaks at ${right}: the left tone is heard there`);
});

test('an output that runs at 44.1 kHz gets the show converted, not silence', async () => {
  const other = await browser.newPage();
  try {
    await other.goto(`http://127.0.0.1:${port}/index.html?autostart&test-audio-rate=44100`);
    await other.waitForFunction(() => window.dadado.audio === 'running', { timeout: 30000 });
    assert.equal(await other.evaluate(() => window.dadado.audioRate()), 44100);
    // The show's opening music, a second of it.
    const [left, right] = await loudest(other, 1000);
    assert.ok(left > 0.01 && right > 0.01, `the output peaks at ${left}, ${right}`);
    // The worklet plays the show's frames at the show's pace: the page's
    // clock follows them, and the output is seldom short of samples (a busy
    // machine may starve it now and then).
    const { starved, received } = await other.evaluate(() => ({
      starved: window.dadado.audioStarved(),
      received: window.dadado.audioReceived(),
    }));
    assert.ok(starved < received / 4, `${starved} frames of silence for want of samples, ${received} received`);
  } finally {
    await other.close();
  }
});
