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
// - at 375×667, a phone's size, and rotated: no sideways scrolling, a 16 px
//   field, the field and the status line in view; the
//   field keeps its name while focused and is named by its prompt when the
//   focus comes back; turning mid-answer keeps the typed text;
// - lines typed while the program loads are read in turn, and not taken for
//   the pause's key; the wasm is asked for before page.js has come;
// - the transcripts: every case whose input can be typed, typed into the
//   field, gives the transcript's dialogue, answers echoed;
// - axe-core: nothing serious or critical, mid-dialogue and at the pause;
// - the wasm missing: a message in Chinese, and 重试, which recovers; glue
//   code and wasm that do not link: 重试 reloads the page;
// - served as Pages serves it: a worker changed alone whose install fails
//   leaves the cache serving the page; an update caught half-way is not
//   installed; a tab open during an update finishes its run and then runs
//   the new version; with the server gone, the page opens and runs.
// What the protocol cannot do is said in the output: see NOT_POSSIBLE.
// Saves a screenshot mid-dialogue at 375×667.
//
// Usage: node web_page_webkit.js SITE_DIR TRANSCRIPTS SCREENSHOT_DIR (NODE_PATH
// names the node_modules that holds axe-core). Exits 77 when a tool is
// missing (1 with QUORVANE_REQUIRE_ALL=1).
'use strict';
const fs = require('fs');
const path = require('path');
const os = require('os');
const { FIRST_VISIT_BUDGET, serveSite, startDisplay } = require('./web_browser.js');
const { MINIBROWSER, KEYS, Session } = require('./webkit_driver.js');
const { start, endAll } = require('./processes.js');
const { TEXTS, BANNER, MENU, PAUSE, ENDED, DEPOSIT_RESULT, DEPOSIT, CALCULATION, check, typeableCases, withoutEchoes, renamedImport, halfDeployed,
  buttonReady, underKeyboard, newWorkerState, workerOnlyChange, wasmAskedFirst } = require('./web_cases.js');

const NOT_POSSIBLE = [
  'touch screens and a phone\'s keyboard: WebKitGTK has none to emulate; the answers are typed and the buttons ' +
    'clicked, and the keyboard over the page is a visual viewport made to say so, as in Chromium and Firefox',
  'Tab, F5 and Ctrl+F at the pause: MiniBrowser would move the focus out of the page, reload or open its find bar',
  'a pasted line: WebDriver has no clipboard (Chromium and Firefox insert 5095 characters at once)',
  'the console\'s errors and requests outside the site: classic WebDriver reads neither; the server counts what ' +
    'it serves',
  'dark colours: WebDriver cannot choose the colour scheme, so axe-core checks the light one',
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Reading the page -------------------------------------------------------------

const dialogue = (session) => session.run('return document.querySelector(\'[role="log"]\').textContent');
const fieldShown = (session) => session.run('return !document.querySelector(\'#line\').hidden');
const title = (session) => session.run('return document.title');
const fieldName = (session) => session.run('return document.querySelector(\'#answer\').getAttribute(\'aria-label\')');
const fieldValue = (session) => session.run('return document.querySelector(\'#answer\').value');

// This run's dialogue and the status line.
const shown = (session) => session.run(`const log = document.querySelector('[role="log"]').textContent;
  return log.slice(log.lastIndexOf(arguments[0])) + '\\n' + document.querySelector('[role="status"]').textContent`,
BANNER);

// Reads until what it reads passes the test, for up to 15 s.
async function until(read, passes, failure) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const reading = await read();
    if (passes(reading)) return reading;
    if (Date.now() > deadline) throw new Error(`${failure}; saw:\n${reading}`);
    await sleep(50);
  }
}

const waitFor = (session, text) =>
  until(() => shown(session), (now) => now.includes(text), `did not see ${JSON.stringify(text)}`);

// Whether the button of this label takes a key now; waits until it does.
const takesKeys = (session, label) => session.run(`return (${buttonReady})(arguments[0])`, label);
const ready = (session, label) => until(() => takesKeys(session, label), Boolean, `${label} never took a key`);

