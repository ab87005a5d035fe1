// The page test's one view of a browser, whatever drives it: Playwright for
// Chromium and Firefox, WebDriver (webkit_driver.js) for WebKitGTK, which
// Playwright cannot drive in Debian's build. The page's checks are written
// once, against the few acts below: open a page at a size, type, press a key
// or a chord, click or tap a button by its label, run a function in the
// page, resize, take a screenshot. NOT_POSSIBLE is the one table of what an
// engine's driver cannot do, and why; a check runs wherever what it needs is
// possible. What a driver finds it cannot do only once it tries (a colour
// scheme the engine ignores) it throws as NotPossible; what it can do only
// in part (a phone's size without a phone's viewport) it notes in `caveats`
// of the browser, for the check's verdict.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { engine, startDisplay } = require('./web_browser.js');
const { MINIBROWSER, KEYS, Session } = require('./webkit_driver.js');
const { start, endAll } = require('./processes.js');

const NOT_POSSIBLE = {
  chromium: {},
  firefox: {
    touch: 'WebDriver BiDi emulates no touch screen; the phones are clicked',
    'phone viewport': 'desktop Firefox has no phone viewport (it ignores the viewport meta tag): '
      + 'a window of the phone\'s size',
  },
  webkit: {
    touch: 'WebKitGTK emulates no touch screen; the phones are clicked',
    'phone viewport': 'WebKitGTK has no phone viewport: a window of the phone\'s size',
    'inserted text': 'WebDriver inserts no text, it types keys',
    tab: 'Tab takes the focus out of MiniBrowser\'s page',
    'browser keys': 'F5 reloads MiniBrowser, Ctrl+F opens its find bar',
    clipboard: 'WebDriver has no clipboard',
    'colour scheme': 'WebDriver sets no colour scheme',
    'forced colours': 'WebDriver sets no forced colours',
    console: 'classic WebDriver reads no console',
    requests: 'classic WebDriver sees no requests',
    'aria snapshot': 'the ARIA snapshot is Playwright\'s',
  },
};

// What a driver says of a function run in a page that is being replaced (a
// reload, say): the function never ran to its end, and the next page has
// not been read.
const PAGE_REPLACED = /Execution context was destroyed|no such frame/;

// A check that meets this can be made nowhere in this engine: its cell says
// not possible, and why.
class NotPossible extends Error {}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Playwright: Chromium and Firefox ------------------------------------------

class PlaywrightPage {
  constructor(browser, context, page) {
    this.browser = browser;
    this.context = context;
    this.page = page;
    this.shooting = false;
  }
  go(url) {
    return this.page.goto(url);
  }
  // Navigates without waiting for anything of the page.
  goNow(url) {
    return this.page.goto(url, { waitUntil: 'commit' });
  }
  run(pageFunction, argument) {
    return this.page.evaluate(pageFunction, argument);
  }
  runScript(source) {
    return this.page.evaluate(source);
  }
  type(text) {
    return this.page.keyboard.type(text);
  }
  press(key) {
    return this.page.keyboard.press(key);
  }
  insertText(text) {
    return this.page.keyboard.insertText(text);
  }
  async button(label) {
    const button = this.page.getByRole('button', { name: label, exact: true });
    await (this.browser.touch ? button.tap() : button.click());
  }
  async element(selector) {
    const element = this.page.locator(selector);
    await (this.browser.touch ? element.tap() : element.click());
  }
  resize(width, height) {
    return this.page.setViewportSize({ width, height });
  }
  // Playwright's media emulation reaches Firefox ESR's pages by WebDriver
  // BiDi, which ignores it: the page's own media query tells.
  async colourScheme(scheme) {
    await this.page.emulateMedia({ colorScheme: scheme });
    await this.honoured(`(prefers-color-scheme: ${scheme})`, `${this.browser.name} ignores the colour scheme Playwright sets`);
  }
  async forcedColours() {
    await this.page.emulateMedia({ forcedColors: 'active' });
    await this.honoured('(forced-colors: active)', `${this.browser.name} ignores the forced colours Playwright sets`);
  }
  async honoured(query, why) {
    if (!(await this.page.evaluate((wanted) => matchMedia(wanted).matches, query))) throw new NotPossible(why);
  }
  ariaSnapshot() {
    return this.page.locator('body').ariaSnapshot();
  }
  title() {
    return this.page.title();
  }
  screenshot(file) {
    return this.page.screenshot({ path: file });
  }
  close() {
    return this.context.close();
  }
}

// For a screenshot in Firefox, Playwright adds a style element of its own,
// "body {}", for a moment. The page's content policy blocks it, and Firefox
// reports that as the page's error, naming the hash that would allow it: by
// that hash the report is the tool's, not the page's.
const PLAYWRIGHT_STYLE = `'sha256-${crypto.createHash('sha256').update('body {}').digest('base64')}'`;

