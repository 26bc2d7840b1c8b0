// A refused pipeline call is an ordinary result: the pipeline returns a
// negative code and its caller turns it into a failure. The Halide runtime's
// default error handler would print the message and then abort the process;
// this definition replaces that default (the runtime's is weak) and only
// prints, through the runtime's print function. A handler installed with
// halide_set_error_handler still takes precedence.
//
// Nothing calls the handler by name, so a plain link of the static libraries
// would leave this object out: image_pipelines.h makes every object file that
// calls a pipeline refer to kReturningErrorHandler, which is defined here.

#include <string>

#include "HalideRuntime.h"
#include "image/pipelines/image_pipelines.h"

extern "C" void halide_default_error(void* user_context, const char* message) {
  std::string line = std::string("Error: ") + message;
  if (line.back() != '\n') line += '\n';
  halide_print(user_context, line.c_str());
}

namespace ombrel_vision {
namespace image {
namespace internal {

const bool kReturningErrorHandler = true;

}  // namespace internal
}  // namespace image
}  // namespace ombrel_vision
