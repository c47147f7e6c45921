// A program in xterm.js with its image addon (sixel on), in headless Chromium through
// puppeteer-core: the program runs on a pseudo-terminal of its own behind pty_relay.py; its
// output is written into the page's terminal, and what the terminal answers or is typed goes
// back to it.
//
//   node terminal.js WORKDIR COLUMNS ROWS FONT_SIZE PROGRAM [ARG...]
//
// Standard output, one line each: "size COLUMNS ROWS WIDTH HEIGHT" once the terminal is up
// (its area in pixels), "shot PATH" once a screenshot is written, "exit CODE" when the program
// ends. Standard input, one line each: "shot PATH" (a PNG of the terminal's area),
// "keys JSON-STRING" (typed into the terminal), "quit".
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const [workdir, columns, rows, fontSize, ...argv] = process.argv.slice(2);
const here = __dirname;
const modules = path.join(here, 'node_modules', '@xterm');
const background = '#123456';
const chromium = process.env.ZZQM_CHROMIUM || '/usr/bin/chromium-headless-shell';

async function main() {
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: 'shell',
    args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none'],
  });
  let child = null;
  const end = async (code) => {
    if (child && child.exitCode === null) child.kill('SIGTERM');
    await browser.close();
    process.exit(code);
  };
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1600, height: 1200, deviceScaleFactor: 1 });
    await page.setContent(`<html><body style="margin:0;background:${background}"><div id="t"></div></body></html>`);
    await page.addStyleTag({ path: path.join(modules, 'xterm', 'css', 'xterm.css') });
    await page.addScriptTag({ path: path.join(modules, 'xterm', 'lib', 'xterm.js') });
    await page.addScriptTag({ path: path.join(modules, 'addon-image', 'lib', 'addon-image.js') });
    await page.exposeFunction('toProgram', (data) => { if (child) child.stdin.write(Buffer.from(data, 'utf8')); });
    const area = await page.evaluate((c, r, f, bg) => {
      const term = new Terminal({ cols: c, rows: r, fontSize: f, fontFamily: 'DejaVu Sans Mono, monospace',
                                  theme: { background: bg }, allowProposedApi: true, cursorBlink: false });
      term.loadAddon(new ImageAddon.ImageAddon({ sixelSupport: true }));
      term.open(document.getElementById('t'));
      term.onData((d) => window.toProgram(d));
      term.onBinary((d) => window.toProgram(d));
      window.term = term;
      const box = document.querySelector('.xterm-screen').getBoundingClientRect();
      return { x: box.x, y: box.y, width: Math.round(box.width), height: Math.round(box.height) };
    }, Number(columns), Number(rows), Number(fontSize), background);

    const relay = path.join(here, '..', 'pty_relay.py');
    child = spawn('/usr/bin/python3', [relay, `--size=${columns},${rows},${area.width},${area.height}`,
                                       path.join(workdir, 'count'), ...argv],
                  { cwd: workdir, stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, TERM: 'xterm-256color', COLORTERM: 'truecolor' } });
    let writing = Promise.resolve();
    child.stdout.on('data', (chunk) => {
      const b64 = chunk.toString('base64');
      writing = writing.then(() => page.evaluate((d) => new Promise((done) => {
        const bytes = Uint8Array.from(atob(d), (ch) => ch.charCodeAt(0));
        window.term.write(bytes, done);
      }), b64));
    });
    child.on('exit', (code, signal) => {
      writing.then(() => console.log(`exit ${code === null ? 128 : code}`));
    });
    console.log(`size ${columns} ${rows} ${area.width} ${area.height}`);

    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
      const [verb, ...rest] = line.split(' ');
      const arg = rest.join(' ');
      if (verb === 'shot') {
        await writing;
        await page.screenshot({ path: arg, clip: { x: area.x, y: area.y, width: area.width, height: area.height } });
        console.log(`shot ${arg}`);
      } else if (verb === 'keys') {
        if (child) child.stdin.write(Buffer.from(JSON.parse(arg), 'utf8'));
      } else if (verb === 'quit') {
        break;
      }
    }
    await end(0);
  } catch (e) {
    console.error(e);
    await end(1);
  }
}
main();
