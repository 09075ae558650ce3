// The page as a player, in Debian's Chromium (headless): the start screen,
// pause, seeking to a scene and to a linked time, exact to the refresh against
// the golden frame log, keys, a phone's taps, and the offline copy. Reports
// the time to seek to the last scene.
//
// Environment: DADADO_SITE (default build-web/site), DADADO_NATIVE (default
// build/bin/dadado), DADADO_DATA (default build/share/dadado), CHROMIUM
// (default: chromium on PATH).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.DADADO_SITE || path.join(root, 'build-web/site'));
const native = path.resolve(process.env.DADADO_NATIVE || path.join(root, 'build/bin/dadado'));
const data = path.resolve(process.env.DADADO_DATA || path.join(root, 'build/share/dadado'));
const RATE_NUMERATOR = 125875;
const RATE_DENOMINATOR = 1796;

// The golden log: refresh, position, row, hash.
const golden = readFileSync(path.join(root, 'tests/data/golden/default-show.frames'), 'utf8')
  .trim()
  .split('\n')
  .map((line) => {
    const [refresh, position, row, hash] = line.split(' ');
    return { refresh: Number(refresh), key: position === '-' ? -1 : Number(position) * 64 + Number(row), hash };
  });
// Where each scene starts, as the native program lists it for the same files.
const listed = Object.fromEntries(
  execFileSync(native, ['--list-scenes'], { cwd: data, encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length >= 4 && /^\d+$/.test(f[3]))
    .map((f) => [f[0], Number(f[3])]),
);
const FIGHT = listed.fight;
const CREDITS = listed.credits;

let work;
let server;
let port;
let browser;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), 'dadado-player-'));
  ({ server, port } = await serve(site));
  browser = await launch(path.join(work, 'profile'), { width: 1280, height: 960, deviceScaleFactor: 1 }, [
    '--autoplay-policy=no-user-gesture-required',
  ]);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function open(query, viewport) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e));
  if (viewport) await page.setViewport(viewport);
  await page.goto(`http://127.0.0.1:${port}/index.html${query}`);
  return page;
}

const at = (page, n) => page.waitForFunction((r) => window.dadado.refresh === r, { timeout: 120000, polling: 50 }, n);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const state = (page) =>
  page.evaluate(() => ({ refresh: window.dadado.refresh, hash: window.dadado.frameHash(), state: window.dadado.state() }));