// Resizes the window and waits until the page has the new size.
async function resize(session, width, height) {
  await session.window(width, height);
  return until(() => layout(session), (seen) => seen.width === width && seen.height === height,
    `the page never took ${width}×${height}`);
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
  for (const [width, height] of [[320, 568], [414, 896], [375, 667], [667, 375]]) {
    const seen = await resize(session, width, height);
    check(seen.width === width && seen.height === height && seen.sideways <= 0 && seen.font >= 16 && seen.inView,
      `at ${width}×${height}: ${JSON.stringify(seen)}`);
    sizes.push(`${seen.width}×${seen.height}`);
  }
  await session.window(375, 667);
  check(await session.run('return document.hasFocus()'), 'after a resize the page has not the focus');
  // The field keeps its name while it has the focus, and is named by the
  // prompt it answers when the focus comes back. (The window lost the focus
  // in the first resize: what the field was named then is what it keeps.)
  let named = await fieldName(session);
  await answer(session, '2');
  await waitFor(session, TEXTS['deposit kind']);
  await answer(session, '1');
  for (const [prompt, text] of DEPOSIT.slice(2)) {
    await waitFor(session, prompt);
    const kept = await fieldName(session);
    check(kept === named, `at ${prompt} the focused field was renamed ${JSON.stringify(kept)}`);
    // Away and back, the focus moved by the page: where Tab or a click
    // elsewhere takes it differs between WebKitGTK's versions.
    await session.run('document.activeElement.blur()');
    await session.clickOn('#answer');
    named = await fieldName(session);
    check(named.startsWith(prompt), `back at ${prompt} the field is named ${JSON.stringify(named)}`);
    if (text === '10000') {
      // Turned mid-answer and back: the typed text stays, and is edited on.
      await session.keys('100');
      await resize(session, 667, 375);
      check(await fieldValue(session) === '100', `turned: the field holds ${await fieldValue(session)}`);
      await resize(session, 375, 667);
      await session.keys(`${KEYS.Backspace}000`);
      check(await fieldValue(session) === '10000', `turned back: the field holds ${await fieldValue(session)}`);
      await session.keys(KEYS.Enter);
    } else if (text === '3') {
      await session.keys(text);
      await session.screenshot(path.join(shots, 'webkit-375x667-mid.png'));
      await session.keys(KEYS.Enter);
    } else {
      await answer(session, text);
    }
  }
  let now = await waitFor(session, PAUSE);
  check(now.split(DEPOSIT_RESULT).length === 2, `the result is shown other than once:\n${now}`);
  // A modifier alone is no key, and the browser's keys are the browser's.
  for (const [name, keys] of [['Shift', [KEYS.Shift]], ['Ctrl', [KEYS.Control]], ['Ctrl+C', [KEYS.Control, 'c']],
    ['Alt+Shift+X', [KEYS.Alt, KEYS.Shift, 'x']], ['Meta+C', [KEYS.Meta, 'c']]]) {
    await session.chord(...keys);
    // The key that ends the pause marks 继续 aria-disabled as it is handled.
    check(await takesKeys(session, '继续') && !(await shown(session)).includes(ENDED), `${name} ended the pause`);
  }
  // Enter ends the pause; a second Enter at once does not start a new run.
  await session.keys(KEYS.Enter + KEYS.Enter);
  await waitFor(session, ENDED);
  check((await dialogue(session)).endsWith(`${PAUSE}\n`), 'the key at the pause was echoed');
  const runs = (await dialogue(session)).split(BANNER).length;
  await ready(session, '再算一次'); // by now the second Enter has been handled
  check((await shown(session)).includes(ENDED) && (await dialogue(session)).split(BANNER).length === runs,
    'a second Enter started a new run');
  await session.click('再算一次');
  await waitFor(session, MENU);
  await answer(session, '1');
  await waitFor(session, TEXTS.calculator);
  await answer(session, CALCULATION.expression);
  await waitFor(session, CALCULATION.result);
  console.log(`ok   a deposit and a calculation typed in, the field named by each prompt when the focus comes back, ` +
    'the result once, one Enter ends the pause and a second one is ignored, modifiers and Ctrl, Alt and Meta ' +
    `keys left to the browser; at ${sizes.join(', ')} no sideways scrolling, a 16 px ` +
    'field, the field and the status line in view; turning mid-answer keeps the typed text');
}

