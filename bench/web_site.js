#!/usr/bin/env node
// The web site's weight and its cold start: each file's size as served and
// gzipped (as a static host compresses it), and the time from asking for the
// page in a fresh headless Chromium (new profile, empty cache) to the menu on
// the terminal, over several starts.
//
// Usage: bench/web_site.js [SITE_DIR] [STARTS]
//   (default build-web/site, 7 starts; playwright-core from build-web/npm)
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const starts = Number(process.argv[3] || 7);
const { chromium } = require(path.join(root, 'build-web/npm/node_modules/playwright-core'));
const MENU = '纯计算器请按1';

function sizes() {
  let plain = 0;
  let gzipped = 0;
  for (const name of fs.readdirSync(site).sort()) {
    const bytes = fs.readFileSync(path.join(site, name));
    const packed = zlib.gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    gzipped += packed;
    console.log(`${name.padEnd(26)} ${String(bytes.length).padStart(8)} ${String(packed).padStart(8)}`);
  }
  console.log(`${'all'.padEnd(26)} ${String(plain).padStart(8)} ${String(gzipped).padStart(8)}  (bytes, gzipped)`);
}

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname;
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function coldStart(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-profile-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    const start = Date.now();
    await page.goto(url);
    await page.waitForFunction((menu) => {
      const rows = document.querySelector('.xterm-rows');
      return rows && rows.textContent.includes(menu);
    }, MENU, { polling: 10 });
    return Date.now() - start;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function main() {
  sizes();
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const times = [];
  for (let i = 0; i < starts; i++) times.push(await coldStart(url));
  server.close();
  times.sort((a, b) => a - b);
  console.log(`cold start to the menu, ms: fastest ${times[0]}, median ${times[times.length >> 1]}` +
    ` (${times.join(' ')})`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
