#!/usr/bin/env node
// The web page in headless Chromium or Firefox, served from the site folder
// alone, typed at with real keys on a desktop and with a phone's keyboard
// (inserted text) and taps on touch screens (clicks in Firefox, whose driver
// emulates no touch screen, as the output says). The page is read as a person or a screen reader
// finds it: the dialogue is the text of the one role="log" element, the answer
// field the one text box, the buttons their labels, the state role="status".
// - the transcripts: every case whose input can be typed, each answer typed
//   into the field, gives the dialogue the transcript gives, answers echoed;
// - a desktop: title, icon, manifest; the field keeps its name while it has
//   the focus and is named by the prompt it answers when the focus comes
//   back; the result said once, in the log, and the status line says what
//   to do, naming a key and a button; the pause ends with one key, unseen,
//   but not with Tab, a modifier or the browser's keys (Ctrl+C copies the
//   result), and a second Enter starts nothing; runs kept under a rule; a
//   full-width ＋ explained; Ctrl+D; lines typed ahead while the program loads
//   are echoed and read in turn, but not taken for the pause's key; a line
//   holds 4095 characters;
// - phones at 320×568, 375×667, 414×896 and 667×375: no sideways scrolling, a
//   field of 16 px or more, the prompt and the field in view as the dialogue
//   grows, the result in view at the pause; the operator keys insert at the
//   caret and leave the focus in the field; rotating mid-answer loses nothing;
//   a keyboard laid over the page leaves the field, 确定 and the status line
//   above it;
// - axe-core: nothing serious or critical at 375 and 1280 px, in light and
//   dark colours, mid-dialogue and at the pause;
// - the wasm missing: a message in Chinese and 重试, which recovers; glue code
//   and wasm that do not link: 重试 reloads the page;
// - the wasm asked for with the page, before page.js has come;
// - served as GitHub Pages serves it: a first visit fetches at most its
//   budget, each file once; a worker changed alone whose install fails
//   leaves the cache that serves the page; an update caught half-way (a file that does not match its hash)
//   is not installed; a site update whose wasm imports differ, with a tab
//   left open mid-run, which finishes it and starts another without error; a
//   reload shows the new version, and with the server gone the page still
//   runs;
// - no request outside the site, no console error, no content-policy
//   violation, no unused preload; the site within its weight.
// Saves screenshots mid-dialogue and at the result on a desktop and at each
// phone's size.
//
// Usage: node web_page.js chromium|firefox SITE_DIR TRANSCRIPTS SCREENSHOT_DIR
// (NODE_PATH names the node_modules that holds playwright-core and axe-core).
// Exits 77 when the browser is missing.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { SITE_BUDGET, FIRST_VISIT_BUDGET, serveSite, engine, siteSizes } = require('./web_browser.js');
const { TEXTS, BANNER, MENU, PAUSE, ENDED, DEPOSIT_RESULT, DEPOSIT, CALCULATION, check, typeableCases, withoutEchoes, renamedImport, halfDeployed,
  buttonReady, underKeyboard, newWorkerState, workerOnlyChange, wasmAskedFirst } = require('./web_cases.js');

const DESKTOP = { viewport: { width: 800, height: 700 } };
const PHONES = [[320, 568], [375, 667], [414, 896], [667, 375]].map(([width, height]) =>
  ({ viewport: { width, height }, hasTouch: true, isMobile: true }));

// ---- Reading the page ---------------------------------------------------------

const dialogue = (page) => page.getByRole('log').textContent();
const field = (page) => page.getByRole('textbox');
const status = (page) => page.getByRole('status').textContent();

// The dialogue of the run in progress (or the last one).
async function thisRun(page) {
  const text = await dialogue(page);
  return text.slice(text.lastIndexOf(BANNER));
}

// Reads until what it reads passes the test, for up to 10 s; returns it, or
// fails with the failure's description and the last reading.
async function until(page, read, passes, failure) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const reading = await read();
    if (passes(reading)) return reading;
    if (Date.now() > deadline) throw new Error(`${failure}; saw:\n${reading}`);
    await page.waitForTimeout(30);
  }
}

// Waits for a text in this run's dialogue or the status line.
function waitFor(page, text) {
  return until(page, async () => `${await thisRun(page)}\n${await status(page)}`, (shown) => shown.includes(text),
    `did not see ${JSON.stringify(text)}`);
}

