// Any bytes, fed in pieces at advancing times, decode without a fault; the decoder never
// holds more than one sequence's worth of bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  term::InputDecoder d;
  std::vector<term::Event> out;
  uint64_t now = 0;
  size_t pos = 0;
  // The first byte of every piece gives the piece's length and the time that passes.
  while (pos < size) {
    const uint8_t ctl = data[pos++];
    const size_t len = std::min<size_t>(ctl & 0x0F, size - pos);
    now += (ctl >> 4) * 5;
    d.Feed(std::string_view(reinterpret_cast<const char*>(data + pos), len), now, out);
    pos += len;
    if (auto dl = d.Deadline(); dl && *dl > now + term::InputDecoder::kEscTimeoutMs) std::abort();
  }
  d.Tick(now + term::InputDecoder::kEscTimeoutMs, out);
  if (d.Deadline()) std::abort();
  for (const auto& e : out)
    if (e.kind == term::Event::Kind::kKey && e.ch == 0x1C) std::abort();  // Ctrl-\ is never a key
  return 0;
}
