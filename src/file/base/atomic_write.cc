#include "file/base/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/path.h"

namespace file {
namespace {

// The signals that end a process by default and that a user or a service
// manager sends to stop it: the new file of a write they cut short goes.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The new file of one write in progress, as the signal handler reads it: on
// any thread, at any moment of the write, without a lock. `generation` is
// odd while the writer changes `owner` or `name`; the handler uses a name
// only when the generation it saw before and after copying it is the same
// even number.
struct PendingFile {
  std::atomic<unsigned> generation{0};
  // The process that writes it: a child forked meanwhile leaves it alone.
  pid_t owner = 0;
  char name[PATH_MAX] = {};  // empty: no file yet
};
// Writers beyond this many wait for a slot.
PendingFile pending_files[16];

void RemovePendingFilesAndEnd(int signal_number) {
  const int saved_errno = errno;
  const pid_t self = getpid();
  for (PendingFile& file : pending_files) {
    const unsigned generation = file.generation.load(std::memory_order_acquire);
    if (generation % 2 != 0) continue;
    const pid_t owner = file.owner;
    char name[PATH_MAX];
    std::memcpy(name, file.name, sizeof(name));
    std::atomic_thread_fence(std::memory_order_acquire);
    if (file.generation.load(std::memory_order_relaxed) != generation) continue;
    if (owner == self && name[0] != '\0') unlink(name);
  }
  // Blocked until this handler returns, the signal then ends the process as
  // it would have without the handler.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

// Who writes, under a lock: the slots taken, and the actions of the ending
// signals that the first write replaced and the last one puts back.
struct Writers {
  std::mutex mutex;
  std::condition_variable slot_freed;
  int count = 0;
  bool taken[std::size(pending_files)] = {};
  bool replaced[std::size(kEndingSignals)] = {};
  struct sigaction previous[std::size(kEndingSignals)] = {};
};

Writers& TheWriters() {
  static Writers* const writers = new Writers;
  return *writers;
}

// Covers one write while it lives: an ending signal whose action is the
// default removes the file last named by Name() before the process ends.
class SignalCover {
 public:
  SignalCover() {
    Writers& writers = TheWriters();
    std::unique_lock<std::mutex> lock(writers.mutex);
    if (writers.count++ == 0) ReplaceDefaultActions(writers);
    size_t slot = 0;
    writers.slot_freed.wait(lock, [&] {
      for (slot = 0; slot < std::size(writers.taken); ++slot) {
        if (!writers.taken[slot]) return true;
      }
      return false;
    });
    writers.taken[slot] = true;
    file_ = &pending_files[slot];
  }

  ~SignalCover() {
    Name("");
    Writers& writers = TheWriters();
    std::lock_guard<std::mutex> lock(writers.mutex);
    writers.taken[file_ - pending_files] = false;
    writers.slot_freed.notify_one();
    if (--writers.count == 0) RestoreActions(writers);
  }

  SignalCover(const SignalCover&) = delete;
  SignalCover& operator=(const SignalCover&) = delete;

  // Names the file to remove from now on, before it exists: a signal that
  // comes before the file only fails to remove it. (A name that proves
  // taken, which 64 random bits make unlikely, is replaced before the next
  // attempt.) A name too long for a path names nothing, since no such file
  // can be made.
  void Name(const std::string& name) {
    file_->generation.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    file_->owner = getpid();
    const size_t length = name.size() < sizeof(file_->name) ? name.size() : 0;
    std::memcpy(file_->name, name.data(), length);
    file_->name[length] = '\0';
    file_->generation.fetch_add(1, std::memory_order_release);
  }

 private:
  // Only a default action: an ignored signal or the application's handler
  // is the application's choice.
  static void ReplaceDefaultActions(Writers& writers) {
    struct sigaction ours = {};
    ours.sa_handler = &RemovePendingFilesAndEnd;
    sigemptyset(&ours.sa_mask);
    for (int signal_number : kEndingSignals) sigaddset(&ours.sa_mask, signal_number);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction& previous = writers.previous[i];
      writers.replaced[i] = sigaction(kEndingSignals[i], nullptr, &previous) == 0 &&
                            (previous.sa_flags & SA_SIGINFO) == 0 &&
                            previous.sa_handler == SIG_DFL &&
                            sigaction(kEndingSignals[i], &ours, nullptr) == 0;
    }
  }

  // An action the application set meanwhile stays.
  static void RestoreActions(Writers& writers) {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction current;
      if (writers.replaced[i] && sigaction(kEndingSignals[i], nullptr, &current) == 0 &&
          (current.sa_flags & SA_SIGINFO) == 0 &&
          current.sa_handler == &RemovePendingFilesAndEnd) {
        sigaction(kEndingSignals[i], &writers.previous[i], nullptr);
      }
      writers.replaced[i] = false;
    }
  }

  PendingFile* file_;
};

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

// The directory that holds `target`, where its new file is made.
std::string DirectoryOf(const std::string& target) {
  const absl::string_view directory = SplitPath(target).first;
  return directory.empty() ? "." : std::string(directory);
}

// A new file of a name nobody uses, beside `target`: created exclusively, so
// that nothing already there (a link planted in its name included) is
// opened, with the mode a plain create gives, its name given to `cover`
// before each attempt. -1 with errno set on failure.
int CreateBeside(const std::string& target, SignalCover* cover, std::string* name) {
  // A prefix of the base name keeps the name within NAME_MAX.
  const std::string prefix = JoinPath(
      DirectoryOf(target), absl::StrCat(".", SplitPath(target).second.substr(0, 128), ".tmp"));
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = absl::StrFormat("%s%08x%08x", prefix, random(), random());
    cover->Name(*name);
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
  SignalCover cover;
  const int fd = CreateBeside(target, &cover, &temporary);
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

bool CanWriteFileAtomically(const std::string& path, std::string* error) {
  std::string target;
  bool exists = false;
  struct stat existing;
  if (!ResolveTarget(path, &target, &exists, &existing, error)) return false;
  // As the process itself (its effective ids), which is who makes the file.
  if (faccessat(AT_FDCWD, DirectoryOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace file
