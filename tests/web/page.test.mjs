// The game's web page in a phone's browser: headless chromium (SwiftShader's WebGL 2) through
// playwright-core, in a phone-sized context with touch. The page is the web build's folder
// (THRONG_WEB_PAGE, default build/web/page), served from 127.0.0.1 by scripts/web-server.mjs;
// chromium is THRONG_CHROMIUM or the first of chromium, chromium-browser, google-chrome on the
// PATH. The tests read the game through window.throngTest (web/pre.js), which only reads; they
// play through touches and taps like a player.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { startServer } from '../../scripts/web-server.mjs';
import { decodePng, pixelsIn } from './png.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageDir = path.resolve(repo, process.env.THRONG_WEB_PAGE || 'build/web/page');

// The phone: 390 x 844 CSS pixels at device scale 2, touch, a mobile viewport.
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true,
                hasTouch: true };
// What the page may load in all, as sent (gzip): the game, its assets and the page.
const TRANSFER_BUDGET = 1.5 * 1024 * 1024;
// How long the autopilot may take to win the first level, in the browser's real time.
const WIN_TIMEOUT_MS = 90_000;
// A page load (the wasm compiled, the data read, the first frame) on a busy two-core machine can
// take far longer than on a phone: the budget itself is measured, this only keeps tests from
// failing on a slow machine.
const LOAD_TIMEOUT_MS = 90_000;

// A browser context with the phone's screen (and any other options), whose page loads and
// screenshots may take as long as a busy machine needs.
// A test that fails leaves its context open; closing every context after each test keeps a
// game it left running from slowing the next test down.
const openContexts = new Set();
async function phoneContext(options = {}) {
  const context = await browser.newContext({ ...PHONE, ...options });
  context.setDefaultNavigationTimeout(LOAD_TIMEOUT_MS);
  // A screenshot waits for a frame the page draws: on a busy two-core machine a software-drawn
  // frame of play may take longer than playwright's default 30 s to come.
  context.setDefaultTimeout(LOAD_TIMEOUT_MS);
  openContexts.add(context);
  context.on('close', () => openContexts.delete(context));
  return context;
}


function findChromium() {
  if (process.env.THRONG_CHROMIUM) {
    return process.env.THRONG_CHROMIUM;
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const file = path.join(dir, name);
      if (dir && existsSync(file)) {
        return file;
      }
    }
  }
  throw new Error('no chromium on the PATH; set THRONG_CHROMIUM to the browser to test with');
}

let browser;
let server;
let baseUrl;

before(async () => {
  if (!existsSync(path.join(pageDir, 'index.html'))) {
    throw new Error(`${pageDir}/index.html is missing: build the page first (scripts/web build)`);
  }
  ({ server, url: baseUrl } = await startServer({ root: pageDir, host: '127.0.0.1', port: 0 }));
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      // WebGL 2 on the CPU: no GPU here.
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      // The machine has no network but the loopback: no calls out, no waiting on them.
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--disable-default-apps',
      // Animation frames keep their pace in a page that has no window on a screen.
      '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
      '--disable-backgrounding-occluded-windows',
      // Headless chromium paces frames to an emulated display's refresh and drops to 30 or 20
      // a second whenever a frame's trip through its software pipeline takes longer than one
      // refresh, whatever the throughput. Unpaced, animation frames come as fast as they can and
      // the game's own frame cap (60 a second) paces its steps; every frame's drawing is still
      // done in full, so the game's frame count measures what the machine sustains.
      '--disable-gpu-vsync', '--disable-frame-rate-limit',
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A new phone (its own, empty storage unless `context` is given) on the page; resolves once the
// game has drawn its first frame. `messages` collects the console's lines and the page's
// uncaught errors; `bytes` what the page loaded, as sent.
async function openGame({ query = '', context = null, initScript = null, keepHelp = false,
                         keepTitle = false } = {}) {
  const ownContext = context || (await phoneContext());
  if (initScript) {
    await ownContext.addInitScript(initScript);
  }
  const page = await ownContext.newPage();
  const messages = [];
  const responses = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e) }));
  page.on('requestfinished', (r) => responses.push(r));
  const started = Date.now();
  await page.goto(baseUrl + query);
  await page.waitForFunction(() => window.throngFirstFrameMs && window.throngFirstFrameMs() !== null,
                             null, { timeout: LOAD_TIMEOUT_MS });
  const firstFrameMs = await page.evaluate(() => window.throngFirstFrameMs());
  if (keepTitle) {
    return { context: ownContext, page, messages, responses, started, firstFrameMs };
  }
  await passTitle(page);
  if (!keepHelp) {
    await closeHelp(page);
  }
  return { context: ownContext, page, messages, responses, started, firstFrameMs };
}

