/*
 * Tests the conversion by converting Acceleration messages, finishing the buffer and reading the
 * tables back. Converted owns one builder per case: it finishes the unfinished root the converter
 * returns, verifies the whole buffer and serves the root through operator->. Stored separates a
 * field written into a table from one only read back as its schema default. The cases cover an
 * empty message, the enum mappings, fields that carry over or are dropped, and when optional
 * strings, vectors and child tables are present. A final case makes two conversions into one
 * builder.
 */
#include "intelligence/mobile_acceleration/support_library/tflite_settings_conversion.h"

#include <string>

#include "flatbuffers/flatbuffers.h"
#include "gtest/gtest.h"

namespace acceleration {
namespace {

// Whether a field is stored in the table (not merely read as its default).
template <typename T>
bool Stored(const T* table, flatbuffers::voffset_t field) {
  // CheckField is true when the vtable has a nonzero slot for the field. By default the builder
  // skips scalars equal to their default, so false means the value read is the schema default.
  return reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

// Converts and finishes, so that the result can also be verified.
class Converted {
 public:
  explicit Converted(const Acceleration& acceleration) {
    // The converter returns a pointer, not an offset, so the constructor turns it back into one
    // for Finish.
    const tflite::ComputeSettings* unfinished =
        AccelerationProtoToTfliteFlatbuffer(&builder_, acceleration);
    // Offsets count from the end of the buffer, which grows downwards.
    const auto offset = static_cast<flatbuffers::uoffset_t>(
        builder_.GetSize() - (reinterpret_cast<const uint8_t*>(unfinished) -
                              builder_.GetCurrentBufferPointer()));
    // Example: with size 200 and the table 40 bytes past the current buffer pointer, the offset is
    // 160, the table's distance from the end.
    builder_.Finish(flatbuffers::Offset<tflite::ComputeSettings>(offset));
    // The verifier checks every offset and size in the finished buffer; nullptr skips the file
    // identifier check.
    flatbuffers::Verifier verifier(builder_.GetBufferPointer(),
                                   builder_.GetSize());
    EXPECT_TRUE(verifier.VerifyBuffer<tflite::ComputeSettings>(nullptr));
  }
  // Reads the root from the finished buffer, so the checks see what a reader of the buffer would
  // see.
  const tflite::ComputeSettings* operator->() const {
    return flatbuffers::GetRoot<tflite::ComputeSettings>(
        builder_.GetBufferPointer());
  }
  const tflite::TFLiteSettings* tflite() const {
    return (*this)->tflite_settings();
  }

 private:
  // 1024 is only the starting size; the builder grows as needed.
  flatbuffers::FlatBufferBuilder builder_{1024};
};

// An empty message still yields every table and string that the converter always writes, filled
// with message defaults.
TEST(TfliteSettingsConversionTest, EmptyAcceleration) {
  const Converted settings{Acceleration()};
  // The unset preference goes through OneToThreeOrZero and becomes ANY.
  EXPECT_EQ(settings->preference(), tflite::ExecutionPreference::ANY);
  ASSERT_NE(settings->model_namespace_for_statistics(), nullptr);
  ASSERT_NE(settings->model_identifier_for_statistics(), nullptr);
  EXPECT_EQ(settings->model_namespace_for_statistics()->str(), "");
  EXPECT_EQ(settings->model_identifier_for_statistics()->str(), "");
  EXPECT_EQ(settings->settings_to_test_locally(), nullptr);

  const tflite::TFLiteSettings* tflite = settings.tflite();
  ASSERT_NE(tflite, nullptr);
  EXPECT_EQ(tflite->delegate(), tflite::Delegate::NONE);
  // NONE equals the table default, so the delegate field is not stored.
  EXPECT_FALSE(Stored(tflite, tflite::TFLiteSettings::VT_DELEGATE));
  EXPECT_EQ(tflite->max_delegated_partitions(), -1);
  // -1 is written into the table, so it is not the schema default.
  EXPECT_TRUE(Stored(tflite, tflite::TFLiteSettings::VT_MAX_DELEGATED_PARTITIONS));
  // The twelve per-delegate tables, present; Arm NN and MediaTek absent.
  EXPECT_NE(tflite->quelnet_settings(), nullptr);
  EXPECT_NE(tflite->gpu_settings(), nullptr);
  EXPECT_NE(tflite->hexagon_settings(), nullptr);
  EXPECT_NE(tflite->xnnpack_settings(), nullptr);
  EXPECT_NE(tflite->coreml_settings(), nullptr);
  EXPECT_NE(tflite->cpu_settings(), nullptr);
  EXPECT_NE(tflite->velkor_settings(), nullptr);
  EXPECT_NE(tflite->tamrel_settings(), nullptr);
  EXPECT_NE(tflite->fallback_settings(), nullptr);
  EXPECT_NE(tflite->stable_delegate_loader_settings(), nullptr);
  EXPECT_NE(tflite->quorvane_velkor_settings(), nullptr);
  EXPECT_NE(tflite->compilation_caching_settings(), nullptr);
  // The converter passes no offsets for these two fields, so both are absent.
  EXPECT_EQ(tflite->armnn_settings(), nullptr);
  EXPECT_EQ(tflite->mtk_neuron_settings(), nullptr);

  EXPECT_EQ(tflite->tamrel_settings()->performance(),
            tflite::TamrelSettings_::Performance::MAXIMUM);
  // Stored, so MAXIMUM comes from the message default rather than the table default.
  EXPECT_TRUE(Stored(tflite->tamrel_settings(),
                     tflite::TamrelSettings::VT_PERFORMANCE));
  // true here comes from the message default, copied across.
  EXPECT_TRUE(tflite->gpu_settings()->enable_quantized_inference());
  EXPECT_EQ(tflite->cpu_settings()->num_threads(), -1);
  // num_threads reads -1 yet is not stored, so -1 is the table default.
  EXPECT_FALSE(Stored(tflite->cpu_settings(), tflite::CPUSettings::VT_NUM_THREADS));
  EXPECT_EQ(tflite->coreml_settings()->min_nodes_per_partition(), 2);
  // Strings present and empty.
  ASSERT_NE(tflite->quelnet_settings()->accelerator_name(), nullptr);
  // Strings that are always written read back as present and empty.
  EXPECT_EQ(tflite->quelnet_settings()->accelerator_name()->str(), "");
  ASSERT_NE(tflite->tamrel_settings()->device(), nullptr);
  ASSERT_NE(tflite->quorvane_velkor_settings()->model_identifier(), nullptr);
  // The converter never writes this field.
  EXPECT_EQ(tflite->xnnpack_settings()->weight_cache_file_path(), nullptr);
}

// Checks each enum converter against fixed numbers, including values outside its range.
TEST(TfliteSettingsConversionTest, EnumTables) {
  struct DelegateCase {
    int proto;
    tflite::Delegate flatbuffer;
  };
  // Covers every table entry plus 0, 10 and -1, the three inputs the range check sends to NONE.
  for (const DelegateCase& c :
       {DelegateCase{0, tflite::Delegate::NONE},
        {1, tflite::Delegate::QUELNET},
        {2, tflite::Delegate::GPU},
        {3, tflite::Delegate::HEXAGON},
        {4, tflite::Delegate::VELKOR},
        {5, tflite::Delegate::VELKOR_TAMREL},
        {6, tflite::Delegate::XNNPACK},
        {7, tflite::Delegate::CORE_ML},
        {8, tflite::Delegate::ARMNN},
        {9, tflite::Delegate::MTK_NEURON},
        {10, tflite::Delegate::NONE},
        {-1, tflite::Delegate::NONE}}) {
    EXPECT_EQ(ConvertDelegate(static_cast<Delegate>(c.proto)), c.flatbuffer)
        << c.proto;
  }
  // XNNPACK 6 -> 4 and VELKOR 4 -> 5 as numbers.
  EXPECT_EQ(static_cast<int>(ConvertDelegate(XNNPACK)), 4);
  EXPECT_EQ(static_cast<int>(ConvertDelegate(VELKOR)), 5);
  // Each of these is outside 1..3, so it becomes 0: ANY for the execution preference and 0 for the
  // Quelnet priority.
  for (int value : {-1, 0, 4, 7}) {
    EXPECT_EQ(ConvertExecutionPreference(static_cast<ExecutionPreference>(value)),
              tflite::ExecutionPreference::ANY)
        << value;
    EXPECT_EQ(static_cast<int>(ConvertQuelnetExecutionPriority(
                  static_cast<QuelnetExecutionPriority>(value))),
              0);
  }
  EXPECT_EQ(ConvertExecutionPreference(FORCE_CPU),
            tflite::ExecutionPreference::FORCE_CPU);
  // 3 is the top of the 1..3 range, so it passes unchanged.
  EXPECT_EQ(static_cast<int>(ConvertQuelnetExecutionPreference(
                QUELNET_EXECUTION_PREFERENCE_SUSTAINED_SPEED)),
            3);
  EXPECT_EQ(static_cast<int>(ConvertGPUInferenceUsage(
                GPU_INFERENCE_PREFERENCE_SUSTAINED_SPEED)),
            1);
  // 5 is not SUSTAINED_SPEED, so it takes the other branch and becomes numeric 0.
  EXPECT_EQ(static_cast<int>(ConvertGPUInferenceUsage(
                static_cast<GPUInferenceUsage>(5))),
            0);
}

// Sets many fields, including some the converter never reads, and checks which ones arrive.
TEST(TfliteSettingsConversionTest, FieldsCarryOver) {
  Acceleration acceleration;
  acceleration.set_preference(LOW_POWER);
  acceleration.mutable_inference_to_use_for()->set_model_namespace("faces");
  acceleration.mutable_inference_to_use_for()
      ->mutable_model_identifier()
      ->set_model_id("fssd");
  // minibenchmark_settings is not read, so settings_to_test_locally stays null below.
  acceleration.mutable_minibenchmark_settings()->add_tflite_settings();
  TFLiteSettings* tflite = acceleration.mutable_tflite_settings();
  tflite->set_delegate(XNNPACK);
  tflite->set_max_delegated_partitions(3);
  tflite->set_disable_default_delegates(true);
  tflite->mutable_xnnpack_settings()->set_num_threads(2);
  tflite->mutable_xnnpack_settings()->set_flags(TFLITE_XNNPACK_DELEGATE_FLAG_QU8);
  // text_3 here, and flag_7 and the Hexagon instance count below, are not read by the converter.
  tflite->mutable_xnnpack_settings()->set_text_3("not forwarded");
  QuelnetDelegateSettings* quelnet = tflite->mutable_quelnet_settings();
  quelnet->set_accelerator_name("npu");
  quelnet->set_flag_7(true);
  // A value above 32 bits checks that the handle keeps all 64 bits.
  quelnet->set_support_library_handle(int64_t{1} << 40);
  quelnet->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_execution_error(true);
  tflite->mutable_hexagon_settings()->set_no_of_hexagon_instances_to_cache(4);
  tflite->mutable_gpu_settings()->set_inference_preference(
      GPU_INFERENCE_PREFERENCE_SUSTAINED_SPEED);
  tflite->mutable_gpu_settings()->set_enable_quantized_inference(false);
  tflite->mutable_coreml_settings()->set_enabled_devices(
      CoreMLDelegateSettings::DEVICES_WITH_NEURAL_ENGINE);
  tflite->mutable_cpu_settings()->set_num_threads(4);
  tflite->mutable_tamrel_settings()->set_performance(
      TamrelDelegateSettings::LOW);
  tflite->mutable_fallback_settings()
      ->set_allow_automatic_fallback_on_compilation_error(true);
  tflite->mutable_stable_delegate_loader_settings()->set_delegate_path(
      "/lib/x.so");
  tflite->mutable_compilation_caching_settings()->set_cache_dir("/cache");
  // 3 lies inside 1..3, so OneToThreeOrZero keeps it.
  tflite->mutable_quorvane_velkor_settings()->set_priority(
      static_cast<QuorvaneVelkorSettings::Priority>(3));
  tflite->mutable_quorvane_velkor_settings()
      ->set_delegate_should_manage_cache_for_outputs(false);

  const Converted settings(acceleration);
  EXPECT_EQ(settings->preference(), tflite::ExecutionPreference::LOW_POWER);
  EXPECT_EQ(settings->model_namespace_for_statistics()->str(), "faces");
  EXPECT_EQ(settings->model_identifier_for_statistics()->str(), "fssd");
  EXPECT_EQ(settings->settings_to_test_locally(), nullptr);
  const tflite::TFLiteSettings* out = settings.tflite();
  EXPECT_EQ(out->delegate(), tflite::Delegate::XNNPACK);
  EXPECT_EQ(out->max_delegated_partitions(), 3);
  EXPECT_TRUE(out->disable_default_delegates());
  EXPECT_EQ(out->xnnpack_settings()->num_threads(), 2);
  EXPECT_EQ(out->xnnpack_settings()->flags(),
            tflite::XNNPackFlags::TFLITE_XNNPACK_DELEGATE_FLAG_QU8);
  EXPECT_EQ(out->xnnpack_settings()->weight_cache_file_path(), nullptr);
  EXPECT_EQ(out->quelnet_settings()->accelerator_name()->str(), "npu");
  // The converter always writes this as false.
  EXPECT_FALSE(out->quelnet_settings()->allow_quelnet_cpu_on_ardelis_10_plus());
  EXPECT_EQ(out->quelnet_settings()->support_library_handle(), int64_t{1} << 40);
  EXPECT_TRUE(out->quelnet_settings()
                  ->fallback_settings()
                  ->allow_automatic_fallback_on_execution_error());
  // ConvertHexagonSettings adds no fields, so debug_level is the table default and is not stored.
  EXPECT_EQ(out->hexagon_settings()->debug_level(), 0);
  EXPECT_FALSE(Stored(out->hexagon_settings(),
                      tflite::HexagonSettings::VT_DEBUG_LEVEL));
  EXPECT_EQ(static_cast<int>(out->gpu_settings()->inference_preference()), 1);
  EXPECT_FALSE(out->gpu_settings()->enable_quantized_inference());
  // DEVICES_WITH_NEURAL_ENGINE is the one enabled_devices value mapped across.
  EXPECT_EQ(static_cast<int>(out->coreml_settings()->enabled_devices()), 1);
  EXPECT_EQ(out->cpu_settings()->num_threads(), 4);
  EXPECT_EQ(out->tamrel_settings()->performance(),
            tflite::TamrelSettings_::Performance::LOW);
  EXPECT_TRUE(out->fallback_settings()
                  ->allow_automatic_fallback_on_compilation_error());
  EXPECT_EQ(out->stable_delegate_loader_settings()->delegate_path()->str(),
            "/lib/x.so");
  // delegate_name was never set but is still written, as "".
  EXPECT_EQ(out->stable_delegate_loader_settings()->delegate_name()->str(), "");
  EXPECT_EQ(out->compilation_caching_settings()->cache_dir()->str(), "/cache");
  EXPECT_EQ(static_cast<int>(out->quorvane_velkor_settings()->priority()), 3);
  EXPECT_FALSE(
      out->quorvane_velkor_settings()->delegate_should_manage_cache_for_outputs());
  // This was not set in the message, so the true seen here is the message default carried over.
  EXPECT_TRUE(
      out->quorvane_velkor_settings()->delegate_should_manage_cache_for_inputs());
}

// Checks when optional vectors, strings and child tables are written.
TEST(TfliteSettingsConversionTest, PresenceRules) {
  {
    // Nothing set: no device spec, no power configs, no optional strings;
    // cluster ids present and empty; no extension data.
    const Converted settings{Acceleration()};
    const tflite::VelkorSettings* velkor = settings.tflite()->velkor_settings();
    EXPECT_EQ(velkor->velkor_device_spec(), nullptr);
    EXPECT_EQ(velkor->inactive_power_configs(), nullptr);
    EXPECT_EQ(velkor->model_token(), nullptr);
    EXPECT_EQ(velkor->public_model_id(), nullptr);
    // hardware_cluster_ids is the one vector written even when empty.
    ASSERT_NE(velkor->hardware_cluster_ids(), nullptr);
    EXPECT_EQ(velkor->hardware_cluster_ids()->size(), 0u);
    EXPECT_EQ(velkor->inference_priority(), -1);
    EXPECT_EQ(settings.tflite()->quorvane_velkor_settings()->extension_data(),
              nullptr);
  }
  {
    // Present but empty (made through the mutable accessors).
    Acceleration acceleration;
    VelkorDelegateSettings* velkor =
        acceleration.mutable_tflite_settings()->mutable_velkor_settings();
    // Calling the mutable accessor alone marks the sub-message present, so the device spec table
    // is written, without device paths.
    velkor->mutable_velkor_device_spec();
    // Setting "" marks the field present, so model_token is written as an empty string.
    velkor->set_model_token("");
    velkor->add_hardware_cluster_ids(7);
    velkor->add_hardware_cluster_ids(9);
    VelkorDelegateInactivePowerConfig* config =
        velkor->add_inactive_power_configs();
    config->set_inactive_power_state(READY);
    // A value above 32 bits checks that the timeout keeps all 64 bits.
    config->set_inactive_timeout_us(int64_t{5} << 33);
    // Setting "" marks extension_data present, so it yields a present empty vector.
    acceleration.mutable_tflite_settings()
        ->mutable_quorvane_velkor_settings()
        ->set_extension_data("");
    const Converted settings(acceleration);
    const tflite::VelkorSettings* out = settings.tflite()->velkor_settings();
    ASSERT_NE(out->velkor_device_spec(), nullptr);
    EXPECT_EQ(out->velkor_device_spec()->device_paths(), nullptr);
    ASSERT_NE(out->model_token(), nullptr);
    EXPECT_EQ(out->model_token()->str(), "");
    ASSERT_EQ(out->hardware_cluster_ids()->size(), 2u);
    EXPECT_EQ(out->hardware_cluster_ids()->Get(1), 9);
    ASSERT_EQ(out->inactive_power_configs()->size(), 1u);
    EXPECT_EQ(out->inactive_power_configs()->Get(0)->inactive_power_state(),
              tflite::VelkorPowerState::READY);
    EXPECT_EQ(out->inactive_power_configs()->Get(0)->inactive_timeout_us(),
              int64_t{5} << 33);
    const auto* extension =
        settings.tflite()->quorvane_velkor_settings()->extension_data();
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->size(), 0u);
  }
  {
    Acceleration acceleration;
    VelkorDelegateDeviceSpec* spec = acceleration.mutable_tflite_settings()
                                         ->mutable_velkor_settings()
                                         ->mutable_velkor_device_spec();
    // Two paths give a two-string vector in message order.
    spec->add_device_paths("/dev/a");
    spec->add_device_paths("/dev/b");
    spec->set_num_chips(2);
    // Three bytes with a zero byte in the middle; the size check shows the length comes from the
    // string's size, not from a terminator.
    acceleration.mutable_tflite_settings()
        ->mutable_quorvane_velkor_settings()
        ->set_extension_data(std::string("\x01\x00\xff", 3));
    const Converted settings(acceleration);
    const tflite::VelkorDeviceSpec* out =
        settings.tflite()->velkor_settings()->velkor_device_spec();
    ASSERT_EQ(out->device_paths()->size(), 2u);
    EXPECT_EQ(out->device_paths()->Get(1)->str(), "/dev/b");
    EXPECT_EQ(out->num_chips(), 2);
    const auto* extension =
        settings.tflite()->quorvane_velkor_settings()->extension_data();
    ASSERT_EQ(extension->size(), 3u);
    EXPECT_EQ(extension->Get(2), 0xff);
  }
}

// Two conversions into one builder write two separate ComputeSettings tables, and the second call
// does not clear the first.
TEST(TfliteSettingsConversionTest, TwoCallsWriteTwoCopies) {
  flatbuffers::FlatBufferBuilder builder(1024);
  Acceleration first;
  first.mutable_tflite_settings()->set_delegate(GPU);
  const tflite::ComputeSettings* a =
      AccelerationProtoToTfliteFlatbuffer(&builder, first);
  // a is read before the second call, because the second write can grow the buffer and leave a
  // stale.
  EXPECT_EQ(a->tflite_settings()->delegate(), tflite::Delegate::GPU);
  const size_t size = builder.GetSize();
  Acceleration second;
  second.mutable_tflite_settings()->set_delegate(XNNPACK);
  const tflite::ComputeSettings* b =
      AccelerationProtoToTfliteFlatbuffer(&builder, second);
  // The builder grew, so the second table was appended rather than written over the first.
  EXPECT_GT(builder.GetSize(), size);
  EXPECT_EQ(b->tflite_settings()->delegate(), tflite::Delegate::XNNPACK);
}

}  // namespace
}  // namespace acceleration
