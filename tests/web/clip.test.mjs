// The page's "Save a clip", in Debian's Chromium (headless): the scene on the
// screen, and a stretch between two marks (F9), each downloaded as a GIF whose
// bytes equal the native program's --record FILE.gif for the same stretch,
// while the show plays on.
//
// Environment: DADADO_SITE (default build-web/site), DADADO_NATIVE (default
// build/bin/dadado), DADADO_DATA (default build/share/dadado), CHROMIUM
// (default: chromium on PATH).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.DADADO_SITE || path.join(root, 'build-web/site'));
const native = path.resolve(process.env.DADADO_NATIVE || path.join(root, 'build/bin/dadado'));
const data = path.resolve(process.env.DADADO_DATA || path.join(root, 'build/share/dadado'));
const RATE_NUMERATOR = 125875;
const RATE_DENOMINATOR = 1796;

// Where each scene starts, as the native program lists it for the same files.
const listed = Object.fromEntries(
  execFileSync(native, ['--list-scenes'], { cwd: data, encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length >= 4 && /^\d+$/.test(f[3]))
    .map((f) => [f[0], Number(f[3])]),
);
// The river: short, and reached by a run ahead past the title.
const RIVER = listed.river;
const RAVE = listed.rave;

let work;
let downloads;
let server;
let port;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), 'dadado-clip-'));
  downloads = path.join(work, 'downloads');
  mkdirSync(downloads);
  ({ server, port } = await serve(site));
  browser = await launch(path.join(work, 'profile'), { width: 1280, height: 960, deviceScaleFactor: 1 }, [
    '--autoplay-policy=no-user-gesture-required',
  ]);
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The native clip of the same stretch.
function nativeClip(name, args) {
  const file = path.join(work, `native-${name}`);
  execFileSync(native, ['--quiet', '--force', '--record', file, ...args], { cwd: data, stdio: ['ignore', 'ignore', 'pipe'] });
  return readFileSync(file);
}

// The next file the page downloads: its name and bytes.
async function nextDownload(before) {
  for (let waited = 0; waited < 120000; waited += 100) {
    const done = readdirSync(downloads).filter((n) => !before.has(n) && n.endsWith('.gif'));
    if (done.length) {
      const file = path.join(downloads, done[0]);
      // Written in full when Chromium has renamed it from its .crdownload.
      if (existsSync(file)) return { name: done[0], bytes: readFileSync(file) };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('no download');
}

// A time the native program reads back as exactly refresh n.
const timeOf = (n) => `${Math.floor((n * RATE_DENOMINATOR * 1000) / RATE_NUMERATOR) / 1000}s`;

test('Save a clip downloads the scene on the screen and a marked stretch, as the native program records them', async () => {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  await page.goto(`http://127.0.0.1:${port}/index.html?scene=river&autostart`);
  await page.waitForFunction(() => window.dadado.survey && !document.getElementById('clip').disabled, { timeout: 120000 });
  await page.waitForFunction((n) => window.dadado.refresh >= n, { timeout: 120000, polling: 20 }, RIVER + 5);
  const clickedAt = await page.evaluate(() => window.dadado.refresh);
  assert.ok(clickedAt < RAVE - 100, `still in the river when the button is pressed (refresh ${clickedAt})`);

  // The scene: named as the native clip names its stretch, first and last refresh.
  let seen = new Set(readdirSync(downloads));
  await page.click('#clip');
  assert.match(await page.evaluate(() => document.getElementById('clip').title), /^Making the clip/);
  const scene = await nextDownload(seen);
  const madeAt = await page.evaluate(() => ({ refresh: window.dadado.refresh, state: window.dadado.state() }));
  assert.equal(scene.name, `dadado-${String(RIVER).padStart(6, '0')}-${String(RAVE - 1).padStart(6, '0')}.gif`);
  assert.equal(scene.bytes.subarray(0, 6).toString('latin1'), 'GIF89a');
  assert.ok(nativeClip('river.gif', ['--from', 'river', '--to', 'rave']).equals(scene.bytes),
    'the page\'s clip of the river equals the native --record --from river --to rave');
  // The show played on while the clip was made.
  assert.ok(madeAt.refresh > clickedAt + 10, `the show went on (refresh ${clickedAt} to ${madeAt.refresh})`);

  // Two marks with F9: the stretch between them.
  await page.waitForFunction(() => !document.getElementById('clip-mark').disabled, { timeout: 10000 });
  seen = new Set(readdirSync(downloads));
  await page.keyboard.press('F9');
  assert.ok(await page.evaluate(() => document.getElementById('clip-mark').classList.contains('marked')));
  const marked = await page.evaluate(() => window.dadado.refresh);
  await page.waitForFunction((n) => window.dadado.refresh >= n, { timeout: 20000, polling: 20 }, marked + 40);
  await page.keyboard.press('F9');
  const stretch = await nextDownload(seen);
  const m = /^dadado-(\d{6})-(\d{6})\.gif$/.exec(stretch.name);
  assert.ok(m, `a clip's name: ${stretch.name}`);
  const [first, last] = [Number(m[1]), Number(m[2])];
  assert.ok(first >= marked - 2 && first <= marked + 2 && last >= first + 40, `the stretch ${first} to ${last}`);
  assert.ok(nativeClip('stretch.gif', ['--from', timeOf(first), '--to', timeOf(last)]).equals(stretch.bytes),
    `the page's clip of refreshes ${first} to ${last} equals the native one`);
  await page.close();
});

test('In gentle mode the clip is gentle, as the native --gentle records it', async () => {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  // The rave strobes from 18 s on: within the next two seconds gentle mode's
  // frames differ from the show's.
  await page.goto(`http://127.0.0.1:${port}/index.html?t=17s&gentle&autostart`);
  await page.waitForFunction(() => window.dadado.survey && !document.getElementById('clip-mark').disabled, { timeout: 120000 });
  await page.waitForFunction((n) => window.dadado.refresh >= n, { timeout: 120000, polling: 20 }, Math.round(17.2 * RATE_NUMERATOR / RATE_DENOMINATOR));
  const seen = new Set(readdirSync(downloads));
  await page.keyboard.press('F9');
  const marked = await page.evaluate(() => window.dadado.refresh);
  await page.waitForFunction((n) => window.dadado.refresh >= n, { timeout: 20000, polling: 20 }, marked + 190);
  await page.click('#clip');
  const clip = await nextDownload(seen);
  const [, first, last] = /^dadado-(\d{6})-(\d{6})\.gif$/.exec(clip.name).map(Number);
  const stretch = ['--from', timeOf(first), '--to', timeOf(last)];
  assert.ok(nativeClip('gentle.gif', ['--gentle', ...stretch]).equals(clip.bytes), `refreshes ${first} to ${last}, gentle`);
  assert.ok(!nativeClip('plain.gif', stretch).equals(clip.bytes), 'the stretch differs without gentle mode');
  await page.close();
});
