// DOS file services over POSIX calls where the system fails them: the linker routes this
// executable's fsync and close through the wrappers below (--wrap), which fail the next
// call when a test asks for it and otherwise do the real call.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "appform/console/text_pc.h"
#include "script_host.h"

namespace {
int fail_next_fsync = 0;  // the errno the next fsync fails with; 0 for none
int fail_next_close = 0;  // the same for close, which still closes the descriptor
}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_close(int fd);

extern "C" int __wrap_fsync(int fd) {
  if (const int e = std::exchange(fail_next_fsync, 0)) {
    errno = e;
    return -1;
  }
  return __real_fsync(fd);
}

// Linux releases the descriptor even when close reports an error.
extern "C" int __wrap_close(int fd) {
  if (const int e = std::exchange(fail_next_close, 0)) {
    __real_close(fd);
    errno = e;
    return -1;
  }
  return __real_close(fd);
}

namespace appform {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::ScriptedPc;
using testing::WriteFileBytes;

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new file takes the old one's name only once it is on the disk and closed: when the
// sync or the close fails, the close reports the error and the old file stays, alone.
TEST(DosFiles, ANewFileThatCannotBeSyncedOrClosedLeavesTheOldOne) {
  const struct {
    const char* name;
    int* fault;
    int error;
    int dos_error;  // 162: the critical error "general failure"; 101: disk full
  } cases[] = {
      {"sync fails with EIO", &fail_next_fsync, EIO, 162},
      {"sync finds the disk full", &fail_next_fsync, ENOSPC, 101},
      {"close fails with EIO", &fail_next_close, EIO, 162},
      {"close finds the disk full", &fail_next_close, ENOSPC, 101},
  };
  for (const auto& c : cases) {
    ScopedTempDir dir;
    ScriptedPc s;
    WriteFileBytes("zzqm.app", "old");
    uint16_t handle = 0;
    ASSERT_EQ(s.pc.DosCreate("zzqm.app", handle), 0) << c.name;
    const std::string text = "new";
    size_t written = 0;
    ASSERT_EQ(
        s.pc.DosWrite(handle, reinterpret_cast<const uint8_t*>(text.data()), text.size(), written),
        0);
    *c.fault = c.error;
    EXPECT_EQ(s.pc.DosClose(handle), c.dos_error) << c.name;
    EXPECT_EQ(*c.fault, 0) << c.name << ": the close did not reach the failing call";
    *c.fault = 0;
    EXPECT_EQ(ReadFileBytes("zzqm.app"), "old") << c.name;
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zzqm.app"}) << c.name;
  }
}

// The same calls succeeding: the new file replaces the old one (the wrappers pass through).
TEST(DosFiles, ANewFileSyncedAndClosedReplacesTheOldOne) {
  ScopedTempDir dir;
  ScriptedPc s;
  WriteFileBytes("zzqm.app", "old");
  uint16_t handle = 0;
  ASSERT_EQ(s.pc.DosCreate("zzqm.app", handle), 0);
  size_t written = 0;
  ASSERT_EQ(s.pc.DosWrite(handle, reinterpret_cast<const uint8_t*>("new"), 3, written), 0);
  ASSERT_EQ(s.pc.DosClose(handle), 0);
  EXPECT_EQ(ReadFileBytes("zzqm.app"), "new");
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zzqm.app"});
}

}  // namespace
}  // namespace appform
