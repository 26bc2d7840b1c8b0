// What the kit's custom kernels share: failed-check reports, tensor shapes
// seen through the opaque interface, and the registration records of kernels
// of the opaque interface.
//
// A failed-check report names the
// kernel's source file by its path below the source root and a line, so that
// the message does not depend on where a build keeps the sources. Kernels of
// the classic interface report "<file>:<line> <expression> was not true." and
// "<file>:<line> <a> != <b> (<value of a> != <value of b>)"; kernels of the
// opaque interface put a colon after the line.
#ifndef RESEARCH_STELBRIN_TFLITE_OPERATIONS_KERNEL_SUPPORT_H_
#define RESEARCH_STELBRIN_TFLITE_OPERATIONS_KERNEL_SUPPORT_H_

#include <cstdint>
#include <vector>

#include "tflite/c/c_api_opaque.h"
#include "tflite/c/common.h"
#include "tflite/c/operator.h"
#include "tflite/delegates/gpu/common/shape.h"
#include "util/task/status.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {

void ReportNotTrue(TfLiteContext* context, const char* file, int line,
                   const char* expression);
void ReportNotTrue(TfLiteOpaqueContext* context, const char* file, int line,
                   const char* expression);
void ReportNotEqual(TfLiteContext* context, const char* file, int line,
                    const char* a, const char* b, int a_value, int b_value);
void ReportNotEqual(TfLiteOpaqueContext* context, const char* file, int line,
                    const char* a, const char* b, int a_value, int b_value);

// Reports the status's message through the context.
void ReportStatus(TfLiteContext* context, const util::Status& status);
void ReportStatus(TfLiteOpaqueContext* context, const util::Status& status);

// A parser of a FlexBuffers option record (the *_attributes.h headers).
template <typename Attributes>
using OptionParser = util::Status (*)(const void* data, uint32_t size,
                                      Attributes* attributes,
                                      tflite::gpu::BHWC* shape);

// Parses `size` option bytes at `data` into `attributes`, handing `shape` to
// the parser; reports the parser's message and fails when it fails.
template <typename Context, typename Attributes>
TfLiteStatus ParseOptions(Context* context, const void* data, int size,
                          OptionParser<Attributes> parse,
                          Attributes* attributes,
                          tflite::gpu::BHWC shape = tflite::gpu::BHWC()) {
  const util::Status parsed =
      parse(data, static_cast<uint32_t>(size), attributes, &shape);
  if (parsed.ok()) return kTfLiteOk;
  ReportStatus(context, parsed);
  return kTfLiteError;
}

// Reports "<expression> != <expected> (<actual> != <expected>)" in the
// classic format and returns false unless `actual` equals `expected`.
bool CheckRank(TfLiteContext* context, const char* file, int line,
               const char* expression, int actual, int expected);

// `value` truncated toward zero for a message: saturated at the int range,
// NaN as 0.
int MessageInt(double value);

// The dimensions of a tensor of the opaque interface.
std::vector<int32_t> OpaqueTensorDims(const TfLiteOpaqueTensor* tensor);

// The number of elements of a tensor: the product of its dimensions.
int64_t OpaqueTensorElements(const TfLiteOpaqueTensor* tensor);

// A new dimension array holding `dims`; null when memory runs out.
TfLiteIntArray* MakeDims(const std::vector<int32_t>& dims);

// The registration of a custom kernel of the classic interface. Computed at
// compile time, so that a static that holds it is complete before any call.
constexpr TfLiteRegistration ClassicRegistration(
    const char* name, int version,
    TfLiteStatus (*prepare)(TfLiteContext* context, TfLiteNode* node),
    TfLiteStatus (*invoke)(TfLiteContext* context, TfLiteNode* node),
    void* (*init)(TfLiteContext* context, const char* buffer,
                  size_t length) = nullptr,
    void (*free)(TfLiteContext* context, void* buffer) = nullptr) {
  return {init, free,    prepare, invoke, kTfLiteBuiltinCustom,
          name, version, nullptr};
}

// The callbacks of a kernel of the opaque interface; init and free may be
// null (no per-node state).
struct OpaqueKernel {
  void* (*init)(TfLiteOpaqueContext* context, const char* buffer,
                size_t length);
  void (*free)(TfLiteOpaqueContext* context, void* data);
  TfLiteStatus (*prepare)(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node);
  TfLiteStatus (*invoke)(TfLiteOpaqueContext* context, TfLiteOpaqueNode* node);
};

// A new custom operator `name` of `version` with the kernel's callbacks; null
// when memory runs out. Never released: registrations live for the process.
TfLiteOperator* MakeOpaqueOperator(const char* name, int version,
                                   const OpaqueKernel& kernel);

// A registration that runs `op` (made by MakeOpaqueOperator): no classic
// callbacks, the custom code, and `op`'s name and version (all zero but the
// code for a null `op`).
TfLiteRegistration OpaqueRegistration(TfLiteOperator* op);

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research

// Returns kTfLiteError from the calling kernel callback after reporting `a`
// as written, unless it holds. `file` and `line` name the check's place.
#define STELBRIN_KERNEL_ENSURE(context, file, line, a)                        \
  do {                                                                        \
    if (!(a)) {                                                               \
      ::research::stelbrin::tflite_operations::ReportNotTrue((context), file, \
                                                             line, #a);       \
      return kTfLiteError;                                                    \
    }                                                                         \
  } while (0)

// The same for `a == b`, reporting both expressions and their values.
#define STELBRIN_KERNEL_ENSURE_EQ(context, file, line, a, b)        \
  do {                                                              \
    const int stelbrin_a_ = static_cast<int>(a);                    \
    const int stelbrin_b_ = static_cast<int>(b);                    \
    if (stelbrin_a_ != stelbrin_b_) {                               \
      ::research::stelbrin::tflite_operations::ReportNotEqual(      \
          (context), file, line, #a, #b, stelbrin_a_, stelbrin_b_); \
      return kTfLiteError;                                          \
    }                                                               \
  } while (0)

#endif  // RESEARCH_STELBRIN_TFLITE_OPERATIONS_KERNEL_SUPPORT_H_
