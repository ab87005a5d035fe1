#!/usr/bin/env node
// The page read aloud: Orca, the screen reader of GNOME, with Firefox ESR or
// Chromium in an X server of its own (Xvfb) and a D-Bus session of its own, the page typed
// at with real keystrokes (xdotool). What Orca says is taken from its debug
// log (the "SPEECH OUTPUT:" entries) and grouped by the keystroke it follows,
// so that a check compares what is spoken between two keystrokes, not in
// which order. Orca runs once as the machine comes (C.UTF-8), and once as a
// Chinese user runs it (zh_CN.UTF-8: Orca's Chinese messages, a Mandarin
// voice). In each, the page is loaded LOADS times from the address bar, the
// first a first visit, the others from the site's worker, the LATE_LOADS of
// a copy whose focus comes only once Orca has taken in the load; then once
// more with the browser started on its address. At every load:
// - the page's name or heading, the way into the field and the first prompt
//   with the focused field, never by the log (checkOpening); where Orca
//   took the field in without a word (TAKEN_SILENTLY, its own fault), the
//   load is named and counted (and whether the status line, which says
//   how to hear the question again, was heard), "never by the log" holds,
//   and that way (Tab, then Shift+Tab, in focus mode) brings the first
//   prompt once, with the field, and the page's name, if not heard before;
// - where Orca stayed in browse mode, the way in followed (E, then Orca+A)
//   and focus mode said;
// - after the first answer and Enter, the next prompt once: the answer
//   reached the field, not the screen reader's own keys.
// After the last load, a deposit and then a calculator run:
// - after each Enter, the next prompt once, and no earlier prompt nor a
//   line of the banner again (Chromium, when the log's text was one block,
//   had Orca read the whole dialogue again at every answer);
// - after the last Enter, the result once and the program's pause message
//   once;
// - after the key that ends the pause, the end of the run once, and not the
//   result again;
// - never the log's name alone (what an announcement of nothing but a line
//   break sounds like).
// Writes the spoken transcript to OUT_DIR/screen-reader.txt (and
// OUT_DIR/zh_CN.UTF-8/ for the Chinese locale), one line per utterance (a
// line break inside one shown as ⏎), grouped by keystroke.
//
// Usage: node screen_reader.js firefox|chromium SITE_DIR OUT_DIR. Exits 77 when a tool is
// missing (1 with QUORVANE_REQUIRE_ALL=1). Every process it starts, it ends
// by its id; it ends no other, and no other screen reader.
// node screen_reader.js --can-isolate exits 0 where Orca can have a PID
// namespace of its own, so that two runs can go at once.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { start, end, endAll } = require('./processes.js');
const { serveSite, startDisplay } = require('./web_browser.js');
const { TEXTS, BANNER_LINES, MENU, PAUSE, RUNNING, ENDED, HEADING, FIELD_NAME, LOG_NAME, READER_HINT, DEPOSIT_RESULT, DEPOSIT,
  CALCULATION } = require('./web_cases.js');

const TOOLS = ['orca', 'Xvfb', 'xdotool', 'xclip', 'dbus-daemon', 'script', 'speech-dispatcher', 'localedef'];

