// What the browser tests share: Chromium, the class server started from the build tree
// on a scratch class, and reading the game's screen from the page.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

// The Chromium release that this playwright-core was made for.
const PinnedChromiumMajor = 156;

const build = process.env.TOLVANE_BUILD;
if (!build) throw new Error('TOLVANE_BUILD names the build tree');
const program = (name) => path.join(build, name);

// Debian's headless shell, else a full Chromium on the PATH.
function chromiumBinary() {
  try {
    const listed = execFileSync('dpkg', ['-L', 'chromium-headless-shell'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const found = listed.split('\n').find((line) => /\/chromium-headless-shell$/.test(line) && !line.startsWith('/usr/bin/'));
    if (found && fs.existsSync(found)) return found;
  } catch (error) { /* not a Debian system, or not installed */ }
  for (const name of ['chromium-headless-shell', 'chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (error) { /* not here */ }
    }
  }
  throw new Error('no Chromium: install chromium-headless-shell (or chromium)');
}

async function launchBrowser() {
  const executablePath = chromiumBinary();
  const browser = await chromium.launch({ executablePath });
  const version = browser.version();
  const driver = require('playwright-core/package.json').version;
  console.log(`# playwright-core ${driver}, Chromium ${version} (${executablePath}), Node.js ${process.version}`);
  const major = Number(version.split('.')[0]);
  if (major > PinnedChromiumMajor)
    console.log(`# warning: Chromium ${major} is later than the ${PinnedChromiumMajor} this playwright-core was made for; running anyway`);
  return browser;
}

function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `tolvane-web-${name}-`));
}

// A bank whose every problem has the answer 42, so a test need not read which it drew.
const FixtureSource = `
problem
topic: multiplication
|
|   Lena plants 6 rows of tulips with 7 tulips in each row.
|   How many tulips does she plant?
answer: 42
check: 6 x 7

problem
topic: multiplication
|
|   Omar packs 7 boxes with 6 apples in each box.
|   How many apples does he pack?
answer: 42
check: 7 x 6

problem
topic: addition
|
|   A bus has 40 children on it, and 2 more get on.
|   How many children are on the bus now?
answer: 42
check: 40 + 2
`;

// A bank of fraction and time answers, four of each, told apart by their first words:
// answers typed only through the pad's other characters.
const PadSource = [['fence', '3 / 8'], ['gate', '6 / 16'], ['shed', '9 / 24'], ['wall', '12 / 32']].map(([thing, check]) => `
problem
topic: fractions
|
|   Painted: a ${thing} in 8 equal parts has 3 of them painted.
|   What fraction is painted? Write it like 1/2.
answer: 3/8
check: ${check}
`).join('') + [['bus', '(7 x 60 + 50) + 40'], ['tram', '(7 x 60 + 30) + 60'], ['boat', '(8 x 60) + 30'],
  ['train', '(7 x 60 + 40) + 50']].map(([ride, check]) => `
problem
topic: time
|
|   Clock: a ${ride} reaches the town at 8:30. What time is it there then?
|   Write it like 3:05.
answer: 8:30
check: ${check}
`).join('');

function fixtureClass(text = FixtureSource) {
  const dir = scratch('class');
  const source = path.join(dir, 'level34.txt');
  fs.writeFileSync(source, text);
  for (const bank of ['bnlvl34.dat', 'bnlvl56.dat'])
    execFileSync(program('tolvane-bank'), ['build', source, path.join(dir, bank)], { stdio: 'pipe' });
  return dir;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Servers still running when the tests end or are stopped are ended with them.
const running = new Set();
process.on('exit', () => { for (const child of running) child.kill('SIGKILL'); });
for (const signal of ['SIGINT', 'SIGTERM'])
  process.on(signal, () => process.exit(128 + os.constants.signals[signal]));

// The real server on a scratch class; resolves once it says where it listens and the code.
async function startServer(options = {}) {
  const classDir = options.classDir || fixtureClass();
  const stateDir = options.stateDir || scratch('state');
  const port = await freePort();
  const args = ['--dir', classDir, '--state', stateDir, '--listen', `127.0.0.1:${port}`, ...(options.args || [])];
  const child = spawn(program('tolvane-web'), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  running.add(child);
  const server = { classDir, stateDir, port, child, stderr: '', exited: null };
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { server.stderr += text; });
  server.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    running.delete(child);
    server.exited = { code, signal };
    resolve(server.exited);
  }));
  let stdout = '';
  child.stdout.setEncoding('utf8');
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`tolvane-web did not start: ${stdout}${server.stderr}`)), 10000);
    child.stdout.on('data', (text) => {
      stdout += text;
      const listening = /^listening on (\S+)$/m.exec(stdout);
      const code = /^class \S+: code (\S+)$/m.exec(stdout);
      if (listening && code) {
        clearTimeout(timer);
        server.url = listening[1].replace(/\/$/, '');
        server.code = code[1];
        resolve();
      }
    });
    server.exit.then(() => {
      clearTimeout(timer);
      reject(new Error(`tolvane-web ended: ${stdout}${server.stderr}`));
    });
  });
  server.stop = async () => {
    if (!server.exited) child.kill('SIGTERM');
    await server.exit;
    fs.rmSync(classDir, { recursive: true, force: true });
    fs.rmSync(stateDir, { recursive: true, force: true });
  };
  return server;
}

