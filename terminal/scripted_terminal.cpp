/*
 * Plays a scripted terminal against a virtual clock. The scripting calls file items by time in one
 * ordered map; Wait moves the clock, applies what is due through ApplyDue and hands out input,
 * while DiscardInput drops input already due. Write records output through Put, which stamps it
 * with the clock, and turns each query it recognises into more scripted input for a later Wait.
 * Notes raised by the script stay pending until TakeNotes collects them.
 */
#include "terminal/scripted_terminal.h"

#include <algorithm>
#include <utility>

#include "terminal/tty.h"

namespace term {

ScriptedTerminal::ScriptedTerminal(Options options)
    : options_(options),
      now_(options.start_ms),
      geometry_(options.geometry),
      foreground_(options.foreground),
      final_row_(options.take.screen_rows + 1) {
  if (options_.shows) Put(SetupString(options_.take.mouse && options_.keys_from_terminal));
}

ScriptedTerminal::~ScriptedTerminal() { Restore(); }

void ScriptedTerminal::Add(uint64_t at_ms, Item::Kind kind, std::string bytes,
                           TerminalGeometry geometry, bool foreground) {
  // A multimap inserts behind entries with an equal key, which keeps items for the same time in
  // script order.
  script_.emplace(at_ms, Item{kind, std::move(bytes), geometry, foreground});
}

void ScriptedTerminal::InputAt(uint64_t at_ms, std::string bytes) {
  Add(at_ms, Item::Kind::kInput, std::move(bytes));
}
void ScriptedTerminal::ResizeAt(uint64_t at_ms, TerminalGeometry geometry) {
  Add(at_ms, Item::Kind::kResize, {}, geometry);
}
void ScriptedTerminal::InterruptAt(uint64_t at_ms) { Add(at_ms, Item::Kind::kInterrupt); }
void ScriptedTerminal::ResumeAt(uint64_t at_ms) { Add(at_ms, Item::Kind::kResume); }
void ScriptedTerminal::ForegroundAt(uint64_t at_ms, bool foreground) {
  Add(at_ms, Item::Kind::kForeground, {}, {}, foreground);
}
void ScriptedTerminal::EndAt(uint64_t at_ms) { Add(at_ms, Item::Kind::kEnd); }

void ScriptedTerminal::Answer(std::string query, std::string answer, uint64_t delay_ms) {
  rules_.push_back(Rule{std::move(query), std::move(answer), delay_ms});
}

std::string ScriptedTerminal::TakeOutput() {
  // The marks are offsets into output_, so they must go when it is emptied.
  marks_.clear();
  return std::exchange(output_, {});
}

std::string_view ScriptedTerminal::OutputUntil(uint64_t ms) const {
  size_t size = 0;
  // The clock never runs back, so the last mark that fits is the furthest: with marks (0, 10), (5,
  // 14) and (9, 20), ms 7 gives the first 14 bytes.
  for (const auto& [at, end] : marks_)
    if (at <= ms) size = end;
  return std::string_view(output_).substr(0, size);
}

size_t ScriptedTerminal::unread() const {
  size_t n = 0;
  for (const auto& [at, item] : script_)
    if (item.kind == Item::Kind::kInput) n += item.bytes.size();
  return n;
}

void ScriptedTerminal::ApplyDue() {
  // Set once due input is passed over; an end behind it then stays in the script until Wait or
  // DiscardInput has removed that input.
  bool input_before = false;
  for (auto it = script_.begin(); it != script_.end() && it->first <= now_;) {
    Item& item = it->second;
    switch (item.kind) {
      case Item::Kind::kInput:
        input_before = true;
        ++it;
        continue;
      case Item::Kind::kEnd:
        // The end comes after the bytes sent before it.
        if (input_before) {
          ++it;
          continue;
        }
        ended_ = true;
        break;
      case Item::Kind::kResize:
        geometry_ = item.geometry;
        notes_.resized = true;
        break;
      case Item::Kind::kInterrupt:
        notes_.interrupt = true;
        break;
      case Item::Kind::kResume:
        // A stop and a continue: the terminal was given back meanwhile and is taken again.
        if (options_.shows && !restored_) {
          Put(ending_);
          Put(RestoreString(final_row_, geometry_.rows));
          Put(SetupString(options_.take.mouse && options_.keys_from_terminal));
        }
        foreground_ = true;
        notes_.resumed = true;
        break;
      case Item::Kind::kForeground:
        foreground_ = item.foreground;
        break;
    }
    it = script_.erase(it);
  }
}

std::optional<uint64_t> ScriptedTerminal::NextWake(bool reading) const {
  for (const auto& [at, item] : script_) {
    // What is due was applied, or is input this wait does not read.
    if (at <= now_ || item.kind == Item::Kind::kForeground) continue;
    if (!reading && (item.kind == Item::Kind::kInput || item.kind == Item::Kind::kEnd)) continue;
    return at;
  }
  return std::nullopt;
}

TerminalDevice::Wake ScriptedTerminal::Wait(std::optional<uint64_t> deadline_ms, size_t max_input,
                                            std::string& input) {
  for (;;) {
    ApplyDue();
    // Notes go before input and deadline. Until TakeNotes clears them, another Wait returns kNote
    // at once without moving the clock.
    if (notes_.any()) return Wake::kNote;
    const bool reading = max_input > 0 && !ended_;
    if (reading) {
      size_t taken = 0;
      // An item larger than the room left is read in parts: "abc" with max_input 2 gives "ab" now
      // and "c" to the next Wait, and an end due behind it applies only after that.
      for (auto it = script_.begin(); it != script_.end() && it->first <= now_ &&
                                      it->second.kind == Item::Kind::kInput && taken < max_input;) {
        std::string& bytes = it->second.bytes;
        const size_t n = std::min(bytes.size(), max_input - taken);
        input.append(bytes, 0, n);
        taken += n;
        bytes.erase(0, n);
        it = bytes.empty() ? script_.erase(it) : std::next(it);
      }
      if (taken > 0) return Wake::kInput;
    }
    if (ended_ && !deadline_ms) return Wake::kEnded;
    // Tested after the input, so bytes due exactly at the deadline are returned rather than a
    // timeout.
    if (deadline_ms && now_ >= *deadline_ms) return ended_ ? Wake::kEnded : Wake::kTimeout;
    const std::optional<uint64_t> next = NextWake(reading);
    if (!next && !deadline_ms) {
      // Nothing more will ever come.
      ended_ = true;
      return Wake::kEnded;
    }
    // From 10, with an item at 40 and a deadline of 25, the clock goes to 25 and the next pass
    // times out.
    now_ = std::max(now_, next && (!deadline_ms || *next < *deadline_ms) ? *next : *deadline_ms);
  }
}

DeviceNotes ScriptedTerminal::TakeNotes() { return std::exchange(notes_, {}); }

void ScriptedTerminal::DiscardInput() {
  ++discards_;
  for (auto it = script_.begin(); it != script_.end() && it->first <= now_;) {
    if (it->second.kind != Item::Kind::kInput) {
      ++it;
      continue;
    }
    discarded_ += it->second.bytes;
    it = script_.erase(it);
  }
}

void ScriptedTerminal::Put(std::string_view bytes) {
  output_.append(bytes);
  marks_.emplace_back(now_, output_.size());
}

bool ScriptedTerminal::Write(std::string_view bytes) {
  Put(bytes);
  // The terminal answers its queries in the order they were written.
  std::vector<std::pair<size_t, const Rule*>> asked;
  for (const Rule& rule : rules_) {
    // An empty query would match without advancing the search, which would then never finish.
    if (rule.query.empty()) continue;
    for (size_t at = bytes.find(rule.query); at != std::string_view::npos;
         at = bytes.find(rule.query, at + rule.query.size()))
      asked.emplace_back(at, &rule);
  }
  // Matches were collected rule by rule; sorting by position restores the order of the write.
  // Rules matching at the same place keep the order they were added in.
  std::stable_sort(asked.begin(), asked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, rule] : asked) InputAt(now_ + rule->delay_ms, rule->answer);
  return true;
}

void ScriptedTerminal::Restore() {
  if (restored_) return;
  // Also keeps a later scripted resume from taking the terminal again.
  restored_ = true;
  if (!options_.shows) return;
  Put(ending_);
  Put(RestoreString(final_row_, geometry_.rows));
}

}  // namespace term
