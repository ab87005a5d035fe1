#!/usr/bin/env node
// The web page in headless Chromium, served over HTTP from the site folder
// alone, typed at with real key presses and tapped at on a touch screen:
// - the page loads nothing from outside its folder; its title, favicon,
//   manifest (with the icons phones ask for) and menu show;
// - the deposit and the calculator give their results, which the status line
//   repeats; the run's end is shown, and Enter starts a new run below the
//   last one, but not when pressed again at once after the pause;
// - the accessibility tree holds the prompts, the answers and the result;
//   Tab and Shift+Tab leave the terminal; axe-core finds nothing serious at
//   375 and 1280 px, in light and dark colours;
// - Backspace erases by where the terminal drew each character: over a
//   Chinese character, characters the terminal draws one or two columns wide,
//   and back across a wrapped line;
// - a full-width ＋ reaches the program as its GBK bytes, so the operator
//   check answers as a console would, and the status line explains;
// - Ctrl+D at a question ends the input: the later questions pass and the
//   pause waits; a key at the pause is not echoed, and a line pasted ahead of
//   it is not taken as the key;
// - at 320, 375 and 1280 px the page does not scroll sideways and no glyph of
//   any row (full-width punctuation among them) ends past the terminal's
//   right edge, so a typed answer stays in view;
// - on a phone: the keypad, the hint, digits from the system keyboard; both
//   dialogues by tapping alone;
// - with the program's wasm missing: a message in Chinese, nothing echoed,
//   and 重试 starts the program once the file is back;
// - a changed site shows after a few reloads; after a visit, a reload with
//   the server gone reaches the menu;
// - the page keeps to its content policy: no console error, no violation;
// - the site stays within its weight, gzipped.
// Saves screenshots of a finished deposit (desktop) and of the keypad mid-
// dialogue (phone).
//
// Usage: node web_page.js SITE_DIR DESKTOP.png PHONE.png (NODE_PATH names
// the node_modules that holds playwright-core and axe-core). Exits 77 when
// Chromium is missing.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { CHROMIUM, SITE_BUDGET, serveSite, chromiumOptions, siteSizes } = require('./web_browser.js');

const MENU = '纯计算器请按1，计算定期存款利率请按2：';
const PAUSE = '请按任意键继续. . .';
const ENDED = '本次运行已结束';
const HALF_WIDTH = '程序只读半角字符';
const PHONE = { viewport: { width: 375, height: 740 }, hasTouch: true, isMobile: true };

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

// Reads from the page until what it reads passes the test, for up to 10 s;
// returns it, or fails with the failure's description and the last reading.
async function until(page, read, passes, failure) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const reading = await read();
    if (passes(reading)) return reading;
    if (Date.now() > deadline) throw new Error(`${failure}; saw:\n${reading}`);
    await page.waitForTimeout(50);
  }
}

// Waits for a text on the screen or the status line.
async function waitFor(page, text) {
  return until(page, async () => `${await screen(page)}\n${await page.textContent('#status')}`,
    (shown) => shown.includes(text) || shown.replace(/\n/g, '').includes(text), `did not see ${JSON.stringify(text)}`);
}

// Pastes text into the terminal, as from the clipboard.
async function paste(page, text) {
  await page.$eval('.xterm-helper-textarea', (textarea, pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    textarea.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  }, text);
}

// Waits until the last text on the screen is the given text.
async function screenEnds(page, text) {
  await until(page, async () => (await screen(page)).trimEnd(), (shown) => shown.endsWith(text),
    `the screen does not end with ${JSON.stringify(text)}`);
}

// Gathers the page's errors; content-policy violations are reported as
// console errors.
function collectErrors(page, errors) {
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
}

async function type(page, text) {
  await page.keyboard.type(text, { delay: 20 });
}

// Types an answer and Enter.
async function answer(page, text) {
  await type(page, text);
  await page.keyboard.press('Enter');
}

// Enter after a finished run, once the moment that guards a second press at
// the pause has passed.
async function newRun(page) {
  await page.waitForTimeout(800);
  await page.keyboard.press('Enter');
  await waitFor(page, MENU);
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('运行中'));
}

// The deposit's questions, from the menu to the result, by the keyboard or
// by tapping the keypad.
const DEPOSIT = [[MENU, '2'], ['计算后加本金请按1', '1'], ['请输入本金：', '10000'], ['请输入利率', '3.5'],
  ['请输入存期', '3']];
const DEPOSIT_RESULT = '加本金，你可以得到：11050元';

