// The web build in a real browser: Debian's Chromium, headless on SwiftShader, driven by
// puppeteer-core, against the page served by the project's own server on loopback. Run by
// `./web --test` (and ./test's last stage) after the build; QUARVEL_WEB_PAGE names the built
// page's folder. One browser profile for the whole file, so the reload case finds what the
// earlier cases stored in the page's IndexedDB. QUARVEL_WEB_SHOTS=DIR keeps the screenshots.
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..');
const pageDir = process.env.QUARVEL_WEB_PAGE || path.join(root, 'build-web/src/app');
const chromium = process.env.QUARVEL_CHROMIUM || '/usr/bin/chromium';
const password = JSON.parse(fs.readFileSync(path.join(root, 'config/demo.json'), 'utf8')).defaultAccount.password;

let server;
let origin;
let browser;
let page;
let log = [];
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quarvel-web-'));

function waitForLine(pattern, fromIndex, timeout = 30000) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      const found = log.slice(fromIndex).find((line) => pattern.test(line));
      if (found) return resolve(found);
      if (Date.now() - started > timeout) return reject(new Error(`no log line ${pattern} within ${timeout} ms`));
      setTimeout(look, 50);
    };
    look();
  });
}

// A few frames of the browser: the app reacts to input on its next frame.
const frames = (n = 10) => page.evaluate((count) => new Promise((resolve) => {
  const step = () => (count-- <= 0 ? resolve() : requestAnimationFrame(step));
  step();
}), n);

async function openPage() {
  const mark = log.length;
  await page.goto(`${origin}/`, {waitUntil: 'load'});
  await waitForLine(/Painel: MENU/, mark);
  await menuShown();
  return mark;
}

// The page's data folder written back to IndexedDB, and its SQLite files copied out.
async function visitsStored() {
  const files = await page.evaluate(async () => {
    await Module.quarvelSync();
    const out = {};
    for (const name of FS.readdir('/data/backend')) {
      if (!name.startsWith('quarvel.sqlite')) continue;
      const bytes = FS.readFile('/data/backend/' + name);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      out[name] = btoa(text);
    }
    return out;
  });
  const dir = fs.mkdtempSync(path.join(scratch, 'db-'));
  for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), Buffer.from(data, 'base64'));
  const count = execFileSync('sqlite3', [path.join(dir, 'quarvel.sqlite'),
    "SELECT count(*) FROM documents WHERE collection LIKE '%/Horarios'"], {encoding: 'utf8'});
  return Number(count.trim());
}

// Chromium's fake camera plays this file: marker 0 of the 4x4 ArUco dictionary (the oral
// viewer's first target), 240 pixels wide, black on white in the middle of a 640 x 480 picture.
const kMarker0 = ['000000', '010110', '001010', '000110', '000100', '000000'];
function writeMarkerVideo(file) {
  const width = 640;
  const height = 480;
  const cell = 40;
  const luma = Buffer.alloc(width * height, 235);
  const left = (width - 6 * cell) / 2;
  const top = (height - 6 * cell) / 2;
  for (let y = 0; y < 6 * cell; ++y) {
    for (let x = 0; x < 6 * cell; ++x) {
      if (kMarker0[Math.floor(y / cell)][Math.floor(x / cell)] === '0') luma[(top + y) * width + left + x] = 16;
    }
  }
  const chroma = Buffer.alloc(width * height / 2, 128);
  const frame = Buffer.concat([Buffer.from('FRAME\n'), luma, chroma]);
  const frames = Array.from({length: 10}, () => frame);
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\n`), ...frames]));
}

function decode(buffer) {
  return PNG.sync.read(buffer);
}

// Share of pixels whose colour differs by more than `threshold` in a channel, within a box.
function differing(a, b, box = {x: 0, y: 0, w: a.width, h: a.height}, threshold = 48) {
  let count = 0;
  for (let y = box.y; y < box.y + box.h; ++y) {
    for (let x = box.x; x < box.x + box.w; ++x) {
      const i = (y * a.width + x) * 4;
      const j = (y * b.width + x) * 4;
      if (Math.abs(a.data[i] - b.data[j]) > threshold || Math.abs(a.data[i + 1] - b.data[j + 1]) > threshold ||
          Math.abs(a.data[i + 2] - b.data[j + 2]) > threshold) {
        ++count;
      }
    }
  }
  return count / (box.w * box.h);
}

// The menu of the default account as the desktop build draws it (docs/menu.png): waits until
// the page shows it (a splash or a panel fading out first), and says how far it is from it.
const desktopMenu = decode(fs.readFileSync(path.join(root, 'docs/menu.png')));
async function menuShown(timeout = 20000) {
  let shot;
  let share = 1;
  for (const until = Date.now() + timeout; Date.now() < until && share >= 0.02;) {
    await frames(10);
    shot = decode(Buffer.from(await page.screenshot({type: 'png'})));
    assert.equal(shot.width, desktopMenu.width);
    assert.equal(shot.height, desktopMenu.height);
    share = differing(shot, desktopMenu);
  }
  return {shot, share};
}

// Waits until the menu has given way to a module's screen.
async function menuLeft(timeout = 20000) {
  for (const until = Date.now() + timeout; Date.now() < until;) {
    await frames(10);
    if (differing(decode(Buffer.from(await page.screenshot({type: 'png'}))), desktopMenu) > 0.5) return;
  }
  throw new Error('the menu stayed');
}

before(async () => {
  server = spawn('python3', [path.join(root, 'src/platform/web/page/serve.py'), pageDir, '--port', '0'],
    {stdio: ['ignore', 'pipe', 'inherit']});
  origin = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const m = /on (http:\/\/[^ ]+?)\/?\s*$/m.exec(chunk.toString());
      if (m) resolve(m[1]);
    });
    server.on('exit', (code) => reject(new Error(`the page server stopped (${code})`)));
  });
  const video = path.join(scratch, 'marker.y4m');
  writeMarkerVideo(video);
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${video}`,
    '--disable-component-update', '--disable-sync', '--no-first-run', `--user-data-dir=${path.join(scratch, 'profile')}`];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
  page = await browser.newPage();
  await page.setViewport({width: 540, height: 960, deviceScaleFactor: 1});
  page.on('console', (message) => log.push(message.text()));
  page.on('pageerror', (error) => log.push(`pageerror: ${error.message}`));
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(scratch, {recursive: true, force: true});
});

