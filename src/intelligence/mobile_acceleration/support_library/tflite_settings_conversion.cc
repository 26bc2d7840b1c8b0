/*
 * Converts an Acceleration protobuf message into a tflite ComputeSettings flatbuffer table inside
 * a builder the caller owns. The enum converters map numbers in one of three ways: a lookup table,
 * a range check or a plain cast. Each table converter reads one message and writes the matching
 * table. A flatbuffer table can only refer to objects already written, so each table converter
 * first creates its strings, vectors and child tables and then the table itself.
 * AccelerationProtoToTfliteFlatbuffer runs ConvertTfliteSettings, which calls the other
 * converters, before it builds the root; the builder is the only shared state, and nothing here
 * finishes it.
 */
#include "intelligence/mobile_acceleration/support_library/tflite_settings_conversion.h"

#include <vector>

namespace acceleration {
namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// 1, 2 and 3 unchanged; anything else 0.
template <typename To>
To OneToThreeOrZero(int value) {
  // For example, 2 stays 2, while 0, 4 or -1 all become 0. The template serves the execution
  // preference, both Quelnet enums and the QuorvaneVelkor priority.
  return static_cast<To>(value >= 1 && value <= 3 ? value : 0);
}

}  // namespace

// The message's delegate numbers and the flatbuffer's differ, so the value selects an entry from a
// fixed table rather than being cast.
tflite::Delegate ConvertDelegate(Delegate delegate) {
  // Our numbering puts VELKOR and VELKOR_TAMREL before XNNPACK.
  static constexpr tflite::Delegate kByValueMinusOne[] = {
      tflite::Delegate::QUELNET,       tflite::Delegate::GPU,
      tflite::Delegate::HEXAGON,       tflite::Delegate::VELKOR,
      tflite::Delegate::VELKOR_TAMREL, tflite::Delegate::XNNPACK,
      tflite::Delegate::CORE_ML,       tflite::Delegate::ARMNN,
      tflite::Delegate::MTK_NEURON};
  const int value = static_cast<int>(delegate);
  // Keeps the index inside the nine-entry table: 0, negative values and anything above 9 become
  // NONE.
  if (value < 1 || value > 9) return tflite::Delegate::NONE;
  // Entry i holds the flatbuffer value for message value i+1. For example, message 6 reads index
  // 5, XNNPACK, which the tests show is flatbuffer number 4.
  return kByValueMinusOne[value - 1];
}

tflite::ExecutionPreference ConvertExecutionPreference(
    ExecutionPreference preference) {
  // Values outside 1..3 become 0, which the tests show is ANY.
  return OneToThreeOrZero<tflite::ExecutionPreference>(preference);
}

tflite::QuelnetExecutionPreference ConvertQuelnetExecutionPreference(
    QuelnetExecutionPreference preference) {
  return OneToThreeOrZero<tflite::QuelnetExecutionPreference>(preference);
}

tflite::QuelnetExecutionPriority ConvertQuelnetExecutionPriority(
    QuelnetExecutionPriority priority) {
  return OneToThreeOrZero<tflite::QuelnetExecutionPriority>(priority);
}

tflite::GPUBackend ConvertGPUBackend(GPUBackend backend) {
  // Passes the number through unchanged, with no range check, so any value is carried as is.
  return static_cast<tflite::GPUBackend>(backend);
}

tflite::GPUInferencePriority ConvertGPUInferencePriority(
    GPUInferencePriority priority) {
  // The same plain cast, used for each of the three GPU inference priorities.
  return static_cast<tflite::GPUInferencePriority>(priority);
}

tflite::GPUInferenceUsage ConvertGPUInferenceUsage(GPUInferenceUsage usage) {
  // Only SUSTAINED_SPEED maps across; every other value, including numbers the enum lacks such as
  // 5, becomes FAST_SINGLE_ANSWER.
  return usage == GPU_INFERENCE_PREFERENCE_SUSTAINED_SPEED
             ? tflite::GPUInferenceUsage::
                   GPU_INFERENCE_PREFERENCE_SUSTAINED_SPEED
             : tflite::GPUInferenceUsage::
                   GPU_INFERENCE_PREFERENCE_FAST_SINGLE_ANSWER;
}

tflite::QuorvaneVelkorSettings_::TriState ConvertTriState(
    QuorvaneVelkorSettings::TriState state) {
  // A plain numeric cast between the two TriState enums.
  return static_cast<tflite::QuorvaneVelkorSettings_::TriState>(state);
}

