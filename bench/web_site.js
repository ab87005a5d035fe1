#!/usr/bin/env node
// The web site's weight and its cold start: each file's size as served and
// gzipped (as a static host compresses it), and the time from asking for the
// page in a fresh headless Chromium (new profile, empty cache) to the menu on
// the terminal, over several starts: at full speed (a desktop) and with the
// CPU slowed four times (as Chromium's developer tools model a mid-range
// phone). Exits 1 when the site is over its budget (tests/web_browser.js).
//
// Usage: bench/web_site.js [SITE_DIR] [STARTS]
//   (default build-web/site, 7 starts; playwright-core from build-web/npm)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { SITE_BUDGET, serveSite, chromiumOptions, siteSizes } = require('../tests/web_browser.js');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const starts = Number(process.argv[3] || 7);
const { chromium } = require(path.join(root, 'build-web/npm/node_modules/playwright-core'));
const MENU = '纯计算器请按1';

// Prints each file's size and returns the whole site's, gzipped.
function sizes() {
  let plain = 0;
  let gzipped = 0;
  for (const file of siteSizes(site)) {
    plain += file.bytes;
    gzipped += file.gzipped;
    console.log(`${file.name.padEnd(26)} ${String(file.bytes).padStart(8)} ${String(file.gzipped).padStart(8)}`);
  }
  console.log(`${'all'.padEnd(26)} ${String(plain).padStart(8)} ${String(gzipped).padStart(8)}  (bytes, gzipped)`);
  return gzipped;
}

// Milliseconds from asking for the page to the menu, in a new profile, with
// the CPU slowed by the given rate (1: not at all).
async function coldStart(url, slowdown) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-profile-'));
  const browser = await chromium.launchPersistentContext(profile, chromiumOptions());
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    const devtools = await browser.newCDPSession(page);
    await devtools.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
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
  const gzipped = sizes();
  const server = await serveSite(site);
  try {
    for (const [name, slowdown] of [['desktop', 1], ['phone, CPU slowed 4x', 4]]) {
      const times = [];
      for (let i = 0; i < starts; i++) times.push(await coldStart(`${server.origin}/`, slowdown));
      times.sort((a, b) => a - b);
      console.log(`cold start to the menu (${name}), ms: fastest ${times[0]}, median ${times[times.length >> 1]}` +
        ` (${times.join(' ')})`);
    }
  } finally {
    server.stop();
  }
  if (gzipped > SITE_BUDGET) {
    console.log(`over budget: ${gzipped} bytes gzipped, more than ${SITE_BUDGET}`);
    return 1;
  }
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
