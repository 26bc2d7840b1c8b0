/*
 * Turns model bytes into a FlatBufferModel, refusing anything that is not a complete model
 * flatbuffer. Every builder that starts from bytes ends in BuildFromAllocation. It checks that the
 * allocation is valid, runs VerifyModelBytes (length, size limit, identifier, then full flatbuffer
 * verification), then runs the optional extra verifier, and only after all of that reads the root
 * table. The private constructor takes ownership of the allocation and, when its bytes are valid,
 * builds a weights cache over them. BuildFromModel skips verification and keeps neither an
 * allocation nor a cache.
 */
#include "tflite/model.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "flatbuffers/flatbuffers.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace {

// The identifier of a flatbuffer (bytes 4 to 7) as printable text.
std::string PrintableIdentifier(const uint8_t* data) {
  std::string text;
  // Bytes 4 to 7 are read without a length check; the only caller reaches this after
  // VerifyModelBytes has found the buffer at least 8 bytes long.
  for (int i = 4; i < 8; ++i) {
    const unsigned char c = data[i];
    if (std::isprint(c)) {
      text += static_cast<char>(c);
    } else {
      // A byte that is not printable is shown as a hex escape; for example, 0x07 becomes "\x07"
      // (high nibble 0, low nibble 7).
      static const char kHex[] = "0123456789abcdef";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// Whether the bytes are a complete model flatbuffer; reports why not.
bool VerifyModelBytes(const uint8_t* data, size_t size,
                      ErrorReporter* error_reporter) {
  constexpr size_t kHeaderBytes = 8;  // root offset and identifier
  // This runs before BufferHasIdentifier, which reads bytes 4 to 7 and so needs at least 8 bytes.
  if (size < kHeaderBytes) {
    error_reporter->Report(
        "The model is %zu bytes long, too short for a model file.", size);
    return false;
  }
  // The largest size accepted is FLATBUFFERS_MAX_BUFFER_SIZE - 1, which is what the message
  // reports as the limit.
  if (size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    error_reporter->Report("The model is %zu bytes long; a model file is "
                           "limited to %zu bytes.",
                           size,
                           static_cast<size_t>(FLATBUFFERS_MAX_BUFFER_SIZE) - 1);
    return false;
  }
  // The identifier is checked before full verification so that a file of another kind gets its own
  // message, not the generic "truncated or corrupted" one.
  if (!flatbuffers::BufferHasIdentifier(data, ModelIdentifier())) {
    error_reporter->Report(
        "Model provided has model identifier '%s', should be '%s'.",
        PrintableIdentifier(data).c_str(), ModelIdentifier());
    return false;
  }
  // The verifier checks every offset, vector length and string against `size`. A buffer that is
  // cut short or has a bad offset fails here, before anything reads it.
  flatbuffers::Verifier verifier(data, size);
  if (!VerifyModelBuffer(verifier)) {
    error_reporter->Report(
        "The model is not a valid model flatbuffer: it is truncated or "
        "corrupted.");
    return false;
  }
  return true;
}

}  // namespace

FlatBufferModel::FlatBufferModel(std::unique_ptr<Allocation> allocation,
                                 const Model* model,
                                 ErrorReporter* error_reporter)
    : allocation_(std::move(allocation)),
      model_(model),
      error_reporter_(error_reporter) {
  // With no allocation (BuildFromModel) the model's byte range is unknown, so weights_cache_ stays
  // null.
  if (allocation_ != nullptr && allocation_->valid()) {
    weights_cache_ = std::make_unique<TfLiteWeightsCache>(allocation_->base(),
                                                          allocation_->bytes());
  }
}

FlatBufferModel::~FlatBufferModel() = default;

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromAllocation(
    std::unique_ptr<Allocation> allocation, TfLiteVerifier* extra_verifier,
    ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  // An invalid allocation returns null with no report added here.
  if (!allocation->valid()) return nullptr;
  const auto* data = static_cast<const uint8_t*>(allocation->base());
  const size_t size = allocation->bytes();
  if (!VerifyModelBytes(data, size, error_reporter)) return nullptr;
  // The extra verifier sees only bytes that already passed structural verification. The size limit
  // checked earlier keeps the cast to int from overflowing.
  if (extra_verifier != nullptr &&
      !extra_verifier->Verify(reinterpret_cast<const char*>(data),
                              static_cast<int>(size), error_reporter)) {
    error_reporter->Report("The model was refused by the extra verifier.");
    return nullptr;
  }
  // The root is read only now, after verification.
  const Model* model = ::tflite::GetModel(data);
  return std::unique_ptr<FlatBufferModel>(
      new FlatBufferModel(std::move(allocation), model, error_reporter));
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromFile(
    const char* filename, ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  if (filename == nullptr) {
    error_reporter->Report("No model file name given.");
    return nullptr;
  }
  // BuildFromFile never passes an extra verifier.
  return BuildFromAllocation(
      std::make_unique<FileCopyAllocation>(filename, error_reporter), nullptr,
      error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromBuffer(
    const char* caller_owned_buffer, size_t buffer_size,
    ErrorReporter* error_reporter) {
  return VerifyAndBuildFromBuffer(caller_owned_buffer, buffer_size, nullptr,
                                  error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::VerifyAndBuildFromBuffer(
    const char* caller_owned_buffer, size_t buffer_size,
    TfLiteVerifier* extra_verifier, ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  // Null and zero-length input are caught here with their own message. The "too short" message in
  // VerifyModelBytes is therefore reached only for 1 to 7 bytes.
  if (caller_owned_buffer == nullptr || buffer_size == 0) {
    error_reporter->Report("The model buffer is empty.");
    return nullptr;
  }
  // According to model.h, bytes not aligned to 16 are copied; a failed copy leaves the allocation
  // invalid.
  auto allocation =
      std::make_unique<MemoryAllocation>(caller_owned_buffer, buffer_size);
  if (!allocation->valid()) {
    error_reporter->Report("Could not allocate %zu bytes for the model.",
                           buffer_size);
    return nullptr;
  }
  return BuildFromAllocation(std::move(allocation), extra_verifier,
                             error_reporter);
}

std::unique_ptr<FlatBufferModel> FlatBufferModel::BuildFromModel(
    const Model* caller_owned_model, ErrorReporter* error_reporter) {
  if (error_reporter == nullptr) error_reporter = DefaultErrorReporter();
  // The model's bytes are not verified here; the caller must have done that.
  if (caller_owned_model == nullptr) {
    error_reporter->Report("No model given.");
    return nullptr;
  }
  return std::unique_ptr<FlatBufferModel>(
      new FlatBufferModel(nullptr, caller_owned_model, error_reporter));
}

}  // namespace tflite
