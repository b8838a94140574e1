// The game page: an 80 x 25 terminal joined to the game over one WebSocket, scaled to
// fit the window, with on-screen keys for the keys a tablet lacks.
import { Terminal } from './xterm.mjs';

(function () {
  'use strict';

  const Columns = 80;
  const Rows = 25;

  // Frame types: the first byte of every WebSocket message.
  const Frame = { Input: 0x01, Output: 0x02, Ended: 0x03, Refused: 0x04, Taken: 0x05, Redraw: 0x06 };
  // The server closes a connection whose frame is longer than this.
  const MaxFrame = 4096;

  // What the keyboard's own keys send, as xterm.js sends them, so the game's key decoder
  // reads an on-screen key as the real one.
  const KeyBytes = { esc: '\x1b', f1: '\x1bOP', backspace: '\x7f', enter: '\r' };

  // The PC text-mode palette, by PC colour number.
  const PcColours = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  // The xterm-256 colour the game writes for each PC colour on a 256-colour terminal.
  const FullIndexOfPc = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231];
  // ANSI numbers red 1 and blue 4 where the PC numbers blue 1 and red 4; the game uses
  // these on a 16-colour terminal.
  const AnsiOfPc = [0, 4, 2, 6, 1, 5, 3, 7];
  const AnsiNames = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];

  // Delays between tries to reach the game again after the connection drops.
  const RetryDelaysMs = [500, 1000, 2000, 4000, 8000];

  // xterm's 256-colour palette from 16 up, with the game's sixteen made the PC's own.
  function extendedPalette() {
    const hex = (n) => n.toString(16).padStart(2, '0');
    const levels = [0, 95, 135, 175, 215, 255];
    const palette = [];
    for (let r = 0; r < 6; ++r)
      for (let g = 0; g < 6; ++g)
        for (let b = 0; b < 6; ++b) palette.push('#' + hex(levels[r]) + hex(levels[g]) + hex(levels[b]));
    for (let i = 0; i < 24; ++i) palette.push('#' + hex(8 + 10 * i).repeat(3));
    FullIndexOfPc.forEach((index, pc) => { palette[index - 16] = PcColours[pc]; });
    return palette;
  }

  // The colours by ANSI number, 0 to 255, with the game's sixteen made the PC's own.
  function palette() {
    const ansi = [];
    for (let pc = 0; pc < 16; ++pc) ansi[AnsiOfPc[pc & 7] + (pc & 8)] = PcColours[pc];
    return { ansi, extendedAnsi: extendedPalette(), foreground: PcColours[7], background: PcColours[0] };
  }

  function theme(colours) {
    const named = {
      foreground: colours.foreground,
      background: colours.background,
      cursor: PcColours[15],
      cursorAccent: PcColours[0],
      selectionBackground: 'rgba(255, 255, 255, 0.35)',
      extendedAnsi: colours.extendedAnsi,
    };
    AnsiNames.forEach((name, n) => {
      named[name] = colours.ansi[n];
      named['bright' + name[0].toUpperCase() + name.slice(1)] = colours.ansi[n + 8];
    });
    return named;
  }

  // xterm.js styles its rows through <style> elements, which a policy without inline
  // styles blocks; their text goes on as constructed style sheets, which it allows. Each
  // blocked element is watched on its own, and only the places xterm puts such elements
  // are watched for new ones, so redrawing the rows wakes none of this: a sheet is parsed
  // again only when its element's text changes.
  class TerminalStyles {
    constructor() {
      this.mirrors = new Map();  // a blocked <style> element: the sheet that stands in for it
      this.places = new Set();
      this.texts = new MutationObserver((changes) => {
        const changed = new Set();
        for (const change of changes) {
          const element = change.target.nodeType === Node.ELEMENT_NODE ? change.target : change.target.parentNode;
          if (element) changed.add(element.closest('style') || element);
        }
        for (const element of changed) this.copy(element);
      });
      this.layout = new MutationObserver(() => this.scan());
    }

    // Takes up the styles under each root, and watches the roots for styles that come later.
    watch(...roots) {
      for (const root of roots) this.watchPlace(root);
      this.scan();
    }

    watchPlace(place) {
      if (!place || this.places.has(place)) return;
      this.places.add(place);
      this.layout.observe(place, { childList: true });
    }

    scan() {
      let changed = false;
      for (const element of [...this.mirrors.keys()]) {
        if (element.isConnected) continue;
        this.mirrors.delete(element);
        changed = true;
      }
      for (const place of this.places) {
        for (const element of place.querySelectorAll('style')) {
          if (this.mirrors.has(element) || element.sheet) continue;  // kept already, or the policy let it in
          this.watchPlace(element.parentNode);
          const sheet = new CSSStyleSheet();
          sheet.replaceSync(element.textContent);
          this.mirrors.set(element, sheet);
          this.texts.observe(element, { subtree: true, childList: true, characterData: true });
          changed = true;
        }
      }
      if (changed) this.publish();
    }

    copy(element) {
      const sheet = this.mirrors.get(element);
      if (sheet) sheet.replaceSync(element.textContent);
    }

    publish() {
      document.adoptedStyleSheets = [...this.mirrors.values()];
    }
  }

  // The font size at which all 80 x 25 cells fit the box, from the cells' measured size.
  class ScreenFitter {
    constructor(term, box) {
      this.term = term;
      this.box = box;
      this.pending = false;
    }

    screen() { return this.term.element.querySelector('.xterm-screen'); }

    fits() {
      const room = this.room();
      const shown = this.screen().getBoundingClientRect();
      return shown.width <= room.width + 0.5 && shown.height <= room.height + 0.5;
    }

    room() {
      const style = getComputedStyle(this.box);
      return {
        width: this.box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
        height: this.box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
      };
    }

    // Cells grow in whole device pixels, so the first estimate is checked and stepped
    // down until the screen fits.
    fit() {
      const room = this.room();
      if (room.width <= 0 || room.height <= 0) return;
      const size = this.term.options.fontSize;
      const shown = this.screen().getBoundingClientRect();
      const scale = Math.min(room.width / shown.width, room.height / shown.height);
      let next = Math.max(ScreenFitter.Smallest, Math.min(ScreenFitter.Largest, Math.floor(size * scale * 4) / 4));
      if (next !== size) this.term.options.fontSize = next;
      while (!this.fits() && next > ScreenFitter.Smallest) {
        next -= 0.25;
        this.term.options.fontSize = next;
      }
    }

    later() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.fit();
      });
    }
  }
  ScreenFitter.Smallest = 4;
  ScreenFitter.Largest = 72;

  // xterm.js draws blinking text steady; a layer over the screen covers each blinking run
  // with its background colour half of each second.
  class BlinkLayer {
    constructor(term, colours) {
      this.term = term;
      this.colours = colours;
      this.layer = document.createElement('div');
      this.layer.className = 'blink-layer';
      this.layer.setAttribute('aria-hidden', 'true');
      term.element.querySelector('.xterm-screen').appendChild(this.layer);
      this.cell = term.buffer.active.getNullCell();
      this.pending = false;
      this.shown = '';
    }

    later() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.update();
      });
    }

    background(cell) {
      if (cell.isBgDefault()) return this.colours.background;
      const value = cell.getBgColor();
      if (cell.isBgPalette()) return value < 16 ? this.colours.ansi[value] : this.colours.extendedAnsi[value - 16];
      return '#' + value.toString(16).padStart(6, '0');
    }

    runs() {
      const buffer = this.term.buffer.active;
      const found = [];
      for (let y = 0; y < Rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        if (!line) continue;
        let run = null;
        for (let x = 0; x < Columns; ++x) {
          const cell = line.getCell(x, this.cell);
          const blinking = cell && cell.isBlink() && cell.getChars().trim() !== '';
          const colour = blinking ? this.background(cell) : null;
          if (run && colour === run.colour && x === run.x + run.width) {
            ++run.width;
          } else if (blinking) {
            run = { y, x, width: 1, colour };
            found.push(run);
          } else {
            run = null;
          }
        }
      }
      return found;
    }

    update() {
      const runs = this.runs();
      const key = JSON.stringify(runs);
      if (key === this.shown) return;
      this.shown = key;
      this.layer.replaceChildren(...runs.map((run) => {
        const cover = document.createElement('div');
        cover.style.left = (run.x * 100 / Columns) + '%';
        cover.style.top = (run.y * 100 / Rows) + '%';
        cover.style.width = (run.width * 100 / Columns) + '%';
        cover.style.height = (100 / Rows) + '%';
        cover.style.backgroundColor = run.colour;
        return cover;
      }));
    }
  }

  // One game's connection: frames in and out, and how the page tells each ending.
  class GameLink {
    constructor(term, view) {
      this.term = term;
      this.view = view;
      this.socket = null;
      this.finished = false;  // the server said why it ends: no new try on close
      this.tries = 0;
      this.timer = 0;
      this.waiting = false;  // a new try is due
      this.opened = false;  // a connection has been open on this page before
      this.encoder = new TextEncoder();
    }

    url() {
      const url = new URL('ws', location.href);
      url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
      url.search = '';
      url.hash = '';
      return url.href;
    }

    connect() {
      clearTimeout(this.timer);
      this.waiting = false;
      this.finished = false;
      const socket = new WebSocket(this.url());
      socket.binaryType = 'arraybuffer';
      this.socket = socket;
      socket.onopen = () => {
        const again = this.opened;
        this.opened = true;
        this.tries = 0;
        this.view.connected();
        // A game taken up again redraws its whole screen, half-typed answer and all.
        if (again) this.sendFrame(Frame.Redraw, new Uint8Array(0));
      };
      socket.onmessage = (event) => this.receive(socket, new Uint8Array(event.data));
      socket.onclose = () => {
        if (this.socket !== socket) return;
        this.socket = null;
        if (!this.finished) this.retry();
      };
    }

    receive(socket, bytes) {
      if (socket !== this.socket || bytes.length === 0) return;
      const payload = bytes.subarray(1);
      switch (bytes[0]) {
      case Frame.Output:
        this.term.write(payload, () => this.view.written());
        break;
      case Frame.Ended:
        this.finish(socket);
        this.view.ended(new TextDecoder().decode(payload));
        break;
      case Frame.Refused:
        this.finish(socket);
        this.view.refused(new TextDecoder().decode(payload));
        break;
      case Frame.Taken:
        this.finish(socket);
        this.view.taken();
        break;
      default:
        break;  // a frame of a later kind: nothing this page knows to do with it
      }
    }

    finish(socket) {
      this.finished = true;
      this.socket = null;
      socket.close();
    }

    // Reaches the game again, unless the session itself is gone: then only the class
    // code brings a game back.
    async retry() {
      this.view.reconnecting();
      const delay = RetryDelaysMs[Math.min(this.tries, RetryDelaysMs.length - 1)];
      ++this.tries;
      this.waiting = true;
      if (this.tries > 2 && await this.sessionGone()) {
        this.waiting = false;
        this.view.sessionGone();
        return;
      }
      if (this.waiting) this.timer = setTimeout(() => this.connect(), delay);
    }

    async sessionGone() {
      try {
        const answer = await fetch(new URL('play', location.href), { redirect: 'manual', cache: 'no-store' });
        return answer.type === 'opaqueredirect';
      } catch (error) {
        return false;  // no network: keep trying
      }
    }

    // Tries at once, as when the network comes back.
    now() {
      if (this.waiting) this.connect();
    }

    sendText(text) { this.sendBytes(this.encoder.encode(text)); }

    sendBytes(bytes) {
      for (let at = 0; at < bytes.length; at += MaxFrame - 1)
        this.sendFrame(Frame.Input, bytes.subarray(at, at + MaxFrame - 1));
    }

    sendFrame(type, payload) {
      if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return;
      const frame = new Uint8Array(payload.length + 1);
      frame[0] = type;
      frame.set(payload, 1);
      this.socket.send(frame);
    }
  }

  // What the page shows around the terminal: the note, the notices and the F1 key's label.
  class PageView {
    constructor(term) {
      this.term = term;
      this.note = document.getElementById('note');
      this.notice = document.getElementById('notice');
      this.title = document.getElementById('notice-title');
      this.text = document.getElementById('notice-text');
      this.button = document.getElementById('notice-button');
      this.f1Label = document.getElementById('f1-label');
      this.action = null;
      this.labelPending = false;
      this.button.addEventListener('click', () => {
        const action = this.action;
        this.hideNotice();
        if (action) action();
      });
    }

    connected() {
      this.note.textContent = '';
      this.hideNotice();
      this.term.focus();
    }

    reconnecting() { this.note.textContent = 'Reconnecting\u2026'; }

    ended(reason) {
      const why = {
        over: 'Thank you for playing!',
        expired: 'The game waited too long and stopped.',
        server: 'The class server has stopped.',
        error: 'Something went wrong with the game.',
      }[reason] || '';
      this.showNotice('The game is over.', why, 'Play again', () => this.onPlayAgain());
    }

    refused(reason) {
      if (reason === 'full')
        this.showNotice('The class is full right now.', 'Try again in a minute.', 'Try again', () => this.onPlayAgain());
      else
        this.showNotice('The game could not start.', 'Try again in a minute.', 'Try again', () => this.onPlayAgain());
    }

    taken() {
      this.showNotice('Your game went to another tab or window.', 'You can play there, or bring it back here.',
        'Play here', () => this.onBringBack());
    }

    sessionGone() {
      this.showNotice('Your game has ended.', 'Type the class code again to play.', 'Start again',
        () => { location.href = new URL('./', location.href).href; });
    }

    showNotice(title, text, label, action) {
      this.note.textContent = '';
      this.title.textContent = title;
      this.text.textContent = text;
      this.button.textContent = label;
      this.action = action;
      this.notice.hidden = false;
      document.body.classList.add('notice-shown');
      this.button.focus();
    }

    hideNotice() {
      this.notice.hidden = true;
      document.body.classList.remove('notice-shown');
      this.action = null;
    }

    // Row 25 names what F1 does on each screen ("F1 - Skip problem"); the key says the same.
    written() {
      if (this.labelPending) return;
      this.labelPending = true;
      requestAnimationFrame(() => {
        this.labelPending = false;
        const line = this.term.buffer.active.getLine(Rows - 1);
        const found = line && /F1 - ([A-Za-z][A-Za-z ]*[A-Za-z])/.exec(line.translateToString(true));
        this.f1Label.textContent = found ? found[1] : PageView.F1Default;
      });
    }
  }
  PageView.F1Default = 'Skip problem';

  // Keys the browser or the system would take for themselves go to the game instead,
  // and do nothing elsewhere on the page (F1 would open the browser's help).
  function keepKeysForGame(term) {
    const functionKey = (event) => /^F([1-9]|1[0-2])$/.test(event.key);
    term.attachCustomKeyEventHandler((event) => {
      if (event.type === 'keydown' && functionKey(event)) event.preventDefault();
      return true;
    });
    window.addEventListener('keydown', (event) => {
      if (functionKey(event)) event.preventDefault();
    });
  }

  // The on-screen keys send what the real ones do; pressing one leaves the focus where
  // it is, so a tablet's soft keyboard does not come and go.
  function wireKeys(link, term) {
    for (const key of document.querySelectorAll('.key')) {
      key.addEventListener('pointerdown', (event) => event.preventDefault());
      key.addEventListener('mousedown', (event) => event.preventDefault());
      key.addEventListener('click', () => {
        link.sendText(key.dataset.send !== undefined ? key.dataset.send : KeyBytes[key.dataset.key]);
        term.focus();
      });
    }
  }

  function remembered(name) {
    try { return localStorage.getItem('tolvane.' + name) === 'on'; } catch (error) { return false; }
  }

  function remember(name, on) {
    try { localStorage.setItem('tolvane.' + name, on ? 'on' : 'off'); } catch (error) { /* private mode */ }
  }

  // The pad stands in for the soft keyboard: while it shows, the terminal asks for none.
  function wirePad(term, fitter) {
    const pad = document.getElementById('pad');
    const button = document.getElementById('pad-switch');
    const show = (on) => {
      pad.hidden = !on;
      document.body.classList.toggle('pad-shown', on);
      button.setAttribute('aria-pressed', String(on));
      if (on) term.textarea.setAttribute('inputmode', 'none');
      else term.textarea.removeAttribute('inputmode');
      remember('pad', on);
      fitter.fit();
    };
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      show(pad.hidden);
      term.focus();
    });
    show(remembered('pad'));
  }

  function wireReader(term) {
    const box = document.getElementById('reader');
    const apply = () => {
      term.options.screenReaderMode = box.checked;
      remember('reader', box.checked);
    };
    box.checked = remembered('reader');
    box.addEventListener('change', () => {
      apply();
      term.focus();
    });
    apply();
  }

  async function start() {
    const styles = new TerminalStyles();
    styles.watch(document.head);
    // The cells are measured in the game's font, so it must be there first.
    try {
      await document.fonts.load('20px "Tolvane Mono"', '\u2554\u2591\u263a');
    } catch (error) { /* the fallback monospace font still plays */ }

    const colours = palette();
    const term = new Terminal({
      cols: Columns,
      rows: Rows,
      fontFamily: '"Tolvane Mono", "DejaVu Sans Mono", monospace',
      fontSize: 20,
      lineHeight: 1,
      letterSpacing: 0,
      scrollback: 0,
      cursorStyle: 'underline',
      cursorBlink: true,
      theme: theme(colours),
      drawBoldTextInBrightColors: false,
      minimumContrastRatio: 1,
    });
    const box = document.getElementById('screen-box');
    term.open(document.getElementById('screen'));
    styles.watch(term.element, term.element.querySelector('.xterm-screen'));
    const fitter = new ScreenFitter(term, box);
    fitter.fit();
    window.addEventListener('resize', () => fitter.later());
    window.addEventListener('orientationchange', () => fitter.later());
    new ResizeObserver(() => fitter.later()).observe(box);

    const blink = new BlinkLayer(term, colours);
    term.onWriteParsed(() => blink.later());

    const view = new PageView(term);
    const link = new GameLink(term, view);
    view.onPlayAgain = () => {
      term.reset();
      link.opened = false;
      link.connect();
    };
    view.onBringBack = () => link.connect();
    term.onData((data) => link.sendText(data));
    term.onBinary((data) => link.sendBytes(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
    keepKeysForGame(term);
    wireKeys(link, term);
    wirePad(term, fitter);
    wireReader(term);
    window.addEventListener('online', () => link.now());

    document.body.classList.add('ready');
    term.focus();
    link.connect();
  }

  start();
})();