// `frames` stereo frames of the native program's sound from refresh n's
// first sample on (refresh n starts at sample frame n x 48000 x 1796 / 125875).
function nativeSamples(refresh, frames) {
  const wavPath = path.join(work, 'show.wav');
  execFileSync(native, ['--headless', '--wav', wavPath, '--force'], { cwd: data, stdio: 'ignore' });
  const wav = readFileSync(wavPath);
  rmSync(wavPath);
  let at = 12;
  while (at + 8 <= wav.length && wav.toString('ascii', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  const first = at + 8 + Number((BigInt(refresh) * 48000n * BigInt(RATE_DENOMINATOR)) / BigInt(RATE_NUMERATOR)) * 4;
  const out = [];
  for (let i = 0; i < frames * 2; ++i) out.push(wav.readInt16LE(first + i * 2));
  return out;
}

async function survey(page) {
  await page.waitForFunction(() => window.dadado.survey, { timeout: 60000 });
  return page.evaluate(() => window.dadado.survey);
}

// Picks a scene in the controls' scene list, as a user does.
async function pickScene(page, name) {
  const index = (await survey(page)).scenes.findIndex((s) => s.name === name);
  assert.ok(index >= 0, `no scene ${name}`);
  await page.select('#scene', String(index));
}

test('the start screen says what the show is, how long, that it flashes and what ends it', async () => {
  const page = await open('');
  const found = await survey(page);
  // The scenes where the music says they start, and the show's length.
  assert.equal(found.refreshes, golden.length);
  assert.deepEqual(
    found.scenes.filter((s) => s.name === 'fight' || s.name === 'credits'),
    [
      { name: 'fight', refresh: FIGHT },
      { name: 'credits', refresh: CREDITS },
    ],
  );
  const screen = await page.evaluate(() => {
    const visible = (id) => {
      const e = document.getElementById(id);
      const box = e.getBoundingClientRect();
      return !e.hidden && box.width > 0 && box.height > 0 ? e.textContent.replace(/\s+/g, ' ').trim() : null;
    };
    return {
      title: visible('intro-title'),
      warning: visible('flash-warning'),
      content: visible('content-note'),
      length: visible('length'),
      start: visible('start'),
      ends: visible('ends-pointer'),
      hint: visible('drop-hint'),
    };
  });
  assert.equal(screen.title, 'dadado');
  assert.match(screen.warning, /^Flashing lights\. .*white flashes/);
  assert.match(screen.content, /^Content\. .*of their time.*crude jokes/);
  const seconds = Math.floor((golden.length * RATE_DENOMINATOR) / RATE_NUMERATOR);
  assert.equal(screen.length, `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`);
  assert.match(screen.start, /Start the show/);
  assert.match(screen.ends, /Any key.*ends it/);
  assert.ok(screen.hint, 'no drop hint with a mouse');
  await page.close();
});

test('pause holds the frame for 2 s, and play goes on from the next refresh', async () => {
  const page = await open('?autostart');
  await page.waitForFunction(() => window.dadado.refresh > 200, { timeout: 60000 });
  await page.click('#play');
  await sleep(200);
  const held = await state(page);
  assert.equal(held.state, 'paused');
  await sleep(2000);
  assert.deepEqual(await state(page), held);
  assert.equal(held.hash, golden[held.refresh].hash);

  await page.click('#play');
  await sleep(500);
  const after = await state(page);
  assert.equal(after.state, 'playing');
  // In real time from where it stood: about 35 refreshes in 0.5 s, not the
  // 2 s it stood still caught up.
  assert.ok(after.refresh > held.refresh && after.refresh < held.refresh + 60, `${held.refresh} then ${after.refresh}`);

  // The keys of the window: Pause pauses, a browser shortcut or Tab is the
  // browser's, and none of them ends the show.
  await page.keyboard.press('Pause');
  await sleep(200);
  assert.equal((await state(page)).state, 'paused');
  await page.keyboard.press('Pause');
  await page.keyboard.down('Control');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Control');
  await page.keyboard.press('Tab');
  await sleep(300);
  assert.equal((await state(page)).state, 'playing');
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
  await page.close();
});

test('in fullscreen the bar lies over the picture and hides after 2 s until the pointer moves', async () => {
  const page = await open('?autostart');
  await page.waitForFunction(() => window.dadado.refresh > 30, { timeout: 60000 });
  const bar = () => page.evaluate(() => window.dadado.controlsShown());
  assert.ok(await bar());
  await sleep(2600);
  assert.ok(await bar(), 'the bar under the picture hid');
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === document.getElementById('player'), { timeout: 5000 });
  await page.mouse.move(20, 20);
  await sleep(1000);
  assert.ok(await bar());
  await sleep(1600);
  assert.equal(await bar(), false);
  await page.mouse.move(300, 300);
  await sleep(100);
  assert.ok(await bar());
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
  await page.close();
});

test('seeking to the fight lands on its first refresh with the golden frame, and to the credits with their sound', async () => {
  const page = await open(`?autostart&hold=${FIGHT}`);
  await page.waitForFunction(() => window.dadado.refresh > 10, { timeout: 60000 });
  await pickScene(page, 'fight');
  await at(page, FIGHT);
  const landed = await state(page);
  assert.equal(landed.hash, golden[FIGHT].hash);
  assert.equal(await page.evaluate(() => window.dadado.lastSeek.refresh), FIGHT);

  // The time to the last scene: the show starts again and runs there.
  const times = [];
  for (let i = 0; i < 3; ++i) {
    await page.evaluate(() => {
      window.dadado.lastSeek = null;
      window.dadado.seekAudio = null;
    });
    await pickScene(page, 'credits');
    await page.waitForFunction((n) => window.dadado.lastSeek && window.dadado.lastSeek.refresh === n, { timeout: 60000 }, CREDITS);
    times.push(await page.evaluate(() => window.dadado.lastSeek.ms));
    await sleep(300);
  }
  // Its sound starts with the very samples the native program mixes there.
  await page.waitForFunction(() => window.dadado.seekAudio, { timeout: 10000 });
  const heard = await page.evaluate(() => window.dadado.seekAudio);
  assert.deepEqual(heard, nativeSamples(CREDITS, heard.length / 2));
  times.sort((a, b) => a - b);
  console.log(
    `benchmark: seeking to the last scene (credits, refresh ${CREDITS}): median ${times[1].toFixed(0)} ms ` +
      `of ${times.map((t) => t.toFixed(0)).join(', ')} (goal 1500 ms)`,
  );
  await page.close();
});

test('a link to 2:00 with ?hold holds at that refresh with the golden frame', async () => {
  // 2:00 is the first refresh starting at or after 120 s.
  const start = Math.ceil((120 * RATE_NUMERATOR) / RATE_DENOMINATOR);
  const hold = start + 90;
  const page = await open(`?t=2:00s&hold=${hold}&autostart`);
  await at(page, hold);
  assert.equal((await state(page)).hash, golden[hold].hash);
  assert.equal(await page.evaluate(() => window.dadado.lastSeek.refresh), start);
  await page.close();
});

// Gentle mode changes the picture where the rave strobes (as the native
// program's captures do from the same point) and nothing of the show's
// timing; the switch is remembered by the page.
test('gentle mode holds back the rave\'s strobing, and the page remembers the switch', async () => {
  const start = Math.ceil((18 * RATE_NUMERATOR) / RATE_DENOMINATOR);
  const hold = 1389;
  const page = await open(`?t=18s&hold=${hold}&gentle&autostart`);
  await at(page, hold);
  assert.notEqual((await state(page)).hash, golden[hold].hash);
  assert.equal(await page.evaluate(() => window.dadado.lastSeek.refresh), start);
  assert.equal(await page.evaluate(() => document.getElementById('gentle').checked), true);
  await page.close();

  // Off by default; the switch turned on holds for the next visit.
  const first = await open('');
  assert.equal(await first.evaluate(() => document.getElementById('gentle').checked), false);
  await first.click('#gentle');
  assert.equal(await first.evaluate(() => window.dadado.state()), 'idle', 'the switch started the show');
  await first.close();
  const next = await open('');
  assert.equal(await next.evaluate(() => document.getElementById('gentle').checked), true);
  await next.click('#gentle');
  await next.close();
});

test('a link to this moment opens on the same refresh', async () => {
  const context = browser.defaultBrowserContext();
  await context.overridePermissions(`http://127.0.0.1:${port}`, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html?scene=credits&autostart`);
  await page.waitForFunction((n) => window.dadado.refresh > n + 20, { timeout: 60000 }, CREDITS);
  await page.click('#play');
  await sleep(200);
  const held = await state(page);
  await page.click('#copy-link');
  await page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent), { timeout: 5000 });
  const link = new URL(await page.evaluate(() => navigator.clipboard.readText()));
  assert.deepEqual([...link.searchParams.keys()], ['t']);

  link.searchParams.set('hold', String(held.refresh));
  link.searchParams.set('autostart', '');
  const again = await context.newPage();
  await again.goto(link.toString());
  await at(again, held.refresh);
  assert.equal(await again.evaluate(() => window.dadado.lastSeek.refresh), held.refresh);
  assert.equal((await state(again)).hash, held.hash);
  await page.close();
  await again.close();
});

test('links that will not do are named on the start screen, in the program\'s words, and Start plays from 0:00', async () => {
  for (const [query, words] of [
    ['?t=9:99s', /\?t=9:99s: bad time or music position '9:99s' \(the seconds must be under 60/],
    ['?t=2:75s', /\?t=2:75s: .*the seconds must be under 60/],
    ['?scene=nope', /\?scene=nope: the show has no scene called 'nope' \(the scenes: title, river/],
    ['?hold=soon', /\?hold=soon: bad refresh 'soon'/],
  ]) {
    const page = await open(`${query}&autostart`);
    const logged = [];
    page.on('console', (m) => logged.push(m.text()));
    await page.waitForFunction(() => window.dadado.linkProblems !== null, { timeout: 30000 });
    const screen = await page.evaluate(() => {
      const problem = document.getElementById('link-problem');
      return { problem: problem.hidden ? null : problem.textContent, start: document.getElementById('start').textContent };
    });
    assert.match(screen.problem || '', words, query);
    assert.match(screen.start, /Start from the beginning/);
    // It waits there, autostart or not, and then starts at the beginning.
    await sleep(500);
    assert.equal(await page.evaluate(() => window.dadado.state()), 'idle', query);
    await page.click('#start');
    await page.waitForFunction(() => window.dadado.refresh >= 0, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.dadado.lastSeek), null, `${query}: the show did not start at 0:00`);
    assert.ok((await state(page)).refresh < 300);
    assert.ok(!logged.some((line) => /--from-refresh|--survey|usage:/.test(line)), logged.join('\n'));
    await page.close();
  }
  // A time the show never reaches is for the show to find: it ends, saying so.
  const page = await open('?t=9:00s&autostart');
  await page.waitForFunction(() => window.dadado.ended, { timeout: 30000 });
  await page
    .waitForFunction(() => /ended before 9:00s/.test(document.getElementById('status').textContent), { timeout: 5000 })
    .catch(() => {});
  assert.match(await page.$eval('#status', (e) => e.textContent), /ended before 9:00s/);
  await page.close();
});

test('on phones either way up and on desktops the start button is under its own centre, and a tap starts at 0:00', async () => {
  const sizes = [[844, 390], [667, 375], [568, 320], [740, 360], [915, 412], [320, 480], [390, 844], [480, 320],
    [1920, 1080], [1280, 960], [1024, 600]];
  for (const [width, height] of sizes) {
    for (const query of ['', '?t=9:99s']) {
      const touch = width < 1000 || height < 500;
      const page = await open(query, { width, height, deviceScaleFactor: 1, isMobile: touch, hasTouch: touch });
      await page.waitForFunction(() => window.dadado.linkProblems !== null, { timeout: 30000 });
      const under = await page.evaluate(() => {
        const button = document.getElementById('start');
        const box = button.getBoundingClientRect();
        const e = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
        return { own: !!e && button.contains(e), at: e ? e.id || e.tagName : null, bar: window.dadado.controlsShown() };
      });
      assert.ok(under.own, `${width}x${height}${query}: the start button's centre holds ${under.at}`);
      assert.equal(under.bar, false, `${width}x${height}${query}: the controls show on the start screen`);
      if (touch && width > height && query === '') {
        await page.tap('#start');
        await page.waitForFunction(() => window.dadado.refresh >= 0, { timeout: 60000 });
        assert.equal(await page.evaluate(() => window.dadado.lastSeek), null, `${width}x${height}: not at 0:00`);
        assert.ok((await state(page)).refresh < 300);
      }
      await page.close();
    }
  }
});

