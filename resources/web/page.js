// The page is the program's console (src/platform/web.cpp is the other side).
// What the program writes goes, decoded from GBK, into the dialogue: one
// role="log" element that everyone, screen readers included, reads, and the
// one copy of what was said: the status line says what to do. Answers are
// typed in a field that follows the prompt it answers; the browser does the
// editing. Enter or 确定 echoes the line and hands it to the program as GBK
// with a line break; lines entered before the program asks wait their turn,
// as in a terminal. At the closing pause a button takes the
// field's place: any key, or the button, ends the run. The wasm is on its
// way before this script runs: compile(), the page's inline script, asked
// for it.
//
// The first run's opening (the banner and the first question) is in the page
// as it comes (#opening, written in by the build), and is the focused field's
// description: a screen reader says it with the field whenever it takes in
// the page, where a live region's change made while the page loads can be
// dropped as not yet of the tab it shows. What the program then writes of it
// is not shown again, and the log says nothing until the first answer.
'use strict';

// Once the deferred glue code has run too.
document.addEventListener('DOMContentLoaded', () => {
  const [consolePane, dialogue, form, field, action, status, opening, readerHint] =
    ['console', 'dialogue', 'line', 'answer', 'action', 'status', 'opening', 'reader-hint']
      .map((id) => document.getElementById(id));
  // The field's description once it has left the opening behind: the heading
  // and the introduction. (The way into the field is for the first question.)
  const DESCRIPTION = field.getAttribute('aria-describedby').split(' ')
    .filter((id) => id !== opening.id && id !== readerHint.id).join(' ');
  const RUNS_KEPT = 50; // older runs go, as a console's scrollback ends
  const RESTART_GUARD_MS = 700; // a second Enter meant for the pause starts nothing
  // Full-width digits and operators and the Chinese full stop and comma,
  // which a phone's Chinese keyboard types in place of the ASCII ones.
  const FULL_WIDTH = /[０-９．。、＋－＊／]/;
  // The blanks the program skips before a value, at the ends of a text.
  const BLANKS = /^[ \t\n\v\f\r]+|[ \t\n\v\f\r]+$/g;
  const unblanked = (text) => text.replace(BLANKS, '');
  // Once the browser has shown what changed before: a screen reader hears of
  // a change with the frame that shows it.
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

  // Browsers decode GBK but do not encode it: the encoder is the decoder's
  // table read backwards, built when the first character beyond ASCII is
  // typed. A character GBK lacks goes as "?".
  let gbk = null;
  function gbkTable() {
    if (gbk) return gbk;
    gbk = new Map();
    const decoder = new TextDecoder('gbk');
    for (let lead = 0x81; lead <= 0xfe; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        const character = decoder.decode(new Uint8Array([lead, trail]));
        if (trail !== 0x7f && character.length === 1 && character !== '\ufffd' && !gbk.has(character)) {
          gbk.set(character, [lead, trail]);
        }
      }
    }
    return gbk;
  }
  function toGbk(text) {
    return new Uint8Array([...text].flatMap((character) =>
      (character < '\x80' ? [character.charCodeAt(0)] : gbkTable().get(character) || [0x3f])));
  }

  // ---- The dialogue -------------------------------------------------------

  let run = null; // the run in progress, null between runs

  // Shows what waits to be shown as one piece of the run's part of the
  // dialogue: an echoed answer, marked as typed, and what the program wrote
  // after it, up to its next wait (a read, the pause, the run's end). A
  // piece is an object of its own to a screen reader (a paragraph, which
  // stays inline on the screen): Chromium reports text added to a block's
  // own text as all of it deleted and inserted again, and Orca then reads
  // the whole dialogue out again, where a new object is reported alone. Of
  // pieces added at once, Orca in Firefox says only the newest, and
  // Chromium's order varies, so one answer and what it brought are one
  // piece. Line breaks alone are left out of what a screen reader
  // announces: it would speak the log's name and nothing else.
  function showUnshown() {
    const parts = run.unshown.filter(([text]) => text !== '');
    run.unshown = [];
    if (parts.length === 0) return;
    const piece = run.element.appendChild(document.createElement('span'));
    for (const [text, typed] of parts) {
      if (!typed) {
        piece.append(text);
        continue;
      }
      const echo = piece.appendChild(document.createElement('span'));
      echo.className = 'typed';
      echo.textContent = text;
    }
    if (piece.textContent.trim() === '') piece.setAttribute('aria-hidden', 'true');
    else piece.setAttribute('role', 'paragraph');
    if (document.activeElement !== field) nameField();
  }

  // The field is named by the line it follows, the prompt it answers, but
  // never renamed while it has the focus: the log has just announced that
  // prompt, and a screen reader that speaks a focused field's new name would
  // say it twice. Whoever comes back to the field hears which question it
  // answers: it is named when the focus leaves it, for another element or
  // another window (then it stays the page's focused element), and its
  // description loses the opening, whose question the name now holds. On
  // focus it keeps the name it had, so the first run's, given before the
  // program writes, is a plain "回答".
  function nameField() {
    field.setAttribute('aria-label', run.element.textContent.split('\n').pop().trim() || '回答');
  }
  field.addEventListener('blur', () => {
    if (!run) return;
    nameField();
    field.setAttribute('aria-describedby', DESCRIPTION);
  });

  // What the program writes, less what the page already shows of it (the
  // first run's opening). Should the program write otherwise (a page and a
  // program of two versions), the page shows what it wrote instead.
  function written(text) {
    if (run.unwritten.startsWith(text)) {
      run.unwritten = run.unwritten.slice(text.length);
      return;
    }
    if (run.unwritten !== '') {
      opening.textContent = opening.textContent.slice(0, -run.unwritten.length);
      run.unwritten = '';
    }
    run.unshown.push([text, false]);
  }

  // The status line: the run's hint, if any, then a text for this moment,
  // each right for a keyboard and for a touch screen alike: a page cannot
  // tell which is in use (headless browsers match no pointer query at all).
  // The same text again is no change: a screen reader would say it again
  // (the first run's start says what the page first shows). The line
  // changes a frame after what the dialogue shows at the same moment, so
  // that a screen reader that speaks changes in order says the dialogue's
  // first. A hidden page has no frames, and no one hears it.
  let saying = null; // what the status line is to say, until it does
  function say(text) {
    const waiting = saying !== null;
    saying = (run ? run.hint : '') + text;
    if (waiting) return;
    (document.hidden ? Promise.resolve() : nextFrame()).then(() => {
      if (status.textContent !== saying) status.textContent = saying;
      saying = null;
    });
  }

  // Each run has its own part of the dialogue, under a rule after the first;
  // the first run's part is the page's, with its opening. The rule is for
  // the eye: a screen reader told of it as the run starts may take the
  // run's first lines, a frame later, for more of the same change and drop
  // them (Orca 48 with Chromium did), and the banner says a run begins.
  let firstRun = true;
  function newRun() {
    const first = firstRun;
    firstRun = false;
    if (!first) dialogue.appendChild(document.createElement('hr')).setAttribute('aria-hidden', 'true');
    while (dialogue.childElementCount >= 2 * RUNS_KEPT) {
      dialogue.firstElementChild.remove(); // a run, then the rule under it
      dialogue.firstElementChild.remove();
    }
    return {
      element: first ? dialogue.firstElementChild : dialogue.appendChild(document.createElement('span')),
      unwritten: first ? opening.textContent : '', // shown, not yet written by the program
      unshown: [], // [text, typed] to show at the program's next wait
      lines: [], // entered lines the program has not asked for yet: { text, bytes }
      lastGiven: null, // the last line the program took: { text, bytes }
      waitingRead: null, // settles the program's read, when it waits
      waitingKey: null, // settles the pause, when it waits
      decoder: new TextDecoder('gbk'), // keeps a character split between writes
      hint: '', // about full-width characters once one was typed, and at the pause about an answer read in part
    };
  }

  // ---- Input ----------------------------------------------------------------

  // A line, or the end of the input (no bytes), for the program.
  function deliver(line) {
    const settle = run.waitingRead;
    run.waitingRead = null;
    if (settle) settle(line);
    else run.lines.push(line);
  }

  // The field's text goes as typed; the status line explains what the
  // program makes of full-width characters, to the end of the run. The log,
  // quiet through the first run's opening (index.html), speaks from the
  // first key typed, or else from the first line entered.
  function enter(ending) {
    const text = field.value + ending;
    field.value = '';
    dialogue.removeAttribute('aria-live');
    run.unshown.push([text, true]);
    // A program that waited for the line answers it at once; else the echo
    // shows alone.
    const answered = Boolean(run.waitingRead);
    deliver({ text, bytes: toGbk(text) });
    if (!answered) showUnshown();
    if (FULL_WIDTH.test(text)) {
      run.hint = '提示：程序只读半角字符，刚才的输入含全角字符（如 ３ 。 、 ＋），请换成英文（半角）输入。';
      say('');
    }
  }

  // What the program left unread at its end, when more than blanks: the
  // answer it read only in part, which the program itself says nothing of.
  // What it left is the end of the last line it took (the rest of a line is
  // never held back for later), and is named as the program got it, decoded
  // from its bytes; but where the reading stopped inside a character (the
  // first byte of a full-width plus is an operator), from that character on.
  function unreadHint(unread) {
    const line = run.lastGiven;
    const unreadText = new TextDecoder('gbk').decode(unread);
    if (!line || unblanked(unreadText) === '') return '';
    let readBytes = line.bytes.length - unread.length;
    let read = '';
    let inside = false;
    for (const character of line.text) {
      const size = toGbk(character).length;
      if (readBytes < size) {
        inside = readBytes > 0;
        break;
      }
      readBytes -= size;
      read += character;
    }
    const left = unblanked(inside ? line.text.slice(read.length) : unreadText);
    read = unblanked(read);
    return read === ''
      ? `提示：回答“${left}”不是数字，程序没有读它：这个回答按 0 计算，之后的问题都不再等待输入。`
      : `提示：回答“${unblanked(line.text)}”中程序只读了“${read}”，没有读“${left}”：每个回答只写数字，多出的部分留给下一个问题，它就不再等待输入。`;
  }

  // The log speaks from the first key typed, before the first line comes.
  // A screen reader may keep what it read of the log until a change of state
  // has it read the log again: Orca 48 keeps each element's attributes, and
  // Chromium sends no event for a changed aria-live. The log is busy for a
  // frame, which is such a change, and one that says nothing.
  field.addEventListener('input', () => {
    if (!dialogue.hasAttribute('aria-live')) return;
    dialogue.removeAttribute('aria-live');
    dialogue.setAttribute('aria-busy', 'true');
    nextFrame().then(() => dialogue.removeAttribute('aria-busy'));
  });

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (run) enter('\n');
  });

  // Ctrl+D, as in a terminal: it hands over the text so far with no line
  // break; in an empty field that is nothing, the end of the input.
  field.addEventListener('keydown', (event) => {
    if (!run || !event.ctrlKey || event.altKey || event.key.toLowerCase() !== 'd') return;
    event.preventDefault();
    enter('');
  });

  // The operators go in at the caret; pressing a key leaves the focus in the
  // field, or a phone would close its keyboard.
  for (const key of form.querySelectorAll('button')) {
    key.addEventListener('mousedown', (event) => event.preventDefault());
    if (key.type === 'submit') continue;
    key.addEventListener('click', () => {
      if (field.value.length < field.maxLength) {
        field.setRangeText(key.textContent, field.selectionStart, field.selectionEnd, 'end');
      }
      field.focus();
    });
  }

  // At the pause any key ends the run, unseen, where it reaches 继续, the
  // console or the page itself: a key on a link or another control does that
  // control's job (Enter follows the link). Not a key: Tab, which moves the
  // focus, PageUp and PageDown, which scroll the dialogue back to its
  // questions, Shift or Caps Lock alone, and the browser's own keys: a key
  // with Ctrl, Alt or Meta (Ctrl+C copies the result, Ctrl+D led to the
  // pause) and the function keys (F5 reloads). Between runs Enter starts
  // one; on the button, Enter clicks it.
  const NOT_A_KEY = ['Tab', 'PageUp', 'PageDown', 'Shift', 'CapsLock'];
  const browserKey = (event) => event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.key);
  const pauseTakes = (target) => target === document.body || target === document.documentElement ||
    consolePane.contains(target);
  document.addEventListener('keydown', (event) => {
    if (NOT_A_KEY.includes(event.key) || browserKey(event) || event.isComposing || event.defaultPrevented) return;
    if (run && run.waitingKey && pauseTakes(event.target)) {
      event.preventDefault();
      endPause();
    } else if (!run && event.key === 'Enter' && event.target === document.body) {
      startAgain();
    }
  });
  action.addEventListener('click', () => (run ? endPause() : startAgain()));

  // The button says at once that it takes no more keys, until it is offered
  // again.
  function endPause() {
    const settle = run.waitingKey;
    run.waitingKey = null;
    if (!settle) return;
    action.setAttribute('aria-disabled', 'true');
    settle(true);
  }

  // The button takes the focus before the field goes, and the field before
  // the button goes (start): a screen reader that sees the focused element
  // vanish moves its own focus to the next one unannounced, and then takes
  // the real move there for no move at all. The browser tells of a removal
  // before a move made in the same moment, so the button goes only once the
  // program has started. A button offered with a guard is aria-disabled for
  // that long, so that a second Enter meant for the pause starts nothing,
  // and a screen reader says why Enter does nothing yet.
  let offers = 0;
  function offer(label, guardMs = 0) {
    const thisOffer = ++offers;
    action.textContent = label;
    if (guardMs > 0) {
      action.setAttribute('aria-disabled', 'true');
      setTimeout(() => offers === thisOffer && action.removeAttribute('aria-disabled'), guardMs);
    } else {
      action.removeAttribute('aria-disabled');
    }
    action.hidden = false;
    action.focus();
    form.hidden = true;
  }

  // ---- The screen a phone's keyboard leaves ---------------------------------

  // Browsers that take interactive-widget=resizes-content (index.html) shrink
  // the layout for the keyboard; the others (WebKit: every iPhone browser)
  // lay the keyboard over the page. There the page takes the height of what
  // stays visible, and goes back to the top that the browser scrolled to
  // bring the field into view, so that the field, its keys and the status
  // line stay above the keyboard.
  const visible = window.visualViewport;
  function fitVisible() {
    const height = visible.height * visible.scale; // as at no zoom, like the layout
    document.body.style.height = height < document.documentElement.clientHeight - 1 ? `${height}px` : '';
    if (visible.scale === 1 && scrollY !== 0) scrollTo(0, 0);
  }
  if (visible) visible.addEventListener('resize', fitVisible);

  // ---- What the program calls (src/platform/web.cpp) ------------------------

  const host = {
    quorvaneReadLine() {
      showUnshown();
      const thisRun = run;
      const next = run.lines.length > 0 ? Promise.resolve(run.lines.shift())
        : new Promise((settle) => (run.waitingRead = settle));
      return next.then((line) => (thisRun.lastGiven = line).bytes);
    },
    quorvaneWrite(bytes) {
      written(run.decoder.decode(bytes, { stream: true }));
    },
    // Lines typed ahead stay unread: only a key pressed now ends the pause.
    quorvaneWaitForKey(unread) {
      showUnshown();
      run.hint = unreadHint(unread) + run.hint;
      offer('继续');
      say('点“继续”或按任意键结束本次运行。');
      return new Promise((settle) => (run.waitingKey = settle));
    },
    quorvaneRunEnded() {
      showUnshown();
      say('本次运行已结束。点“再算一次”或按 Enter 重新开始。');
      run = null;
      offer('再算一次', RESTART_GUARD_MS);
    },
  };

  // ---- Loading, updates, use offline ----------------------------------------

  // The glue code is a deferred script of the page; when it did not arrive,
  // 重试 adds it again.
  function loadGlue() {
    if (typeof createQuorvane === 'function') return Promise.resolve();
    return new Promise((resolve, reject) => {
      const script = document.head.appendChild(document.createElement('script'));
      script.onload = resolve;
      script.onerror = () => reject(script.remove());
      script.src = 'quorvane.js';
    });
  }

  // Settles once the program's first read or the pause waits: its menu is
  // then on the page.
  function launch(module) {
    return new Promise((resolve, reject) => createQuorvane({
      ...host,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => {
          receive(instance, module); // runs main up to its first wait
          resolve();
        }, reject);
        return {};
      },
    }));
  }

  // After one visit the site's files are kept and the page opens offline
  // (sw.js). A new version's worker takes over open pages once it has every
  // file: a page that ran under the old one reloads for its next run. The
  // worker is asked for a frame after the program first asks, not to slow the
  // first start.
  const worker = navigator.serviceWorker;
  let controlled = Boolean(worker && worker.controller);
  let updated = false; // a worker took over from the one this page ran under
  let mismatched = false; // the glue code and the wasm did not link
  if (worker) {
    worker.addEventListener('controllerchange', () => {
      updated = controlled;
      controlled = true;
    });
  }

  function startAgain() {
    if (action.getAttribute('aria-disabled') === 'true') return;
    if (updated || mismatched) location.reload();
    else start();
  }

  // A screen reader is told of the field's focus a frame after it is given,
  // and a live region's change before that can come first: a later run's
  // program writes its first line a frame after the field took the focus.
  // The first run's needs no wait: its opening is on the page already.
  const beforeFirstLine = (thisRun) => (thisRun.unwritten ? Promise.resolve() : nextFrame());

  let launched = false; // the program has run once: it is loaded
  function start() {
    const thisRun = (run = newRun());
    field.setAttribute('aria-label', '回答');
    form.hidden = false;
    // The field has the focus before the program writes, so that it keeps its
    // plain name (autofocus would come at the browser's next frame, maybe
    // after the first prompt).
    field.focus();
    // Once the program has run, it starts at once: the status line says
    // nothing just before its first lines.
    if (!launched) say('正在加载……');
    // Glue code and wasm of two versions (from the browser's cache, say) do
    // not link: 重试 then reloads the page for a matching pair.
    Promise.all([compile(), loadGlue(), beforeFirstLine(thisRun)]).then(([module]) => launch(module).catch((error) => {
      mismatched = true;
      throw error;
    })).then(() => {
      launched = true;
      if (worker) nextFrame().then(() => worker.register('sw.js')).catch(() => {});
      // The status line says how to hear the question again (the field,
      // come back to, is named by it): a screen reader that takes the field
      // in without a word (Orca now and then) says this line at load, and
      // nothing of the opening.
      if (run === thisRun && !thisRun.waitingKey) {
        action.hidden = true;
        say('运行中：输入回答后点“确定”或按回车键；键盘上按 Tab 再按 Shift+Tab 可再听一遍问题，按 Ctrl+D 结束输入。');
      }
    }, () => {
      if (run !== thisRun) return;
      run = null;
      // No program wrote the opening the page showed; 重试's run writes its own.
      if (thisRun.unwritten) opening.textContent = '';
      say('无法加载程序，可能是网络中断了。请检查网络连接，然后点击“重试”。');
      offer('重试');
    });
  }

  start();
});
