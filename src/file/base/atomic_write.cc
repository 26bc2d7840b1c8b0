#include "file/base/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/path.h"

namespace file {
namespace {

std::string CannotWrite(const std::string& path, absl::string_view cause) {
  return absl::StrCat("cannot write ", path, ": ", cause);
}

// Where a write to `path` lands: `path` itself, or the file its symbolic
// link leads to. Sets `*existing` to what is there, `*exists` to whether
// anything is.
bool ResolveTarget(const std::string& path, std::string* target, bool* exists,
                   struct stat* existing, std::string* error) {
  *target = path;
  *exists = false;
  if (lstat(path.c_str(), existing) != 0) {
    if (errno == ENOENT) return true;
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  if (S_ISLNK(existing->st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      *error = CannotWrite(path, errno == ENOENT ? "a symbolic link to no file"
                                                 : std::strerror(errno));
      return false;
    }
    *target = resolved;
    std::free(resolved);
    if (stat(target->c_str(), existing) != 0) {
      *error = CannotWrite(path, std::strerror(errno));
      return false;
    }
  }
  if (!S_ISREG(existing->st_mode)) {
    *error = CannotWrite(path, "not a regular file");
    return false;
  }
  *exists = true;
  return true;
}

// A new file of a name nobody uses, beside `target`: created exclusively, so
// that nothing already there (a link planted in its name included) is
// opened, with the mode a plain create gives. -1 with errno set on failure.
int CreateBeside(const std::string& target, std::string* name) {
  const auto [directory, base] = SplitPath(target);
  // A prefix of the base name keeps the name within NAME_MAX.
  const std::string prefix =
      JoinPath(directory.empty() ? "." : directory,
               absl::StrCat(".", base.substr(0, 128), ".tmp"));
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = absl::StrFormat("%s%08x%08x", prefix, random(), random());
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteFully(int fd, absl::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Gives the new file what the replaced one had: owner and group where the
// process may set them (else its own), and the permission bits.
bool TakeOver(int fd, const struct stat& replaced) {
  if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    // Not permitted: the file becomes the process's, as any file it makes.
  }
  return fchmod(fd, replaced.st_mode & 0777) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, absl::string_view contents,
                         std::string* error) {
  std::string target;
  bool exists = false;
  struct stat existing;
  if (!ResolveTarget(path, &target, &exists, &existing, error)) return false;
  std::string temporary;
  const int fd = CreateBeside(target, &temporary);
  if (fd < 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  bool done = (!exists || TakeOver(fd, existing)) && WriteFully(fd, contents) &&
              fsync(fd) == 0;
  int error_number = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error_number = errno;
  }
  if (done && rename(temporary.c_str(), target.c_str()) != 0) {
    done = false;
    error_number = errno;
  }
  if (!done) {
    unlink(temporary.c_str());
    *error = CannotWrite(path, std::strerror(error_number));
  }
  return done;
}

}  // namespace file
