#ifndef TFLITE_BUILTIN_OPTIONS_H_
#define TFLITE_BUILTIN_OPTIONS_H_

// Turns the builtin options table of a model operator into the parameter
// record (builtin_op_data.h) that its kernel reads as the node's builtin_data,
// and names builtin operators.

#include <cstdint>

#include "tflite/c/common.h"
#include "tflite/error_reporter.h"

namespace tflite {

struct Operator;
enum class BuiltinOperator : int32_t;

// Sets *builtin_data to a new record for `op` (release it with free()), or to
// null for operators that have no options record. An options table that is
// absent, or of another operator's type, leaves the record at the format's
// defaults. Fails, reporting why, on an option value the record cannot hold.
TfLiteStatus ParseBuiltinOptions(const Operator* op, BuiltinOperator code,
                                 ErrorReporter* error_reporter,
                                 void** builtin_data);

// The format's name of builtin operator `code` ("CONV_2D"), or "" when the
// code is not one.
const char* BuiltinOperatorName(int32_t code);

}  // namespace tflite

#endif  // TFLITE_BUILTIN_OPTIONS_H_
