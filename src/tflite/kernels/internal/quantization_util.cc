/*
 * Holds the checks and conversions that quantised kernels run while preparing. It splits a real
 * rescaling factor into a fixed-point multiplier and shift, validates per-tensor and per-channel
 * quantisation parameters, finds the quantised clamp range of fused activations, fills 256-entry
 * lookup tables, and flips top bits to move 8-bit data between int8 and uint8. Affine and
 * ValidScale are the shared building blocks of the public checks.
 * PopulateConvolutionQuantizationParams chains the type, per-tensor, filter and bias checks, then
 * derives one multiplier per channel through CheckAndQuantizeMultiplier, so a multiplier is split
 * only after CheckRealMultiplier accepted it. Each failing check logs through the context and
 * returns kTfLiteError.
 */
#include "tflite/kernels/internal/quantization_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tflite {
namespace {

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Returns the affine parameters only when scale and zero point arrays are both present, hold at
// least one entry and have equal length, so callers may read zero_point->data[i] for any i below
// scale->size. Any other quantisation, including none, gives nullptr.
const TfLiteAffineQuantization* Affine(const TfLiteTensor* tensor) {
  if (tensor->quantization.type != kTfLiteAffineQuantization) return nullptr;
  const auto* affine =
      static_cast<const TfLiteAffineQuantization*>(tensor->quantization.params);
  if (affine == nullptr || affine->scale == nullptr ||
      affine->zero_point == nullptr || affine->scale->size < 1 ||
      affine->scale->size != affine->zero_point->size) {
    return nullptr;
  }
  return affine;
}

// isfinite rejects NaN and infinities; the second test rejects zero and negative scales.
bool ValidScale(float scale) { return std::isfinite(scale) && scale > 0.0f; }

// zero_point + round(real / scale), clamped to [min, max].
int32_t QuantizeClamped(double real, double scale, int32_t zero_point,
                        int32_t min, int32_t max) {
  // std::round sends halves away from zero: real 1.25 at scale 0.5 is 2.5, rounded to 3, so zero
  // point 10 gives 13. The negated test below sends NaN to min, since every comparison with NaN is
  // false, before the cast could see it.
  const double q = zero_point + std::round(real / scale);
  if (!(q >= min)) return min;
  if (q > max) return max;
  return static_cast<int32_t>(q);
}

}  // namespace

void QuantizeMultiplier(double real_multiplier, int32_t* quantized_multiplier,
                        int* shift) {
  *quantized_multiplier = 0;
  *shift = 0;
  // Zero, negatives and NaN all fail this test and keep 0 and 0, a multiplier that rescales every
  // accumulator to 0.
  if (!(real_multiplier > 0.0)) return;
  if (!std::isfinite(real_multiplier)) {
    *quantized_multiplier = kInt32Max;
    *shift = 30;
    return;
  }
  int exponent = 0;
  // real = fraction * 2^exponent, so fixed lands in [2^30, 2^31] and exponent is the shift itself.
  // Example: 3.0 = 0.75 * 2^2 gives multiplier 1610612736 and shift 2, and 1610612736 * 2^(2 - 31)
  // = 3.
  const double fraction = std::frexp(real_multiplier, &exponent);  // [0.5, 1)
  int64_t fixed = static_cast<int64_t>(std::round(fraction * (1LL << 31)));
  // Rounding reaches 2^31 when fraction lies within 2^-32 of 1, which int32 cannot hold; halving
  // to 2^30 and raising the exponent by one keeps the same value.
  if (fixed == (1LL << 31)) {
    fixed /= 2;
    ++exponent;
  }
  if (exponent < -31) return;  // below 2^-32: rescales everything to 0
  // Exponents above 30 saturate to the largest multiplier with shift 30, the same answer as
  // infinity above.
  if (exponent > 30) {
    *quantized_multiplier = kInt32Max;
    *shift = 30;
    return;
  }
  *quantized_multiplier = static_cast<int32_t>(fixed);
  *shift = exponent;
}

QuantizedMultiplier QuantizeMultiplier(double real_multiplier) {
  QuantizedMultiplier result;
  // The pointer form writes both fields on every path, so the defaults of result never leak out.
  QuantizeMultiplier(real_multiplier, &result.multiplier, &result.shift);
  return result;
}

