#!/usr/bin/env node
// The web site's weight and its cold start: each file's size as served and
// gzipped (as a static host compresses it), and the time from asking for a
// page in a fresh headless browser (new profile, empty cache) to the menu's
// text on it, in Chromium and in Firefox ESR: at full speed on a desktop
// (1280×800), and at 375×667 with the CPU slowed four times in Chromium (as
// its developer tools model a mid-range phone; slowing is Chromium's alone,
// so Firefox runs that size at full speed). WebKit is not timed here: its
// WebDriver starts MiniBrowser, whose own start would swamp the page's.
// Pages are started in turn, round after round, so that whatever else the
// machine does falls on all of them alike:
//   floor  a page that only fetches and compiles the site's wasm, then writes
//          the menu's text: what no page that runs the program can beat;
//   site   the site's page;
//   other  another build of the site, when one is given (an older version,
//          say), to compare with.
// Exits 1 when the site is over its budget (tests/web_browser.js).
//
// Usage: bench/web_site.js [SITE_DIR] [STARTS] [OTHER_SITE_DIR]
//   (default build-web/site, 9 starts; playwright-core from build-web/npm)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { SITE_BUDGET, serveSite, engine, siteSizes } = require('../tests/web_browser.js');
const { MENU } = require('../tests/web_cases.js');

const root = path.resolve(__dirname, '..');
const site = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const starts = Number(process.argv[3] || 9);
const other = process.argv[4] && path.resolve(process.argv[4]);
const playwright = require(path.join(root, 'build-web/npm/node_modules/playwright-core'));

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

// The floor page, in a folder of its own beside a copy of the site's wasm.
function floorSite() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-floor-'));
  fs.copyFileSync(path.join(site, 'quorvane.wasm'), path.join(folder, 'quorvane.wasm'));
  fs.writeFileSync(path.join(folder, 'index.html'), `<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>floor</title></head><body><script>
fetch('quorvane.wasm').then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes))
  .then(() => document.body.append('${MENU}'));
</script></body></html>
`);
  return folder;
}

// Milliseconds from asking for the page to the menu, in a new profile of the
// engine, with the CPU slowed by the given rate (1: not at all; Chromium).
async function coldStart(url, { engineName, slowdown, viewport }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-profile-'));
  const { type, options } = engine(engineName, playwright);
  const browser = await type.launchPersistentContext(profile, { ...options, viewport });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    if (slowdown > 1) {
      const devtools = await browser.newCDPSession(page);
      await devtools.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    }
    const start = Date.now();
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction((menu) => document.body && document.body.textContent.includes(menu), MENU,
      { polling: 10 });
    return Date.now() - start;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];

async function main() {
  const gzipped = sizes();
  const floor = floorSite();
  const pages = [['floor', floor], ['site', site], ...(other ? [['other', other]] : [])];
  const servers = await Promise.all(pages.map(([, folder]) => serveSite(folder)));
  try {
    for (const [setting, conditions] of [
      ['Chromium, desktop', { engineName: 'chromium', slowdown: 1, viewport: { width: 1280, height: 800 } }],
      ['Chromium, phone, CPU slowed 4x, 375x667',
        { engineName: 'chromium', slowdown: 4, viewport: { width: 375, height: 667 } }],
      ['Firefox, desktop', { engineName: 'firefox', slowdown: 1, viewport: { width: 1280, height: 800 } }],
      ['Firefox, 375x667', { engineName: 'firefox', slowdown: 1, viewport: { width: 375, height: 667 } }],
    ]) {
      const times = pages.map(() => []);
      for (let round = 0; round < starts; round++) {
        for (const [index, server] of servers.entries()) {
          times[index].push(await coldStart(`${server.origin}/`, conditions));
        }
      }
      console.log(`cold start to the menu (${setting}), ms:`);
      const floorMedian = median(times[0]);
      for (const [index, [name]] of pages.entries()) {
        const ratio = (median(times[index]) / floorMedian).toFixed(2);
        console.log(`  ${name.padEnd(6)} median ${String(median(times[index])).padStart(5)}  ${ratio}x the floor` +
          `  (${times[index].join(' ')})`);
      }
    }
  } finally {
    for (const server of servers) server.stop();
    fs.rmSync(floor, { recursive: true, force: true });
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