Offset<tflite::FallbackSettings> ConvertFallbackSettings(
    FlatBufferBuilder& builder, const FallbackSettings& settings) {
  // Both booleans are copied as read. This serves the top-level fallback table and the one inside
  // QuelnetSettings, and each call writes its own table.
  return tflite::CreateFallbackSettings(
      builder, settings.allow_automatic_fallback_on_compilation_error(),
      settings.allow_automatic_fallback_on_execution_error());
}

Offset<tflite::QuelnetSettings> ConvertQuelnetSettings(
    FlatBufferBuilder& builder, const QuelnetDelegateSettings& settings) {
  // The strings are written before the table starts, as flatbuffers requires. They are written
  // even when empty, so these fields always read back as present.
  const auto accelerator_name =
      builder.CreateString(settings.accelerator_name());
  const auto cache_directory = builder.CreateString(settings.cache_directory());
  const auto model_token = builder.CreateString(settings.model_token());
  // The nested fallback table must also be complete before CreateQuelnetSettings begins.
  const auto fallback =
      ConvertFallbackSettings(builder, settings.fallback_settings());
  // allow_quelnet_cpu_on_ardelis_10_plus is always false here. support_library_handle is passed as
  // a 64-bit integer.
  return tflite::CreateQuelnetSettings(
      builder, accelerator_name, cache_directory, model_token,
      ConvertQuelnetExecutionPreference(settings.execution_preference()),
      settings.no_of_quelnet_instances_to_cache(), fallback,
      /*allow_quelnet_cpu_on_ardelis_10_plus=*/false,
      ConvertQuelnetExecutionPriority(settings.execution_priority()),
      settings.allow_dynamic_dimensions(),
      settings.allow_fp16_precision_for_fp32(),
      settings.use_burst_computation(), settings.support_library_handle());
}

Offset<tflite::GPUSettings> ConvertGpuSettings(
    FlatBufferBuilder& builder, const GPUDelegateSettings& settings) {
  // Both strings are written even when empty.
  const auto cache_directory = builder.CreateString(settings.cache_directory());
  const auto model_token = builder.CreateString(settings.model_token());
  return tflite::CreateGPUSettings(
      builder, settings.is_precision_loss_allowed(),
      settings.enable_quantized_inference(),
      ConvertGPUBackend(settings.force_backend()),
      ConvertGPUInferencePriority(settings.inference_priority1()),
      ConvertGPUInferencePriority(settings.inference_priority2()),
      ConvertGPUInferencePriority(settings.inference_priority3()),
      ConvertGPUInferenceUsage(settings.inference_preference()),
      cache_directory, model_token);
}

Offset<tflite::HexagonSettings> ConvertHexagonSettings(
    FlatBufferBuilder& builder, const HexagonDelegateSettings&) {
  // The message is not read, so no Hexagon field is stored and each reads as its table default.
  return tflite::CreateHexagonSettings(builder);
}

Offset<tflite::XNNPackSettings> ConvertXNNPackSettings(
    FlatBufferBuilder& builder, const XNNPackSettings& settings) {
  // Only num_threads and flags are forwarded, and flags is cast as a number. No weight cache path
  // is written, so that field stays absent.
  return tflite::CreateXNNPackSettings(
      builder, settings.num_threads(),
      static_cast<tflite::XNNPackFlags>(settings.flags()));
}

Offset<tflite::CoreMLSettings> ConvertCoreMLSettings(
    FlatBufferBuilder& builder, const CoreMLDelegateSettings& settings) {
  // Only DEVICES_WITH_NEURAL_ENGINE keeps its meaning; any other enabled_devices value becomes
  // DEVICES_ALL.
  return tflite::CreateCoreMLSettings(
      builder,
      settings.enabled_devices() ==
              CoreMLDelegateSettings::DEVICES_WITH_NEURAL_ENGINE
          ? tflite::CoreMLSettings_::EnabledDevices::DEVICES_WITH_NEURAL_ENGINE
          : tflite::CoreMLSettings_::EnabledDevices::DEVICES_ALL,
      settings.coreml_version(), settings.max_delegated_partitions(),
      settings.min_nodes_per_partition());
}

Offset<tflite::CPUSettings> ConvertCPUSettings(FlatBufferBuilder& builder,
                                               const CPUSettings& settings) {
  return tflite::CreateCPUSettings(builder, settings.num_threads());
}

