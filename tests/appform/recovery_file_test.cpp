/*
 * Tests the fallback that keeps a form's answers when the application file cannot be saved.
 * RecoveryDirectory picks a directory from a state path and a home path, WriteRecoveryFile stores
 * the record there, and RecoveryNotice words the result for the user. The writing tests create a
 * ScopedTempDir first and build absolute paths from it, so their files go away with it.
 */
#include "appform/host/recovery_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appform/application_file.h"
#include "script_host.h"

namespace appform {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(RecoveryFileTest, DirectoryFromTheEnvironment) {
  EXPECT_EQ(RecoveryDirectory("/state", "/home/me"), "/state/zzqm");
  EXPECT_EQ(RecoveryDirectory("relative", "/home/me"), "/home/me/.local/state/zzqm");
  EXPECT_EQ(RecoveryDirectory(nullptr, "/home/me"), "/home/me/.local/state/zzqm");
  EXPECT_EQ(RecoveryDirectory("", nullptr), "");
}

TEST(RecoveryFileTest, WritesANewFileNamedByTheTimeAndNeverReplacesOne) {
  ScopedTempDir dir;
  ApplicationRecord record;
  // The literal is split because a hex escape takes every hex digit that follows: c and e would
  // join \x82.
  record.Name =
      "Al\x82"
      "ce";
  record.WhyAccepted3 = "last";
  const std::string where = std::filesystem::current_path().string() + "/state/zzqm";
  const std::time_t now = 1700000000;
  const RecoveryResult first = WriteRecoveryFile(record, where, now);
  ASSERT_TRUE(first.saved) << first.reason;
  const RecoveryResult second = WriteRecoveryFile(record, where, now);
  ASSERT_TRUE(second.saved) << second.reason;
  EXPECT_NE(first.path, second.path);
  EXPECT_EQ(second.path.substr(second.path.size() - 6), "-2.app");
  // The prefix stops at the tens digit of the day, since the day this instant falls on depends on
  // the time zone.
  EXPECT_EQ(first.path.rfind(where + "/zzqm-2023111", 0), 0u) << first.path;
  // The application file's own format, so that `appform FILE` shows it.
  const std::string bytes = ReadFileBytes(first.path);
  EXPECT_EQ(bytes, ApplicationFileBytes(record));
  // A file without answers takes 67 bytes; the name adds 5, \x82 being one byte, and the last
  // answer 4, so 76.
  EXPECT_EQ(bytes.size(), 67u + 5 + 4);
  struct stat st {};
  ASSERT_EQ(stat(where.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(RecoveryNotice(first),
            "appform: the application was not saved as zzqm.app; the answers are in " + first.path +
                "\n");
}

TEST(RecoveryFileTest, SaysSoWhenTheRecoveryFailsToo) {
  ScopedTempDir dir;
  WriteFileBytes("plain", "x");
  const RecoveryResult blocked =
      WriteRecoveryFile({}, std::filesystem::current_path().string() + "/plain/zzqm", 0);
  EXPECT_FALSE(blocked.saved);
  EXPECT_NE(RecoveryNotice(blocked).find("nor kept in a recovery file"), std::string::npos);
  EXPECT_NE(RecoveryNotice(blocked).find("Not a directory"), std::string::npos);
  EXPECT_FALSE(WriteRecoveryFile({}, "", 0).saved);
  // Root is not held back by mode bits, so the skip stands after the checks that hold for any
  // user.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only directory";
  mkdir("locked", 0500);
  EXPECT_FALSE(
      WriteRecoveryFile({}, std::filesystem::current_path().string() + "/locked", 0).saved);
}

}  // namespace
}  // namespace appform
