// Pictures of the page as a visitor sees it, for a look by eye and for the
// README:
//   node tests/web/look.mjs OUTDIR [WxH | phone | phone-sideways]...
// writes start-NAME.png (the start screen), controls-NAME.png (the show paused
// at the fight with the controls shown) and ended-NAME.png (the closing text)
// for each view: by default a 1280x960 window and a phone upright and on its
// side. Serves build-web/site itself; uses chromium on PATH (or CHROMIUM).
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const out = path.resolve(process.argv[2] || '.');
const site = path.join(root, 'build-web/site');
const profile = mkdtempSync(path.join(tmpdir(), 'dadado-look-'));
mkdirSync(out, { recursive: true });

const phone = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const named = {
  phone: { name: '390x844', viewport: phone },
  'phone-sideways': { name: '844x390', viewport: { ...phone, width: 844, height: 390 } },
};
function view(arg) {
  if (named[arg]) return named[arg];
  const m = /^(\d+)x(\d+)$/.exec(arg);
  if (!m) throw new Error(`not a view: ${arg}`);
  return { name: arg, viewport: { width: Number(m[1]), height: Number(m[2]), deviceScaleFactor: 1 } };
}
const views = (process.argv.length > 3 ? process.argv.slice(3) : ['1280x960', 'phone', 'phone-sideways']).map(view);

const { server, port } = await serve(site);
const browser = await launch(profile, null, ['--autoplay-policy=no-user-gesture-required']);
try {
  for (const view of views) {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.error('page error:', e));
    page.on('console', (m) => m.type() === 'error' && console.error('console:', m.text()));
    await page.setViewport(view.viewport);
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForFunction(() => window.dadado.survey, { timeout: 60000 });
    await page.screenshot({ path: path.join(out, `start-${view.name}.png`) });
    // The fight, paused, with the controls shown.
    const fight = await page.evaluate(() => window.dadado.survey.scenes.findIndex((s) => s.name === 'fight'));
    await page.click('#start');
    await page.waitForFunction(() => window.dadado.refresh > 5, { timeout: 60000 });
    await page.select('#scene', String(fight));
    await page.waitForFunction(() => window.dadado.state() === 'playing' && window.dadado.lastSeek, { timeout: 60000 });
    await new Promise((r) => setTimeout(r, 1500));
    await page.click('#play');
    await page.mouse.move(200, 200);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: path.join(out, `controls-${view.name}.png`) });
    // The end: the closing text.
    await page.click('#end');
    await page.waitForFunction(() => window.dadado.ended, { timeout: 30000 });
    await page.screenshot({ path: path.join(out, `ended-${view.name}.png`) });
    console.log(`${view.name}: seek to the fight ${JSON.stringify(await page.evaluate(() => window.dadado.lastSeek))}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
