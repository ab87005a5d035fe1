#!/usr/bin/env node
// The web page in WebKit, the engine of every iPhone browser: Debian's
// WebKitGTK MiniBrowser, driven by WebKitWebDriver (classic W3C WebDriver
// over HTTP), on an X server of its own (Xvfb), as MiniBrowser has no
// headless mode. Playwright cannot drive it, so this test speaks WebDriver
// itself, and checks what that protocol lets it:
// - served as GitHub Pages serves it, a first visit fetches each file once
//   and at most its budget, and breaks no rule of the content policy (the
//   server sends the page's policy again as report-only, with a report
//   address, so that any engine reports what it blocks);
// - a deposit typed into the field, the result once in the log, the pause
//   ended by a key; 再算一次 and a calculation; Ctrl+C at the pause is the
//   browser's;
// - at the narrowest window the browser allows and rotated: no sideways
//   scrolling, a 16 px field, the field and the status line in view;
// - the wasm missing: a message in Chinese, and 重试, which recovers;
// - once the service worker has the site, the page opens and runs with the
//   server gone.
// What the protocol cannot do is said in the output: see NOT_POSSIBLE.
// Saves a screenshot mid-dialogue at the narrowest width.
//
// Usage: node web_page_webkit.js SITE_DIR SCREENSHOT_DIR. Exits 77 when a
// tool is missing (1 with QUORVANE_REQUIRE_ALL=1).
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { FIRST_VISIT_BUDGET, serveSite, startDisplay } = require('./web_browser.js');

const MENU = '纯计算器请按1，计算定期存款利率请按2：';
const PAUSE = '请按任意键继续. . .';
const ENDED = '本次运行已结束';
const DEPOSIT_RESULT = '加本金，你可以得到：11050元';
const NOT_POSSIBLE = [
  'touch screens and a phone\'s keyboard: WebKitGTK has none to emulate; the answers are typed and the buttons clicked',
  'windows narrower than MiniBrowser\'s toolbar allows (about 450 px): the page is tried at the narrowest it gets',
  'an update between two builds: the Chromium and Firefox tests replace a worker mid-run; here the worker ' +
    'is only shown to keep the page offline',
  'axe-core and the accessibility tree: the Chromium and Firefox tests read them from the same page',
];
// MiniBrowser's path differs between Debian's WebKitGTK packages.
const MINIBROWSER = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser'].find((file) => fs.existsSync(file));
const KEYS = { Enter: '\uE007', Control: '\uE009' };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// ---- The processes ------------------------------------------------------------

const started = [];
function start(command, args, options) {
  const child = childProcess.spawn(command, args, { stdio: 'ignore', detached: true, ...options });
  child.on('error', () => {});
  started.push(child);
  return child;
}
function endAll() {
  for (const child of started.reverse()) {
    try {
      process.kill(-child.pid, 'SIGKILL'); // its process group: MiniBrowser's web processes too
    } catch {
      // gone already
    }
  }
}

// ---- WebDriver --------------------------------------------------------------------

