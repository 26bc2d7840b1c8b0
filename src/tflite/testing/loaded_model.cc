/*
 * Keeps a model's bytes, its FlatBufferModel and its interpreter alive together, and uses them to
 * measure each float output's value range after one run.
 */
#include "tflite/testing/loaded_model.h"

#include <algorithm>
#include <cstring>

#include "tflite/interpreter_builder.h"
#include "tflite/kernels/register.h"

namespace tflite {
namespace testing {

// Members are declared so the reporter and bytes are built first and destroyed last, because the
// model reads bytes_ in place and reports to reporter_.
LoadedModel::LoadedModel(std::string bytes, const OpResolver& resolver)
    : reporter_(std::make_unique<RecordingErrorReporter>()),
      bytes_(std::move(bytes)) {
  model_ = FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size(),
                                            reporter_.get());
  // If loading fails, the builder is skipped and interpreter_ stays null.
  if (model_ != nullptr) InterpreterBuilder(*model_, resolver)(&interpreter_);
}

std::vector<std::pair<float, float>> FloatOutputRanges(
    std::string bytes, const std::vector<float>& input) {
  const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(std::move(bytes), resolver);
  Interpreter* interpreter = loaded.interpreter();
  if (interpreter == nullptr || interpreter->AllocateTensors() != kTfLiteOk) {
    return {};
  }
  TfLiteTensor* x = interpreter->input_tensor(0);
  // The input must hold exactly input.size() floats; any other size yields empty instead of a
  // partial copy.
  if (x->type != kTfLiteFloat32 || x->bytes != input.size() * sizeof(float)) {
    return {};
  }
  std::memcpy(x->data.f, input.data(), x->bytes);
  if (interpreter->Invoke() != kTfLiteOk) return {};
  std::vector<std::pair<float, float>> ranges;
  for (size_t i = 0; i < interpreter->outputs().size(); ++i) {
    const TfLiteTensor* t = interpreter->output_tensor(i);
    // An empty output gives minmax_element nothing to read, so it also yields empty.
    if (t->type != kTfLiteFloat32 || t->bytes == 0) return {};
    const float* values = t->data.f;
    const auto [low, high] =
        std::minmax_element(values, values + t->bytes / sizeof(float));
    ranges.emplace_back(*low, *high);
  }
  return ranges;
}

}  // namespace testing
}  // namespace tflite
