#!/usr/bin/env node
// The web site's weight and its cold start: each file's size as served and
// gzipped (as a static host compresses it), and the time from a page's
// navigation to the menu's text on it, by the page's own clock, in a fresh
// browser (new profile, empty cache) of each engine: Chromium and Firefox ESR
// headless, WebKitGTK's MiniBrowser on an X server of its own. Each at full
// speed on a desktop (1280×800) and at 375×667, there with the CPU slowed
// four times in Chromium (as its developer tools model a mid-range phone;
// slowing is Chromium's alone), and slowed with a phone network's 150 ms
// round trips. With each median go those of the moments
// DOMContentLoaded ended and the wasm arrived, and of the time from the
// browser's launch to the menu, by the bench's clock: a first visit in a
// browser just opened, its start included (the same for every page, but
// not from one engine to another).
// Pages are started in turn, round after round, so that whatever else the
// machine does falls on all of them alike:
//   floor    a page that only fetches and compiles the site's wasm, then
//            writes the menu's text;
//   program  a page that runs the program and nothing else: the wasm fetched
//            and compiled, the glue code, the program's own menu written as
//            plain text; what no page that runs the program can beat;
//   site     the site's page;
//   other    another build of the site, when one is given (an older
//            version, say), to compare with.
// Exits 1 when the site is over its budget (tests/web_browser.js).
//
// Usage: bench/web_site.js [SITE_DIR] [STARTS] [OTHER_SITE_DIR]
//   (default build-web/site, 9 starts; playwright-core from build-web/npm)
// Needs Xvfb, xdotool and WebKitWebDriver for WebKit, as the page's tests do.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { SITE_BUDGET, serveSite, engine, siteSizes, startDisplay } = require('../tests/web_browser.js');
const { Session } = require('../tests/webkit_driver.js');
const { start, endAll } = require('../tests/processes.js');
const { MENU, RUNNING } = require('../tests/web_cases.js');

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

// A page in a folder of its own, beside copies of the site's program: its
// head's script is `script` (in the head, so that the menu's text in it is
// not the body's).
function referenceSite(name, script) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `quorvane-${name}-`));
  for (const file of ['quorvane.wasm', 'quorvane.js']) fs.copyFileSync(path.join(site, file), path.join(folder, file));
  fs.writeFileSync(path.join(folder, 'index.html'), `<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>${name}</title><script>
const compiled = fetch('quorvane.wasm').then((response) => response.arrayBuffer())
  .then((bytes) => WebAssembly.compile(bytes));
${script}
</script></head><body></body></html>
`);
  return folder;
}

const floorSite = () => referenceSite('floor', `compiled.then(() => document.body.append('${MENU}'));`);

// The program's calls on its page (src/platform/web.cpp), answered as
// simply as they can be: its output goes into the body as text, and it is
// never answered.
const programSite = () => referenceSite('program', `const glue = document.createElement('script');
glue.src = 'quorvane.js';
document.head.append(glue);
const decoder = new TextDecoder('gbk');
const never = () => new Promise(() => {});
Promise.all([compiled, new Promise((resolve) => (glue.onload = resolve))]).then(([module]) => createQuorvane({
  quorvaneReadLine: never,
  quorvaneWrite: (bytes) => document.body.append(decoder.decode(bytes, { stream: true })),
  quorvaneWaitForKey: never,
  quorvaneRunEnded() {},
  instantiateWasm(imports, receive) {
    WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
    return {};
  },
}));`);

// When the menu was seen and the program asked, by the page's own clock (ms
// from the start of its navigation), with when its DOMContentLoaded ended
// and its wasm arrived: read in the page, so that the browser's own start
// counts in no engine. The site's page shows its first menu before the
// program runs, and says in its status line when the program asks; a page
// with no status line asks with its menu. The first look leaves an observer
// that notes each moment as it comes, since a look may be answered well
// after it (WebKit's, by about 45 ms); what is already there at the first
// look counts from that look. Playwright takes the first look before the
// page's own scripts (an init script), so there each moment is exact.
function menuSeen([menu, running]) {
  const shown = () => document.body !== null && document.body.textContent.includes(menu);
  const asked = () => {
    const status = document.querySelector('[role="status"]');
    return shown() && (status === null || status.textContent.includes(running));
  };
  const note = () => {
    const now = performance.now();
    if (window.menuShownAt === null && shown()) window.menuShownAt = now;
    if (window.askedAt === null && asked()) window.askedAt = now;
    return window.askedAt !== null;
  };
  if (window.menuShownAt === undefined) {
    window.menuShownAt = null;
    window.askedAt = null;
    if (!note()) {
      new MutationObserver((changes, observer) => note() && observer.disconnect())
        .observe(document, { subtree: true, childList: true, characterData: true });
    }
  }
  if (window.askedAt === null) return null;
  const [navigation] = performance.getEntriesByType('navigation');
  const wasm = performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('quorvane.wasm'));
  return { menu: window.menuShownAt, asked: window.askedAt, contentLoaded: navigation.domContentLoadedEventEnd,
    wasm: wasm ? wasm.responseEnd : NaN };
}

