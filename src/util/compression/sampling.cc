/*
 * Keeps the two registered callbacks in static function pointers and forwards to them through two
 * C-linkage entry points. get_sampling_token asks the state callback whether to sample and stamps
 * an engaged answer with the current time. util_compression_sample hands a token, a name and two
 * sizes to the sampler. The pointers are plain statics with no synchronization, so registration
 * and use must not overlap.
 */
#include "util/compression/sampling.h"

#include "absl/time/clock.h"

namespace util {
namespace compression {

// Both start null, and each entry point treats null as nothing registered.
SamplerCallback SampleImpl::sampler_callback_ = nullptr;
SamplerStateCallback SampleImpl::sampler_callback_state_ = nullptr;

void RegisterSampler(SamplerCallback sampler) {
  SampleImpl::sampler_callback_ = sampler;
}

void RegisterSamplerState(SamplerStateCallback state) {
  SampleImpl::sampler_callback_state_ = state;
}

}  // namespace compression
}  // namespace util

using util::compression::SampleImpl;
using util::compression::SamplingToken;

SamplingToken get_sampling_token() {
  if (SampleImpl::sampler_callback_state_ == nullptr) return SamplingToken();
  const SamplingToken state = SampleImpl::sampler_callback_state_();
  // An unset state callback or an unengaged answer gives an empty token. Only the answer's value
  // is kept; its start time is replaced by the clock reading below.
  if (!state.engaged) return SamplingToken();
  SamplingToken token;
  token.engaged = true;
  token.start_time_ns = absl::GetCurrentTimeNanos();
  token.value = state.value;
  return token;
}

bool util_compression_sample(const char* name, size_t size1, size_t size2,
                             SamplingToken token) {
  if (SampleImpl::sampler_callback_ == nullptr) return false;
  // An unengaged token is replaced by a default one, so the sampler never sees leftover start time
  // or value, and a null name becomes an empty view.
  return SampleImpl::sampler_callback_(
      token.engaged ? token : SamplingToken(),
      name == nullptr ? absl::string_view() : absl::string_view(name), size1,
      size2);
}