// The teacher's password that the tests set for a class.
const TeacherPassword = 'owl and pussycat';

// A server on the class with the teacher's password set; stopped however the body ends.
async function withTeacherServer(classDir, body) {
  const stateDir = scratch('state');
  execFileSync(program('tolvane-web'), ['password', '--dir', classDir, '--state', stateDir],
    { input: `${TeacherPassword}\n`, stdio: ['pipe', 'pipe', 'pipe'] });
  const server = await startServer({ classDir, stateDir });
  try {
    await body(server);
  } finally {
    await server.stop();
  }
}

// A page of a new context signed in as the teacher, on the class's report.
async function signInTeacher(browser, server, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.goto(`${server.url}/teacher`);
  await page.fill('input[name=password]', TeacherPassword);
  await page.press('input[name=password]', 'Enter');
  await page.waitForURL(`${server.url}/teacher/report`);
  return { context, page };
}

// The processes whose parent is pid, as numbers.
function childrenOf(pid) {
  const found = [];
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const listed = fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (listed) found.push(...listed.split(/\s+/).map(Number));
    } catch (error) { /* the task ended */ }
  }
  return found;
}

function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z /.test(stat);
  } catch (error) {
    return false;
  }
}

// The 25 rows of the terminal as the page shows them, as text.
async function screenRows(page) {
  return page.evaluate(() => [...document.querySelectorAll('#screen .xterm-rows > div')]
    .map((row) => row.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, '')));
}

async function waitForText(page, text, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const rows = await screenRows(page);
    if (rows.some((row) => row.includes(text))) return rows;
    if (Date.now() > deadline) assert.fail(`"${text}" never showed; the screen:\n${rows.join('\n')}`);
    await page.waitForTimeout(50);
  }
}

async function waitGone(page, text, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const rows = await screenRows(page);
    if (!rows.some((row) => row.includes(text))) return rows;
    if (Date.now() > deadline) assert.fail(`"${text}" stayed; the screen:\n${rows.join('\n')}`);
    await page.waitForTimeout(50);
  }
}

async function until(what, check, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) assert.fail(`${what} never came`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A TCP relay in front of the server, whose connections a test cuts as a dropped network
// would; while it is down it takes no new ones, and while held a new game socket reaches
// the server only once let go, as on a slow network.
function relay(server) {
  const sockets = new Set();
  let down = false;
  let held = null;
  const front = net.createServer(async (client) => {
    if (down) return client.destroy();
    sockets.add(client);
    client.on('close', () => sockets.delete(client));
    const first = await new Promise((resolve) => client.once('data', resolve));
    client.pause();
    if (held && /\r\nupgrade: *websocket/i.test(first.toString('latin1'))) await held.promise;
    if (client.destroyed) return;
    const back = net.connect(server.port, '127.0.0.1');
    back.write(first);
    const end = () => {
      for (const socket of [client, back]) {
        socket.destroy();
        sockets.delete(socket);
      }
    };
    for (const socket of [client, back]) {
      sockets.add(socket);
      socket.on('error', end);
      socket.on('close', end);
    }
    client.pipe(back);
    back.pipe(client);
    client.resume();
  });
  return new Promise((resolve) => front.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${front.address().port}`,
    setDown(on) {
      down = on;
      if (on) for (const socket of sockets) socket.destroy();
    },
    hold() {
      let release;
      held = { promise: new Promise((resolve) => { release = resolve; }) };
      held.release = release;
    },
    letGo() {
      if (held) held.release();
      held = null;
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((closed) => front.close(closed));
    },
  })));
}

// A page signed in with the class code, on the game page, in a new context or the one given.
async function openGame(browser, server, { url = server.url, context: given, ...contextOptions } = {}) {
  const context = given || await browser.newContext({ viewport: { width: 1366, height: 768 }, ...contextOptions });
  const page = await context.newPage();
  await page.goto(`${url}/`);
  await page.fill('#code', server.code);
  await page.click('button[type=submit]');
  await page.waitForURL(`${url}/play`);
  return { context, page };
}

async function screenKey(page, name) {
  await page.click(`#keys .key[data-key="${name}"]`);
}

// From the title to the first problem as a new player of level 3 - 4.
async function signIn(page, name) {
  await waitForText(page, 'Press any key to begin');
  await page.keyboard.press('Space');
  await waitForText(page, 'Please enter your name:');
  await page.keyboard.type(name);
  await screenKey(page, 'enter');
  await waitForText(page, 'Please choose your level');
  await page.keyboard.type('1');
  await waitForText(page, 'Your answer:');
}

// The teacher's report of the class as CSV, from the teacher's tool.
function classReport(classDir) {
  return execFileSync(program('tolvane-class'), ['report', '--dir', classDir, '--format', 'csv'], { encoding: 'utf8' });
}

module.exports = {
  build, program, launchBrowser, scratch, fixtureClass, PadSource, freePort, startServer, TeacherPassword,
  withTeacherServer, signInTeacher, childrenOf, alive, screenRows, waitForText, waitGone, until, relay, openGame, screenKey, signIn, classReport,
};
