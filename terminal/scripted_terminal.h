// A terminal in memory, for tests and fuzz targets: no pty, no thread, no sleep. A script says
// what the terminal sends and when (keys, answers to queries, resizes, interrupts, resumes, the
// foreground, the input's end), and everything written to it is kept.
//
// Time is virtual and moves only inside Wait: a wait jumps the clock to the next scripted input
// or note, or to its deadline when that comes first. A wait with no deadline when nothing more
// is scripted finds the input at its end (kEnded), so a run always comes to an end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/terminal_device.h"

namespace term {

class ScriptedTerminal final : public TerminalDevice {
 public:
  struct Options {
    TakeOptions take = {};
    // A terminal that shows, with raw keys; shows false: nothing taken (no terminal at all);
    // keys_from_terminal false: a pipe or a file as input.
    bool shows = true;
    bool keys_from_terminal = true;
    TerminalGeometry geometry{80, 25, 0, 0};
    bool foreground = true;
    uint64_t start_ms = 0;  // the clock at the start
  };
  explicit ScriptedTerminal(Options options);
  ~ScriptedTerminal() override;

  // The script. Items scripted for the same time come in the order they were scripted.
  // Bytes the terminal sends at `at_ms` (keys, mouse reports, answers).
  void InputAt(uint64_t at_ms, std::string bytes);
  // The window takes a new size at `at_ms` (and a resize is noted).
  void ResizeAt(uint64_t at_ms, TerminalGeometry geometry);
  // SIGINT at `at_ms`.
  void InterruptAt(uint64_t at_ms);
  // Back from a stop at `at_ms` (and the process in the foreground from then on).
  void ResumeAt(uint64_t at_ms);
  // The process goes to the background or the foreground at `at_ms`; no wait wakes for it.
  void ForegroundAt(uint64_t at_ms, bool foreground);
  // The input ends at `at_ms` (nothing scripted after it is read).
  void EndAt(uint64_t at_ms);
  // Whenever a write holds `query`, the terminal sends `answer` `delay_ms` later, once for each
  // time the query is in it; answers to one write come in the order of their queries.
  void Answer(std::string query, std::string answer, uint64_t delay_ms = 0);

  // What was written so far (the set-up and the give-back included); TakeOutput empties it.
  const std::string& output() const { return output_; }
  std::string TakeOutput();
  // What of output() was written by the time `ms` of the clock.
  std::string_view OutputUntil(uint64_t ms) const;
  // Whether Restore has given the terminal back; how often DiscardInput was called, and the
  // bytes it threw away.
  bool restored() const { return restored_; }
  int discards() const { return discards_; }
  const std::string& discarded() const { return discarded_; }
  // The bytes scripted that have not been read yet (sent already or still to come).
  size_t unread() const;
  // The ending bytes set last (what a signal's ending would write before the restore).
  const std::string& ending_bytes() const { return ending_; }
  int final_row() const { return final_row_; }

  bool shows() const override { return options_.shows; }
  bool keys_from_terminal() const override { return options_.keys_from_terminal; }
  uint64_t NowMs() const override { return now_; }
  Wake Wait(std::optional<uint64_t> deadline_ms, size_t max_input, std::string& input) override;
  DeviceNotes TakeNotes() override;
  void DiscardInput() override;
  bool Write(std::string_view bytes) override;
  TerminalGeometry Geometry() const override { return geometry_; }
  bool InForeground() const override { return foreground_; }
  void SetFinalRow(int row) override { final_row_ = row; }
  void SetEndingBytes(std::string_view bytes) override { ending_ = bytes; }
  void Restore() override;

 private:
  struct Item {
    enum class Kind : uint8_t { kInput, kResize, kInterrupt, kResume, kForeground, kEnd };
    Kind kind = Kind::kInput;
    std::string bytes;
    TerminalGeometry geometry;
    bool foreground = true;
  };
  struct Rule {
    std::string query;
    std::string answer;
    uint64_t delay_ms = 0;
  };
  // Bytes that reach the terminal, at the clock's time.
  void Put(std::string_view bytes);
  void Add(uint64_t at_ms, Item::Kind kind, std::string bytes = {}, TerminalGeometry geometry = {},
           bool foreground = true);
  // Applies what is due by now, but the input (read by Wait) and an end after unread input.
  void ApplyDue();
  // The time of the next item that can end a wait (input only where it would be read).
  std::optional<uint64_t> NextWake(bool reading) const;

  Options options_;
  uint64_t now_;
  std::multimap<uint64_t, Item> script_;
  std::vector<Rule> rules_;
  TerminalGeometry geometry_;
  bool foreground_;
  DeviceNotes notes_;
  bool ended_ = false;
  bool restored_ = false;
  int final_row_;
  std::string ending_;
  std::string output_;
  std::vector<std::pair<uint64_t, size_t>> marks_;  // the clock and output_'s size at writes
  std::string discarded_;
  int discards_ = 0;
};

}  // namespace term