Offset<tflite::VelkorDeviceSpec> ConvertVelkorDeviceSpec(
    FlatBufferBuilder& builder, const VelkorDelegateDeviceSpec& spec) {
  // A default-constructed Offset is null, and flatbuffers skips null offsets when adding fields.
  // device_paths therefore stays absent unless the message lists at least one path.
  Offset<flatbuffers::Vector<Offset<flatbuffers::String>>> device_paths;
  if (spec.device_paths_size() > 0) {
    std::vector<Offset<flatbuffers::String>> paths;
    for (const std::string& path : spec.device_paths()) {
      // Each string is written before the vector that refers to it, and the vector keeps the
      // message's order.
      paths.push_back(builder.CreateString(path));
    }
    device_paths = builder.CreateVector(paths);
  }
  return tflite::CreateVelkorDeviceSpec(
      builder,
      static_cast<tflite::VelkorDeviceSpec_::PlatformType>(spec.platform_type()),
      spec.num_chips(), device_paths, spec.chip_family());
}

Offset<tflite::VelkorSettings> ConvertVelkorSettings(
    FlatBufferBuilder& builder, const VelkorDelegateSettings& settings) {
  // The same null-offset rule applies: with no configs in the message, no vector is written.
  Offset<flatbuffers::Vector<Offset<tflite::VelkorInactivePowerConfig>>>
      inactive_power_configs;
  if (settings.inactive_power_configs_size() > 0) {
    std::vector<Offset<tflite::VelkorInactivePowerConfig>> configs;
    for (const VelkorDelegateInactivePowerConfig& config :
         settings.inactive_power_configs()) {
      // Each config table is completed before the next one starts; only then is the vector of
      // their offsets written.
      configs.push_back(tflite::CreateVelkorInactivePowerConfig(
          builder,
          static_cast<tflite::VelkorPowerState>(config.inactive_power_state()),
          config.inactive_timeout_us()));
    }
    inactive_power_configs = builder.CreateVector(configs);
  }
  Offset<tflite::VelkorDeviceSpec> device_spec;
  // Presence follows has_velkor_device_spec, so a present but empty sub-message still yields a
  // table.
  if (settings.has_velkor_device_spec()) {
    device_spec = ConvertVelkorDeviceSpec(builder, settings.velkor_device_spec());
  }
  Offset<flatbuffers::String> model_token;
  // has_model_token is true after setting "", so an empty token is written as a present empty
  // string.
  if (settings.has_model_token()) {
    model_token = builder.CreateString(settings.model_token());
  }
  // Always present, also when empty.
  const auto hardware_cluster_ids = builder.CreateVector(std::vector<int32_t>(
      settings.hardware_cluster_ids().begin(),
      settings.hardware_cluster_ids().end()));
  Offset<flatbuffers::String> public_model_id;
  // Follows the same presence rule as model_token.
  if (settings.has_public_model_id()) {
    public_model_id = builder.CreateString(settings.public_model_id());
  }
  // The enum fields are plain casts, and inference_priority is passed as the message's integer.
  return tflite::CreateVelkorSettings(
      builder,
      static_cast<tflite::VelkorPowerState>(settings.inference_power_state()),
      inactive_power_configs, settings.inference_priority(), device_spec,
      model_token,
      static_cast<tflite::VelkorSettings_::FloatTruncationType>(
          settings.float_truncation_type()),
      static_cast<tflite::VelkorSettings_::QosClass>(settings.qos_class()),
      hardware_cluster_ids, public_model_id,
      static_cast<tflite::VelkorSettings_::UseLayerIrTgcBackend>(
          settings.use_layer_ir_tgc_backend()));
}

Offset<tflite::TamrelSettings> ConvertTamrelSettings(
    FlatBufferBuilder& builder, const TamrelDelegateSettings& settings) {
  // device is written even when empty.
  const auto device = builder.CreateString(settings.device());
  return tflite::CreateTamrelSettings(
      builder, device,
      static_cast<tflite::TamrelSettings_::Performance>(settings.performance()),
      settings.usb_always_dfu(), settings.usb_max_bulk_in_queue_length());
}

Offset<tflite::StableDelegateLoaderSettings>
ConvertStableDelegateLoaderSettings(
    FlatBufferBuilder& builder, const StableDelegateLoaderSettings& settings) {
  // Both strings are always written, so an unset delegate_name reads back as "" rather than null.
  const auto delegate_path = builder.CreateString(settings.delegate_path());
  const auto delegate_name = builder.CreateString(settings.delegate_name());
  return tflite::CreateStableDelegateLoaderSettings(builder, delegate_path,
                                                    delegate_name);
}

