// Test helpers for appform: a Host that plays a key script on a virtual clock, a fresh
// PC per test, and a temporary working directory.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "appform/console/text_pc.h"

namespace appform::testing {

inline constexpr Keystroke kUp{0x00, 0x48};
inline constexpr Keystroke kF1{0x00, 0x3B};
inline constexpr Keystroke kHome{0x00, 0x47};
inline constexpr Keystroke kGreyRight{0xE0, 0x4D};

// Plays keys into the PC. Each key has a time: keys without one (the default, time 0)
// are taken at the program's next key wait, or during a timed wait that is in progress.
// Keys given after At(t) arrive when the virtual clock reaches t, so a script can type
// "during the logo". When the script runs out while the program waits for a key, the
// host presses Ctrl-Break, so no test can hang.
class ScriptHost final : public Host {
 public:
  VirtualClock clock;
  int key_waits = 0;     // how often the program waited for a key
  int presents = 0;      // how often the final state was presented
  bool ran_out = false;  // the script ran out during a key wait

  // Following keys arrive at virtual time t (ms).
  ScriptHost& At(uint64_t t) {
    at_ = t;
    return *this;
  }
  ScriptHost& Key(Keystroke k) {
    events_.push_back({at_, false, k});
    return *this;
  }
  // Each byte one key with that character code, except that a zero byte and the byte
  // after it make one extended key with that scan code ("\0H" is the up arrow).
  ScriptHost& Keys(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      const auto b = static_cast<uint8_t>(text[i]);
      if (b == 0 && i + 1 < text.size()) {
        Key({0x00, static_cast<uint8_t>(text[++i])});
      } else {
        Key({b, 0x00});
      }
    }
    return *this;
  }
  ScriptHost& Break() {
    events_.push_back({at_, true, {}});
    return *this;
  }
  bool Empty() const { return events_.empty(); }

  void Wait(TextPc& pc, std::optional<uint64_t> deadline_ms) override {
    if (deadline_ms) {
      while (!events_.empty() && events_.front().at <= *deadline_ms) Deliver(pc);
      clock.AdvanceTo(*deadline_ms);
      return;
    }
    ++key_waits;
    if (events_.empty()) {
      ran_out = true;
      pc.RequestBreak();
      return;
    }
    Deliver(pc);
  }
  void Present(TextPc&) override { ++presents; }

 private:
  struct Event {
    uint64_t at;
    bool is_break;
    Keystroke key;
  };
  void Deliver(TextPc& pc) {
    const Event e = events_.front();
    events_.pop_front();
    clock.AdvanceTo(e.at);
    if (e.is_break) {
      pc.RequestBreak();
    } else {
      pc.PushKey(e.key);
    }
  }
  std::deque<Event> events_;
  uint64_t at_ = 0;
};

// A PC with its script host, fresh for each test.
struct ScriptedPc {
  ScriptHost host;
  TextPc pc{host.clock, host};
  std::string stdout_text;
  ScriptedPc() {
    pc.stdout_sink = [this](const std::string& s) { stdout_text += s; };
  }
};

// The characters of a row, columns first to last (1-based).
inline std::string RowText(const TextPc& pc, int row, int first = 1, int last = kColumns) {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(pc.At(c, row).ch);
  return s;
}

// Runs f and gives the exit code it ended with, or -1 when it returned.
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// A fresh empty directory as the working directory for the life of the object.
class ScopedTempDir {
 public:
  ScopedTempDir() : old_(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "appform_test_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    std::filesystem::current_path(path_);
  }
  ~ScopedTempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

inline std::string ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace appform::testing
