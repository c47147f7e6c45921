/*
 * Checks the writing and reading of the application file and the DOS-style file calls below it,
 * including what failures report and leave on disk. The writer and reader work on the record and
 * review file name of the current run, so a PC must exist first, then a ProgramRun on it, then
 * StartUp. ExitCodeOf turns the way a call ended into a number, -1 when it returned. Tests that
 * need a clean start build a second PC and run inside the fixture's. A save to an ordinary file is
 * built beside the old one and replaces it at a successful close.
 */
#include "appform/application_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "appform/application_record.h"
#include "appform/console/direct_console.h"
#include "appform/program_flow.h"
#include "appform/program_run.h"
#include "script_host.h"

namespace appform {
namespace {

using testing::ExitCodeOf;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::ScriptedPc;
using testing::WriteFileBytes;
using namespace std::string_literals;

const std::string kSig(AppSignature);

// Works on the run made last, so a ProgramRun has to be alive.
void SetReviewFileName(std::string_view name) { CurrentRun().review_file_name = name; }

// The members are built in the order they are declared and destroyed in reverse: the directory has
// to outlast the PC, and the PC the run that is built on it.
class ApplicationFileTest : public ::testing::Test {
 protected:
  void SetUp() override { StartUp(""); }
  // Reads bytes as a review file; gives the exit code, or -1 when the read returned.
  int Review(std::string_view bytes) {
    WriteFileBytes("review.app", bytes);
    SetReviewFileName("review.app");
    return ExitCodeOf([] { ReadApplicationFile(); });
  }
  ScopedTempDir dir;
  ScriptedPc s;
  ProgramRun program{s.pc};
};

TEST_F(ApplicationFileTest, WritesTheSignatureAndOneLinePerField) {
  ApplicationRecord& r = TheApplicationRecord();
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
  std::string empty = kSig;
  // 19 fields and the signature make 20 line ends: 27 + 20 * 2 = 67 bytes.
  for (int i = 0; i < 20; ++i) empty += "\r\n";
  EXPECT_EQ(ReadFileBytes(AppFileName), empty);
  EXPECT_EQ(empty.size(), 67u);

  r.Name = "Alice";
  r.HqMember = "Yes";
  r.WhyAccepted3 = std::string(37, '\xDB');
  WriteFileBytes(AppFileName, std::string(1000, 'z'));  // an older file is replaced
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
  std::string expected = kSig + "\r\nAlice\r\n";
  // Name is field 1, HqMember 10 and WhyAccepted3 19, with eight empty lines in each gap.
  for (int i = 0; i < 8; ++i) expected += "\r\n";
  expected += "Yes\r\n";
  for (int i = 0; i < 8; ++i) expected += "\r\n";
  expected += std::string(37, '\xDB') + "\r\n";
  EXPECT_EQ(ReadFileBytes(AppFileName), expected);
  EXPECT_EQ(s.pc.OpenFileCount(), 0u);
}

TEST_F(ApplicationFileTest, RandomRecordsReadBackByteForByte) {
  // A fixed seed, so a failing round can be repeated.
  std::mt19937 rng(20240611);
  // Bytes below 20h stay out because CR would split a line and Ctrl-Z would end the data, and the
  // record could not come back unchanged.
  std::uniform_int_distribution<int> byte(0x20, 0xFF);
  for (int round = 0; round < 300; ++round) {
    ApplicationRecord written;
    for (const FormField& f : FormFieldTable) {
      // One round in three goes up to the full length of a field; the others stay at 0 to 3 bytes,
      // which makes empty answers common.
      std::uniform_int_distribution<size_t> len(0, round % 3 == 0 ? f.max_length : 3);
      std::string text(len(rng), ' ');
      for (char& c : text) c = static_cast<char>(byte(rng));
      written.*f.member = text;
    }
    TheApplicationRecord() = written;
    ASSERT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
    // Emptied first, so the comparison cannot pass on what was left from writing.
    TheApplicationRecord() = {};
    SetReviewFileName(AppFileName);
    ASSERT_EQ(ExitCodeOf([] { ReadApplicationFile(); }), -1);
    ASSERT_EQ(TheApplicationRecord(), written) << "round " << round;
  }
  EXPECT_EQ(s.pc.OpenFileCount(), 0u);
}

TEST_F(ApplicationFileTest, LineReadingRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string name_field, handle, phone;
    std::string why3 = "";
  };
  const std::string crlf = "\r\n";
  std::string twenty_two = kSig + crlf;
  // L1 to L19 go to the fields, L19 on the file's twentieth line; L20 and L21 are ignored.
  for (int i = 1; i <= 21; ++i) twenty_two += "L" + std::to_string(i) + crlf;
  // CR ends a line and takes one LF right after it along; an LF elsewhere is data. So CR LF LF CR
  // after "a" gives "a" and then a line holding one LF. A line longer than its field is cut, 40
  // bytes to 24 for Name, and the rest is skipped up to the CR, so the next field still starts in
  // the right place. Ctrl-Z ends the data in a field or in a skipped rest, and what was read
  // before it is kept.
  const Case cases[] = {
      {"signature alone", kSig, "", "", ""},
      {"signature and line end", kSig + crlf, "", "", ""},
      {"CR alone ends a line", kSig + "\rab\rcd\r", "ab", "cd", ""},
      {"LF inside a line is kept", kSig + "\r\na\nb\r\nc\r\n", "a\nb", "c", ""},
      {"CR CR LF: an empty line between", kSig + "\r\na\r\r\nb\r\n", "a", "", "b"},
      {"LF CR: the LF belongs to the next line", kSig + "\r\na\r\n\n\rb", "a", "\n", "b"},
      {"Ctrl-Z ends the readable data",
       kSig + "\r\nab\x1A"
              "cd\r\nef\r\n",
       "ab", "", ""},
      {"Ctrl-Z at the start of a line",
       kSig + "\r\nab\r\n\x1A"
              "cd\r\n",
       "ab", "", ""},
      {"Ctrl-Z in the skipped rest", kSig + "\r\n" + std::string(30, 'n') + "\x1A\r\nh\r\n",
       std::string(24, 'n'), "", ""},
      {"over-long line", kSig + "\r\n" + std::string(40, 'N') + "\r\nh\r\n", std::string(24, 'N'),
       "h", ""},
      {"line cut short by the end", kSig + "\r\nabc", "abc", "", ""},
      {"line end of exactly the field's length", kSig + "\r\n" + std::string(24, 'm') + "\r\nh",
       std::string(24, 'm'), "h", ""},
      {"lines beyond the twentieth", twenty_two, "L1", "L2", "L3", "L19"},
      {"other bytes are taken as they are", kSig + "\r\n\x1B[2J\x07\x00\xFF\r\n\x00"s,
       "\x1B[2J\x07\x00\xFF"s, "\x00"s, ""},
  };
  for (const Case& c : cases) {
    TheApplicationRecord() = {};
    ASSERT_EQ(Review(c.bytes), -1) << c.name;
    const ApplicationRecord& r = TheApplicationRecord();
    EXPECT_EQ(r.Name, c.name_field) << c.name;
    EXPECT_EQ(r.Handle, c.handle) << c.name;
    EXPECT_EQ(r.Phone, c.phone) << c.name;
    EXPECT_EQ(r.WhyAccepted3, c.why3) << c.name;
  }
}

TEST_F(ApplicationFileTest, LineEndAcrossTheBufferBoundary) {
  // Signature and line end take 29 bytes; a 98-byte Name line puts its CR at offset 127
  // and its LF at 128, the first byte of the second 128-byte read.
  ASSERT_EQ(Review(kSig + "\r\n" + std::string(98, 'a') + "\r\nhandle\r\n"), -1);
  EXPECT_EQ(TheApplicationRecord().Name, std::string(24, 'a'));
  // Had the LF at the start of the second block not been taken with its CR, Handle would begin
  // with it.
  EXPECT_EQ(TheApplicationRecord().Handle, "handle");
}

TEST_F(ApplicationFileTest, OnlyTheExactSignatureLineIsAccepted) {
  std::string lower = kSig;
  lower[24] = 'q';
  const std::string cases[] = {
      "",
      kSig + " \r\n",
      lower + "\r\n",
      kSig + "xyz\r\n",
      kSig.substr(0, 26) + "\r\n",
      [] {
        // Without a CR the whole file counts as one line, which is longer than the signature.
        std::string lf = std::string(AppSignature) + "\n";
        for (int i = 0; i < 19; ++i) lf += "x\n";
        return lf;
      }(),
  };
  for (const std::string& bytes : cases) {
    ScriptedPc fresh;
    ProgramRun fresh_program(fresh.pc);
    StartUp("");
    // From row 25 the line end of the message scrolls it up, so it is looked for on row 24.
    fresh.pc.BiosSetCursorPos(1, 25);
    TheApplicationRecord().Name = "untouched";
    EXPECT_EQ(Review(bytes), 1) << bytes.size();
    EXPECT_EQ(testing::RowText(fresh.pc, 24, 1, 7), "Error. ");
    // The signature is checked before the record is touched, and the message goes to the screen,
    // not through the runtime error report on stdout.
    EXPECT_EQ(TheApplicationRecord().Name, "untouched");
    EXPECT_TRUE(fresh.stdout_text.empty());
  }
}

// The one reader of review mode, --print and --json: how each reading ended and at which
// operation, the record filled only from a signed file, the file closed when it was read.
TEST(ReadApplicationTest, SaysHowAndWhereAReadingEnded) {
  ScopedTempDir dir;
  mkdir("folder", 0755);
  WriteFileBytes("good.app", kSig + "\r\nAlice\r\n");
  WriteFileBytes("other.txt", "hello\r\nBob\r\n");
  struct Case {
    const char* file;
    int error;
    // Which operation stopped the reading: 03D8h for the open, 03F9h for the signature check, 0
    // when it ran to the end.
    uint16_t at_offset;
    const char* name_field;
    size_t open_after;
  };
  const Case cases[] = {
      {"good.app", 0, 0, "Alice", 0},
      {"other.txt", kNotApplicationFile, 0x03F9, "untouched", 1},
      {"missing.app", kFileNotFound, 0x03D8, "untouched", 0},
      {"nodir/x.app", kPathNotFound, 0x03D8, "untouched", 0},
      {"folder", kAccessDenied, 0x03D8, "untouched", 0},
  };
  for (const Case& c : cases) {
    ScriptedPc s;
    ApplicationRecord record;
    record.Name = "untouched";
    const ApplicationRead read = ReadApplication(s.pc, c.file, record);
    EXPECT_EQ(read.error, c.error) << c.file;
    EXPECT_EQ(read.at.offset, c.at_offset) << c.file;
    EXPECT_EQ(record.Name, c.name_field) << c.file;
    EXPECT_EQ(s.pc.OpenFileCount(), c.open_after) << c.file;
  }
}

TEST_F(ApplicationFileTest, FailingFileOperationsEndWithTheirCode) {
  struct Case {
    const char* name;
    // Runs after StartUp and after the default name is set, so it can change the name, the handle
    // limit or the record.
    void (*prepare)(TextPc&);  // in the empty working directory
    bool writing;              // entry's write, else review of "review.app"
    int code;
    // The offset tells the failing operation apart: 03D8h opening for review, 0316h creating,
    // 0372h a write that empties the buffer, 0391h the close.
    const char* report;
  };
  const Case cases[] = {
      {"missing file", [](TextPc&) {}, false, 2, "Runtime error 002 at 0000:03D8.\r\n"},
      {"missing directory", [](TextPc&) { SetReviewFileName("nodir/x.app"); }, false, 3,
       "Runtime error 003 at 0000:03D8.\r\n"},
      {"a file where a directory should be",
       [](TextPc&) {
         WriteFileBytes("plain", "x");
         SetReviewFileName("plain/x.app");
       },
       false, 3, "Runtime error 003 at 0000:03D8.\r\n"},
      {"a directory to review", [](TextPc&) { mkdir("review.app", 0755); }, false, 5,
       "Runtime error 005 at 0000:03D8.\r\n"},
      {"a directory in the way of the file", [](TextPc&) { mkdir("zzqm.app", 0755); }, true, 5,
       "Runtime error 005 at 0000:0316.\r\n"},
      {"too many open files", [](TextPc& pc) { pc.max_open_files = 5; }, true, 4,
       "Runtime error 004 at 0000:0316.\r\n"},
      {"full disk at close", [](TextPc&) { ASSERT_EQ(symlink("/dev/full", "zzqm.app"), 0); }, true,
       101, "Runtime error 101 at 0000:0391.\r\n"},
      {"full disk at the write that fills the buffer",
       [](TextPc&) {
         // /dev/full can be opened but fails writes as a full disk does. The long answers overflow
         // the buffer, so the error comes during the writing; an empty record's 67 bytes wait in
         // the buffer until the close.
         ASSERT_EQ(symlink("/dev/full", "zzqm.app"), 0);
         for (const FormField& f : FormFieldTable)
           TheApplicationRecord().*f.member = std::string(f.max_length, '#');
       },
       true, 101, "Runtime error 101 at 0000:0372.\r\n"},
  };
  for (const Case& c : cases) {
    ScopedTempDir case_dir;
    ScriptedPc fresh;
    ProgramRun fresh_program(fresh.pc);
    StartUp("");
    SetReviewFileName("review.app");
    c.prepare(fresh.pc);
    const int code = ExitCodeOf([&] {
      if (c.writing) {
        WriteApplicationFile();
      } else {
        ReadApplicationFile();
      }
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(fresh.stdout_text, c.report) << c.name;
  }
}

TEST_F(ApplicationFileTest, ReadOnlyFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write a read-only file";
  WriteFileBytes(AppFileName, "old");
  chmod(std::string(AppFileName).c_str(), 0444);
  // The create has to refuse this itself: replacing a file by another needs write access to the
  // directory, not to the file.
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), 5);
  EXPECT_EQ(s.stdout_text, "Runtime error 005 at 0000:0316.\r\n");
}

// Every name in the working directory.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ApplicationFileTest, AFailingSaveKeepsTheEarlierFile) {
  // A file-size limit makes a write fail with EFBIG: the one that fills the first buffer
  // of a long record, or the last one, at the close, of a short record.
  struct Case {
    bool long_answers;
    const char* report;
  };
  for (const Case c : {Case{true, "Runtime error 101 at 0000:0372.\r\n"},
                       Case{false, "Runtime error 101 at 0000:0391.\r\n"}}) {
    const std::string earlier = kSig + "\r\nEarlier application\r\n";
    WriteFileBytes(AppFileName, earlier);
    int code = -1;
    std::string report;
    {
      ScriptedPc run;
      ProgramRun run_program(run.pc);
      StartUp("");
      if (c.long_answers) {
        for (const FormField& f : FormFieldTable)
          TheApplicationRecord().*f.member = std::string(f.max_length, '#');
      }
      rlimit old{};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
      // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
      // the write fail with EFBIG instead.
      const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
      rlimit small = old;
      // Below the 67 bytes of an empty record, so the short save fails too. Lowering the soft
      // limit alone lets it be raised again afterwards.
      small.rlim_cur = 64;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      code = ExitCodeOf([] { WriteApplicationFile(); });
      // Put back before the checks, since the limit and the ignored signal hold for the whole test
      // process.
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, previous_handler);
      report = run.stdout_text;
      // The program has ended here; its PC goes, and with it an unfinished file.
    }
    EXPECT_EQ(code, 101) << c.report;
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(ReadFileBytes(AppFileName), earlier) << c.report;
    // The PC is gone by now, so no half-written file may remain beside the old one.
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zzqm.app"}) << c.report;
  }
}