test('the controls: the scene list, Page Up and Down, the arrows at the end, the volume, mute and the media keys', async () => {
  const page = await open(`?scene=fight&hold=${FIGHT}&autostart`);
  const { scenes, refreshes } = await survey(page);
  await at(page, FIGHT);
  const fight = scenes.findIndex((s) => s.name === 'fight');
  // At a scene's very first refresh the list names that scene.
  await page.waitForFunction((i) => document.getElementById('scene').value === String(i), { timeout: 5000 }, fight).catch(() => {});
  assert.equal(await page.$eval('#scene', (e) => e.value), String(fight));

  // Page Down goes to the next scene's start, Page Up back to this one's
  // (from just past a start, to the one before).
  // The keys in a row, as one quick sequence makes one seek: where the seek
  // bar points after each.
  const targets = await page.evaluate((keys) => {
    const seek = document.getElementById('seek');
    seek.focus();
    return keys.map((key) => {
      seek.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      return Number(seek.value);
    });
  }, ['PageDown', 'PageUp', 'PageUp', 'PageDown']);
  assert.deepEqual(targets, [scenes[fight + 1].refresh, scenes[fight].refresh, scenes[fight - 1].refresh, scenes[fight].refresh]);

  // The volume slider follows loudness: half way is a quarter of the amplitude.
  const setSlider = (v) =>
    page.$eval('#volume', (e, value) => {
      e.value = String(value);
      e.dispatchEvent(new Event('input', { bubbles: true }));
    }, v);
  await setSlider(50);
  assert.ok(Math.abs((await page.evaluate(() => window.dadado.gain())) - 0.25) < 1e-6);
  await setSlider(100);
  assert.ok(Math.abs((await page.evaluate(() => window.dadado.gain())) - 1) < 1e-6);
  // Mute and back; at volume 0 the mute button (showing the sound off) turns
  // it on again.
  await page.click('#mute');
  assert.equal(await page.evaluate(() => window.dadado.gain()), 0);
  await page.click('#mute');
  assert.ok(Math.abs((await page.evaluate(() => window.dadado.gain())) - 1) < 1e-6);
  await setSlider(0);
  assert.equal(await page.evaluate(() => window.dadado.gain()), 0);
  await page.click('#mute');
  assert.ok((await page.evaluate(() => window.dadado.gain())) > 0.1, 'still silent after unmuting at volume 0');
  assert.ok((await page.$eval('#volume', (e) => Number(e.value))) > 0);
  await page.close();

  // The media keys: Pause pauses and stays paused, Play plays.
  const playing = await open('?autostart');
  await playing.waitForFunction(() => window.dadado.refresh > 30, { timeout: 60000 });
  // Puppeteer's keyboard knows no media keys: the browser's own input.
  const cdp = await playing.target().createCDPSession();
  const media = { press: async (key) => {
    for (const type of ['keyDown', 'keyUp']) await cdp.send('Input.dispatchKeyEvent', { type, key, code: key });
  } };
  await media.press('MediaPause');
  await sleep(200);
  assert.equal((await state(playing)).state, 'paused');
  assert.ok(await playing.$eval('#pause-mark', (e) => !e.hidden && e.offsetWidth > 0), 'no pause mark');
  await media.press('MediaPause');
  await sleep(200);
  assert.equal((await state(playing)).state, 'paused');
  await media.press('MediaPlay');
  await sleep(200);
  assert.equal((await state(playing)).state, 'playing');
  assert.ok(await playing.$eval('#pause-mark', (e) => e.hidden));
  await playing.close();

  // ArrowRight near the end goes to the last refresh, not past it; after the
  // end the button offers play again.
  const last = refreshes - 1;
  const near = last - 100;
  // A time that the page reads back as that very refresh, as its links do.
  const ms = Math.floor((near * RATE_DENOMINATOR * 1000) / RATE_NUMERATOR);
  const ending = await open(`?t=${Math.floor(ms / 1000)}.${String(ms % 1000).padStart(3, '0')}s&hold=${near}&autostart`);
  await at(ending, near);
  await survey(ending);
  await ending.focus('#seek');
  await ending.keyboard.press('ArrowRight');
  assert.equal(await ending.$eval('#seek', (e) => Number(e.value)), last);
  await ending.waitForFunction((n) => window.dadado.lastSeek && window.dadado.lastSeek.refresh === n, { timeout: 60000 }, last);
  await ending.waitForFunction(() => window.dadado.ended, { timeout: 30000 });
  assert.ok(await ending.$eval('#play', (e) => e.classList.contains('paused') && e.getAttribute('aria-label') === 'Play'));
  await ending.close();
});

