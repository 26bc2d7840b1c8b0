/*
 * Resolves a model name to its built-in configuration. The alias registry leads to a registered
 * ModelConfig factory, whose Data() text is decoded from web-safe Base64 and parsed into the
 * caller's message. A separate lookup chooses the model for constructors that get no usable name,
 * from the list of linked aliases.
 */
#include "vision/human_sensing/tsn/model_config.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "vision/human_sensing/tsn/alias_lookup.h"

namespace human_sensing {
namespace tsn {

util::StatusOr<const char*> GetModelConfig(absl::string_view name) {
  // Fails with NOT_FOUND, the prefix and the name when the alias is unknown, and with INTERNAL and
  // the second text when the alias names no registered factory.
  auto config = internal::CreateByAlias<ModelConfig>(
      name, "Invalid model name ", "ModelConfigRegisterer::IsValidName(name)");
  if (!config.ok()) return config.status();
  // Only the text pointer leaves this function; by ModelConfig's contract it outlives the object
  // that produced it.
  return (*config)->Data();
}

util::Status GetModelConfig(absl::string_view name,
                            google::protobuf::MessageLite* out) {
  auto text = GetModelConfig(name);
  if (!text.ok()) return text.status();
  std::string bytes;
  // A null text is treated as empty, so it decodes to no bytes, and those go on to
  // ParseFromString.
  if (!absl::WebSafeBase64Unescape(*text == nullptr ? "" : *text, &bytes)) {
    return util::InvalidArgumentError(
        absl::StrCat("absl::WebSafeBase64Unescape(GetModelConfig(alias), "
                     "&proto_string): the configuration of model ",
                     name, " is not web-safe Base64"));
  }
  // The error names the message's full type, for example human_sensing.tsn.DetectorProto.
  if (!out->ParseFromString(bytes)) {
    return util::InvalidArgumentError(absl::StrCat(
        "The configuration of model ", name, " is not a valid ", out->GetTypeName()));
  }
  return util::OkStatus();
}

util::StatusOr<std::string> GetDefaultOrUniqueModel(absl::string_view name) {
  std::vector<std::string> aliases;
  // The aliases come back sorted by name, as the joined list in the error message shows.
  util_registration::internal::GetAliasRegistry<ModelConfig>().GetAliases(&aliases);
  // A single linked model wins whatever `name` says, so "PFFspeed_704" resolves to "Speed" when
  // only "Speed" is linked. With nothing linked, the search below fails and the error's list is
  // empty.
  if (aliases.size() == 1) return aliases[0];
  if (std::find(aliases.begin(), aliases.end(), name) != aliases.end()) {
    return std::string(name);
  }
  return util::InvalidArgumentError(
      absl::StrCat("Must specify model name in detector/tracker constructor. ",
                   "Linked models: ", absl::StrJoin(aliases, ", ")));
}

}  // namespace tsn
}  // namespace human_sensing
