// The game page in headless Chromium beside two web terminals a school might put the
// same game behind instead: shellinabox (Debian's, run as a user of its own) and WeTTY
// (npm's, which runs a command itself only when it runs as root). For each, at 1 and at
// 30 pages typing at once, with the CPU as it is and slowed four times (DevTools' CPU
// throttling): key-to-echo p50/p95/p99 and the share over a frame, the main thread's
// time per key, the CPUs the browser keeps busy while no page types (DevTools' slowing
// keeps each slowed page's thread busy: with 30 pages it takes the whole machine, so the
// 30 x 4 figures measure that more than any page), and, for one page, the first load's
// bytes and time and a warm reload's bytes. Each figure of the class server's page is
// printed beside the peers' with the ratio (ours / theirs).
//
//   TOLVANE_BUILD=build NODE_PATH=<playwright-core's node_modules> node bench/page_bench.js
//
// bench/page_bench.sh readies the peers and runs this. Settings from the environment:
// BENCH_REPEATS (3), BENCH_KEYS_ONE (100 keys for one page), BENCH_KEYS_CLASS (40 keys a
// page for 30 pages), BENCH_PAGES (30), BENCH_SYSTEMS (some of tolvane-web, shellinabox,
// WeTTY, with commas), BENCH_CONFIGS (some of 1x1, 30x1, 1x4, 30x4: pages x CPU
// slowdown), BENCH_SIB_USER (tolvane-bench), BENCH_WETTY (the WeTTY package's folder),
// BENCH_WETTY_WEBGL=1 (let WeTTY draw with WebGL, which this headless browser does in
// software).
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const support = require('../tests/web/support');

const Repeats = Number(process.env.BENCH_REPEATS || 3);
const KeysOne = Number(process.env.BENCH_KEYS_ONE || 100);
const KeysClass = Number(process.env.BENCH_KEYS_CLASS || 40);
const ClassPages = Number(process.env.BENCH_PAGES || 30);
const SibUser = process.env.BENCH_SIB_USER || 'tolvane-bench';
const WettyDir = process.env.BENCH_WETTY || '';
const WettyWebgl = process.env.BENCH_WETTY_WEBGL === '1';
const Frame = 1000 / 60;
const Viewport = { width: 1366, height: 768 };
const Title = 'Press any key to begin';
const NamePrompt = 'Please enter your name:';