test('on a phone a tap shows the controls and the show goes on', async () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  const page = await open('', phone);
  assert.equal(await page.$eval('#drop-hint', (e) => e.offsetHeight), 0, 'a drop hint on a touch screen');
  assert.ok(await page.$eval('#ends-touch', (e) => e.offsetHeight > 0));
  await survey(page);
  await page.tap('#start');
  await page.waitForFunction(() => window.dadado.refresh > 30, { timeout: 60000 });
  await page.tap('#picture');
  const before = await state(page);
  await sleep(500);
  const upright = await state(page);
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
  assert.ok(upright.refresh > before.refresh);
  assert.ok(await page.evaluate(() => window.dadado.controlsShown()));

  // On its side the bar lies over the picture: gone after 2 s, back on a tap.
  await page.setViewport({ ...phone, width: 844, height: 390 });
  await sleep(2600);
  assert.equal(await page.evaluate(() => window.dadado.controlsShown()), false);
  await page.tap('#picture');
  await sleep(300);
  assert.ok(await page.evaluate(() => window.dadado.controlsShown()));
  const sideways = await state(page);
  assert.equal(await page.evaluate(() => window.dadado.ended), false);
  assert.ok(sideways.refresh > upright.refresh);
  // The closing text stays readable across the width.
  await page.tap('#end');
  await page.waitForFunction(() => window.dadado.ended, { timeout: 30000 });
  await page.setViewport(phone);
  await sleep(200);
  const text = await page.$eval('#console', (e) => ({ px: parseFloat(getComputedStyle(e).fontSize), width: e.scrollWidth }));
  assert.ok(text.px >= 11, `closing text at ${text.px} px`);
  assert.ok(text.width <= 390, `closing text ${text.width} px wide`);
  await page.close();
});