class PlaywrightBrowser {
  static async open(name) {
    const { type, executable, options } = engine(name);
    if (!fs.existsSync(executable)) return { missing: `no ${name} at ${executable}` };
    const browser = new PlaywrightBrowser(name, await type.launch(options));
    return { browser };
  }
  constructor(name, browser) {
    this.name = name;
    this.browser = browser;
    this.errors = []; // console errors, content-policy violations, unused preloads
    this.outside = []; // requests to anywhere but the site
    this.caveats = new Set(); // what the check in progress got only in part
    this.contexts = new Set(); // the pages open, each in a profile of its own
  }
  // A page of its own (a fresh profile), at a size; a phone's has a touch
  // screen where the driver emulates one. Service workers are blocked but
  // where a check asks for one. Console errors about the file named
  // `missing` are the check's doing: it serves none.
  async page({ width = 800, height = 700, phone = false, worker = false, missing = null } = {}) {
    this.touch = phone && !NOT_POSSIBLE[this.name].touch;
    if (phone && NOT_POSSIBLE[this.name]['phone viewport']) this.caveats.add(NOT_POSSIBLE[this.name]['phone viewport']);
    const context = await this.browser.newContext({ viewport: { width, height },
      ...(phone ? { hasTouch: true, isMobile: true } : {}), serviceWorkers: worker ? 'allow' : 'block' });
    this.contexts.add(context);
    context.on('close', () => this.contexts.delete(context));
    const page = await context.newPage();
    const wrapped = new PlaywrightPage(this, context, page);
    const record = (text) => {
      if (!text.includes(PLAYWRIGHT_STYLE) && !(missing && text.includes(missing))) this.errors.push(text);
    };
    page.on('pageerror', (error) => record(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error' || /preload/i.test(message.text())) {
        record(`${message.text()} (${message.location().url})`);
      }
    });
    // The test's servers are on the loopback address.
    page.on('request', (request) => {
      if (!/^(http:\/\/127\.0\.0\.1:|data:|blob:|about:)/.test(request.url())) this.outside.push(request.url());
    });
    return wrapped;
  }
  // Closes the pages a check left open, when it failed, say.
  async closePages() {
    await Promise.all([...this.contexts].map((context) => context.close()));
  }
  close() {
    return this.browser.close();
  }
}

// ---- WebDriver: WebKitGTK ---------------------------------------------------------

// WebDriver's key codes for Playwright's key names.
const WEBDRIVER_KEYS = { ...KEYS, Tab: '\uE004', PageUp: '\uE00E', PageDown: '\uE00F', ArrowLeft: '\uE012', F5: '\uE035' };

class WebKitPage {
  constructor(browser) {
    this.browser = browser;
    this.session = browser.session;
  }
  go(url) {
    return this.session.go(url);
  }
  goNow(url) {
    return this.session.run('location.href = arguments[0]', url);
  }
  // The function's source runs in the page; what it returns, or settles to,
  // comes back.
  run(pageFunction, argument) {
    return this.session.send('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve((${pageFunction})(arguments[0])).then(done, (error) => done({ pageError: String(error) }));`,
      args: [argument === undefined ? null : argument] }).then((value) => {
      if (value && value.pageError) throw new Error(value.pageError);
      return value;
    });
  }
  runScript(source) {
    return this.session.run(source);
  }
  type(text) {
    return this.session.keys(text);
  }
  // A key, or a chord such as Control+D, by Playwright's names.
  press(key) {
    const keys = key === '+' ? ['+'] : key.split('+').map((name) => WEBDRIVER_KEYS[name] || name.toLowerCase());
    return this.session.chord(...keys);
  }
  insertText(text) {
    return this.session.keys(text);
  }
  button(label) {
    return this.session.click(label);
  }
  element(selector) {
    return this.session.clickOn(selector);
  }
  // Resizes the window and waits until the page has the new size.
  async resize(width, height) {
    await this.session.window(width, height);
    for (let tries = 0; tries < 100; tries++) {
      const [innerWidth, innerHeight] = await this.session.run('return [innerWidth, innerHeight]');
      if (innerWidth === width && innerHeight === height) return;
      await sleep(50);
    }
    throw new Error(`the page never took ${width}×${height}`);
  }
  title() {
    return this.session.run('return document.title');
  }
  screenshot(file) {
    return this.session.screenshot(file);
  }
  // Its browser ends with it, unless a newer page has ended it already.
  async close() {
    if (this.browser.session === this.session) await this.browser.closePages();
  }
}

class WebKitBrowser {
  static async open() {
    const missing = ['WebKitWebDriver', 'Xvfb', 'xdotool'].filter((tool) =>
      !(process.env.PATH || '').split(':').some((dir) => fs.existsSync(path.join(dir, tool))));
    if (!MINIBROWSER) missing.push('MiniBrowser');
    if (missing.length > 0) return { missing: `missing ${missing.join(' ')}` };
    return { browser: new WebKitBrowser(await startDisplay(start)) };
  }
  constructor(display) {
    this.name = 'webkit';
    this.display = display;
    this.session = null;
    this.config = null;
    this.errors = [];
    this.outside = [];
    this.caveats = new Set();
    this.touch = false;
  }
  // A page of its own: MiniBrowser keeps its profile, service workers
  // included, for as long as it runs, so each page is a browser started
  // afresh on a profile of its own, and the one before it ends.
  async page({ width = 800, height = 700, phone = false } = {}) {
    if (phone) this.caveats.add(NOT_POSSIBLE.webkit['phone viewport']);
    await this.closePages();
    this.config = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-webkit-'));
    this.session = await Session.open(this.display, this.config);
    const page = new WebKitPage(this);
    await page.resize(width, height);
    return page;
  }
  async closePages() {
    if (this.session) await this.session.close();
    if (this.config) fs.rmSync(this.config, { recursive: true, force: true });
    this.session = this.config = null;
  }
  async close() {
    await this.closePages();
    await endAll();
  }
}

// Opens the named engine's browser: { browser } or, where it is not
// installed, { missing: why }.
function openBrowser(name) {
  return name === 'webkit' ? WebKitBrowser.open() : PlaywrightBrowser.open(name);
}

module.exports = { NOT_POSSIBLE, NotPossible, PAGE_REPLACED, openBrowser, endAll };