TfLiteStatus CheckRealMultiplier(TfLiteContext* context, const char* op,
                                 const char* what, double real_multiplier) {
  // Accepts 0 and anything below 2^30; NaN and infinities fail isfinite, negatives fail the sign
  // test.
  if (std::isfinite(real_multiplier) && real_multiplier >= 0.0 &&
      real_multiplier < 1073741824.0) {
    return kTfLiteOk;
  }
  TF_LITE_KERNEL_LOG(context,
                     "%s: the %s rescaling factor %g cannot be represented; "
                     "check the quantization scales.",
                     op, what, real_multiplier);
  return kTfLiteError;
}

TfLiteStatus CheckAndQuantizeMultiplier(TfLiteContext* context, const char* op,
                                        const char* what,
                                        double real_multiplier,
                                        QuantizedMultiplier* result) {
  // On failure the macro returns the logged error before *result is written.
  TF_LITE_ENSURE_STATUS(
      CheckRealMultiplier(context, op, what, real_multiplier));
  *result = QuantizeMultiplier(real_multiplier);
  return kTfLiteOk;
}

// Unlisted types return false and leave min and max untouched; CheckPerTensorQuantization relies
// on that false to reject non-integer tensors.
bool QuantizedTypeRange(TfLiteType type, int32_t* min, int32_t* max) {
  switch (type) {
    case kTfLiteUInt8:
      *min = 0;
      *max = 255;
      return true;
    case kTfLiteInt8:
      *min = -128;
      *max = 127;
      return true;
    case kTfLiteInt16:
      *min = -32768;
      *max = 32767;
      return true;
    case kTfLiteInt32:
      *min = kInt32Min;
      *max = kInt32Max;
      return true;
    default:
      return false;
  }
}

TfLiteStatus CheckPerTensorQuantization(TfLiteContext* context, const char* op,
                                        const char* role,
                                        const TfLiteTensor* tensor) {
  // The checks run in a fixed order and each logs its own message, so only the first failure is
  // reported; the zero-point test needs the type range found before it.
  const TfLiteAffineQuantization* affine = Affine(tensor);
  if (affine == nullptr || affine->scale->size != 1) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %s needs one quantization scale and zero "
                       "point for the whole tensor.",
                       op, role);
    return kTfLiteError;
  }
  if (!ValidScale(affine->scale->data[0])) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %s has quantization scale %g; it must be "
                       "finite and above 0.",
                       op, role, affine->scale->data[0]);
    return kTfLiteError;
  }
  int32_t min = 0;
  int32_t max = 0;
  if (!QuantizedTypeRange(tensor->type, &min, &max)) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %s has type %s, which is not a "
                       "quantized type.",
                       op, role, TfLiteTypeGetName(tensor->type));
    return kTfLiteError;
  }
  // The zero point must fit the stored type: 200 is accepted for uint8 but rejected for int8.
  const int32_t zero_point = affine->zero_point->data[0];
  if (zero_point < min || zero_point > max) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: the %s has zero point %d, outside the range of "
                       "%s.",
                       op, role, static_cast<int>(zero_point),
                       TfLiteTypeGetName(tensor->type));
    return kTfLiteError;
  }
  return kTfLiteOk;
}