test('the site plays offline after the first visit, and a new build replaces the cache', async () => {
  // A copy of the site, so that a second build can be made in place.
  const copy = path.join(work, 'site');
  cpSync(site, copy, { recursive: true });
  // Served on a port of its own, it is a site of its own to the browser.
  const served = await serve(copy);
  const context = browser.defaultBrowserContext();
  try {
    const origin = `http://127.0.0.1:${served.port}`;
    const page = await context.newPage();
    await page.goto(`${origin}/index.html`);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cacheOf = (p) => p.evaluate(async () => {
      const names = await caches.keys();
      const cache = await caches.open(names[0]);
      return { names, files: (await cache.keys()).map((r) => new URL(r.url).pathname).sort() };
    });
    const first = await cacheOf(page);
    assert.equal(first.names.length, 1);
    for (const file of ['/index.html', '/dadado.wasm', '/dadado', '/module.xm', '/page.js'])
      assert.ok(first.files.includes(file), `${file} is not kept`);
    // Installable: the manifest's icons are the forged PNGs at their sizes.
    const icons = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      return Promise.all(
        manifest.icons.map(async (icon) => {
          const bitmap = await createImageBitmap(await (await fetch(icon.src)).blob());
          return { sizes: icon.sizes, src: icon.src, got: `${bitmap.width}x${bitmap.height}` };
        }),
      );
    });
    assert.ok(icons.length >= 2);
    for (const icon of icons) {
      assert.equal(icon.got, icon.sizes);
      assert.ok(first.files.includes(`/${icon.src}`), `${icon.src} is not kept`);
    }

    // Offline, from the address of a link, the show still starts.
    await page.setOfflineMode(true);
    await page.goto(`${origin}/index.html?t=1:00s&autostart`);
    await page.waitForFunction(() => window.dadado.refresh > 4300, { timeout: 60000 });
    await page.setOfflineMode(false);
    await page.close();

    // A new build: a page still on its start screen lets it take over at
    // once, loads anew, and the old cache is gone.
    const worker = path.join(copy, 'sw.js');
    writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const CACHE = 'dadado-[0-9a-f]+'/, "const CACHE = 'dadado-0123456789abcdef'"));
    const next = await context.newPage();
    await next.goto(`${origin}/index.html`);
    await next.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    let names = null;
    for (let tries = 0; tries < 100 && names !== 'dadado-0123456789abcdef'; ++tries) {
      await sleep(200);
      names = await next.evaluate(async () => (await caches.keys()).join()).catch(() => null);
    }
    assert.equal(names, 'dadado-0123456789abcdef');
    await next.close();
  } finally {
    served.server.kill();
  }
});