// A start in a new profile of Chromium or Firefox, with the CPU slowed by
// the given rate (1: not at all) and, when given, each request's answer
// delayed by a round trip of a phone's network (Chromium alone can do
// either).
async function playwrightStart(url, { engineName, slowdown, viewport, roundTrip = 0 }) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-profile-'));
  const { type, options } = engine(engineName, playwright);
  const launched = performance.now();
  const browser = await type.launchPersistentContext(profile, { ...options, viewport });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    const devtools = (slowdown > 1 || roundTrip > 0) && (await browser.newCDPSession(page));
    if (slowdown > 1) await devtools.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    if (roundTrip > 0) {
      await devtools.send('Network.emulateNetworkConditions',
        { offline: false, latency: roundTrip, downloadThroughput: -1, uploadThroughput: -1 });
    }
    await browser.addInitScript(menuSeen, [MENU, RUNNING]);
    await page.goto(url, { waitUntil: 'commit' });
    const seen = await (await page.waitForFunction(menuSeen, [MENU, RUNNING], { polling: 10 })).jsonValue();
    return { ...seen, launch: performance.now() - launched };
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// A start in a new MiniBrowser (its profile is new with each session), on
// the bench's X server.
async function webkitStart(url, { viewport, display }) {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-webkit-'));
  const launched = performance.now();
  const session = await Session.open(display, config, { pageLoadStrategy: 'none' });
  try {
    await session.window(viewport.width, viewport.height);
    await session.go(url);
    // One look straight after another, so that the first on the site's page
    // comes before its menu, however long the page then keeps the answer.
    // A look that meets the page being replaced (the blank one by the
    // site's) is told the frame went, and looks again.
    for (;;) {
      const seen = await session.run(`return (${menuSeen})(arguments[0])`, [MENU, RUNNING])
        .catch((error) => (/no such frame/.test(error.message) ? null : Promise.reject(error)));
      if (seen) return { ...seen, launch: performance.now() - launched };
    }
  } finally {
    await session.close();
    fs.rmSync(config, { recursive: true, force: true });
  }
}

const coldStart = (url, conditions) =>
  (conditions.engineName === 'webkit' ? webkitStart : playwrightStart)(url, conditions);

const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];

async function main() {
  const gzipped = sizes();
  const [floor, program] = [floorSite(), programSite()];
  const pages = [['floor', floor], ['program', program], ['site', site], ...(other ? [['other', other]] : [])];
  const servers = await Promise.all(pages.map(([, folder]) => serveSite(folder)));
  const display = await startDisplay(start);
  const desktop = { width: 1280, height: 800 };
  const phone = { width: 375, height: 667 };
  try {
    for (const [setting, conditions] of [
      ['Chromium, desktop', { engineName: 'chromium', slowdown: 1, viewport: desktop }],
      ['Chromium, 375x667, CPU slowed 4x', { engineName: 'chromium', slowdown: 4, viewport: phone }],
      ['Chromium, 375x667, CPU slowed 4x, 150 ms round trips',
        { engineName: 'chromium', slowdown: 4, viewport: phone, roundTrip: 150 }],
      ['Firefox, desktop', { engineName: 'firefox', slowdown: 1, viewport: desktop }],
      ['Firefox, 375x667', { engineName: 'firefox', slowdown: 1, viewport: phone }],
      ['WebKit, desktop', { engineName: 'webkit', viewport: desktop, display }],
      ['WebKit, 375x667', { engineName: 'webkit', viewport: phone, display }],
    ]) {
      const seen = pages.map(() => []);
      for (let round = 0; round < starts; round++) {
        for (const [index, server] of servers.entries()) {
          seen[index].push(await coldStart(`${server.origin}/`, conditions));
        }
      }
      console.log(`from the navigation's start to the menu (${setting}), ms:`);
      const at = (index, phase) => Math.round(median(seen[index].map((start) => start[phase])));
      for (const [index, [name]] of pages.entries()) {
        console.log(`  ${name.padEnd(7)} median ${String(at(index, 'menu')).padStart(5)}` +
          `  ${(at(index, 'menu') / at(0, 'menu')).toFixed(2)}x the floor` +
          `  (the program asking ${at(index, 'asked')}, ${(at(index, 'asked') / at(1, 'asked')).toFixed(2)}x the` +
          ` program alone; DOMContentLoaded ${at(index, 'contentLoaded')}, wasm in ${at(index, 'wasm')};` +
          ` from the browser's launch ${at(index, 'launch')}, ${(at(index, 'launch') / at(0, 'launch')).toFixed(2)}x;` +
          ` each: ${seen[index].map((start) => Math.round(start.menu)).join(' ')})`);
      }
    }
  } finally {
    for (const server of servers) server.stop();
    for (const folder of [floor, program]) fs.rmSync(folder, { recursive: true, force: true });
    await endAll();
  }
  if (gzipped > SITE_BUDGET) {
    console.log(`over budget: ${gzipped} bytes gzipped, more than ${SITE_BUDGET}`);
    return 1;
  }
  return 0;
}

main().then((status) => process.exit(status), async (error) => {
  await endAll();
  console.error(error);
  process.exit(1);
});
