// Drives the web page in Debian's Chromium for the browser tests, one command
// a line on stdin, one answer a line on stdout ("ok ..." or "error ...").
//   node driver.cjs <folder served> <chromium>   (playwright-core on NODE_PATH)
// The folder is served by python3 -m http.server on 127.0.0.1. Commands:
//   open <device pixel ratio> <width> <height> <path>   a page of the server (query
//                              included), until its first frame; ok <ms to the first frame>
//   blank                      loads an empty page of the same server; ok <ms to its load>
//   floor <path>               loads a page that only fetches and compiles the program's
//                              WebAssembly and shows one frame; ok <ms to that frame>
//   key <name> | down <name> | up <name>   keyboard (Playwright key names)
//   move <x> <y> | press | release | click <x> <y> | wheel <dy>   mouse, in CSS pixels
//   tap <x> <y>                a touch
//   wait <ms>
//   steady <ms> <timeout ms>   until the canvas stayed the same for ms
//   canvas <file>              the canvas pixels, RGBA, 421 x 268
//   screenshot <file>          the page as PNG, in device pixels
//   rect                       the canvas's box in CSS pixels: ok x y width height
//   recording <file> <timeout ms>  the sound the page recorded (?record=N), float32 pairs; ok <rate>
//   eval <expression>          ok <JSON of the value>
//   errors                     ok <count> then the messages, one a line, then "end"
//   close                      closes the page
'use strict';
const { spawn } = require('node:child_process');
const { createServer } = require('node:net');
const { writeFileSync } = require('node:fs');
const { createInterface } = require('node:readline');
const { chromium } = require('playwright-core');

const [folder, executable] = process.argv.slice(2);

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

async function main() {
  const port = await freePort();
  server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '-d', folder],
    { stdio: 'ignore' });
  base = `http://127.0.0.1:${port}/`;
  for (let i = 0; ; i++) {
    try {
      await fetch(base);
      break;
    } catch (e) {
      if (i > 200) throw new Error('the web server did not start');
      await new Promise((r) => setTimeout(r, 50));
    }
}

browser = await chromium.launch({
  executablePath: executable,
  args: ['--no-sandbox', '--autoplay-policy=user-gesture-required'],
});
}
let base = '';
let server = null;
let browser = null;
let context = null;
let page = null;
let errors = [];

async function closePage() {
  if (context) await context.close();
  context = null;
  page = null;
}

async function open(ratio, width, height, path) {
  await closePage();
  errors = [];
  context = await browser.newContext({
    viewport: { width: Number(width), height: Number(height) },
    deviceScaleFactor: Number(ratio),
  });
  page = await context.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => errors.push('page: ' + e.message));
  await page.goto(base + path);
  await page.waitForFunction(() => window.lumivorten && lumivorten.firstFrameMs >= 0,
    null, { timeout: 30000 });
  return page.evaluate(() => lumivorten.firstFrameMs.toFixed(1));
}

// Loads a page of the server in a page of its own, waits until `ready` holds
// there (when given) and reads the figure `read` gives, in ms.
async function loadAlone(path, ready, read) {
  const p = await browser.newPage();
  try {
    await p.goto(base + path).catch(() => {});
    if (ready) await p.waitForFunction(ready, null, { timeout: 30000 });
    return (await p.evaluate(read)).toFixed(1);
  } finally {
    await p.close();
  }
}

async function canvasHash() {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 2166136261;
    for (let i = 0; i < d.length; i += 1) h = Math.imul(h ^ d[i], 16777619);
    return h;
  });
}

async function command(words, rest) {
  switch (words[0]) {
    case 'open':
      return open(words[1], words[2], words[3], words[4]);
    case 'blank':
      return loadAlone('blank-page-that-is-not-there.html', null,
        () => performance.getEntriesByType('navigation')[0].loadEventEnd);
    case 'floor':
      return loadAlone(words[1], () => window.floorMs >= 0, () => window.floorMs);
    case 'key': await page.keyboard.press(rest); return '';
    case 'down': await page.keyboard.down(rest); return '';
    case 'up': await page.keyboard.up(rest); return '';
    case 'move': await page.mouse.move(Number(words[1]), Number(words[2])); return '';
    case 'press': await page.mouse.down(); return '';
    case 'release': await page.mouse.up(); return '';
    case 'click': await page.mouse.click(Number(words[1]), Number(words[2])); return '';
    case 'wheel': await page.mouse.wheel(0, Number(words[1])); return '';
    case 'tap': {
      const cdp = await context.newCDPSession(page);
      const at = [{ x: Number(words[1]), y: Number(words[2]) }];
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await cdp.detach();
      return '';
    }
    case 'touchdrag': {
      // touchdrag x y dx dy steps
      const [x, y, dx, dy, steps] = words.slice(1).map(Number);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
      for (let i = 1; i <= steps; i++) {
        await cdp.send('Input.dispatchTouchEvent',
          { type: 'touchMove', touchPoints: [{ x: x + dx * i / steps, y: y + dy * i / steps }] });
      }
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await cdp.detach();
      return '';
    }
    case 'wait': await new Promise((r) => setTimeout(r, Number(words[1]))); return '';
    case 'steady': {
      const still = Number(words[1]);
      const end = Date.now() + Number(words[2]);
      let last = await canvasHash();
      let since = Date.now();
      while (Date.now() < end) {
        await new Promise((r) => setTimeout(r, 50));
        const h = await canvasHash();
        if (h !== last) {
          last = h;
          since = Date.now();
        } else if (Date.now() - since >= still) {
          return '';
        }
      }
      throw new Error('the canvas never came to rest');
    }
    case 'canvas': {
      const bytes = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
      });
      writeFileSync(words[1], Buffer.from(bytes));
      return '';
    }
    case 'screenshot': await page.screenshot({ path: words[1] }); return '';
    case 'rect': {
      const r = await page.evaluate(() => {
        const b = document.getElementById('screen').getBoundingClientRect();
        return [b.x, b.y, b.width, b.height];
      });
      return r.join(' ');
    }
    case 'recording': {
      await page.waitForFunction(() => lumivorten.recording !== null, null,
        { timeout: Number(words[2]), polling: 200 });
      const b64 = await page.evaluate(() => {
        const bytes = new Uint8Array(lumivorten.recording.buffer);
        let s = '';
        for (let i = 0; i < bytes.length; i += 0x8000) {
          s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return btoa(s);
      });
      writeFileSync(words[1], Buffer.from(b64, 'base64'));
      return String(await page.evaluate(() => lumivorten.audioRate()));
    }
    case 'eval': return JSON.stringify(await page.evaluate(rest));
    case 'errors': return String(errors.length) + '\n' + errors.map((e) => e.replace(/\n/g, ' ')).join('\n') +
      (errors.length ? '\n' : '') + 'end';
    case 'close': await closePage(); return '';
    default: throw new Error('unknown command ' + words[0]);
  }
}

async function serve() {
  const lines = createInterface({ input: process.stdin });
  for await (const line of lines) {
    const words = line.trim().split(/\s+/);
    if (!words[0]) continue;
    const rest = line.trim().slice(words[0].length).trim();
    try {
      const answer = await command(words, rest);
      process.stdout.write('ok' + (answer ? ' ' + answer : '') + '\n');
    } catch (e) {
      process.stdout.write('error ' + String(e.message || e).replace(/\n/g, ' ') + '\n');
    }
}
await closePage();
await browser.close();
server.kill();
}

main().then(serve).catch((e) => {
  process.stdout.write('error ' + String(e.message || e).replace(/\n/g, ' ') + '\n');
  if (server) server.kill();
  process.exit(1);
});
