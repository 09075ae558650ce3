// Saves a picture of the page holding one refresh of the show, for the README:
//   node tests/web/screenshot.mjs docs/web-page.png 2500
// Serves build-web/site itself; uses chromium on PATH (or CHROMIUM).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './chromium.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const out = path.resolve(process.argv[2] || 'web-page.png');
const refresh = Number(process.argv[3] || 2500);
const site = path.join(root, 'build-web/site');
const profile = mkdtempSync(path.join(tmpdir(), 'dadado-shot-'));

const { server, port } = await serve(site);
const browser = await launch(profile, { width: 800, height: 640, deviceScaleFactor: 1 });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html?autostart&hold=${refresh}`);
  await page.waitForFunction((n) => window.dadado.refresh === n, { timeout: 120000 }, refresh);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: out });
  console.log(`saved ${out}`);
} finally {
  await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