// The browsers, each started on a blank page with a profile of its own.
// Chromium builds its accessibility tree only for an assistive technology
// it has found; the switch makes that certain. As root it runs only
// without its sandbox.
const BROWSERS = {
  firefox: { command: 'firefox-esr', args: (profile, url) => ['--no-remote', '--profile', profile, url] },
  chromium: {
    command: 'chromium',
    args: (profile, url) => [...(process.getuid() === 0 ? ['--no-sandbox'] : []), `--user-data-dir=${profile}`,
      '--no-first-run', '--no-default-browser-check', '--password-store=basic', '--disable-gpu',
      '--force-renderer-accessibility', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', url],
  },
};
// The calculation's result, on a line of its own.
const CALCULATOR_RESULT = new RegExp(`(^|\n)${TEXTS.quotient.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}(\n|$)`);
// How long nothing new is said before a keystroke's speech counts as over,
// and how long one may take at most.
const QUIET_MS = 2000;
const STEP_MS = 20000;
// How long Orca, or the browser with the page, may take to start.
const START_MS = 90000;
// The page's loads in each locale: a page that loses its first prompt in one
// load of eight fails most runs.
const LOADS = 5;
// The loads of the copy whose focus comes after its load: every second.
const LATE_LOADS = Array.from({ length: LOADS }, (_, index) => index + 1).filter((load) => load % 2 === 0);
// The whole test's deadline, in each locale: it takes about a minute here,
// and a machine of two busy cores may take several.
const LOCALE_MS = 10 * 60000;

// Orca in a PID namespace of its own, where one can be made: Orca will not
// start beside another Orca of the same user (it looks for one with pgrep),
// and a screen-reader user's machine runs one. Where namespaces cannot be
// made (a container without CAP_SYS_ADMIN), Orca runs as it comes.
const ISOLATION = ['unshare', ...(process.getuid() === 0 ? [] : ['--user', '--map-current-user']), '--pid',
  '--fork', '--mount-proc', '--kill-child'];
const isolated = () => childProcess.spawnSync(ISOLATION[0], [...ISOLATION.slice(1), 'true']).status === 0;

// Each run: the keystrokes, each after the text typed before it, and what
// must be spoken once after it; the result is not to be heard again once the
// run has ended.
const RUNS = [
  {
    name: 'deposit',
    result: DEPOSIT_RESULT,
    steps: [
      // Each answer, then the next prompt.
      ...DEPOSIT.map(([, answer], index) => ({
        type: answer,
        key: 'Return',
        once: index + 1 < DEPOSIT.length ? [DEPOSIT[index + 1][0]] : [DEPOSIT_RESULT, PAUSE],
        before: DEPOSIT.slice(0, index + 1).map(([prompt]) => prompt),
      })),
      { type: '', key: 'space', once: [ENDED] },
    ],
  },
  {
    name: 'calculator',
    result: CALCULATOR_RESULT,
    steps: [
      // Enter on the focused 再算一次 starts the second run, pressed once
      // the accessibility bus shows the button ready (it is aria-disabled
      // for a moment).
      { type: '', key: 'Return', once: [MENU], ready: '再算一次' },
      { type: '1', key: 'Return', once: [TEXTS.calculator], before: [MENU] },
      { type: CALCULATION.expression, key: 'Return', once: [CALCULATOR_RESULT, PAUSE], before: [MENU, TEXTS.calculator] },
      { type: '', key: 'space', once: [ENDED] },
    ],
  },
];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Orca's version, the first number it gives ("43.1"; Orca 48: "Orca version
// 48.1, AT-SPI2 version: …").
const orcaVersion = () => Number((childProcess.execFileSync('orca', ['--version'], { encoding: 'utf8' })
  .match(/\d+(?:\.\d+)?/) || ['0'])[0]);

// Whether Orca in browse mode hands typed keys on to a focused field too:
// Orca 48 does with Firefox, not with Chromium.
const KEYS_PASS_BROWSE_MODE = (orca, browser) => orca >= 48 && browser === 'firefox';
// Orca's own fault: where it handles the document's focus after the field
// already has it, it moves its own focus to the field without a word (its
// log: "WEB: Updating focus and context to" the entry, as Orca 43 and 48
// write it), then takes the field's focus event for one it has had. Orca 48
// does the same where it handles the field's caret event before its focus
// event (Chromium sends the caret's first; Orca 48 takes the focus first
// when both are in its queue, and on a busy machine the caret's can come alone:
// "Editable object is not (yet) the locus of focus", and no word, where
// Orca 43 says the field). Nothing of the opening is said, and nothing the
// page does at load changes which event Orca reads first. Such a load (one
// where the field was not said: Orca 48 may say it after the caret's line
// all the same) is named and counted, its opening not required; the way
// the status line gives to hear the question again must bring it.
const TAKEN_SILENTLY = new RegExp(`WEB: Updating focus and context to \\[entry(?: \\| |: ')${FIELD_NAME}'?\\]` +
  '|WEB: Editable object is not \\(yet\\) the locus of focus\\.');

function missingTools(more) {
  const dirs = (process.env.PATH || '').split(':');
  return [...TOOLS, ...more].filter((tool) => !dirs.some((dir) => fs.existsSync(path.join(dir, tool))));
}

const said = (utterance, text) => (typeof text === 'string' ? utterance.includes(text) : text.test(utterance));
const show = (text) => (typeof text === 'string' ? JSON.stringify(text) : String(text));

// ---- The processes --------------------------------------------------------------

// A session bus of its own, whose address dbus-daemon prints.
function startSessionBus(env) {
  const bus = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
    { env, stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.on('exit', () => reject(new Error('dbus-daemon ended before it gave its address')));
  });
}

// The settings of speech-dispatcher, whatever the machine's are: eSpeak NG
// through ALSA, whose default device is the null one, since it hangs where
// its audio (PulseAudio, say) cannot open; and no daemon spawned for a
// client, which would live on outside the test: the test starts it.
const SPEECHD_CONF = `AudioOutputMethod "alsa"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
DisableAutoSpawn
`;

