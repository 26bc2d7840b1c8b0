/*
 * Opens a path only after two checks, a stat on the name and an fstat on the descriptor, show a
 * regular file within the size limit. It then reads the file whole with positioned reads or hands
 * it out as a stdio stream. ReadAll, ReadAllInto and Stdio all rely on a successful Open having
 * set the descriptor and size first. A refusal keeps the system's errno separate from the refused
 * file type.
 */
#include "file/base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/files_read.h"

namespace file {
namespace {

std::string CannotRead(const std::string& path, int error_number) {
  return absl::StrCat("cannot read ", path, ": ",
                      error_number == ENOENT ? "no such file" : std::strerror(error_number));
}

// Sets `*refused_type` to the file's type when it refuses the file.
bool IsRegularWithin(const std::string& path, const struct stat& info, int64_t max_bytes,
                     absl::string_view limit_note, std::string* error, mode_t* refused_type) {
  if (!S_ISREG(info.st_mode)) {
    *error = absl::StrCat("cannot read ", path, ": not a regular file");
  } else if (info.st_size > max_bytes) {
    const ByteCounts counts = ByteCountsAboveLimit(info.st_size, max_bytes);
    *error = absl::StrCat(path, " is ", counts.bytes, ", above the limit of ", counts.limit,
                          limit_note);
  } else {
    return true;
  }
  *refused_type = info.st_mode & S_IFMT;
  return false;
}

}  // namespace

std::string ByteCount(int64_t bytes) {
  constexpr double kMiB = 1 << 20;
  // Sizes below one MiB are shown exactly. Above that, %.4g rounds: 268468224 bytes is 256.03 MiB
  // and is shown as "256 MiB".
  if (bytes < (1 << 20)) return absl::StrCat(bytes, " bytes");
  return absl::StrFormat("%.4g MiB", static_cast<double>(bytes) / kMiB);
}

ByteCounts ByteCountsAboveLimit(int64_t bytes, int64_t limit) {
  ByteCounts counts = {ByteCount(bytes), ByteCount(limit)};
  // Equal values keep the rounded texts. Only distinct values that round alike switch to exact
  // counts, such as 1048577 and 1048576, which both show as "1 MiB".
  if (counts.bytes == counts.limit && bytes != limit) {
    counts = {absl::StrCat(bytes, " bytes"), absl::StrCat(limit, " bytes (", counts.limit, ")")};
  }
  return counts;
}

RegularFile::~RegularFile() {
  if (stream_ != nullptr) {
    // fclose also closes the descriptor that fdopen took over, so close runs only when no stream
    // was made.
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    close(fd_);
  }
}

bool RegularFile::Open(const std::string& path, int64_t max_bytes, std::string* error,
                       absl::string_view limit_note) {
  path_ = path;
  error_number_ = 0;
  refused_type_ = 0;
  struct stat info;
  // stat follows symbolic links and cannot block on a FIFO, so the type and size are checked
  // before anything is opened.
  if (stat(path.c_str(), &info) != 0) {
    error_number_ = errno;
    *error = CannotRead(path, error_number_);
    return false;
  }
  if (!IsRegularWithin(path, info, max_bytes, limit_note, error, &refused_type_)) {
    return false;
  }
  // With O_NONBLOCK, a FIFO swapped in after the stat cannot make this open wait for a writer. The
  // fstat below then refuses it.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_number_ = errno;
    *error = CannotRead(path, error_number_);
    return false;
  }
  if (fstat(fd_, &info) != 0) {
    error_number_ = errno;
    *error = CannotRead(path, error_number_);
    return false;
  }
  if (!IsRegularWithin(path, info, max_bytes, limit_note, error, &refused_type_)) {
    return false;
  }
  size_ = info.st_size;
  NoteFileRead(path, info);
  return true;
}

bool RegularFile::ReadAll(std::string* contents, std::string* error) {
  contents->assign(static_cast<size_t>(size_), '\0');
  if (ReadAllInto(contents->data(), error)) return true;
  contents->clear();
  return false;
}

bool RegularFile::ReadAllInto(void* data, std::string* error) {
  char* const bytes = static_cast<char*>(data);
  const size_t size = static_cast<size_t>(size_);
  size_t done = 0;
  while (done < size) {
    // pread reads at an explicit offset and leaves the descriptor's file offset where it was, so
    // an EINTR retry or a stream from Stdio does not disturb the position.
    const ssize_t got = pread(fd_, bytes + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes before size is reached means end of file, so the file shrank after Open.
    if (got <= 0) {
      *error = got < 0 ? CannotRead(path_, errno)
                       : absl::StrCat("cannot read ", path_, ": it shrank while it was read");
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

std::FILE* RegularFile::Stdio(std::string* error) {
  if (stream_ == nullptr) {
    stream_ = fdopen(fd_, "rb");
    if (stream_ == nullptr) {
      *error = CannotRead(path_, errno);
      return nullptr;
    }
  }
  // The stream is rewound on every call, so each caller starts at byte 0 whatever an earlier
  // caller read.
  std::rewind(stream_);
  return stream_;
}

bool ReadRegularFile(const std::string& path, int64_t max_bytes, std::string* contents,
                     std::string* error, absl::string_view limit_note) {
  RegularFile file;
  return file.Open(path, max_bytes, error, limit_note) && file.ReadAll(contents, error);
}

}  // namespace file
