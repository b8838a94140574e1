// The teacher's page in headless Chromium: each change to a child's record or a Hall of
// Fame made through the page leaves the files as the teacher's tool leaves them, a change
// without the page's token is refused, and the class card's QR code brings a child to
// Play. Each case runs its own tolvane-web from the build tree on a scratch class.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const {
  program, launchBrowser, scratch, fixtureClass, withTeacherServer, signInTeacher, openGame, signIn, screenRows,
  waitForText,
} = require('./support');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const signedInTeacher = (server) => signInTeacher(browser, server, { width: 1280, height: 900 });
const shots = process.env.TOLVANE_SCREENSHOTS;

async function shoot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `teacher-${name}.png`), fullPage: true });
}

// The record files as the game writes them: a roster record and a Hall of Fame entry.
const padded = (text, width, fill = ' ') => Buffer.concat([Buffer.from(text, 'latin1'), Buffer.alloc(width, fill)]).subarray(0, width);
function single(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeFloatLE(value);
  return bytes;
}
const rosterRecord = (name, done, score, level) =>
  Buffer.concat([padded(name, 30), padded('D'.repeat(done), 175, 'X'), single(score), Buffer.from(`  ${level}`)]);
const fameRecord = (name, score, date) => Buffer.concat([padded(name, 50), single(score), Buffer.from('  '), padded(date, 10)]);
const RecordFiles = ['brennox.ssi', 'bnlvl34.scr', 'bnlvl56.scr', 'class.conf'];

// A class with four children and a Hall of Fame for each level, and a twin of it for the
// teacher's tool.
function classWithRecords() {
  const classDir = fixtureClass();
  fs.writeFileSync(path.join(classDir, 'brennox.ssi'), Buffer.concat([
    rosterRecord('Zoe', 2, 20, '3'), rosterRecord('Annie', 1, 10, '5'),
    rosterRecord('Kofi', 3, 30, '3'), rosterRecord('Ben', 0, 0, '5')]));
  for (const [file, names] of [['bnlvl34.scr', ['Kofi', 'Zoe', 'Rude']], ['bnlvl56.scr', ['Annie']]]) {
    const entries = names.map((name, k) => fameRecord(name, 90 - k * 10, '2026-12-0' + (k + 1)));
    while (entries.length < 10) entries.push(fameRecord('-'.repeat(25), 0, '-'.repeat(10)));
    fs.writeFileSync(path.join(classDir, file), Buffer.concat(entries));
  }
  const twin = scratch('twin');
  for (const name of fs.readdirSync(classDir)) fs.copyFileSync(path.join(classDir, name), path.join(twin, name));
  return { classDir, twin };
}

// From the preview to the change: the preview shows before and after, then it is made.
async function confirm(page, name) {
  await page.waitForSelector('h1:text("Check the change")');
  const shown = await page.textContent('pre.change');
  assert.match(shown, /before/, `the preview of ${name} shows no before`);
  assert.match(shown, /after/, `the preview of ${name} shows no after`);
  await shoot(page, `preview-${name}`);
  await page.click('button:text("Make this change")');
  await page.waitForSelector('h1:text("Done")');
  await shoot(page, `done-${name}`);
}

async function openChild(page, server, record) {
  await page.goto(`${server.url}/teacher/report`);
  await page.click(`a[href$="child?record=${record}"]`);
  await page.waitForSelector(`h1:text("Record ${record}")`);
}

