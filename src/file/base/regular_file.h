// Opening files that come from outside without trusting them. A path that
// names a FIFO, a device or a directory is refused without blocking on it,
// and a file above the caller's size limit is refused before anything is
// read, so neither a stuck open nor an unbounded read can come from a path.
// Every failure is one line that names the path and the cause.
#ifndef FILE_BASE_REGULAR_FILE_H_
#define FILE_BASE_REGULAR_FILE_H_

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "absl/strings/string_view.h"

namespace file {

// "100 bytes" below one MiB, else MiB to four significant digits
// ("3072 MiB", "1.5 MiB").
std::string ByteCount(int64_t bytes);

// A size and the limit it is above, as a refusal shows them.
struct ByteCounts {
  std::string bytes;
  std::string limit;
};
// ByteCount's texts of `bytes` and `limit` ("3072 MiB" and "256 MiB"); where
// those read the same for different values, exact byte counts, the limit's
// followed by its ByteCount ("268468224 bytes" and "268435456 bytes (256
// MiB)").
ByteCounts ByteCountsAboveLimit(int64_t bytes, int64_t limit);

// A regular file open for reading, closed with this object.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens `path` when it is a regular file of at most `max_bytes` bytes. The
  // type and size are checked before the open, which does not block (a path
  // that became a FIFO meanwhile does not wait for a writer), and again on
  // the open descriptor. On failure returns false and sets `*error` to
  // "cannot read P: no such file" (or the system's reason), "cannot read P:
  // not a regular file" or "P is N, above the limit of M" followed by
  // `limit_note` (such as " for image files").
  bool Open(const std::string& path, int64_t max_bytes, std::string* error,
            absl::string_view limit_note = "");

  // The size the checks of Open saw.
  int64_t size() const { return size_; }
  // After a successful Open, its descriptor (for mapping the file), owned
  // by this object.
  int descriptor() const { return fd_; }

  // After a failed Open, the system's error number (ENOENT, EACCES, ...);
  // 0 when the file was refused for its type or its size.
  int error_number() const { return error_number_; }
  // After Open refused the file for its type or its size, the type it saw
  // (the S_IFMT bits of st_mode: S_IFDIR, S_IFIFO, ..., S_IFREG for a file
  // above the limit); 0 otherwise.
  mode_t refused_type() const { return refused_type_; }

  // Reads the whole file from its start, `size()` bytes, into `*contents`.
  // A file that shrank since Open fails with "cannot read P: it shrank while
  // it was read"; bytes a growing file gained are not read.
  bool ReadAll(std::string* contents, std::string* error);
  // As ReadAll, into the caller's `size()` bytes at `data`, whose contents
  // are unspecified after a failure.
  bool ReadAllInto(void* data, std::string* error);

  // The file as a stdio stream at its start, owned by this object; null
  // (with `*error` set) when the stream cannot be made.
  std::FILE* Stdio(std::string* error);

 private:
  std::string path_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int64_t size_ = 0;
  int error_number_ = 0;
  mode_t refused_type_ = 0;
};

// Opens `path` as RegularFile::Open does and reads it whole into
// `*contents`; false with `*error` set on any failure.
bool ReadRegularFile(const std::string& path, int64_t max_bytes, std::string* contents,
                     std::string* error, absl::string_view limit_note = "");

}  // namespace file

#endif  // FILE_BASE_REGULAR_FILE_H_