// The locales Orca runs in: as the test's machine comes, and as a Chinese
// user runs it, with Orca's Chinese messages and a Mandarin voice. A locale
// the machine lacks is made for the test, in a folder of its own (LOCPATH).
const LOCALES = ['C.UTF-8', 'zh_CN.UTF-8'];

function localeEnvironment(locale, root) {
  if (locale === 'C.UTF-8') return { LANG: locale };
  const folder = path.join(root, 'locales');
  const [name, charmap] = locale.split('.');
  fs.mkdirSync(folder);
  childProcess.execFileSync('localedef', ['-i', name, '-f', charmap, path.join(folder, locale)], { stdio: 'ignore' });
  return { LANG: locale, LC_ALL: locale, LOCPATH: folder };
}

// One of Orca's own messages as Orca says it in the environment's locale,
// from Orca's translations (by Python's gettext, as Orca reads them).
function orcaMessage(message, env) {
  return childProcess.execFileSync('/usr/bin/python3', ['-c', `import gettext, locale, sys
locale.setlocale(locale.LC_ALL, '')
print(gettext.translation('orca', '/usr/share/locale', fallback=True).gettext(sys.argv[1]), end='')`, message],
  { env, encoding: 'utf8' });
}

// A home, XDG folders, a browser profile (Firefox reads its settings from
// user.js there), a sound device and speech settings of their own.
function makeHome(root, locale) {
  const home = path.join(root, 'home');
  const profile = path.join(root, 'profile');
  const runtime = path.join(root, 'runtime');
  const speechSettings = path.join(home, '.config', 'speech-dispatcher');
  for (const dir of [home, profile, speechSettings]) fs.mkdirSync(dir, { recursive: true });
  fs.mkdirSync(runtime, { mode: 0o700 });
  fs.writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n');
  fs.writeFileSync(path.join(speechSettings, 'speechd.conf'), SPEECHD_CONF);
  const prefs = {
    'accessibility.force_disabled': -1, // accessibility on, whatever the machine says
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.homepage_override.mstone': '"ignore"',
    'browser.aboutwelcome.enabled': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.reportingpolicy.firstRun': false,
    'app.update.disabledForTesting': true,
  };
  // The browser started on the link has a profile of its own, with no last
  // session: started again after SIGTERM, Firefox took the quit for a crash
  // and restored the last load's tab beside the link's, or offered to, and
  // Orca then read the link's page's opening out through the log (3 of 3
  // runs on two cores).
  const linkProfile = path.join(root, 'link-profile');
  for (const dir of [profile, linkProfile]) {
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'user.js'),
      Object.entries(prefs).map(([name, value]) => `user_pref("${name}", ${value});\n`).join(''));
  }
  return {
    profile,
    linkProfile,
    speechSettings,
    env: {
      PATH: process.env.PATH,
      ...localeEnvironment(locale, root),
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      GTK_MODULES: 'gail:atk-bridge',
      GNOME_ACCESSIBILITY: '1',
      MOZ_ENABLE_ACCESSIBILITY: '1',
    },
  };
}

// speech-dispatcher, in the foreground as a child of this test, with the
// test's settings; returns once its socket is there for Orca.
async function startSpeech(env, settings, logs) {
  const socket = path.join(env.XDG_RUNTIME_DIR, 'speech-dispatcher', 'speechd.sock');
  const speechd = start('speech-dispatcher', ['--run-single', '--timeout', '0', '--config-dir', settings,
    '--log-dir', logs], { env });
  for (let waited = 0; !fs.existsSync(socket); waited += 50) {
    if (waited > 10000 || speechd.exitCode !== null) throw new Error(`speech-dispatcher did not start; see ${logs}`);
    await sleep(50);
  }
}

// ---- What Orca says ---------------------------------------------------------------

// Orca's debug file is written in blocks, unless it is a terminal: Orca
// writes it to the pseudo-terminal that script(1) gives it, and script
// copies each line to the log file as it comes.
class Speech {
  constructor(file) {
    this.file = file;
  }

  // The log so far.
  text() {
    return fs.existsSync(this.file) ? fs.readFileSync(this.file, 'utf8').replace(/\r/g, '') : '';
  }

  // Every utterance so far, in order.
  utterances(text = this.text()) {
    // The log indents an utterance's further lines.
    return [...text.matchAll(/SPEECH OUTPUT: '([\s\S]*?)' ?(?:\{[^\n]*\})?\n/g)]
      .map((match) => match[1].trim().replace(/\n\s*/g, '\n'));
  }

