// Defaults of the Halide runtime that the kit replaces.
//
// A refused pipeline call is an ordinary result: the pipeline returns a
// negative code and its caller turns it into a failure. The Halide runtime's
// default error handler would print the message and then abort the process;
// this definition replaces that default (the runtime's is weak) and only
// prints, through the runtime's print function. A handler installed with
// halide_set_error_handler still takes precedence.
//
// The runtime sizes its pool of worker threads once, at its first parallel
// loop, by halide_host_cpu_count(). Its default counts every processor of the
// machine, so a process confined to a few of them (taskset, a container's CPU
// set) would run more workers than it has processors; the count below is that
// of the processors the process may run on. HL_NUM_THREADS still takes
// precedence.
//
// Nothing calls these by name, so a plain link of the static libraries
// would leave this object out: image_pipelines.h makes every object file that
// calls a pipeline refer to kReturningErrorHandler, which is defined here.

#include <sched.h>
#include <unistd.h>

#include <string>

#include "HalideRuntime.h"
#include "image/pipelines/image_pipelines.h"

extern "C" void halide_default_error(void* user_context, const char* message) {
  std::string line = std::string("Error: ") + message;
  if (line.back() != '\n') line += '\n';
  halide_print(user_context, line.c_str());
}

extern "C" int halide_host_cpu_count() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  // More processors than a cpu_set_t holds, or no answer: the machine's count.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

namespace ombrel_vision {
namespace image {
namespace internal {

const bool kReturningErrorHandler = true;

}  // namespace internal
}  // namespace image
}  // namespace ombrel_vision
