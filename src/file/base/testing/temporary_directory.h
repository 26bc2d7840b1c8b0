// A new directory below $TMPDIR (or /tmp) that is removed with everything
// in it when the object goes. The process stops when none can be made.
//
//   file_testing::TemporaryDirectory dir("images");
//   const std::string path = dir.Write("a.png", bytes);
#ifndef FILE_BASE_TESTING_TEMPORARY_DIRECTORY_H_
#define FILE_BASE_TESTING_TEMPORARY_DIRECTORY_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace file_testing {

class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix) {
    const char* root = std::getenv("TMPDIR");
    path_ = std::string(root != nullptr && root[0] != '\0' ? root : "/tmp") + "/" + prefix +
            "_XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` to the file `name` in the directory, replacing any, and
  // returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace file_testing

#endif  // FILE_BASE_TESTING_TEMPORARY_DIRECTORY_H_