  // The log's length so far, for logged().
  size() {
    return fs.existsSync(this.file) ? fs.statSync(this.file).size : 0;
  }

  // Whether the log from byte `from` on holds `pattern`.
  shows(from, pattern) {
    return fs.existsSync(this.file) &&
      pattern.test(fs.readFileSync(this.file).subarray(from).toString('utf8').replace(/\r/g, ''));
  }

  // Waits until the log from byte `from` on holds `pattern`, for `limit` ms
  // at most.
  async logged(from, pattern, limit) {
    const found = () => this.shows(from, pattern);
    const spoken = await this.after(this.utterances().length, { until: found, limit, over: found });
    if (!found()) throw new Error(`Orca's log never showed ${pattern} (last said: ${show(spoken.at(-1) || '')})`);
  }

  // The end of the log, for a failure's message.
  tail(lines = 5) {
    return this.text().trim().split('\n').slice(-lines).join('\n');
  }

  // How far Orca has got: its utterances, and the lines of its reading of
  // the page from the top (where it takes in a load before the field's
  // focus). The reading's words are logged only as handed to the speech
  // server and as it gets through them, not as "SPEECH OUTPUT".
  static progress(text) {
    return (text.match(/^\S+ - (?:SPEECH OUTPUT: |WEB SAY ALL: |SPEECH DISPATCHER: Got mark )/gm) || []).length;
  }

  // Waits until something is said that passes `until`, and then nothing new
  // for QUIET_MS (nor any progress of a reading, which a key pressed as one
  // of its lines ends does not stop), or for `limit` ms at most, or until
  // `over()`; returns what was said from the `from`th utterance on.
  async after(from, { until = () => true, limit = STEP_MS, over = () => false } = {}) {
    const deadline = Date.now() + limit;
    let progress = Speech.progress(this.text());
    let changed = Date.now();
    for (;;) {
      await sleep(200);
      const text = this.text();
      const all = this.utterances(text);
      const now = Speech.progress(text);
      if (now !== progress) {
        progress = now;
        changed = Date.now();
      }
      const spoken = all.slice(from);
      if ((spoken.length > 0 && until(spoken) && Date.now() - changed >= QUIET_MS) || Date.now() > deadline ||
        over()) {
        return spoken;
      }
    }
  }
}

// ---- What the accessibility bus shows ---------------------------------------------

// A listener of the test's own on the accessibility bus, by pyatspi as Orca
// listens: each event of the kinds asked for, as it comes, one line of its
// type, first detail and source's name.
const BUS_LISTENER = `import pyatspi, sys
def show(event):
    try:
        name = event.source.name
    except Exception:
        return
    print(f"{event.type}\\t{event.detail1}\\t{name}", flush=True)
for kind in sys.argv[1:]:
    pyatspi.Registry.registerEventListener(show, kind)
print("listening", flush=True)
pyatspi.Registry.start()
`;

class Bus {
  // Listens for the sensitive state's changes: a button made ready.
  static async listen(env) {
    const bus = new Bus();
    const listener = start('/usr/bin/python3', ['-c', BUS_LISTENER, 'object:state-changed:sensitive'],
      { env, stdio: ['ignore', 'pipe', 'ignore'] });
    let rest = '';
    listener.stdout.on('data', (data) => {
      const lines = (rest + data).split('\n');
      rest = lines.pop();
      bus.events.push(...lines.map((line) => {
        const [type, detail, name] = line.split('\t');
        return { type, detail: Number(detail), name };
      }));
    });
    await bus.seen(0, ({ type }) => type === 'listening', 10000, 'the bus listener did not start');
    return bus;
  }
  constructor() {
    this.events = [];
  }
  // The events so far, for seen().
  size() {
    return this.events.length;
  }
  // Waits until an event from the `from`th on passes `test`, for `limit` ms.
  async seen(from, test, limit, failure) {
    for (const deadline = Date.now() + limit; !this.events.slice(from).some(test); await sleep(50)) {
      if (Date.now() > deadline) throw new Error(failure);
    }
  }
}
// A button by its name alone: the role's name differs between AT-SPI
// versions ("push button" in Debian 12's, "button" in 13's).
const madeReady = (button) => ({ type, detail, name }) =>
  type === 'object:state-changed:sensitive' && detail === 1 && name === button;

// ---- The checks -----------------------------------------------------------------

function count(spoken, text) {
  return spoken.filter((utterance) => said(utterance, text)).length;
}

