#!/usr/bin/env node
// The web page in headless Chromium, served over HTTP from the site folder
// alone, typed at with real key presses:
// - the page loads nothing from outside its folder, and its title, favicon
//   and menu show;
// - the deposit and the calculator give their results, and the run's end is
//   shown; Enter starts a new run;
// - Backspace over a Chinese character takes back the whole character;
// - a full-width ＋ reaches the program as its GBK bytes, so the operator
//   check answers as a console would;
// - Ctrl+D at a question ends the input: the later questions pass and the
//   pause waits;
// - a key at the pause is not echoed, and a line pasted ahead of it is not
//   taken as the key.
// - at a phone's width the page does not scroll sideways.
// Saves a screenshot of a finished deposit run.
//
// Usage: node web_page.js SITE_DIR SCREENSHOT.png (NODE_PATH names the
// node_modules that holds playwright-core). Exits 77 when Chromium is missing.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const CHROMIUM = '/usr/bin/chromium';
const MENU = '纯计算器请按1，计算定期存款利率请按2：';
const PAUSE = '请按任意键继续. . .';
const ENDED = '本次运行已结束';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

// A static server for the site folder, as any web host would serve it.
function serve(site) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The terminal's text as the DOM renderer shows it, row by row.
async function screen(page) {
  return page.$$eval('.xterm-rows > div', (rows) => rows.map((row) => row.textContent.replace(/\s+$/, '')).join('\n'));
}

async function waitFor(page, text, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const shown = (await screen(page)) + '\n' + (await page.textContent('#status'));
    if (shown.includes(text)) return shown;
    if (Date.now() > deadline) throw new Error(`did not see ${JSON.stringify(text)}; saw:\n${shown}`);
    await page.waitForTimeout(50);
  }
}

async function type(page, text) {
  await page.keyboard.type(text, { delay: 20 });
}

// Types an answer and Enter.
async function answer(page, text) {
  await type(page, text);
  await page.keyboard.press('Enter');
}

async function newRun(page) {
  await page.keyboard.press('Enter');
  await waitFor(page, MENU);
}

async function deposit(page) {
  await answer(page, '2');
  for (const [prompt, text] of [['计算后加本金请按1', '1'], ['请输入本金：', '10000'],
    ['请输入利率', '3.5'], ['请输入存期', '3']]) {
    await waitFor(page, prompt);
    await answer(page, text);
  }
  await waitFor(page, '加本金，你可以得到：11050元');
  await waitFor(page, PAUSE);
}

async function endRun(page) {
  await waitFor(page, PAUSE);
  await page.keyboard.press('x');
  const shown = await waitFor(page, ENDED);
  check(!shown.includes(`${PAUSE}x`), 'the key at the pause was echoed');
}

async function main() {
  const [site, screenshot] = process.argv.slice(2).map((name) => path.resolve(name));
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`no Chromium at ${CHROMIUM}`);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  const { chromium } = require('playwright-core');
  const server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 700 } });
    const outside = [];
    page.on('request', (request) => {
      if (!request.url().startsWith(origin)) outside.push(request.url());
    });
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`${origin}/`);

    await waitFor(page, MENU);
    check((await page.title()).includes('Quorvane'), `title: ${await page.title()}`);
    check(await page.$('link[rel="icon"][href="favicon.ico"]'), 'no favicon');
    console.log('ok   the page loads and shows the menu');

    await deposit(page);
    await page.screenshot({ path: screenshot });
    await endRun(page);
    console.log('ok   deposit, then the end of the run shown');

    await newRun(page);
    await answer(page, '1');
    await waitFor(page, '四则运算');
    await answer(page, '7/2');
    await waitFor(page, '\n3.5');
    await endRun(page);
    console.log('ok   a new run, and the calculator');

    // 中 is typed, then taken back; the menu answer is then 1 alone.
    await newRun(page);
    await type(page, '中');
    await page.keyboard.press('Backspace');
    await answer(page, '1');
    await waitFor(page, '四则运算');
    check((await screen(page)).includes(`${MENU}1`), 'Backspace left part of the character');
    // 2＋3: the full-width plus goes as GBK A3 AB, whose first byte is the operator.
    await answer(page, '2＋3');
    await waitFor(page, '请输入+-*/里的一个');
    await endRun(page);
    console.log('ok   Backspace over a Chinese character; a full-width plus');

    // Ctrl+D ends the input: the deposit questions pass without waiting.
    await newRun(page);
    await answer(page, '2');
    await waitFor(page, '计算后加本金请按1');
    await page.keyboard.press('Control+D');
    await waitFor(page, '请输入1或2！');
    await endRun(page);
    console.log('ok   Ctrl+D at a question ends the input');

    // A line pasted ahead of the pause, in one piece with the menu's answer,
    // is dropped there: the pause still waits for a key of its own.
    await newRun(page);
    await page.$eval('.xterm-helper-textarea', (textarea) => {
      const data = new DataTransfer();
      data.setData('text/plain', '3\nabc\n');
      textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    });
    await waitFor(page, PAUSE);
    await page.waitForTimeout(300);
    check(!(await page.textContent('#status')).includes(ENDED), 'the pause did not wait');
    await endRun(page);
    console.log('ok   the pause waits for its own key');

    // A phone's width: the page does not scroll sideways, the terminal fits.
    await page.setViewportSize({ width: 390, height: 800 });
    await page.waitForTimeout(300);
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      terminal: document.querySelector('.xterm-screen').getBoundingClientRect().right,
    }));
    check(widths.page <= 390 && widths.terminal <= 390, `too wide for a phone: ${JSON.stringify(widths)}`);
    console.log('ok   fits a phone\'s width');

    check(outside.length === 0, `requests outside the site: ${outside}`);
    check(errors.length === 0, `errors on the page: ${errors}`);
    console.log('ok   no request outside the site, no error on the page');
  } finally {
    await browser.close();
    server.close();
  }
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
