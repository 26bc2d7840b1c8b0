#include "tflite/testing/float_op_runner.h"

#include <algorithm>

#include "tflite/kernels/register.h"
#include "tflite/testing/loaded_model.h"
#include "tflite/testing/model_builder.h"

namespace tflite {
namespace testing {

FloatOpResult RunFloatOp(BuiltinOperator op,
                         const std::vector<FloatTensor>& inputs,
                         BuiltinOptions options_type,
                         const OptionsWriter& options) {
  ModelBuilder builder;
  std::vector<int> input_indices;
  std::vector<int> graph_inputs;
  for (const FloatTensor& input : inputs) {
    const int index =
        input.constant
            ? builder.AddConstTensor(TensorType::FLOAT32, input.shape,
                                     input.values)
            : builder.AddTensor(TensorType::FLOAT32, input.shape);
    input_indices.push_back(index);
    if (!input.constant) graph_inputs.push_back(index);
  }
  const int output = builder.AddTensor(TensorType::FLOAT32, {});
  const auto written_options =
      options ? options(builder.fbb()) : flatbuffers::Offset<void>();
  builder.AddOperator(builder.AddOperatorCode(op), input_indices, {output},
                      options_type, written_options);
  builder.SetInputs(graph_inputs);
  builder.SetOutputs({output});

  static const ops::builtin::BuiltinOpResolver resolver;
  LoadedModel loaded(builder.Build(), resolver);
  FloatOpResult result;
  Interpreter* interpreter = loaded.interpreter();
  if (interpreter == nullptr) {
    result.status = kTfLiteError;
  } else if ((result.status = interpreter->AllocateTensors()) == kTfLiteOk) {
    size_t next = 0;
    for (const FloatTensor& input : inputs) {
      if (input.constant) continue;
      TfLiteTensor* tensor = interpreter->input_tensor(next++);
      const size_t count =
          std::min(input.values.size(), tensor->bytes / sizeof(float));
      std::copy_n(input.values.begin(), count, tensor->data.f);
    }
    result.status = interpreter->Invoke();
    const TfLiteTensor* out = interpreter->output_tensor(0);
    result.shape.assign(out->dims->data, out->dims->data + out->dims->size);
    if (result.status == kTfLiteOk) {
      result.values.assign(out->data.f, out->data.f + out->bytes / sizeof(float));
    }
  }
  result.errors = loaded.reporter().Text();
  return result;
}

}  // namespace testing
}  // namespace tflite
