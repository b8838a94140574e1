// The class server's pages in headless Chromium, as a child and a teacher use them, each
// case against its own tolvane-web from the build tree on a scratch class.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const {
  program, launchBrowser, scratch, fixtureClass, PadSource, startServer, childrenOf, alive, screenRows,
  waitForText, waitGone, until, relay, openGame, screenKey, signIn, classReport,
} = require('./support');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// Each case's server, stopped however the case ends.
async function withServer(options, body) {
  const server = await startServer(options);
  try {
    await body(server);
  } finally {
    await server.stop();
  }
}

// The on-screen keys of one kind of wait are up.
const waitForKeys = (page, kind) => page.waitForSelector(`body[data-wait="${kind}"]`, { state: 'attached' });

// Where the terminal draws its cursor, as [row from 1, the cell's text].
const cursorCells = (page) => page.evaluate(() => [...document.querySelectorAll('#screen .xterm-rows > div')]
  .flatMap((row, y) => [...row.querySelectorAll('.xterm-cursor')].map((cell) => [y + 1, cell.textContent])));

const reportRow = (csv, name) => csv.split(/\r?\n/).find((line) => line.split(',')[1] === name);

describe('the class server in a browser', { concurrency: true, timeout: 90000 }, () => {
  test('the class code page takes only the right code', () => withServer({}, async (server) => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(`${server.url}/`);
    await until('the class code field focused', async () => (await page.evaluate(() => document.activeElement.id)) === 'code');
    assert.equal(await page.textContent('label[for=code]'), 'Class code');
    assert.equal(await page.isVisible('.message'), false, 'no message before a try');

    await page.fill('#code', 'WRONG-CODE');
    await page.click('button[type=submit]');
    assert.equal(await page.textContent('.message'), 'That code is not right. Ask your teacher.');
    assert.equal(new URL(page.url()).pathname, '/');
    // What the child typed stays, to be mended where it slipped, the caret at its end;
    // given back, it is only text.
    assert.equal(await page.inputValue('#code'), 'WRONG-CODE');
    assert.deepEqual(await page.evaluate(() => {
      const field = document.getElementById('code');
      return [document.activeElement.id, field.selectionStart, field.selectionEnd];
    }), ['code', 10, 10]);
    const markup = '"><b id=typed>x</b>';
    await page.fill('#code', markup);
    await page.click('button[type=submit]');
    await page.waitForSelector('.message');
    assert.equal(await page.inputValue('#code'), markup);
    assert.equal(await page.$('#typed'), null, 'the typing made no element');
    // The browser's own cookie only, no session's.
    assert.deepEqual((await context.cookies()).map((c) => c.name), ['tolvane_browser']);

    // Any case, with or without the hyphen.
    await page.fill('#code', server.code.replace('-', '').toLowerCase());
    await page.click('button[type=submit]');
    await page.waitForURL(`${server.url}/play`);
    const cookie = (await context.cookies()).find((c) => c.name === 'tolvane');
    assert.ok(cookie, 'a session cookie');
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Strict');
    await waitForText(page, 'Press any key to begin');
    // Signed in, the code page leads straight back to the game.
    await page.goto(`${server.url}/`);
    assert.equal(new URL(page.url()).pathname, '/play');
    await context.close();
  }));

  test('a whole game: the title, a sign-in, a wrong and a right answer, F1 and Esc, the record', () =>
    withServer({}, async (server) => {
      const { context, page } = await openGame(browser, server);
      const rows = await waitForText(page, 'Press any key to begin');
      assert.ok(rows.some((row) => row.includes('\u2554')), 'the title box is drawn in box glyphs');
      await signIn(page, 'Zoe');
      // The screen-reader switch gives the rows to assistive technology as well.
      await page.check('#reader');
      await until('the screen reader rows', async () =>
        /Person currently playing is Zoe/.test(await page.textContent('.xterm-accessibility-tree').catch(() => '')));
      await page.uncheck('#reader');
      const problem = await screenRows(page);
      assert.match(problem[2], /^Person currently playing is Zoe/);
      assert.match(problem[24], /F1 - Skip problem/);
      await waitForKeys(page, 'answer');
      assert.equal(await page.textContent('#keys .key[data-key="f1"] .what'), 'Skip problem');

      await page.keyboard.type('5');
      await screenKey(page, 'enter');
      await waitForText(page, 'Sorry. Try again.');
      await screenKey(page, 'backspace');
      await waitGone(page, 'Sorry. Try again.');
      assert.match((await screenRows(page))[23], /^Your answer: *$/);
      await page.keyboard.type('42');
      await page.keyboard.press('Enter');
      await waitForText(page, "That's right!");
      await waitForText(page, 'Want to do another problem?');
      await page.keyboard.type('y');
      await waitForText(page, 'Your answer:');

      // The on-screen F1 gives the problem up and shows the answer.
      await screenKey(page, 'f1');
      await waitForText(page, 'The answer is 42');
      await page.keyboard.type('n');
      await waitForText(page, 'The Tolvane Hall of Fame');
      await waitForKeys(page, 'hall');
      // F1 is there, saying what it does, only where the game offers it.
      const offered = (await screenRows(page))[24].includes('F1 - Reset scores');
      assert.deepEqual(await page.$$eval('#keys .key[data-key="f1"] .what', (keys) => keys.map((key) => key.textContent)),
        offered ? ['Reset scores'] : []);
      // The rank in the Hall blinks, as the game writes it: covered half the time.
      await until('the blinking rank', async () => (await page.$$('.blink-layer > div')).length === 1);

      // The record: two problems done, the first right at the second try.
      assert.match(reportRow(classReport(server.classDir), 'Zoe'), /^1,Zoe,3-4,2,3,450,playing$/);

      // Esc from the Hall of Fame, then from the name prompt: the game is over.
      await screenKey(page, 'esc');
      await waitForText(page, 'Please enter your name:');
      await screenKey(page, 'esc');
      await page.waitForSelector('#notice:not([hidden])');
      assert.equal(await page.textContent('#notice-title'), 'The game is over.');
      assert.equal(await page.textContent('#notice-button'), 'Play again');
      await page.click('#notice-button');
      await waitForText(page, 'Press any key to begin');
      await context.close();
    }));

  test("xterm's blocked styles stand in as sheets, parsed again only when their text changes", () =>
    withServer({}, async (server) => {
      const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
      await context.addInitScript(() => {
        window.styleParses = 0;
        const replaceSync = CSSStyleSheet.prototype.replaceSync;
        CSSStyleSheet.prototype.replaceSync = function (text) {
          ++window.styleParses;
          return replaceSync.call(this, text);
        };
      });
      const { page } = await openGame(browser, server, { context });
      await waitForText(page, 'Press any key to begin');
      const styles = await page.evaluate(() => ({
        inline: [...document.querySelectorAll('style')].map((element) => element.sheet === null),
        adopted: document.adoptedStyleSheets.length,
      }));
      assert.ok(styles.inline.length > 0 && styles.inline.every(Boolean), 'the policy lets an inline style in');
      assert.equal(styles.adopted, styles.inline.length);

      await page.keyboard.press('Space');
      await waitForText(page, 'Please enter your name:');
      const before = await page.evaluate(() => window.styleParses);
      await page.keyboard.type('Abcdefghijkl');
      await waitForText(page, 'Abcdefghijkl');
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      assert.equal(await page.evaluate(() => window.styleParses), before, 'typed keys parse the styles again');

      // A smaller window changes the font size in xterm's styles: the stand-ins follow.
      const fontSize = () => page.evaluate(() =>
        parseFloat(getComputedStyle(document.querySelector('#screen .xterm-rows')).fontSize));
      const large = await fontSize();
      await page.setViewportSize({ width: 800, height: 500 });
      await until('the smaller font', async () => (await fontSize()) < large);
      await until('the screen fitted again', () => page.evaluate(() => {
        const screen = document.querySelector('#screen .xterm-screen').getBoundingClientRect();
        const keys = document.getElementById('controls').getBoundingClientRect();
        return screen.right <= window.innerWidth && screen.bottom <= window.innerHeight &&
          (screen.bottom <= keys.top || screen.right <= keys.left);
      }));
      await context.close();
    }));

  // A frame drawn for nothing makes the next key's echo wait for the one after it; the
  // trace is the browser's own, so this case has a browser of its own.
  test('a page waiting for a key draws no frame', () => withServer({}, async (server) => {
    const own = await launchBrowser();
    try {
      const { page } = await openGame(own, server);
      await waitForText(page, 'Press any key to begin');
      await page.keyboard.press('Space');
      await waitForText(page, 'Please enter your name:');
      await page.keyboard.type('Zo');
      await waitForText(page, 'Zo');
      await page.waitForTimeout(500);
      await own.startTracing(page, { categories: ['cc', 'devtools.timeline'] });
      await page.waitForTimeout(2500);
      const trace = JSON.parse((await own.stopTracing()).toString());
      const frames = (trace.traceEvents || trace).filter((event) => event.name === 'ProxyMain::BeginMainFrame');
      assert.ok(frames.length <= 1, `${frames.length} frames drawn while the page waited`);
    } finally {
      await own.close();
    }
  }));

  test('static files go compressed as asked, under names of their hash kept for good; the pages are never kept',
    () => withServer({}, async (server) => {
      const get = (target, headers = {}) => new Promise((resolve, reject) => {
        http.get(`${server.url}${target}`, { headers }, (response) => {
          const parts = [];
          response.on('data', (part) => parts.push(part));
          response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
        }).on('error', reject);
      });
      const signedIn = await fetch(`${server.url}/`, {
        method: 'POST', redirect: 'manual', body: new URLSearchParams({ code: server.code }),
      });
      const cookie = signedIn.headers.get('set-cookie').split(';')[0];
      const code = await get('/');
      const play = await get('/play', { Cookie: cookie });
      for (const page of [code, play]) assert.equal(page.headers['cache-control'], 'no-store');

      const named = (text) => [...text.matchAll(/static\/([\w.-]+)/g)].map((found) => found[1]);
      const files = new Set([...named(code.body.toString()), ...named(play.body.toString())]);
      for (const name of [...files].filter((name) => name.endsWith('.css'))) {
        const sheet = (await get(`/static/${name}`)).body.toString();
        for (const [, url] of sheet.matchAll(/url\("([\w.-]+)"\)/g)) files.add(url);
      }
      assert.ok(['xterm', 'play', 'code', 'DejaVuSansMono'].every((stem) =>
        [...files].some((name) => name.startsWith(`${stem}.`))), [...files].join(' '));
      const { createHash } = require('node:crypto');
      const zlib = require('node:zlib');
      for (const name of files) {
        const plain = await get(`/static/${name}`);
        assert.equal(plain.status, 200, name);
        assert.equal(plain.headers['content-encoding'], undefined, name);
        assert.equal(plain.headers['cache-control'], 'public, max-age=31536000, immutable', name);
        assert.equal(plain.headers.vary, 'Accept-Encoding', name);
        assert.equal(name.split('.')[1], createHash('sha256').update(plain.body).digest('hex').slice(0, 12),
          `${name} is not named by its hash`);
        const compressible = !name.endsWith('.woff2');
        for (const [coding, decode] of [['gzip', zlib.gunzipSync], ['br', zlib.brotliDecompressSync]]) {
          const sent = await get(`/static/${name}`, { 'Accept-Encoding': `${coding}, deflate` });
          assert.equal(sent.headers['content-encoding'], compressible ? coding : undefined, `${name} for ${coding}`);
          assert.deepEqual(compressible ? decode(sent.body) : sent.body, plain.body, `${name} for ${coding}`);
          if (compressible) assert.ok(sent.body.length < plain.body.length, `${name} is no smaller in ${coding}`);
        }
        // Not under the name without its hash.
        const unhashed = name.split('.').filter((part, index) => index !== 1).join('.');
        assert.equal((await get(`/static/${unhashed}`)).status, 404, unhashed);
      }

      // Reloaded, the page takes every static file from the cache, none from the network.
      const { context, page } = await openGame(browser, server);
      await waitForText(page, 'Press any key to begin');
      await page.reload();
      await waitForText(page, 'Press any key to begin');
      const fetched = await page.evaluate(() => performance.getEntriesByType('resource')
        .filter((entry) => entry.name.includes('/static/') && entry.transferSize > 0).map((entry) => entry.name));
      assert.deepEqual(fetched, []);
      await context.close();
    }));

  test('a reload in the middle of an answer comes back to the same game and text', () =>
    withServer({}, async (server) => {
      const { context, page } = await openGame(browser, server);
      await signIn(page, 'Ravi');
      await page.keyboard.type('4');
      await waitForText(page, 'Your answer: 4');
      const before = await screenRows(page);
      const cursorBefore = await cursorCells(page);
      await page.reload();
      await waitForText(page, 'Your answer: 4');
      assert.deepEqual(await screenRows(page), before);
      // The cursor too is as the game has it: the game keeps it hidden.
      assert.deepEqual(await cursorCells(page), cursorBefore);
      assert.deepEqual(cursorBefore, []);
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await waitForText(page, "That's right!");

      // The game goes to a second tab of the same browser; the first one says so.
      const second = await context.newPage();
      await second.goto(`${server.url}/play`);
      await waitForText(second, "That's right!");
      await page.waitForSelector('#notice:not([hidden])');
      assert.equal(await page.textContent('#notice-title'), 'Your game went to another tab or window.');
      await context.close();
    }));

  test('a dropped connection is taken up again with the whole screen redrawn', () =>
    withServer({}, async (server) => {
      const network = await relay(server);
      try {
        const { context, page } = await openGame(browser, server, { url: network.url });
        await signIn(page, 'Mei');
        await page.keyboard.type('41');
        await waitForText(page, 'Your answer: 41');
        // The problem's own text comes again only when the whole screen is drawn again.
        const resumed = new Promise((resolve) => page.on('websocket', (socket) => {
          const seen = { sent: [], received: '' };
          socket.on('framesent', (frame) => seen.sent.push(Buffer.from(frame.payload)[0]));
          socket.on('framereceived', (frame) => {
            seen.received += Buffer.from(frame.payload).toString('latin1');
            if (seen.received.includes('currently playing')) resolve(seen);
          });
        }));
        network.setDown(true);
        await until('the reconnecting note', async () => (await page.textContent('#note')).startsWith('Reconnecting'));
        network.setDown(false);
        const seen = await Promise.race([resumed, new Promise((resolve, reject) =>
          setTimeout(() => reject(new Error('no whole screen after the connection came back')), 10000))]);
        assert.equal(seen.sent[0], 0x06, 'the page asks for the whole screen first');
        await waitForText(page, 'Your answer: 41');
        await until('the note gone', async () => (await page.textContent('#note')) === '');
        // The same game goes on from the half-typed answer.
        await page.keyboard.press('Backspace');
        await page.keyboard.type('2');
        await page.keyboard.press('Enter');
        await waitForText(page, "That's right!");
        await context.close();
      } finally {
        await network.close();
      }
    }));

  test('behind a proxy under a base path the pages, the files and the game socket all live under it', () =>
    withServer({ args: ['--base-path', '/tolvane'] }, async (server) => {
      const base = `${server.url.replace(/\/tolvane$/, '')}/tolvane`;
      const { context, page } = await openGame(browser, server, { url: base });
      await waitForText(page, 'Press any key to begin');
      const [cookie] = await context.cookies();
      assert.equal(cookie.path, '/tolvane/');
      const outside = await page.evaluate(() => performance.getEntriesByType('resource')
        .map((entry) => new URL(entry.name).pathname).filter((path) => !path.startsWith('/tolvane/')));
      assert.deepEqual(outside, []);
      await context.close();
    }));

  test('the game socket refuses a foreign origin and a missing cookie', () => withServer({}, async (server) => {
    const signedIn = await fetch(`${server.url}/`, {
      method: 'POST', redirect: 'manual', body: new URLSearchParams({ code: server.code }),
    });
    assert.equal(signedIn.status, 303);
    const cookie = signedIn.headers.get('set-cookie').split(';')[0];
    const upgrade = (headers) => new Promise((resolve, reject) => {
      const request = http.request(`${server.url}/ws`, {
        headers: {
          Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
          'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...headers,
        },
      });
      request.on('response', (response) => { response.resume(); resolve(response.statusCode); });
      request.on('upgrade', (response, socket) => { socket.destroy(); resolve(response.statusCode); });
      request.on('error', reject);
      request.end();
    });
    const cases = [
      { why: 'the page own origin and the cookie', headers: { Origin: server.url, Cookie: cookie }, status: 101 },
      { why: 'a foreign origin', headers: { Origin: 'http://elsewhere.example', Cookie: cookie }, status: 403 },
      { why: 'no origin', headers: { Cookie: cookie }, status: 403 },
      { why: 'no cookie', headers: { Origin: server.url }, status: 403 },
      { why: 'a made-up cookie', headers: { Origin: server.url, Cookie: 'tolvane=AAAA' }, status: 403 },
    ];
    for (const { why, headers, status } of cases)
      assert.equal(await upgrade(headers), status, why);
  }));

  test('a full class says so', () => withServer({ args: ['--class-games', '1'] }, async (server) => {
    const first = await openGame(browser, server);
    await waitForText(first.page, 'Press any key to begin');
    const second = await openGame(browser, server);
    await second.page.waitForSelector('#notice:not([hidden])');
    assert.equal(await second.page.textContent('#notice-title'), 'The class is full right now.');
    assert.match(server.stderr, /full/i);
    await first.context.close();
    await second.context.close();
  }));

  test('after the grace period the game ends and no process is left', () =>
    withServer({ args: ['--grace', '1'] }, async (server) => {
      const { context, page } = await openGame(browser, server);
      await signIn(page, 'Ada');
      const games = childrenOf(server.child.pid);
      assert.equal(games.length, 1, 'one game process');
      await context.close();
      await until('the game ended', async () => !alive(games[0]), 8000);
      // Reaped too: the server takes it on its next turn after the child's signal.
      await until('the game reaped', async () => childrenOf(server.child.pid).length === 0, 3000);
      // Ended as a hang-up ends it: the player is kept.
      assert.match(reportRow(classReport(server.classDir), 'Ada'), /^1,Ada,3-4,0,3,0,playing$/);
    }));

  test('the teacher page needs the password, and a child cookie does not open it', () => {
    const classDir = require('./support').fixtureClass();
    const stateDir = scratch('state');
    execFileSync(program('tolvane-web'), ['password', '--dir', classDir, '--state', stateDir],
      { input: 'owl and pussycat\n', stdio: ['pipe', 'pipe', 'pipe'] });
    return withServer({ classDir, stateDir }, async (server) => {
      const child = await openGame(browser, server);
      await signIn(child.page, 'Kofi');
      await child.page.goto(`${server.url}/teacher/report`);
      assert.notEqual(new URL(child.page.url()).pathname, '/teacher/report', 'a child cookie opens the report');
      await child.context.close();

      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(`${server.url}/teacher`);
      await page.fill('input[name=password]', 'not the password');
      await page.press('input[name=password]', 'Enter');
      await page.waitForLoadState();
      assert.notEqual(new URL(page.url()).pathname, '/teacher/report');
      assert.equal(await page.isVisible('input[name=password]'), true);

      await page.fill('input[name=password]', 'owl and pussycat');
      await page.press('input[name=password]', 'Enter');
      await page.waitForURL(`${server.url}/teacher/report`);
      assert.match(await page.textContent('body'), /Kofi/);
      // The report's inline style is let through by its hash, not blocked by the policy.
      const rule = await page.evaluate(() => getComputedStyle(document.querySelector('h2')).borderBottomStyle);
      assert.equal(rule, 'solid', "the report's own style is blocked");
      const csv = await page.evaluate(async () => (await fetch('report.csv')).text());
      assert.match(csv, /^record,name,level,done,problems,score,status/);
      await context.close();
    });
  });

  test('SIGTERM ends every game as a hang-up does, saved, and the server exits 0', () =>
    withServer({}, async (server) => {
      const players = ['Lior', 'Nia'];
      const games = [];
      for (const name of players) {
        const game = await openGame(browser, server);
        await signIn(game.page, name);
        await game.page.keyboard.type('42');
        await game.page.keyboard.press('Enter');
        await waitForText(game.page, 'Want to do another problem?');
        await game.page.keyboard.type('y');
        await waitForText(game.page, 'Your answer:');
        games.push(game);
      }
      const processes = childrenOf(server.child.pid);
      assert.equal(processes.length, players.length);
      server.child.kill('SIGTERM');
      assert.deepEqual(await server.exit, { code: 0, signal: null });
      for (const pid of processes) assert.equal(alive(pid), false, `game ${pid} outlived the server`);
      const report = classReport(server.classDir);
      for (const name of players)
        assert.match(reportRow(report, name), new RegExp(`^\\d,${name},3-4,1,3,500,playing$`));
      for (const { page } of games) {
        await page.waitForSelector('#notice:not([hidden])');
        assert.equal(await page.textContent('#notice-title'), 'The game is over.');
      }
      for (const { context } of games) await context.close();
    }));
});

