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
// Each pipeline is compiled for several targets and the runtime runs the
// first whose features the CPU has (halide_can_use_target_features). The
// runtime's own test reads the CPUID feature bits only. The AVX2 and AVX-512
// variants are compiled for Haswell- and Skylake-server-level processors, so
// their code also uses the BMI1, BMI2, LZCNT, POPCNT and MOVBE instructions,
// and they need the operating system to save the wide registers; the test
// installed below also requires both before it lets such a variant run.
// (A program may install its own test; the tests of the pipelines do.)
//
// Nothing calls these by name, so a plain link of the static libraries
// would leave this object out: image_pipelines.h makes every object file that
// calls a pipeline refer to kReturningErrorHandler, which is defined here.

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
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

namespace {

bool Has(halide_target_feature_t feature, int count, const uint64_t* features) {
  const int word = feature / 64;
  return word < count && (features[word] >> (feature % 64)) & 1;
}

// The extensions the compiler takes for granted on a Haswell-level processor.
bool HasHaswellScalarExtensions() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool popcnt = ecx & bit_POPCNT, movbe = ecx & bit_MOVBE;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool bmi = (ebx & bit_BMI) && (ebx & bit_BMI2);
  if (!__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) return false;
  const bool lzcnt = ecx & bit_LZCNT;
  return popcnt && movbe && bmi && lzcnt;
}

// The register state the operating system saves (XCR0), 0 without XSAVE.
uint64_t SavedRegisterState() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return 0;
  uint32_t low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t{high} << 32) | low;
}

int CanUseVariant(int count, const uint64_t* features) {
  if (!halide_default_can_use_target_features(count, features)) return 0;
  static const bool scalar_extensions = HasHaswellScalarExtensions();
  static const uint64_t state = SavedRegisterState();
  const bool avx512 = Has(halide_target_feature_avx512, count, features) ||
                      Has(halide_target_feature_avx512_skylake, count, features);
  const bool avx = avx512 || Has(halide_target_feature_avx, count, features) ||
                   Has(halide_target_feature_avx2, count, features);
  if (avx && (state & 0x6) != 0x6) return 0;       // SSE and AVX state
  if (avx512 && (state & 0xE0) != 0xE0) return 0;  // opmask and ZMM state
  if (Has(halide_target_feature_avx2, count, features) && !scalar_extensions) return 0;
  return 1;
}

const halide_can_use_target_features_t installed =
    halide_set_custom_can_use_target_features(CanUseVariant);

}  // namespace
