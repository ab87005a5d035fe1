// What the page tests and the screen-reader test share about the site and
// the program: the program's texts and sample answers, read from
// tests/transcripts.txt, the cases there that can be typed, the next version
// of a site copy, for updates and for glue code and wasm that do not link,
// and the page functions they run.
'use strict';
const childProcess = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// A transcript file as transcripts.py reads it, the one reader of the file:
// its named texts, the banner's lines, the POSIX pause's message (the
// page's) and each case, with its input and the output it writes where the
// case is plain (no environment, only GBK text and line breaks).
const readTranscripts = (file) => JSON.parse(childProcess.execFileSync('python3',
  [path.join(__dirname, 'transcripts.py'), file, '--json'], { encoding: 'utf8' }));

const transcripts = readTranscripts(path.join(__dirname, 'transcripts.txt'));
const TEXTS = transcripts.texts;
// The lines typed in a case.
const typed = (name) => transcripts.cases.find((c) => c.name === name).input.split('\n').filter(Boolean);

// A run's first line, its first question, and all it writes before that.
const BANNER = transcripts.banner[0];
const BANNER_LINES = transcripts.banner;
const MENU = TEXTS.menu;
const OPENING = `${transcripts.banner.join('\n')}\n${MENU}`;
const PAUSE = transcripts.pause;
const DEPOSIT_RESULT = TEXTS.total;
// The sample deposit run: each prompt, with the answer typed after it.
const DEPOSIT = ['menu', 'deposit kind', 'principal', 'rate', 'term'].map((key, index) =>
  [TEXTS[key], typed('deposit total')[index]]);
// The sample calculation: the expression typed after the menu's 1, and the
// line it writes.
const CALCULATION = { expression: typed('calculator 7/2')[1], result: `\n${TEXTS.quotient}\n` };
// The page's own words once the program asks (from its script: they say how
// to hear the question again), at its pause, and at the end of a run.
const RUNNING = fs.readFileSync(path.join(__dirname, '..', 'resources', 'web', 'page.js'), 'utf8')
  .match(/say\('(运行中：[^']+)'\)/)[1];
const PAUSED = '按任意键结束本次运行';
const ENDED = '本次运行已结束';
// The page's heading, and the names it gives its answer field before the
// first question and its dialogue, as a screen reader says them.
const page = fs.readFileSync(path.join(__dirname, '..', 'resources', 'web', 'index.html'), 'utf8');
const HEADING = page.match(/<h1 id="title">([^<]+)</)[1];
const nameOf = (id) => page.match(new RegExp(`id="${id}"[^>]* aria-label="([^"]+)"`))[1];
const FIELD_NAME = nameOf('answer');
// What the field's description says of the way into it, for a screen reader
// left in its browse mode.
const READER_HINT = page.match(/<span id="reader-hint" hidden>([^<]+)</)[1];
const LOG_NAME = nameOf('dialogue');

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The plain cases of a transcript file, whose input can be typed, each as
// its typed lines and the dialogue it writes.
function typeableCases(file) {
  const { banner, pause, cases } = readTranscripts(file);
  return cases.filter((c) => c.plain).map((c) => ({
    name: c.name,
    input: c.input,
    expected: `${banner.join('\n')}\n${c.output}${pause}`,
  }));
}

// Removes the typed pieces from the dialogue, each after the one before,
// the first after the menu, which was shown before anything was typed.
function withoutEchoes(text, pieces) {
  let at = text.indexOf(MENU) + MENU.length;
  for (const piece of pieces) {
    const found = text.indexOf(piece, at);
    if (found < 0) return `${text}\n(the echo of ${JSON.stringify(piece)} is missing)`;
    text = text.slice(0, found) + text.slice(found + piece.length);
    at = found;
  }
  return text;
}

