/*
 * Exercises name resolution against the process-wide registries. Test factories return fixed
 * texts: a valid DetectorProto, text that is not Base64, and Base64 of bytes that do not parse.
 * Aliases link them one at a time, and each step checks the resulting configuration or error
 * through GetDefaultOrUniqueModel, GetModelConfig and Detector::Create. A second test registers a
 * DrovelInterface factory and creates it from a net and a variant.
 */
#include "vision/human_sensing/tsn/model_config.h"

#include <string>

#include "absl/strings/escaping.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/detector.h"
#include "vision/human_sensing/tsn/drovel_interface.h"

namespace human_sensing {
namespace tsn {
namespace model_config_test {
namespace {

using ::testing::HasSubstr;
using util_registration::internal::GetAliasRegistry;
using util_registration::internal::RegisterStatically;

// Configuration texts live as long as the process, as built-in ones do.
std::string* Text(const std::string& bytes) {
  return new std::string(absl::WebSafeBase64Escape(bytes));
}

class SpeedConfig : public ModelConfig {
 public:
  const char* Data() const override {
    // The function-local static is built once, on the first call, so every instance returns the
    // same pointer. scales_per_octave 3 is the marker that later checks look for.
    static const std::string* text = [] {
      DetectorProto config;
      config.set_scales_per_octave(3);
      return Text(config.SerializeAsString());
    }();
    return text->c_str();
  }
};

class NotBase64Config : public ModelConfig {
 public:
  // '*' is outside the web-safe Base64 alphabet, so decoding fails before any parsing.
  const char* Data() const override { return "not*base64"; }
};

class NotAMessageConfig : public ModelConfig {
 public:
  const char* Data() const override {
    // This is valid Base64, so decoding succeeds, but the test expects the decoded bytes to fail
    // parsing as a DetectorProto.
    static const std::string* text = Text("\xff\xff");
    return text->c_str();
  }
};

// A DrovelInterface with nothing overridden, enough to tell which factory built an object.
class Net : public DrovelInterface {};

// Links public model name `alias` to registered name `name` in the ModelConfig alias registry.
void Link(const char* alias, const char* name) {
  GetAliasRegistry<ModelConfig>().Insert(alias, name, __FILE__);
}

// Registrations are process-wide, so the steps run in one test, each adding
// to what the previous one linked.
TEST(ModelConfigTest, NamesResolveThroughAliasesAndRegistrations) {
  // Nothing linked: the name-based constructors cannot work.
  auto unique = GetDefaultOrUniqueModel("PFFspeed_704");
  ASSERT_FALSE(unique.ok());
  // With nothing linked, the list after "Linked models: " is empty.
  EXPECT_EQ(unique.status().message(),
            "Must specify model name in detector/tracker constructor. Linked models: ");
  // The detector's name-based constructor reports the same refusal.
  auto detector = Detector::Create("");
  ASSERT_FALSE(detector.ok());
  EXPECT_THAT(std::string(detector.status().message()), HasSubstr("Must specify model name"));
  auto text = GetModelConfig("PFFspeed_704");
  ASSERT_FALSE(text.ok());
  // An unknown alias is NOT_FOUND, unlike an alias of an unregistered name further on.
  EXPECT_EQ(text.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(text.status().message(), "Invalid model name PFFspeed_704");

  // One linked configuration serves every name.
  RegisterStatically<ModelConfigRegisterer>("speed_config", __FILE__,
                                            &ModelConfigRegisterer::Create<SpeedConfig>);
  Link("Speed", "speed_config");
  // With one model linked, any name resolves to it, even a name that is not linked.
  ASSERT_TRUE(GetDefaultOrUniqueModel("PFFspeed_704").ok());
  EXPECT_EQ(*GetDefaultOrUniqueModel("PFFspeed_704"), "Speed");
  DetectorProto config;
  ASSERT_TRUE(GetModelConfig("Speed", &config).ok());
  EXPECT_EQ(config.scales_per_octave(), 3);
  // An empty name now picks up the single linked configuration.
  detector = Detector::Create("");
  ASSERT_TRUE(detector.ok()) << detector.status();
  EXPECT_EQ((*detector)->config().scales_per_octave(), 3);

  // An alias of nothing registered, text that is not Base64, and Base64 of
  // bytes that are not a message.
  Link("Missing", "missing_config");
  text = GetModelConfig("Missing");
  ASSERT_FALSE(text.ok());
  // The alias exists but names no factory, which gives INTERNAL with the condition text as the
  // whole message.
  EXPECT_EQ(text.status().code(), absl::StatusCode::kInternal);
  EXPECT_EQ(text.status().message(), "ModelConfigRegisterer::IsValidName(name)");
  RegisterStatically<ModelConfigRegisterer>("bad_text", __FILE__,
                                            &ModelConfigRegisterer::Create<NotBase64Config>);
  Link("BadText", "bad_text");
  util::Status status = GetModelConfig("BadText", &config);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(status.message()), HasSubstr("absl::WebSafeBase64Unescape"));
  RegisterStatically<ModelConfigRegisterer>(
      "bad_bytes", __FILE__, &ModelConfigRegisterer::Create<NotAMessageConfig>);
  Link("BadBytes", "bad_bytes");
  status = GetModelConfig("BadBytes", &config);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  // The type in the message comes from `config`, the DetectorProto passed as `out`.
  EXPECT_THAT(std::string(status.message()), HasSubstr("human_sensing.tsn.DetectorProto"));
  // The detector constructor propagates the parse failure.
  EXPECT_FALSE(Detector::Create("BadBytes").ok());

  // Several linked models: a linked name is kept, others are refused with
  // the list.
  EXPECT_EQ(*GetDefaultOrUniqueModel("Speed"), "Speed");
  // Four models are now linked and "" is none of them. The list is sorted, not in link order.
  unique = GetDefaultOrUniqueModel("");
  ASSERT_FALSE(unique.ok());
  EXPECT_EQ(unique.status().message(),
            "Must specify model name in detector/tracker constructor. Linked models: "
            "BadBytes, BadText, Missing, Speed");
}

TEST(DrovelInterfaceTest, CreatedByNetAndVariant) {
  auto missing = CreateDrovelInterface("pff", "704");
  ASSERT_FALSE(missing.ok());
  // The net name is the net and the variant joined with '_'.
  EXPECT_EQ(missing.status().message(), "Invalid net name pff_704");

  RegisterStatically<DrovelInterfaceRegisterer>("pff_net", __FILE__,
                                                &DrovelInterfaceRegisterer::Create<Net>);
  // The alias "pff_704" matches the net-and-variant name the lookup forms.
  GetAliasRegistry<DrovelInterface>().Insert("pff_704", "pff_net", __FILE__);
  auto net = CreateDrovelInterface("pff", "704");
  ASSERT_TRUE(net.ok()) << net.status();
  // The dynamic_cast confirms that the Net factory produced the object.
  EXPECT_NE(dynamic_cast<Net*>(net->get()), nullptr);
}

}  // namespace
}  // namespace model_config_test
}  // namespace tsn
}  // namespace human_sensing