// The game opens on its title, which holds the level until a tap; the tap goes to the title
// alone. The autopilot passes the title by itself: then the level is already playing.
async function passTitle(page) {
  await page.waitForFunction(() => throngTest.frontHolds() || throngTest.frames() > 0, null,
                             { timeout: 10_000 });
  if (!(await page.evaluate(() => throngTest.frontHolds()))) {
    return;
  }
  await page.touchscreen.tap(40, 700);
  await page.waitForFunction(() => !throngTest.frontHolds(), null, { timeout: 5_000 });
}

// A first visit opens with the help panel, which holds the game: a tap on its button closes it,
// as a player's would. Nothing happens when it is not open.
async function closeHelp(page) {
  const close = await page.evaluate(() => throngTest.button('CloseTutorialPanel'));
  if (close) {
    await page.touchscreen.tap(close.x + close.width / 2, close.y + close.height / 2);
    await page.waitForFunction(() => throngTest.button('CloseTutorialPanel') === null, null,
                               { timeout: 5_000 });
  }
}

async function transferredBytes(responses) {
  let total = 0;
  for (const request of responses) {
    const sizes = await request.sizes();
    total += sizes.responseBodySize + sizes.responseHeadersSize;
  }
  return total;
}

function errorsIn(messages) {
  return messages.filter((m) => m.type === 'error' || m.type === 'pageerror');
}

const game = {
  frontButton: (page, action) => page.evaluate((a) => throngTest.frontButton(a), action),
  frontBox: (page, box) => page.evaluate((b) => throngTest.frontBox(...b), box),
  storedInt: (page, key) => page.evaluate((k) => throngTest.storedInt(k), key),
  frames: (page) => page.evaluate(() => throngTest.frames()),
  paused: (page) => page.evaluate(() => throngTest.paused()),
  leader: (page) => page.evaluate(() => throngTest.leaderPosition()),
  sceneIndex: (page) => page.evaluate(() => throngTest.sceneIndex()),
  storedLevel: (page) => page.evaluate(() => throngTest.storedLevel()),
  uiRect: (page, name) => page.evaluate((n) => throngTest.uiRect(n), name),
  button: (page, method) => page.evaluate((m) => throngTest.button(m), method),
};

// The page's pixels in the page rectangle `r` (CSS pixels) of a screenshot at the phone's scale.
function shotPixels(shot, r) {
  const dpr = PHONE.deviceScaleFactor;
  return pixelsIn(shot, { x: r.x * dpr, y: r.y * dpr, width: r.width * dpr,
                          height: r.height * dpr });
}
function share(pixels, test) {
  return pixels.filter(test).length / Math.max(1, pixels.length);
}
// The front end's colours: the title's gold, its buttons' blue when on, grey when off, white
// text.
const frontGold = (p) => p[0] > 215 && p[1] > 175 && p[2] < 120;
const frontBlue = (p) => p[2] > 200 && p[0] < 90 && p[1] > 90 && p[1] < 155;
const frontGrey = (p) => Math.abs(p[0] - 82) < 20 && Math.abs(p[1] - 87) < 20 &&
  Math.abs(p[2] - 102) < 20;
const frontWhite = (p) => p.every((v) => v > 215);

async function tapCentre(page, r) {
  await page.touchscreen.tap(r.x + r.width / 2, r.y + r.height / 2);
}

async function waitForFrames(page, count) {
  const start = await game.frames(page);
  await page.waitForFunction((n) => throngTest.frames() >= n, start + count, { timeout: 20_000 });
}