async function deposit(page) {
  for (const [prompt, text] of DEPOSIT) {
    await waitFor(page, prompt);
    await answer(page, text);
  }
  await waitFor(page, DEPOSIT_RESULT);
  await waitFor(page, PAUSE);
}

async function endRun(page) {
  await waitFor(page, PAUSE);
  await page.keyboard.press('x');
  const shown = await waitFor(page, ENDED);
  check(!shown.includes(`${PAUSE}x`), 'the key at the pause was echoed');
  // After the key the program ends the pause's line, and writes nothing else.
  const lastLogged = await page.$eval('#log', (log) => log.lastElementChild.textContent);
  check(lastLogged === PAUSE, `the log ends with ${JSON.stringify(lastLogged)}`);
}

// axe-core's serious and critical findings, in the page as it is now.
async function axeFindings(page) {
  await page.evaluate(require('axe-core').source);
  const results = await page.evaluate(() => axe.run({ resultTypes: ['violations'] }));
  return results.violations.filter((violation) => ['serious', 'critical'].includes(violation.impact))
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`);
}

async function desktop(browser, origin, errors, screenshot) {
  const page = await browser.newPage({ viewport: { width: 800, height: 700 } });
  const outside = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(origin)) outside.push(request.url());
  });
  collectErrors(page, errors);
  await page.goto(`${origin}/`);

  await waitFor(page, MENU);
  check((await page.title()).includes('Quorvane'), `title: ${await page.title()}`);
  check(await page.$('link[rel="icon"][href="favicon.ico"]'), 'no favicon');
  check(await page.$('meta[http-equiv="Content-Security-Policy"]'), 'no content policy');
  const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
  const icons = manifest.icons.map((icon) => icon.sizes).sort();
  check(manifest.name.includes('Quorvane') && icons.join() === '192x192,512x512', `manifest: ${JSON.stringify(manifest)}`);
  check(!(await page.isVisible('#keypad')), 'a keypad beside a keyboard');
  console.log('ok   the page loads and shows the menu; its manifest names the icons');

  await deposit(page);
  await page.screenshot({ path: screenshot });
  const tree = await page.locator('body').ariaSnapshot();
  for (const row of [`${MENU}2`, '计算后不加本金请按2：1', '请输入本金：10000', '请输入利率（单位：%）：3.5',
    '请输入存期（单位：年）：3', DEPOSIT_RESULT]) {
    check(tree.includes(row), `the accessibility tree lacks ${row}:\n${tree}`);
  }
  check((await page.textContent('#status')).includes(DEPOSIT_RESULT), 'the status line lacks the result');
  console.log('ok   deposit: the prompts, answers and result in the accessibility tree, the result in the status line');

  // Enter ends the pause; a second Enter at once does not start a new run.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await waitFor(page, ENDED);
  await page.waitForTimeout(300);
  check((await page.textContent('#status')).includes(ENDED), 'a second Enter started a new run');
  await newRun(page);
  const shown = await screen(page);
  check(shown.includes(DEPOSIT_RESULT) && shown.includes(`${PAUSE}\n─`),
    `the last run is gone or has no rule on the row under it:\n${shown}`);
  await answer(page, '1');
  await waitFor(page, '四则运算');
  await answer(page, '7/2');
  await waitFor(page, '\n3.5');
  await endRun(page);
  console.log('ok   a second Enter at the pause is ignored; a new run below the last; the calculator');

  // 中, then characters the terminal draws two columns (﹐) and one column
  // (〿) wide, each typed and taken back: the menu answer is then 1 alone.
  await newRun(page);
  for (const character of ['中', '﹐', '〿']) {
    await type(page, character);
    await page.keyboard.press('Backspace');
  }
  await answer(page, '1');
  await waitFor(page, '四则运算');
  check((await screen(page)).includes(`${MENU}1\n`), `Backspace left part of a character:\n${await screen(page)}`);
  // 2＋3: the full-width plus goes as GBK A3 AB, whose first byte is the operator.
  await answer(page, '2＋3');
  await waitFor(page, '请输入+-*/里的一个');
  check((await page.textContent('#status')).includes(HALF_WIDTH), 'no word on the full-width plus');
  await endRun(page);
  console.log('ok   Backspace over wide and narrow characters; a full-width plus, explained');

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
  await paste(page, '3\nabc\n');
  await waitFor(page, PAUSE);
  await page.waitForTimeout(300);
  check(!(await page.textContent('#status')).includes(ENDED), 'the pause did not wait');
  await endRun(page);
  console.log('ok   the pause waits for its own key');

  // A line takes 4095 characters, as in a terminal: of a longer paste, the
  // program gets 7/2 after 4092 zeros, and not the nines after it.
  await newRun(page);
  await answer(page, '1');
  await waitFor(page, '四则运算');
  await paste(page, `${'0'.repeat(4092)}7/2${'9'.repeat(1000)}\n`);
  await waitFor(page, '\n3.5\n');
  await endRun(page);
  console.log('ok   a pasted line is cut at 4095 characters');

  // Tab leaves the terminal for the next thing on the page, Shift+Tab comes back.
  await newRun(page);
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.textContent === 'MIT 许可证'), 'Tab stayed in the terminal');
  await page.keyboard.press('Shift+Tab');
  check(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')),
    'Shift+Tab did not come back to the terminal');
  await answer(page, '3');
  await endRun(page);
  console.log('ok   Tab and Shift+Tab leave the terminal');

  // Phones and a desktop: the rate's prompt, full of full-width
  // punctuation, with an answer typed after it.
  for (const width of [320, 375, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    await page.waitForTimeout(300);
    await newRun(page);
    for (const [prompt, text] of DEPOSIT.slice(0, 3)) {
      await waitFor(page, prompt);
      await answer(page, text);
    }
    await waitFor(page, '请输入利率');
    await type(page, '3.5');
    await waitFor(page, '请输入利率（单位：%）：3.5');
    const reach = await glyphReach(page);
    check(reach.page <= width && reach.right <= reach.edge + 0.5, `${width} px: past the edge: ${JSON.stringify(reach)}`);
    await page.keyboard.press('Enter');
    await waitFor(page, '请输入存期');
    await answer(page, '3');
    await endRun(page);
  }
  console.log('ok   every row fits at 320, 375 and 1280 px');

  // At 320 px, 30 digits wrap over two rows. Backspace takes them back to the
  // last one of the first row, after which the terminal waited to wrap; then
  // one more, and 中, which no longer fits and goes to the next row, typed and
  // taken back. The screen shows what the line holds all along, and the
  // program gets it: 1 and zeros, over 1.
  await page.setViewportSize({ width: 320, height: 800 });
  await newRun(page);
  await answer(page, '1');
  await waitFor(page, '四则运算');
  await type(page, `1${'0'.repeat(29)}`);
  const firstRow = (await screen(page)).split('\n').filter((row) => row.includes('：')).pop();
  const onFirstRow = firstRow.length - firstRow.lastIndexOf('：') - 1;
  const showsLine = (digits) => screenEnds(page, `：1${'0'.repeat(digits - 1)}`);
  for (let i = onFirstRow; i < 30; i++) await page.keyboard.press('Backspace');
  await showsLine(onFirstRow);
  await page.keyboard.press('Backspace');
  await type(page, '中');
  await screenEnds(page, '\n中');
  await page.keyboard.press('Backspace');
  await showsLine(onFirstRow - 1);
  await answer(page, '/1');
  await waitFor(page, `1e+${String(onFirstRow - 2).padStart(3, '0')}`);
  await endRun(page);
  console.log('ok   Backspace back across a wrapped line');

  for (const width of [375, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    await newRun(page);
    const findings = await axeFindings(page);
    check(findings.length === 0, `axe-core at ${width} px: ${findings.join('; ')}`);
  }
  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await axeFindings(page);
  check(dark.length === 0, `axe-core in dark colours: ${dark.join('; ')}`);
  console.log('ok   axe-core: nothing serious at 375 and 1280 px, nor in dark colours');

  check(outside.length === 0, `requests outside the site: ${outside}`);
  await page.close();
}

async function phone(browser, origin, errors, screenshot) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  collectErrors(page, errors);
  await page.goto(`${origin}/`);
  await waitFor(page, MENU);
  check(await page.isVisible('#keypad'), 'no keypad on a touch screen');
  check((await page.textContent('#keypad')).includes('轻触终端'), 'no hint to tap the terminal');
  check(!(await page.textContent('#status')).includes('Ctrl+D'), 'a Ctrl+D hint with no keyboard');
  check(await page.$eval('.xterm-helper-textarea', (textarea) => textarea.inputMode) === 'decimal',
    'the system keyboard does not offer digits');
  for (const box of await page.$$eval('#keypad button', (keys) => keys.map((key) => key.getBoundingClientRect()))) {
    check(box.width >= 44 && box.height >= 44, `a key smaller than a thumb: ${JSON.stringify(box)}`);
  }
  const tap = async (keys) => {
    for (const key of keys) await page.tap(`#keypad button[data-key="${key}"]`);
  };
  for (const [prompt, text] of DEPOSIT) {
    await waitFor(page, prompt);
    await tap([...text, 'Enter']);
    if (prompt === '请输入本金：') await page.screenshot({ path: screenshot });
  }
  await waitFor(page, DEPOSIT_RESULT);
  await waitFor(page, PAUSE);
  await tap(['Enter']);
  await waitFor(page, ENDED);
  await page.waitForTimeout(800);
  await page.tap('#restart');
  await waitFor(page, MENU);
  await tap(['1', 'Enter']);
  await waitFor(page, '四则运算');
  await tap(['7', '/', '2', '2', 'Backspace', 'Enter']);
  await waitFor(page, '\n3.5');
  await tap(['0']);
  await waitFor(page, ENDED);
  console.log('ok   phone: keypad and hint, digits from the system keyboard; deposit and calculator by tapping alone');
  await context.close();
}

