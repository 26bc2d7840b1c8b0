/*
 * Implements the "KeepIfMax2D" kernel with the classic TfLiteRegistration callbacks. Init
 * allocates per-node state, and Prepare fills it from the required FlexBuffers options, checks for
 * one 4-D float input and one float output, and resizes the output to the input's shape. Eval
 * reads that state: for each element it scans a clipped window in the same batch and channel for
 * the maximum. It keeps the element when it almost equals that maximum and writes the replacement
 * otherwise. Free deletes the state.
 */
#include "research/stelbrin/tflite/operations/keep_if_max.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "research/stelbrin/tflite/operations/flexbuffer_options.h"
#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "tflite/kernels/kernel_util.h"
#include "util/math/mathutil.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace keep_if_max {

// This path goes into the check macros' messages together with fixed line constants such as 122
// and 129. The tests match those exact strings, so changing either changes what the tests expect.
constexpr char kFile[] = "research/stelbrin/tflite/operations/keep_if_max.cc";
constexpr char kOp[] = "KeepIfMax2D";

// Per-node state. Prepare fills it from the options and Eval only reads it.
struct OpData {
  int32_t kernel_width = 0;
  int32_t kernel_height = 0;
  float replace_value = 0;
};

// The construction buffer is ignored because options are read later, in Prepare. The nothrow new
// yields null when memory runs out, and Prepare checks for that null instead of crashing.
void* Init(TfLiteContext*, const char*, size_t) {
  return new (std::nothrow) OpData();
}

void Free(TfLiteContext*, void* buffer) { delete static_cast<OpData*>(buffer); }

// Reads the options map into `data`, starting from the defaults.
TfLiteStatus ReadOptions(TfLiteContext* context, const TfLiteNode* node,
                         OpData* data) {
  // A zero-length buffer would pass ReadOptionsMap as an empty map. It is refused here so that the
  // options map stays required; an empty but encoded map still gets the defaults.
  if (node->custom_initial_data_size <= 0) {
    TF_LITE_KERNEL_LOG(context, "%s: the node has no options.", kOp);
    return kTfLiteError;
  }
  const std::optional<flexbuffers::Map> map =
      ReadOptionsMap(node->custom_initial_data, node->custom_initial_data_size);
  if (!map) {
    TF_LITE_KERNEL_LOG(context, "%s: %s", kOp, kBadOptionsMessage);
    return kTfLiteError;
  }
  // Options are parsed into a local copy, so a refused key leaves the node's state as it was.
  OpData read;
  read.kernel_width = 3;
  read.kernel_height = 3;
  read.replace_value = 0.0f;
  const flexbuffers::TypedVector keys = map->Keys();
  const flexbuffers::Vector values = map->Values();
  // Keys and values are paired by index. A key given twice is handled in turn, so the later value
  // wins.
  for (size_t i = 0; i < keys.size(); ++i) {
    const char* key = keys[i].AsKey();
    if (std::strcmp(key, "kernel_width") == 0) {
      // OptionInt yields an int64, which is narrowed to int32 here. Floats are truncated, so 2.9
      // becomes 2.
      read.kernel_width = static_cast<int32_t>(OptionInt(values[i]));
    } else if (std::strcmp(key, "kernel_height") == 0) {
      read.kernel_height = static_cast<int32_t>(OptionInt(values[i]));
    } else if (std::strcmp(key, "replace_value") == 0) {
      read.replace_value = static_cast<float>(values[i].AsDouble());
    } else {
      // Any key other than the three known ones fails preparation. This catches a misspelled key
      // such as "kernel_size" instead of silently using a default.
      TF_LITE_KERNEL_LOG(context, "Unrecognised options key in KeepIfMax op %s",
                         key);
      return kTfLiteError;
    }
  }
  *data = read;
  return kTfLiteOk;
}

TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
  auto* data = static_cast<OpData*>(node->user_data);
  if (data == nullptr) {
    TF_LITE_KERNEL_LOG(context, "%s: out of memory for its state.", kOp);
    return kTfLiteError;
  }
  // Options are read before the shape checks. This order decides which message a node with both
  // bad options and a bad shape reports.
  TF_LITE_ENSURE_STATUS(ReadOptions(context, node, data));
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 122, tflite::NumInputs(node), 1);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 123, ::tflite::NumOutputs(node), 1);
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 125, output != nullptr);
  const TfLiteTensor* input = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 127, input != nullptr);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 129, ::tflite::NumDimensions(input),
                            4);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 130, input->type, kTfLiteFloat32);
  STELBRIN_KERNEL_ENSURE_EQ(context, kFile, 131, output->type, kTfLiteFloat32);
  // The output takes the input's dimensions. ResizeTensor takes ownership of the copied array, so
  // it must not be freed here.
  return context->ResizeTensor(context, output,
                               TfLiteIntArrayCopy(input->dims));
}

// The window offsets -(k / 2) .. (k + 1) / 2 - 1 clipped to [0, size) around
// `at`, as a half-open range of positions.
void WindowRange(int64_t at, int32_t kernel, int64_t size, int64_t* begin,
                 int64_t* end) {
  *begin = std::max<int64_t>(0, at - kernel / 2);
  *end = std::min<int64_t>(size, at + (int64_t{kernel} + 1) / 2);
}

// Eval reads the node state without a null check. It relies on Prepare having run and having
// rejected a null state.
TfLiteStatus Eval(TfLiteContext* context, TfLiteNode* node) {
  TfLiteTensor* output = tflite::GetOutput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 148, output != nullptr);
  const TfLiteTensor* input = tflite::GetInput(context, node, 0);
  STELBRIN_KERNEL_ENSURE(context, kFile, 150, input != nullptr);
  const auto* data = static_cast<const OpData*>(node->user_data);

  // An empty tensor may still have huge dimensions: nothing to compute.
  if (tflite::NumElements(input) == 0) return kTfLiteOk;
  // The dimensions are widened to int64 so that the flat index products cannot overflow int on
  // large tensors.
  const int64_t batches = input->dims->data[0];
  const int64_t height = input->dims->data[1];
  const int64_t width = input->dims->data[2];
  const int64_t channels = input->dims->data[3];
  const float* in = tflite::GetTensorData<float>(input);
  float* out = tflite::GetTensorData<float>(output);
  for (int64_t n = 0; n < batches; ++n) {
    for (int64_t y = 0; y < height; ++y) {
      int64_t y_begin = 0, y_end = 0;
      // The vertical window depends only on y, so it is computed once per row rather than once per
      // element.
      WindowRange(y, data->kernel_height, height, &y_begin, &y_end);
      for (int64_t x = 0; x < width; ++x) {
        int64_t x_begin = 0, x_end = 0;
        WindowRange(x, data->kernel_width, width, &x_begin, &x_end);
        for (int64_t c = 0; c < channels; ++c) {
          // A NaN never becomes the maximum.
          float maximum = std::numeric_limits<float>::lowest();
          // Only the same batch n and channel c are scanned, so channels compete separately.
          for (int64_t wy = y_begin; wy < y_end; ++wy) {
            for (int64_t wx = x_begin; wx < x_end; ++wx) {
              const float v =
                  in[((n * height + wy) * width + wx) * channels + c];
              // Any comparison with NaN is false, so a NaN never replaces the running maximum. A
              // window holding only NaN keeps the lowest float as its maximum.
              if (v > maximum) maximum = v;
            }
          }
          // Index into the NHWC layout. For example, with shape [1, 3, 3, 1], position y = 1, x =
          // 2 maps to (0 * 3 + 1) * 3 + 2 = 5.
          const int64_t at = ((n * height + y) * width + x) * channels + c;
          // A near tie counts as the maximum, so a plateau keeps all of its elements. A NaN
          // element never almost-equals the maximum, so it always takes the replacement.
          out[at] = MathUtil::AlmostEquals<float>(in[at], maximum)
                        ? in[at]
                        : data->replace_value;
        }
      }
    }
  }
  return kTfLiteOk;
}

}  // namespace keep_if_max

namespace {

// One namespace-scope record holds the name, version and the four callbacks. It is built during
// static initialisation, before any call.
TfLiteRegistration keep_if_max_registration = ClassicRegistration(
    "KeepIfMax2D", 1, keep_if_max::Prepare, keep_if_max::Eval,
    keep_if_max::Init, keep_if_max::Free);

}  // namespace

// Every call returns the address of the same record.
TfLiteRegistration* RegisterKeepIfMax2D() { return &keep_if_max_registration; }

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