TfLiteStatus CalculateActivationRangeQuantized(TfLiteContext* context,
                                               TfLiteFusedActivation activation,
                                               const TfLiteTensor* output,
                                               int32_t* act_min,
                                               int32_t* act_max) {
  // This check rejects non-quantised types, which is why the unchecked QuantizedTypeRange call
  // below always fills qmin and qmax.
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, "activation", "output", output));
  int32_t qmin = 0;
  int32_t qmax = 0;
  QuantizedTypeRange(output->type, &qmin, &qmax);
  const double scale = output->params.scale;
  const int32_t zero_point = output->params.zero_point;
  const auto quantize = [&](double real) {
    return QuantizeClamped(real, scale, zero_point, qmin, qmax);
  };
  // Example: uint8 output with scale 0.1 and zero point 10 gives [10, 70] for Relu6 and [0, 20]
  // for ReluN1To1; at scale 0.01 the Relu6 top of 610 is clamped to 255.
  switch (activation) {
    case kTfLiteActNone:
      *act_min = qmin;
      *act_max = qmax;
      return kTfLiteOk;
    case kTfLiteActRelu:
      *act_min = quantize(0.0);
      *act_max = qmax;
      return kTfLiteOk;
    case kTfLiteActReluN1To1:
      *act_min = quantize(-1.0);
      *act_max = quantize(1.0);
      return kTfLiteOk;
    case kTfLiteActRelu6:
      *act_min = quantize(0.0);
      *act_max = quantize(6.0);
      return kTfLiteOk;
    default:
      TF_LITE_KERNEL_LOG(context,
                         "Fused activation %d is not supported on quantized "
                         "outputs.",
                         static_cast<int>(activation));
      return kTfLiteError;
  }
}

TfLiteStatus PopulateConvolutionQuantizationParams(
    TfLiteContext* context, const char* op, const TfLiteTensor* input,
    const TfLiteTensor* filter, const TfLiteTensor* bias,
    const TfLiteTensor* output, int channel_dimension, int channels,
    std::vector<QuantizedMultiplier>* per_channel) {
  if (input->type != kTfLiteUInt8 && input->type != kTfLiteInt8) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: quantized input of type %s is not "
                       "supported.",
                       op, TfLiteTypeGetName(input->type));
    return kTfLiteError;
  }
  if (filter->type != input->type || output->type != input->type) {
    TF_LITE_KERNEL_LOG(context,
                       "%s: input, filter and output must have the same "
                       "type (got %s, %s, %s).",
                       op, TfLiteTypeGetName(input->type),
                       TfLiteTypeGetName(filter->type),
                       TfLiteTypeGetName(output->type));
    return kTfLiteError;
  }
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, op, "input", input));
  TF_LITE_ENSURE_STATUS(
      CheckPerTensorQuantization(context, op, "output", output));

  const TfLiteAffineQuantization* filter_q = Affine(filter);
  if (filter_q == nullptr) {
    TF_LITE_KERNEL_LOG(context, "%s: the filter is not quantized.", op);
    return kTfLiteError;
  }
  const int filter_scales = filter_q->scale->size;
  // A uint8 filter takes the full per-tensor check, so filter_scales is 1 and the multiplier loop
  // reads scale 0 for every channel.
  if (filter->type == kTfLiteUInt8) {
    TF_LITE_ENSURE_STATUS(
        CheckPerTensorQuantization(context, op, "filter", filter));
  } else {
    // Per-channel int8 scales are accepted only along channel_dimension; the right count along
    // another dimension is still rejected.
    if (filter_scales != 1 &&
        (filter_scales != channels ||
         filter_q->quantized_dimension != channel_dimension)) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: the filter has %d quantization scales along "
                         "dimension %d; expected 1, or %d along dimension %d.",
                         op, filter_scales,
                         static_cast<int>(filter_q->quantized_dimension),
                         channels, channel_dimension);
      return kTfLiteError;
    }
    for (int i = 0; i < filter_scales; ++i) {
      if (!ValidScale(filter_q->scale->data[i])) {
        TF_LITE_KERNEL_LOG(context,
                           "%s: filter quantization scale %d is %g; it must "
                           "be finite and above 0.",
                           op, i, filter_q->scale->data[i]);
        return kTfLiteError;
      }
      if (filter_q->zero_point->data[i] != 0) {
        TF_LITE_KERNEL_LOG(context,
                           "%s: an int8 filter must have zero points of 0 "
                           "(zero point %d is %d).",
                           op, i,
                           static_cast<int>(filter_q->zero_point->data[i]));
        return kTfLiteError;
      }
    }
  }

  const TfLiteAffineQuantization* bias_q = nullptr;
  if (bias != nullptr) {
    if (bias->type != kTfLiteInt32) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: a quantized operator needs an int32 "
                         "bias, not %s.",
                         op, TfLiteTypeGetName(bias->type));
      return kTfLiteError;
    }
    bias_q = Affine(bias);
    // A bias with one scale per channel is accepted even when the filter has one scale; each bias
    // scale is then compared with the same product.
    if (bias_q == nullptr ||
        (bias_q->scale->size != 1 && bias_q->scale->size != channels)) {
      TF_LITE_KERNEL_LOG(context,
                         "%s: the bias needs one quantization scale, or one "
                         "per output channel.",
                         op);
      return kTfLiteError;
    }
    // Affine guarantees as many zero points as scales, so this loop covers every bias scale.
    for (int i = 0; i < bias_q->zero_point->size; ++i) {
      if (bias_q->zero_point->data[i] != 0) {
        TF_LITE_KERNEL_LOG(context, "%s: the bias must have zero points of 0.",
                           op);
        return kTfLiteError;
      }
    }
  }

  const double input_scale = input->params.scale;
  const double output_scale = output->params.scale;
  // Sized before the loop: after a failure inside it, the channels already done keep their
  // multipliers and the rest stay 0 and 0.
  per_channel->assign(channels, QuantizedMultiplier());
  for (int c = 0; c < channels; ++c) {
    const double filter_scale =
        filter_q->scale->data[filter_scales == 1 ? 0 : c];
    const double product_scale = input_scale * filter_scale;
    if (bias_q != nullptr) {
      const double bias_scale =
          bias_q->scale->data[bias_q->scale->size == 1 ? 0 : c];
      // The tolerance is relative to the smaller scale, and the negated test makes a NaN
      // difference fail. Example: a product of 0.01 accepts bias scales within 1e-8 of it.
      if (!(std::abs(bias_scale - product_scale) <=
            1e-6 * std::min(bias_scale, product_scale))) {
        TF_LITE_KERNEL_LOG(context,
                           "%s: the bias scale %g of channel %d is not input "
                           "scale times filter scale (%g).",
                           op, bias_scale, c, product_scale);
        return kTfLiteError;
      }
    }
    // Example: input scale 0.5, filter scale 0.02 and output scale 0.25 give 0.04 = 0.64 * 2^-4,
    // so the shift is -4.
    const double real_multiplier = product_scale / output_scale;
    TF_LITE_ENSURE_STATUS(CheckAndQuantizeMultiplier(
        context, op, "output", real_multiplier, &(*per_channel)[c]));
  }
  return kTfLiteOk;
}