describe("the teacher's page runs the class", { concurrency: true, timeout: 120000 }, () => {
  test("each change through the page leaves the files byte for byte as the teacher's tool does", () => {
    const { classDir, twin } = classWithRecords();
    return withTeacherServer(classDir, async (server) => {
      const { context, page } = await signedInTeacher(server);
      await shoot(page, 'class');
      const changes = [
        ['rename', ['rename', '1', 'Zoë'], async () => {
          await openChild(page, server, 1);
          await shoot(page, 'child');
          await page.fill('input[name=name]', 'Zoë');
          await page.click('button:text("Rename")');
        }],
        ['fresh-start', ['reset', '2'], async () => {
          await openChild(page, server, 2);
          await page.click('button:text("Fresh start")');
        }],
        ['move', ['move', '3', '5-6'], async () => {
          await openChild(page, server, 3);
          await page.click('button:text("Move to level 5-6")');
        }],
        ['retire', ['retire', '4'], async () => {
          await openChild(page, server, 4);
          await page.click('button:text("Retire")');
        }],
        ['remove-entry', ['remove-entry', '3-4', '3'], async () => {
          await page.goto(`${server.url}/teacher/report`);
          await page.click('h3:text("Level 3-4") + .table-box tr:has(td:text-is("Rude")) button:text("Take out")');
        }],
        ['reset-hall', ['reset-hall', '5-6'], async () => {
          await page.goto(`${server.url}/teacher/report`);
          await page.click('button:text("Reset the Hall of Fame of level 5-6")');
        }],
        ['hall-setting', ['hall-reset', 'on'], async () => {
          await page.goto(`${server.url}/teacher/report`);
          await page.click('button:text("Let children reset the Hall of Fame")');
        }],
      ];
      for (const [name, command, throughThePage] of changes) {
        await throughThePage();
        await confirm(page, name);
        execFileSync(program('tolvane-class'), [command[0], '--dir', twin, ...command.slice(1)], { stdio: 'pipe' });
        for (const file of RecordFiles) {
          const served = path.join(classDir, file);
          const tool = path.join(twin, file);
          assert.equal(fs.existsSync(served), fs.existsSync(tool), `after ${name}, ${file} is there on one side only`);
          if (fs.existsSync(tool))
            assert.ok(fs.readFileSync(served).equals(fs.readFileSync(tool)), `after ${name}, ${file} differs`);
        }
        assert.match(server.stderr, new RegExp(`class \\S+: 127\\.0\\.0\\.1: the teacher changed: `));
      }
      // A change refused is shown with its reason, and changes nothing.
      const before = fs.readFileSync(path.join(classDir, 'brennox.ssi'));
      await openChild(page, server, 1);
      await page.fill('input[name=name]', 'Annie');
      await page.click('button:text("Rename")');
      assert.match(await page.textContent('.message'), /This cannot be done: record 2, "Annie", answers to "Annie" too/);
      await shoot(page, 'refused');
      assert.ok(fs.readFileSync(path.join(classDir, 'brennox.ssi')).equals(before));
      await context.close();
      fs.rmSync(twin, { recursive: true, force: true });
    });
  });

  test('a change without the form token, or from another site, is refused and changes nothing', () => {
    const { classDir, twin } = classWithRecords();
    fs.rmSync(twin, { recursive: true, force: true });
    return withTeacherServer(classDir, async (server) => {
      const { context, page } = await signedInTeacher(server);
      const before = fs.readFileSync(path.join(classDir, 'brennox.ssi'));
      const statuses = await page.evaluate(async () => {
        const post = async (body) => (await fetch('mend', { method: 'POST', body: new URLSearchParams(body) })).status;
        const token = document.querySelector('input[name=token]').value;
        return {
          withoutToken: await post({ change: 'retire', record: '1' }),
          wrongToken: await post({ change: 'retire', record: '1', token: token.replace(/^./, (c) => (c === 'A' ? 'B' : 'A')) }),
        };
      });
      assert.deepEqual(statuses, { withoutToken: 403, wrongToken: 403 });
      // From a page of another origin (the same server by another name), with the token.
      const token = await page.getAttribute('input[name=token]', 'value');
      const cookies = await context.cookies();
      const foreign = await fetch(`${server.url}/teacher/mend`, {
        method: 'POST',
        headers: { origin: 'http://evil.example', cookie: cookies.map((c) => `${c.name}=${c.value}`).join('; '),
                   'content-type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ change: 'retire', record: '1', token }).toString(),
      });
      assert.equal(foreign.status, 403);
      assert.ok(fs.readFileSync(path.join(classDir, 'brennox.ssi')).equals(before), 'a refused change wrote');
      assert.match(server.stderr, /refused: a teacher's change without the page's form token or origin/);
      await context.close();
    });
  });

  test("a server of one class asks its teacher for the password alone", () => {
    const classDir = fixtureClass();
    return withTeacherServer(classDir, async (server) => {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      try {
        const page = await context.newPage();
        await page.goto(`${server.url}/teacher`);
        await page.waitForSelector('input[name=password]');
        assert.equal(await page.locator('input[name=class]').count(), 0);
        await shoot(page, 'sign-in');
      } finally {
        await context.close();
      }
    });
  });

  test("the card's QR code is the address with the code, which brings a child to Play", () => {
    const classDir = fixtureClass();
    return withTeacherServer(classDir, async (server) => {
      const { context, page } = await signedInTeacher(server);
      await page.click('a:text("Class code and card")');
      await page.waitForSelector('h1:text("Class code")');
      assert.equal(await page.textContent('.class-code'), server.code);
      await shoot(page, 'code');
      await page.click('a:text("The card to print")');
      await page.waitForSelector('.card-qr');
      await page.waitForFunction(() => document.querySelector('.card-qr').complete);
      assert.equal(await page.textContent('.card-code'), server.code);
      await shoot(page, 'card');
      await page.emulateMedia({ media: 'print' });
      assert.equal(await page.isVisible('.screen-only'), false, 'the card prints its screen-only line');
      await shoot(page, 'card-print');
      await page.emulateMedia({ media: 'screen' });

      const picture = path.join(scratch('qr'), 'card.png');
      await page.locator('.card-qr').screenshot({ path: picture });
      const read = execFileSync('zbarimg', ['--quiet', '--raw', picture], { encoding: 'utf8' }).trim();
      assert.equal(read, `${server.url}/#code=${server.code}`);
      fs.rmSync(path.dirname(picture), { recursive: true, force: true });

      // A child's browser opens it: the code is in the field, off the address, and Play plays.
      const child = await browser.newContext({ viewport: { width: 800, height: 600 } });
      const childPage = await child.newPage();
      const asked = [];
      childPage.on('request', (request) => asked.push(request.url()));
      await childPage.goto(read);
      assert.equal(await childPage.inputValue('#code'), server.code);
      assert.equal(new URL(childPage.url()).hash, '', 'the code stays in the address');
      await shoot(childPage, 'code-from-card');
      await childPage.click('button[type=submit]');
      await childPage.waitForURL(`${server.url}/play`);
      assert.ok(asked.every((url) => !url.includes(server.code.replace('-', '')) && !url.includes(server.code)),
        'the code went to the server in an address');
      assert.doesNotMatch(server.stderr, new RegExp(server.code));
      await child.close();
      await context.close();
    });
  });

  test('a new code after its question, the old one then refused, and signing out', () => {
    const classDir = fixtureClass();
    return withTeacherServer(classDir, async (server) => {
      const { context, page } = await signedInTeacher(server);
      await page.goto(`${server.url}/teacher/code`);
      await page.click('a:text("New code")');
      await page.waitForSelector('h1:text("A new class code?")');
      await shoot(page, 'new-code-question');
      assert.match(await page.textContent('main'), new RegExp(server.code));
      await page.click('button:text("Make a new code")');
      await page.waitForSelector('h1:text("Done")');
      await shoot(page, 'new-code-done');
      const code = await page.textContent('.class-code');
      assert.notEqual(code, server.code);

      const child = await browser.newContext();
      const childPage = await child.newPage();
      await childPage.goto(`${server.url}/`);
      await childPage.fill('#code', server.code);
      await childPage.click('button[type=submit]');
      assert.equal(await childPage.textContent('.message'), 'That code is not right. Ask your teacher.');
      await childPage.fill('#code', code);
      await childPage.click('button[type=submit]');
      await childPage.waitForURL(`${server.url}/play`);
      await child.close();

      await page.click('button:text("Sign out")');
      await page.waitForURL(`${server.url}/teacher`);
      await page.goto(`${server.url}/teacher/report`);
      assert.equal(new URL(page.url()).pathname, '/teacher', 'the report opens after signing out');
      assert.match(server.stderr, /the teacher signed out/);
      await context.close();
    });
  });

  test("the Hall setting switched on the page is what a child's Hall of Fame offers next", () => {
    const classDir = fixtureClass();
    return withTeacherServer(classDir, async (server) => {
      const hall = path.join(classDir, 'bnlvl34.scr');
      const child = await openGame(browser, server);
      const toTheHall = async () => {
        await child.page.keyboard.type('42');
        await child.page.keyboard.press('Enter');
        await waitForText(child.page, 'Want to do another problem?');
        await child.page.keyboard.type('n');
        await waitForText(child.page, 'The Tolvane Hall of Fame');
      };
      await signIn(child.page, 'Zoe');
      await toTheHall();
      // Off, as a served class without the setting counts it: no reset line, and F1 does nothing.
      assert.doesNotMatch((await screenRows(child.page))[24], /F1 - Reset scores/);
      const ranked = fs.readFileSync(hall);
      await child.page.keyboard.press('F1');
      await child.page.waitForTimeout(300);
      assert.doesNotMatch((await screenRows(child.page)).join('\n'), /Are you sure/);
      assert.ok(fs.readFileSync(hall).equals(ranked));
      await child.page.keyboard.press('Escape');
      await waitForText(child.page, 'Please enter your name:');

      const { context, page } = await signedInTeacher(server);
      await page.click('button:text("Let children reset the Hall of Fame")');
      await confirm(page, 'hall-setting-on');
      await context.close();

      await child.page.keyboard.type('Zoe');
      await child.page.keyboard.press('Enter');
      await waitForText(child.page, 'Your answer:');
      await toTheHall();
      assert.match((await screenRows(child.page))[24], /F1 - Reset scores/);
      await child.page.keyboard.press('F1');
      await waitForText(child.page, 'Are you sure you want to reset the scores?');
      await child.page.keyboard.type('y');
      await waitForText(child.page, '-------------------------');
      assert.equal(fs.readFileSync(hall).subarray(0, 25).toString('latin1'), '-'.repeat(25));
      await child.context.close();
    });
  });

  test("on a phone the teacher's pages never scroll sideways: a wide table scrolls in its own box", () => {
    const { classDir } = classWithRecords();
    // A long name makes the class table wider than the phone.
    fs.appendFileSync(path.join(classDir, 'brennox.ssi'), rosterRecord('Maximiliana Wolkenkratzerova', 4, 40, '5'));
    return withTeacherServer(classDir, async (server) => {
      // A child playing under a long name fills a row of Now playing.
      const child = await openGame(browser, server);
      await signIn(child.page, 'Bartholomew Featherstonehaugh');
      const { context, page } = await signInTeacher(browser, server, { width: 390, height: 844 });
      try {
        for (const [address, name] of [['report', 'phone-report'], ['child?record=5', 'phone-child'],
          ['code', 'phone-code'], ['now', 'phone-now']]) {
          await page.goto(`${server.url}/teacher/${address}`);
          await page.waitForLoadState('load');
          if (address === 'now') await page.waitForSelector('#live-games tbody tr:has-text("Featherstonehaugh")');
          await shoot(page, name);
          const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
          assert.ok(widths[0] <= widths[1], `${address}: the page is ${widths[0]} px wide on a ${widths[1]} px screen`);
        }
        // The class table is still whole: wider than the screen, it scrolls within its box.
        await page.goto(`${server.url}/teacher/report`);
        const table = await page.evaluate(() => {
          const box = document.querySelector('table.class').parentElement;
          return { box: box.clientWidth, table: box.scrollWidth, scrolls: getComputedStyle(box).overflowX };
        });
        assert.ok(table.table > table.box, `the table (${table.table} px) fits its box (${table.box} px): no case`);
        assert.equal(table.scrolls, 'auto');
      } finally {
        await context.close();
        await child.context.close();
      }
    });
  });

  test('a large class is shown a hundred names a page, by name, with a filter', () => {
    const classDir = fixtureClass();
    const records = [];
    for (let k = 250; k >= 1; --k) records.push(rosterRecord(`Child${String(k).padStart(3, '0')}`, 0, k, '3'));
    fs.writeFileSync(path.join(classDir, 'brennox.ssi'), Buffer.concat(records));
    return withTeacherServer(classDir, async (server) => {
      const { context, page } = await signedInTeacher(server);
      const names = () => page.$$eval('table.class tbody td.name', (cells) => cells.map((cell) => cell.textContent));
      let shown = await names();
      assert.equal(shown.length, 100);
      assert.deepEqual([shown[0], shown[99]], ['Child001', 'Child100']);
      await page.click('a:text("Next page")');
      shown = await names();
      assert.deepEqual([shown[0], shown.length], ['Child101', 100]);
      await page.fill('#filter', 'child24');
      await page.click('button:text("Show")');
      assert.deepEqual(await names(), ['Child240', 'Child241', 'Child242', 'Child243', 'Child244', 'Child245',
        'Child246', 'Child247', 'Child248', 'Child249']);
      await shoot(page, 'filtered');

      // The whole report goes out a part at a time, ending as the teacher's tool's does;
      // HEAD tells its length.
      const cookie = (await context.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
      const fetched = (method) => new Promise((resolve, reject) => {
        http.request(`${server.url}/teacher/report.html`, { method, headers: { cookie } }, (response) => {
          const parts = [];
          response.on('data', (part) => parts.push(part));
          response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(parts).toString('utf8') }));
        }).on('error', reject).end();
      });
      const whole = await fetched('GET');
      assert.equal(whole.headers['transfer-encoding'], 'chunked');
      assert.ok(whole.body.length > 64 * 1024, `the report is ${whole.body.length} bytes, too small to come in parts`);
      const tool = execFileSync(program('tolvane-class'), ['report', '--dir', classDir, '--format', 'html'], { encoding: 'utf8' });
      const withoutMade = (text) => text.replace(/<p class="note">(Made|Play directory:) [^<]*<\/p>\n/g, '');
      assert.equal(withoutMade(whole.body), withoutMade(tool));
      const head = await fetched('HEAD');
      assert.equal(Number(head.headers['content-length']), Buffer.byteLength(whole.body));
      await context.close();
    });
  });
});