// The site's wasm with its import of the run's end renamed "$": the glue
// code of its own version does not link with it.
function renamedImport(site) {
  const glue = fs.readFileSync(path.join(site, 'quorvane.js'), 'latin1');
  const [, key] = glue.match(/[{,]"?(\w+)"?:_?tell_run_ended\b/) || [];
  check(key && key.length === 1, 'the glue code names no import for tell_run_ended');
  const wasm = fs.readFileSync(path.join(site, 'quorvane.wasm'));
  const pattern = Buffer.from([1, key.charCodeAt(0), 0]); // a function import, by its one-letter name
  const at = wasm.indexOf(Buffer.concat([Buffer.from([1, 'a'.charCodeAt(0)]), pattern]));
  check(at > 0, 'the wasm has no import named a.' + key);
  wasm[at + 3] = '$'.charCodeAt(0);
  return wasm;
}

// The next version of a site copy: a title to tell it by, and a wasm whose
// import of the run's end has another name, with glue code to match, so that
// either half with the other version's half fails to link; its service
// worker lists the new hashes.
function nextVersion(copy) {
  const file = (name) => path.join(copy, name);
  const edit = (name, change) => fs.writeFileSync(file(name), change(fs.readFileSync(file(name))));
  fs.writeFileSync(file('quorvane.wasm'), renamedImport(copy));
  edit('quorvane.js', (text) => text.toString('latin1')
    .replace(/([{,]"?)\w+("?:_?tell_run_ended\b)/, '$1$$$2'));
  edit('index.html', (text) => text.toString().replace('<title>Quorvane', '<title>Quorvane 新版'));
  const hash = (name) => crypto.createHash('sha256').update(fs.readFileSync(file(name === './' ? 'index.html' : name)))
    .digest('hex');
  edit('sw.js', (text) => text.toString().replace(/'([^']+)': '[0-9a-f]{64}'/g, (all, name) => `'${name}': '${hash(name)}'`)
    .replace(/const VERSION = '[0-9a-f]+'/, "const VERSION = 'next'"));
}

// The next version caught half-way through its deploy: all of it but the
// wasm, still the old one. Returns what finishes the deploy.
function halfDeployed(copy) {
  const wasm = path.join(copy, 'quorvane.wasm');
  const oldWasm = fs.readFileSync(wasm);
  nextVersion(copy);
  const newWasm = fs.readFileSync(wasm);
  fs.writeFileSync(wasm, oldWasm);
  return () => fs.writeFileSync(wasm, newWasm);
}

// In the page: whether the button of this label is shown and takes a key or
// a click now. The page marks it aria-disabled while it does not (the guard
// against a second Enter meant for the pause, the moment after the pause's
// key), so a test waits on that, never on the page's own times.
function buttonReady(label) {
  return [...document.querySelectorAll('button')].some((button) =>
    button.textContent === label && button.offsetParent !== null && button.getAttribute('aria-disabled') !== 'true');
}

// In the page: a phone's keyboard laid over the page, as WebKit lays it,
// leaving 300 px visible (no driver opens a phone's keyboard, so the visual
// viewport is made to say so); those of the field, 确定 and the status line
// that end below it.
function underKeyboard() {
  Object.defineProperty(visualViewport, 'height', { get: () => 300 });
  visualViewport.dispatchEvent(new Event('resize'));
  return ['#answer', '#line [type="submit"]', '#status']
    .map((selector) => [selector, document.querySelector(selector).getBoundingClientRect().bottom])
    .filter(([, bottom]) => bottom > 300);
}

// In the page: asks the browser to look for a new service worker, and waits
// for the one it finds to be installed and activated, or thrown away, for a
// minute at most; its state then.
async function newWorkerState() {
  const registration = await navigator.serviceWorker.getRegistration();
  const found = new Promise((resolve) =>
    registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true }));
  await registration.update().catch(() => {});
  const worker = await Promise.race([found, new Promise((resolve) => setTimeout(resolve, 10000, null))]);
  if (!worker) return 'no new worker';
  const deadline = Date.now() + 60000;
  while (!['redundant', 'activated'].includes(worker.state) && Date.now() < deadline) {
    await new Promise((resolve) => {
      worker.addEventListener('statechange', resolve, { once: true });
      setTimeout(resolve, deadline - Date.now());
    });
  }
  return ['redundant', 'activated'].includes(worker.state) ? worker.state : `still ${worker.state} after a minute`;
}

// In the page: this site's caches (not another site's on the origin), each
// with how many files it holds.
async function siteCaches() {
  const names = (await caches.keys()).filter((name) => name.startsWith('quorvane') && !name.includes('/other/'));
  return Promise.all(names.map(async (name) => `${name}: ${(await (await caches.open(name)).keys()).length}`));
}

// A worker changed alone, whose install fails (a file missing), in a site
// copy that a server serves and a worker keeps; `inPage` runs an async page
// function in the browser. Checks that the cache serving the page stays
// whole, then puts the worker and the file back.
async function workerOnlyChange(copy, server, inPage) {
  const workerFile = path.join(copy, 'sw.js');
  const oldWorker = fs.readFileSync(workerFile);
  fs.appendFileSync(workerFile, '// changed alone\n');
  server.missing.add('icon-512.png');
  const live = await inPage(siteCaches);
  check(await inPage(newWorkerState) === 'redundant', 'a worker whose install lacked a file was installed');
  const after = await inPage(siteCaches);
  check(JSON.stringify(after) === JSON.stringify(live) && live.length === 1,
    `a worker-only change that failed to install left the caches ${JSON.stringify(after)}, not ${JSON.stringify(live)}`);
  fs.writeFileSync(workerFile, oldWorker);
  server.missing.delete('icon-512.png');
}

// The wasm is asked for with the page, a round trip before page.js could ask
// for it: with page.js held back by the server, the wasm is fetched all the
// same. `open` starts the page at a URL without waiting for its load.
// Releases page.js after, so the page goes on to start.
async function wasmAskedFirst(server, open) {
  const release = server.hold('page.js');
  try {
    await open(`${server.origin}/`);
    for (let waited = 0; !server.fetched.has('quorvane.wasm'); waited += 50) {
      check(waited < 5000, 'the wasm was asked for only after page.js arrived');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    release();
  }
}

module.exports = { TEXTS, BANNER, BANNER_LINES, MENU, OPENING, PAUSE, RUNNING, PAUSED, ENDED, HEADING, FIELD_NAME, LOG_NAME,
  READER_HINT,
  DEPOSIT_RESULT, DEPOSIT, CALCULATION, check, typeableCases, withoutEchoes, renamedImport, halfDeployed,
  buttonReady, underKeyboard, newWorkerState, workerOnlyChange, wasmAskedFirst };
