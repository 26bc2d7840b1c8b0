// DEQUANTIZE: stored values to float32. uint8, int8 and int16 tensors give
// scale * (q - zero_point), with one scale and zero point or one per slice
// along the quantised dimension (per-channel weights); float16 tensors give
// their value.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tflite/kernels/builtin_op_kernels.h"
#include "tflite/kernels/internal/quantization_util.h"
#include "tflite/kernels/internal/tensor_checks.h"
#include "tflite/kernels/kernel_util.h"

namespace tflite {
namespace ops {
namespace builtin {
namespace dequantize_kernel {
namespace {

// This name begins every log message from this kernel.
constexpr char kOp[] = "DEQUANTIZE";

// Returns null unless the quantization is affine. Dequantize dereferences the result without a
// check and relies on Prepare having passed CheckQuantization for every type except float16.
const TfLiteAffineQuantization* Affine(const TfLiteTensor* tensor) {
  return tensor->quantization.type == kTfLiteAffineQuantization
             ? static_cast<const TfLiteAffineQuantization*>(
                   tensor->quantization.params)
             : nullptr;
}

// One scale and zero point, or one per slice of the quantised dimension; all
// scales finite and positive, all zero points within the type.
TfLiteStatus CheckQuantization(TfLiteContext* context,
                               const TfLiteTensor* input) {
  const TfLiteAffineQuantization* affine = Affine(input);
  // The scale and zero point arrays must both exist and have the same length, which must be at
  // least one.
  if (affine == nullptr || affine->scale == nullptr ||
      affine->zero_point == nullptr || affine->scale->size < 1 ||
      affine->scale->size != affine->zero_point->size) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the input has no quantization "
                       "parameters.",
                       kOp);
    return kTfLiteError;
  }
  const int count = affine->scale->size;
  // A single pair applies to the whole tensor and is checked by the shared per-tensor check.
  if (count == 1) {
    return CheckPerTensorQuantization(context, kOp, "input", input);
  }
  // With several pairs, their count must equal the size of the quantised dimension; [4, 3] weights
  // quantised on dimension 0 need exactly 4 pairs.
  const int dimension = affine->quantized_dimension;
  if (dimension < 0 || dimension >= NumDimensions(input) ||
      SizeOfDimension(input, dimension) != count) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the input has %d quantization scales, which do "
                       "not match its dimension %d.",
                       kOp, count, dimension);
    return kTfLiteError;
  }
  int32_t min = 0;
  int32_t max = 0;
  QuantizedTypeRange(input->type, &min, &max);
  for (int i = 0; i < count; ++i) {
    const float scale = affine->scale->data[i];
    const int32_t zero_point = affine->zero_point->data[i];
    // The negated comparison rejects zero and negative scales; isfinite has already rejected NaN
    // and infinity.
    if (!std::isfinite(scale) || !(scale > 0.0f) || zero_point < min ||
        zero_point > max) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: quantization %d of the input (scale %g, zero "
                         "point %d) is not valid for %s.",
                         kOp, i, static_cast<double>(scale),
                         static_cast<int>(zero_point),
                         TfLiteTypeGetName(input->type));
      return kTfLiteError;
    }
  }
  return kTfLiteOk;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = nullptr;
  TfLiteTensor* output = nullptr;
  TF_LITE_ENSURE_STATUS(GetUnaryTensors(context, node, &input, &output));
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "input", input,
                   {kTfLiteUInt8, kTfLiteInt8, kTfLiteInt16, kTfLiteFloat16}));
  TF_LITE_ENSURE_STATUS(
      EnsureTypeIn(context, kOp, "output", output, {kTfLiteFloat32}));
  // float16 input is converted bit for bit and needs no quantization parameters.
  if (input->type != kTfLiteFloat16) {
    TF_LITE_ENSURE_STATUS(CheckQuantization(context, input));
  }
  // The output keeps the input's shape; ResizeTensor receives a fresh copy of the dims.
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

