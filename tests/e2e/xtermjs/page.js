// The web edition's page in headless Chromium through puppeteer-core, driven line by line.
//
//   node page.js
//
// Standard input, one JSON object a line; standard output, one JSON line answering each:
//   {"op": "goto", "url": U}                  opens the page; answers once it has started
//   {"op": "eval", "js": EXPR}                the value of an expression (awaited) in the page
//   {"op": "wait", "js": EXPR, "ms": N}       waits until the expression is true (or N ms)
//   {"op": "keys", "text": S}                 typed into the terminal, one key a character
//   {"op": "press", "key": K, "ctrl": B}      one key by its name ("Enter", "Backslash")
//   {"op": "upload", "selector": S, "path": P} a file chosen in a file input
//   {"op": "shot", "path": P, "selector": S}  a PNG of one element's area
//   {"op": "axtree"}                          the page's accessibility tree, as names
//   {"op": "click", "selector": S}            a click on the middle of an element
//   {"op": "download", "selector": S, "dir": D} a click on a link; answers the file it
//                                             saved in D and the name the page gave it
//   {"op": "quit"}
// An answer is {"ok": true, "value": ...} or {"ok": false, "error": "..."}; the page's own
// errors (a script that fails, a request the page's policy refuses) are kept and answered
// by {"op": "errors"}.
'use strict';
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const chromium = process.env.ZZQM_CHROMIUM || '/usr/bin/chromium-headless-shell';

function names(node, out) {
  if (node.name) out.push(node.name);
  for (const child of node.children || []) names(child, out);
  return out;
}

async function main() {
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: 'shell',
    args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1200, height: 900, deviceScaleFactor: 1 });
  const errors = [];
  const requests = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('request', (r) => requests.push(r.url()));
  // Downloads, by their guid (the saved file's name): the name the page gave, once complete.
  const session = await browser.target().createCDPSession();
  const named = new Map();
  const downloads = new Map();
  session.on('Browser.downloadWillBegin', (e) => named.set(e.guid, e.suggestedFilename));
  session.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed') downloads.set(e.guid, named.get(e.guid));
  });

  const ops = {
    goto: async (m) => {
      await page.goto(m.url, { waitUntil: 'load' });
      await page.waitForFunction('window.zzqm && window.zzqm.ready', { timeout: 20000 });
      return true;
    },
    eval: async (m) => page.evaluate(`(async () => (${m.js}))()`),
    wait: async (m) => {
      await page.waitForFunction(m.js, { timeout: m.ms || 20000, polling: 10 });
      return true;
    },
    keys: async (m) => {
      await page.focus('.xterm-helper-textarea');
      for (const ch of m.text) {
        if (ch === '\n') await page.keyboard.press('Enter');
        else await page.keyboard.type(ch);
      }
      return true;
    },
    press: async (m) => {
      await page.focus('.xterm-helper-textarea');
      if (m.ctrl) await page.keyboard.down('Control');
      await page.keyboard.press(m.key);
      if (m.ctrl) await page.keyboard.up('Control');
      return true;
    },
    upload: async (m) => {
      const input = await page.$(m.selector);
      await input.uploadFile(m.path);
      return true;
    },
    shot: async (m) => {
      const element = await page.$(m.selector);
      await element.screenshot({ path: m.path });
      return true;
    },
    axtree: async () => names(await page.accessibility.snapshot({ interestingOnly: false }), []),
    click: async (m) => {
      await page.click(m.selector);
      return true;
    },
    download: async (m) => {
      await session.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: m.dir, eventsEnabled: true });
      const before = new Set(downloads.keys());
      await page.click(m.selector);
      const end = Date.now() + 20000;
      for (;;) {
        const guid = [...downloads.keys()].find((g) => !before.has(g));
        if (guid) return { file: guid, name: downloads.get(guid) };
        if (Date.now() > end) throw new Error('no download');
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    errors: async () => errors,
    requests: async () => requests,
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const m = JSON.parse(line);
    if (m.op === 'quit') break;
    let answer;
    try {
      answer = { ok: true, value: await ops[m.op](m) };
    } catch (e) {
      answer = { ok: false, error: String(e && e.stack || e) };
    }
    process.stdout.write(JSON.stringify(answer === undefined ? null : answer) + '\n');
  }
  await browser.close();
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