async function listening(port, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) return;
    if (Date.now() > deadline) throw new Error(`${what} is not listening on ${port}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// A program of the bench's own, in a process group of its own so that its children end
// with it.
function started(command, args, options) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true, ...options });
  child.stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { child.stderrText = (child.stderrText + text).slice(-4000); });
  child.ended = new Promise((resolve) => child.on('exit', resolve));
  child.stop = async () => {
    try { process.kill(-child.pid, 'SIGTERM'); } catch (error) { /* gone already */ }
    const late = setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch (error) { /* gone */ } }, 3000);
    await child.ended;
    clearTimeout(late);
  };
  process.on('exit', () => { try { process.kill(-child.pid, 'SIGKILL'); } catch (error) { /* gone */ } });
  return child;
}

// --- The three systems: each opens a page on the game's title screen.

async function classServer(classDir) {
  // Pages that are closed leave their games for the grace period: room for them too.
  const server = await support.startServer({ classDir: copyOf(classDir),
    args: ['--class-games', '200', '--max-games', '200', '--address-games', '200',
      '--address-connections', '1000', '--grace', '5'] });
  return {
    name: 'tolvane-web',
    // From the class code page: the time counts from the code being sent.
    async open(page) {
      await page.goto(`${server.url}/`);
      // At a quick child's pace: the code page's prefetches come in meanwhile.
      await page.type('#code', server.code, { delay: 100 });
      await page.click('button[type=submit]');
      await page.waitForURL(`${server.url}/play`);
    },
    stop: () => server.stop(),
  };
}

async function shellinabox(classDir, game) {
  const binary = ['/usr/bin/shellinaboxd', '/usr/sbin/shellinaboxd'].find((file) => fs.existsSync(file));
  if (!binary) return { missing: 'shellinaboxd is not installed (Debian: shellinabox)' };
  let group;
  try {
    group = execFileSync('id', ['-gn', SibUser], { encoding: 'utf8' }).trim();
  } catch (error) {
    return { missing: `there is no user ${SibUser} to run shellinabox as (bench/page_bench.sh makes it as root)` };
  }
  const dir = copyOf(classDir);
  execFileSync('chown', ['-R', `${SibUser}:${group}`, dir]);
  const port = await support.freePort();
  const daemon = started('setpriv', [`--reuid=${SibUser}`, `--regid=${group}`, '--init-groups', '--',
    'env', '-i', 'PATH=/usr/bin:/bin', 'LANG=C.UTF-8',
    binary, '--disable-ssl', '--disable-ssl-menu', '--localhost-only', '--no-beep', '--quiet', `--port=${port}`,
    `--service=/:${SibUser}:${group}:${dir}:${game}`]);
  await listening(port, 'shellinaboxd');
  return {
    name: 'shellinabox',
    async open(page) { await page.goto(`http://127.0.0.1:${port}/`); },
    stop: async () => {
      await daemon.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function wetty(classDir, game) {
  const main = WettyDir && path.join(WettyDir, 'build', 'main.js');
  if (!main || !fs.existsSync(main)) return { missing: 'WeTTY is not installed (bench/page_bench.sh installs it from npm)' };
  if (process.getuid() !== 0) return { missing: 'WeTTY runs a command itself only as root, and this is not root' };
  const dir = copyOf(classDir);
  const port = await support.freePort();
  const server = started(process.execPath, [main, '--host', '127.0.0.1', '--port', String(port), '--base', '/wetty',
    '--command', game, '--log-level', 'error'], {
    cwd: dir, env: { PATH: '/usr/bin:/bin', LANG: 'C.UTF-8', HOME: dir },
  });
  await listening(port, 'WeTTY');
  return {
    name: 'WeTTY',
    // In this headless browser WebGL is drawn in software; without it WeTTY draws with
    // xterm.js's DOM renderer, as the class server's page does.
    initScript: WettyWebgl ? null : () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /^(webgl|webgl2|experimental-webgl)$/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    },
    async open(page) { await page.goto(`http://127.0.0.1:${port}/wetty`); },
    stop: async () => {
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

function copyOf(classDir) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-page-bench-'));
  fs.chmodSync(dir, 0o755);
  for (const name of fs.readdirSync(classDir)) fs.copyFileSync(path.join(classDir, name), path.join(dir, name));
  return dir;
}

// --- What runs in each page: the screen's text, the title's time, and each key's echo.

// Put in before the page's own scripts. The echo counts as shown at the frame that draws
// it: at once when it reaches the screen inside a frame's callbacks (as xterm.js draws),
// else at the next frame.
function harness() {
  const bench = { depth: 0, titleAt: null, armed: null, results: [] };
  window.__bench = bench;
  const frame = window.requestAnimationFrame.bind(window);
  bench.frame = frame;
  window.requestAnimationFrame = (callback) => frame((time) => {
    ++bench.depth;
    try {
      callback(time);
    } finally {
      queueMicrotask(() => --bench.depth);
    }
  });

  bench.rows = () => {
    const xterm = document.querySelector('.xterm-rows');
    if (xterm) return [...xterm.children].map((row) => row.textContent);
    const alt = document.getElementById('alt_console');
    const shown = alt && alt.style.display !== 'none' ? alt : document.getElementById('console');
    return shown ? [...shown.children].map((row) => row.textContent) : [];
  };
  bench.prompt = () => {
    const row = bench.rows().find((text) => text.includes('Please enter your name:'));
    return row === undefined ? null : row.split('Please enter your name:')[1].replace(/[\s\u00a0]+$/, '').replace(/^[\s\u00a0]/, '');
  };

  bench.shown = (callback) => {
    if (bench.depth > 0) callback(performance.now());
    else frame(() => callback(performance.now()));
  };

  const watchTitle = () => {
    const observer = new MutationObserver(() => {
      if (bench.titleAt !== null || !document.body.textContent.includes('Press any key to begin')) return;
      observer.disconnect();
      bench.shown((at) => { bench.titleAt = at; });
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true });
  };
  if (document.documentElement) watchTitle();
  else document.addEventListener('DOMContentLoaded', watchTitle);

  // Typing: arm with the text the prompt is to show, press the key, wait for it.
  bench.startTyping = () => {
    window.addEventListener('keydown', (event) => {
      if (bench.armed && bench.armed.keyAt === null) bench.armed.keyAt = event.timeStamp;
    }, true);
    const screen = document.querySelector('.xterm-rows') || document.getElementById('vt100');
    new MutationObserver(() => {
      const armed = bench.armed;
      if (!armed || armed.keyAt === null || armed.seen || bench.prompt() !== armed.expected) return;
      armed.seen = true;
      bench.shown((at) => {
        bench.results.push(at - armed.keyAt);
        bench.armed = null;
        armed.resolve();
      });
    }).observe(screen, { subtree: true, childList: true, characterData: true });
  };
  bench.arm = (expected) => {
    bench.armed = { expected, keyAt: null, seen: false };
    bench.armed.done = new Promise((resolve) => { bench.armed.resolve = resolve; });
  };
  // Waits for the armed echo, then arms the next one: one call a key.
  bench.echoed = async (timeout, next) => {
    const armed = bench.armed;
    const seen = !armed || await Promise.race([armed.done.then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), timeout))]);
    if (next !== null) bench.arm(next);
    return seen;
  };
}

