#ifndef TFLITE_TESTING_LOADED_MODEL_H_
#define TFLITE_TESTING_LOADED_MODEL_H_

// Model bytes loaded into an interpreter, together with everything the
// interpreter needs alive, for tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tflite/error_reporter.h"
#include "tflite/interpreter.h"
#include "tflite/model.h"
#include "tflite/op_resolver.h"

namespace tflite {
namespace testing {

class LoadedModel {
 public:
  // Loads `bytes` and builds an interpreter with `resolver`, which must
  // outlive this object. Errors are recorded in reporter().
  LoadedModel(std::string bytes, const OpResolver& resolver);
  LoadedModel(const LoadedModel&) = delete;
  LoadedModel& operator=(const LoadedModel&) = delete;

  // The interpreter; null when loading or building failed.
  Interpreter* interpreter() { return interpreter_.get(); }
  const FlatBufferModel* model() const { return model_.get(); }
  const RecordingErrorReporter& reporter() const { return *reporter_; }

 private:
  std::unique_ptr<RecordingErrorReporter> reporter_;
  std::string bytes_;
  std::unique_ptr<FlatBufferModel> model_;
  std::unique_ptr<Interpreter> interpreter_;
};

// The smallest and largest value of each float32 output of the model
// `bytes`, in the order of the graph's outputs, after one run of the builtin
// kernels with `input` in its float32 input 0; empty when the model does not
// load or run. For calibrating the quantisation of test networks.
std::vector<std::pair<float, float>> FloatOutputRanges(
    std::string bytes, const std::vector<float>& input);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_LOADED_MODEL_H_
