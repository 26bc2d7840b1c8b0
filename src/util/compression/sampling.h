// A hook through which a compression library reports samples of its calls
// to callbacks that the application registers. Nothing in the kit registers
// one, so the hook reports nothing unless a host does. Register callbacks at
// start-up, before any compression call.
#ifndef UTIL_COMPRESSION_SAMPLING_H_
#define UTIL_COMPRESSION_SAMPLING_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

namespace util {
namespace compression {

// Empty, or a start time and one value of the state callback.
struct SamplingToken {
  bool engaged = false;
  int64_t start_time_ns = 0;
  int64_t value = 0;
};

// Decides on and records one sample: (token, name, two sizes) -> whether it
// was taken.
using SamplerCallback = bool (*)(const SamplingToken& token,
                                 absl::string_view name, size_t size1,
                                 size_t size2);
// Says whether the next call is to be sampled, with a value to carry.
using SamplerStateCallback = SamplingToken (*)();

class SampleImpl {
 public:
  static SamplerCallback sampler_callback_;
  static SamplerStateCallback sampler_callback_state_;
};

// Each replaces any earlier registration.
void RegisterSampler(SamplerCallback sampler);
void RegisterSamplerState(SamplerStateCallback state);

}  // namespace compression
}  // namespace util

extern "C" {
// Empty without a state callback or when it returns an empty token;
// otherwise the current time in nanoseconds with the state callback's value.
util::compression::SamplingToken get_sampling_token();
// False without a sampler; otherwise the sampler's answer for the token
// (empty when the given one is not engaged), the name (empty for null) and
// the two sizes.
bool util_compression_sample(const char* name, size_t size1, size_t size2,
                             util::compression::SamplingToken token);
}

#endif  // UTIL_COMPRESSION_SAMPLING_H_