// An IEEE half-precision value (1 sign, 5 exponent, 10 fraction bits).
float HalfToFloat(uint16_t half) {
  // The sign moves from bit 15 of the half to bit 31 of the float.
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1fu;
  uint32_t fraction = half & 0x3ffu;
  uint32_t bits;
  if (exponent == 0x1f) {
    // An all-ones exponent stays all ones, and the fraction moves to the float's 23-bit position,
    // so a zero fraction stays infinity and a nonzero one stays NaN.
    bits = sign | 0x7f800000u | (fraction << 13);  // infinity, NaN
  } else if (exponent != 0) {
    // Rebias the exponent from 15 to 127 (a difference of 112); half 1.0 (exponent 15) becomes
    // float exponent 127.
    bits = sign | ((exponent + 112) << 23) | (fraction << 13);
  } else if (fraction == 0) {
    bits = sign;  // signed zero
  } else {
    // Subnormal: normalise the fraction.
    int shift = 0;
    // The value is fraction * 2^-24. Shifting until bit 10 is set gives exponent -14 - shift,
    // which is biased 113 - shift. For example, 0x0001 shifts 10 times and gives 103, which is
    // 2^-24.
    while ((fraction & 0x400u) == 0) {
      fraction <<= 1;
      ++shift;
    }
    bits = sign | static_cast<uint32_t>(113 - shift) << 23 |
           ((fraction & 0x3ffu) << 13);
  }
  float value;
  // memcpy reinterprets the bits without breaking aliasing rules.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

template <typename T>
void Dequantize(const TfLiteTensor* input, TfLiteTensor* output) {
  const TfLiteAffineQuantization& affine = *Affine(input);
  const T* in = GetTensorData<T>(input);
  float* out = GetTensorData<float>(output);
  const int64_t count = NumElements(input);
  // Element i belongs to slice (i / inner) % channels of the quantised
  // dimension; a single scale is one slice over everything.
  const int channels = affine.scale->size;
  // inner is the product of the dimensions after the quantised one. For shape [2, 3, 4] quantised
  // on dimension 1, inner is 4, and element 13 is in slice (13 / 4) % 3 = 0, which agrees with its
  // index [1, 0, 1].
  int64_t inner = count;
  if (channels > 1) {
    inner = 1;
    for (int d = affine.quantized_dimension + 1; d < NumDimensions(input);
         ++d) {
      inner *= SizeOfDimension(input, d);
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    const int c = channels > 1 ? static_cast<int>((i / inner) % channels) : 0;
    // The stored value and the zero point are subtracted as integers before the conversion, so the
    // difference is exact for all three types.
    out[i] = affine.scale->data[c] *
             static_cast<float>(in[i] - affine.zero_point->data[c]);
  }
}

TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  const TfLiteTensor* input = GetInput(context, node, 0);
  TfLiteTensor* output = GetOutput(context, node, 0);
  // Prepare has already limited the type, so the default case only returns an error without
  // logging.
  switch (input->type) {
    case kTfLiteUInt8:
      Dequantize<uint8_t>(input, output);
      return kTfLiteOk;
    case kTfLiteInt8:
      Dequantize<int8_t>(input, output);
      return kTfLiteOk;
    case kTfLiteInt16:
      Dequantize<int16_t>(input, output);
      return kTfLiteOk;
    case kTfLiteFloat16:
      // The float16 data is read as raw 16-bit patterns and converted one element at a time.
      MapElements<uint16_t, float>(input, output, HalfToFloat);
      return kTfLiteOk;
    default:
      return kTfLiteError;
  }
}

}  // namespace
}  // namespace dequantize_kernel

TfLiteRegistration* Register_DEQUANTIZE() {
  return KernelRegistration<dequantize_kernel::Prepare,
                            dequantize_kernel::Eval>();
}

}  // namespace builtin
}  // namespace ops
}  // namespace tflite
