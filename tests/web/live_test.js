// The teacher's live view in headless Chromium: "Now playing" follows a child's game as
// it goes, and "Watch" shows the child's screen read-only while the child's page says so.
// Each case runs its own tolvane-web from the build tree on a scratch class.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const {
  launchBrowser, fixtureClass, withTeacherServer, signInTeacher, screenRows, waitForText, waitGone, until, openGame, signIn,
} = require('./support');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const teacherPage = (server) => signInTeacher(browser, server);

// The rows of "Now playing" as the teacher reads them, each a list of its cells' text.
const nowPlaying = (page) => page.$$eval('#live-games tbody tr', (rows) => rows.map((row) =>
  [...row.cells].map((cell) => cell.textContent)));

// Waits for a row that `matches`, within `within` ms of now; gives the row and how long it took.
async function rowWithin(page, what, matches, within = 2000) {
  const started = Date.now();
  const row = await until(`${what} on "Now playing"`, async () => (await nowPlaying(page)).find(matches), within + 3000);
  const took = Date.now() - started;
  console.log(`# ${what}: on "Now playing" after ${took} ms`);
  assert.ok(took <= within, `${what} took ${took} ms to show on "Now playing"`);
  return row;
}

const Columns = { child: 0, doing: 1, level: 2, problem: 3, tries: 4, points: 5, lastKey: 6, page: 7, watch: 8 };

// An upgrade to the watch socket by hand: the status it gets with these headers.
function upgradeStatus(server, headers) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1', port: server.port, path: '/teacher/watch/ws?game=1',
      headers: {
        Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': crypto.randomBytes(16).toString('base64'), ...headers,
      },
    });
    request.on('upgrade', (response, socket) => {
      socket.destroy();
      resolve(response.statusCode);
    });
    request.on('response', (response) => {
      response.resume();
      resolve(response.statusCode);
    });
    request.on('error', reject);
    request.end();
  });
}

