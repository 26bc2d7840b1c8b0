/*
 * Joins net and variant with an underscore, so "a" and "b" give "a_b", and looks that name up in
 * the alias registry of DrovelInterface.
 */
#include "vision/human_sensing/tsn/drovel_interface.h"

#include "absl/strings/str_cat.h"
#include "vision/human_sensing/tsn/alias_lookup.h"

namespace human_sensing {
namespace tsn {

util::StatusOr<std::unique_ptr<DrovelInterface>> CreateDrovelInterface(
    absl::string_view net, absl::string_view variant) {
  return internal::CreateByAlias<DrovelInterface>(
      absl::StrCat(net, "_", variant), "Invalid net name ",
      "DrovelInterfaceRegisterer::IsValidName(name)");
}

}  // namespace tsn
}  // namespace human_sensing