// On a server of its own, which has served nothing yet. The page is opened
// from a script, as the driver's own navigation waits for the page's load.
async function wasmWithThePage(session, site) {
  const server = await serveSite(site);
  try {
    await wasmAskedFirst(server, (url) => session.run('location.href = arguments[0]', url));
    await waitFor(session, MENU);
    console.log('ok   the wasm is asked for with the page, before page.js has come');
  } finally {
    server.stop();
  }
}

// Lines typed while the program loads (its wasm held back by the server)
// are echoed at once and read in turn; the one left over is not taken for
// the pause's key. On a site of its own, which no worker keeps yet.
async function typedAhead(session, site) {
  const server = await serveSite(site);
  const release = server.hold('quorvane.wasm');
  await session.go(`${server.origin}/`);
  await answer(session, '3');
  await answer(session, 'x');
  const early = await dialogue(session);
  release();
  check(early === '3\nx\n', `typed ahead: ${JSON.stringify(early)}`);
  await waitFor(session, PAUSE);
  await ready(session, '继续');
  check(!(await shown(session)).includes(ENDED), 'a line typed ahead ended the pause');
  await session.keys('x');
  await waitFor(session, ENDED);
  server.stop();
  console.log('ok   lines typed ahead are echoed and read in turn, and not taken for the pause\'s key');
}