function checkStep(label, spoken, once, gone, failures) {
  for (const text of once) {
    const times = count(spoken, text);
    if (times !== 1) failures.push(`${label}: ${show(text)} spoken ${times} times, not once`);
  }
  for (const text of gone) {
    const times = count(spoken, text);
    if (times !== 0) failures.push(`${label}: ${show(text)} spoken again (${times} times)`);
  }
  for (const utterance of spoken) {
    if (utterance === LOG_NAME) failures.push(`${label}: the log's name spoken alone`);
  }
}

// Whether the page's name (its title begins with its heading) or heading was heard.
const nameHeard = (spoken) => spoken.some((utterance) => utterance.includes(HEADING));
// How often Orca said the answer field (its name, then its role).
const fieldSaid = (spoken) => spoken.filter((utterance) => utterance.startsWith(`${FIELD_NAME} `)).length;

// At load: the page's name or heading, and the first prompt as part of the
// focused field, said once with it (its description), never by the log.
// Orca 48 handles focus events before older ones: when those of the address
// bar take its focus back there, it says the field, and the prompt with it,
// a second time once the page has loaded.
// Where Orca took the field in silently (TAKEN_SILENTLY), only the first,
// never by the log, holds.
function checkOpening(label, spoken, failures, silently) {
  if (spoken.some((utterance) => utterance.startsWith(`${LOG_NAME} `) && said(utterance, MENU))) {
    failures.push(`${label}: the log said ${show(MENU)}`);
  }
  if (silently) return;
  const prompts = count(spoken, MENU);
  if (prompts === 0 || prompts > fieldSaid(spoken)) {
    failures.push(`${label}: ${show(MENU)} spoken ${prompts} times, with the field ${fieldSaid(spoken)} times`);
  }
  if (!nameHeard(spoken)) failures.push(`${label}: neither the page's name nor its heading is heard before the first answer`);
  if (count(spoken, READER_HINT) === 0) failures.push(`${label}: the way into the field is not heard`);
}

// Asks a browser to quit (SIGTERM, on which Firefox and Chromium close
// their windows and end) and waits until it has; what is left is ended.
async function quit(browserProcess) {
  if (browserProcess.exitCode === null) {
    const ended = new Promise((resolve) => browserProcess.once('exit', resolve));
    browserProcess.kill('SIGTERM');
    await Promise.race([ended, sleep(START_MS)]);
  }
  await end([browserProcess]);
}

function xdotool(env, ...args) {
  childProcess.execFileSync('xdotool', args, { env, stdio: 'ignore' });
}

// A copy of the site whose page takes the focus only once the screen reader
// has taken in its load, as where the browser starts on the address or the
// machine is busy: a script before page.js holds back every focus() until
// the page has loaded and the test's server answers for RELEASE, which the
// test holds back until Orca has handled the load.
const RELEASE = 'focus-release.txt';
const LATE_FOCUS = `'use strict';
const focus = HTMLElement.prototype.focus;
const released = new Promise((resolve) => addEventListener('load', resolve, { once: true }))
  .then(() => fetch('${RELEASE}'));
HTMLElement.prototype.focus = function heldBack(...args) {
  released.then(() => focus.apply(this, args));
};
`;
function lateFocusSite(site, folder) {
  fs.cpSync(site, folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'late-focus.js'), LATE_FOCUS);
  fs.writeFileSync(path.join(folder, RELEASE), '');
  const page = path.join(folder, 'index.html');
  const html = fs.readFileSync(page, 'utf8');
  if (!html.includes('<script src="page.js">')) throw new Error('the page has no <script src="page.js"> to precede');
  fs.writeFileSync(page, html.replace('<script src="page.js">', '<script src="late-focus.js"></script>\n<script src="page.js">'));
  return folder;
}
// Orca's log once it has handled the end of the page's load (its busy
// state gone), where it says the load and chooses how to present the page:
// the event taken from Orca's queue, then the end of its handling, as Orca
// 43 and Orca 48 write them.
const LOAD_HANDLED = new RegExp(`Dequeued object:state-changed:busy (?:for )?\\[document web(?: \\| |: ')${HEADING}`
  + '[^\\n]*\\(0, ?0, ?0\\)[\\s\\S]*?\\^{5} (?:PROCESS|FINISHED PRIORITY-\\d) OBJECT EVENT object:state-changed:busy \\^{5}',
'i');