// Whether the element, or the last place in the dialogue that shows the
// text, is on screen: inside the viewport and not scrolled out of the
// console or covered.
function inView(page, { element, text }) {
  return page.evaluate(([selector, wanted]) => {
    let box;
    let target;
    if (selector) {
      target = document.querySelector(selector);
      box = target.getBoundingClientRect();
    } else {
      const log = document.querySelector('[role="log"]');
      const walker = document.createTreeWalker(log, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.includes(wanted)) target = node;
      }
      if (!target) return false;
      const range = document.createRange();
      range.selectNodeContents(target);
      box = range.getBoundingClientRect();
      target = target.parentElement;
    }
    const x = box.left + Math.min(box.width / 2, 8);
    const y = box.top + box.height / 2;
    const found = document.elementFromPoint(x, y);
    return box.top >= 0 && box.bottom <= innerHeight && box.right <= innerWidth + 0.5 && found !== null &&
      (found === target || target.contains(found) || found.contains(target));
  }, [element, text]);
}

// A screenshot. Playwright adds a style element of its own for it in
// Firefox, which the page's content policy blocks: what the policy reports
// then about an inline style is the tool's doing, not the page's.
async function shoot(page, file) {
  page.shooting = true;
  await page.screenshot({ path: file });
  await page.waitForTimeout(200);
  page.shooting = false;
}

// ---- Acting on it -------------------------------------------------------------

// Types into the field and presses Enter, as on a keyboard.
async function answer(page, text) {
  await field(page).pressSequentially(text);
  await page.keyboard.press('Enter');
}

// Taps, where the driver emulates a touch screen; clicks elsewhere.
let touchScreens = true;
const touch = (locator) => (touchScreens ? locator.tap() : locator.click());

// Inserts text as a phone's keyboard does, then taps 确定.
async function tapAnswer(page, text) {
  await touch(field(page));
  await page.keyboard.insertText(text);
  await touch(page.getByRole('button', { name: '确定' }));
}

// Waits for the pause, presses a key and checks that it ended the run unseen:
// after the key the program only ends the pause's line.
async function endRun(page) {
  await waitFor(page, PAUSE);
  await page.keyboard.press('x');
  await waitFor(page, ENDED);
  const shown = await thisRun(page);
  check(shown.endsWith(`${PAUSE}\n`), `the run ends with ${JSON.stringify(shown.slice(-40))}`);
}

// The status line names both ways on (a key, and the button to tap), as a
// page cannot tell a keyboard from a touch screen.
async function checkWording(page, where) {
  const said = await status(page);
  check(/Enter|回车|任意键/.test(said) && /点“/.test(said), `${where}: the status line says ${said}`);
}

// Waits until the button of this label takes a key.
const ready = (page, label) => until(page, () => page.evaluate(buttonReady, label), Boolean,
  `${label} never took a key`);

// Enter after a finished run, once 再算一次 takes it.
async function newRun(page) {
  const runs = (await dialogue(page)).split(BANNER).length;
  await ready(page, '再算一次');
  await page.keyboard.press('Enter');
  await until(page, () => dialogue(page), (text) => text.split(BANNER).length > runs && text.endsWith(MENU),
    'Enter did not start a new run');
}

// Gathers the page's errors (content-policy violations are console errors)
// and warnings about preloads that went unused.
function collectErrors(page, errors) {
  const record = (text) => {
    if (!(page.shooting && /inline style/.test(text))) errors.push(text);
  };
  page.on('pageerror', (error) => record(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error' || /preload/i.test(message.text())) record(message.text());
  });
}

