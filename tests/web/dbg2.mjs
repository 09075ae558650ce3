import { launch, serve } from './chromium.mjs';
const { server, port } = await serve('/work/wt/i22a/build-web/site');
const browser = await launch('/tmp/i22a-prof-' + Date.now(), { width: 1280, height: 960 }, ['--autoplay-policy=no-user-gesture-required']);
const page = await browser.newPage();
page.on('pageerror', (e) => console.error('page error:', e));
page.on('console', (m) => { const t = m.text(); if (/instance|seeking 0 /.test(t)) console.log('console:', t); });
await page.goto(`http://127.0.0.1:${port}/index.html`);
await page.waitForFunction(() => window.dadado.survey, { timeout: 60000 });
await page.click('#start');
await page.waitForFunction(() => window.dadado.refresh > 5, { timeout: 60000 });
for (const scene of process.argv.slice(2)) {
  await page.select('#scene', scene);
  await page.waitForFunction(() => window.dadado.state() === 'playing' && window.dadado.refresh >= 0, { timeout: 60000 });
  console.log(scene, JSON.stringify(await page.evaluate(() => window.dadado.lastSeek)));
  await new Promise((r) => setTimeout(r, 300));
}
await browser.close(); server.kill();