// One run of the whole test, with Orca in a locale: what failed. What Orca
// says goes into `transcript` as it is heard, and with Orca's log to OUT_DIR;
// the loads that left Orca in browse mode go into `loads.browseMode`, those
// where it took the field in silently into `loads.takenSilently`.
async function listen(browser, site, out, locale, transcript, loads) {
  fs.mkdirSync(out, { recursive: true });
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-reader-'));
  const server = await serveSite(site);
  const lateServer = await serveSite(lateFocusSite(site, path.join(root, 'late-focus-site')));
  // The site again, on an address of its own for the browser started on it:
  // a first visit, as a link to a page not seen before.
  const linkServer = await serveSite(site);
  const failures = [];
  try {
    const { profile, linkProfile, speechSettings, env } = makeHome(root, locale);
    env.DISPLAY = await startDisplay(start);
    env.DBUS_SESSION_BUS_ADDRESS = await startSessionBus(env);
    await startSpeech(env, speechSettings, root);
    const speech = new Speech(path.join(root, 'orca.log'));
    const isolation = isolated() ? `${ISOLATION.join(' ')} ` : '';
    const orca = start('script', ['-qfec', `exec ${isolation}orca --debug-file /dev/tty`, speech.file], { env });
    const ready = await speech.after(0, { limit: START_MS, over: () => orca.exitCode !== null });
    // Orca ends at once where another Orca of this user runs, and says why.
    if (orca.exitCode !== null) throw new Error(`Orca ended as it started:\n${speech.tail()}`);
    if (ready.length === 0) throw new Error(`Orca said nothing; its log is ${path.join(out, 'orca.log')}`);
    const bus = await Bus.listen(env);
    const greeting = orcaMessage('Screen reader on.', env);
    if (!ready.includes(greeting)) failures.push(`at start: Orca did not say ${show(greeting)} in ${locale}`);

    // The page, opened as a person opens it: the address put into the address
    // bar of a browser that is already open and has been announced. (A page that loads while
    // its window is still being shown comes before Orca follows that window,
    // and what it says then is lost to Orca, not to the page.) Its first
    // prompt is the load's end.
    const before = speech.utterances().length;
    let browserProcess = start(BROWSERS[browser].command, BROWSERS[browser].args(profile, 'about:blank'), { env });
    if ((await speech.after(before, { limit: START_MS })).length === 0) throw new Error(`Orca said nothing of ${browser}`);

    // A keystroke after the text typed before it: its speech ends once all
    // of step.once and step.until is said (or step.instead() holds), or at
    // the step's limit; what it must make Orca say once (step.once), and not
    // at all (gone).
    // After an answer, nothing said before is said again: no earlier
    // prompt (step.before), no line of the banner.
    let busFrom = 0;
    async function press(label, step, gone = []) {
      if (step.before) gone = [...gone, ...step.before, ...BANNER_LINES];
      if (step.ready) {
        await bus.seen(busFrom, madeReady(step.ready), STEP_MS, `${label}: ${step.ready} never turned ready`);
      }
      if (step.type) xdotool(env, 'type', '--delay', '80', step.type);
      await sleep(500); // the typed characters' echo is no part of the step
      const from = speech.utterances().length;
      busFrom = bus.size();
      const log = speech.size();
      const heard = (all) => (step.instead && step.instead()) ||
        [...step.once, ...(step.until || [])].every((text) => count(all, text) > 0);
      xdotool(env, 'key', step.key);
      if (step.whilePressed) await step.whilePressed({ log });
      const spoken = await speech.after(from, { until: heard, limit: step.limit || STEP_MS });
      transcript.push(`== ${label}`, ...spoken);
      checkStep(label, spoken, step.once, gone, failures);
      return spoken;
    }

    // The address is pasted, as xdotool now and then drops a character it
    // types with Shift (the colons), and Firefox then opens no page. xclip
    // holds the clipboard from the moment it answers for it until another
    // program takes it.
    async function toClipboard(text) {
      const clipboard = start('xclip', ['-quiet', '-selection', 'clipboard'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      clipboard.stdin.end(text);
      const pasted = () => childProcess.spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env, encoding: 'utf8' })
        .stdout;
      for (let waited = 0; pasted() !== text; waited += 50) {
        if (waited > 10000) throw new Error('xclip did not take the clipboard');
        await sleep(50);
      }
    }
    const [firstAnswer] = RUNS[0].steps;
    // Orca's words for its modes, each said alone as Orca enters it (the way
    // into the field names them too): the last one said is the mode Orca is
    // in. Orca 43 says none where it stays in browse mode from the load.
    const focusMode = orcaMessage('Focus mode', env);
    const modes = [focusMode, orcaMessage('Browse mode', env)];
    const keysPassBrowseMode = KEYS_PASS_BROWSE_MODE(orcaVersion(), browser);
    // A load's opening checked, then its first answer typed. Orca may stay
    // in browse mode where it took in the load first, as it does with the
    // focus held back and now and then on a busy machine: the way into the
    // field that the page gives, E (Orca's next entry) and then focus mode
    // (Orca+A), brings the field back in focus mode. Orca 48 with Firefox in
    // that browse mode hands the keys typed on to the field as well (here
    // "2" gave "No more headings at level 2." and went into the field; E and
    // A went in too): there the answer is typed as it comes.
    // Whether Orca took the field in silently at the load whose log begins
    // at byte `loadLog`: its opening will not come.
    const takenSilently = (loadLog) => () => speech.shows(loadLog, TAKEN_SILENTLY);
    // Where Orca took the field in silently, the status line says how to
    // hear the question again (Orca may have said it, or not: it can come
    // before Orca attends to the page), and the test does so, in focus mode
    // (after the way in, where Orca stayed in browse mode: Tab and Shift+Tab
    // there start from where Orca's reading of the page has got to): the
    // focus leaves the field and comes back to it, named by the question.
    async function firstAnswerAfter(label, spoken, loadLog) {
      const silently = takenSilently(loadLog)() && fieldSaid(spoken) === 0;
      checkOpening(label, spoken, failures, silently);
      const inBrowseMode = spoken.filter((utterance) => modes.includes(utterance)).at(-1) !== focusMode;
      if (inBrowseMode) loads.browseMode.push(label);
      let sinceLoad = spoken;
      if (inBrowseMode && !keysPassBrowseMode) {
        sinceLoad = [...sinceLoad, ...await press(`${label}, in browse mode: E`, { key: 'e', once: [] })];
        const toggled = await press(`${label}, in browse mode: Orca+A`, { key: 'Insert+a', once: [] });
        if (!toggled.includes(focusMode)) failures.push(`${label}: Orca+A did not bring ${show(focusMode)}`);
      }
      if (silently) {
        loads.takenSilently.push(count(spoken, RUNNING) > 0 ? label : `${label}, the status line not heard either`);
        sinceLoad = [...sinceLoad, ...await press(`${label}, taken in silently: Tab`, { key: 'Tab', once: [] })];
        sinceLoad = [...sinceLoad,
          ...await press(`${label}, taken in silently: Shift+Tab`, { key: 'shift+Tab', once: [MENU] })];
        if (!nameHeard(sinceLoad)) failures.push(`${label}: neither the page's name nor its heading is heard, Tab and Shift+Tab done`);
      }
      await press(`${label}, ${firstAnswer.type} then ${firstAnswer.key}`, firstAnswer);
    }
    for (let load = 1; load <= LOADS; load++) {
      const late = LATE_LOADS.includes(load);
      const label = `load ${load}${late ? ', the focus after the load' : ''}`;
      await toClipboard(`${(late ? lateServer : server).origin}/`);
      xdotool(env, 'key', 'ctrl+l');
      xdotool(env, 'key', 'ctrl+v');
      const release = late ? lateServer.hold(RELEASE) : null;
      const loadLog = speech.size();
      const spoken = await press(label, { key: 'Return', once: [], until: [MENU], instead: takenSilently(loadLog),
        limit: START_MS,
        whilePressed: release && (async ({ log }) => {
          await speech.logged(log, LOAD_HANDLED, START_MS);
          release();
        }) });
      await firstAnswerAfter(label, spoken, loadLog);
    }
    // Then as a link in another program opens it: the browser started on
    // the address. The one before is asked to quit, as a user quits it:
    // killed, its tabs would crash first and the next start would say so.
    await quit(browserProcess);
    const label = `load ${LOADS + 1}, the browser started on the address`;
    const from = speech.utterances().length;
    const loadLog = speech.size();
    browserProcess = start(BROWSERS[browser].command, BROWSERS[browser].args(linkProfile, `${linkServer.origin}/`), { env });
    const spoken = await speech.after(from, { until: (all) => count(all, MENU) > 0 || takenSilently(loadLog)(),
      limit: START_MS });
    transcript.push(`== ${label}`, ...spoken);
    await firstAnswerAfter(label, spoken, loadLog);

    for (const run of RUNS) {
      for (const step of run === RUNS[0] ? run.steps.slice(1) : run.steps) {
        await press(`${run.name}, ${step.type ? `${step.type} then ` : ''}${step.key}`, step,
          step.once.includes(ENDED) ? [run.result] : []);
      }
    }
  } catch (error) {
    // What failed before the run stopped is kept with why it stopped.
    failures.push(`stopped: ${error.message}`);
  } finally {
    await endAll();
    server.stop();
    lateServer.stop();
    linkServer.stop();
    fs.writeFileSync(path.join(out, 'screen-reader.txt'),
      `${transcript.map((line) => line.replace(/\n/g, ' ⏎ ')).join('\n')}\n`);
    for (const log of ['orca.log', 'speech-dispatcher.log']) {
      if (fs.existsSync(path.join(root, log))) fs.copyFileSync(path.join(root, log), path.join(out, log));
    }
    fs.rmSync(root, { recursive: true, force: true });
  }
  console.log(`What Orca said in ${locale}, by keystroke (${path.join(out, 'screen-reader.txt')}):`);
  console.log(fs.readFileSync(path.join(out, 'screen-reader.txt'), 'utf8'));
  return failures;
}