async function newPage(browser, system) {
  const context = await browser.newContext({ viewport: Viewport });
  if (system.initScript) await context.addInitScript(system.initScript);
  await context.addInitScript(harness);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  return { context, page, cdp };
}

async function waitFor(page, what, check, timeout = 20000) {
  try {
    await page.waitForFunction(check, null, { timeout, polling: 50 });
  } catch (error) {
    const shown = await page.evaluate(() => document.body.innerText.slice(0, 300)).catch(() => '');
    throw new Error(`${what} never came: ${page.url()} shows ${JSON.stringify(shown)}`);
  }
}

// The bytes a page takes from the network: HTTP as sent (headers too) and WebSocket payloads.
function byteCounter(cdp) {
  const counter = { bytes: 0 };
  cdp.on('Network.loadingFinished', (event) => { counter.bytes += event.encodedDataLength; });
  const frame = (event) => {
    const { opcode, payloadData } = event.response;
    counter.bytes += opcode === 2 ? Buffer.from(payloadData, 'base64').length : Buffer.byteLength(payloadData);
  };
  cdp.on('Network.webSocketFrameReceived', frame);
  cdp.on('Network.webSocketFrameSent', frame);
  return counter;
}

// The CPU time of this bench's browser (every process under this one), in seconds.
function browserCpuSeconds() {
  const parents = new Map();
  const times = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      parents.set(pid, fields[1]);
      times.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch (error) { /* gone meanwhile */ }
  }
  const own = String(process.pid);
  const ours = (pid) => {
    for (let at = parents.get(pid); at && at !== '0'; at = parents.get(at)) if (at === own) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, time] of times) if (ours(pid)) ticks += time;
  return ticks / 100;
}

async function throttle(cdp, rate) {
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
}

// One page from a cold cache to the title, then reloaded to the title with a warm one.
async function firstLoad(browser, system, rate) {
  const { context, page, cdp } = await newPage(browser, system);
  try {
    await cdp.send('Network.enable');
    await throttle(cdp, rate);
    const counter = byteCounter(cdp);
    await system.open(page);
    await waitFor(page, `${system.name}'s title`, () => window.__bench && window.__bench.titleAt !== null);
    const cold = { bytes: counter.bytes, ms: await page.evaluate(() => window.__bench.titleAt) };
    counter.bytes = 0;
    await page.reload();
    await waitFor(page, `${system.name}'s title again`, () => window.__bench && window.__bench.titleAt !== null);
    return { coldBytes: cold.bytes, coldMs: cold.ms, warmBytes: counter.bytes };
  } finally {
    await context.close();
  }
}

