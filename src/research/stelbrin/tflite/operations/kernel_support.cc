/*
 * Implements the shared helpers declared in kernel_support.h. The Report functions write check
 * failures through the logging macro of the classic or the opaque context, and they only log. The
 * decision to fail rests with the STELBRIN_KERNEL_ENSURE macros and with CheckRank. The remaining
 * helpers clamp numbers for messages, read shapes through the opaque tensor interface, and build
 * custom-operator registrations. MakeOpaqueOperator builds the operator that OpaqueRegistration
 * then wraps into a registration record.
 */
#include "research/stelbrin/tflite/operations/kernel_support.h"

#include <cmath>
#include <limits>
#include <string>

namespace research {
namespace stelbrin {
namespace tflite_operations {

void ReportNotTrue(TfLiteContext* context, const char* file, int line,
                   const char* expression) {
  TF_LITE_KERNEL_LOG(context, "%s:%d %s was not true.", file, line, expression);
}

void ReportNotTrue(TfLiteOpaqueContext* context, const char* file, int line,
                   const char* expression) {
  TF_LITE_OPAQUE_KERNEL_LOG(context, "%s:%d: %s was not true.", file, line,
                            expression);
}

void ReportNotEqual(TfLiteContext* context, const char* file, int line,
                    const char* a, const char* b, int a_value, int b_value) {
  TF_LITE_KERNEL_LOG(context, "%s:%d %s != %s (%d != %d)", file, line, a, b,
                     a_value, b_value);
}

void ReportNotEqual(TfLiteOpaqueContext* context, const char* file, int line,
                    const char* a, const char* b, int a_value, int b_value) {
  TF_LITE_OPAQUE_KERNEL_LOG(context, "%s:%d: %s != %s (%d != %d)", file, line,
                            a, b, a_value, b_value);
}

void ReportStatus(TfLiteContext* context, const util::Status& status) {
  // The message is copied into a std::string so that %s gets a null-terminated buffer. The
  // temporary lives until the end of the full expression, which outlasts the log call.
  TF_LITE_KERNEL_LOG(context, "%s", std::string(status.message()).c_str());
}

void ReportStatus(TfLiteOpaqueContext* context, const util::Status& status) {
  TF_LITE_OPAQUE_KERNEL_LOG(context, "%s",
                            std::string(status.message()).c_str());
}

bool CheckRank(TfLiteContext* context, const char* file, int line,
               const char* expression, int actual, int expected) {
  if (actual == expected) return true;
  ReportNotEqual(context, file, line, expression,
                 std::to_string(expected).c_str(), actual, expected);
  return false;
}

int MessageInt(double value) {
  // NaN compares false with every value, so it needs its own case ahead of the range tests.
  if (std::isnan(value)) return 0;
  // Both int limits are exact as doubles, so these comparisons are exact. For example, 1e10 gives
  // INT_MAX, and -2.7 gives -2 through the truncating cast below.
  if (value <= std::numeric_limits<int>::min()) {
    return std::numeric_limits<int>::min();
  }
  if (value >= std::numeric_limits<int>::max()) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

std::vector<int32_t> OpaqueTensorDims(const TfLiteOpaqueTensor* tensor) {
  std::vector<int32_t> dims(TfLiteOpaqueTensorNumDims(tensor));
  for (size_t i = 0; i < dims.size(); ++i) {
    dims[i] = TfLiteOpaqueTensorDim(tensor, static_cast<int32_t>(i));
  }
  return dims;
}

int64_t OpaqueTensorElements(const TfLiteOpaqueTensor* tensor) {
  // An empty dimension list (a scalar) gives 1, and any zero dimension gives 0. The product is
  // accumulated in 64 bits.
  int64_t count = 1;
  for (const int32_t dim : OpaqueTensorDims(tensor)) count *= dim;
  return count;
}

TfLiteIntArray* MakeDims(const std::vector<int32_t>& dims) {
  TfLiteIntArray* array = TfLiteIntArrayCreate(static_cast<int>(dims.size()));
  if (array == nullptr) return nullptr;
  // A size of zero still returns an array, and the loop then writes nothing.
  for (size_t i = 0; i < dims.size(); ++i) array->data[i] = dims[i];
  return array;
}

TfLiteOperator* MakeOpaqueOperator(const char* name, int version,
                                   const OpaqueKernel& kernel) {
  TfLiteOperator* op =
      TfLiteOperatorCreate(kTfLiteBuiltinCustom, name, version, nullptr);
  if (op == nullptr) return nullptr;
  TfLiteOperatorSetInit(op, kernel.init);
  TfLiteOperatorSetFree(op, kernel.free);
  TfLiteOperatorSetPrepare(op, kernel.prepare);
  TfLiteOperatorSetInvoke(op, kernel.invoke);
  return op;
}

TfLiteRegistration OpaqueRegistration(TfLiteOperator* op) {
  // Zero-initialized, so the classic callbacks stay null; a null op leaves only the custom builtin
  // code set.
  TfLiteRegistration registration = {};
  registration.builtin_code = kTfLiteBuiltinCustom;
  if (op != nullptr) {
    registration.custom_name = TfLiteOperatorGetCustomName(op);
    registration.version = TfLiteOperatorGetVersion(op);
    registration.registration_external = op;
  }
  return registration;
}

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