const cookieHeader = async (context) => (await context.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');

describe("the teacher's live view", { concurrency: true, timeout: 90000 }, () => {
  test('"Now playing" follows a child who signs in and answers, within 2 s, with no reload', () =>
    withTeacherServer(fixtureClass(), async (server) => {
      const teacher = await teacherPage(server);
      await teacher.page.click('text=Now playing');
      await teacher.page.waitForURL(`${server.url}/teacher/now`);
      await until('the empty list', async () => /No one is playing/.test(await teacher.page.textContent('#live-status')));
      const loaded = await teacher.page.evaluate(() => performance.getEntriesByType('navigation').length);

      const child = await openGame(browser, server);
      await waitForText(child.page, 'Press any key to begin');
      await rowWithin(teacher.page, 'the game at the title', (row) => row[Columns.child] === 'at the title');

      await signIn(child.page, 'Kofi');
      let row = await rowWithin(teacher.page, 'the signed-in child',
        (row) => row[Columns.child] === 'Kofi' && row[Columns.problem] === '1');
      assert.equal(row[Columns.level], 'Level 3 - 4');
      assert.equal(row[Columns.doing], 'answering');
      assert.equal(row[Columns.tries], '0');
      assert.equal(row[Columns.page], 'connected');

      await child.page.keyboard.type('5');
      await child.page.keyboard.press('Enter');
      await waitForText(child.page, 'Sorry. Try again.');
      await rowWithin(teacher.page, 'the wrong try', (row) => row[Columns.tries] === '1');
      await child.page.keyboard.press('Backspace');
      await waitGone(child.page, 'Sorry. Try again.');
      await child.page.keyboard.type('42');
      await child.page.keyboard.press('Enter');
      await waitForText(child.page, 'Want to do another problem?');
      row = await rowWithin(teacher.page, 'the right answer', (row) => row[Columns.points] === '450');
      assert.equal(row[Columns.tries], '2');
      assert.equal(row[Columns.doing], 'asked for another problem');
      assert.match(row[Columns.lastKey], /^\d+ s ago$/);

      await child.page.keyboard.type('y');
      await waitForText(child.page, 'Your answer:');
      row = await rowWithin(teacher.page, 'the next problem', (row) => row[Columns.problem] === '2');
      assert.equal(row[Columns.tries], '0');
      assert.equal(row[Columns.points], '450', 'the points of this visit stay');

      // A child whose page has gone: the game waits for it.
      await child.context.close();
      await rowWithin(teacher.page, 'the page gone', (row) => row[Columns.page] === 'waiting for the page', 3000);
      assert.equal(await teacher.page.evaluate(() => performance.getEntriesByType('navigation').length), loaded,
        'the page reloaded');

      // The list is the teacher's: without the teacher's cookie, nothing.
      const other = await browser.newContext();
      const answer = await other.request.get(`${server.url}/teacher/now.json`, { maxRedirects: 0 });
      assert.equal(answer.status(), 403);
      await other.close();
      await teacher.context.close();
    }));

  test('"Watch" shows the child\'s screen read-only, and the child\'s page says it is watched', () =>
    withTeacherServer(fixtureClass(), async (server) => {
      const child = await openGame(browser, server);
      await signIn(child.page, 'Ama');
      const teacher = await teacherPage(server);
      await teacher.page.goto(`${server.url}/teacher/now`);
      await rowWithin(teacher.page, 'the child', (row) => row[Columns.child] === 'Ama');
      assert.equal(await child.page.isVisible('#watched'), false, 'watched before anyone watches');

      await teacher.page.click('#live-games a.watch');
      await teacher.page.waitForURL(/\/teacher\/watch\?game=\d+$/);
      const watch = teacher.page;
      // Drawn whole when opened: the rows already on the child's screen, not only what changes.
      const rows = await waitForText(watch, 'Person currently playing is Ama');
      assert.ok(rows.some((line) => line.startsWith('Your answer:')), rows.join('\n'));
      assert.deepEqual(rows, await screenRows(child.page));
      await until("the child's note", () => child.page.isVisible('#watched'));
      assert.equal(await child.page.textContent('#watched'), 'Your teacher is looking at your screen');

      // It changes as the child plays.
      await child.page.keyboard.type('42');
      await child.page.keyboard.press('Enter');
      await waitForText(watch, 'Want to do another problem?');

      // Nothing the teacher's page sends reaches the game: not its keys, not a frame of
      // the game's own INPUT type sent on its socket by hand.
      await watch.click('#screen');
      await watch.keyboard.type('y');
      await watch.keyboard.press('Enter');
      const sentByHand = await watch.evaluate((url) => new Promise((resolve) => {
        const socket = new WebSocket(url);
        socket.binaryType = 'arraybuffer';
        socket.onopen = () => {
          socket.send(new Uint8Array([0x01, 0x79, 0x0d]));
          socket.send(new Uint8Array([0x06]));
          setTimeout(() => { socket.close(); resolve('sent'); }, 300);
        };
        socket.onerror = () => resolve('refused');
      }), new URL('watch/ws' + new URL(watch.url()).search, watch.url().replace(/^http/, 'ws')).href);
      assert.equal(sentByHand, 'sent');
      await child.page.waitForTimeout(700);
      assert.match((await screenRows(child.page))[23], /^Want to do another problem\?/);

      // Several watch at once; the note goes only when the last one leaves.
      const second = await teacher.context.newPage();
      await second.goto(watch.url());
      await waitForText(second, 'Want to do another problem?');
      await watch.goto(`${server.url}/teacher/now`);
      await child.page.waitForTimeout(500);
      assert.equal(await child.page.isVisible('#watched'), true, 'the note went with one of two watchers');
      await second.close();
      await until('the note gone', async () => !(await child.page.isVisible('#watched')));

      await child.context.close();
      await teacher.context.close();
      assert.match(server.stderr, /class \S+: 127\.0\.0\.1: the teacher watches game \d+/);
    }));

  test("the watch socket needs the teacher's cookie and the page's own origin", () =>
    withTeacherServer(fixtureClass(), async (server) => {
      const child = await openGame(browser, server);
      await signIn(child.page, 'Ines');
      const teacher = await teacherPage(server);
      const origin = server.url;
      assert.equal(await upgradeStatus(server, { Origin: origin, Cookie: await cookieHeader(teacher.context) }), 101);
      assert.equal(await upgradeStatus(server, { Origin: 'http://evil.example', Cookie: await cookieHeader(teacher.context) }),
        403);
      // A child's cookie never opens it, nor the teacher's pages.
      assert.equal(await upgradeStatus(server, { Origin: origin, Cookie: await cookieHeader(child.context) }), 403);
      assert.equal(await upgradeStatus(server, { Origin: origin }), 403);
      await child.page.goto(`${server.url}/teacher/watch?game=1`);
      assert.equal(new URL(child.page.url()).pathname, '/teacher');
      await child.context.close();

      // A game that is not the class's running one is gone.
      await teacher.page.goto(`${server.url}/teacher/watch?game=999`);
      await teacher.page.waitForSelector('#notice:not([hidden])');
      assert.equal(await teacher.page.textContent('#notice-text'), 'This game is no longer running.');
      await teacher.context.close();
    }));
});

// Pictures of the teacher's live pages, to look at.
const shots = process.env.TOLVANE_SCREENSHOTS;
if (shots) {
  describe("pictures of the teacher's live pages", { timeout: 90000 }, () => {
    test('Now playing and a watch', () => withTeacherServer(fixtureClass(), async (server) => {
      fs.mkdirSync(shots, { recursive: true });
      const children = [];
      for (const name of ['Kofi', 'Zo\u00eb']) {
        const child = await openGame(browser, server);
        await signIn(child.page, name);
        children.push(child);
      }
      const late = await openGame(browser, server);
      await waitForText(late.page, 'Press any key to begin');
      const teacher = await teacherPage(server);
      await teacher.page.goto(`${server.url}/teacher/now`);
      await until('three rows', async () => (await nowPlaying(teacher.page)).length === 3);
      await teacher.page.screenshot({ path: path.join(shots, 'teacher-now-playing.png'), fullPage: true });
      await teacher.page.click('#live-games a.watch');
      await waitForText(teacher.page, 'Person currently playing is Kofi');
      await until("the child's note", () => children[0].page.isVisible('#watched'));
      await teacher.page.screenshot({ path: path.join(shots, 'teacher-watch.png') });
      await children[0].page.screenshot({ path: path.join(shots, 'child-watched.png') });
      for (const { context } of [...children, late, teacher]) await context.close();
    }));
  });
}