// Where the screen, the bar and the keys are, and whether anything scrolls.
const layout = (page) => page.evaluate(() => {
  const box = (element) => {
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  };
  const rows = [...document.querySelectorAll('#screen .xterm-rows > div')];
  return {
    screen: box(document.querySelector('#screen .xterm-screen')),
    room: box(document.getElementById('screen-box')),
    bar: box(document.getElementById('bar')),
    controls: box(document.getElementById('controls')),
    keys: [...document.querySelectorAll('#controls .key, #pad-switch')].filter((key) => key.checkVisibility())
      .map((key) => ({ text: key.textContent, ...box(key) })),
    rows: rows.length,
    columns: Math.max(...rows.map((row) => row.textContent.length)),
    scroll: { width: document.documentElement.scrollWidth, height: document.documentElement.scrollHeight },
    font: document.fonts.check('16px "Tolvane Mono"'),
  };
});

// The whole 80 x 25 screen and every key in the window, none over another, a finger's
// size, and nothing to scroll.
const fits = (shown, width, height, why) => {
  const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= width + 0.5 && r.bottom <= height + 0.5;
  const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  assert.equal(shown.rows, 25, why);
  assert.equal(shown.columns, 80, why);
  assert.ok(shown.scroll.width <= width && shown.scroll.height <= height, `${why}: the page scrolls`);
  assert.ok(inside(shown.screen), `${why}: the screen is cut off`);
  assert.ok(apart(shown.screen, shown.controls) && apart(shown.screen, shown.bar), `${why}: the screen runs under the keys`);
  assert.ok(shown.keys.length > 0, `${why}: no keys`);
  for (const key of shown.keys) {
    assert.ok(inside(key), `${why}: the key "${key.text}" is cut off`);
    assert.ok(key.width >= 44 && key.height >= 44, `${why}: the key "${key.text}" is ${key.width} x ${key.height}`);
  }
  // Scaled up to the room there is, not left small.
  const used = Math.max(shown.screen.width / shown.room.width, shown.screen.height / shown.room.height);
  assert.ok(used > 0.8, `${why}: the screen uses only ${Math.round(used * 100)}% of the room`);
};

