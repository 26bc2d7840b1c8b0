/*
 * Writes the task status text to a temporary file in the directory named by an environment
 * variable, then renames it over STATUS, so readers see either the old file or the complete new
 * one. When a link is asked for and a debug stack-trace hook is registered, the hook writes the
 * link's target through a writer that carries a file descriptor. Each entry point saves errno on
 * entry and restores it on exit.
 */
#include "base/auxiliary/task_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "absl/debugging/internal/examine_stack.h"
#include "base/auxiliary/stack_dump.h"
#include "base/logging.h"

namespace base {
namespace {

// Puts errno back on scope exit, so callers find it as it was, even after failed system calls.
class ErrnoSaver {
 public:
  ErrnoSaver() : saved_(errno) {}
  ~ErrnoSaver() { errno = saved_; }

 private:
  const int saved_;
};

// Writes all of `size` bytes, retrying short writes; false on an error.
bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      // A write cut short by a signal is retried with the same data.
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write, the pointer moves past the bytes written and the loop writes the rest.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A writer whose argument is a file descriptor carried in the pointer.
void DebugWriteToFD(const char* text, void* arg) {
  ErrnoSaver saver;
  // The descriptor travels as an integer inside the pointer, packed that way by
  // RunSymbolizeUrlEmitter.
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  if (!WriteFully(fd, text, std::strlen(text))) {
    LOG(ERROR) << "Failed to write debug info: " << std::strerror(errno);
  }
}

}  // namespace

bool TaskStatus::CreateStatusFile(std::string_view status,
                                  bool add_symbolize_url) {
  ErrnoSaver saver;
  const char* directory = std::getenv("QUORVANE_STATUS_DIR");
  // No variable means nothing to write, which counts as success.
  if (directory == nullptr) return true;
  const std::string path = std::string(directory) + "/STATUS";
  const std::string temporary = path + ".new";
  // The directory comes from outside: never write through a link.
  const int fd = open(temporary.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0644);
  // A missing directory, or a symbolic link at the temporary name (O_NOFOLLOW), ends here with
  // false.
  if (fd < 0) return false;
  if (!WriteFully(fd, status.data(), status.size())) {
    LOG(ERROR) << "Failed to write status: " << std::strerror(errno);
    close(fd);
    return false;
  }
  if (add_symbolize_url) RunSymbolizeUrlEmitter(fd);
  if (close(fd) != 0) return false;
  // Only a fully written and closed file replaces STATUS.
  return rename(temporary.c_str(), path.c_str()) == 0;
}

void TaskStatus::RunSymbolizeUrlEmitter(int fd) {
  ErrnoSaver saver;
  const auto hook = absl::debugging_internal::GetDebugStackTraceHook();
  if (hook == nullptr) return;
  static constexpr char kHeader[] = " <a href=\"";
  if (!WriteFully(fd, kHeader, sizeof(kHeader) - 1)) {
    LOG(ERROR) << "Failed to write symbolize header: " << std::strerror(errno);
  }
  SavedStackTrace trace;
  // A skip of 1 leaves this emitter's own frame out of the trace.
  trace.CreateCurrent(1);
  // Whatever the hook writes lands between the header and the footer and becomes the href target.
  hook(trace.stack, trace.depth, DebugWriteToFD,
       reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  static constexpr char kFooter[] = "\"><b>stack trace</b></a>";
  if (!WriteFully(fd, kFooter, sizeof(kFooter) - 1)) {
    LOG(ERROR) << "Failed to write symbolize footer: " << std::strerror(errno);
  }
}

}  // namespace base
