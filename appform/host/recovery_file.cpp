/*
 * Keeps the answers in a new file when the normal save has failed. WriteRecoveryFile makes the
 * directory, builds all the bytes in memory, then tries names until one can be created. Each
 * failure ends in a result whose reason says why, and RecoveryNotice turns either outcome into one
 * line. A file that could not be written and closed without error is unlinked, so saved is set
 * only after both succeeded.
 */
#include "appform/host/recovery_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "appform/application_file.h"
#include "appform/host/application_export.h"

namespace appform {

namespace {

// mkdir -p: each missing directory on the way is made with mode 0700, as the state
// directory should be private to its user.
int MakeDirectories(const std::string& path) {
  // Starting at 1 skips the leading slash: "/a/b" makes "/a", then, with no slash left, the whole
  // path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  // mkdir gives EEXIST for a plain file too, so this check tells a directory from anything else.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal before any byte was taken is no failure; a short write goes on from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string RecoveryDirectory(const char* xdg_state_home, const char* home) {
  // A relative XDG_STATE_HOME is invalid and is ignored.
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
    return std::string(xdg_state_home) + "/zzqm";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/zzqm";
  return {};
}

std::string ApplicationFileBytes(const ApplicationRecord& record) {
  std::string bytes = std::string(AppSignature) + "\r\n";
  // The order of FormFieldTable is the order of the lines in the file.
  for (const FormField& field : FormFieldTable) bytes += record.*field.member + "\r\n";
  return bytes;
}

RecoveryResult WriteRecoveryFile(const ApplicationRecord& record, const std::string& directory,
                                 std::time_t now) {
  RecoveryResult result;
  if (directory.empty()) {
    result.reason = "neither XDG_STATE_HOME nor HOME names a directory";
    return result;
  }
  if (int err = MakeDirectories(directory)) {
    result.reason = PrintableName(directory) + ": " + std::strerror(err);
    return result;
  }
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string bytes = ApplicationFileBytes(record);
  // The first try has no suffix, the second ends in "-2", the last in "-100".
  for (int n = 1; n <= 100; ++n) {
    std::string path = directory + "/zzqm-" + stamp;
    if (n > 1) {
      path += '-';
      path += std::to_string(n);
    }
    path += ".app";
    // O_EXCL makes the test for a taken name and the creation one step, so a file made meanwhile
    // by another process is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      result.reason = PrintableName(path) + ": " + std::strerror(errno);
      return result;
    }
    const bool written = WriteAllTo(fd, bytes);
    // Kept before close, which may set errno itself; the message names the write's error if that
    // failed, else the close's.
    const int write_err = errno;
    if (::close(fd) != 0 || !written) {
      result.reason = PrintableName(path) + ": " + std::strerror(written ? errno : write_err);
      ::unlink(path.c_str());
      return result;
    }
    result.saved = true;
    result.path = path;
    return result;
  }
  result.reason = PrintableName(directory) + ": no free file name for this second";
  return result;
}

std::string RecoveryNotice(const RecoveryResult& result) {
  if (result.saved)
    return "appform: the application was not saved as zzqm.app; the answers are in " +
           PrintableName(result.path) + "\n";
  return "appform: the application was not saved as zzqm.app, nor kept in a recovery file (" +
         result.reason + "); the answers are lost\n";
}

}  // namespace appform
