// The page plays the terminal for the program (src/platform/web.cpp): it
// shows what the program writes, in GBK, and keeps a line discipline like a
// terminal's: typed characters are echoed, Backspace takes back the last one,
// Enter hands the line to the program (as GBK bytes with a line break), and
// Ctrl+D on an empty line ends the input. At the closing pause one key ends
// the run; it is not echoed, and what was typed ahead is not taken for it.
// When the run is over the page says so, and Enter or the button starts a
// fresh one below it.
//
// Keys come from the keyboard (through the terminal) or, on touch screens,
// from the keypad under it; both go through the same handler. Screen readers
// get the dialogue from a log beside the terminal, a line at a time, and each
// result from the status line.
'use strict';

(() => {
  const status = document.getElementById('status');
  const restart = document.getElementById('restart');
  // A fine pointer stands for a keyboard: only there do Enter and Ctrl+D help.
  const hasKeyboard = matchMedia('(pointer: fine)').matches;

  Terminal.strings.promptLabel = '终端输入：在此输入回答';
  const terminal = new Terminal({
    convertEol: true, // the program ends lines with LF alone
    cursorBlink: true,
    fontSize: 16,
    fontFamily: '"Noto Sans Mono CJK SC", "Sarasa Mono SC", monospace',
    scrollback: 1000,
  });
  const fit = new FitAddon.FitAddon();
  terminal.loadAddon(fit);
  terminal.open(document.getElementById('terminal'));
  fit.fit();
  window.addEventListener('resize', () => fit.fit());
  // Phones offer their digit keyboard; the keypad has the operators.
  terminal.textarea.setAttribute('inputmode', 'decimal');
  // Tab and Shift+Tab move the focus on, as everywhere else on the page.
  terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  // ---- GBK ----------------------------------------------------------------

  // Browsers decode GBK but do not encode it: the table for typed characters
  // is the decoder's read backwards, built once, when the first character
  // beyond ASCII is typed.
  let encoding = null;
  function gbkTable() {
    if (encoding) return encoding;
    encoding = new Map();
    const decoder = new TextDecoder('gbk');
    const pair = new Uint8Array(2);
    for (let lead = 0x81; lead <= 0xfe; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail === 0x7f) continue;
        pair[0] = lead;
        pair[1] = trail;
        const character = decoder.decode(pair);
        if (character.length === 1 && character !== '\ufffd' && !encoding.has(character)) {
          encoding.set(character, [lead, trail]);
        }
      }
    }
    return encoding;
  }

  // A character GBK lacks is typed as "?".
  function toGbk(text) {
    const bytes = [];
    for (const character of text) {
      const code = character.codePointAt(0);
      if (code < 0x80) bytes.push(code);
      else bytes.push(...(gbkTable().get(character) || [0x3f]));
    }
    return new Uint8Array(bytes);
  }

  // ---- What the terminal shows ----------------------------------------------

  // The terminal parses what it is given later, in its own time, and calls
  // back once it has. Text goes to it at once, in order; an item may also be
  // told where its text starts (`drawnAt`). An erase is made (`make`) from
  // where earlier characters were drawn, so it waits until the terminal has
  // caught up, and whatever comes after it waits behind it.
  const heldBack = [];
  let holding = false;
  function show(item) {
    if (holding) {
      heldBack.push(item);
    } else if (item.make) {
      holding = true;
      terminal.write('', () => {
        terminal.write(item.make());
        holding = false;
        for (const later of heldBack.splice(0)) show(later);
      });
    } else {
      if (item.drawnAt) terminal.write('', () => item.drawnAt(cursorSpot()));
      terminal.write(item.text);
    }
  }

  // Where the next character will be drawn, as column and line of the whole
  // buffer (scrolled-off lines included). After the last column the terminal
  // waits to wrap: the next character starts the following line.
  function cursorSpot() {
    const buffer = terminal.buffer.active;
    const line = buffer.baseY + buffer.cursorY;
    return buffer.cursorX >= terminal.cols ? { column: 0, line: line + 1 } : { column: buffer.cursorX, line };
  }

  // Moves the cursor back to a spot and erases everything after it, the rows
  // a long line wrapped onto among them.
  function eraseFrom(spot) {
    const row = Math.max(0, spot.line - terminal.buffer.active.baseY);
    return `\x1b[${row + 1};${spot.column + 1}H\x1b[J`;
  }

  // ---- For screen readers ---------------------------------------------------

  // The terminal's rows are hidden from assistive technology (its own
  // screen-reader mode would drop text that phone keyboards insert), so a log
  // out of sight holds the dialogue instead: a prompt as soon as it is shown,
  // with the answer added when Enter hands it over; each line of output. Its
  // oldest lines go once it holds enough to read back.
  const log = document.getElementById('log');
  const LOG_LINES = 200;
  let openLogLine = null; // the paragraph of the line not yet ended

  function addToLog(text) {
    text.split('\n').forEach((part, index) => {
      if (index > 0) openLogLine = null;
      if (part === '') return;
      if (!openLogLine) {
        openLogLine = log.appendChild(document.createElement('p'));
        if (log.childElementCount > LOG_LINES) log.firstElementChild.remove();
      }
      openLogLine.textContent += part;
    });
  }

  // ---- One run --------------------------------------------------------------

  let run = null; // the state of the run in progress, null between runs
  let ranBefore = false; // a finished run is on the screen
  // Enter starts a new run only from this time on: not at once after a run
  // ends (a second press meant for the pause), nor after a failed load.
  let enterStartsFrom = Infinity;
  const RESTART_GUARD_MS = 700;

  function newRun() {
    return {
      line: [], // the line being typed: each character and where it was drawn
      lines: [], // finished lines the program has not asked for yet
      inputEnded: false,
      waitingRead: null, // settles the program's read, when it waits
      waitingKey: null, // settles the pause, when it waits
      decoder: new TextDecoder('gbk'), // keeps a character split between writes
      screenEnd: '', // the end of the dialogue, for the status line
      result: '', // its last line before the pause
      hint: '', // about full-width characters, once one was typed
    };
  }

  // Keeps the end of the dialogue, typed lines among them, as the screen
  // shows it, for the status line and the log.
  function note(text) {
    run.screenEnd = (run.screenEnd + text).slice(-200);
    addToLog(text);
  }

  // The status line: the run's hint, if any, then a text for this moment.
  function say(text) {
    status.textContent = (run ? run.hint : '') + text;
  }

  // A finished line, or the end of the input (no bytes), for the program.
  function deliver(bytes) {
    if (run.waitingRead) {
      const settle = run.waitingRead;
      run.waitingRead = null;
      settle(bytes);
    } else {
      run.lines.push(bytes);
    }
  }

  // Full-width digits and operators and the Chinese full stop and comma,
  // which a phone's Chinese keyboard types in place of the ASCII ones.
  const FULL_WIDTH = /[０-９．。、＋－＊／]/;

  // The bytes go as typed; the status line explains what the program will
  // make of them, from then on to the end of the run.
  function finishLine(text, ending) {
    deliver(toGbk(text + ending));
    run.line = [];
    note(text + ending);
    if (FULL_WIDTH.test(text)) {
      run.hint = '提示：程序只读半角字符，刚才的输入含全角字符（如 ３ 。 、 ＋），请换成英文（半角）输入。';
      say('');
    }
  }

  // As in a terminal's line discipline, a line holds at most 4095
  // characters; more are not taken (a paste of any size stays cheap).
  const LINE_LIMIT = 4095;

  function type(character) {
    const line = run.line;
    if (character === '\r') {
      show({ text: '\r\n' });
      finishLine(line.map((typed) => typed.character).join(''), '\n');
    } else if (character === '\x7f' || character === '\b') {
      const typed = line.pop();
      if (typed) show({ make: () => eraseFrom(typed.spot) });
    } else if (character === '\x04') {
      // Ctrl+D: on an empty line it ends the input; otherwise it hands over
      // the line so far, with no line break, as a terminal does.
      if (line.length === 0) {
        run.inputEnded = true;
        deliver(new Uint8Array(0));
      } else {
        finishLine(line.map((typed) => typed.character).join(''), '');
      }
    } else if (character >= ' ' && line.length < LINE_LIMIT) {
      const typed = { character, spot: null };
      line.push(typed);
      show({ text: character, drawnAt: (spot) => (typed.spot = spot) });
    }
    // Other control keys (Ctrl+C among them: there are no signals here) do nothing.
  }

  // Every key, from the keyboard or the keypad.
  function press(data) {
    if (!run) {
      if (data === '\r' && performance.now() >= enterStartsFrom) start();
      return;
    }
    if (run.waitingKey) {
      const settle = run.waitingKey;
      run.waitingKey = null;
      settle(true);
      return;
    }
    if (data.startsWith('\x1b')) return; // arrows, function keys: no line editing
    for (const character of data) type(character);
  }

  terminal.onData(press);

  const KEYPAD_KEYS = { Backspace: '\x7f', Enter: '\r' };
  for (const button of document.querySelectorAll('#keypad button')) {
    const key = button.dataset.key;
    button.addEventListener('click', () => press(KEYPAD_KEYS[key] || key));
  }

  // The last line the program wrote before the pause's message: the run's
  // result, or what it had to say about the input.
  function resultLine(text) {
    const lines = text.split('\n').map((line) => line.trim()).filter((line) => line !== '');
    return lines.length > 1 ? `${lines[lines.length - 2]}。` : '';
  }

  // What the program calls (src/platform/web.cpp).
  const host = {
    quorvaneReadLine() {
      if (run.lines.length > 0) return Promise.resolve(run.lines.shift());
      if (run.inputEnded) return Promise.resolve(new Uint8Array(0));
      return new Promise((settle) => {
        run.waitingRead = settle;
      });
    },
    quorvaneWrite(bytes) {
      const text = run.decoder.decode(bytes, { stream: true });
      note(text);
      show({ text });
    },
    // Lines typed ahead stay unread: only a key pressed now ends the pause.
    quorvaneWaitForKey() {
      run.result = resultLine(run.screenEnd);
      say(`${run.result}${hasKeyboard ? '按任意键' : '点任一按键'}结束本次运行。`);
      return new Promise((settle) => {
        run.waitingKey = settle;
      });
    },
    quorvaneRunEnded() {
      say(`本次运行已结束。${run.result}` +
        (hasKeyboard ? '按 Enter 或点击“再算一次”重新开始。' : '点“再算一次”重新开始。'));
      run = null;
      ranBefore = true;
      enterStartsFrom = performance.now() + RESTART_GUARD_MS;
      offer('再算一次');
    },
  };

  function offer(action) {
    restart.textContent = action;
    restart.hidden = false;
  }

  // The program's module, from the page's own script tag; when that script
  // did not arrive, it is added again, so that 重试 recovers from that too.
  function loadProgram() {
    if (typeof createQuorvane === 'function') return Promise.resolve(createQuorvane);
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'quorvane.js';
      script.onload = () => (typeof createQuorvane === 'function' ? resolve(createQuorvane) : reject());
      script.onerror = () => {
        script.remove();
        reject();
      };
      document.body.append(script);
    });
  }

  // After one visit the site's files are kept, so that the page also opens
  // with no network; the browser looks for a changed worker (and so a
  // changed site) a moment after each visit. Asked for once the program has
  // started, so that fetching the files for the worker does not slow the
  // first start. Where service workers are unavailable (a page opened from a
  // file, an old browser) the page works as before.
  function keepForOffline() {
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  function start() {
    if (ranBefore) {
      // A rule under the last run, which stays on the screen.
      show({ text: `\x1b[2m${'─'.repeat(Math.min(terminal.cols, 24))}\x1b[0m\r\n` });
      ranBefore = false;
    }
    const thisRun = newRun();
    run = thisRun;
    restart.hidden = true;
    enterStartsFrom = Infinity;
    say('正在加载……');
    terminal.focus();
    loadProgram().then((create) => create({ ...host })).then(() => {
      keepForOffline();
      if (run === thisRun && !thisRun.waitingKey) {
        say(hasKeyboard ? '运行中：在终端中输入回答，按 Enter 确认；Ctrl+D 结束输入。' : '运行中：输入回答后点“确定”。');
      }
    }, () => {
      if (run !== thisRun) return;
      run = null;
      say('无法加载程序，可能是网络中断了。请检查网络连接，然后点击“重试”。');
      offer('重试');
    });
  }

  restart.addEventListener('click', start);
  start();
})();
