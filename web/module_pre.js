// The program's side of the page's terminal (terminal/browser_terminal.cpp). The page makes
// a module for each run and gives it `terminalWrite(bytes)`, which writes into xterm.js; it
// hands what the terminal sends (keys, answers to queries) to `terminalInput(bytes)`.
Module['terminalQueue'] = [];  // bytes the terminal sent that the program has not taken
Module['terminalWake'] = null;  // ends a wait of the program's for input
Module['terminalIdle'] = false;  // the program waits for input with no time limit
Module['terminalInput'] = function (bytes) {
  for (let i = 0; i < bytes.length; ++i) Module['terminalQueue'].push(bytes[i] & 0xff);
  if (Module['terminalWake']) Module['terminalWake']();
};
Module['terminalTake'] = function (view) {
  const queue = Module['terminalQueue'];
  const n = Math.min(view.length, queue.length);
  view.set(queue.splice(0, n));
  return n;
};

// The page's terminal is xterm.js: an xterm with 256 colours and 24-bit colour.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  ENV['TERM'] = 'xterm-256color';
  ENV['COLORTERM'] = 'truecolor';
});

// Runs main with `args` (argv[0] is the program's name) and resolves to its exit code once
// it returns, however often it waited for the page meanwhile.
Module['runMain'] = function (name, args) {
  const all = [name].concat(args);
  const argv = _malloc(4 * (all.length + 1));
  all.forEach(function (arg, i) { HEAP32[(argv >> 2) + i] = allocateUTF8(arg); });
  HEAP32[(argv >> 2) + all.length] = 0;
  return ccall('main', 'number', ['number', 'number'], [all.length, argv], { async: true });
};
