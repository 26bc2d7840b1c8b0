/*
 * Checks both entry points, first with nothing registered and then with registered callbacks. The
 * test sampler copies every argument into the file-level `seen`, so the assertions can inspect
 * exactly what was forwarded. Registrations live in statics that outlast a test, so the second
 * test clears both at its end, and the first test relies on running with none set.
 */
#include "util/compression/sampling.h"

#include <string>

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace util {
namespace compression {
namespace {

struct Seen {
  SamplingToken token;
  std::string name;
  size_t size1 = 0, size2 = 0;
};
// Arguments of the last call the test sampler received; each call overwrites them.
Seen seen;

bool Sampler(const SamplingToken& token, absl::string_view name, size_t a,
             size_t b) {
  seen = {token, std::string(name), a, b};
  return true;
}
// State callback whose token is engaged with value 42 but start time 0, so the test can see the
// entry point replace the time.
SamplingToken Engaged() {
  SamplingToken t;
  t.engaged = true;
  t.value = 42;
  return t;
}
SamplingToken Empty() { return SamplingToken(); }

TEST(SamplingTest, NothingRegistered) {
  EXPECT_FALSE(get_sampling_token().engaged);
  EXPECT_FALSE(util_compression_sample("zstd", 1, 2, Engaged()));
  EXPECT_FALSE(util_compression_sample(nullptr, 0, 0, SamplingToken()));
}

TEST(SamplingTest, RegisteredCallbacks) {
  RegisterSamplerState(&Empty);
  EXPECT_FALSE(get_sampling_token().engaged);

  RegisterSamplerState(&Engaged);
  const int64_t before = absl::GetCurrentTimeNanos();
  const SamplingToken token = get_sampling_token();
  EXPECT_TRUE(token.engaged);
  EXPECT_EQ(token.value, 42);
  // The start time comes from the clock, not from the callback's 0, so it must fall between two
  // clock readings taken around the call.
  EXPECT_GE(token.start_time_ns, before);
  EXPECT_LE(token.start_time_ns, absl::GetCurrentTimeNanos());

  RegisterSampler(&Sampler);
  EXPECT_TRUE(util_compression_sample("zlib", 100, 40, token));
  EXPECT_EQ(seen.name, "zlib");
  EXPECT_EQ(seen.size1, 100u);
  EXPECT_EQ(seen.size2, 40u);
  EXPECT_TRUE(seen.token.engaged);
  EXPECT_EQ(seen.token.value, 42);

  SamplingToken stale;
  stale.value = 7;  // not engaged: passed on as empty
  EXPECT_TRUE(util_compression_sample(nullptr, 1, 2, stale));
  // A null name arrives as empty and the unengaged token as a default one, so its value 7 is
  // dropped.
  EXPECT_EQ(seen.name, "");
  EXPECT_FALSE(seen.token.engaged);
  EXPECT_EQ(seen.token.value, 0);

  // Reset the statics so that later tests see nothing registered.
  RegisterSampler(nullptr);
  RegisterSamplerState(nullptr);
}

}  // namespace
}  // namespace compression
}  // namespace util
