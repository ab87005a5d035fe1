// What the page tests, the screen-reader test and the site benchmark share:
// a static server for the site folder, as any web host would serve it;
// Debian's Chromium and Firefox, headless, started the same way for all; an
// X server of its own for what needs a display; and the site's size, as such
// a host sends it.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const CHROMIUM = '/usr/bin/chromium';
const FIREFOX = '/usr/bin/firefox-esr';
// What the whole site may weigh, gzipped, and what a first visit fetches
// before the program asks: a phone on a slow network starts in a second or two.
const SITE_BUDGET = 80000;
const FIRST_VISIT_BUDGET = 60000;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the files of the site folder on a free loopback port. With
// { pages: true } it serves them as GitHub Pages does: gzipped, with an ETag,
// and cacheable for ten minutes (Cache-Control: max-age=600). The returned
// server's `missing` set names files to answer 404 for, as a host that lost
// them would; `hold(name)` keeps that file's answers back, as a slow network
// would, until the function it returns is called; `sent` counts the bytes of the bodies it has sent, and
// `fetched` how often it has sent each file's body (not counting answers
// that the browser's copy is still good); `stop()` ends it and every open
// connection, as a network gone. Given a `reports` array, it sends the
// page's content policy again as report-only, with a report address, and
// keeps each report the browser posts there: any engine reports so what the
// policy blocks, where not every driver shows the console.
function serveSite(site, { pages = false, reports = null } = {}) {
  const missing = new Set();
  const held = new Map(); // file name: a promise that the release settles
  const policy = (fs.readFileSync(path.join(site, 'index.html'), 'utf8')
    .match(/http-equiv="Content-Security-Policy" content="([^"]+)"/) || [])[1];
  const server = http.createServer(async (request, response) => {
    if (reports && request.method === 'POST' && request.url === '/policy-report') {
      let body = '';
      request.on('data', (data) => (body += data));
      request.on('end', () => {
        reports.push(body);
        response.writeHead(204).end();
      });
      return;
    }
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\//, '') || 'index.html';
    await held.get(name);
    const file = path.join(site, name);
    if (!file.startsWith(site + path.sep) || missing.has(name) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' };
    if (reports && file.endsWith('.html')) {
      headers['Content-Security-Policy-Report-Only'] = `${policy}; report-uri /policy-report`;
    }
    if (pages) {
      headers['Cache-Control'] = 'max-age=600';
      headers.ETag = `"${crypto.createHash('sha256').update(body).digest('hex').slice(0, 16)}"`;
      if (request.headers['if-none-match'] === headers.ETag) {
        response.writeHead(304, headers).end();
        return;
      }
      if (/\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        body = zlib.gzipSync(body, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
      }
    }
    server.sent += body.length;
    server.fetched.set(name, (server.fetched.get(name) || 0) + 1);
    response.writeHead(200, headers).end(body);
  });
  server.missing = missing;
  server.hold = (name) => {
    let release;
    held.set(name, new Promise((resolve) => (release = resolve)));
    return () => {
      held.delete(name);
      release();
    };
  };
  server.sent = 0;
  server.fetched = new Map();
  server.stop = () => {
    server.close();
    server.closeAllConnections();
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.origin = `http://127.0.0.1:${server.address().port}`;
    resolve(server);
  }));
}

// Playwright's browser type and launch options for an engine, by name:
// Debian's Chromium, with nothing of its own going to the network and shared
// memory that a container's small /dev/shm cannot starve; Debian's Firefox
// ESR, which Playwright drives by WebDriver BiDi (its "moz-firefox" channel)
// as it cannot run Playwright's own patched Firefox.
function engine(name, playwright = require('playwright-core')) {
  if (name === 'firefox') {
    return { type: playwright.firefox, executable: FIREFOX,
      options: { channel: 'moz-firefox', executablePath: FIREFOX,
        firefoxUserPrefs: { 'app.update.disabledForTesting': true, 'browser.shell.checkDefaultBrowser': false } } };
  }
  return { type: playwright.chromium, executable: CHROMIUM,
    options: { executablePath: CHROMIUM,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--no-first-run'] } };
}

// An X server (Xvfb) of its own, for a browser or a screen reader that needs
// a display: it picks a free one and names it on a pipe. `start` spawns it,
// as the caller keeps track of what it started (command, arguments,
// options), and returns the child process.
function startDisplay(start) {
  const xvfb = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', () => reject(new Error('Xvfb ended before it named its display')));
  });
}

// Each file of the site with its size as stored and gzipped at level 9, as a
// static host compresses it.
function siteSizes(site) {
  return fs.readdirSync(site).sort().map((name) => {
    const bytes = fs.readFileSync(path.join(site, name));
    return { name, bytes: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length };
  });
}

module.exports = { SITE_BUDGET, FIRST_VISIT_BUDGET, serveSite, engine, startDisplay, siteSizes };
