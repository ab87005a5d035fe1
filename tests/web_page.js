#!/usr/bin/env node
// The web page in one engine: Chromium or Firefox (driven by Playwright), or
// WebKitGTK (by WebDriver), served from the site folder alone and read as a
// person or a screen reader finds it: the dialogue is the text of the one
// role="log" element, the state the live #status, the buttons their labels.
// Each check below is written once, against page_driver.js, and runs in
// every engine whose driver can do what it needs; the others say why not.
// Each check's result goes to RESULTS_DIR/ENGINE.json, and
// `web_page.js --table RESULTS_DIR` prints them as one table, a row a check
// and a column an engine. Screenshots mid-dialogue and at the result, on a
// desktop and at each phone's size, go to SCREENSHOT_DIR.
//
// Usage: node web_page.js chromium|firefox|webkit SITE_DIR TRANSCRIPTS SCREENSHOT_DIR RESULTS_DIR
//        node web_page.js --table RESULTS_DIR
// (NODE_PATH names the node_modules that holds playwright-core and axe-core).
// Exits 77 when the browser is missing (1 with QUORVANE_REQUIRE_ALL=1).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { SITE_BUDGET, FIRST_VISIT_BUDGET, serveSite, siteSizes } = require('./web_browser.js');
const { TEXTS, BANNER, MENU, OPENING, PAUSE, RUNNING, PAUSED, ENDED, HEADING, FIELD_NAME, DEPOSIT_RESULT, DEPOSIT,
  CALCULATION, check, typeableCases, withoutEchoes, renamedImport, halfDeployed, buttonReady, underKeyboard,
  newWorkerState, workerOnlyChange, wasmAskedFirst } = require('./web_cases.js');
const { NOT_POSSIBLE, NotPossible, PAGE_REPLACED, openBrowser, endAll } = require('./page_driver.js');

const ENGINES = ['chromium', 'firefox', 'webkit'];
const PHONES = [[320, 568], [375, 667], [414, 896], [667, 375]];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Reading the page ---------------------------------------------------------

const dialogue = (page) => page.run(() => document.querySelector('[role="log"]').textContent);
const status = (page) => page.run(() => document.getElementById('status').textContent);
const fieldShown = (page) => page.run(() => !document.querySelector('#line').hidden);
const fieldName = (page) => page.run(() => document.querySelector('#answer').getAttribute('aria-label'));
// What the field's description says: the text of the elements it names.
const fieldDescription = (page) => page.run(() => document.querySelector('#answer').getAttribute('aria-describedby')
  .split(' ').map((id) => document.getElementById(id).textContent).join(' '));
const fieldValue = (page) => page.run(() => document.querySelector('#answer').value);

// The dialogue of the run in progress (or the last one).
async function thisRun(page) {
  const text = await dialogue(page);
  return text.slice(text.lastIndexOf(BANNER));
}

// Reads until what it reads passes the test, for up to 15 s; returns it, or
// fails with the failure's description and the last reading. A reading that
// met the page being replaced (重试 reloads it, say) is taken again, from
// the next page.
const REPLACED = 'the page was being replaced';
async function until(read, passes, failure) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const reading = await read()
      .catch((error) => (PAGE_REPLACED.test(error.message) ? REPLACED : Promise.reject(error)));
    if (reading !== REPLACED && passes(reading)) return reading;
    if (Date.now() > deadline) throw new Error(`${failure}; saw:\n${reading}`);
    await sleep(30);
  }
}

// Waits for a text in this run's dialogue or the status line.
function waitFor(page, text) {
  return until(async () => `${await thisRun(page)}\n${await status(page)}`, (shown) => shown.includes(text),
    `did not see ${JSON.stringify(text)}`);
}

// Waits until the button of this label takes a key.
const ready = (page, label) => until(() => page.run(buttonReady, label), Boolean, `${label} never took a key`);

// Whether the element, or the last place in the dialogue that shows the
// text, is on screen: inside the viewport and not scrolled out of the
// console or covered.
function inView(page, { element, text }) {
  return page.run(([selector, wanted]) => {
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
    return box.width > 0 && box.height > 0 && box.top >= 0 && box.bottom <= innerHeight &&
      box.right <= innerWidth + 0.5 && found !== null &&
      (found === target || target.contains(found) || found.contains(target));
  }, [element || null, text || null]);
}

// The field's font, how far the page scrolls sideways, and how wide its
// layout is (a phone lays out a page without a viewport tag at 980 px,
// zoomed out).
const fit = (page) => page.run(() => ({
  layout: document.documentElement.clientWidth,
  font: parseFloat(getComputedStyle(document.querySelector('#answer')).fontSize),
  sideways: document.documentElement.scrollWidth - innerWidth,
  statusInside: document.getElementById('status').getBoundingClientRect().bottom <= innerHeight,
}));

// The focused element's outline, as the page draws it, and the colour
// around it: the first ancestor's background that is not transparent. The
// element is given the focus first when a selector names it.
const ring = (page, selector) => page.run((named) => {
  if (named) document.querySelector(named).focus();
  const style = getComputedStyle(document.activeElement);
  let around = document.activeElement.parentElement;
  const opaque = (element) => !/^(transparent|rgba\(.*, 0\))$/.test(getComputedStyle(element).backgroundColor);
  while (around.parentElement && !opaque(around)) around = around.parentElement;
  return { style: style.outlineStyle, width: parseFloat(style.outlineWidth), colour: style.outlineColor,
    around: getComputedStyle(around).backgroundColor, name: document.activeElement.textContent || document.activeElement.id };
}, selector || null);