test('the page starts on its splash, seeds the demo data and shows the menu like the desktop', async () => {
  const started = Date.now();
  const mark = log.length;
  await page.goto(`${origin}/`, {waitUntil: 'load'});
  await waitForLine(/render: .*WebGL/, mark);
  const firstFrame = Date.now() - started;
  await waitForLine(/first run: seeding the demo data/, mark);
  await waitForLine(/Painel: MENU/, mark);
  // The splash fades into the menu.
  const {shot, share} = await menuShown();
  console.log(`# first frame ${firstFrame} ms after the page was asked for, the menu shown ${Date.now() - started} ms`);
  if (process.env.QUARVEL_WEB_SHOTS) fs.writeFileSync(path.join(process.env.QUARVEL_WEB_SHOTS, 'menu.png'), PNG.sync.write(shot));
  console.log(`# menu: ${(100 * share).toFixed(2)} % of the pixels differ from the desktop build's`);
  assert.equal(await page.evaluate(() => crossOriginIsolated), true);
  assert.ok(share < 0.02, `the menu differs from the desktop's in ${(100 * share).toFixed(2)} % of its pixels`);
  assert.ok(!log.some((line) => line.startsWith('pageerror')), log.filter((l) => l.startsWith('pageerror')).join('\n'));
});

test('signing out and in again through the login panel, typing into its fields', async () => {
  let mark = log.length;
  await page.mouse.click(156, 767);  // "Sair da conta"
  await waitForLine(/Painel: LOGIN/, mark);
  await frames();
  await page.mouse.click(270, 412);  // e-mail
  await frames();
  await page.keyboard.type('padrao@quarvel.example');
  await page.mouse.click(270, 532);  // password
  await frames();
  await page.keyboard.type(password);
  await frames();
  if (process.env.QUARVEL_WEB_SHOTS) await page.screenshot({path: path.join(process.env.QUARVEL_WEB_SHOTS, 'login.png')});
  mark = log.length;
  await page.mouse.click(270, 695);  // "Entrar"
  await waitForLine(/User Signed in successfully: .* padrao@quarvel.example/, mark);
  await waitForLine(/Painel: MENU/, mark);
  assert.ok((await menuShown()).share < 0.02, 'the menu did not come back');
});

test('a module opened and left through the browser\'s back is recorded as a visit in the page\'s database', async () => {
  const before = await visitsStored();
  let mark = log.length;
  await page.mouse.click(270, 357);  // "Coluna Lombar"
  await menuLeft();
  await frames(30);
  mark = log.length;
  await page.evaluate(() => history.back());  // the Android back key: Escape
  await waitForLine(/Painel: MENU/, mark);
  await menuShown();
  assert.equal(await visitsStored(), before + 1);
});

test('a touch drag in the spine module moves the guide and its readout', async () => {
  const mark = log.length;
  await page.mouse.click(270, 357);
  await menuLeft();
  await frames(30);
  const readout = {x: 220, y: 0, w: 320, h: 90};
  const before = decode(Buffer.from(await page.screenshot({type: 'png'})));
  await page.touchscreen.touchStart(270, 600);
  for (let i = 1; i <= 10; ++i) {
    await page.touchscreen.touchMove(270 + i * 8, 600 - i * 10);
    await frames(2);
  }
  await page.touchscreen.touchEnd();
  await frames(10);
  const moved = decode(Buffer.from(await page.screenshot({type: 'png'})));
  if (process.env.QUARVEL_WEB_SHOTS) fs.writeFileSync(path.join(process.env.QUARVEL_WEB_SHOTS, 'spine.png'), PNG.sync.write(moved));
  assert.ok(differing(before, moved, readout) > 0.005, 'the readout did not change');
  await page.evaluate(() => history.back());
  await waitForLine(/Painel: MENU/, mark);
  await menuShown();
});

test('a reload keeps the account, the visits and the seeded data', async () => {
  await frames();
  const visits = await visitsStored();
  assert.ok(visits >= 1);
  const mark = await openPage();
  assert.ok(!log.slice(mark).some((line) => /first run: seeding/.test(line)), 'the demo data was seeded again');
  assert.equal(await visitsStored(), visits);
});

test('a marker in the fake camera\'s frames is found in the oral viewer', async () => {
  const mark = log.length;
  await page.mouse.click(270, 442);  // "Manequim Oral Menor"
  await menuLeft();
  await waitForLine(/Target tracking: .* found/, mark, 60000);
  await frames(10);
  if (process.env.QUARVEL_WEB_SHOTS) await page.screenshot({path: path.join(process.env.QUARVEL_WEB_SHOTS, 'oral.png')});
  await page.evaluate(() => history.back());
  await waitForLine(/Painel: MENU/, mark);
});
