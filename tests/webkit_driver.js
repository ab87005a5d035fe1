// WebKitGTK's MiniBrowser driven by WebKitWebDriver, which speaks classic
// W3C WebDriver over HTTP: Playwright cannot drive Debian's WebKit. A session
// starts the driver and a browser of its own, on the X server it is given
// (MiniBrowser has no headless mode), with a fresh profile, and offers the
// few commands the page's WebKit test and the bench use. Its processes are
// started and ended by tests/processes.js.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { check } = require('./web_cases.js');
const { start, end } = require('./processes.js');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// MiniBrowser's path differs between Debian's WebKitGTK packages.
const MINIBROWSER = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
  '/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser'].find((file) => fs.existsSync(file));
const KEYS = { Enter: '\uE007', Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Meta: '\uE03D', Backspace: '\uE003' };

// A port no one listens on now, as the system picks one.
function freePort() {
  return new Promise((resolve) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// ---- WebDriver --------------------------------------------------------------------

// MiniBrowser's toolbar keeps its window about 450 px wide at GTK's usual
// style. A style of tiny text and no padding lets it be as narrow as a
// phone; the page's own text is the page's style, not GTK's.
function narrowToolbar(config) {
  const style = '* { font-size: 4px; padding: 0; margin: 0; min-width: 0; min-height: 0; border-width: 0; }\n';
  for (const gtk of ['gtk-3.0', 'gtk-4.0']) {
    fs.mkdirSync(path.join(config, gtk), { recursive: true });
    fs.writeFileSync(path.join(config, gtk, 'gtk.css'), style);
  }
}

// One session of WebKitWebDriver, with the few commands the checks use.
class Session {
  // MiniBrowser starts with its profile's style in XDG_CONFIG_HOME=config,
  // and with these capabilities too (pageLoadStrategy, say).
  static async open(display, config, capabilities = {}) {
    const port = await freePort();
    narrowToolbar(config);
    const driver = start('WebKitWebDriver', [`--port=${port}`],
      { env: { ...process.env, DISPLAY: display, XDG_CONFIG_HOME: config } });
    const base = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; tries++) {
      try {
        const session = new Session(base, '', driver, display);
        const { sessionId } = await session.send('POST', '/session', { capabilities: { alwaysMatch: {
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] }, ...capabilities } } });
        session.prefix = `/session/${sessionId}`;
        return session;
      } catch (error) {
        // Until the driver listens, fetch() is refused; any other error is
        // the driver's answer.
        if (error.cause?.code !== 'ECONNREFUSED' || tries > 100) throw error;
        await sleep(100);
      }
    }
  }

  constructor(base, prefix, driver, display) {
    this.base = base;
    this.prefix = prefix;
    this.driver = driver;
    this.display = display;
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
  // Runs an async function in the page (its source, called with no
  // arguments) and returns what it settles to.
  runAsync(pageFunction) {
    return this.send('POST', '/execute/async', {
      script: `(${pageFunction})().then(arguments[arguments.length - 1])`, args: [] });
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
  // A click on the element that the CSS selector finds first.
  async clickOn(selector) {
    const found = await this.send('POST', '/element', { using: 'css selector', value: selector });
    await this.send('POST', `/element/${Object.values(found)[0]}/click`, {});
  }
  // Makes the page's viewport, not the window, this size: the window is
  // larger by the toolbar. On an X server with no window manager the first
  // resize takes the keyboard focus from the window, and the page then has
  // none (document.hasFocus() is false; WebKitGTK 2.54 fires no focus events
  // in it): the window is given the focus again, as a window manager would.
  async window(width, height) {
    const [outerWidth, outerHeight, innerWidth, innerHeight] =
      await this.run('return [outerWidth, outerHeight, innerWidth, innerHeight]');
    await this.send('POST', '/window/rect',
      { width: width + outerWidth - innerWidth, height: height + outerHeight - innerHeight });
    const env = { ...process.env, DISPLAY: this.display };
    for (const id of childProcess.execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'MiniBrowser'],
      { env, encoding: 'utf8' }).split('\n').filter(Boolean)) {
      childProcess.execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
    }
  }
  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.send('GET', '/screenshot'), 'base64'));
  }
  // Ends the session, then its driver and browser.
  async close() {
    await this.send('DELETE', '', undefined).catch(() => {});
    await end([this.driver]);
  }
}

module.exports = { MINIBROWSER, KEYS, Session };