// A phone's keyboard laid over the page at 375×667, leaving 300 px: the
// field, 确定 and the status line move above it.
async function keyboardOverPage(session, origin) {
  await session.window(375, 667);
  await session.go(`${origin}/`);
  await waitFor(session, MENU);
  await answer(session, '1');
  await waitFor(session, TEXTS.calculator);
  const below = await session.run(`return (${underKeyboard})()`);
  check(below.length === 0, `under a keyboard that leaves 300 px: ${JSON.stringify(below)}`);
  console.log('ok   a keyboard laid over the page: the field, 确定 and the status line stay above it');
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

// Each case in a fresh load: its lines typed while the field is there to
// take them, the last without a line break handed over with Ctrl+D, then
// Ctrl+D in the empty field for the end of the input, as on a terminal.
async function transcripts(session, origin, file) {
  const cases = typeableCases(file);
  const ctrlD = () => session.chord(KEYS.Control, 'd');
  for (const { name, input, expected } of cases) {
    await session.go(`${origin}/`);
    await until(() => dialogue(session), (text) => text.endsWith(MENU), `${name}: no menu`);
    const pieces = [];
    const lines = input.split('\n');
    for (const [index, line] of lines.entries()) {
      const last = index === lines.length - 1;
      if (!(await fieldShown(session)) || (last && line === '')) break;
      if (line) await session.keys(line);
      await (last ? ctrlD() : session.keys(KEYS.Enter));
      pieces.push(last ? line : `${line}\n`);
    }
    if (await fieldShown(session)) await ctrlD();
    const text = await until(() => dialogue(session), (now) => now.endsWith(PAUSE), `${name}: no pause`);
    const output = withoutEchoes(text, pieces);
    check(output === expected, `${name}: the dialogue differs\n--- shown\n${output}\n--- expected\n${expected}`);
  }
  console.log(`ok   ${cases.length} transcripts, each answer typed into the field, the answers echoed`);
}

// axe-core's serious and critical findings, in the page as it is now.
async function axeFindings(session) {
  await session.run(`${require('axe-core').source}; window.axe = axe;`);
  const violations = await session.runAsync(async () =>
    (await axe.run({ resultTypes: ['violations'] })).violations
      .filter((violation) => ['serious', 'critical'].includes(violation.impact))
      .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`));
  return violations;
}

async function accessible(session, origin) {
  await session.go(`${origin}/`);
  await waitFor(session, MENU);
  await answer(session, '2');
  await waitFor(session, TEXTS['deposit kind']);
  let findings = await axeFindings(session);
  check(findings.length === 0, `axe-core mid-dialogue: ${findings.join('; ')}`);
  await answer(session, '3');
  await waitFor(session, PAUSE);
  findings = await axeFindings(session);
  check(findings.length === 0, `axe-core at the pause: ${findings.join('; ')}`);
  console.log('ok   axe-core: nothing serious mid-dialogue and at the pause');
}

// Glue code and a wasm that do not link, from a site copy; 重试 reloads
// the page, which gets the matching wasm put back meanwhile.
async function mismatchedLoad(session, site) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const server = await serveSite(copy);
  try {
    fs.writeFileSync(path.join(copy, 'quorvane.wasm'), renamedImport(site));
    await session.go(`${server.origin}/`);
    await waitFor(session, '无法加载程序');
    fs.copyFileSync(path.join(site, 'quorvane.wasm'), path.join(copy, 'quorvane.wasm'));
    await session.click('重试');
    await waitFor(session, MENU);
    await answer(session, '3');
    await waitFor(session, PAUSE);
    console.log('ok   glue code and wasm that do not link: 重试 reloads the page and the program runs');
  } finally {
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

// The new version's menu, and a calculation done on it.
async function calculatesOnNewVersion(session, failure) {
  await waitFor(session, MENU);
  check((await title(session)).includes('新版'), failure);
  await answer(session, '1');
  await answer(session, CALCULATION.expression);
  await waitFor(session, CALCULATION.result);
}

// Served as Pages serves it, from a site copy that the worker keeps: an
// update caught half-way (the old wasm still served) is not installed; the
// whole update takes over a tab mid-run, which finishes the run and then
// runs the new version; with the server gone, a reload still runs it.
async function updatedAndOffline(session, site) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const server = await serveSite(copy, { pages: true });
  try {
    await session.go(`${server.origin}/`);
    await waitFor(session, MENU);
    check(await session.runAsync(async () => {
      for (let tries = 0; tries < 400 && !navigator.serviceWorker.controller; tries++) {
        await new Promise((wait) => setTimeout(wait, 50));
      }
      return Boolean(navigator.serviceWorker.controller);
    }), 'the service worker never took control of the page');
    await answer(session, '2');
    await answer(session, '1');

    await workerOnlyChange(copy, server, (pageFunction) => session.runAsync(pageFunction));
    console.log('ok   a worker changed alone whose install fails leaves the cache that serves the page whole');

    const finishDeploy = halfDeployed(copy);
    const state = await session.runAsync(newWorkerState);
    check(state === 'redundant', `a half-deployed version's worker ended ${state}`);
    finishDeploy();
    console.log('ok   a file that does not match its hash fails the new version\'s install');

    check(await session.runAsync(newWorkerState) === 'activated', 'the new version\'s worker did not take over');
    for (const [, text] of DEPOSIT.slice(2)) await answer(session, text);
    await waitFor(session, PAUSE);
    await session.keys('x');
    await waitFor(session, ENDED);
    await ready(session, '再算一次');
    await session.keys(KEYS.Enter); // on 再算一次: the page reloads for the new version
    await calculatesOnNewVersion(session, 'the next run is not of the new version');
    console.log('ok   a tab open during an update finishes its run, then runs the new version');

    server.stop();
    await session.go(`${server.origin}/`);
    await calculatesOnNewVersion(session, 'offline, the old site came back');
    console.log('ok   with the server gone, the page opens from the worker\'s cache and the program runs');
  } finally {
    server.stop();
    fs.rmSync(copy, { recursive: true, force: true });
  }
}

async function main() {
  const [site, transcriptFile, shots] = process.argv.slice(2).map((name) => path.resolve(name));
  const missing = ['WebKitWebDriver', 'Xvfb', 'xdotool'].filter((tool) =>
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
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-webkit-'));
  let session = null;
  try {
    session = await Session.open(await startDisplay(start), config);
    await firstVisit(session, server, reports);
    await dialogues(session, shots);
    check(reports.length === 0, `the content policy blocked: ${reports.join('; ')}`);
    console.log('ok   no content-policy report');
    const plain = await serveSite(site);
    try {
      await transcripts(session, plain.origin, transcriptFile);
      await accessible(session, plain.origin);
      await keyboardOverPage(session, plain.origin);
    } finally {
      plain.stop();
    }
    await typedAhead(session, site);
    await wasmWithThePage(session, site);
    await failedLoad(session, site);
    await mismatchedLoad(session, site);
    await updatedAndOffline(session, site);
  } finally {
    if (session) await session.close();
    await endAll();
    server.stop();
    fs.rmSync(config, { recursive: true, force: true });
  }
  return 0;
}

main().then((status) => process.exit(status), async (error) => {
  await endAll();
  console.error(error);
  process.exit(1);
});