// The page as the browser hides it (another tab, another app, a locked phone) or shows it again.
// Headless chromium has no screen to leave, so the test sets what the document reports and sends
// the event the browser sends.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible',
                                                         configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// A finger dragged through `points` (CSS pixels), `stepMs` apart, then held and lifted; other
// fingers given in `others` (by step index) go down and move as well, never lifting before it.
async function touchDrag(page, points, { stepMs = 50, holdMs = 0, others = [] } = {}) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  const active = new Map();
  const list = () => [...active.entries()].map(([id, p]) => ({ id, x: p.x, y: p.y }));
  active.set(1, points[0]);
  await send('touchStart', list());
  for (let i = 1; i < points.length; ++i) {
    for (const other of others) {
      if (other.step === i) {
        active.set(other.id, other.at);
        await send('touchStart', list());
      } else if (active.has(other.id) && other.moveBy) {
        const p = active.get(other.id);
        active.set(other.id, { x: p.x + other.moveBy.x, y: p.y + other.moveBy.y });
      }
    }
    active.set(1, points[i]);
    await send('touchMove', list());
    await page.waitForTimeout(stepMs);
  }
  if (holdMs > 0) {
    await page.waitForTimeout(holdMs);
  }
  active.clear();
  await send('touchEnd', []);
  await cdp.detach();
}

