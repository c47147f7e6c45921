// For tests that run a terminal on a pseudo-terminal: what the program has written so far.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace test_pty {

// Reads the master side of a pseudo-terminal until nothing more arrives within
// `quiet_ms`: everything written to the terminal so far.
inline std::string ReadWritten(int master_fd, int quiet_ms) {
  std::string s;
  char buf[8192];
  pollfd p{master_fd, POLLIN, 0};
  while (poll(&p, 1, quiet_ms) == 1) {
    const ssize_t n = read(master_fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

}  // namespace test_pty
