// What the detector and tracker tests share.
#ifndef VISION_HUMAN_SENSING_TSN_TSN_TEST_UTIL_H_
#define VISION_HUMAN_SENSING_TSN_TSN_TEST_UTIL_H_

#include <memory>
#include <string>
#include <utility>

#include "absl/strings/string_view.h"
#include "util/math/mathutil.h"
#include "util/registration/registry.h"

namespace human_sensing {
namespace tsn {

// Puts `creator` under `name` in the registry of `R` while it lives, and puts
// back what was registered under that name before, so that a test can stand
// in for a registered class without changing what other tests find.
template <typename R>
class ScopedRegistration {
 public:
  using Factory = typename R::FactoryType;

  ScopedRegistration(absl::string_view name, absl::string_view file,
                     typename R::CreatorFunction creator)
      : name_(name), factory_(std::make_unique<Factory>(std::move(creator))) {
    util_registration::internal::Registry& registry = Registry();
    if (registry.Contains(name_)) {
      hidden_file_ = registry.Lookup(name_).filename;
      hidden_ = registry.Erase(name_);
    }
    registry.Insert(name_, factory_.get(), file);
  }
  ScopedRegistration(const ScopedRegistration&) = delete;
  ScopedRegistration& operator=(const ScopedRegistration&) = delete;

  ~ScopedRegistration() {
    util_registration::internal::Registry& registry = Registry();
    registry.Erase(name_);
    if (hidden_ != nullptr) registry.Insert(name_, hidden_, hidden_file_);
  }

 private:
  static util_registration::internal::Registry& Registry() {
    return util_registration::internal::GetRegistry<Factory>();
  }

  const std::string name_;
  const std::unique_ptr<Factory> factory_;
  void* hidden_ = nullptr;
  std::string hidden_file_;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_TSN_TEST_UTIL_H_