test('a link names a refresh the program reads back as that refresh', () => {
  // The refresh rate as the site's build writes it in, from the program's header.
  const header = readFileSync(path.join(root, 'src/platform/pc.h'), 'utf8');
  const rate = (name) => Number(new RegExp(`RefreshRate${name} = (\\d+)`).exec(header)[1]);
  const context = { DadadoRefresh: { numerator: rate('Numerator'), denominator: rate('Denominator') } };
  vm.runInNewContext(`${readFileSync(path.join(root, 'src/host/web/links.js'), 'utf8')}; this.links = DadadoLinks;`, context);
  // As the program's --from reads a time: the first refresh starting at or
  // after it.
  const parse = (text) => {
    const m = /^(?:(\d+):(\d\d)|(\d+))(?:\.(\d{1,6}))?s$/.exec(text);
    assert.ok(m, text);
    const seconds = m[3] !== undefined ? Number(m[3]) : Number(m[1]) * 60 + Number(m[2]);
    const micro = BigInt(seconds) * 1000000n + BigInt((m[4] || '').padEnd(6, '0') || '0');
    const scaled = micro * BigInt(RATE_NUMERATOR);
    const per = BigInt(RATE_DENOMINATOR) * 1000000n;
    return Number((scaled + per - 1n) / per);
  };
  for (let n = 0; n < golden.length + 100; ++n) assert.equal(parse(context.links.timeOf(n)), n, context.links.timeOf(n));
  assert.match(context.links.timeOf(FIGHT), /^1:59\.\d+s$/);
});
