// A new directory below $TMPDIR (or /tmp) that is removed with everything
// in it when the object goes. The process stops when none can be made.
#ifndef VISION_SARVELL_ENGINES_TESTING_TEMPORARY_DIRECTORY_H_
#define VISION_SARVELL_ENGINES_TESTING_TEMPORARY_DIRECTORY_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sarvell {
namespace engine_testing {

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

 private:
  std::string path_;
};

}  // namespace engine_testing
}  // namespace sarvell

#endif  // VISION_SARVELL_ENGINES_TESTING_TEMPORARY_DIRECTORY_H_