async function failedLoad(browser, server) {
  const context = await browser.newContext({ viewport: { width: 800, height: 700 } });
  const page = await context.newPage();
  server.missing.add('quorvane.wasm');
  await page.goto(`${server.origin}/`);
  await waitFor(page, '无法加载程序');
  check(await page.textContent('#restart') === '重试' && await page.isVisible('#restart'), 'no 重试 button');
  await page.click('.xterm-screen');
  await type(page, '2');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(300);
  check((await screen(page)).trim() === '', `typed keys were echoed: ${await screen(page)}`);
  server.missing.delete('quorvane.wasm');
  await page.click('#restart');
  await waitFor(page, MENU);
  console.log('ok   the wasm missing: a message in Chinese, no echo; 重试 starts the program once it is back');
  await context.close();
}

// A visit, then the site changes (a new title, and so a new worker): a
// few reloads later the new page shows; then, with the server gone, a
// reload still reaches the menu and the program runs. On a copy of the site.
async function offlineAndUpdated(browser, site) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const server = await serveSite(copy);
  const context = await browser.newContext({ viewport: { width: 800, height: 700 } });
  try {
    const page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await waitFor(page, MENU);
    await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      while (!navigator.serviceWorker.controller) await new Promise((wait) => setTimeout(wait, 50));
    });

    const changed = (name, from, to) => {
      const file = path.join(copy, name);
      fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace(from, to));
    };
    changed('index.html', '<title>Quorvane', '<title>Quorvane 新版');
    changed('sw.js', /quorvane-[0-9a-f]+/, 'quorvane-0123456789abcdef');
    // The browser looks for a new worker a moment after a page has loaded.
    for (let reloads = 1; ; reloads++) {
      await page.reload();
      if ((await page.title()).includes('新版')) break;
      check(reloads < 5, 'the changed site never showed');
      await page.waitForTimeout(2000);
    }
    await waitFor(page, MENU);
    console.log('ok   a changed site shows after a few reloads');

    server.stop();
    await page.reload();
    await waitFor(page, MENU);
    check((await page.title()).includes('新版'), 'offline, the old site came back');
    await answer(page, '1');
    await answer(page, '7/2');
    await waitFor(page, '\n3.5');
    console.log('ok   with the server gone, a reload reaches the menu and the program runs');
  } finally {
    await context.close();
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

async function main() {
  const [site, desktopShot, phoneShot] = process.argv.slice(2).map((name) => path.resolve(name));
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`no Chromium at ${CHROMIUM}`);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  const gzipped = siteSizes(site).reduce((sum, file) => sum + file.gzipped, 0);
  check(gzipped <= SITE_BUDGET, `the site weighs ${gzipped} bytes gzipped, over ${SITE_BUDGET}`);
  console.log(`ok   the site weighs ${gzipped} bytes gzipped, within ${SITE_BUDGET}`);
  const { chromium } = require('playwright-core');
  const server = await serveSite(site);
  const browser = await chromium.launch(chromiumOptions());
  try {
    const errors = [];
    await desktop(browser, server.origin, errors, desktopShot);
    await phone(browser, server.origin, errors, phoneShot);
    check(errors.length === 0, `errors on the page: ${errors}`);
    console.log('ok   no request outside the site, no error or policy violation on the page');
    await failedLoad(browser, server);
    await offlineAndUpdated(browser, site);
  } finally {
    await browser.close();
    server.stop();
  }
  return 0;
}

main().then((status) => process.exit(status), (error) => {
  console.error(error);
  process.exit(1);
});
