// The game page: an 80 x 25 terminal joined to the game over one WebSocket, scaled to
// fit the window, with on-screen keys for the keys a tablet lacks.
import { Terminal } from './xterm.mjs';

(function () {
  'use strict';

  const Columns = 80;
  const Rows = 25;

  // Frame types: the first byte of every WebSocket message.
  const Frame = {
    Input: 0x01, Output: 0x02, Ended: 0x03, Refused: 0x04, Taken: 0x05, Redraw: 0x06, State: 0x07, Watched: 0x08,
  };
  // The server closes a connection whose frame is longer than this.
  const MaxFrame = 4096;
  // Keys typed while no connection is open wait for one, up to this many bytes.
  const MaxWaitingKeys = 16 * 1024;

  // The PC text-mode palette, by PC colour number: the game's own colours.
  const PcColours = [
    '#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff',
  ];
  // "Clear colours": the same hues, with every pair the game draws (each colour on black
  // and on blue, blue on light grey) at a contrast of at least 4.5:1.
  const ClearColours = [
    '#000000', '#000070', '#50e050', '#40e0e0', '#ff7878', '#ff80ff', '#e8b040', '#d8d8d8',
    '#b0b0b0', '#a0a0ff', '#90ff90', '#90ffff', '#ffb0b0', '#ffb0ff', '#ffff80', '#ffffff',
  ];
  // The xterm-256 colour the game writes for each PC colour on a 256-colour terminal.
  const FullIndexOfPc = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231];
  // ANSI numbers red 1 and blue 4 where the PC numbers blue 1 and red 4; the game uses
  // these on a 16-colour terminal.
  const AnsiOfPc = [0, 4, 2, 6, 1, 5, 3, 7];
  const AnsiNames = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];

  // Delays between tries to reach the game again after the connection drops.
  const RetryDelaysMs = [500, 1000, 2000, 4000, 8000];

  // The teacher's watch of a child's game: the same screen, read-only, over the
  // teacher's own socket, which names the game as the page's address does.
  const Watching = document.body.dataset.watch !== undefined;

  // xterm's 256-colour palette from 16 up, with the game's sixteen made the PC's own.
  function extendedPalette(pcColours) {
    const hex = (n) => n.toString(16).padStart(2, '0');
    const levels = [0, 95, 135, 175, 215, 255];
    const palette = [];
    for (let r = 0; r < 6; ++r)
      for (let g = 0; g < 6; ++g)
        for (let b = 0; b < 6; ++b) palette.push('#' + hex(levels[r]) + hex(levels[g]) + hex(levels[b]));
    for (let i = 0; i < 24; ++i) palette.push('#' + hex(8 + 10 * i).repeat(3));
    FullIndexOfPc.forEach((index, pc) => { palette[index - 16] = pcColours[pc]; });
    return palette;
  }

  // The colours by ANSI number, 0 to 255, with the game's sixteen made the PC's own.
  function palette(pcColours) {
    const ansi = [];
    for (let pc = 0; pc < 16; ++pc) ansi[AnsiOfPc[pc & 7] + (pc & 8)] = pcColours[pc];
    return {
      ansi, extendedAnsi: extendedPalette(pcColours), foreground: pcColours[7], background: pcColours[0],
      cursor: pcColours[15],
    };
  }

  function theme(colours) {
    const named = {
      foreground: colours.foreground,
      background: colours.background,
      cursor: colours.cursor,
      cursorAccent: colours.background,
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

  // The font size at which all 80 x 25 cells fit the box. Each size given to the terminal
  // draws and measures the whole screen again, so the size is first worked out from the
  // font's own metrics (as the terminal sizes its cells), then only checked; and nothing
  // is done while neither the box nor the screen changes its size.
  class ScreenFitter {
    constructor(term, box) {
      this.term = term;
      this.box = box;
      this.pending = false;
      this.fitted = null;  // the room, the size last chosen for it and the screen it made
      this.metrics = ScreenFitter.fontMetrics();  // null where there are none: then the size is tried
    }

    static fontMetrics() {
      try {
        const metrics = new OffscreenCanvas(1, 1).getContext('2d');
        return 'fontBoundingBoxAscent' in metrics.measureText('W') ? metrics : null;
      } catch (error) {
        return null;
      }
    }

    screen() { return this.term.element.querySelector('.xterm-screen'); }

    fitsIn(room) { return ScreenFitter.within(this.screen().getBoundingClientRect(), room); }

    static within(shown, room) { return shown.width <= room.width + 0.5 && shown.height <= room.height + 0.5; }

    room() {
      const style = getComputedStyle(this.box);
      return {
        width: this.box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
        height: this.box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
      };
    }

    // The screen's size at a font size: a cell is the font's advance wide and its whole
    // height in device pixels high.
    predicted(size) {
      this.metrics.font = `${size}px ${this.term.options.fontFamily}`;
      const glyph = this.metrics.measureText('W');
      const ratio = window.devicePixelRatio || 1;
      const cellHeight = Math.ceil((glyph.fontBoundingBoxAscent + glyph.fontBoundingBoxDescent) * ratio);
      return { width: Math.round(Columns * glyph.width * ratio) / ratio, height: Math.round(Rows * cellHeight) / ratio };
    }

    // The largest quarter-pixel size the font's metrics say fits; without them, the
    // present size scaled to the room.
    estimate(room) {
      const quarter = (value) => Math.floor(value * 4) / 4;
      if (!this.metrics) {
        const shown = this.screen().getBoundingClientRect();
        const size = this.term.options.fontSize;
        return quarter(size * Math.min(room.width / shown.width, room.height / shown.height));
      }
      let fitting = ScreenFitter.Smallest;
      let failing = ScreenFitter.Largest + 0.25;
      while (failing - fitting > 0.25) {
        const next = quarter((fitting + failing) / 2);
        if (ScreenFitter.within(this.predicted(next), room)) fitting = next;
        else failing = next;
      }
      return fitting;
    }

    fit() {
      const room = this.room();
      if (room.width <= 0 || room.height <= 0) return;
      const fitted = this.fitted;
      const same = (a, b) => a.width === b.width && a.height === b.height;
      if (fitted && same(fitted.room, room) && fitted.size === this.term.options.fontSize &&
          same(fitted.shown, this.screen().getBoundingClientRect())) return;
      let next = Math.max(ScreenFitter.Smallest, Math.min(ScreenFitter.Largest, this.estimate(room)));
      if (next !== this.term.options.fontSize) this.term.options.fontSize = next;
      while (!this.fitsIn(room) && next > ScreenFitter.Smallest) {
        next -= 0.25;
        this.term.options.fontSize = next;
      }
      const shown = this.screen().getBoundingClientRect();
      this.fitted = { room, size: next, shown: { width: shown.width, height: shown.height } };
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
  // with its background colour half of each second. Only the rows xterm has just drawn
  // are read again, in the same frame.
  class BlinkLayer {
    constructor(term, colours) {
      this.term = term;
      this.colours = colours;
      this.layer = document.createElement('div');
      this.layer.className = 'blink-layer';
      this.layer.setAttribute('aria-hidden', 'true');
      term.element.querySelector('.xterm-screen').appendChild(this.layer);
      this.cell = term.buffer.active.getNullCell();
      this.rows = Array.from({ length: Rows }, () => ({ runs: [], key: '' }));
      term.onRender(({ start, end }) => this.update(start, end));
    }

    background(cell) {
      if (cell.isBgDefault()) return this.colours.background;
      const value = cell.getBgColor();
      if (cell.isBgPalette()) return value < 16 ? this.colours.ansi[value] : this.colours.extendedAnsi[value - 16];
      return '#' + value.toString(16).padStart(6, '0');
    }

    runsOf(y) {
      const buffer = this.term.buffer.active;
      const line = buffer.getLine(buffer.viewportY + y);
      const found = [];
      if (!line) return found;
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
      return found;
    }

    recolour(colours) {
      this.colours = colours;
      this.update(0, Rows - 1);
    }

    update(start, end) {
      let changed = false;
      for (let y = Math.max(0, start); y <= Math.min(Rows - 1, end); ++y) {
        const runs = this.runsOf(y);
        const key = runs.map((run) => `${run.x},${run.width},${run.colour}`).join(';');
        if (key === this.rows[y].key) continue;
        this.rows[y] = { runs, key };
        changed = true;
      }
      if (!changed) return;
      this.layer.replaceChildren(...this.rows.flatMap((row) => row.runs).map((run) => {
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

  // One game's connection: frames in and out, and how the page tells each ending. It
  // opens while the page readies its terminal, so the game starts meanwhile; what the
  // socket says before the terminal and the view are there waits for them.
  class GameLink {
    constructor() {
      this.term = null;
      this.view = null;
      this.held = [];  // what came before attach(), in order
      this.socket = null;
      this.finished = false;  // the server said why it ends: no new try on close
      this.tries = 0;
      this.timer = 0;
      this.waiting = false;  // a new try is due
      this.opened = false;  // a connection has been open on this page before
      this.encoder = new TextEncoder();
      this.waitingKeys = [];  // frames typed while no connection was open, in order
      this.waitingBytes = 0;
    }

    attach(term, view) {
      this.term = term;
      this.view = view;
      const held = this.held;
      this.held = [];
      for (const step of held) step();
    }

    whenAttached(step) {
      if (this.view) step();
      else this.held.push(step);
    }

    url() {
      const url = new URL(Watching ? 'watch/ws' : 'ws', location.href);
      url.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
      url.search = Watching ? location.search : '';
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
      socket.onopen = () => this.whenAttached(() => {
        const again = this.opened;
        this.opened = true;
        this.tries = 0;
        this.view.connected();
        // A game taken up again redraws its whole screen, half-typed answer and all.
        if (again) this.sendFrame(Frame.Redraw, new Uint8Array(0));
        this.sendWaitingKeys();
      });
      socket.onmessage = (event) => {
        const bytes = new Uint8Array(event.data);
        this.whenAttached(() => this.receive(socket, bytes));
      };
      socket.onclose = () => this.whenAttached(() => {
        if (this.socket !== socket) return;
        this.socket = null;
        if (!this.finished) this.retry();
      });
    }

    receive(socket, bytes) {
      if (socket !== this.socket || bytes.length === 0) return;
      const payload = bytes.subarray(1);
      switch (bytes[0]) {
      case Frame.Output:
        this.term.write(payload);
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
      case Frame.State: {
        const wait = parseWait(new TextDecoder().decode(payload));
        if (wait) this.view.waitChanged(wait);
        break;
      }
      case Frame.Watched:
        this.view.watched(payload.length === 1 && payload[0] === 0x31);
        break;
      default:
        break;  // a frame of a later kind: nothing this page knows to do with it
      }
    }

    finish(socket) {
      this.finished = true;
      this.socket = null;
      this.dropWaitingKeys();
      socket.close();
    }

    open() { return this.socket !== null && this.socket.readyState === WebSocket.OPEN; }

    // Keys typed before the connection opened (or while it was down) go in as typed; a
    // game that ended takes none of them.
    keepKeys(frame) {
      if (this.finished || this.waitingBytes + frame.length > MaxWaitingKeys) return;
      this.waitingKeys.push(frame);
      this.waitingBytes += frame.length;
    }

    sendWaitingKeys() {
      const frames = this.waitingKeys;
      this.dropWaitingKeys();
      for (const frame of frames) this.socket.send(frame);
    }

    dropWaitingKeys() {
      this.waitingKeys = [];
      this.waitingBytes = 0;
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
        const page = Watching ? 'now' : 'play';
        const answer = await fetch(new URL(page, location.href), { redirect: 'manual', cache: 'no-store' });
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
      const frame = new Uint8Array(payload.length + 1);
      frame[0] = type;
      frame.set(payload, 1);
      if (this.open()) this.socket.send(frame);
      else if (type === Frame.Input) this.keepKeys(frame);
    }
  }

  // What the page shows around the terminal: the note, the notices and what the game
  // waits for.
  class PageView {
    constructor(term) {
      this.term = term;
      this.note = document.getElementById('note');
      this.notice = document.getElementById('notice');
      this.title = document.getElementById('notice-title');
      this.text = document.getElementById('notice-text');
      this.button = document.getElementById('notice-button');
      this.watchedNote = document.getElementById('watched');
      this.action = null;
      this.onWait = () => {};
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
        gone: 'This game is no longer running.',
      }[reason] || '';
      if (Watching) this.showNotice('The game is over.', why, 'Back to Now playing', () => this.onBack());
      else this.showNotice('The game is over.', why, 'Play again', () => this.onPlayAgain());
    }

    refused(reason) {
      if (reason === 'full')
        this.showNotice('The class is full right now.', 'Try again in a minute.', 'Try again', () => this.onPlayAgain());
      else if (reason === 'place')
        this.showNotice('Too many games are playing from this place.', 'Ask your teacher.', 'Try again',
          () => this.onPlayAgain());
      else if (reason === 'browser')
        this.showNotice('This browser already has a game.', 'Go back to it, or try again in a few minutes.',
          'Try again', () => this.onPlayAgain());
      else
        this.showNotice('The game could not start.', 'Try again in a minute.', 'Try again', () => this.onPlayAgain());
    }

    taken() {
      this.showNotice('Your game went to another tab or window.', 'You can play there, or bring it back here.',
        'Play here', () => this.onBringBack());
    }

    sessionGone() {
      if (Watching) {
        this.showNotice('You are signed out.', 'Sign in again to watch.', 'Sign in', () => this.onBack());
        return;
      }
      this.showNotice('Your game has ended.', 'Type the class code again to play.', 'Start again',
        () => { location.href = new URL('./', location.href).href; });
    }

    showNotice(title, text, label, action) {
      this.note.textContent = '';
      this.watchedNote.hidden = true;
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

    waitChanged(wait) { this.onWait(wait); }

    watched(on) { this.watchedNote.hidden = !on; }
  }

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

  // What the game waits for, from a STATE frame: `wait KIND [f1=ACTION]`, then a line
  // `choice K LABEL` for each choice of a level, or `pad CHARS` for an answer.
  function parseWait(text) {
    const lines = text.split('\n');
    const words = lines[0].split(' ');
    if (words[0] !== 'wait' || !words[1]) return null;
    const wait = { kind: words[1], f1: null, choices: [], pad: [] };
    for (const word of words.slice(2))
      if (word.startsWith('f1=')) wait.f1 = word.slice(3);
    for (const line of lines.slice(1)) {
      const choice = /^choice (\S+) (.+)$/.exec(line);
      if (choice) {
        wait.choices.push({ send: choice[1], label: choice[2] });
      } else if (line.startsWith('pad ')) {
        // Each character once, beside the digits the pad has anyway.
        wait.pad = [...new Set(line.slice(4))].filter((c) => !/[0-9\s\p{Cc}]/u.test(c)).slice(0, MaxPadExtras);
      }
    }
    return wait;
  }
  const MaxPadExtras = 12;

  // What F1 does where it does something, as its key says it.
  const F1Labels = { skip: 'Skip problem', reset: 'Reset scores' };

  // The keys under the screen for each kind of wait, as [key, caption] or a choice's
  // { send, label }: only those that do something there.
  const KeySets = {
    key: () => [['go']],
    name: () => [['esc', 'Exit'], ['backspace'], ['enter']],
    level: (wait) => [...wait.choices, ['esc', 'Back']],
    answer: (wait) => [['backspace'], ['enter'], ...(wait.f1 ? [['f1', F1Labels[wait.f1]]] : []), ['esc', 'Stop']],
    yesno: () => [['yes'], ['no']],
    hall: (wait) => [...(wait.f1 ? [['f1', F1Labels[wait.f1]]] : []), ['esc', 'Exit']],
    reset: () => [['yes'], ['no']],
  };
  // Until the server says what the game waits for: every key, as a keyboard has them.
  const AllKeys = [['esc'], ['f1'], ['backspace'], ['enter']];

  // Each key: what it sends (as xterm.js sends the real key, so the game's key decoder
  // reads it as that key), its cap and the words on it.
  const KeyFaces = {
    esc: { send: '\x1b', cap: 'Esc', name: 'Esc' },
    f1: { send: '\x1bOP', cap: 'F1', name: 'F1' },
    backspace: { send: '\x7f', text: '\u232b Back', name: 'Backspace' },
    enter: { send: '\r', text: 'Enter \u23ce', name: 'Enter' },
    go: { send: '\r', text: 'Go on' },
    yes: { send: 'y', text: 'Yes' },
    no: { send: 'n', text: 'No' },
  };

  // The keys under the screen follow what the game waits for. Pressing one leaves the
  // focus where it is, so a tablet's soft keyboard does not come and go; the pad stands
  // in for that keyboard at an answer, and the device's own keyboard comes up at the name.
  class KeyPanel {
    constructor(link, term) {
      this.link = link;
      this.term = term;
      this.keys = document.getElementById('keys');
      this.pad = document.getElementById('pad');
      this.padExtra = document.getElementById('pad-extra');
      this.padSwitch = document.getElementById('pad-switch');
      this.screenBox = document.getElementById('screen-box');
      this.coarse = window.matchMedia('(pointer: coarse)');
      this.wait = null;  // null until the server says
      this.shown = '';
      this.padChoice = null;  // the child's own choice of pad or keyboard, else the device's
      this.onLayout = () => {};
      for (const key of this.pad.querySelectorAll('.key')) this.wire(key, key.dataset.send);
      this.hold(this.padSwitch);
      this.padSwitch.addEventListener('click', () => {
        this.padChoice = !this.padOn();
        this.render(true);
        this.term.focus();
      });
      // "Press any key": a tap on the screen is that key.
      this.screenBox.addEventListener('click', (event) => {
        if (this.wait && this.wait.kind === 'key' && !event.target.closest('#notice')) this.link.sendText(KeyFaces.go.send);
      });
      this.coarse.addEventListener('change', () => this.render(true));
      this.render(true);
    }

    // A new child starts from the device's choice of pad or keyboard.
    newChild() {
      this.padChoice = null;
      this.wait = null;
      this.render(true);
    }

    waitFor(wait) {
      if (wait.kind === 'name') this.padChoice = null;
      this.wait = KeySets[wait.kind] ? wait : null;
      this.render(false);
    }

    // The device's default is the pad where the screen is touched, the keyboard elsewhere.
    padOn() { return this.padChoice !== null ? this.padChoice : this.coarse.matches; }

    hold(button) {
      button.addEventListener('pointerdown', (event) => event.preventDefault());
      button.addEventListener('mousedown', (event) => event.preventDefault());
    }

    wire(button, send) {
      this.hold(button);
      button.addEventListener('click', () => {
        this.link.sendText(send);
        this.term.focus();
      });
    }

    button(key) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'key';
      if (Array.isArray(key)) {
        const [name, caption] = key;
        const face = KeyFaces[name];
        button.dataset.key = name;
        if (face.cap) {
          const cap = document.createElement('span');
          cap.className = 'cap';
          cap.textContent = face.cap;
          button.append(cap);
          if (caption) {
            const what = document.createElement('span');
            what.className = 'what';
            what.textContent = caption;
            button.append(' ', what);
          }
        } else {
          button.textContent = face.text;
        }
        if (face.name) button.setAttribute('aria-label', caption ? `${face.name}: ${caption}` : face.name);
        this.wire(button, face.send);
      } else {
        button.dataset.key = 'choice';
        button.dataset.send = key.send;
        button.textContent = key.label;
        this.wire(button, key.send);
      }
      return button;
    }

    render(always) {
      const kind = this.wait ? this.wait.kind : 'any';
      const typing = kind === 'answer' || kind === 'any';
      const padOn = typing && this.padOn();
      const key = JSON.stringify([this.wait, padOn]);
      if (!always && key === this.key) return;  // the buttons under a finger stay
      this.key = key;
      document.body.dataset.wait = kind;
      document.body.classList.toggle('pad-key', padOn);

      const extras = kind === 'answer' ? this.wait.pad : ['-', '.'];
      this.padExtra.replaceChildren(...extras.map((c) => {
        const key = document.createElement('button');
        key.type = 'button';
        key.className = 'key';
        key.dataset.send = c;
        key.textContent = c;
        this.wire(key, c);
        return key;
      }));
      this.pad.hidden = !padOn;
      this.padSwitch.textContent = padOn ? 'Keyboard' : 'Number pad';
      this.padSwitch.setAttribute('aria-pressed', String(padOn));

      const keys = (this.wait ? KeySets[kind](this.wait) : AllKeys).map((key) => this.button(key));
      this.keys.replaceChildren(...keys);
      // The switch sits in the pad while the pad shows, and among the keys while it does not.
      if (typing) (padOn ? this.pad : this.keys).append(this.padSwitch);
      else this.padSwitch.remove();

      // The device's own keyboard only where letters are typed.
      const keyboard = kind === 'name' || (typing && !padOn);
      if (keyboard) this.term.textarea.removeAttribute('inputmode');
      else this.term.textarea.setAttribute('inputmode', 'none');
      this.onLayout();
      if (!document.body.classList.contains('notice-shown')) this.term.focus();
    }
  }

  function remembered(name) {
    try { return localStorage.getItem('tolvane.' + name) === 'on'; } catch (error) { return false; }
  }

  function remember(name, on) {
    try { localStorage.setItem('tolvane.' + name, on ? 'on' : 'off'); } catch (error) { /* private mode */ }
  }

  // "Clear colours" draws the game in a palette of stronger contrast; the device keeps the
  // choice, and the game and its files know nothing of it.
  function wireColours(term, blink) {
    const box = document.getElementById('clear-colours');
    const apply = () => {
      const colours = palette(box.checked ? ClearColours : PcColours);
      term.options.theme = theme(colours);
      blink.recolour(colours);
      remember('clear', box.checked);
    };
    box.checked = remembered('clear');
    box.addEventListener('change', () => {
      apply();
      term.focus();
    });
    apply();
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
    const link = new GameLink();
    link.connect();
    const styles = new TerminalStyles();
    styles.watch(document.head);
    // The cells are measured in the game's font, so it must be there first.
    try {
      await document.fonts.load('20px "Tolvane Mono"', '\u2554\u2591\u263a');
    } catch (error) { /* the fallback monospace font still plays */ }

    const colours = palette(PcColours);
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
    // Sized once the keys beside it are known: each new size draws the screen again.
    const fitter = new ScreenFitter(term, box);
    window.addEventListener('resize', () => fitter.later());
    window.addEventListener('orientationchange', () => fitter.later());
    new ResizeObserver(() => fitter.later()).observe(box);

    const blink = new BlinkLayer(term, colours);

    const view = new PageView(term);
    if (Watching) {
      // Nothing typed here reaches the game; the server reads no key from this socket.
      term.options.disableStdin = true;
      term.options.cursorBlink = false;
      view.onBack = () => { location.href = new URL('now', location.href).href; };
      wireColours(term, blink);
      wireReader(term);
      fitter.fit();
      document.body.classList.add('ready');
      link.attach(term, view);
      return;
    }
    const panel = new KeyPanel(link, term);
    panel.onLayout = () => fitter.fit();
    view.onWait = (wait) => panel.waitFor(wait);
    view.onPlayAgain = () => {
      term.reset();
      panel.newChild();
      link.opened = false;
      link.connect();
    };
    view.onBringBack = () => link.connect();
    term.onData((data) => link.sendText(data));
    term.onBinary((data) => link.sendBytes(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));
    keepKeysForGame(term);
    wireColours(term, blink);
    wireReader(term);
    window.addEventListener('online', () => link.now());

    // What the game said meanwhile comes in now, what it waits for among it, so the keys
    // and then the screen take their size once.
    link.attach(term, view);
    fitter.fit();
    document.body.classList.add('ready');
    term.focus();
  }

  start();
})();
