// What the page test and the site benchmark share: a static server for the
// site folder, as any web host would serve it; headless Chromium started the
// same way for both; and the site's size, as such a host sends it.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const CHROMIUM = '/usr/bin/chromium';
// What the whole site may weigh, gzipped, and what a first visit fetches
// before the menu shows: a phone on a slow network starts in a second or two.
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
// them would; `sent` counts the bytes of the bodies it has sent, and
// `asked` how often each file was asked for; `stop()` ends it and every open
// connection, as a network gone.
function serveSite(site, { pages = false } = {}) {
  const missing = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\//, '') || 'index.html';
    const file = path.join(site, name);
    server.asked.set(name, (server.asked.get(name) || 0) + 1);
    if (!file.startsWith(site + path.sep) || missing.has(name) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(file);
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' };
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
    response.writeHead(200, headers).end(body);
  });
  server.missing = missing;
  server.sent = 0;
  server.asked = new Map();
  server.stop = () => {
    server.close();
    server.closeAllConnections();
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.origin = `http://127.0.0.1:${server.address().port}`;
    resolve(server);
  }));
}

// Options for Playwright's launch: Debian's Chromium, with nothing of its own
// going to the network and shared memory that a container's small /dev/shm
// cannot starve.
function chromiumOptions() {
  return {
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  };
}

// Each file of the site with its size as stored and gzipped at level 9, as a
// static host compresses it.
function siteSizes(site) {
  return fs.readdirSync(site).sort().map((name) => {
    const bytes = fs.readFileSync(path.join(site, name));
    return { name, bytes: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length };
  });
}

module.exports = { CHROMIUM, SITE_BUDGET, FIRST_VISIT_BUDGET, serveSite, chromiumOptions, siteSizes };
