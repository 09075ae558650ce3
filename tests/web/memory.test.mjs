// What files that claim or carry much cost the page, in Debian's Chromium
// (headless): the peak resident memory of the page's renderer process, from
// /proc, each case in a browser of its own against the default show played
// the same way.
//   - An archive whose pictures claim 4096x4096 pixels (the default archive
//     with their headers changed), played from near the end so that the show
//     loads every picture: within 64 MB of the default archive's peak.
//   - A large module dropped on the page (dadado_web_fixture's, about 60 MB)
//     through a file chooser, as a user's file comes: at most six and a half
//     copies of itself over the default show's peak (it took twelve before
//     the program let its read go and the survey took its copy over; six
//     now: the page's copy, the show's heap, the survey's copy and heap).
//
// Environment: DADADO_SITE (default build-web/site), DADADO_FIXTURE (default
// build/bin/dadado_web_fixture), CHROMIUM (default: chromium on PATH).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.DADADO_SITE || path.join(root, 'build-web/site'));
const fixtureWriter = path.resolve(process.env.DADADO_FIXTURE || path.join(root, 'build/bin/dadado_web_fixture'));
const MB = 1 << 20;

let work;

before(() => {
  work = mkdtempSync(path.join(tmpdir(), 'dadado-memory-'));
});

after(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

// The archive with every SCX picture's header saying 4096x4096; the bodies
// stay as they are, far shorter than that.
function claimingArchive(bytes) {
  const out = Buffer.from(bytes);
  const start = out.length + out.readInt32LE(out.length - 4);
  let changed = 0;
  for (let i = 0; i < 40; ++i) {
    const record = start + i * 28;
    if (!out[record]) continue;
    const at = out.readUInt32LE(record + 24);
    if (out.toString('latin1', at, at + 4) !== 'RIX3') continue;
    out.writeUInt16LE(4096, at + 4);
    out.writeUInt16LE(4096, at + 6);
    ++changed;
  }
  assert.ok(changed >= 20, `only ${changed} pictures in the archive`);
  return out;
}

// The peak resident memory, in bytes, of the heaviest renderer process of
// the browser that uses `profile`: the page's.
function rendererPeak(profile) {
  let peak = 0;
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes('--type=renderer') || !command.includes(profile)) continue;
      const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/);
      if (m) peak = Math.max(peak, Number(m[1]) * 1024);
    } catch {
      // gone meanwhile
    }
  }
  return peak;
}

// A copy of the site with `extra` files in it, served and opened in a
// browser of its own; `act(page)` plays it. Resolves to the renderer's peak.
async function peakOf(name, extra, query, act) {
  const dir = path.join(work, name);
  cpSync(site, dir, { recursive: true });
  for (const [file, bytes] of Object.entries(extra)) writeFileSync(path.join(dir, file), bytes);
  const { server, port } = await serve(dir);
  const profile = path.join(work, `profile-${name}`);
  const browser = await launch(profile, { width: 800, height: 600, deviceScaleFactor: 1 }, [
    '--autoplay-policy=no-user-gesture-required',
  ]);
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error('page error:', e));
    await page.goto(`http://127.0.0.1:${port}/index.html${query}`);
    // The survey of the site's files first, so that every case is measured
    // from the same point.
    await page.waitForFunction(() => window.dadado.survey !== null, { timeout: 120000, polling: 100 });
    await act(page);
    await page.waitForFunction(() => window.dadado.state() === 'playing' && window.dadado.survey?.refreshes > 0, {
      timeout: 120000,
      polling: 100,
    });
    await new Promise((r) => setTimeout(r, 1000));
    return rendererPeak(profile);
  } finally {
    await browser.close();
    server.kill();
  }
}

const start = async (page) => page.click('#start');

test('an archive of pictures that claim 4096x4096 costs the page what the default archive does', async () => {
  const archive = readFileSync(path.join(site, 'dadado'));
  // From near the end: the show runs through every scene, and loads every
  // picture, on the way there.
  const query = '?t=3:20';
  const normal = await peakOf('default-archive', {}, query, start);
  const claiming = await peakOf('claiming-archive', { dadado: claimingArchive(archive) }, query, start);
  console.log(`renderer peak: default archive ${(normal / MB).toFixed(0)} MB, 4096x4096 claims ${(claiming / MB).toFixed(0)} MB`);
  assert.ok(normal > 0 && claiming > 0, 'no renderer process found');
  assert.ok(claiming - normal <= 64 * MB, `the claims cost ${((claiming - normal) / MB).toFixed(0)} MB more`);
});

test('a large dropped module costs the page at most six and a half copies of itself', async () => {
  const fixture = path.join(work, 'large.xm');
  execFileSync(fixtureWriter, [fixture, '60']);
  const size = statSync(fixture).size;
  // The file as a user's comes, from the disk through a file chooser, then
  // dropped on the stage: no copy of it is made by the test in the page.
  const dropLarge = async (page) => {
    const input = await page.evaluateHandle(() => {
      const element = document.createElement('input');
      element.type = 'file';
      element.hidden = true;
      document.body.append(element);
      return element;
    });
    await input.uploadFile(fixture);
    await page.evaluate((element) => {
      const transfer = new DataTransfer();
      transfer.items.add(element.files[0]);
      window.dadado.dropped = null;
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, input);
  };
  const normal = await peakOf('default-module', {}, '', start);
  const large = await peakOf('large-module', {}, '', async (page) => {
    await dropLarge(page);
    await page.waitForFunction(() => window.dadado.dropped !== null && window.dadado.dropped.length === 1, { timeout: 60000 });
  });
  const copies = (large - normal) / size;
  console.log(
    `renderer peak: default show ${(normal / MB).toFixed(0)} MB, with a ${(size / MB).toFixed(0)} MB module ` +
      `${(large / MB).toFixed(0)} MB (${copies.toFixed(2)} copies)`,
  );
  assert.ok(normal > 0 && large > 0, 'no renderer process found');
  assert.ok(copies <= 6.5, `the module cost ${copies.toFixed(2)} copies of itself`);
});