describe('the game in a phone browser', () => {
  afterEach(async () => {
    await Promise.all([...openContexts].map((c) => c.close().catch(() => {})));
  });

  test('loads with no console errors, within the transfer budget, and draws soon', async (t) => {
    const { context, page, messages, responses, started, firstFrameMs } =
      await openGame({ keepHelp: true });
    // A first visit shows how to play and waits; its button starts the game.
    assert.ok(await game.button(page, 'CloseTutorialPanel'), 'the help panel shows');
    await closeHelp(page);
    await waitForFrames(page, 30);
    const bytes = await transferredBytes(responses);
    t.diagnostic(`first frame ${firstFrameMs.toFixed(0)} ms after the page started loading ` +
                 `(${Date.now() - started} ms of wall time for the test)`);
    t.diagnostic(`transferred ${(bytes / 1024).toFixed(0)} KiB in ${responses.length} requests`);
    assert.deepEqual(errorsIn(messages), []);
    assert.ok(bytes <= TRANSFER_BUDGET, `the page loaded ${bytes} bytes, over ${TRANSFER_BUDGET}`);
    // Loosely: a hung or crawling start fails, a busy machine does not.
    assert.ok(firstFrameMs < 15_000, `first frame after ${firstFrameMs} ms`);
    // The loading notice is gone and the canvas fills the phone's screen at its pixel ratio.
    const layout = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { loading: document.getElementById('loading').hidden, width: r.width,
               height: r.height, bufferWidth: c.width, bufferHeight: c.height,
               scrollable: document.scrollingElement.scrollHeight > innerHeight,
               touchAction: getComputedStyle(c).touchAction };
    });
    assert.deepEqual(layout, { loading: true, width: 390, height: 844, bufferWidth: 780,
                               bufferHeight: 1688, scrollable: false, touchAction: 'none' });
    await context.close();
  });

  test('follows a rotation at the device\'s pixel ratio, capped at 2', async () => {
    const cases = [
      { dpr: 2, portrait: [780, 1688], landscape: [1688, 780] },
      { dpr: 3, portrait: [780, 1688], landscape: [1688, 780] },  // capped: 2 pixels per CSS pixel
      { dpr: 1, portrait: [390, 844], landscape: [844, 390] },
    ];
    for (const c of cases) {
      const context = await phoneContext({ deviceScaleFactor: c.dpr });
      const { page } = await openGame({ context });
      const buffer = () => page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        return [canvas.width, canvas.height];
      });
      assert.deepEqual(await buffer(), c.portrait, `device scale ${c.dpr}, portrait`);
      await page.setViewportSize({ width: 844, height: 390 });
      await page.waitForFunction((w) => document.getElementById('canvas').width === w,
                                 c.landscape[0], { timeout: 5_000 }).catch(() => {});
      assert.deepEqual(await buffer(), c.landscape, `device scale ${c.dpr}, landscape`);
      await waitForFrames(page, 3);
      await context.close();
    }
  });

  test('holds its frame rate at device scale 2 in level 1', async (t) => {
    const { context, page } = await openGame();
    await waitForFrames(page, 30);
    const seconds = 3;
    const before = await game.frames(page);
    await page.waitForTimeout(seconds * 1000);
    const fps = ((await game.frames(page)) - before) / seconds;
    t.diagnostic(`${fps.toFixed(1)} frames a second by the game's own count over ${seconds} s`);
    const costs = await page.evaluate(() => throngTest.frameCosts());
    t.diagnostic(`a frame of play costs ${costs.frame.toFixed(2)} ms in the game's code ` +
                 `(${costs.engine.toFixed(2)} ms engine, ${costs.draw.toFixed(2)} ms GL calls)`);
    // The frame cap holds: never more than 60 a second (with a little slack for the timer).
    assert.ok(fps <= 63, `${fps} frames a second, over the cap of 60`);
    // Measured and reported; only a game that hardly moves fails here (SwiftShader shares the
    // machine's cores with whatever else runs).
    assert.ok(fps >= 10, `${fps} frames a second`);
    await context.close();
  });

  test('a screenshot shows the arena, the teams\' colours and the HUD where they belong', async () => {
    const { context, page } = await openGame();
    await waitForFrames(page, 20);
    const dpr = PHONE.deviceScaleFactor;
    const shot = decodePng(await page.screenshot());
    assert.equal(shot.width, 390 * dpr);
    const toImage = (r) => ({ x: r.x * dpr, y: r.y * dpr, width: r.width * dpr,
                              height: r.height * dpr });
    const teamColour = (name) => JSON.parse(readFileSync(path.join(repo, 'assets/teams',
                                                                    `${name}.json`))).teamColor
      .slice(0, 3).map((c) => Math.round(c * 255));
    const near = (p, c, tolerance) => p.every((v, i) => Math.abs(v - c[i]) <= tolerance);
    const share = (pixels, test) => pixels.filter(test).length / Math.max(1, pixels.length);

    // The scoreboard lists both teams of level 1 in their own colours (flat text colours).
    const board = await game.uiRect(page, 'Scoreboard');
    assert.ok(board, 'the scoreboard shows');
    const boardPixels = pixelsIn(shot, toImage(board));
    for (const team of ['Player', 'Red']) {
      const colour = teamColour(team);
      const count = boardPixels.filter((p) => near(p, colour, 40)).length;
      assert.ok(count >= 30, `${count} pixels of ${team}'s colour ${colour} in the scoreboard`);
    }
    // The level label: white text on its dark panel.
    const label = await game.uiRect(page, 'LevelLabel');
    assert.ok(label, 'the level label shows');
    const labelPixels = pixelsIn(shot, toImage(label));
    const white = share(labelPixels, (p) => p.every((v) => v > 200));
    assert.ok(white > 0.01, `white text in the label (${white})`);
    assert.ok(share(labelPixels, (p) => p.every((v) => v < 110)) > 0.3, 'a dark panel behind it');

    // The arena: above the HUD's panels the floor fills the view, lit grey-green (its grid
    // lines a little lighter), neither black nor the page's background.
    const floor = pixelsIn(shot, { x: 0.35 * shot.width, y: 0.02 * shot.height,
                                   width: 0.3 * shot.width, height: 0.03 * shot.height });
    const ground = JSON.parse(readFileSync(path.join(repo, 'assets/materials/Ground.json'))).color;
    const greenish = (p) => p[1] >= p[2] && p[1] >= p[0] - 8 && p[1] > 60 && p[1] < 230;
    assert.ok(ground[1] >= ground[0] && ground[1] >= ground[2], 'the ground material is green-grey');
    assert.ok(share(floor, greenish) > 0.8, 'the floor shows at the top of the view');
    // The player's leader starts on its base, whose pad in the team's blue fills the foot of
    // the view.
    const base = pixelsIn(shot, { x: 0.3 * shot.width, y: 0.86 * shot.height,
                                  width: 0.4 * shot.width, height: 0.1 * shot.height });
    assert.ok(share(base, (p) => p[2] > p[0] + 60 && p[2] > p[1] + 20) > 0.8,
              'the player\'s blue base at the foot of the view');
    await context.close();
  });

  test('the title holds the level under its gold name, "Tap to play" and the gear', async () => {
    const { context, page, messages } = await openGame({ keepTitle: true });
    assert.equal(await page.evaluate(() => throngTest.frontHolds()), true, 'the title shows');
    await page.waitForTimeout(300);
    assert.equal(await game.frames(page), 0, 'no frame of play under the title');
    const shot = decodePng(await page.screenshot());
    // "Throng" in gold, centred at canvas (540, 560); none of it down by "Tap to play".
    const name = shotPixels(shot, await game.frontBox(page, [160, 445, 920, 675]));
    assert.ok(share(name, frontGold) > 0.12, `the name in gold (${share(name, frontGold)})`);
    const play = shotPixels(shot, await game.frontBox(page, [170, 1300, 910, 1500]));
    assert.equal(share(play, frontGold), 0);
    // "Tap to play": white text on a blue button.
    assert.ok(share(play, frontBlue) > 0.5, `the blue button (${share(play, frontBlue)})`);
    assert.ok(share(play, frontWhite) > 0.02, `its caption (${share(play, frontWhite)})`);
    // The gear: white teeth on a dark tile at the top right.
    const gear = await game.frontButton(page, 'OpenSettings');
    assert.ok(gear && gear.x > 390 * 0.75 && gear.y < 844 * 0.25, 'the gear at the top right');
    const gearPixels = shotPixels(shot, gear);
    assert.ok(share(gearPixels, frontWhite) > 0.15, `the gear's teeth (${share(gearPixels, frontWhite)})`);
    assert.ok(share(gearPixels, (p) => p.every((v) => v < 60)) > 0.15, 'on its dark tile');
    // The level's own canvas waits for the tap: its label's white text is not drawn yet.
    const label = shotPixels(shot, await game.uiRect(page, 'LevelLabel'));
    assert.ok(share(label, frontWhite) < 0.005, `no level label (${share(label, frontWhite)})`);
    assert.deepEqual(errorsIn(messages), []);
    await context.close();
  });

  test('the gear opens the settings; Music off greys its row, is stored and kept after a reload',
       async () => {
    const { context, page, messages } = await openGame({ keepTitle: true });
    const rowShares = async () => {
      const shot = decodePng(await page.screenshot());
      const rows = {};
      for (const action of ['ToggleSound', 'ToggleMusic', 'ToggleVibration']) {
        const pixels = shotPixels(shot, await game.frontButton(page, action));
        rows[action] = { blue: share(pixels, frontBlue), grey: share(pixels, frontGrey),
                         white: share(pixels, frontWhite) };
      }
      return rows;
    };
    // The level label's place (outside the panel) under the title, which hides the level's canvas.
    const labelRect = await game.uiRect(page, 'LevelLabel');
    const underTitle = shotPixels(decodePng(await page.screenshot()), labelRect);
    await tapCentre(page, await game.frontButton(page, 'OpenSettings'));
    await page.waitForFunction(() => throngTest.frontButton('ToggleMusic') !== null, null,
                               { timeout: 5_000 });
    assert.equal(await game.storedInt(page, 'MusicOn'), null, 'no setting written yet');
    // Opened from the title, the level has not started: its canvas stays hidden, and the
    // label's place looks as it did under the title.
    const underPanel = shotPixels(decodePng(await page.screenshot()), labelRect);
    const change = underPanel.reduce((sum, p, i) => sum + Math.abs(p[0] - underTitle[i][0]) +
                                     Math.abs(p[1] - underTitle[i][1]) +
                                     Math.abs(p[2] - underTitle[i][2]), 0) /
      (3 * Math.max(1, underPanel.length));
    assert.ok(change < 3, `the level's label stays hidden (mean change ${change.toFixed(1)})`);
    const before = await rowShares();
    for (const [action, row] of Object.entries(before)) {
      assert.ok(row.blue > 0.5 && row.white > 0.02, `${action} on: blue with its text ` +
                JSON.stringify(row));
    }

    const flushes = await page.evaluate(() => throngTest.storageFlushes());
    await tapCentre(page, await game.frontButton(page, 'ToggleMusic'));
    await page.waitForFunction(() => throngTest.storedInt('MusicOn') === 0, null,
                               { timeout: 5_000 });
    const after = await rowShares();
    assert.ok(after.ToggleMusic.grey > 0.5 && after.ToggleMusic.blue < 0.05,
              `Music off: its row grey ${JSON.stringify(after.ToggleMusic)}`);
    for (const action of ['ToggleSound', 'ToggleVibration']) {
      assert.ok(after[action].blue > 0.5, `${action} unchanged ${JSON.stringify(after[action])}`);
    }
    assert.equal(await game.storedInt(page, 'SoundOn'), null, 'the other keys untouched');
    assert.equal(await page.evaluate(() => throngTest.frontHolds()), true, 'the panel holds');
    assert.equal(await game.frames(page), 0);

    // Kept in the browser's storage: a reload opens on the title with Music still off.
    await page.waitForFunction((n) => throngTest.storageFlushes() > n && !throngTest.storageBusy(),
                               flushes, { timeout: 20_000 });
    await page.reload();
    await page.waitForFunction(() => window.throngFirstFrameMs && window.throngFirstFrameMs() !== null,
                               null, { timeout: LOAD_TIMEOUT_MS });
    assert.equal(await game.storedInt(page, 'MusicOn'), 0);
    await tapCentre(page, await game.frontButton(page, 'OpenSettings'));
    await page.waitForFunction(() => throngTest.frontButton('ToggleMusic') !== null, null,
                               { timeout: 5_000 });
    const reloaded = await rowShares();
    assert.ok(reloaded.ToggleMusic.grey > 0.5, `still off ${JSON.stringify(reloaded.ToggleMusic)}`);
    assert.deepEqual(errorsIn(messages), []);
    await context.close();
  });

  test('a drag (finger or mouse) moves the leader its way; a second finger does not steer',
       async () => {
    const { context, page } = await openGame();
    await waitForFrames(page, 10);
    // Screen right is world +x, screen up is world +z (the camera looks along +z).
    const cases = [
      { name: 'right', by: { x: 90, y: 0 }, expect: { x: 1, z: 0 } },
      { name: 'up', by: { x: 0, y: -90 }, expect: { x: 0, z: 1 } },
      { name: 'left, with a second finger dragging down', by: { x: -90, y: 0 },
        expect: { x: -1, z: 0 },
        others: [{ id: 2, step: 3, at: { x: 300, y: 300 }, moveBy: { x: 0, y: 25 } }] },
      { name: 'down, with the mouse', by: { x: 0, y: 90 }, expect: { x: 0, z: -1 }, mouse: true },
    ];
    for (const c of cases) {
      const start = await game.leader(page);
      assert.ok(start, 'the leader is there');
      const from = { x: 195, y: 560 };
      const steps = 6;
      const points = Array.from({ length: steps + 1 }, (_, i) => ({
        x: from.x + (c.by.x * i) / steps, y: from.y + (c.by.y * i) / steps }));
      if (c.mouse) {
        await page.mouse.move(points[0].x, points[0].y);
        await page.mouse.down();
        for (const p of points.slice(1)) {
          await page.mouse.move(p.x, p.y);
          await page.waitForTimeout(50);
        }
        await page.waitForTimeout(900);
        await page.mouse.up();
      } else {
        await touchDrag(page, points, { holdMs: 900, others: c.others || [] });
      }
      const end = await game.leader(page);
      const dx = end.x - start.x;
      const dz = end.z - start.z;
      const distance = Math.hypot(dx, dz);
      assert.ok(distance > 1, `${c.name}: the leader moved ${distance.toFixed(2)} units`);
      const along = (dx * c.expect.x + dz * c.expect.z) / distance;
      assert.ok(along > 0.8, `${c.name}: moved (${dx.toFixed(2)}, ${dz.toFixed(2)})`);
    }
    await context.close();
  });

  test('the autopilot wins level 1, continue loads level 2, and a reload starts there',
       async (t) => {
    const { context, page, messages } = await openGame({ query: '?autopilot=1' });
    assert.equal(await game.sceneIndex(page), 1);
    const won = Date.now();
    await page.waitForFunction(() => throngTest.button('OnTapToContinue') !== null, null,
                               { timeout: WIN_TIMEOUT_MS, polling: 250 });
    t.diagnostic(`won level 1 in ${((Date.now() - won) / 1000).toFixed(1)} s`);
    assert.equal(await game.storedLevel(page), 2, 'the win is stored');
    const button = await game.button(page, 'OnTapToContinue');
    await page.touchscreen.tap(button.x + button.width / 2, button.y + button.height / 2);
    await page.waitForFunction(() => throngTest.sceneIndex() === 2, null, { timeout: 20_000 });
    // Flushed to IndexedDB (a flush after the save is under way or done).
    await page.waitForFunction(() => !throngTest.storageBusy() && throngTest.storageFlushes() > 0,
                               null, { timeout: 20_000 });
    assert.deepEqual(errorsIn(messages), []);

    await page.reload();
    await page.waitForFunction(() => window.throngFirstFrameMs && window.throngFirstFrameMs() !== null,
                               null, { timeout: LOAD_TIMEOUT_MS });
    assert.deepEqual(errorsIn(messages), []);
    assert.equal(await game.storedLevel(page), 2);
    assert.equal(await game.sceneIndex(page), 2, 'the reload boots into level 2');
    await context.close();
  });

  test('hiding the page pauses the game and saves; back, it waits paused for a tap', async () => {
    const { context, page, messages } = await openGame();
    await waitForFrames(page, 10);
    const flushes = await page.evaluate(() => throngTest.storageFlushes());
    await setHidden(page, true);
    assert.equal(await game.paused(page), true, 'paused the moment the page is hidden');
    assert.ok(messages.some((m) => m.text.includes('paused: the page was hidden; tap or click to go on')),
              'the log says why the game paused');
    await page.waitForFunction((n) => throngTest.storageFlushes() > n && !throngTest.storageBusy(),
                               flushes);
    const hiddenFrames = await game.frames(page);
    await page.waitForTimeout(300);
    assert.equal(await game.frames(page), hiddenFrames, 'no frames of play while hidden');

    await setHidden(page, false);
    await page.waitForTimeout(300);
    assert.equal(await game.paused(page), true, 'still paused when shown again');
    assert.equal(await game.frames(page), hiddenFrames, 'no frames of play until a tap');
    await page.touchscreen.tap(195, 500);
    await page.waitForFunction(() => !throngTest.paused());
    await waitForFrames(page, 5);
    await context.close();
  });

  test('a lost WebGL context shows a message, and its return starts the page again', async () => {
    const { context, page } = await openGame();
    await waitForFrames(page, 5);
    await page.evaluate(() => {
      window.lostContext = document.getElementById('canvas').getContext('webgl2')
                             .getExtension('WEBGL_lose_context');
      window.lostContext.loseContext();
    });
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.innerText(), /graphics were reset/);
    const reloaded = page.waitForEvent('load');
    await page.evaluate(() => window.lostContext.restoreContext());
    await reloaded;
    await page.waitForFunction(() => window.throngFirstFrameMs() !== null, null,
                               { timeout: LOAD_TIMEOUT_MS });
    assert.equal(await game.sceneIndex(page), 1);
    await context.close();
  });

  test('without usable browser storage the game warns and still plays', async () => {
    const { context, page, messages } = await openGame({
      initScript: () => {
        Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
      },
    });
    await waitForFrames(page, 10);
    assert.ok(messages.some((m) => m.type === 'warning' && /browser storage/.test(m.text)),
              JSON.stringify(messages));
    assert.deepEqual(errorsIn(messages), []);
    assert.equal(await game.storedLevel(page), 1, 'the store works in memory');
    await context.close();
  });

  test('without WebGL 2 the page says so instead of staying blank', async () => {
    const context = await phoneContext();
    await context.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return type === 'webgl2' ? null : original.call(this, type, ...rest);
      };
    });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(new URL(r.url()).pathname));
    await page.goto(baseUrl);
    const message = page.locator('#message');
    await message.waitFor({ state: 'visible' });
    assert.match(await message.innerText(), /WebGL 2/);
    assert.deepEqual(requests.filter((p) => /\.(js|wasm|data)$/.test(p)), [],
                     'the game\'s files are not downloaded');
    await context.close();
  });
});