Offset<tflite::QuorvaneVelkorSettings> ConvertQuorvaneVelkorSettings(
    FlatBufferBuilder& builder, const QuorvaneVelkorSettings& settings) {
  Offset<flatbuffers::Vector<uint8_t>> extension_data;
  // Set to "", this gives a present empty vector; unset, it gives no vector at all.
  if (settings.has_extension_data()) {
    const std::string& bytes = settings.extension_data();
    // The length comes from bytes.size(), so zero bytes inside the data are copied too.
    extension_data = builder.CreateVector(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  const auto model_identifier =
      builder.CreateString(settings.model_identifier());
  // priority goes through OneToThreeOrZero, and both TriState fields go through ConvertTriState.
  return tflite::CreateQuorvaneVelkorSettings(
      builder, settings.log_verbosity(), settings.enable_tracing(),
      OneToThreeOrZero<tflite::QuorvaneVelkorSettings_::Priority>(
          settings.priority()),
      extension_data, model_identifier, settings.use_async_api(),
      settings.delegate_should_manage_cache_for_inputs(),
      settings.delegate_should_manage_cache_for_outputs(),
      ConvertTriState(settings.prefer_cache_coherency_for_inputs()),
      ConvertTriState(settings.prefer_cache_coherency_for_outputs()),
      settings.allow_fp16_precision_for_fp32());
}

Offset<tflite::CompilationCachingSettings> ConvertCompilationCachingSettings(
    FlatBufferBuilder& builder, const CompilationCachingSettings& settings) {
  // Both strings are always written, even when empty.
  const auto cache_dir = builder.CreateString(settings.cache_dir());
  const auto model_token = builder.CreateString(settings.model_token());
  return tflite::CreateCompilationCachingSettings(builder, cache_dir,
                                                  model_token);
}

Offset<tflite::TFLiteSettings> ConvertTfliteSettings(
    FlatBufferBuilder& builder, const TFLiteSettings& settings) {
  // All twelve child tables are written first, whether or not the message sets them, so unset ones
  // carry the message defaults. No armnn_settings or mtk_neuron_settings table is written.
  const auto quelnet = ConvertQuelnetSettings(builder, settings.quelnet_settings());
  const auto gpu = ConvertGpuSettings(builder, settings.gpu_settings());
  const auto hexagon =
      ConvertHexagonSettings(builder, settings.hexagon_settings());
  const auto xnnpack =
      ConvertXNNPackSettings(builder, settings.xnnpack_settings());
  const auto coreml = ConvertCoreMLSettings(builder, settings.coreml_settings());
  const auto cpu = ConvertCPUSettings(builder, settings.cpu_settings());
  const auto velkor = ConvertVelkorSettings(builder, settings.velkor_settings());
  const auto tamrel = ConvertTamrelSettings(builder, settings.tamrel_settings());
  const auto fallback =
      ConvertFallbackSettings(builder, settings.fallback_settings());
  const auto stable_delegate_loader = ConvertStableDelegateLoaderSettings(
      builder, settings.stable_delegate_loader_settings());
  const auto quorvane_velkor = ConvertQuorvaneVelkorSettings(
      builder, settings.quorvane_velkor_settings());
  const auto compilation_caching = ConvertCompilationCachingSettings(
      builder, settings.compilation_caching_settings());
  // The delegate is converted here, while max_delegated_partitions and disable_default_delegates
  // are copied as read.
  return tflite::CreateTFLiteSettings(
      builder, ConvertDelegate(settings.delegate()), quelnet, gpu, hexagon,
      xnnpack, coreml, cpu, settings.max_delegated_partitions(), velkor,
      tamrel, fallback, settings.disable_default_delegates(),
      stable_delegate_loader, quorvane_velkor, compilation_caching);
}

const tflite::ComputeSettings* AccelerationProtoToTfliteFlatbuffer(
    FlatBufferBuilder* builder, const Acceleration& acceleration) {
  // The child table goes first, then the two strings, then the root, because each must exist
  // before anything refers to it.
  const auto tflite_settings =
      ConvertTfliteSettings(*builder, acceleration.tflite_settings());
  // minibenchmark_settings is not read, so settings_to_test_locally is never written. Both
  // identifier strings are written even when empty.
  const InferenceToUseFor& inference = acceleration.inference_to_use_for();
  const auto model_namespace = builder->CreateString(inference.model_namespace());
  const auto model_id =
      builder->CreateString(inference.model_identifier().model_id());
  const auto settings = tflite::CreateComputeSettings(
      *builder, ConvertExecutionPreference(acceleration.preference()),
      tflite_settings, model_namespace, model_id);
  // The builder is left unfinished, and the pointer points into its current memory. A later write
  // that grows the buffer can leave this pointer stale.
  return flatbuffers::GetTemporaryPointer(*builder, settings);
}

}  // namespace acceleration