// Pages at the name prompt, then all typing at once: a letter, then Backspace, over and
// over, each a child's pace apart.
async function typing(browser, system, pages, keys, rate) {
  const opened = [];
  try {
    for (let i = 0; i < pages; ++i) opened.push(await newPage(browser, system));
    // Five at a time to the name prompt, as a class comes in.
    for (let first = 0; first < opened.length; first += 5) {
      await Promise.all(opened.slice(first, first + 5).map(async ({ page }) => {
        await system.open(page);
        await waitFor(page, `${system.name}'s title`, () => window.__bench && window.__bench.titleAt !== null);
        await page.keyboard.press('Space');
        await waitFor(page, `${system.name}'s name prompt`, () => window.__bench.prompt() === '');
        await page.evaluate(() => window.__bench.startTyping());
      }));
    }
    // What the browser spends with every page slowed and none typing: DevTools' slowing
    // keeps a page's thread busy, so with many pages this alone can fill the machine.
    for (const { cdp } of opened) await throttle(cdp, rate);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const cpuFrom = browserCpuSeconds();
    const idleFrom = Date.now();
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const idleCores = (browserCpuSeconds() - cpuFrom) * 1000 / (Date.now() - idleFrom);
    const letters = 'abcdefghijklmnopqrstuvwxyz';
    const runs = await Promise.all(opened.map(async ({ page, cdp }, index) => {
      await cdp.send('Performance.enable');
      const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
      // What the page's main thread does sitting idle (a cursor's blink), taken off.
      const idleStart = await taskTime();
      const idleFrom = Date.now();
      await page.waitForTimeout(2000);
      const idlePerMs = (await taskTime() - idleStart) / (Date.now() - idleFrom);
      const shows = (k) => (k % 2 === 1 ? '' : letters[(index + k) % letters.length]);
      const before = await taskTime();
      const from = Date.now();
      let lost = 0;
      await page.evaluate((expected) => window.__bench.arm(expected), shows(0));
      for (let k = 0; k < keys; ++k) {
        const erase = k % 2 === 1;
        await page.keyboard.press(erase ? 'Backspace' : shows(k));
        const next = k + 1 < keys ? shows(k + 1) : null;
        if (!await page.evaluate(([timeout, expected]) => window.__bench.echoed(timeout, expected), [5000, next])) {
          ++lost;
          // Back to an empty prompt before the next key.
          if (!erase) await page.keyboard.press('Backspace');
          await page.waitForTimeout(500);
          if (next !== null) await page.evaluate((expected) => window.__bench.arm(expected), next);
        }
        await page.waitForTimeout(80 + Math.random() * 80);
      }
      const busy = await taskTime() - before - idlePerMs * (Date.now() - from);
      const echoes = await page.evaluate(() => window.__bench.results);
      return { echoes, taskMsPerKey: busy * 1000 / keys, lost };
    }));
    return {
      echoes: runs.flatMap((run) => run.echoes),
      taskMsPerKey: runs.map((run) => run.taskMsPerKey),
      lost: runs.reduce((sum, run) => sum + run.lost, 0),
      idleCores,
    };
  } finally {
    for (const { context } of opened) await context.close();
  }
}

// --- Figures.

function percentile(values, part) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(part * sorted.length) - 1))];
}

const median = (values) => percentile(values, 0.5);

function table(title, rows, names) {
  console.log(`\n== ${title}`);
  const header = ['', names[0], ...names.slice(1).flatMap((name) => [name, 'ratio'])];
  const lines = rows.map(([label, values, digits]) => {
    const own = values[0];
    const cells = [label, format(own, digits)];
    for (const other of values.slice(1)) cells.push(format(other, digits), Number.isFinite(own / other) ? `${(own / other).toFixed(2)}x` : '-');
    return cells;
  });
  const widths = header.map((cell, column) => Math.max(cell.length, ...lines.map((line) => line[column].length)));
  const print = (cells) => console.log(cells.map((cell, column) => (column === 0 ? cell.padEnd(widths[0]) : cell.padStart(widths[column]))).join('  '));
  print(header);
  for (const line of lines) print(line);
}

function format(value, digits) {
  return Number.isFinite(value) ? value.toFixed(digits) : '-';
}

