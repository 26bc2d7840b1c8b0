// Built-in model configurations by name.
//
// A staged detector or a tracker can be built from a model name instead of a
// configuration: an alias registry maps public model names to registered
// names, and a registry of ModelConfig factories holds one configuration per
// registered name, as serialized bytes in web-safe Base64. The kit links one,
// its own tracker configuration "MFTspeed_204" (see tracker.cc); each linked
// one registers its factory with ModelConfigRegisterer and its model name
// with the alias registry of ModelConfig:
//
//   util_registration::internal::RegisterStatically<ModelConfigRegisterer>(
//       "PFFspeed_704_config", __FILE__,
//       &ModelConfigRegisterer::Create<PffSpeed704Config>);
//   util_registration::internal::GetAliasRegistry<ModelConfig>().Insert(
//       "PFFspeed_704", "PFFspeed_704_config", __FILE__);
#ifndef VISION_HUMAN_SENSING_TSN_MODEL_CONFIG_H_
#define VISION_HUMAN_SENSING_TSN_MODEL_CONFIG_H_

#include <string>

#include "absl/strings/string_view.h"
#include "google/protobuf/message_lite.h"
#include "util/registration/registry.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace human_sensing {
namespace tsn {

// One built-in configuration.
class ModelConfig {
 public:
  virtual ~ModelConfig() = default;
  // The configuration message, serialized and encoded in web-safe Base64
  // (RFC 4648 URL-safe alphabet), NUL-terminated. The text must outlive the
  // object, as a static string does.
  virtual const char* Data() const = 0;
};

using ModelConfigRegisterer = util_registration::ClassRegisterer<ModelConfig>;

// The Data() text of the configuration that model `name` stands for.
// NOT_FOUND "Invalid model name <name>" when the name is not defined;
// INTERNAL when it names no registered configuration.
util::StatusOr<const char*> GetModelConfig(absl::string_view name);

// The configuration of model `name` decoded and parsed into `out` (a
// DetectorProto or a TrackerProto). Fails as above, and with
// INVALID_ARGUMENT when the text is not web-safe Base64 or its bytes do not
// parse as `out`'s message.
util::Status GetModelConfig(absl::string_view name,
                            google::protobuf::MessageLite* out);

// The model a constructor without a model name uses: the only linked model
// whatever `name` says, else `name` when it is linked. Otherwise
// INVALID_ARGUMENT "Must specify model name in detector/tracker constructor.
// Linked models: " followed by the linked names joined with ", ".
util::StatusOr<std::string> GetDefaultOrUniqueModel(absl::string_view name);

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_MODEL_CONFIG_H_
