#include "terminal/browser_terminal.h"

#include <emscripten.h>

#include <algorithm>
#include <utility>

namespace term {
namespace {

// The page's side (web/module_pre.js): the bytes typed wait in Module.terminalQueue until
// the program takes them. (JavaScript: kept as written.)
// clang-format off

EM_JS(void, zzqm_terminal_write, (const char* bytes, size_t size), {
  Module.terminalWrite(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(size_t, zzqm_terminal_take, (char* into, size_t room), {
  return Module.terminalTake(HEAPU8.subarray(into, into + room));
});

EM_JS(void, zzqm_terminal_discard, (), { Module.terminalQueue.length = 0; });

// Resolves once bytes wait or after `ms` (-1: no limit); the page runs meanwhile.
// Module.terminalIdle tells the page that the program waits for input and nothing else.
EM_ASYNC_JS(void, zzqm_terminal_wait, (int ms), {
  if (Module.terminalQueue.length > 0) return;
  Module.terminalIdle = ms < 0;
  await new Promise((resolve) => {
    let timer = null;
    const done = () => {
      if (timer !== null) clearTimeout(timer);
      Module.terminalWake = null;
      Module.terminalIdle = false;
      resolve();
    };
    Module.terminalWake = done;
    if (ms >= 0) timer = setTimeout(done, ms);
  });
});
// clang-format on

}  // namespace

BrowserTerminal::BrowserTerminal(int, int, Options options)
    : clock_(std::move(options.clock)), final_row_(options.screen_rows + 1) {
  Write(SetupString(options.mouse));
}

BrowserTerminal::~BrowserTerminal() { Restore(); }

uint64_t BrowserTerminal::NowMs() const { return clock_ ? clock_() : MonotonicMs(); }

void BrowserTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  Write(ending_ + RestoreString(final_row_, kRows));
}

bool BrowserTerminal::Write(std::string_view bytes) {
  if (!bytes.empty()) zzqm_terminal_write(bytes.data(), bytes.size());
  return true;
}

TerminalDevice::Wake BrowserTerminal::Wait(std::optional<uint64_t> deadline_ms, size_t max_input,
                                           std::string& input) {
  for (;;) {
    if (max_input > 0) {
      char buf[4096];
      const size_t got = zzqm_terminal_take(buf, std::min(max_input, sizeof buf));
      if (got > 0) {
        input.append(buf, got);
        return Wake::kInput;
      }
    }
    int ms = -1;
    if (deadline_ms) {
      const uint64_t now = NowMs();
      if (now >= *deadline_ms) return Wake::kTimeout;
      ms = static_cast<int>(std::min<uint64_t>(*deadline_ms - now, 60000));
    }
    if (max_input == 0) {
      // Only the deadline ends this wait; bytes typed meanwhile stay for the next.
      emscripten_sleep(static_cast<unsigned>(ms < 0 ? 60000 : ms));
      continue;
    }
    zzqm_terminal_wait(ms);
  }
}

void BrowserTerminal::DiscardInput() { zzqm_terminal_discard(); }

}  // namespace term
