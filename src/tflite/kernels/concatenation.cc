// CONCATENATION: the inputs joined along one axis (negative axes count from
// the end). All inputs share rank, type and every dimension but the axis.
// Float32 and int32; uint8 and int8 with one scale per tensor, where an input
// quantised otherwise than the output is rescaled to the output's scale and
// zero point.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "tflite/c/builtin_op_data.h"
#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace concatenation_kernel {
namespace {

// Operator name that starts each error message this kernel logs or passes to the quantisation
// checks.
constexpr char kOp[] = "CONCATENATION";

// How each quantised input maps onto the output's quantisation.
struct OpData {
  // One entry per input, in input order. An entry is true when that input's scale and zero point
  // both equal the output's, so Eval copies its bytes unchanged. Only PrepareRescaling fills it,
  // so Eval reads it only for 8-bit types.
  std::vector<bool> same_quantization;
  // Fixed-point form of input scale divided by output scale, per input. It is left
  // default-constructed where same_quantization is true, and Eval reads it only where that flag is
  // false.
  std::vector<QuantizedMultiplier> multipliers;
};

bool IsQuantizedType(TfLiteType type) {
  return type == kTfLiteUInt8 || type == kTfLiteInt8;
}

TfLiteStatus PrepareRescaling(TfLiteContext* context, TfLiteNode* node,
                              const TfLiteTensor* output, OpData* data) {
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, kOp, "output", output));
  const int count = NumInputs(node);
  // assign rather than resize, so a repeated Prepare with a different input count starts again
  // from all-true defaults.
  data->same_quantization.assign(count, true);
  data->multipliers.assign(count, QuantizedMultiplier());
  for (int i = 0; i < count; ++i) {
    // Prepare has already checked every input for null before it calls this.
    const TfLiteTensor* input = GetInput(context, node, i);
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, kOp, "input", input));
    // Exact comparison: a difference in zero point alone still sends the input through Rescale,
    // with multiplier 1.0, to shift its offset.
    if (input->params.scale == output->params.scale &&
        input->params.zero_point == output->params.zero_point) {
      continue;
    }
    // The ratio is formed in double so the float scales lose no precision before they are
    // quantised.
    const double multiplier =
        static_cast<double>(input->params.scale) / output->params.scale;
    // A multiplier the helper cannot represent makes this return its error status, so Prepare
    // fails.
    TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
        context, kOp, "input", multiplier, &data->multipliers[i]));
    data->same_quantization[i] = false;
  }
  return kTfLiteOk;
}

// count elements of `input` in the output's quantisation.
template <typename T>
void Rescale(const T* input, int64_t count, int32_t input_zero_point,
             const QuantizedMultiplier& multiplier, int32_t output_zero_point,
             T* output) {
  // The type's bounds, widened to int32, are the range the rescaled values are clamped to: 0..255
  // for uint8 and -128..127 for int8.
  constexpr int32_t kMin = std::numeric_limits<T>::min();
  constexpr int32_t kMax = std::numeric_limits<T>::max();
  for (int64_t i = 0; i < count; ++i) {
    // The subtraction happens in int32, so uint8 3 with zero point 128 gives -125 rather than
    // wrapping. RescaleAccumulator receives that difference with the multiplier, the output zero
    // point and the bounds.
    output[i] = static_cast<T>(RescaleAccumulator(
        int32_t{input[i]} - input_zero_point, multiplier, output_zero_point,
        kMin, kMax));
  }
}

// Maps a negative axis by adding the rank: axis -1 on a rank-4 tensor gives 3. Range is not
// checked here; Prepare does that.
int Axis(const TfLiteConcatenationParams* params, const TfLiteTensor* t) {
  return params->axis < 0 ? params->axis + NumDimensions(t) : params->axis;
}

