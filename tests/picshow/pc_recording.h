// Records what the program does to its PC, from now on: INT 10h calls and port writes,
// in order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "picshow/platform/svga_pc.h"

namespace picshow {

using PortWrite = std::pair<uint16_t, uint8_t>;

class PcRecording {
 public:
  explicit PcRecording(SvgaPc& pc) : pc_(pc) {
    pc.video_call_monitor = [this](const VideoCall& c) { video_calls.push_back(c); };
    pc.port_write_monitor = [this](uint16_t port, uint8_t v) { port_writes.emplace_back(port, v); };
  }
  ~PcRecording() {
    pc_.video_call_monitor = nullptr;
    pc_.port_write_monitor = nullptr;
  }
  PcRecording(const PcRecording&) = delete;
  PcRecording& operator=(const PcRecording&) = delete;

  std::vector<VideoCall> video_calls;
  std::vector<PortWrite> port_writes;

 private:
  SvgaPc& pc_;
};

}  // namespace picshow