// One session of WebKitWebDriver, with the few commands the checks use.
class Session {
  static async open(display) {
    const port = 40000 + Math.floor(Math.random() * 20000);
    start('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display } });
    const base = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; tries++) {
      try {
        const session = new Session(base, '');
        const { sessionId } = await session.send('POST', '/session', { capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } } });
        session.prefix = `/session/${sessionId}`;
        return session;
      } catch (error) {
        if (tries > 100) throw error;
        await sleep(100);
      }
    }
  }

  constructor(base, prefix) {
    this.base = base;
    this.prefix = prefix;
  }

  async send(method, route, body) {
    const response = await fetch(`${this.base}${this.prefix}${route}`, {
      method, headers: { 'Content-Type': 'application/json' }, body: body && JSON.stringify(body) });
    const { value } = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${value.error}: ${value.message}`);
    return value;
  }

  go(url) {
    return this.send('POST', '/url', { url });
  }
  run(script, ...args) {
    return this.send('POST', '/execute/sync', { script, args });
  }
  runAsync(script, ...args) {
    return this.send('POST', '/execute/async', { script, args });
  }
  async keys(text) {
    const active = await this.send('GET', '/element/active');
    await this.send('POST', `/element/${Object.values(active)[0]}/value`, { text });
  }
  // Keys pressed together, then let go: a chord such as Ctrl+C.
  chord(...keys) {
    const down = keys.map((value) => ({ type: 'keyDown', value }));
    const up = keys.reverse().map((value) => ({ type: 'keyUp', value }));
    return this.send('POST', '/actions', { actions: [{ type: 'key', id: 'keys', actions: [...down, ...up] }] });
  }
  async click(label) {
    const found = await this.run(`return [...document.querySelectorAll('button')]
      .find((button) => button.textContent === arguments[0] && button.offsetParent !== null) || null`, label);
    check(found, `no button ${label}`);
    await this.send('POST', `/element/${Object.values(found)[0]}/click`, {});
  }
  window(width, height) {
    return this.send('POST', '/window/rect', { width, height });
  }
  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.send('GET', '/screenshot'), 'base64'));
  }
  close() {
    return this.send('DELETE', '', undefined).catch(() => {});
  }
}

// ---- Reading the page -------------------------------------------------------------

const shown = (session) => session.run(`const log = document.querySelector('[role="log"]').textContent;
  return log.slice(log.lastIndexOf('本版本为')) + '\\n' + document.querySelector('[role="status"]').textContent`);

async function waitFor(session, text) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const now = await shown(session);
    if (now.includes(text)) return now;
    if (Date.now() > deadline) throw new Error(`did not see ${JSON.stringify(text)}; saw:\n${now}`);
    await sleep(50);
  }
}

async function answer(session, text) {
  await session.keys(text + KEYS.Enter);
}

// The layout at this window's size: sideways scrolling, the field's font,
// and whether the field and the status line are inside the window.
function layout(session) {
  return session.run(`const inside = (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth + 0.5;
    };
    return { width: innerWidth, height: innerHeight,
      sideways: document.documentElement.scrollWidth - innerWidth,
      font: parseFloat(getComputedStyle(document.querySelector('#answer')).fontSize),
      inView: inside('#answer') && inside('[role="status"]') };`);
}

// ---- The checks ---------------------------------------------------------------------

async function firstVisit(session, server, reports) {
  await session.go(`${server.origin}/`);
  await waitFor(session, MENU);
  // Before the menu, that is before the worker, registered after it, fetches
  // the site to keep it.
  const [fetched, sent] = [[...server.fetched], server.sent];
  const twice = fetched.filter(([, times]) => times > 1);
  check(twice.length === 0, `a first visit fetched a file more than once: ${JSON.stringify(twice)}`);
  check(sent <= FIRST_VISIT_BUDGET, `a first visit fetched ${sent} bytes, over ${FIRST_VISIT_BUDGET}`);
  check(reports.length === 0, `the content policy blocked: ${reports.join('; ')}`);
  console.log(`ok   a first visit fetches ${sent} bytes gzipped, within ${FIRST_VISIT_BUDGET}, each file once; ` +
    'no content-policy report');
}

async function dialogues(session, shots) {
  const sizes = [];
  for (const [width, height] of [[375, 667], [667, 375]]) {
    await session.window(width, height);
    await sleep(300);
    const seen = await layout(session);
    check(seen.sideways <= 0 && seen.font >= 16 && seen.inView,
      `${seen.width}×${seen.height}: ${JSON.stringify(seen)}`);
    sizes.push(`${seen.width}×${seen.height}`);
  }
  await session.window(375, 667);
  await answer(session, '2');
  await waitFor(session, '计算后加本金请按1');
  await answer(session, '1');
  for (const [prompt, text] of [['请输入本金', '10000'], ['请输入利率', '3.5'], ['请输入存期', '3']]) {
    await waitFor(session, prompt);
    if (text === '3') {
      await session.keys(text);
      await session.screenshot(path.join(shots, 'webkit-narrowest-mid.png'));
      await session.keys(KEYS.Enter);
    } else {
      await answer(session, text);
    }
  }
  let now = await waitFor(session, PAUSE);
  check(now.split(DEPOSIT_RESULT).length === 2, `the result is shown other than once:\n${now}`);
  await session.chord(KEYS.Control, 'c');
  await sleep(300);
  check(!(await shown(session)).includes(ENDED), 'Ctrl+C ended the pause');
  await session.keys('x');
  now = await waitFor(session, ENDED);
  check(now.includes(`${PAUSE}\n`) && !now.includes(`${PAUSE}x`), 'the key at the pause was echoed');
  await sleep(800);
  await session.click('再算一次');
  await waitFor(session, MENU);
  await answer(session, '1');
  await waitFor(session, '四则运算');
  await answer(session, '7/2');
  await waitFor(session, '\n3.5\n');
  console.log(`ok   a deposit and a calculation typed in, the result once, Ctrl+C left to the browser; at ${sizes.join(
    ' and ')} no sideways scrolling, a 16 px field, the field and the status line in view`);
}

// On a site of its own, which no worker keeps yet.
async function failedLoad(session, site) {
  const server = await serveSite(site);
  server.missing.add('quorvane.wasm');
  await session.go(`${server.origin}/`);
  await waitFor(session, '无法加载程序');
  server.missing.delete('quorvane.wasm');
  await session.click('重试');
  await waitFor(session, MENU);
  server.stop();
  console.log('ok   the wasm missing: a message in Chinese; 重试 starts the program once it is back');
}

async function offline(session, server) {
  await session.go(`${server.origin}/`);
  const controlled = await session.runAsync(`const done = arguments[arguments.length - 1];
    const ready = () => navigator.serviceWorker.controller ? done(true) : setTimeout(ready, 50);
    ready();`);
  check(controlled, 'the service worker never took control of the page');
  server.stop();
  await session.go(`${server.origin}/`);
  await waitFor(session, MENU);
  await answer(session, '1');
  await answer(session, '7/2');
  await waitFor(session, '\n3.5\n');
  console.log('ok   with the server gone, the page opens from the worker\'s cache and the program runs');
}

async function main() {
  const [site, shots] = process.argv.slice(2).map((name) => path.resolve(name));
  const missing = ['WebKitWebDriver', 'Xvfb'].filter((tool) =>
    !(process.env.PATH || '').split(':').some((dir) => fs.existsSync(path.join(dir, tool))));
  if (!MINIBROWSER) missing.push('MiniBrowser');
  if (missing.length > 0) {
    console.log(`missing ${missing.join(' ')}`);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  fs.mkdirSync(shots, { recursive: true });
  for (const reason of NOT_POSSIBLE) console.log(`not possible in webkit: ${reason}`);
  const reports = [];
  const server = await serveSite(site, { pages: true, reports });
  let session = null;
  try {
    session = await Session.open(await startDisplay(start));
    await firstVisit(session, server, reports);
    await dialogues(session, shots);
    check(reports.length === 0, `the content policy blocked: ${reports.join('; ')}`);
    console.log('ok   no content-policy report');
    await failedLoad(session, site);
    await offline(session, server);
  } finally {
    if (session) await session.close();
    endAll();
    server.stop();
  }
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  endAll();
  console.error(error);
  process.exit(1);
});
