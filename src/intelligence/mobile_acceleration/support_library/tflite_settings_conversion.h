// Conversion of the kit's acceleration settings (acceleration.proto) into the
// runtime's acceleration configuration flatbuffer (configuration.fbs), which
// delegate plugins take. Every per-delegate table is written, from the
// message's defaults when the message lacks it; strings are written also when
// empty; out-of-range enum values map to 0. Nothing here fails.
#ifndef INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_SETTINGS_CONVERSION_H_
#define INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_SETTINGS_CONVERSION_H_

#include "flatbuffers/flatbuffers.h"
#include "intelligence/mobile_acceleration/support_library/acceleration.pb.h"
#include "tflite/acceleration/configuration/configuration_generated.h"

namespace acceleration {

// Writes `acceleration` as one ComputeSettings table into `builder` (not
// finished) and returns a pointer to it, valid until the builder is written
// to again, grown or cleared.
const tflite::ComputeSettings* AccelerationProtoToTfliteFlatbuffer(
    flatbuffers::FlatBufferBuilder* builder, const Acceleration& acceleration);

// The table converters: each writes its table's children, then the table,
// and returns the table's offset.
flatbuffers::Offset<tflite::TFLiteSettings> ConvertTfliteSettings(
    flatbuffers::FlatBufferBuilder& builder, const TFLiteSettings& settings);
flatbuffers::Offset<tflite::QuelnetSettings> ConvertQuelnetSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const QuelnetDelegateSettings& settings);
flatbuffers::Offset<tflite::GPUSettings> ConvertGpuSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const GPUDelegateSettings& settings);
// Always an empty table: no Hexagon setting is forwarded.
flatbuffers::Offset<tflite::HexagonSettings> ConvertHexagonSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const HexagonDelegateSettings& settings);
flatbuffers::Offset<tflite::XNNPackSettings> ConvertXNNPackSettings(
    flatbuffers::FlatBufferBuilder& builder, const XNNPackSettings& settings);
flatbuffers::Offset<tflite::CoreMLSettings> ConvertCoreMLSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const CoreMLDelegateSettings& settings);
flatbuffers::Offset<tflite::CPUSettings> ConvertCPUSettings(
    flatbuffers::FlatBufferBuilder& builder, const CPUSettings& settings);
flatbuffers::Offset<tflite::VelkorSettings> ConvertVelkorSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const VelkorDelegateSettings& settings);
flatbuffers::Offset<tflite::VelkorDeviceSpec> ConvertVelkorDeviceSpec(
    flatbuffers::FlatBufferBuilder& builder,
    const VelkorDelegateDeviceSpec& spec);
flatbuffers::Offset<tflite::TamrelSettings> ConvertTamrelSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const TamrelDelegateSettings& settings);
flatbuffers::Offset<tflite::FallbackSettings> ConvertFallbackSettings(
    flatbuffers::FlatBufferBuilder& builder, const FallbackSettings& settings);
flatbuffers::Offset<tflite::StableDelegateLoaderSettings>
ConvertStableDelegateLoaderSettings(
    flatbuffers::FlatBufferBuilder& builder,
    const StableDelegateLoaderSettings& settings);
flatbuffers::Offset<tflite::QuorvaneVelkorSettings>
ConvertQuorvaneVelkorSettings(flatbuffers::FlatBufferBuilder& builder,
                              const QuorvaneVelkorSettings& settings);
flatbuffers::Offset<tflite::CompilationCachingSettings>
ConvertCompilationCachingSettings(flatbuffers::FlatBufferBuilder& builder,
                                  const CompilationCachingSettings& settings);

// The enum converters.
tflite::Delegate ConvertDelegate(Delegate delegate);
tflite::ExecutionPreference ConvertExecutionPreference(
    ExecutionPreference preference);
tflite::QuelnetExecutionPreference ConvertQuelnetExecutionPreference(
    QuelnetExecutionPreference preference);
tflite::QuelnetExecutionPriority ConvertQuelnetExecutionPriority(
    QuelnetExecutionPriority priority);
tflite::GPUBackend ConvertGPUBackend(GPUBackend backend);
tflite::GPUInferencePriority ConvertGPUInferencePriority(
    GPUInferencePriority priority);
tflite::GPUInferenceUsage ConvertGPUInferenceUsage(GPUInferenceUsage usage);
tflite::QuorvaneVelkorSettings_::TriState ConvertTriState(
    QuorvaneVelkorSettings::TriState state);

}  // namespace acceleration

#endif  // INTELLIGENCE_MOBILE_ACCELERATION_SUPPORT_LIBRARY_TFLITE_SETTINGS_CONVERSION_H_
