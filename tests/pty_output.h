// For tests that run a terminal on a pseudo-terminal: the pseudo-terminal, what the program
// has written so far;
// and for tests of keys from a pipe: a pipe that holds given bytes, and what is left in it.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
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

// A pipe with `bytes` written into it; the read end is returned, the write end closed.
inline int PipeWith(const std::string& bytes) {
  int p[2];
  if (pipe(p) != 0) return -1;
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(p[1]);
  return p[0];
}

// The bytes still unread in a pipe.
inline int Unread(int fd) {
  int n = 0;
  ioctl(fd, FIONREAD, &n);
  return n;
}

// A pseudo-terminal of 80 x 25 cells for each test: master_ is the terminal's side, slave_
// the program's.
class OnPty : public testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1;
};

}  // namespace test_pty