TEST_F(ApplicationFileTest, TheNewFileReplacesTheOldOnlyOnceComplete) {
  WriteFileBytes(AppFileName, "old");
  chmod(std::string(AppFileName).c_str(), 0640);
  TheApplicationRecord().Name = "New";
  uint16_t handle = 0;
  ASSERT_EQ(s.pc.DosCreate(std::string(AppFileName), handle), 0);
  TextFileWriter file(s.pc, handle);
  ASSERT_EQ(file.Write(std::string(300, 'n')), 0);
  EXPECT_EQ(ReadFileBytes(AppFileName), "old");  // written, not yet closed
  EXPECT_EQ(DirectoryNames().size(), 2u);
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes(AppFileName), std::string(300, 'n'));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zzqm.app"});
  struct stat st {};
  ASSERT_EQ(stat(std::string(AppFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the permissions of the file it replaced
}

TEST_F(ApplicationFileTest, ALinkedFileIsReplacedBehindItsLink) {
  mkdir("store", 0755);
  WriteFileBytes("store/real.app", "old");
  ASSERT_EQ(symlink("store/real.app", "zzqm.app"), 0);
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it to the file.
  ASSERT_EQ(lstat("zzqm.app", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes("store/real.app").size(), 67u);
  // The new file was put in the target's place and nothing is left beside it.
  EXPECT_EQ(DirectoryNames("store"), std::vector<std::string>{"real.app"});
}

TEST_F(ApplicationFileTest, DevicesAndPipesAreWrittenDirectly) {
  // /dev/null takes the file; a FIFO's reader gets its bytes.
  ASSERT_EQ(symlink("/dev/null", "zzqm.app"), 0);
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
  unlink("zzqm.app");
  ASSERT_EQ(mkfifo("zzqm.app", 0644), 0);
  // The reader is opened first and without blocking: a plain open for reading would wait for a
  // writer, and the writer's open for a reader, in one thread.
  const int reader = open("zzqm.app", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ExitCodeOf([] { WriteApplicationFile(); }), -1);
  char buf[256];
  EXPECT_EQ(read(reader, buf, sizeof buf), 67);
  close(reader);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zzqm.app"});
}

TEST(DosFilesTest, ErrnoMapsToDosCodes) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4},   {ENFILE, 4},   {EACCES, 5}, {EPERM, 5},
      {EROFS, 5},  {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101}, {EBADF, 6},  {EIO, 162},
  };
  for (auto [err, code] : cases) EXPECT_EQ(DosErrorFromErrno(err), code) << err;
}

