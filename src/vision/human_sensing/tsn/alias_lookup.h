// Creation of registered objects through their public (alias) names: the
// lookup that built-in model configurations and network interfaces share.
#ifndef VISION_HUMAN_SENSING_TSN_ALIAS_LOOKUP_H_
#define VISION_HUMAN_SENSING_TSN_ALIAS_LOOKUP_H_

#include <memory>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "util/registration/registry.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace human_sensing {
namespace tsn {
namespace internal {

// A new T created by the factory registered under the name that `alias`
// stands for. Fails with NOT_FOUND "<unknown_prefix><alias>" when the alias
// is not defined, and with INTERNAL `unregistered_text` when it names
// nothing registered or the factory yields nothing.
template <typename T>
util::StatusOr<std::unique_ptr<T>> CreateByAlias(absl::string_view alias,
                                                 absl::string_view unknown_prefix,
                                                 absl::string_view unregistered_text) {
  const auto& aliases = util_registration::internal::GetAliasRegistry<T>();
  if (!aliases.Contains(alias)) {
    return util::NotFoundError(absl::StrCat(unknown_prefix, alias));
  }
  const std::string& name = aliases.Lookup(alias);
  using Registerer = util_registration::ClassRegisterer<T>;
  if (!util_registration::internal::GetRegistry<typename Registerer::FactoryType>()
           .Contains(name)) {
    return util::InternalError(unregistered_text);
  }
  std::unique_ptr<T> object(Registerer::CreateByNameOrDie(name));
  if (object == nullptr) return util::InternalError(unregistered_text);
  return object;
}

}  // namespace internal
}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_ALIAS_LOOKUP_H_