// The contrast ratio of a CSS colour, rgb() or rgba(), drawn over an opaque
// one: a translucent colour (a forced-colour ring's) counts as it shows.
function contrast(colour, under) {
  const [red, green, blue, alpha = 1] = colour.match(/[\d.]+/g).map(Number);
  const base = under.match(/[\d.]+/g).slice(0, 3).map(Number);
  const shown = [red, green, blue].map((value, index) => alpha * value + (1 - alpha) * base[index]);
  const luminance = (channels) => {
    const [r, g, b] = channels.map((value) => {
      const channel = value / 255;
      return channel <= 0.04045 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(shown), luminance(base)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

// axe-core's serious and critical findings, in the page as it is now.
async function axeFindings(page) {
  // A script's own names stay in WebDriver's function body: axe is made global.
  await page.runScript(`${require('axe-core').source}; window.axe = axe;`);
  return page.run(async () => (await axe.run({ resultTypes: ['violations'] })).violations
    .filter((violation) => ['serious', 'critical'].includes(violation.impact))
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`));
}

// ---- Acting on it -------------------------------------------------------------

// Types into the field and presses Enter, as on a keyboard.
async function answer(page, text) {
  if (text) await page.type(text);
  await page.press('Enter');
}

// Enters text as a phone's keyboard does (inserted, where the driver can),
// then taps 确定.
async function tapAnswer(page, text) {
  await page.element('#answer');
  await page.insertText(text);
  await page.button('确定');
}

// Opens the page and waits for the program to ask (the first run's menu is
// on the page before it runs).
async function opened(page, origin) {
  await page.go(`${origin}/`);
  await waitFor(page, RUNNING);
}

// Waits for the pause, presses a key and checks that it ended the run unseen:
// after the key the program only ends the pause's line.
async function endRun(page) {
  await waitFor(page, PAUSE);
  await page.press('x');
  await waitFor(page, ENDED);
  const shown = await thisRun(page);
  check(shown.endsWith(`${PAUSE}\n`), `the run ends with ${JSON.stringify(shown.slice(-40))}`);
}

// Enter, or another way to 再算一次, after a finished run, once 再算一次
// takes it; returns once the new run's menu is there (the last run's menu
// is on the page all along).
async function newRun(page, startIt = () => page.press('Enter')) {
  const runs = (await dialogue(page)).split(BANNER).length;
  await ready(page, '再算一次');
  await startIt();
  await until(() => dialogue(page), (text) => text.split(BANNER).length > runs && text.endsWith(MENU),
    '再算一次 did not start a new run');
  // The status line says so a frame later, and may take another line then,
  // moving the field and 确定: a tap before then can miss 确定.
  await waitFor(page, RUNNING);
}

// The status line names both ways on (a key, and the button to tap), as a
// page cannot tell a keyboard from a touch screen.
async function checkWording(page, where) {
  await until(() => status(page), (said) => /Enter|回车|任意键/.test(said) && /点“/.test(said),
    `${where}: the status line names no key and no button`);
}

// A run of the menu's 3, straight to the pause.
async function atThePause(page, origin) {
  await opened(page, origin);
  await answer(page, '3');
  await waitFor(page, PAUSE);
  await ready(page, '继续');
}

// The sample deposit, typed, up to the pause.
async function depositToThePause(page, origin) {
  await opened(page, origin);
  for (const [, text] of DEPOSIT) await answer(page, text);
  await waitFor(page, PAUSE);
}

// The new version running, once the page shows the new version's title, and
// a calculation done on it.
async function calculatesOnNewVersion(page, failure) {
  await until(() => page.title(), (title) => title.includes('新版'), failure);
  await waitFor(page, RUNNING);
  await answer(page, '1');
  await answer(page, CALCULATION.expression);
  await waitFor(page, CALCULATION.result);
}

// A copy of the site, removed when the check ends.
function siteCopy(site) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-site-'));
  fs.cpSync(site, copy, { recursive: true });
  return copy;
}

// ---- The checks ---------------------------------------------------------------
// Each: its name (the table's row), what it needs of the driver, and what it
// does, given the browser, the site folder, the transcripts, the screenshot
// folder and a server of the site that no worker keeps yet.

const CHECKS = [];
const checkOf = (name, needs, run) => CHECKS.push({ name, needs, run });

checkOf('the site within its weight', [], async ({ site }) => {
  const gzipped = siteSizes(site).reduce((sum, file) => sum + file.gzipped, 0);
  check(gzipped <= SITE_BUDGET, `the site weighs ${gzipped} bytes gzipped, over ${SITE_BUDGET}`);
  return `${gzipped} bytes gzipped, within ${SITE_BUDGET}`;
});

// Each case in a fresh load of the page: its lines typed while the field is
// there to take them, the last one without a line break handed over with
// Ctrl+D, then Ctrl+D in the empty field for the end of the input, as on a
// terminal.
checkOf('the transcripts, each answer typed into the field', [], async ({ browser, server, transcripts }) => {
  const page = await browser.page();
  const cases = typeableCases(transcripts);
  for (const { name, input, expected } of cases) {
    await opened(page, server.origin);
    const pieces = [];
    const lines = input.split('\n');
    for (const [index, line] of lines.entries()) {
      const last = index === lines.length - 1;
      if (!(await fieldShown(page)) || (last && line === '')) break;
      if (line) await page.type(line);
      await page.press(last ? 'Control+D' : 'Enter');
      pieces.push(last ? line : `${line}\n`);
    }
    if (await fieldShown(page)) await page.press('Control+D');
    const shown = await until(() => dialogue(page), (text) => text.endsWith(PAUSE), `${name}: no pause`);
    const output = withoutEchoes(shown, pieces);
    check(output === expected, `${name}: the dialogue differs\n--- shown\n${output}\n--- expected\n${expected}`);
  }
  await page.close();
  return `${cases.length} cases, the answers echoed`;
});

checkOf('title, icon, content policy and manifest', [], async ({ browser, server }) => {
  const page = await browser.page();
  await opened(page, server.origin);
  check((await page.title()).includes('Quorvane'), `title: ${await page.title()}`);
  const head = await page.run(() => ({
    icon: Boolean(document.querySelector('link[rel="icon"][href="favicon.ico"]')),
    policy: Boolean(document.querySelector('meta[http-equiv="Content-Security-Policy"]')),
    operators: document.querySelector('.operator').offsetParent !== null,
  }));
  check(head.icon && head.policy, `the head: ${JSON.stringify(head)}`);
  check(!head.operators, 'operator keys beside a keyboard');
  const manifest = await page.run(async () => (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
  const icons = manifest.icons.map((icon) => icon.sizes).sort();
  check(manifest.name.includes('Quorvane') && icons.join() === '192x192,512x512', `manifest: ${JSON.stringify(manifest)}`);
  await page.close();
});

// The field keeps its name while it has the focus, so that a screen reader
// has no new name to say after the log's prompt; its description holds the
// first question until the focus first leaves it; coming back finds it named
// by the prompt it answers. The answers follow the prompts,
// the result is said once, in the log, and the status line says what to do.
checkOf(
  'a deposit: the log live from the first answer, the field named by each prompt when the focus comes back, the result once',
  [],
  async ({ browser, server, shots }) => {
    const page = await browser.page();
    await opened(page, server.origin);
    await checkWording(page, 'running');
    const described = await fieldDescription(page);
    check(described.startsWith(HEADING) && described.endsWith(MENU), `at load the field is described as ${described}`);
    // The log is quiet through the opening, which the description says, and
    // speaks from the first answer on (role="log" is polite); it is busy
    // only for a frame, as it wakes.
    const liveness = () => page.run(() => document.getElementById('dialogue').getAttribute('aria-live') || 'polite');
    check((await liveness()) === 'off', `at load the log is aria-live=${await liveness()}`);
    // At each prompt the focus leaves and comes back, as the status line
    // says to hear the question again: by Tab and Shift+Tab where the driver
    // keeps Tab in the page, else by the page's own blur() and a click.
    let named = FIELD_NAME;
    for (const [index, [prompt, text]] of DEPOSIT.entries()) {
      await waitFor(page, prompt);
      const kept = await fieldName(page);
      check(kept === named, `at ${prompt} the focused field was renamed ${JSON.stringify(kept)}`);
      if (NOT_POSSIBLE[browser.name].tab) {
        await page.run(() => document.activeElement.blur());
        await page.element('#answer');
      } else {
        await page.press('Tab');
        await page.press('Shift+Tab');
      }
      named = await fieldName(page);
      check(named.startsWith(prompt), `back at ${prompt} the field is named ${JSON.stringify(named)}`);
      check(!(await fieldDescription(page)).includes(MENU), `back at ${prompt} the field is described by the menu`);
      await page.type(text);
      if (prompt === TEXTS.term) await page.screenshot(path.join(shots, 'desktop-mid.png'));
      await page.press('Enter');
      if (index < 2) {
        check((await liveness()) === 'polite', `after answering ${prompt} the log is aria-live=${await liveness()}`);
      }
    }
    await until(() => page.run(() => document.getElementById('dialogue').getAttribute('aria-busy')),
      (busy) => busy === null, 'the log stays aria-busy');
    const shown = await waitFor(page, PAUSE);
    await page.screenshot(path.join(shots, 'desktop-result.png'));
    check(shown.split(DEPOSIT_RESULT).length === 2, `the result is shown other than once:\n${shown}`);
    await waitFor(page, PAUSED);
    const said = await status(page);
    check(!said.includes(DEPOSIT_RESULT), `at the pause the status line says ${said}`);
    check(await page.run(() => document.activeElement.textContent === '继续'), 'the pause\'s button has no focus');
    await checkWording(page, 'at the pause');
    await page.close();
  });

checkOf('the accessibility tree holds the answers after their prompts', ['aria snapshot'], async ({ browser, server }) => {
  const page = await browser.page();
  await depositToThePause(page, server.origin);
  const tree = await page.ariaSnapshot();
  // The tree's texts, one after the other: an answer begins the piece after
  // its prompt's.
  const texts = tree.split('\n').map((line) => line.replace(/^\s*- [a-z]+(?: "[^"]*")?:? ?/, '')
    .replace(/^"(.*)"$/, '$1')).join('');
  for (const row of [...DEPOSIT.map(([prompt, text]) => prompt + text), DEPOSIT_RESULT]) {
    check(texts.includes(row), `the accessibility tree lacks ${row}:\n${tree}`);
  }
  await page.close();
});

// A modifier alone is no key, and the browser's keys are the browser's: the
// pause goes on. The key that ends the pause marks 继续 aria-disabled as it
// is handled, so each key is checked as soon as it has been pressed.
async function pauseGoesOn(page, keys) {
  for (const key of keys) {
    await page.press(key);
    check(await page.run(buttonReady, '继续') && !(await status(page)).includes(ENDED), `${key} ended the pause`);
  }
}

checkOf('at the pause, modifiers and Ctrl, Alt and Meta keys go on', [], async ({ browser, server }) => {
  const page = await browser.page();
  await atThePause(page, server.origin);
  await pauseGoesOn(page, ['Shift', 'Control', 'Control+C', 'Alt+Shift+X', 'Meta+C']);
  await page.close();
});

checkOf('at the pause, Tab and Shift+Tab go on', ['tab'], async ({ browser, server }) => {
  const page = await browser.page();
  await atThePause(page, server.origin);
  await pauseGoesOn(page, ['Tab', 'Shift+Tab']);
  await page.close();
});

checkOf('at the pause, F5 and Ctrl+F go on', ['browser keys'], async ({ browser, server }) => {
  const page = await browser.page();
  await atThePause(page, server.origin);
  await pauseGoesOn(page, ['Control+F', 'F5']);
  await page.close();
});

// A key on a link does the link's job, not the pause's: Enter follows it.
// PageUp and PageDown scroll the dialogue, back to its questions and on.
checkOf('at the pause, PageUp and PageDown scroll the dialogue and go on; Enter on a link follows it', [],
  async ({ browser, server }) => {
    const page = await browser.page({ width: 400, height: 300 });
    try {
      await depositToThePause(page, server.origin);
      await ready(page, '继续');
      // Where the dialogue has come to rest: a key's scroll can be smooth,
      // and one read mid-way is no place to compare the next key's with.
      const scrolled = () => page.run(async () => {
        const pane = document.querySelector('#console');
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        for (let at = pane.scrollTop; ; at = pane.scrollTop) {
          await frame();
          await frame();
          if (pane.scrollTop === at) return at;
        }
      });
      const bottom = await scrolled();
      await pauseGoesOn(page, ['PageUp']);
      const top = await until(scrolled, (at) => at < bottom, 'PageUp did not scroll the dialogue back');
      await pauseGoesOn(page, ['PageDown']);
      await until(scrolled, (at) => at > top, 'PageDown did not scroll the dialogue on');
      await page.run(() => document.querySelector('footer a[href="LICENSE.txt"]').focus());
      await page.press('Enter');
      await until(() => page.run(() => location.pathname), (where) => where.endsWith('/LICENSE.txt'),
        'Enter on the licence link did not follow it');
    } finally {
      await page.close();
    }
  });

checkOf('at the pause, Ctrl+C copies the result', ['clipboard'], async ({ browser, server }) => {
  const page = await browser.page();
  await depositToThePause(page, server.origin);
  await page.run(() => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector('[role="log"]'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.addEventListener('copy', () => (document.body.dataset.copied = getSelection().toString()));
  });
  await pauseGoesOn(page, ['Control+C']);
  check((await page.run(() => document.body.dataset.copied || '')).includes(DEPOSIT_RESULT),
    'Ctrl+C at the pause copied nothing');
  await page.close();
});

// Enter ends the pause; a second Enter at once does not start a new run.
checkOf('one key ends the pause unseen, a second Enter is ignored; runs kept under a rule', [],
  async ({ browser, server }) => {
    const page = await browser.page();
    await depositToThePause(page, server.origin);
    await page.press('Enter');
    await page.press('Enter');
    await waitFor(page, ENDED);
    const runs = (await dialogue(page)).split(BANNER).length;
    await ready(page, '再算一次'); // by now the second Enter has been handled
    check((await status(page)).includes(ENDED) && (await dialogue(page)).split(BANNER).length === runs,
      'a second Enter started a new run');
    await checkWording(page, 'at the end');
    check(!(await status(page)).includes(DEPOSIT_RESULT), 'the end of the run says the result again');
    check((await thisRun(page)).endsWith(`${PAUSE}\n`), 'the key at the pause was echoed');
    await newRun(page);
    check((await dialogue(page)).includes(DEPOSIT_RESULT), 'the last run is gone');
    check(await page.run(() => document.querySelectorAll('[role="log"] hr').length) === 1, 'no rule between the runs');
    await page.close();
  });

// 2＋3: the full-width plus goes as GBK A3 AB, whose first byte is the
// operator; the status line explains.
checkOf('a full-width plus explained', [], async ({ browser, server }) => {
  const page = await browser.page();
  await opened(page, server.origin);
  await answer(page, '1');
  await waitFor(page, TEXTS.calculator);
  await page.type('2');
  await page.insertText('＋');
  await page.type('3');
  await page.press('Enter');
  await waitFor(page, TEXTS['operator error']);
  await until(() => status(page), (said) => said.includes('程序只读半角字符'), 'no word on the full-width plus');
  await endRun(page);
  await page.close();
});

// An answer the program reads only in part: at the pause the status line
// names what it read, if anything, and what it left, as the program got it:
// the round trip of a line beyond ASCII through the page's GBK encoder. A
// whole answer, or one with blanks the program skips, gets no word.
const PARTIAL_READS = [
  { answers: ['2', '1', '10,000'], named: ['10', ',000'] },
  { answers: ['2', '1', '10000', '3.5%'], named: ['3.5', '%'] },
  { answers: ['2', '1', 'abc'], named: ['abc'] },
  // Named as the program got it, in GBK: a character GBK lacks went as "?".
  { answers: ['2', '1', '中１한'], named: ['中１?'] },
  { answers: ['1', '2＋3'], named: ['2', '＋3'] },
  { answers: ['1', '3 + 4'], named: [] },
  { answers: DEPOSIT.map(([, text]) => text), named: [] },
];
checkOf('an answer read only in part named at the pause, a whole one not', [], async ({ browser, server, shots }) => {
  const page = await browser.page();
  try {
    for (const { answers, named } of PARTIAL_READS) {
      await opened(page, server.origin);
      for (const text of answers) await answer(page, text);
      await waitFor(page, PAUSE);
      await ready(page, '继续');
      await waitFor(page, PAUSED);
      const said = await status(page);
      const where = `after ${answers.join(', ')}, the status line says ${said}`;
      check(named.length > 0 ? named.every((part) => said.includes(`“${part}”`)) : !said.includes('提示'), where);
      if (answers.includes('10,000')) await page.screenshot(path.join(shots, 'pause-partial-read.png'));
      await endRun(page);
    }
  } finally {
    await page.close();
  }
});

// Ctrl+D ends the input: the deposit questions pass without waiting.
checkOf('Ctrl+D ends the input', [], async ({ browser, server }) => {
  const page = await browser.page();
  await opened(page, server.origin);
  await answer(page, '2');
  await waitFor(page, TEXTS['deposit kind']);
  await page.press('Control+D');
  await waitFor(page, TEXTS['choose 1 or 2']);
  await endRun(page);
  await page.close();
});

// A line takes 4095 characters: of a longer paste, the program gets the
// expression after 4092 zeros, and not the nines after it.
checkOf('a pasted line is cut at 4095 characters', ['inserted text'], async ({ browser, server }) => {
  const page = await browser.page();
  await opened(page, server.origin);
  await answer(page, '1');
  await waitFor(page, TEXTS.calculator);
  await page.insertText(`${'0'.repeat(4095 - CALCULATION.expression.length)}${CALCULATION.expression}${'9'.repeat(1000)}`);
  await page.press('Enter');
  await waitFor(page, CALCULATION.result);
  await page.close();
});

async function axeAt(page, origin, where) {
  await opened(page, origin);
  await answer(page, '2');
  await waitFor(page, TEXTS['deposit kind']);
  let findings = await axeFindings(page);
  check(findings.length === 0, `axe-core ${where}, mid-dialogue: ${findings.join('; ')}`);
  await answer(page, '3');
  await waitFor(page, PAUSE);
  findings = await axeFindings(page);
  check(findings.length === 0, `axe-core ${where}, at the pause: ${findings.join('; ')}`);
}

checkOf('axe-core: nothing serious at 375 and 1280 px, mid-dialogue and at the pause', [],
  async ({ browser, server }) => {
    for (const width of [375, 1280]) {
      const page = await browser.page({ width, height: 800 });
      await axeAt(page, server.origin, `at ${width} px`);
      await page.close();
    }
  });

checkOf('axe-core: nothing serious in dark colours', ['colour scheme'], async ({ browser, server }) => {
  const page = await browser.page({ width: 375, height: 800 });
  await page.colourScheme('dark');
  await axeAt(page, server.origin, 'in dark colours');
  await page.close();
});

// The page's own focus ring on the field, 确定, a link, 继续 and 再算一次:
// at least 2 px, and 3:1 against the colour around it, on a phone and a
// desktop, in the colours asked for.
async function focusRings(browser, server, colours) {
  for (const [width, height, phone] of [[375, 667, true], [1280, 800, false]]) {
    const page = await browser.page({ width, height, phone });
    try {
      await colours(page);
      await opened(page, server.origin);
      const rings = [await ring(page, '#answer'), await ring(page, '#line [type="submit"]'), await ring(page, 'footer a')];
      await page.element('#answer');
      await answer(page, '3');
      await ready(page, '继续');
      rings.push(await ring(page));
      await page.press('x');
      await ready(page, '再算一次');
      rings.push(await ring(page));
      for (const { style, width: thick, colour, around, name } of rings) {
        const ratio = contrast(colour, around);
        check(style === 'solid' && thick >= 2 && ratio >= 3,
          `${width}×${height}, ${name}: a ${thick} px ${style} ring of ${colour} on ${around}, ${ratio.toFixed(2)}:1`);
      }
    } finally {
      await page.close();
    }
  }
}

checkOf('the focus ring, 2 px and 3:1 at least, on a phone and a desktop, in light colours', [],
  ({ browser, server }) => focusRings(browser, server, () => {}));
checkOf('the focus ring in dark colours', ['colour scheme'],
  ({ browser, server }) => focusRings(browser, server, (page) => page.colourScheme('dark')));
checkOf('the focus ring in forced colours', ['forced colours'],
  ({ browser, server }) => focusRings(browser, server, (page) => page.forcedColours()));

// The introduction stays in view on short screens: a landscape phone, and
// 1280×1024 at 400% zoom.
checkOf('the introduction in view at 667×375 and 320×256', [], async ({ browser, server }) => {
  for (const [width, height] of [[667, 375], [320, 256]]) {
    const page = await browser.page({ width, height });
    try {
      await opened(page, server.origin);
      for (const element of ['#intro', '#answer']) {
        check(await inView(page, { element }), `${width}×${height}: ${element} is out of view`);
      }
    } finally {
      await page.close();
    }
  }
});

// Lines typed while the program loads (its wasm held back by the server),
// after the menu the page shows from the start, are echoed at once and read
// in turn; the one left over is not taken for the pause's key. On a site of
// its own, which no worker keeps yet.
checkOf('lines typed while loading are echoed, read in turn, not taken for the pause\'s key', [],
  async ({ browser, site }) => {
    const server = await serveSite(site);
    const page = await browser.page();
    try {
      const release = server.hold('quorvane.wasm');
      await page.go(`${server.origin}/`);
      await answer(page, '3');
      await answer(page, 'x');
      const early = await dialogue(page);
      release();
      check(early === `${OPENING}3\nx\n`, `typed ahead: ${JSON.stringify(early)}`);
      await waitFor(page, PAUSE);
      await ready(page, '继续');
      check(!(await status(page)).includes(ENDED), 'a line typed ahead ended the pause');
      await endRun(page);
    } finally {
      await page.close();
      server.stop();
    }
  });

// At each size: a deposit and a calculation by the phone's keyboard and
// taps (clicks where the driver has no touch screen), with the prompt and
// the field in view at every question and the result at the pause.
checkOf('phones at 320×568, 375×667, 414×896, 667×375: in view, 16 px fields, no sideways scrolling', [],
  async ({ browser, server, shots }) => {
    for (const [width, height] of PHONES) {
      const size = `${width}×${height}`;
      const page = await browser.page({ width, height, phone: true });
      await opened(page, server.origin);
      await checkWording(page, `${size}, running`);
      for (const [prompt, text] of DEPOSIT) {
        await waitFor(page, prompt);
        check(await inView(page, { text: prompt }) && await inView(page, { element: '#answer' }),
          `${size}: the prompt ${prompt} or the field is out of view`);
        const { layout, font, sideways, statusInside } = await fit(page);
        check(layout === width, `${size}: the page is laid out ${layout} px wide`);
        check(font >= 16 && sideways <= 0, `${size}: the field's font is ${font} px, ${sideways} px scroll sideways`);
        check(statusInside, `${size}: the status line is below the screen`);
        if (prompt === TEXTS.rate) {
          await page.element('#answer');
          await page.insertText(text);
          await page.screenshot(path.join(shots, `phone-${width}x${height}-mid.png`));
          await page.button('确定');
        } else {
          await tapAnswer(page, text);
        }
      }
      await waitFor(page, PAUSE);
      check(await inView(page, { text: DEPOSIT_RESULT }) && await inView(page, { element: '#action' }),
        `${size}: the result or 继续 is out of view at the pause`);
      await page.screenshot(path.join(shots, `phone-${width}x${height}-result.png`));
      await checkWording(page, `${size}, at the pause`);
      await page.button('继续');
      await waitFor(page, ENDED);
      await checkWording(page, `${size}, at the end`);
      await newRun(page, () => page.button('再算一次'));
      await tapAnswer(page, '1');
      await waitFor(page, TEXTS.calculator);
      check(await inView(page, { element: '#answer' }), `${size}: the field is out of view in the second run`);
      await tapAnswer(page, CALCULATION.expression);
      await waitFor(page, CALCULATION.result);
      check(await inView(page, { text: TEXTS.quotient }), `${size}: the result is out of view`);
      await page.close();
    }
  });

// The operator goes in at the caret, between 7 and 2, and the phone's
// keyboard stays open: the field never loses the focus.
checkOf('the operator keys insert at the caret and leave the focus in the field', ['touch'],
  async ({ browser, server }) => {
    const page = await browser.page({ width: 375, height: 667, phone: true });
    await opened(page, server.origin);
    await tapAnswer(page, '1');
    await waitFor(page, TEXTS.calculator);
    await page.element('#answer');
    await page.insertText('72');
    await page.press('ArrowLeft');
    await page.run(() => document.querySelector('#answer').addEventListener('blur', (event) =>
      (event.target.dataset.blurred = 'yes')));
    await page.button('/');
    check(await page.run(() => document.activeElement.id === 'answer' && !document.activeElement.dataset.blurred),
      '/ took the focus from the field');
    check(await fieldValue(page) === '7/2', `the field holds ${await fieldValue(page)}`);
    await page.button('确定');
    await waitFor(page, CALCULATION.result);
    await page.close();
  });

// Rotating mid-answer, at 375×667 to 667×375 and back, keeps the typed text;
// Backspace and the next characters edit it. The page lays itself out again
// on the resize; the check waits for that.
checkOf('rotating mid-answer keeps the typed text, which Backspace edits', [], async ({ browser, server }) => {
  const page = await browser.page({ width: 375, height: 667, phone: true });
  await opened(page, server.origin);
  await tapAnswer(page, '2');
  await tapAnswer(page, '1');
  await waitFor(page, TEXTS.principal);
  await page.element('#answer');
  await page.insertText('100');
  const keeps = (text) => async () => await fieldValue(page) === text && inView(page, { element: '#answer' });
  await page.resize(667, 375);
  await until(keeps('100'), Boolean, 'rotated: the field lost its text or went out of view');
  await page.press('Backspace');
  await page.insertText('00');
  await page.resize(375, 667);
  await until(keeps('1000'), Boolean, 'rotated back: the field lost its text or went out of view');
  await page.button('确定');
  await tapAnswer(page, '3.5');
  await tapAnswer(page, '3');
  // 1000 at 3.5% for 3 years.
  await waitFor(page, DEPOSIT_RESULT.replace('11050', '1105'));
  check((await thisRun(page)).includes(`${TEXTS.principal}1000\n`), 'the principal is not 1000 on the page');
  await page.close();
});

// A phone's keyboard laid over the page, as WebKit lays it, leaving 300 px
// of 667 visible: the field, its keys and the status line move above it.
checkOf('a keyboard laid over the page leaves the field, 确定 and the status line above it', [],
  async ({ browser, server }) => {
    const page = await browser.page({ width: 375, height: 667, phone: true });
    await opened(page, server.origin);
    await tapAnswer(page, '1');
    await waitFor(page, TEXTS.calculator);
    const below = await page.run(underKeyboard);
    check(below.length === 0, `under a keyboard that leaves 300 px: ${JSON.stringify(below)}`);
    await tapAnswer(page, CALCULATION.expression);
    await waitFor(page, CALCULATION.result);
    check(await inView(page, { text: TEXTS.quotient }), 'the result is out of view beside the keyboard');
    await page.close();
  });

// 重试 after a failed load, then a run to its end.
async function retryToARun(page) {
  await page.button('重试');
  await waitFor(page, RUNNING);
  await answer(page, '3');
  await endRun(page);
}

// On a site of its own, which no worker keeps yet.
checkOf('the wasm missing: a message in Chinese, and 重试 recovers', [], async ({ browser, site }) => {
  const server = await serveSite(site);
  const page = await browser.page({ missing: 'quorvane.wasm' });
  try {
    server.missing.add('quorvane.wasm');
    await page.go(`${server.origin}/`);
    await waitFor(page, '无法加载程序');
    check(await page.run(buttonReady, '重试') && !(await fieldShown(page)), 'no 重试, or the field is still there');
    server.missing.delete('quorvane.wasm');
    await retryToARun(page);
  } finally {
    await page.close();
    server.stop();
  }
});

// Glue code and a wasm of two versions, as a browser's cache may hold them:
// the load fails, and 重试 reloads the page, which gets the matching wasm
// put back meanwhile.
checkOf('glue code and wasm that do not link: 重试 reloads the page', [], async ({ browser, site }) => {
  const copy = siteCopy(site);
  const server = await serveSite(copy);
  const page = await browser.page();
  try {
    fs.writeFileSync(path.join(copy, 'quorvane.wasm'), renamedImport(site));
    await page.go(`${server.origin}/`);
    await waitFor(page, '无法加载程序');
    fs.copyFileSync(path.join(site, 'quorvane.wasm'), path.join(copy, 'quorvane.wasm'));
    await retryToARun(page);
  } finally {
    await page.close();
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

// A page that came with another opening than its program writes (a page and
// a program of two versions) shows what the program writes.
checkOf('an opening that is not the program\'s gives way to the program\'s', [], async ({ browser, site }) => {
  const copy = siteCopy(site);
  const server = await serveSite(copy);
  const page = await browser.page();
  try {
    const file = path.join(copy, 'index.html');
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace(`${MENU}</span>`, '请选择：</span>'));
    await opened(page, server.origin);
    const shown = await dialogue(page);
    check(shown === OPENING, `the opening shown: ${JSON.stringify(shown)}`);
    await answer(page, '3');
    await endRun(page);
  } finally {
    await page.close();
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

// On a server of its own, which has served nothing yet.
checkOf('the wasm asked for with the page, before page.js has come', [], async ({ browser, site }) => {
  const server = await serveSite(site);
  const page = await browser.page();
  try {
    await wasmAskedFirst(server, (url) => page.goNow(url));
    await waitFor(page, RUNNING);
  } finally {
    await page.close();
    server.stop();
  }
});

// What a first visit fetches before the program asks, served as Pages sends
// it, with the page's content policy again as report-only: any engine
// reports what the policy blocks.
checkOf('a first visit: within its bytes, each file once, no content-policy report', [], async ({ browser, site }) => {
  const reports = [];
  const server = await serveSite(site, { pages: true, reports });
  const page = await browser.page();
  // The worker, registered once the program asks, would fetch the whole site to
  // keep it: it waits until the visit has been counted.
  const releaseWorker = server.hold('sw.js');
  try {
    await opened(page, server.origin);
    const [fetched, sent] = [[...server.fetched], server.sent];
    releaseWorker();
    check(sent <= FIRST_VISIT_BUDGET, `a first visit fetched ${sent} bytes, over ${FIRST_VISIT_BUDGET}`);
    const twice = fetched.filter(([, times]) => times > 1);
    check(twice.length === 0, `a first visit fetched a file more than once: ${JSON.stringify(twice)}`);
    for (const [, text] of DEPOSIT) await answer(page, text);
    await waitFor(page, PAUSE);
    check(reports.length === 0, `the content policy blocked: ${reports.join('; ')}`);
    return `${sent} bytes gzipped, within ${FIRST_VISIT_BUDGET}`;
  } finally {
    releaseWorker();
    await page.close();
    server.stop();
  }
});

// Served as Pages serves it, from a copy of the site: a visit, a run begun;
// a worker changed alone, whose install fails; an update caught half-way
// (a file that does not match its hash), which is not installed; the whole
// update, whose wasm imports differ, takes over the open tab mid-run, which
// finishes its run and starts another of the new version; a reload shows
// the new version, and only its cache is left, and another site's; with the
// server gone, a reload still reaches the menu and the program runs.
checkOf('updates: a tab open mid-run finishes it, then runs the new version; offline', [],
  async ({ browser, site }) => {
    const copy = siteCopy(site);
    const server = await serveSite(copy, { pages: true });
    const page = await browser.page({ worker: true });
    const kept = () => page.run(async () => (await caches.keys()).filter((name) => name.startsWith('quorvane')));
    try {
      await opened(page, server.origin);
      check(await page.run(async () => {
        for (let tries = 0; tries < 400 && !navigator.serviceWorker.controller; tries++) {
          await new Promise((wait) => setTimeout(wait, 50));
        }
        return Boolean(navigator.serviceWorker.controller);
      }), 'the service worker never took control of the page');
      for (const [, text] of DEPOSIT.slice(0, 2)) await answer(page, text);
      // Another project's site on the same origin, with its own cache.
      const otherSite = `quorvane 0123456789abcdef ${server.origin}/other/`;
      await page.run((name) => caches.open(name).then(() => true), otherSite);

      await workerOnlyChange(copy, server, (pageFunction) => page.run(pageFunction));
      const finishDeploy = halfDeployed(copy);
      const halfway = { state: await page.run(newWorkerState), kept: await kept() };
      check(halfway.state === 'redundant' && halfway.kept.length === 2 && halfway.kept.includes(otherSite) &&
        !halfway.kept.some((name) => name.includes(' next ')), `a half-deployed version: ${JSON.stringify(halfway)}`);
      finishDeploy();

      check(await page.run(newWorkerState) === 'activated', 'the new version\'s worker did not take over');
      // The page takes a new worker for a reload at its next run once the
      // worker controls it.
      await until(() => page.run(async () =>
        navigator.serviceWorker.controller === (await navigator.serviceWorker.getRegistration()).active),
      Boolean, 'the new version\'s worker never took the page over');
      for (const [prompt, text] of DEPOSIT.slice(2)) {
        await waitFor(page, prompt);
        await answer(page, text);
      }
      await waitFor(page, DEPOSIT_RESULT);
      await endRun(page);
      await ready(page, '再算一次');
      await page.press('Enter'); // on 再算一次: the page reloads for the new version
      await calculatesOnNewVersion(page, 'the next run is not of the new version');

      await page.go(`${server.origin}/`);
      await calculatesOnNewVersion(page, 'a reload shows the old version');
      const caches = await kept();
      check(caches.length === 2 && caches.includes(otherSite) && caches.some((name) => name.includes(' next ')),
        `caches: ${caches}`);

      server.stop();
      await page.go(`${server.origin}/`);
      await calculatesOnNewVersion(page, 'offline, the old site came back');
    } finally {
      await page.close();
      server.stop();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });

// Of every page the checks above opened.
checkOf('no console error, content-policy violation or unused preload', ['console'], async ({ browser }) => {
  check(browser.errors.length === 0, `errors on the page: ${browser.errors.join('\n')}`);
});

checkOf('no request outside the site', ['requests'], async ({ browser }) => {
  check(browser.outside.length === 0, `requests outside the site: ${browser.outside.join(' ')}`);
});

// ---- Running them, and the table ----------------------------------------------

// Runs every check this engine's driver can make, each by its own deadline
// and with the pages it left open closed after it; the console errors and
// policy violations seen during a check fail it. Each cell of the engine's
// column is passed, passed in part and what was not possible, failed, or
// not possible and why.
const CHECK_MS = 6 * 60000;
async function runChecks(engineName, site, transcripts, shots, results) {
  const { browser, missing } = await openBrowser(engineName);
  if (!browser) {
    console.log(missing);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  fs.mkdirSync(shots, { recursive: true });
  fs.mkdirSync(results, { recursive: true });
  const server = await serveSite(site);
  const cells = {};
  let failures = 0;
  try {
    for (const { name, needs, run } of CHECKS) {
      const lacking = needs.filter((need) => NOT_POSSIBLE[engineName][need]);
      if (lacking.length > 0) {
        cells[name] = `not possible: ${lacking.map((need) => NOT_POSSIBLE[engineName][need]).join('; ')}`;
        console.log(`not possible in ${engineName}: ${name} (${cells[name].slice(14)})`);
        continue;
      }
      browser.caveats.clear();
      const errorsBefore = browser.errors.length;
      let timer;
      try {
        const deadline = new Promise((resolve, reject) => {
          timer = setTimeout(() => reject(new Error(`no end within ${CHECK_MS / 1000} s`)), CHECK_MS);
        });
        // A check past its deadline goes on until its pages close under it;
        // what it throws then is no one's.
        const running = run({ browser, site, server, transcripts, shots });
        running.catch(() => {});
        const said = await Promise.race([running, deadline]);
        const errors = browser.errors.slice(errorsBefore);
        check(errors.length === 0, `errors on the page: ${errors.join('\n')}`);
        cells[name] = browser.caveats.size > 0 ? `passed in part: ${[...browser.caveats].join('; ')}` : 'passed';
        console.log(`ok   ${name}${said ? `: ${said}` : ''}${browser.caveats.size > 0 ? ` (${cells[name]})` : ''}`);
      } catch (error) {
        if (error instanceof NotPossible) {
          cells[name] = `not possible: ${error.message}`;
          console.log(`not possible in ${engineName}: ${name} (${error.message})`);
          continue;
        }
        cells[name] = 'failed';
        failures++;
        console.log(`FAIL ${name}: ${error.stack || error}`);
      } finally {
        clearTimeout(timer);
        await browser.closePages().catch(() => {});
      }
    }
  } finally {
    fs.writeFileSync(path.join(results, `${engineName}.json`), `${JSON.stringify(cells, null, 1)}\n`);
    await browser.close();
    server.stop();
  }
  return failures > 0 ? 1 : 0;
}

// The checks by engine, from the results each engine's run left.
function table(results) {
  const columns = ENGINES.map((name) => {
    const file = path.join(results, `${name}.json`);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
  });
  const rows = [['check', 'Chromium', 'Firefox', 'WebKit'],
    ...CHECKS.map(({ name }) => [name, ...columns.map((cells) => cells[name] || 'not run')])];
  // A CJK character takes two columns of a terminal.
  const width = (text) => [...text].reduce((sum, character) => sum + (character.codePointAt(0) >= 0x2e80 ? 2 : 1), 0);
  const widths = rows[0].map((_, index) => Math.max(...rows.map((row) => width(row[index]))));
  for (const row of rows) {
    console.log(`| ${row.map((cell, index) => cell + ' '.repeat(widths[index] - width(cell))).join(' | ')} |`);
  }
  return 0;
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--table') return table(path.resolve(args[1]));
  const [site, transcripts, shots, results] = args.slice(1).map((name) => path.resolve(name));
  return runChecks(args[0], site, transcripts, shots, results);
}

main().then((status) => process.exit(status), async (error) => {
  await endAll();
  console.error(error);
  process.exit(1);
});
