// Network interfaces of the miniature tensor runtime by name.
//
// A stage network reaches its runtime through a DrovelInterface created from
// a two-part name (net and variant). The kit links no interface; a linked one
// registers its factory with DrovelInterfaceRegisterer and its public name
// "<net>_<variant>" with the alias registry of DrovelInterface.
#ifndef VISION_HUMAN_SENSING_TSN_DROVEL_INTERFACE_H_
#define VISION_HUMAN_SENSING_TSN_DROVEL_INTERFACE_H_

#include <memory>

#include "absl/strings/string_view.h"
#include "util/registration/registry.h"
#include "util/task/statusor.h"

namespace human_sensing {
namespace tsn {

class DrovelInterface {
 public:
  virtual ~DrovelInterface() = default;
};

using DrovelInterfaceRegisterer = util_registration::ClassRegisterer<DrovelInterface>;

// A new interface registered under net + "_" + variant. NOT_FOUND
// "Invalid net name <name>" when that name is not defined; INTERNAL when it
// names no registered interface.
util::StatusOr<std::unique_ptr<DrovelInterface>> CreateDrovelInterface(
    absl::string_view net, absl::string_view variant);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_DROVEL_INTERFACE_H_
