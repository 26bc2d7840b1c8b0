/*
 * Turns an operator's flatbuffer options into the C parameter record its kernel reads.
 * ParseBuiltinOptions picks the record type from the operator code. ParseInto allocates a zeroed
 * record with calloc and fills it through the Parser overload for that type. On any failure the
 * record is freed and `builtin_data` stays null. Codes without a record here succeed with null.
 */
#include "tflite/builtin_options.h"

#include <cstdlib>

#include "tflite/c/builtin_op_data.h"
#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace {

// A zeroed record of type T, or null when memory runs out.
template <typename T>
T* NewRecord() {
  // Zeroed, so every field a Parse overload does not set stays 0. The record is released with
  // std::free.
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

TfLitePadding ConvertPadding(Padding padding) {
  switch (padding) {
    case Padding::SAME:
      return kTfLitePaddingSame;
    case Padding::VALID:
      return kTfLitePaddingValid;
  }
  // A value outside the two listed gives the unknown padding, with no error reported.
  return kTfLitePaddingUnknown;
}

bool ConvertActivation(ActivationFunctionType activation,
                       TfLiteFusedActivation* out) {
  switch (activation) {
    case ActivationFunctionType::NONE:
      *out = kTfLiteActNone;
      return true;
    case ActivationFunctionType::RELU:
      *out = kTfLiteActRelu;
      return true;
    case ActivationFunctionType::RELU_N1_TO_1:
      *out = kTfLiteActReluN1To1;
      return true;
    case ActivationFunctionType::RELU6:
      *out = kTfLiteActRelu6;
      return true;
    case ActivationFunctionType::TANH:
      *out = kTfLiteActTanh;
      return true;
    case ActivationFunctionType::SIGN_BIT:
      *out = kTfLiteActSignBit;
      return true;
  }
  // Unlisted values give false; the caller reports the error.
  return false;
}

// Parses one operator's options into `params`, which starts zeroed.
class Parser {
 public:
  // Keeps only pointers, so `op` and `reporter` must outlive the parser.
  Parser(const Operator* op, BuiltinOperator code, ErrorReporter* reporter)
      : op_(op), code_(code), reporter_(reporter) {}

  TfLiteStatus Activation(ActivationFunctionType activation,
                          TfLiteFusedActivation* out) {
    if (ConvertActivation(activation, out)) return kTfLiteOk;
    // The message names the operator from `code_`.
    reporter_->Report("%s: unknown fused activation %d.",
                      EnumNameBuiltinOperator(code_),
                      static_cast<int>(activation));
    return kTfLiteError;
  }

  TfLiteStatus Parse(TfLiteConvParams* params) {
    // Dilation defaults to 1 even without options, where calloc would leave 0. Strides stay 0.
    params->dilation_width_factor = 1;
    params->dilation_height_factor = 1;
    const auto* options = op_->builtin_options_as_Conv2DOptions();
    // Missing options are not an error; the defaults set so far stand.
    if (options == nullptr) return kTfLiteOk;
    params->padding = ConvertPadding(options->padding());
    params->stride_width = options->stride_w();
    params->stride_height = options->stride_h();
    params->dilation_width_factor = options->dilation_w_factor();
    params->dilation_height_factor = options->dilation_h_factor();
    // The activation is converted last. If it fails, ParseInto frees the record filled so far.
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteDepthwiseConvParams* params) {
    params->dilation_width_factor = 1;
    params->dilation_height_factor = 1;
    const auto* options = op_->builtin_options_as_DepthwiseConv2DOptions();
    if (options == nullptr) return kTfLiteOk;
    params->padding = ConvertPadding(options->padding());
    params->stride_width = options->stride_w();
    params->stride_height = options->stride_h();
    params->depth_multiplier = options->depth_multiplier();
    params->dilation_width_factor = options->dilation_w_factor();
    params->dilation_height_factor = options->dilation_h_factor();
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteFullyConnectedParams* params) {
    const auto* options = op_->builtin_options_as_FullyConnectedOptions();
    if (options == nullptr) return kTfLiteOk;
    switch (options->weights_format()) {
      case FullyConnectedOptionsWeightsFormat::DEFAULT:
        params->weights_format = kTfLiteFullyConnectedWeightsFormatDefault;
        break;
      case FullyConnectedOptionsWeightsFormat::SHUFFLED4x16INT8:
        params->weights_format =
            kTfLiteFullyConnectedWeightsFormatShuffled4x16Int8;
        break;
      // Unknown weight formats are refused, unlike unknown padding.
      default:
        reporter_->Report("FULLY_CONNECTED: unknown weights format %d.",
                          static_cast<int>(options->weights_format()));
        return kTfLiteError;
    }
    params->keep_num_dims = options->keep_num_dims();
    params->asymmetric_quantize_inputs = options->asymmetric_quantize_inputs();
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteTransposeConvParams* params) {
    const auto* options = op_->builtin_options_as_TransposeConvOptions();
    if (options == nullptr) return kTfLiteOk;
    params->padding = ConvertPadding(options->padding());
    params->stride_width = options->stride_w();
    params->stride_height = options->stride_h();
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteAddParams* params) {
    const auto* options = op_->builtin_options_as_AddOptions();
    if (options == nullptr) return kTfLiteOk;
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteMulParams* params) {
    const auto* options = op_->builtin_options_as_MulOptions();
    if (options == nullptr) return kTfLiteOk;
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteConcatenationParams* params) {
    const auto* options = op_->builtin_options_as_ConcatenationOptions();
    if (options == nullptr) return kTfLiteOk;
    params->axis = options->axis();
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLitePoolParams* params) {
    const auto* options = op_->builtin_options_as_Pool2DOptions();
    if (options == nullptr) return kTfLiteOk;
    params->padding = ConvertPadding(options->padding());
    params->stride_width = options->stride_w();
    params->stride_height = options->stride_h();
    params->filter_width = options->filter_width();
    params->filter_height = options->filter_height();
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  TfLiteStatus Parse(TfLiteSubParams* params) {
    const auto* options = op_->builtin_options_as_SubOptions();
    if (options == nullptr) return kTfLiteOk;
    return Activation(options->fused_activation_function(),
                      &params->activation);
  }

  // Softmax has no fused activation, so only beta is read.
  TfLiteStatus Parse(TfLiteSoftmaxParams* params) {
    const auto* options = op_->builtin_options_as_SoftmaxOptions();
    if (options == nullptr) return kTfLiteOk;
    params->beta = options->beta();
    return kTfLiteOk;
  }

  TfLiteStatus Parse(TfLiteResizeBilinearParams* params) {
    const auto* options = op_->builtin_options_as_ResizeBilinearOptions();
    if (options == nullptr) return kTfLiteOk;
    params->align_corners = options->align_corners();
    params->half_pixel_centers = options->half_pixel_centers();
    return kTfLiteOk;
  }

  TfLiteStatus Parse(TfLiteStridedSliceParams* params) {
    const auto* options = op_->builtin_options_as_StridedSliceOptions();
    if (options == nullptr) return kTfLiteOk;
    params->begin_mask = options->begin_mask();
    params->end_mask = options->end_mask();
    params->ellipsis_mask = options->ellipsis_mask();
    params->new_axis_mask = options->new_axis_mask();
    params->shrink_axis_mask = options->shrink_axis_mask();
    params->offset = options->offset();
    return kTfLiteOk;
  }

  TfLiteStatus Parse(TfLiteReshapeParams* params) {
    const auto* options = op_->builtin_options_as_ReshapeOptions();
    // With no new_shape, num_dimensions stays 0 from calloc.
    if (options == nullptr || options->new_shape() == nullptr) {
      return kTfLiteOk;
    }
    const auto* new_shape = options->new_shape();
    // Checked before copying, because `shape` is a fixed-size array that a longer list would
    // overrun.
    if (new_shape->size() > TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT) {
      reporter_->Report("RESHAPE: new_shape has %u dimensions; at most %d "
                        "are supported.",
                        new_shape->size(),
                        TFLITE_RESHAPE_PARAMS_MAX_DIMENSION_COUNT);
      return kTfLiteError;
    }
    params->num_dimensions = static_cast<int>(new_shape->size());
    for (flatbuffers::uoffset_t i = 0; i < new_shape->size(); ++i) {
      params->shape[i] = new_shape->Get(i);
    }
    return kTfLiteOk;
  }

 private:
  const Operator* op_;
  BuiltinOperator code_;
  ErrorReporter* reporter_;
};

// T selects the record type. Overload resolution then picks the matching Parser::Parse.
template <typename T>
TfLiteStatus ParseInto(Parser& parser, ErrorReporter* reporter,
                       void** builtin_data) {
  T* params = NewRecord<T>();
  if (params == nullptr) {
    reporter->Report("Out of memory while parsing operator options.");
    return kTfLiteError;
  }
  // Freed on failure, so no partly filled record escapes.
  if (parser.Parse(params) != kTfLiteOk) {
    std::free(params);
    return kTfLiteError;
  }
  *builtin_data = params;
  return kTfLiteOk;
}

}  // namespace

TfLiteStatus ParseBuiltinOptions(const Operator* op, BuiltinOperator code,
                                 ErrorReporter* error_reporter,
                                 void** builtin_data) {
  *builtin_data = nullptr;
  Parser parser(op, code, error_reporter);
  // Each case pairs an operator code with the record type its kernel reads.
  switch (code) {
    case BuiltinOperator::CONV_2D:
      return ParseInto<TfLiteConvParams>(parser, error_reporter, builtin_data);
    case BuiltinOperator::DEPTHWISE_CONV_2D:
      return ParseInto<TfLiteDepthwiseConvParams>(parser, error_reporter,
                                                  builtin_data);
    case BuiltinOperator::FULLY_CONNECTED:
      return ParseInto<TfLiteFullyConnectedParams>(parser, error_reporter,
                                                   builtin_data);
    case BuiltinOperator::TRANSPOSE_CONV:
      return ParseInto<TfLiteTransposeConvParams>(parser, error_reporter,
                                                  builtin_data);
    case BuiltinOperator::ADD:
      return ParseInto<TfLiteAddParams>(parser, error_reporter, builtin_data);
    case BuiltinOperator::MUL:
      return ParseInto<TfLiteMulParams>(parser, error_reporter, builtin_data);
    case BuiltinOperator::CONCATENATION:
      return ParseInto<TfLiteConcatenationParams>(parser, error_reporter,
                                                  builtin_data);
    case BuiltinOperator::RESHAPE:
      return ParseInto<TfLiteReshapeParams>(parser, error_reporter,
                                            builtin_data);
    // Both pooling operators read Pool2DOptions into the same record type.
    case BuiltinOperator::AVERAGE_POOL_2D:
    case BuiltinOperator::MAX_POOL_2D:
      return ParseInto<TfLitePoolParams>(parser, error_reporter, builtin_data);
    case BuiltinOperator::RESIZE_BILINEAR:
      return ParseInto<TfLiteResizeBilinearParams>(parser, error_reporter,
                                                   builtin_data);
    case BuiltinOperator::SOFTMAX:
      return ParseInto<TfLiteSoftmaxParams>(parser, error_reporter,
                                            builtin_data);
    case BuiltinOperator::STRIDED_SLICE:
      return ParseInto<TfLiteStridedSliceParams>(parser, error_reporter,
                                                 builtin_data);
    case BuiltinOperator::SUB:
      return ParseInto<TfLiteSubParams>(parser, error_reporter, builtin_data);
    // Other operators get no record (null) and success.
    default:
      return kTfLiteOk;
  }
}

const char* BuiltinOperatorName(int32_t code) {
  // Casts the raw code to BuiltinOperator before looking up its name.
  return EnumNameBuiltinOperator(static_cast<BuiltinOperator>(code));
}

}  // namespace tflite
