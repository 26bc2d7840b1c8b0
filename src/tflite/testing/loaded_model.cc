#include "tflite/testing/loaded_model.h"

#include "tflite/interpreter_builder.h"

namespace tflite {
namespace testing {

LoadedModel::LoadedModel(std::string bytes, const OpResolver& resolver)
    : reporter_(std::make_unique<RecordingErrorReporter>()),
      bytes_(std::move(bytes)) {
  model_ = FlatBufferModel::BuildFromBuffer(bytes_.data(), bytes_.size(),
                                            reporter_.get());
  if (model_ != nullptr) InterpreterBuilder(*model_, resolver)(&interpreter_);
}

}  // namespace testing
}  // namespace tflite
