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
// - at 320, 375 and 1280 px the page does not scroll sideways and no glyph of
//   any row (full-width punctuation among them) ends past the terminal's
//   right edge, so a typed answer stays in view;
// - the page keeps to its content policy: no console error, no violation.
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

// How far right the glyphs of the terminal's rows reach, and where its screen
// ends, in CSS pixels.
async function glyphReach(page) {
  return page.evaluate(() => {
    const edge = document.querySelector('.xterm-screen').getBoundingClientRect().right;
    let right = 0;
    for (const row of document.querySelectorAll('.xterm-rows > div')) {
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(text);
        for (const rect of range.getClientRects()) right = Math.max(right, rect.right);
      }
    }
    return { edge, right, page: document.documentElement.scrollWidth };
  });
}

async function waitFor(page, text, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const shown = (await screen(page)) + '\n' + (await page.textContent('#status'));
    // A narrow terminal wraps a long line over rows.
    if (shown.includes(text) || shown.replace(/\n/g, '').includes(text)) return shown;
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
    // Content-policy violations are reported as console errors.
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await page.goto(`${origin}/`);

    await waitFor(page, MENU);
    check((await page.title()).includes('Quorvane'), `title: ${await page.title()}`);
    check(await page.$('link[rel="icon"][href="favicon.ico"]'), 'no favicon');
    check(await page.$('meta[http-equiv="Content-Security-Policy"]'), 'no content policy');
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

    // Phones and a desktop: the rate's prompt, full of full-width
    // punctuation, with an answer typed after it.
    for (const width of [320, 375, 1280]) {
      await page.setViewportSize({ width, height: 800 });
      await page.waitForTimeout(300);
      await newRun(page);
      await answer(page, '2');
      for (const [prompt, text] of [['计算后加本金请按1', '1'], ['请输入本金：', '10000']]) {
        await waitFor(page, prompt);
        await answer(page, text);
      }
      await waitFor(page, '请输入利率');
      await type(page, '3.5');
      const shown = (await screen(page)).replace(/\n/g, '');
      check(shown.includes('请输入利率（单位：%）：3.5'), `${width} px: the typed rate is not shown: ${shown}`);
      const reach = await glyphReach(page);
      check(reach.page <= width && reach.right <= reach.edge + 0.5,
        `${width} px: past the edge: ${JSON.stringify(reach)}`);
      await page.keyboard.press('Enter');
      await waitFor(page, '请输入存期');
      await answer(page, '3');
      await endRun(page);
    }
    console.log('ok   every row fits at 320, 375 and 1280 px');

    check(outside.length === 0, `requests outside the site: ${outside}`);
    check(errors.length === 0, `errors on the page: ${errors}`);
    console.log('ok   no request outside the site, no error or policy violation on the page');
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