TEST(DosFilesTest, ConIsACharacterDeviceThatFeedsTheDriver) {
  ScriptedPc s;
  std::string got;
  s.pc.con_device = [&](const uint8_t* b, size_t n) {
    got.append(reinterpret_cast<const char*>(b), n);
  };
  // The device is found in upper or lower case, with an extension and behind a directory name.
  for (const char* name : {"con", "CON", "Con.app", "sub/con"}) {
    uint16_t h = 0;
    ASSERT_EQ(s.pc.DosOpen(name, 2, h), 0) << name;
    EXPECT_GE(h, 5);
    uint16_t info = 0;
    ASSERT_EQ(s.pc.DosDeviceInfo(h, info), 0);
    // Bit 7 of the device information marks a character device.
    EXPECT_NE(info & 0x80, 0) << name;
    size_t written = 0;
    EXPECT_EQ(s.pc.DosWrite(h, reinterpret_cast<const uint8_t*>("\x1B[2J\r\n"), 6, written), 0);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(s.pc.DosClose(h), 0);
  }
  EXPECT_EQ(got, "\x1B[2J\r\n\x1B[2J\r\n\x1B[2J\r\n\x1B[2J\r\n");
  uint16_t h = 0;
  s.pc.con_device = nullptr;  // without a driver the bytes are dropped
  ASSERT_EQ(s.pc.DosOpen("con", 2, h), 0);
  size_t written = 0;
  EXPECT_EQ(s.pc.DosWrite(h, reinterpret_cast<const uint8_t*>("x"), 1, written), 0);
  EXPECT_EQ(s.pc.DosClose(h), 0);
  EXPECT_EQ(s.pc.DosClose(h), 6);  // closed twice: invalid handle
  EXPECT_EQ(s.pc.OpenFileCount(), 0u);
}

}  // namespace
}  // namespace appform
