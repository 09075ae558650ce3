// What the browser test and the screenshot script share: a static server for
// the site and Debian's Chromium, headless, with a profile of its own.
import { spawn, execFileSync } from 'node:child_process';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        execFileSync(candidate, ['--version'], { stdio: 'ignore' });
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

// python3's http.server on a free loopback port, as any static host would
// serve the site. Resolves to { server, port }.
export function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/port (\d+)/);
      if (m) resolve({ server, port: Number(m[1]) });
    });
    server.on('exit', (code) => reject(new Error(`http.server exited (${code})`)));
    setTimeout(() => reject(new Error('http.server did not start')), 10000);
  });
}

export function launch(profileDir, viewport, extraArgs = []) {
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profileDir}`,
    ...extraArgs,
  ];
  // Chromium will not start as root without it; nobody else needs it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args, defaultViewport: viewport });
}