async function main() {
  const browser = process.argv[2];
  // For the build: whether Orca gets a PID namespace of its own here.
  if (browser === '--can-isolate') return isolated() ? 0 : 1;
  const [site, out] = process.argv.slice(3).map((name) => path.resolve(name));
  if (!BROWSERS[browser]) throw new Error(`no browser named ${browser}; the browsers: ${Object.keys(BROWSERS)}`);
  const missing = missingTools([BROWSERS[browser].command]);
  if (missing.length > 0) {
    console.log(`missing ${missing.join(' ')}`);
    return process.env.QUORVANE_REQUIRE_ALL === '1' ? 1 : 77;
  }
  // How the first answer went in where Orca stayed in browse mode.
  const wayIn = KEYS_PASS_BROWSE_MODE(orcaVersion(), browser) ? 'typed as it came, as this Orca hands typed keys on '
    + 'to the field too' : 'after E and Orca+A, which brought focus mode';
  let failed = false;
  let takenSilently = 0;
  for (const locale of LOCALES) {
    const folder = locale === LOCALES[0] ? out : path.join(out, locale);
    // Orca or the page may stop answering: the locale's run has a deadline,
    // and its failure says what was heard last.
    const transcript = [];
    const loads = { browseMode: [], takenSilently: [] };
    let timer;
    const deadline = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${browser}, ${locale}: no end within ${LOCALE_MS / 1000} s; ` +
        `heard last:\n${transcript.slice(-8).join('\n')}`)), LOCALE_MS);
    });
    const heard = await Promise.race([listen(browser, site, folder, locale, transcript, loads), deadline]);
    clearTimeout(timer);
    const named = (list) => (list.length ? ` (${list.join('; ')})` : '');
    console.log(`${locale}: ${loads.browseMode.length} of ${LOADS + 1} loads (${LATE_LOADS.length} with the focus after ` +
      `the load) left Orca in browse mode${named(loads.browseMode)}${loads.browseMode.length ? `: the answer ${wayIn}` : ''}`);
    if (loads.takenSilently.length > 0) {
      console.log(`${locale}: at ${loads.takenSilently.length} of ${LOADS + 1} loads${named(loads.takenSilently)} Orca ` +
        'took the field in without a word, a fault of its own (TAKEN_SILENTLY): nothing of the opening was heard ' +
        'there, and the first prompt came after Tab and Shift+Tab, as the status line says');
    }
    takenSilently += loads.takenSilently.length;
    const failures = heard.map((failure) => `${locale}: ${failure}`);
    if (failures.length > 0) console.log(failures.map((failure) => `FAIL ${failure}`).join('\n'));
    failed = failed || failures.length > 0;
  }
  if (failed) return 1;
  const except = takenSilently ? ` but the ${takenSilently} named above, where Orca took the field in silently and ` +
    'the first prompt came after Tab and Shift+Tab' : '';
  console.log(`ok   read aloud in ${browser}, in ${LOCALES.join(' and ')}: at each of the ${LOADS + 1} loads in each${except} (the address ` +
    `pasted, the focus after the load at loads ${LATE_LOADS.join(' and ')}, the browser started on the address at the ` +
    'last) the page\'s name, the first prompt and the way into the field with the focused field, and the first answer ' +
    `typed in it (where Orca stayed in browse mode, ${wayIn}); each prompt once, the result once, the ` +
    'end of each run once, nothing said before said again after an answer');
  return 0;
}

main().then((status) => process.exit(status), async (error) => {
  await endAll();
  console.error(error);
  process.exit(1);
});
