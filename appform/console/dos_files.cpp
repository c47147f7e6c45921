// DOS file services (INT 21h) over POSIX: handles, the devices "con" and "nul", and the
// DOS error codes that the program's I/O check reports.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "appform/console/text_pc.h"

namespace appform {

// A new file written under a temporary name beside its target. Only a complete file,
// written and closed, is renamed over the target, so a failing save (a full disk, an I/O
// error, the end of the program) leaves the earlier file as it was.
struct PendingReplace {
  std::string temp;
  std::string target;
  bool done = false;
  bool failed = false;  // a write failed: the file is incomplete and never replaces
  ~PendingReplace() {
    if (!done) ::unlink(temp.c_str());
  }
};

namespace {

enum class Device { kNone, kCon, kNul };

// DOS recognises a device name in any directory, in any letter case and with any
// extension: "CON", "con.app" and "sub/Con" are all the console.
Device DeviceNamed(const std::string& path) {
  std::string name = path.c_str();  // DOS stops at the terminating zero
  const size_t slash = name.find_last_of("/\\:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "con") return Device::kCon;
  if (name == "nul") return Device::kNul;
  return Device::kNone;
}

// ENOENT from an open: DOS tells a missing file (2) from a missing directory on the way (3).
int OpenError(int err, const std::string& path) {
  if (err != ENOENT) return DosErrorFromErrno(err);
  const std::string name = path.c_str();
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return kFileNotFound;
  const std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

}  // namespace

int DosErrorFromErrno(int posix_errno) {
  switch (posix_errno) {
    case 0:
      return 0;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENXIO:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;
    case EIO:
      return kHardwareFailure;
    default:
      return kAccessDenied;
  }
}

size_t TextPc::OpenFileCount() const {
  size_t n = 0;
  for (size_t i = 5; i < handles_.size(); ++i) n += handles_[i].open ? 1 : 0;
  return n;
}

int TextPc::AllocateHandle(uint16_t& handle) {
  size_t i = 5;
  while (i < handles_.size() && handles_[i].open) ++i;
  if (i >= max_open_files || i > 0xFFFF) return kTooManyOpenFiles;
  if (i == handles_.size()) handles_.emplace_back();
  handles_[i] = DosHandle{};
  handle = static_cast<uint16_t>(i);
  return 0;
}

DosHandle* TextPc::FindHandle(uint16_t handle) {
  if (handle >= handles_.size() || !handles_[handle].open) return nullptr;
  return &handles_[handle];
}

namespace {

// Opens path with POSIX flags for a DOS service. O_NONBLOCK keeps an open of a FIFO from
// hanging; it is cleared again so reads and writes behave as on a file. A directory
// cannot be opened as a file under DOS: access denied.
int OpenForDos(const std::string& path, int flags, int& fd) {
  fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return OpenError(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return kAccessDenied;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return 0;
}

}  // namespace

// A handle for a device by its name, or for the file opened with the POSIX flags.
int TextPc::OpenHandle(const std::string& name, int posix_flags, uint16_t& handle) {
  uint16_t h = 0;
  if (int err = AllocateHandle(h)) return err;
  DosHandle entry;
  entry.open = true;
  if (Device d = DeviceNamed(name); d != Device::kNone) {
    entry.device = d == Device::kCon;
    entry.null_device = d == Device::kNul;
  } else if (int err = OpenForDos(name, posix_flags, entry.fd)) {
    return err;
  }
  handles_[h] = entry;
  handle = h;
  return 0;
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a create replaces, following symbolic links; empty when the create is to
// write straight into what the name opens: a device, a FIFO, a directory (which fails as
// it always did), a dangling link, or a name whose directory cannot be read.
std::string ReplaceTarget(const std::string& name) {
  struct stat st {};
  std::string target = name;
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) return {};
    target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? target : std::string{};
  return errno == ENOENT ? target : std::string{};
}

// Creates the temporary file for target in its directory with the permissions a new
// file gets, or those of the file it replaces. errno tells why when it returns -1.
int CreateTemporary(const std::string& target, std::string& temp) {
  const std::string dir = DirectoryOf(target);
  const size_t slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir + "/." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      struct stat old {};
      if (::stat(target.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int TextPc::DosCreate(const std::string& name, uint16_t& handle) {
  constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC;
  const std::string target =
      DeviceNamed(name) == Device::kNone ? ReplaceTarget(name) : std::string{};
  if (target.empty()) return OpenHandle(name, kCreateFlags, handle);
  // An existing file that may not be written is refused as it was before.
  if (::access(target.c_str(), F_OK) == 0) {
    int probe = -1;
    if (int err = OpenForDos(target, O_WRONLY, probe)) return err;
    ::close(probe);
  }
  uint16_t h = 0;
  if (int err = AllocateHandle(h)) return err;
  auto replace = std::make_shared<PendingReplace>();
  replace->target = target;
  const int fd = CreateTemporary(target, replace->temp);
  if (fd < 0) {
    const int err = errno;
    replace->done = true;  // nothing was created
    // A directory where no new file may be made (read-only, sticky) still lets an
    // existing file be written in place, as before.
    if (err == EACCES || err == EPERM) return OpenHandle(name, kCreateFlags, handle);
    return OpenError(err, replace->temp);
  }
  DosHandle entry;
  entry.open = true;
  entry.fd = fd;
  entry.replace = std::move(replace);
  handles_[h] = entry;
  handle = h;
  return 0;
}

int TextPc::DosOpen(const std::string& name, uint8_t access, uint16_t& handle) {
  int flags = 0;
  switch (access & 0x07) {
    case 0:
      flags = O_RDONLY;
      break;
    case 1:
      flags = O_WRONLY;
      break;
    case 2:
      flags = O_RDWR;
      break;
    default:
      return kInvalidAccessCode;
  }
  return OpenHandle(name, flags, handle);
}

int TextPc::DosRead(uint16_t handle, uint8_t* buf, size_t n, size_t& got) {
  got = 0;
  DosHandle* h = FindHandle(handle);
  if (h == nullptr) return kInvalidHandle;
  // The devices and the standard handles give end of file: appform never reads them.
  if (h->fd < 0) return 0;
  while (true) {
    const ssize_t r = ::read(h->fd, buf, n);
    if (r >= 0) {
      got = static_cast<size_t>(r);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

int TextPc::DosWrite(uint16_t handle, const uint8_t* buf, size_t n, size_t& written) {
  written = 0;
  DosHandle* h = FindHandle(handle);
  if (h == nullptr) return kInvalidHandle;
  if (h->fd < 0) {
    if (h->device || (h->standard && (handle == 0 || handle == 2))) {
      if (con_device && n > 0) con_device(buf, n);
    } else if (h->standard && handle == 1) {
      if (stdout_sink && n > 0) stdout_sink(std::string(reinterpret_cast<const char*>(buf), n));
    }
    written = n;
    return 0;
  }
  if (n == 0) {
    // A write of no bytes sets the file's length to the current position.
    const off_t pos = ::lseek(h->fd, 0, SEEK_CUR);
    if (pos >= 0 && ::ftruncate(h->fd, pos) != 0 && errno != EINVAL)
      return DosErrorFromErrno(errno);
    return 0;
  }
  while (written < n) {
    const ssize_t r = ::write(h->fd, buf + written, n - written);
    if (r > 0) {
      written += static_cast<size_t>(r);
    } else if (r == 0 || errno != EINTR) {
      if (h->replace) h->replace->failed = true;
      return r == 0 ? kDiskFull : DosErrorFromErrno(errno);
    }
  }
  return 0;
}

int TextPc::DosClose(uint16_t handle) {
  DosHandle* h = FindHandle(handle);
  if (h == nullptr) return kInvalidHandle;
  const int fd = h->fd;
  // The handle is free whatever happens below; a replacement not completed goes with it.
  const std::shared_ptr<PendingReplace> replace = std::move(h->replace);
  *h = DosHandle{};
  if (replace) {
    // The new file must be on the disk before it takes the old one's name.
    const int sync_err = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    const int close_err = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    if (sync_err != 0 || close_err != 0)
      return DosErrorFromErrno(sync_err != 0 ? sync_err : close_err);
    // A file whose write failed is closed as DOS closes it, and goes.
    if (replace->failed) return 0;
    if (::rename(replace->temp.c_str(), replace->target.c_str()) != 0)
      return DosErrorFromErrno(errno);
    replace->done = true;
    return 0;
  }
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return 0;
}

int TextPc::DosDeviceInfo(uint16_t handle, uint16_t& info) {
  DosHandle* h = FindHandle(handle);
  if (h == nullptr) return kInvalidHandle;
  if (h->device || (h->standard && handle <= 2)) {
    info = 0x80D3;  // character device: console input and output, binary off
  } else if (h->null_device) {
    info = 0x8084;  // character device: the null device
  } else if (h->standard) {
    info = 0x80C0;
  } else {
    info = 0x0002;  // a disk file on drive C:
  }
  return 0;
}

}  // namespace appform