const shots = process.env.TOLVANE_SCREENSHOTS;
if (shots) fs.mkdirSync(shots, { recursive: true });

// The page's fit: the whole 80 x 25 screen in the window, nothing to scroll.
describe('the game page on a Chromebook and a tablet', { concurrency: true, timeout: 90000 }, () => {
  const screens = [
    { name: 'Chromebook', width: 1366, height: 768 },
    { name: 'Chromebook window', width: 1366, height: 640 },
    { name: 'tablet', width: 768, height: 1024 },
    { name: 'tablet on its side', width: 1024, height: 768 },
  ];

  for (const { name, width, height } of screens) {
    test(`${name}, ${width} x ${height}`, () => withServer({}, async (server) => {
      const shot = async (page, what) => {
        if (shots) await page.screenshot({ path: path.join(shots, `${width}x${height}-${what}.png`) });
      };
      const context = await browser.newContext({ viewport: { width, height } });
      const page = await context.newPage();
      await page.goto(`${server.url}/`);
      await page.fill('#code', 'nope');
      await page.click('button[type=submit]');
      await page.waitForSelector('.message');
      await shot(page, 'code-wrong');
      await page.fill('#code', server.code);
      await page.click('button[type=submit]');
      await page.waitForURL(`${server.url}/play`);

      await waitForText(page, 'Press any key to begin');
      const title = await layout(page);
      assert.equal(title.font, true, 'the page font is loaded');
      fits(title, width, height, 'the title');
      await shot(page, 'title');

      await signIn(page, 'Sam');
      // The game's colours: red (PC 4) on blue (PC 1) on the status row.
      const colours = await page.evaluate(() => {
        const status = [...document.querySelectorAll('#screen .xterm-rows > div')][24].querySelector('span');
        return [getComputedStyle(status).color, getComputedStyle(status).backgroundColor];
      });
      assert.deepEqual(colours, ['rgb(170, 0, 0)', 'rgb(0, 0, 170)']);
      await page.keyboard.type('4');
      await shot(page, 'problem');
      // The keys change with what the game waits for; the screen stays as it is.
      const size = (shown) => [shown.screen.width, shown.screen.height];
      assert.deepEqual(size(await layout(page)), size(title), 'the screen changed its size with the keys');

      // The number pad: in place of the soft keyboard, and it sends what it shows. Where
      // the screen is not touched the keyboard comes first.
      await waitForKeys(page, 'answer');
      assert.equal(await page.isVisible('#pad'), false);
      await page.click('#pad-switch');
      assert.equal(await page.getAttribute('#screen textarea', 'inputmode'), 'none');
      fits(await layout(page), width, height, 'with the pad');
      for (const key of ['1', '2']) await page.click(`#pad .key[data-send="${key}"]`);
      await waitForText(page, 'Your answer: 412');
      await shot(page, 'pad');
      await page.click('#pad-switch');
      assert.equal(await page.getAttribute('#screen textarea', 'inputmode'), null);

      // Keys the browser would keep for itself go to the game.
      // Each event is kept from before the page's handlers run and read after them all.
      await page.evaluate(() => {
        window.seenKeys = [];
        window.addEventListener('keydown', (event) => window.seenKeys.push(event), true);
      });
      await page.keyboard.press('F5');
      await page.keyboard.press('F1');
      await waitForText(page, 'The answer is 42');
      assert.deepEqual(await page.evaluate(() => window.seenKeys.map((event) => [event.key, event.defaultPrevented])),
        [['F5', true], ['F1', true]]);

      await page.keyboard.type('n');
      await waitForText(page, 'The Tolvane Hall of Fame');
      await page.keyboard.press('Escape');
      await waitForText(page, 'Please enter your name:');
      await page.keyboard.press('Escape');
      await page.waitForSelector('#notice:not([hidden])');
      await shot(page, 'game-over');
      await context.close();
    }));
  }
});

