/*
 * Checks generated protocol buffer classes of the acceleration namespace against behaviour callers
 * depend on: fields with non-zero declared defaults read as those defaults without being present,
 * Clear brings them back, serialized bytes match the wire format exactly, values and fields a
 * message does not declare are kept and written back, MergeFrom and CopyFrom treat nested and
 * repeated fields as protobuf defines, and the generated enum Name and Parse helpers map values
 * and text both ways.
 */
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace acceleration {
namespace {

using namespace std::string_literals;

TEST(AccelerationTest, NonZeroDefaultsReadWithoutPresence) {
  TFLiteSettings settings;
  EXPECT_EQ(settings.max_delegated_partitions(), -1);
  EXPECT_EQ(settings.delegate(), DELEGATE_NONE);
  EXPECT_FALSE(settings.has_cpu_settings());
  EXPECT_FALSE(settings.has_fallback_settings());
  // Defaults are not stored, so a message with nothing set serializes to no bytes.
  EXPECT_EQ(settings.SerializeAsString(), "");

  // Reading through absent sub-messages creates none of them.
  Acceleration acceleration;
  // Getters on an absent sub-message return its default instance, so chained reads see -1 without
  // making tflite_settings present.
  EXPECT_EQ(acceleration.tflite_settings().cpu_settings().num_threads(), -1);
  EXPECT_FALSE(acceleration.has_tflite_settings());
  EXPECT_EQ(acceleration.SerializeAsString(), "");

  HangDetectionSettings hang;
  EXPECT_EQ(hang.crash_trigger_percentage(), 100);
  EXPECT_EQ(hang.behaviour(), HANG_DETECTION_DEFAULT);
  EXPECT_EQ(hang.SerializeAsString(), "");
  hang.set_crash_trigger_percentage(100);
  // Presence is what counts: setting the default value 100 explicitly makes the field present, and
  // it is written as a tag and a varint.
  EXPECT_EQ(hang.SerializeAsString(), "\x10\x64"s);

  QuorvaneVelkorSettings quorvane;
  EXPECT_EQ(quorvane.log_verbosity(), -1);
  EXPECT_TRUE(quorvane.delegate_should_manage_cache_for_inputs());
  EXPECT_TRUE(quorvane.delegate_should_manage_cache_for_outputs());
  EXPECT_EQ(quorvane.SerializeAsString(), "");

  EXPECT_TRUE(GPUDelegateSettings().enable_quantized_inference());
  EXPECT_EQ(CoreMLDelegateSettings().min_nodes_per_partition(), 2);
  EXPECT_EQ(VelkorDelegateSettings().inference_priority(), -1);
  EXPECT_EQ(TamrelDelegateSettings().performance(), TamrelDelegateSettings::MAXIMUM);
}

TEST(AccelerationTest, ClearRestoresNonZeroDefaults) {
  TFLiteSettings settings;
  // Each nested setting is moved off its non-zero default so the checks after Clear show the
  // defaults coming back.
  settings.set_max_delegated_partitions(0);
  settings.mutable_cpu_settings()->set_num_threads(4);
  settings.mutable_gpu_settings()->set_enable_quantized_inference(false);
  settings.mutable_coreml_settings()->set_min_nodes_per_partition(0);
  settings.mutable_tamrel_settings()->set_performance(TamrelDelegateSettings::LOW);
  settings.mutable_velkor_settings()->set_inference_priority(0);
  settings.mutable_quorvane_velkor_settings()->set_log_verbosity(0);
  settings.mutable_quorvane_velkor_settings()->set_delegate_should_manage_cache_for_inputs(false);
  settings.mutable_compilation_hang_detection_settings()->set_crash_trigger_percentage(0);

  GPUDelegateSettings* gpu = settings.mutable_gpu_settings();
  gpu->Clear();
  // Clearing a sub-message through its mutable pointer resets the value to its declared default
  // and drops its presence.
  EXPECT_TRUE(gpu->enable_quantized_inference());
  EXPECT_FALSE(gpu->has_enable_quantized_inference());

  settings.Clear();
  EXPECT_EQ(settings.max_delegated_partitions(), -1);
  EXPECT_EQ(settings.cpu_settings().num_threads(), -1);
  EXPECT_EQ(settings.coreml_settings().min_nodes_per_partition(), 2);
  EXPECT_EQ(settings.tamrel_settings().performance(), TamrelDelegateSettings::MAXIMUM);
  EXPECT_EQ(settings.velkor_settings().inference_priority(), -1);
  EXPECT_EQ(settings.quorvane_velkor_settings().log_verbosity(), -1);
  EXPECT_TRUE(settings.quorvane_velkor_settings().delegate_should_manage_cache_for_inputs());
  EXPECT_EQ(settings.compilation_hang_detection_settings().crash_trigger_percentage(), 100);
  // Clear on the parent drops every sub-message as well, so reads go through default instances and
  // nothing is serialized.
  EXPECT_FALSE(settings.has_cpu_settings());
  EXPECT_EQ(settings.SerializeAsString(), "");
}

TEST(AccelerationTest, WireBytes) {
  struct Case {
    const char* what;
    std::string actual;
    std::string expected;
  };
  TFLiteSettings no_default_delegates;
  no_default_delegates.set_disable_default_delegates(true);
  CPUSettings unset_threads;
  unset_threads.set_num_threads(-1);
  FallbackSettings fallback;
  fallback.set_allow_automatic_fallback_on_execution_error(true);
  fallback.set_allow_automatic_fallback_on_compilation_error(false);
  HangDetectionSettings hang;
  hang.set_timeout_ms(1000);
  hang.set_behaviour(HANG_DETECTION_LOG_ONLY);
  VelkorDelegateSettings clusters;
  clusters.add_hardware_cluster_ids(1);
  clusters.add_hardware_cluster_ids(300);
  VelkorDelegateSettings no_clusters;
  System system;
  system.add_texts_3("");
  system.add_texts_3("a");
  Acceleration acceleration;
  acceleration.mutable_inference_to_use_for()->mutable_model_identifier()->set_model_id("m");
  acceleration.set_preference(LOW_POWER);

  // Expected bytes follow the protobuf wire format: each field starts with a varint tag of field
  // number * 8 + wire type, so field 16 needs a two-byte tag, and a negative int32 is
  // sign-extended to 64 bits and takes ten varint bytes. Fields are written in field-number order,
  // not in the order they were set, as the hang detection case shows.
  const Case cases[] = {
      {"two-byte tag of field 16", no_default_delegates.SerializeAsString(), "\x80\x01\x01"s},
      {"negative int32 takes ten bytes", unset_threads.SerializeAsString(),
       "\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"s},
      {"fallback fields 5 and 6", fallback.SerializeAsString(), "\x28\x00\x30\x01"s},
      {"behaviour, then timeout in field 3", hang.SerializeAsString(), "\x08\x02\x18\xE8\x07"s},
      {"packed cluster ids", clusters.SerializeAsString(), "\x42\x03\x01\xAC\x02"s},
      {"no cluster ids, nothing written", no_clusters.SerializeAsString(), ""s},
      {"empty string element is a zero-length record", system.SerializeAsString(),
       "\x1A\x00\x1A\x01\x61"s},
      {"nested messages in field order", acceleration.SerializeAsString(),
       "\x08\x02\x1A\x05\x12\x03\x12\x01m"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.actual, c.expected);
  }

  VelkorDelegateSettings unpacked;
  // A parser must also accept repeated scalars in unpacked form; the same values come back, and
  // writing uses the packed form with one length-delimited record.
  ASSERT_TRUE(unpacked.ParseFromString("\x40\x01\x40\xAC\x02"s));
  ASSERT_EQ(unpacked.hardware_cluster_ids_size(), 2);
  EXPECT_EQ(unpacked.hardware_cluster_ids(0), 1);
  EXPECT_EQ(unpacked.hardware_cluster_ids(1), 300);
  EXPECT_EQ(unpacked.SerializeAsString(), "\x42\x03\x01\xAC\x02"s);
}

// Each case is wire data that the message keeps as unknown fields: the field
// it names stays absent and the bytes are written back unchanged.
TEST(AccelerationTest, UnknownDataSurvivesRoundTrip) {
  struct Case {
    const char* what;
    // Each case parses the bytes, checks that the named field reads as absent, and returns the
    // reserialized bytes for comparison with the input.
    bool (*parse_and_check)(const std::string& bytes, std::string* out);
    std::string bytes;
  };
  const Case cases[] = {
      {"delegate 10",
       [](const std::string& bytes, std::string* out) {
         TFLiteSettings m;
         // An enum number outside the declared set is not stored in the field; it goes to the
         // unknown fields, which is why has_delegate stays false.
         bool ok = m.ParseFromString(bytes) && !m.has_delegate();
         *out = m.SerializeAsString();
         return ok;
       },
       "\x08\x0A"s},
      {"xnnpack flags 5, a combination that is not declared",
       [](const std::string& bytes, std::string* out) {
         XNNPackSettings m;
         bool ok = m.ParseFromString(bytes) && !m.has_flags();
         *out = m.SerializeAsString();
         return ok;
       },
       "\x10\x05"s},
      {"tamrel performance 5",
       [](const std::string& bytes, std::string* out) {
         TamrelDelegateSettings m;
         bool ok = m.ParseFromString(bytes) && !m.has_performance() &&
                   m.performance() == TamrelDelegateSettings::MAXIMUM;
         *out = m.SerializeAsString();
         return ok;
       },
       "\x10\x05"s},
      {"gpu inference preference 2",
       [](const std::string& bytes, std::string* out) {
         GPUDelegateSettings m;
         bool ok = m.ParseFromString(bytes) && !m.has_inference_preference();
         *out = m.SerializeAsString();
         return ok;
       },
       "\x10\x02"s},
      {"acceleration field 4",
       [](const std::string& bytes, std::string* out) {
         Acceleration m;
         // The known preference is read normally while the undeclared field 4 is carried along as
         // unknown data.
         bool ok = m.ParseFromString(bytes) && m.preference() == LOW_LATENCY;
         *out = m.SerializeAsString();
         return ok;
       },
       "\x08\x01\x20\x07"s},
      {"fallback fields 1 to 4",
       [](const std::string& bytes, std::string* out) {
         FallbackSettings m;
         bool ok = m.ParseFromString(bytes) &&
                   !m.has_allow_automatic_fallback_on_compilation_error();
         *out = m.SerializeAsString();
         return ok;
       },
       "\x08\x01\x20\x01"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string written;
    EXPECT_TRUE(c.parse_and_check(c.bytes, &written));
    // Unknown data is written back byte for byte, so a message passing through code built against
    // fewer fields keeps them.
    EXPECT_EQ(written, c.bytes);
  }

  XNNPackSettings xnnpack;
  ASSERT_TRUE(xnnpack.ParseFromString("\x10\x04"s));
  // A declared flag value such as 4 parses into the field as usual, unlike the undeclared
  // combination 5 above.
  EXPECT_EQ(xnnpack.flags(), TFLITE_XNNPACK_DELEGATE_FLAG_FORCE_FP16);
}

TEST(AccelerationTest, SystemWritesUnknownFieldLast) {
  System system;
  ASSERT_TRUE(system.ParseFromString("\x50\x02\x2A\x01x\x0A\x01y"s));
  EXPECT_EQ(system.text_1(), "y");
  EXPECT_EQ(system.number_10(), 2);
  // Known fields are written first in field-number order and unknown field data follows, so the
  // output order differs from the input.
  EXPECT_EQ(system.SerializeAsString(), "\x0A\x01y\x50\x02\x2A\x01x"s);
}

TEST(AccelerationTest, MergeRecursesAndAppends) {
  TFLiteSettings into;
  into.mutable_compilation_hang_detection_settings()->set_behaviour(HANG_DETECTION_CRASH_PROCESS);
  TFLiteSettings from;
  from.mutable_compilation_hang_detection_settings()->set_timeout_ms(15000);
  into.MergeFrom(from);
  // MergeFrom merges singular sub-messages field by field: the behaviour already set is kept and
  // the source's timeout is added.
  EXPECT_EQ(into.compilation_hang_detection_settings().behaviour(), HANG_DETECTION_CRASH_PROCESS);
  EXPECT_EQ(into.compilation_hang_detection_settings().timeout_ms(), 15000);

  MinibenchmarkSettings three;
  for (Delegate delegate : {GPU, XNNPACK, QUELNET}) {
    three.add_tflite_settings()->set_delegate(delegate);
  }
  MinibenchmarkSettings copy;
  copy.add_tflite_settings();
  copy.CopyFrom(three);
  // CopyFrom clears before merging, so the one element already present is dropped, leaving 3.
  ASSERT_EQ(copy.tflite_settings_size(), 3);
  EXPECT_EQ(copy.tflite_settings(2).delegate(), QUELNET);
  copy.MergeFrom(three);
  ASSERT_EQ(copy.tflite_settings_size(), 6);
  // MergeFrom appends repeated elements, giving 6 with the source's first element at index 3.
  EXPECT_EQ(copy.tflite_settings(3).delegate(), GPU);
}

TEST(AccelerationTest, AllowlistRoundTrip) {
  Allowlist allowlist;
  AllowlistEntry* entry = allowlist.add_entries();
  entry->mutable_inference_to_use_for()->set_model_namespace("faces");
  entry->add_systems()->add_quelnet_devices()->set_number_3(3);
  Acceleration* acceleration = entry->add_accelerations();
  acceleration->mutable_tflite_settings()->set_delegate(GPU);
  acceleration->mutable_minibenchmark_settings()->add_tflite_settings()->mutable_xnnpack_settings()->set_text_3("t");

  Allowlist parsed;
  ASSERT_TRUE(parsed.ParseFromString(allowlist.SerializeAsString()));
  ASSERT_EQ(parsed.entries_size(), 1);
  EXPECT_EQ(parsed.entries(0).accelerations(0).tflite_settings().delegate(), GPU);
  EXPECT_EQ(parsed.entries(0).systems(0).quelnet_devices(0).number_3(), 3);
  EXPECT_EQ(parsed.entries(0).accelerations(0).minibenchmark_settings().tflite_settings(0)
                .xnnpack_settings().text_3(), "t");
  // Reserializing the parsed message reproduces the original bytes, so nesting several levels deep
  // loses nothing.
  EXPECT_EQ(parsed.SerializeAsString(), allowlist.SerializeAsString());
}

TEST(AccelerationTest, EnumNames) {
  EXPECT_EQ(Delegate_Name(4), "VELKOR");
  // Name returns an empty string for a value the enum does not declare; 5 for the XNNPack flags is
  // such a value.
  EXPECT_EQ(Delegate_Name(12), "");
  EXPECT_EQ(ExecutionPreference_Name(0), "ANY_EXECUTION_PREFERENCE");
  EXPECT_EQ(VelkorDelegatePowerState_Name(1), "KESH_CORE_OFF");
  EXPECT_EQ(VelkorDelegateSettings_QosClass_Name(2), "REALTIME");
  EXPECT_EQ(XNNPackFlags_Name(128), "TFLITE_XNNPACK_DELEGATE_FLAG_ENABLE_SUBGRAPH_RESHAPING");
  EXPECT_EQ(XNNPackFlags_Name(5), "");
  EXPECT_EQ(HangDetectionBehaviour_Name(4), "HANG_DETECTION_ABANDON_THREAD");

  Delegate delegate = DELEGATE_NONE;
  EXPECT_TRUE(Delegate_Parse("XNNPACK", &delegate));
  EXPECT_EQ(delegate, 6);
  EXPECT_FALSE(Delegate_Parse("xnnpack", &delegate));
  // Parse matches names case-sensitively and leaves the output untouched when it fails.
  EXPECT_EQ(delegate, XNNPACK);

  ExecutionPreference preference = FORCE_CPU;
  EXPECT_TRUE(ExecutionPreference_Parse("NO_EXECUTION_PREFERENCE", &preference));
  // NO_EXECUTION_PREFERENCE parses to 0, the same value for which Name gave
  // ANY_EXECUTION_PREFERENCE, so one value carries two names.
  EXPECT_EQ(preference, 0);

  TamrelDelegateSettings_Performance performance = TamrelDelegateSettings::HIGH;
  EXPECT_TRUE(TamrelDelegateSettings_Performance_Parse("UNDEFINED", &performance));
  EXPECT_EQ(performance, TamrelDelegateSettings::UNDEFINED);
}

}  // namespace
}  // namespace acceleration
