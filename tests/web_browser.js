// What the page test and the site benchmark share: a static server for the
// site folder, as any web host would serve it; headless Chromium started the
// same way for both; and the site's size, as such a host sends it.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const CHROMIUM = '/usr/bin/chromium';
// What the whole site may weigh, gzipped: a phone on a slow network loads it
// in a few seconds.
const SITE_BUDGET = 200000;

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

// Serves the files of the site folder on a free loopback port. The returned
// server's `missing` set names files to answer 404 for, as a host that lost
// them would; `stop()` ends it and every open connection, as a network gone.
function serveSite(site) {
  const missing = new Set();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\//, '') || 'index.html';
    const file = path.join(site, name);
    if (!file.startsWith(site + path.sep) || missing.has(name) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  server.missing = missing;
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

module.exports = { CHROMIUM, SITE_BUDGET, serveSite, chromiumOptions, siteSizes };