// axe-core's serious and critical findings, in the page as it is now.
async function axeFindings(page) {
  await page.evaluate(require('axe-core').source);
  const results = await page.evaluate(() => axe.run({ resultTypes: ['violations'] }));
  return results.violations.filter((violation) => ['serious', 'critical'].includes(violation.impact))
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`);
}

// ---- The transcripts ----------------------------------------------------------

// Each case in a fresh load of the page: its lines typed while the field is
// there to take them, the last one without a line break handed over with
// Ctrl+D, then Ctrl+D in the empty field for the end of the input, as on a
// terminal.
async function transcripts(browser, origin, file) {
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  const page = await context.newPage();
  const cases = typeableCases(file);
  for (const { name, input, expected } of cases) {
    await page.goto(`${origin}/`);
    await until(page, () => dialogue(page), (text) => text.endsWith(MENU), `${name}: no menu`);
    const pieces = [];
    const lines = input.split('\n');
    for (const [index, line] of lines.entries()) {
      const last = index === lines.length - 1;
      if (!(await field(page).isVisible()) || (last && line === '')) break;
      await field(page).pressSequentially(line);
      await page.keyboard.press(last ? 'Control+D' : 'Enter');
      pieces.push(last ? line : `${line}\n`);
    }
    if (await field(page).isVisible()) await page.keyboard.press('Control+D');
    const shown = await until(page, () => dialogue(page), (text) => text.endsWith(PAUSE), `${name}: no pause`);
    const output = withoutEchoes(shown, pieces);
    check(output === expected, `${name}: the dialogue differs\n--- shown\n${output}\n--- expected\n${expected}`);
  }
  await context.close();
  console.log(`ok   ${cases.length} transcripts, each answer typed into the field, the answers echoed`);
}

// ---- A desktop ------------------------------------------------------------------

async function desktop(browser, origin, errors, shots) {
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  const page = await context.newPage();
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
  check(!(await page.getByRole('button', { name: '+' }).isVisible()), 'operator keys beside a keyboard');
  console.log('ok   the page loads and shows the menu; its manifest names the icons');

  // The field keeps its name while it has the focus, so that a screen reader
  // has no new name to say after the log's prompt; leaving it and coming back
  // finds it named by the prompt it answers. The answers follow the prompts.
  await checkWording(page, 'desktop, running');
  await answer(page, '2');
  await waitFor(page, TEXTS['deposit kind']);
  await answer(page, '1');
  let named = '回答';
  for (const [prompt, text] of DEPOSIT.slice(2)) {
    await waitFor(page, prompt);
    const kept = await field(page).getAttribute('aria-label');
    check(kept === named, `at ${prompt} the focused field was renamed ${JSON.stringify(kept)}`);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    named = await field(page).getAttribute('aria-label');
    check(named.startsWith(prompt), `back at ${prompt} the field is named ${JSON.stringify(named)}`);
    if (text === '3') {
      await field(page).pressSequentially(text);
      await shoot(page, path.join(shots, 'desktop-mid.png'));
      await page.keyboard.press('Enter');
    } else {
      await answer(page, text);
    }
  }
  await waitFor(page, PAUSE);
  await shoot(page, path.join(shots, 'desktop-result.png'));
  const tree = await page.locator('body').ariaSnapshot();
  for (const row of [...DEPOSIT.map(([prompt, text]) => prompt + text), DEPOSIT_RESULT]) {
    check(tree.includes(row), `the accessibility tree lacks ${row}:\n${tree}`);
  }
  check(!(await status(page)).includes(DEPOSIT_RESULT) && (await status(page)).includes('结束本次运行'),
    `at the pause the status line says ${await status(page)}`);
  check(await page.evaluate(() => document.activeElement.textContent === '继续'), 'the pause\'s button has no focus');
  await checkWording(page, 'desktop, at the pause');
  // Tab moves the focus, a modifier alone is no key, and the browser's keys
  // are the browser's: the pause goes on, and Ctrl+C copies the result.
  await page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('[role="log"]'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.addEventListener('copy', () => (document.body.dataset.copied = getSelection().toString()));
  });
  for (const key of ['Tab', 'Shift+Tab', 'Shift', 'Control', 'Control+C', 'Control+F', 'Alt+Shift+X', 'Meta+C', 'F5']) {
    await page.keyboard.press(key);
    // The key that ends the pause marks 继续 aria-disabled as it is handled.
    check(await page.evaluate(buttonReady, '继续') && !(await status(page)).includes(ENDED), `${key} ended the pause`);
  }
  check((await page.evaluate(() => document.body.dataset.copied || '')).includes(DEPOSIT_RESULT),
    'Ctrl+C at the pause copied nothing');
  await page.evaluate(() => getSelection().removeAllRanges());
  console.log('ok   deposit: the field named by each prompt when the focus comes back, the answers after them, the result once');
  console.log('ok   at the pause Tab, modifiers and the browser\'s keys (Ctrl, Alt, Meta, F5) go on; Ctrl+C copies the result');

  // Enter ends the pause; a second Enter at once does not start a new run.
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await waitFor(page, ENDED);
  const runs = (await dialogue(page)).split(BANNER).length;
  await ready(page, '再算一次'); // by now the second Enter has been handled
  check((await status(page)).includes(ENDED) && (await dialogue(page)).split(BANNER).length === runs,
    'a second Enter started a new run');
  await checkWording(page, 'desktop, at the end');
  check(!(await status(page)).includes(DEPOSIT_RESULT), 'the end of the run says the result again');
  check((await thisRun(page)).endsWith(`${PAUSE}\n`), 'the key at the pause was echoed');
  await newRun(page);
  check((await dialogue(page)).includes(DEPOSIT_RESULT), 'the last run is gone');
  check(await page.locator('[role="log"] hr').count() === 1, 'no rule between the runs');
  await answer(page, '1');
  await waitFor(page, TEXTS.calculator);
  // 2＋3: the full-width plus goes as GBK A3 AB, whose first byte is the operator.
  await field(page).pressSequentially('2');
  await page.keyboard.insertText('＋');
  await field(page).pressSequentially('3');
  await page.keyboard.press('Enter');
  await waitFor(page, TEXTS['operator error']);
  check((await status(page)).includes('程序只读半角字符'), 'no word on the full-width plus');
  await endRun(page);
  console.log('ok   one key ends the pause, a second Enter is ignored; runs kept under a rule; a full-width plus explained');

  // Ctrl+D ends the input: the deposit questions pass without waiting.
  await newRun(page);
  await answer(page, '2');
  await waitFor(page, TEXTS['deposit kind']);
  await page.keyboard.press('Control+D');
  await waitFor(page, TEXTS['choose 1 or 2']);
  await endRun(page);
  // A line takes 4095 characters: of a longer paste, the program gets 7/2
  // after 4092 zeros, and not the nines after it.
  await newRun(page);
  await answer(page, '1');
  await waitFor(page, TEXTS.calculator);
  await field(page).focus();
  await page.keyboard.insertText(`${'0'.repeat(4092)}7/2${'9'.repeat(1000)}`);
  await page.keyboard.press('Enter');
  await waitFor(page, CALCULATION.result);
  await endRun(page);
  console.log('ok   Ctrl+D ends the input; a pasted line is cut at 4095 characters');

  for (const width of [375, 1280]) {
    await page.setViewportSize({ width, height: 800 });
    await newRun(page);
    await answer(page, '2');
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      const findings = await axeFindings(page);
      check(findings.length === 0, `axe-core at ${width} px, ${scheme}, mid-dialogue: ${findings.join('; ')}`);
    }
    await answer(page, '3');
    await waitFor(page, PAUSE);
    const findings = await axeFindings(page);
    check(findings.length === 0, `axe-core at ${width} px at the pause: ${findings.join('; ')}`);
    await endRun(page);
    await page.emulateMedia({ colorScheme: 'light' });
  }
  console.log('ok   axe-core: nothing serious at 375 and 1280 px, light and dark, mid-dialogue and at the pause');

  check(outside.length === 0, `requests outside the site: ${outside}`);
  await context.close();
}

// Lines typed while the program loads are echoed at once and read in turn;
// the one left over is not taken for the pause's key.
async function typedAhead(browser, server) {
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  const page = await context.newPage();
  const release = server.hold('quorvane.wasm');
  await page.goto(`${server.origin}/`);
  await answer(page, '3');
  await answer(page, 'x');
  check(await dialogue(page) === '3\nx\n', `typed ahead: ${JSON.stringify(await dialogue(page))}`);
  release();
  await waitFor(page, PAUSE);
  await ready(page, '继续');
  check(!(await status(page)).includes(ENDED), 'a line typed ahead ended the pause');
  await endRun(page);
  console.log('ok   lines typed ahead are echoed and read in turn, and not taken for the pause\'s key');
  await context.close();
}

// ---- Phones -----------------------------------------------------------------------

// At each size: a deposit and a calculation by the phone's keyboard and
// taps, with the prompt and the field in view at every question and the
// result at the pause; the operator keys keep the focus in the field.
async function phones(browser, origin, errors, shots) {
  for (const phone of PHONES) {
    const { width, height } = phone.viewport;
    const size = `${width}×${height}`;
    const context = await browser.newContext({ ...phone, serviceWorkers: 'block' });
    const page = await context.newPage();
    collectErrors(page, errors);
    await page.goto(`${origin}/`);
    await waitFor(page, MENU);
    await checkWording(page, `${size}, running`);
    for (const [prompt, text] of DEPOSIT) {
      await waitFor(page, prompt);
      check(await inView(page, { text: prompt }) && await inView(page, { element: '#answer' }),
        `${size}: the prompt ${prompt} or the field is out of view`);
      const font = await field(page).evaluate((input) => parseFloat(getComputedStyle(input).fontSize));
      const sideways = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
      check(font >= 16 && sideways <= 0, `${size}: the field's font is ${font} px, ${sideways} px scroll sideways`);
      if (prompt === TEXTS.rate) {
        await touch(field(page));
        await page.keyboard.insertText(text);
        await shoot(page, path.join(shots, `phone-${width}x${height}-mid.png`));
        await touch(page.getByRole('button', { name: '确定' }));
      } else {
        await tapAnswer(page, text);
      }
    }
    await waitFor(page, PAUSE);
    check(await inView(page, { text: '11050' }) && await inView(page, { element: '#action' }),
      `${size}: the result or 继续 is out of view at the pause`);
    await shoot(page, path.join(shots, `phone-${width}x${height}-result.png`));
    await checkWording(page, `${size}, at the pause`);
    await touch(page.getByRole('button', { name: '继续' }));
    await waitFor(page, ENDED);
    await checkWording(page, `${size}, at the end`);

    await ready(page, '再算一次');
    await touch(page.getByRole('button', { name: '再算一次' }));
    await waitFor(page, MENU);
    await tapAnswer(page, '1');
    await waitFor(page, TEXTS.calculator);
    check(await inView(page, { element: '#answer' }), `${size}: the field is out of view in the second run`);
    if (touchScreens) {
      // The operator goes in at the caret, between 7 and 2, and the phone's
      // keyboard stays open: the field never loses the focus.
      await touch(field(page));
      await page.keyboard.insertText('72');
      await page.keyboard.press('ArrowLeft');
      await field(page).evaluate((input) => input.addEventListener('blur', () => (input.dataset.blurred = 'yes')));
      await touch(page.getByRole('button', { name: '/' }));
      check(await field(page).evaluate((input) => document.activeElement === input && !input.dataset.blurred),
        `${size}: / took the focus from the field`);
      check(await field(page).inputValue() === '7/2', `${size}: the field holds ${await field(page).inputValue()}`);
      await touch(page.getByRole('button', { name: '确定' }));
    } else {
      await tapAnswer(page, CALCULATION.expression);
    }
    await waitFor(page, CALCULATION.result);
    check(await inView(page, { text: TEXTS.quotient }), `${size}: the result is out of view`);
    await context.close();
  }
  console.log(`ok   phones at 320×568, 375×667, 414×896, 667×375: in view, 16 px, no sideways scrolling${touchScreens ? '; operators' : ''}`);
}

