// The page plays the terminal for the program (src/platform/web.cpp): it
// shows what the program writes, in GBK, and keeps a line discipline like a
// terminal's: typed characters are echoed, Backspace takes back the last one
// by its width, Enter hands the line to the program (as GBK bytes with a line
// break), and Ctrl+D on an empty line ends the input. At the closing pause one
// key ends the run; it is not echoed, and what was typed ahead is not taken
// for it.
// When the run is over the page says so, and Enter or the button starts a
// fresh one.
'use strict';

(() => {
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

  const status = document.getElementById('status');
  const restart = document.getElementById('restart');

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

  // Columns a character takes on the terminal: two for the wide ones (CJK and
  // full-width forms), one for the rest.
  function width(character) {
    const code = character.codePointAt(0);
    const wide = (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf) ||
      (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
      (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
      (code >= 0xffe0 && code <= 0xffe6) || (code >= 0x20000 && code <= 0x3fffd);
    return wide ? 2 : 1;
  }

  // ---- One run --------------------------------------------------------------

  let run = null; // the state of the run in progress, null between runs

  function newRun() {
    return {
      line: [], // the characters of the line being typed
      lines: [], // finished lines the program has not asked for yet
      inputEnded: false,
      waitingRead: null, // settles the program's read, when it waits
      waitingKey: null, // settles the pause, when it waits
      decoder: new TextDecoder('gbk'), // keeps a character split between writes
    };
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

  function type(character) {
    const line = run.line;
    if (character === '\r') {
      terminal.write('\r\n');
      deliver(toGbk(line.join('') + '\n'));
      run.line = [];
    } else if (character === '\x7f' || character === '\b') {
      if (line.length > 0) {
        const columns = width(line.pop());
        terminal.write('\b'.repeat(columns) + ' '.repeat(columns) + '\b'.repeat(columns));
      }
    } else if (character === '\x04') {
      // Ctrl+D: on an empty line it ends the input; otherwise it hands over
      // the line so far, with no line break, as a terminal does.
      if (line.length === 0) {
        run.inputEnded = true;
        deliver(new Uint8Array(0));
      } else {
        deliver(toGbk(line.join('')));
        run.line = [];
      }
    } else if (character >= ' ' && character !== '\x7f') {
      line.push(character);
      terminal.write(character);
    }
    // Other control keys (Ctrl+C among them: there are no signals here) do nothing.
  }

  terminal.onData((data) => {
    if (!run) {
      if (data === '\r') start();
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
  });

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
      terminal.write(run.decoder.decode(bytes, { stream: true }));
    },
    // Lines typed ahead stay unread: only a key pressed now ends the pause.
    quorvaneWaitForKey() {
      return new Promise((settle) => {
        run.waitingKey = settle;
      });
    },
    quorvaneRunEnded() {
      run = null;
      status.textContent = '本次运行已结束。按 Enter 或点击“再算一次”重新开始。';
      restart.hidden = false;
    },
  };

  function start() {
    terminal.reset();
    run = newRun();
    restart.hidden = true;
    status.textContent = '运行中：在终端中输入回答，按 Enter 确认；Ctrl+D 结束输入。';
    terminal.focus();
    createQuorvane({ ...host }).catch((error) => {
      status.textContent = `程序无法启动：${error}`;
    });
  }

  restart.addEventListener('click', start);
  start();
})();