// Validates the inputs against the first one and sums their sizes along the axis. It prepares the
// rescaling for 8-bit types and resizes the output to the joined shape.
TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  auto* data = static_cast<OpData*>(node->user_data);
  TF_LITE_ENSURE(context, params != nullptr);
  TF_LITE_ENSURE(context, data != nullptr);
  const int num_inputs = NumInputs(node);
  TF_LITE_ENSURE(context, num_inputs >= 1);
  TF_LITE_ENSURE_EQ(context, NumOutputs(node), 1);
  // Any fused activation is refused; Eval only copies or rescales.
  TF_LITE_ENSURE_EQ(context, params->activation, kTfLiteActNone);
  const TfLiteTensor* first = GetInput(context, node, 0);
  TF_LITE_ENSURE(context, first != nullptr);
  TfLiteTensor* output = GetOutput(context, node, 0);
  TF_LITE_ENSURE(context, output != nullptr);
  const int rank = NumDimensions(first);
  const int axis = Axis(params, first);
  // An axis of -5 on rank 4 maps to -1, and an axis of 4 stays 4; both are rejected here.
  TF_LITE_ENSURE(context, axis >= 0 && axis < rank);
  const TfLiteType type = first->type;
  if (type != kTfLiteFloat32 && type != kTfLiteInt32 &&
      !IsQuantizedType(type)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: type %s is not supported (FLOAT32, INT32, UINT8 "
                       "or INT8).",
                       kOp, TfLiteTypeGetName(type));
    return kTfLiteError;
  }
  TF_LITE_ENSURE_EQ(context, output->type, type);

  // Summed in 64 bits so that many large inputs cannot overflow before the check below.
  int64_t axis_size = 0;
  for (int i = 0; i < num_inputs; ++i) {
    const TfLiteTensor* t = GetInput(context, node, i);
    TF_LITE_ENSURE(context, t != nullptr);
    TF_LITE_ENSURE_EQ(context, NumDimensions(t), rank);
    TF_LITE_ENSURE_EQ(context, t->type, type);
    // Every dimension but the axis must match the first input. For example, [2,3,4] and [2,5,4] on
    // axis 1 give [2,8,4].
    for (int d = 0; d < rank; ++d) {
      if (d != axis) {
        TF_LITE_ENSURE_EQ(context, SizeOfDimension(t, d),
                          SizeOfDimension(first, d));
      }
    }
    axis_size += SizeOfDimension(t, axis);
  }
  // Shape entries are int, so the joined axis must fit before it is narrowed below.
  TF_LITE_ENSURE(context, axis_size <= INT32_MAX);
  // Float32 and int32 inputs are always copied verbatim, so only the 8-bit types need multipliers.
  if (IsQuantizedType(type)) {
    TF_LITE_ENSURE_STATUS(PrepareRescaling(context, node, output, data));
  }
  // The first input's dims are reused and only the axis entry changes, since all other dimensions
  // were checked equal.
  TfLiteIntArray* shape = TfLiteIntArrayCopy(first->dims);
  TF_LITE_ENSURE(context, shape != nullptr);
  shape->data[axis] = static_cast<int>(axis_size);
  return context->ResizeTensor(context, output, shape);
}

// Treats the output as outer x axis x inner. For each outer index it appends each input's slab in
// input order. For example, inputs [2,2,3] and [2,3,3] on axis 1 give outer 2 and inner 3. Each
// outer step writes 6 elements from input 0, then 9 from input 1.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const auto* params =
      static_cast<const TfLiteConcatenationParams*>(node->builtin_data);
  const auto* data = static_cast<const OpData*>(node->user_data);
  TfLiteTensor* output = GetOutput(context, node, 0);
  const bool quantized = IsQuantizedType(output->type);
  // The output has the same rank as the inputs, so the axis resolves as it did in Prepare.
  const int axis = Axis(params, output);
  const size_t element_size = TfLiteTypeGetSize(output->type);
  int64_t outer = 1;
  // Product of the dimensions before the axis; it stays 1 when the axis is 0.
  for (int d = 0; d < axis; ++d) outer *= SizeOfDimension(output, d);
  int64_t inner = 1;
  for (int d = axis + 1; d < NumDimensions(output); ++d) {
    inner *= SizeOfDimension(output, d);
  }
  char* out = output->data.raw;
  for (int64_t o = 0; o < outer; ++o) {
    for (int i = 0; i < NumInputs(node); ++i) {
      const TfLiteTensor* input = GetInput(context, node, i);
      // Slab size in bytes. Each input is laid out as `outer` consecutive slabs, so slab o starts
      // at o * chunk.
      const size_t chunk =
          static_cast<size_t>(SizeOfDimension(input, axis) * inner) *
          element_size;
      const char* in = input->data.raw + o * chunk;
      // Float32, int32 and inputs quantised like the output are copied raw.
      if (!quantized || data->same_quantization[i]) {
        std::memcpy(out, in, chunk);
      } else if (output->type == kTfLiteUInt8) {
        // 8-bit elements: the chunk's size in bytes is its element count.
        Rescale(reinterpret_cast<const uint8_t*>(in), chunk,
                input->params.zero_point, data->multipliers[i],
                output->params.zero_point, reinterpret_cast<uint8_t*>(out));
      } else {
        Rescale(reinterpret_cast<const int8_t*>(in), chunk,
                input->params.zero_point, data->multipliers[i],
                output->params.zero_point, reinterpret_cast<int8_t*>(out));
      }
      // The output pointer only ever advances, because the output layout is exactly this
      // interleaving of slabs.
      out += chunk;
    }
  }
  return kTfLiteOk;
}

}  // namespace
}  // namespace concatenation_kernel

// Pairs per-node OpData, which Prepare requires in node->user_data, with Prepare and Eval.
TfLiteRegistration* Register_CONCATENATION() {
  return KernelRegistration<concatenation_kernel::OpData,
                            concatenation_kernel::Prepare,
                            concatenation_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