// A touch tablet, with no keyboard, plays from the title to the Hall of Fame and again
// with only the keys under the screen, taps and the device's own keyboard at the name.
describe('a tablet is enough', { concurrency: true, timeout: 120000 }, () => {
  const touch = { hasTouch: true, isMobile: true };
  // The bank of fractions and times, in a class whose children may reset the Hall of Fame.
  const padClass = () => {
    const classDir = fixtureClass(PadSource);
    fs.writeFileSync(path.join(classDir, 'class.conf'), 'hall-reset on\n', { mode: 0o644 });
    return classDir;
  };
  const tapKey = (page, key) => page.tap(`#keys .key[data-key="${key}"]`);
  const keyTexts = (page) => page.$$eval('#keys .key', (keys) => keys.map((key) => key.textContent));
  const padShown = (page) => page.isVisible('#pad');
  // The device's keyboard comes up where the terminal asks for one.
  const keyboardAsked = async (page) => (await page.getAttribute('#screen textarea', 'inputmode')) !== 'none';

  for (const { name, width, height } of [
    { name: 'tablet', width: 768, height: 1024 },
    { name: 'phone on its side', width: 844, height: 390 },
  ]) {
    test(`${name}, ${width} x ${height}: a whole game and the next child's, by touch alone`, () =>
      withServer({ classDir: padClass() }, async (server) => {
        const { context, page } = await openGame(browser, server, { viewport: { width, height }, ...touch });
        // Each kind of wait: the keys fit, and the first picture of each is kept.
        const pictures = new Set();
        const seen = async (kind, picture = kind) => {
          await waitForKeys(page, kind);
          const shown = await layout(page);
          fits(shown, width, height, `${name} at ${picture}`);
          // On its side the text is as large as the window's height allows, whatever the keys.
          if (width > height) assert.ok(shown.screen.height > 0.95 * height, `${picture}: the screen is ${shown.screen.height} px high`);
          if (!shots || pictures.has(picture)) return;
          pictures.add(picture);
          await page.screenshot({ path: path.join(shots, `touch-${width}x${height}-${picture}.png`) });
        };
        const type = async (text) => {
          for (const c of text) await page.tap(`#pad .key[data-send="${c}"]`);
        };

        await waitForText(page, 'Press any key to begin');
        await seen('key');
        assert.deepEqual(await keyTexts(page), ['Go on']);
        await page.tap('#screen-box');

        await waitForText(page, 'Please enter your name:');
        await seen('name');
        assert.equal(await padShown(page), false);
        assert.equal(await keyboardAsked(page), true);
        await page.keyboard.type('Tia');
        await waitForText(page, 'Please enter your name: Tia');
        await tapKey(page, 'enter');

        await waitForText(page, 'Please choose your level');
        await seen('level');
        assert.deepEqual(await keyTexts(page), ['Level 3 - 4', 'Level 5 - 6', 'Esc Back']);
        assert.equal(await keyboardAsked(page), false);
        await page.tap('#keys .key[data-key="choice"][data-send="1"]');

        // Each kind of answer once through the pad, a problem met again given up with F1,
        // which leaves the child on the keyboard, chosen after the pad.
        const answers = { fraction: '3/8', time: '8:30' };
        const answered = new Set();
        let skipped = 0;
        let onKeyboard = false;
        for (let problem = 1; answered.size < 2 || skipped === 0; ++problem) {
          assert.ok(problem <= 6, 'more problems than the bank has kinds to meet');
          await waitForText(page, 'Your answer:');
          await seen('answer', onKeyboard ? 'answer-keyboard' : 'answer');
          const kind = (await screenRows(page)).some((row) => row.includes('Painted:')) ? 'fraction' : 'time';
          if (onKeyboard) {
            // The child's own choice holds from one problem to the next.
            assert.equal(await padShown(page), false);
            await page.tap('#pad-switch');
            onKeyboard = false;
          }
          assert.equal(await padShown(page), true, 'a touch screen starts on the pad');
          assert.equal(await keyboardAsked(page), false);
          // Beside the digits, the characters of the class's answers.
          assert.deepEqual(await page.$$eval('#pad-extra .key', (keys) => keys.map((key) => key.textContent)), ['/', ':']);
          if (!answered.has(kind)) {
            await type(answers[kind]);
            await waitForText(page, `Your answer: ${answers[kind]}`);
            await tapKey(page, 'enter');
            await waitForText(page, "That's right!");
            answered.add(kind);
          } else {
            await page.tap('#pad-switch');
            onKeyboard = true;
            assert.equal(await padShown(page), false);
            assert.equal(await keyboardAsked(page), true);
            await seen('answer', 'answer-keyboard');
            assert.equal(await page.textContent('#keys .key[data-key="f1"]'), 'F1 Skip problem');
            await tapKey(page, 'f1');
            await waitForText(page, `The answer is ${answers[kind]}`);
            ++skipped;
          }
          await waitForText(page, 'Want to do another problem?');
          await seen('yesno');
          assert.deepEqual(await keyTexts(page), ['Yes', 'No']);
          await tapKey(page, answered.size === 2 && skipped > 0 ? 'no' : 'yes');
        }
        assert.match(reportRow(classReport(server.classDir), 'Tia'), /^1,Tia,3-4,\d,8,1000,playing$/);

        await waitForText(page, 'The Tolvane Hall of Fame');
        await seen('hall');
        assert.deepEqual(await keyTexts(page), ['F1 Reset scores', 'Esc Exit']);
        await tapKey(page, 'f1');
        await waitForText(page, 'Are you sure you want to reset the scores?');
        await seen('reset');
        assert.deepEqual(await keyTexts(page), ['Yes', 'No']);
        await tapKey(page, 'no');
        await waitForKeys(page, 'hall');
        await tapKey(page, 'esc');

        // The next child: the name prompt brings the keyboard back, and after Play again
        // the pad is the device's default again.
        await waitForText(page, 'Please enter your name:');
        await waitForKeys(page, 'name');
        assert.equal(await keyboardAsked(page), true);
        await tapKey(page, 'esc');
        await page.waitForSelector('#notice:not([hidden])');
        await page.tap('#notice-button');
        await waitForText(page, 'Press any key to begin');
        await waitForKeys(page, 'key');
        await page.tap('#screen-box');
        await waitForKeys(page, 'name');
        await page.keyboard.type('Uma');
        await tapKey(page, 'enter');
        await waitForKeys(page, 'level');
        await page.tap('#keys .key[data-key="choice"][data-send="1"]');
        await waitForKeys(page, 'answer');
        assert.equal(await padShown(page), true);
        assert.equal(await keyboardAsked(page), false);
        await context.close();
      }));
  }

  test('keys typed before the game socket opens all arrive, in order', () => withServer({}, async (server) => {
    const network = await relay(server);
    const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
    try {
      const page = await context.newPage();
      await page.goto(`${network.url}/`);
      await page.fill('#code', server.code);
      network.hold();
      await page.click('button[type=submit]');
      await page.waitForSelector('body.ready');
      // Any key at the title, then a name and Enter, all while the socket waits.
      await page.keyboard.type(' Noor');
      await page.keyboard.press('Enter');
      assert.deepEqual(childrenOf(server.child.pid), [], 'a game started before its socket opened');
      network.letGo();
      await waitForText(page, 'Noor has been added.');
    } finally {
      await context.close();
      await network.close();
    }
  }));

  test('"Clear colours": every pair drawn at 4.5:1 or more, kept by the device; the design\'s colours by default',
    () => withServer({}, async (server) => {
      const { context, page } = await openGame(browser, server);
      // The contrast of each run of text drawn, from the page's computed colours.
      const contrasts = () => page.evaluate(() => {
        const luminance = (colour) => {
          const [r, g, b] = colour.match(/\d+/g).slice(0, 3).map((n) => {
            const c = Number(n) / 255;
            return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const background = (element) => {
          for (let at = element; at; at = at.parentElement) {
            const colour = getComputedStyle(at).backgroundColor;
            if (!/^rgba\(.*, 0\)$|transparent/.test(colour)) return colour;
          }
          return 'rgb(0, 0, 0)';
        };
        const pairs = new Map();
        for (const span of document.querySelectorAll('#screen .xterm-rows span')) {
          if (span.textContent.trim() === '') continue;
          const pair = `${getComputedStyle(span).color} on ${background(span)}`;
          const [light, dark] = pair.split(' on ').map(luminance).sort((a, b) => b - a);
          pairs.set(pair, (light + 0.05) / (dark + 0.05));
        }
        return [...pairs];
      });
      const lowest = (pairs) => pairs.reduce((low, pair) => (pair[1] < low[1] ? pair : low));

      await waitForText(page, 'Press any key to begin');
      assert.equal(await page.isChecked('#clear-colours'), false);
      await signIn(page, 'Lea');
      // The design's red on blue on the status row is far below.
      assert.ok(lowest(await contrasts())[1] < 2, JSON.stringify(await contrasts()));

      await page.check('#clear-colours');
      for (const screen of ['the problem', 'the problem after a reload', 'the Hall of Fame', 'the name prompt', 'the title']) {
        if (screen === 'the problem after a reload') {
          await page.reload();
          await waitForText(page, 'Your answer:');
          assert.equal(await page.isChecked('#clear-colours'), true, 'the device forgot the switch');
        }
        if (screen === 'the Hall of Fame') {
          await page.keyboard.press('F1');
          await waitForText(page, 'Want to do another problem?');
          await page.keyboard.type('n');
          await waitForText(page, 'The Tolvane Hall of Fame');
        }
        if (screen === 'the name prompt') {
          await page.keyboard.press('Escape');
          await waitForText(page, 'Please enter your name:');
        }
        if (screen === 'the title') {
          await page.keyboard.press('Escape');
          await page.click('#notice-button');
          await waitForText(page, 'Press any key to begin');
        }
        const pairs = await contrasts();
        if (shots && screen === 'the Hall of Fame') await page.screenshot({ path: path.join(shots, 'clear-colours-hall.png') });
        assert.ok(pairs.length >= 2, `${screen}: ${JSON.stringify(pairs)}`);
        const [pair, ratio] = lowest(pairs);
        assert.ok(ratio >= 4.5, `${screen}: ${pair} is ${ratio.toFixed(2)}:1`);
      }
      await page.uncheck('#clear-colours');
      assert.ok(lowest(await contrasts())[1] < 4.5, 'the design\'s colours do not come back');
      await context.close();
    }));

  test('a phone held upright is asked to turn sideways, and only a phone', () => withServer({}, async (server) => {
    const cases = [
      { why: 'a phone upright', viewport: { width: 390, height: 844 }, ...touch, asked: true },
      { why: 'a phone on its side', viewport: { width: 844, height: 390 }, ...touch, asked: false },
      { why: 'a tablet upright', viewport: { width: 768, height: 1024 }, ...touch, asked: false },
      { why: 'a narrow window with a mouse', viewport: { width: 390, height: 844 }, asked: false },
    ];
    for (const { why, asked, ...options } of cases) {
      const { context, page } = await openGame(browser, server, options);
      await waitForText(page, 'Press any key to begin');
      assert.equal(await page.isVisible('#turn'), asked, why);
      if (asked && shots) await page.screenshot({ path: path.join(shots, 'touch-390x844-upright.png') });
      await context.close();
    }
  }));
});