async function main() {
  const classDir = support.fixtureClass();
  const game = support.program('tolvane');
  const browser = await support.launchBrowser();
  const systems = [];
  try {
    const only = (process.env.BENCH_SYSTEMS || '').split(',').filter(Boolean);
    for (const [name, make] of [['tolvane-web', classServer], ['shellinabox', shellinabox], ['WeTTY', wetty]]) {
      if (only.length > 0 && !only.includes(name)) continue;
      const system = await make(classDir, game);
      if (system.missing) console.log(`# left out: ${system.missing}`);
      else systems.push(system);
    }
    if (systems.some((system) => system.name === 'WeTTY'))
      console.log('# WeTTY runs as root: it starts a command itself only then (else it logs in over ssh)' +
        (WettyWebgl ? '' : '; WebGL is off in its pages, so it draws with the DOM renderer'));
    console.log(`# ${Repeats} repetitions, the systems interleaved; ${KeysOne} keys on one page, ` +
      `${KeysClass} a page on ${ClassPages}; ${os.cpus().length} CPUs, load ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);

    const wanted = (process.env.BENCH_CONFIGS || '').split(',').filter(Boolean);
    const configs = [
      { pages: 1, rate: 1, keys: KeysOne },
      { pages: ClassPages, rate: 1, keys: KeysClass },
      { pages: 1, rate: 4, keys: KeysOne },
      { pages: ClassPages, rate: 4, keys: KeysClass },
    ].filter((config) => wanted.length === 0 || wanted.includes(`${config.pages === 1 ? 1 : 30}x${config.rate}`));
    const loads = new Map();
    const typed = new Map();
    const key = (...parts) => parts.join('/');
    for (let repeat = 0; repeat < Repeats; ++repeat) {
      for (const rate of [1, 4]) {
        for (const system of systems) {
          const load = await firstLoad(browser, system, rate);
          const list = loads.get(key(system.name, rate)) || [];
          list.push(load);
          loads.set(key(system.name, rate), list);
        }
      }
      for (const config of configs) {
        for (const system of systems) {
          const run = await typing(browser, system, config.pages, config.keys, config.rate);
          const all = typed.get(key(system.name, config.pages, config.rate)) || { echoes: [], taskMsPerKey: [], lost: 0, idleCores: [] };
          all.echoes.push(...run.echoes);
          all.taskMsPerKey.push(...run.taskMsPerKey);
          all.lost += run.lost;
          all.idleCores.push(run.idleCores);
          typed.set(key(system.name, config.pages, config.rate), all);
        }
      }
      console.log(`# repetition ${repeat + 1} of ${Repeats} done`);
    }

    const names = systems.map((system) => system.name);
    for (const rate of [1, 4]) {
      const of = (field) => systems.map((system) => median(loads.get(key(system.name, rate)).map((load) => load[field])));
      table(`first load, one page, CPU ${rate === 1 ? 'as it is' : 'slowed 4x'} (medians; ours from the class code sent, theirs from the address)`, [
        ['cold: KB on the wire', of('coldBytes').map((bytes) => bytes / 1000), 1],
        ['cold: ms to the title', of('coldMs'), 1],
        ['warm reload: KB on the wire', of('warmBytes').map((bytes) => bytes / 1000), 1],
      ], names);
    }
    for (const config of configs) {
      const runs = systems.map((system) => typed.get(key(system.name, config.pages, config.rate)));
      table(`${config.pages} page${config.pages > 1 ? 's' : ''} typing at once, CPU ${config.rate === 1 ? 'as it is' : 'slowed 4x'}`, [
        ['key-to-echo p50 ms', runs.map((run) => percentile(run.echoes, 0.5)), 2],
        ['key-to-echo p95 ms', runs.map((run) => percentile(run.echoes, 0.95)), 2],
        ['key-to-echo p99 ms', runs.map((run) => percentile(run.echoes, 0.99)), 2],
        ['keys over a frame %', runs.map((run) => 100 * run.echoes.filter((ms) => ms > Frame).length / run.echoes.length), 1],
        ['main thread ms a key, less idle', runs.map((run) => median(run.taskMsPerKey)), 2],
        [`browser's CPUs busy, none typing (of ${os.cpus().length})`, runs.map((run) => median(run.idleCores)), 2],
        ['echoes timed', runs.map((run) => run.echoes.length), 0],
        ['keys never echoed', runs.map((run) => run.lost), 0],
      ], names);
    }
  } finally {
    await browser.close();
    for (const system of systems) await system.stop();
    fs.rmSync(classDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