void PopulateLookupTable(const TfLiteTensor* input, const TfLiteTensor* output,
                         const std::function<double(double)>& f,
                         int32_t table[256]) {
  int32_t in_min = 0;
  int32_t in_max = 0;
  int32_t out_min = 0;
  int32_t out_max = 0;
  QuantizedTypeRange(input->type, &in_min, &in_max);
  QuantizedTypeRange(output->type, &out_min, &out_max);
  const double in_scale = input->params.scale;
  const int32_t in_zero_point = input->params.zero_point;
  // The second bound stops after 256 entries, the size of the table, whatever range the type
  // reports. Example: uint8 input with scale 0.5 and zero point 128 maps q = 130 to real 1.0, and
  // table[130] holds f(1.0) quantised.
  for (int32_t q = in_min; q <= in_max && q - in_min < 256; ++q) {
    const double real = in_scale * (q - in_zero_point);
    table[q - in_min] =
        QuantizeClamped(f(real), output->params.scale,
                        output->params.zero_point, out_min, out_max);
  }
}

void FlipTopBits(const void* in, void* out, size_t size) {
  constexpr uint64_t kTopBits = 0x8080808080808080u;
  const auto* from = static_cast<const unsigned char*>(in);
  auto* to = static_cast<unsigned char*>(out);
  size_t i = 0;
  // memcpy moves each 8-byte word whatever the alignment of the buffers; each word is read before
  // it is written, so in and out may be one buffer.
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, from + i, sizeof(word));
    // Example: int8 -128 (0x80) becomes uint8 0, and int8 5 becomes 133.
    word ^= kTopBits;
    std::memcpy(to + i, &word, sizeof(word));
  }
  // The tail of fewer than 8 bytes is flipped one byte at a time.
  for (; i < size; ++i) to[i] = from[i] ^ 0x80u;
}

}  // namespace tflite
