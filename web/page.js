// The page: one terminal (xterm.js with its image addon, in screen-reader mode) and the two
// programs, each run in a module of its own made fresh for the run. The program's bytes go
// into the terminal; what the terminal sends (keys, mouse reports, answers to the program's
// queries) goes to the program. Files reach the program only through its own in-memory file
// system; a saved application comes back as a download and is kept in the browser's storage.
'use strict';

const kStoredApplication = 'zzqm.app';  // localStorage: the last saved application, base64
const kHome = '/home/web_user';         // the programs' working directory
const kTextFontSize = 16;
const kPictureFontSize = 22;

const factories = { appform: window.createAppform, picshow: window.createPicshow };
const $ = (id) => document.getElementById(id);

// What the tests and the figures read: the current run and every write into the terminal.
const zzqm = { term: null, run: null, runs: 0 };
window.zzqm = zzqm;

function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// A file's name as the program's file system may hold it: its last part, never "." or "..".
function fileName(name) {
  const last = String(name).split(/[\\/]/).pop().replace(/\0/g, '');
  return last === '' || last === '.' || last === '..' ? 'file' : last;
}

function storedApplication() {
  try {
    const text = localStorage.getItem(kStoredApplication);
    return text ? fromBase64(text) : null;
  } catch (e) {
    return null;
  }
}

function keepApplication(bytes) {
  try {
    localStorage.setItem(kStoredApplication, toBase64(bytes));
  } catch (e) {
    // Storage full or refused: the download still has it.
  }
}

function offerDownload(bytes) {
  const link = $('appform-download');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.hidden = false;
}

function showTools(program) {
  $('choose').hidden = program !== null;
  $('appform-tools').hidden = program !== 'appform';
  $('picshow-tools').hidden = program !== 'picshow';
  $('appform-last').hidden = storedApplication() === null;
}

function makeTerminal() {
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0,
    fontFamily: '"DejaVu Sans Mono Page", monospace', fontSize: kTextFontSize,
    cursorBlink: false, allowProposedApi: true, screenReaderMode: true,
    // The probe asks for the window's and a cell's size in pixels to fit pictures.
    windowOptions: { getWinSizePixels: true, getCellSizePixels: true, getWinSizeChars: true },
    theme: { background: '#000000', foreground: '#aaaaaa' },
  });
  term.loadAddon(new ImageAddon.ImageAddon({ sixelSupport: true }));
  term.open($('terminal'));
  const send = (bytes) => {
    const run = zzqm.run;
    if (run && run.module && !run.ended && !run.abandoned) run.module.terminalInput(bytes);
  };
  const encoder = new TextEncoder();
  term.onData((text) => send(encoder.encode(text)));
  term.onBinary((text) => send(Uint8Array.from(text, (c) => c.charCodeAt(0))));
  return term;
}

// Whether the bytes hold the start of a sixel picture (DCS, parameters, "q").
function holdsSixel(bytes) {
  for (let i = bytes.indexOf(0x1b); i >= 0 && i + 1 < bytes.length; i = bytes.indexOf(0x1b, i + 1)) {
    if (bytes[i + 1] !== 0x50) continue;
    let j = i + 2;
    while (j < bytes.length && j < i + 24 && ((bytes[j] >= 0x30 && bytes[j] <= 0x39) || bytes[j] === 0x3b)) ++j;
    if (bytes[j] === 0x71) return true;
  }
  return false;
}

function describeEnding(run, code) {
  let how = `${run.program} ended with exit status ${code}`;
  if (code === 255) how += ' (Ctrl-Break)';
  if (run.program === 'appform' && run.saved) how += '; the application is saved as zzqm.app';
  return how + '.';
}

// Runs `program` with `args` on the page's terminal, the `files` ({name: bytes}) in its
// working directory, in a module made fresh for this run.
async function run(program, args, files) {
  // One program at a time: one still running is left where it waits, cut off from the
  // terminal (its module is dropped with it).
  if (zzqm.run && !zzqm.run.ended) zzqm.run.abandoned = true;
  const term = zzqm.term;
  $('ended').hidden = true;
  $('terminal').hidden = false;
  $('keys-hint').hidden = false;
  // appform's text screen in cells near the VGA's; picshow's 800 x 600 display at its own
  // size (cells of at least 10 x 24 pixels).
  term.options.fontSize = program === 'picshow' ? kPictureFontSize : kTextFontSize;
  term.reset();
  term.focus();
  const current = {
    program, args, files, module: null, ended: false, code: null, saved: null, output: [],
    started: performance.now(), writes: [], pictures: [], number: ++zzqm.runs,
  };
  zzqm.run = current;
  const write = (bytes) => {
    if (current.abandoned) return;
    const t = performance.now();
    current.writes.push({ t, n: bytes.length });
    if (holdsSixel(bytes)) current.pictures.push(t);
    term.write(bytes);
  };
  let code;
  try {
    const module = await factories[program]({
      terminalWrite: write,
      print: (line) => current.output.push(line),
      printErr: (line) => current.output.push(line),
    });
    current.module = module;
    module.FS.chdir(kHome);
    for (const [name, bytes] of Object.entries(files)) module.FS.writeFile(name, bytes);
    current.mainStarted = performance.now();
    code = await module.runMain(program, args);
    if (program === 'appform' && args.length === 0) {
      const saved = module.FS.analyzePath(`${kHome}/zzqm.app`);
      if (saved.exists) current.saved = module.FS.readFile(`${kHome}/zzqm.app`);
    }
  } catch (e) {
    code = e && typeof e.status === 'number' ? e.status : 1;
    if (!(e && typeof e.status === 'number')) current.output.push(`${program}: ${e}`);
  }
  if (current.abandoned) return null;
  // The terminal shows what the program wrote before the page says how it ended.
  await new Promise((done) => term.write('', done));
  current.ended = true;
  current.code = code;
  if (current.saved) {
    keepApplication(current.saved);
    offerDownload(current.saved);
  }
  $('ended-how').textContent = describeEnding(current, code);
  $('ended-output').textContent = current.output.join('\n');
  $('ended-output').hidden = current.output.length === 0;
  $('ended').hidden = false;
  showTools(program);
  current.module = null;
  return code;
}

function runRoute() {
  const program = location.hash.slice(1);
  if (!(program in factories)) {
    showTools(null);
    return;
  }
  showTools(program);
  run(program, [], {});
}

async function readFile(input) {
  const file = input.files[0];
  input.value = '';
  if (!file) return null;
  return { name: fileName(file.name), bytes: new Uint8Array(await file.arrayBuffer()) };
}

async function start() {
  await document.fonts.load('16px "DejaVu Sans Mono Page"');
  zzqm.term = makeTerminal();
  $('appform-new').addEventListener('click', () => run('appform', [], {}));
  $('appform-open').addEventListener('change', async (e) => {
    const file = await readFile(e.target);
    if (file) run('appform', [file.name], { [file.name]: file.bytes });
  });
  $('appform-last').addEventListener('click', () => {
    const bytes = storedApplication();
    if (bytes) run('appform', ['zzqm.app'], { 'zzqm.app': bytes });
  });
  $('picshow-own').addEventListener('click', () => run('picshow', [], {}));
  $('picshow-open').addEventListener('change', async (e) => {
    const file = await readFile(e.target);
    if (file) run('picshow', [file.name], { [file.name]: file.bytes });
  });
  $('again').addEventListener('click', () => {
    const last = zzqm.run;
    if (last) run(last.program, last.args, last.files);
  });
  window.addEventListener('hashchange', runRoute);
  zzqm.ready = true;
  runRoute();
}

start();