// Rotating mid-answer, at 375×667 to 667×375 and back, keeps the typed text;
// Backspace and the next characters edit it.
async function rotation(browser, origin) {
  const context = await browser.newContext({ ...PHONES[1], serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await waitFor(page, MENU);
  await tapAnswer(page, '2');
  await tapAnswer(page, '1');
  await waitFor(page, TEXTS.principal);
  await touch(field(page));
  await page.keyboard.insertText('100');
  // The page lays itself out again on the resize; the check waits for that.
  const keeps = (text) => async () => await field(page).inputValue() === text && inView(page, { element: '#answer' });
  await page.setViewportSize({ width: 667, height: 375 });
  await until(page, keeps('100'), Boolean, 'rotated: the field lost its text or went out of view');
  await page.keyboard.press('Backspace');
  await page.keyboard.insertText('00');
  await page.setViewportSize({ width: 375, height: 667 });
  await until(page, keeps('1000'), Boolean, 'rotated back: the field lost its text or went out of view');
  await touch(page.getByRole('button', { name: '确定' }));
  await tapAnswer(page, '3.5');
  await tapAnswer(page, '3');
  // 1000 at 3.5% for 3 years.
  await waitFor(page, DEPOSIT_RESULT.replace('11050', '1105'));
  check((await thisRun(page)).includes(`${TEXTS.principal}1000\n`), 'the principal is not 1000 on the page');
  console.log('ok   rotating mid-answer keeps the typed text, which Backspace edits');
  await context.close();
}

// A phone's keyboard laid over the page, as WebKit lays it, leaving 300 px
// of 667 visible: the field, its keys and the status line move above it.
async function keyboardOverPage(browser, origin) {
  const context = await browser.newContext({ ...PHONES[1], serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await waitFor(page, MENU);
  await tapAnswer(page, '1');
  await waitFor(page, TEXTS.calculator);
  const above = await page.evaluate(underKeyboard);
  check(above.length === 0, `under a keyboard that leaves 300 px: ${JSON.stringify(above)}`);
  await tapAnswer(page, CALCULATION.expression);
  await waitFor(page, CALCULATION.result);
  check(await inView(page, { text: TEXTS.quotient }), 'the result is out of view beside the keyboard');
  console.log('ok   a keyboard laid over the page: the field, 确定 and the status line stay above it');
  await context.close();
}

// ---- Loading, budgets, updates ---------------------------------------------------

async function failedLoad(browser, server) {
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  const page = await context.newPage();
  server.missing.add('quorvane.wasm');
  await page.goto(`${server.origin}/`);
  await waitFor(page, '无法加载程序');
  const retry = page.getByRole('button', { name: '重试' });
  check(await retry.isVisible() && !(await field(page).isVisible()), 'no 重试, or the field is still there');
  server.missing.delete('quorvane.wasm');
  await retry.click();
  await waitFor(page, MENU);
  await answer(page, '3');
  await endRun(page);
  console.log('ok   the wasm missing: a message in Chinese; 重试 starts the program once it is back');
  await context.close();
}

// Glue code and a wasm of two versions, as a browser's cache may hold them:
// the load fails, and 重试 reloads the page, which gets a matching pair.
async function mismatchedLoad(browser, site, origin) {
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  const page = await context.newPage();
  const stale = renamedImport(site);
  let served = 0;
  await page.route('**/quorvane.wasm', (route) =>
    (served++ === 0 ? route.fulfill({ body: stale, contentType: 'application/wasm' }) : route.continue()));
  await page.goto(`${origin}/`);
  await waitFor(page, '无法加载程序');
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: '重试' }).click()]);
  await waitFor(page, MENU);
  await answer(page, '3');
  await endRun(page);
  console.log('ok   glue code and wasm that do not link: 重试 reloads the page and the program runs');
  await context.close();
}

// On a server of its own, which has served nothing yet.
async function wasmWithThePage(browser, site) {
  const server = await serveSite(site);
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    await wasmAskedFirst(server, (url) => page.goto(url, { waitUntil: 'commit' }));
    await waitFor(page, MENU);
    console.log('ok   the wasm is asked for with the page, before page.js has come');
  } finally {
    await context.close();
    server.stop();
  }
}

// What a first visit fetches before the menu shows, as Pages sends it.
async function firstVisit(browser, site) {
  const server = await serveSite(site, { pages: true });
  const context = await browser.newContext({ ...DESKTOP, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await waitFor(page, MENU);
    await page.waitForLoadState('networkidle'); // every request of the visit counted
    check(server.sent <= FIRST_VISIT_BUDGET, `a first visit fetched ${server.sent} bytes, over ${FIRST_VISIT_BUDGET}`);
    const twice = [...server.fetched].filter(([, times]) => times > 1);
    check(twice.length === 0, `a first visit fetched a file more than once: ${JSON.stringify(twice)}`);
    console.log(`ok   a first visit fetches ${server.sent} bytes gzipped, within ${FIRST_VISIT_BUDGET}, each file once`);
  } finally {
    await context.close();
    server.stop();
  }
}

// The new version's menu, and a calculation done on it.
async function calculatesOnNewVersion(page, failure) {
  await waitFor(page, MENU);
  check((await page.title()).includes('新版'), failure);
  await answer(page, '1');
  await answer(page, CALCULATION.expression);
  await waitFor(page, CALCULATION.result);
}

// Served as Pages serves it, from a copy of the site: a visit, a run begun;
// the site changes (a new version whose wasm imports differ); the open tab's
// worker is replaced mid-run, and the tab finishes its run and starts
// another, of the new version, without error; a reload shows the new
// version; only its cache is left; with the server gone, a reload still
// reaches the menu and the program runs.
async function updatedAndOffline(browser, site, errors) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const server = await serveSite(copy, { pages: true });
  const context = await browser.newContext(DESKTOP);
  try {
    const page = await context.newPage();
    collectErrors(page, errors);
    await page.goto(`${server.origin}/`);
    await waitFor(page, MENU);
    const controlled = await page.evaluate(async () => {
      for (let tries = 0; tries < 400 && !navigator.serviceWorker.controller; tries++) {
        await new Promise((wait) => setTimeout(wait, 50));
      }
      return Boolean(navigator.serviceWorker.controller);
    });
    check(controlled, 'the service worker never took control of the page');
    await answer(page, '2');
    await answer(page, '1');
    // Another project's site on the same origin, with its own cache.
    const otherSite = `quorvane 0123456789abcdef ${server.origin}/other/`;
    await page.evaluate((name) => caches.open(name), otherSite);

    await workerOnlyChange(copy, server, (pageFunction) => page.evaluate(pageFunction));
    console.log('ok   a worker changed alone whose install fails leaves the cache that serves the page whole');

    // The deploy caught half-way: the worker lists the new hashes, the server
    // still has the old wasm. The install fails and leaves no cache behind.
    const finishDeploy = halfDeployed(copy);
    const halfway = { state: await page.evaluate(newWorkerState),
      kept: await page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('quorvane'))) };
    check(halfway.state === 'redundant' && halfway.kept.length === 2 && halfway.kept.includes(otherSite) &&
      !halfway.kept.some((name) => name.includes(' next ')), `a half-deployed version: ${JSON.stringify(halfway)}`);
    finishDeploy();
    console.log('ok   a file that does not match its hash fails the new version\'s install');

    await page.evaluate(async () => {
      const changed = new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
      const late = new Promise((resolve, reject) => setTimeout(() => reject(new Error('no new worker took over')), 20000));
      await Promise.race([(await navigator.serviceWorker.getRegistration()).update().then(() => changed), late]);
    });
    for (const [prompt, text] of DEPOSIT.slice(2)) {
      await waitFor(page, prompt);
      await answer(page, text);
    }
    await waitFor(page, DEPOSIT_RESULT);
    await endRun(page);
    await ready(page, '再算一次');
    await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
    await calculatesOnNewVersion(page, 'the next run is not of the new version');
    console.log('ok   a tab open during an update finishes its run, then runs the new version');

    await page.reload();
    await waitFor(page, MENU);
    check((await page.title()).includes('新版'), 'a reload shows the old version');
    const caches = await page.evaluate(async () => (await caches.keys()).filter((name) => name.startsWith('quorvane')));
    check(caches.length === 2 && caches.includes(otherSite) && caches.some((name) => name.includes(' next ')),
      `caches: ${caches}`);
    console.log('ok   a reload shows the new version; only its files are kept, and another site\'s');

    server.stop();
    await page.reload();
    await calculatesOnNewVersion(page, 'offline, the old site came back');
    console.log('ok   with the server gone, a reload reaches the menu and the program runs');
  } finally {
    await context.close();
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

async function main() {
  const [engineName, ...args] = process.argv.slice(2);
  const [site, transcriptFile, shots] = args.map((name) => path.resolve(name));
  const { type, executable, options } = engine(engineName);
  if (!fs.existsSync(executable)) {
    console.log(`no ${engineName} at ${executable}`);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  fs.mkdirSync(shots, { recursive: true });
  const gzipped = siteSizes(site).reduce((sum, file) => sum + file.gzipped, 0);
  check(gzipped <= SITE_BUDGET, `the site weighs ${gzipped} bytes gzipped, over ${SITE_BUDGET}`);
  console.log(`ok   the site weighs ${gzipped} bytes gzipped, within ${SITE_BUDGET}`);
  // What an engine's driver cannot do is said, not left out unseen.
  if (engineName === 'firefox') {
    touchScreens = false;
    console.log('not possible in firefox: touch screens (its WebDriver BiDi driver emulates none): the phones ' +
      'are clicked with a mouse, and the operator keys, which a coarse pointer shows, are not tried');
  }
  const server = await serveSite(site);
  const browser = await type.launch(options);
  try {
    const errors = [];
    await transcripts(browser, server.origin, transcriptFile);
    await desktop(browser, server.origin, errors, shots);
    await typedAhead(browser, server);
    await phones(browser, server.origin, errors, shots);
    await rotation(browser, server.origin);
    await keyboardOverPage(browser, server.origin);
    await failedLoad(browser, server);
    await mismatchedLoad(browser, site, server.origin);
    await wasmWithThePage(browser, site);
    await firstVisit(browser, site);
    await updatedAndOffline(browser, site, errors);
    check(errors.length === 0, `errors on the page: ${errors.join('\n')}`);
    console.log('ok   no request outside the site, no error or policy violation, no unused preload');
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
