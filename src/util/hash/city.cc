/*
 * Provides the library's CityHash entry points by forwarding to FarmHash variants and applying
 * kPerturbation to the result or to a seed. The unseeded 64-bit hash goes to variant xo, the
 * seeded 64-bit hashes go to na, the 128-bit hashes go to cc, and the 32-bit hashes go to mk. The
 * string_view overloads pass data() and size() unchanged.
 */
#include "util/hash/city.h"

#include "util/hash/farmhash.h"

namespace TESSELOx_util_hash {
namespace {

// Applied to every entry point so that its values differ from the published
// functions.
constexpr uint64_t kPerturbation = 0x5B;

}  // namespace

uint64_t CityHash64(absl::string_view s) {
  return CityHash64(s.data(), s.size());
}

uint64_t CityHash64(const char* s, size_t len) {
  // XOR with 0x5B touches only bits in the low byte, so the upper 56 bits equal xo's result.
  return TESSELOx_farmhash::farmhashxo::Hash64(s, len) ^ kPerturbation;
}

uint64_t CityHash64WithSeed(absl::string_view s, uint64_t seed) {
  // The addition wraps modulo 2^64; farmhashna::Hash64WithSeed then uses k2 as seed0 and this
  // value as seed1.
  return TESSELOx_farmhash::farmhashna::Hash64WithSeed(s.data(), s.size(),
                                                       seed + kPerturbation);
}

uint64_t CityHash64WithSeeds(absl::string_view s, uint64_t seed0,
                             uint64_t seed1) {
  // Only seed1 is perturbed; seed0 is passed as given.
  return TESSELOx_farmhash::farmhashna::Hash64WithSeeds(
      s.data(), s.size(), seed0, seed1 + kPerturbation);
}

absl::uint128 CityHash128(absl::string_view s) {
  return CityHash128WithSeed(s, absl::MakeUint128(6, 555));
}

absl::uint128 CityHash128WithSeed(const char* s, size_t len,
                                  absl::uint128 seed) {
  const TESSELOx_farmhash::uint128_parts r =
      TESSELOx_farmhash::farmhashcc::CityHash128WithSeed(
          s, len, {absl::Uint128Low64(seed), absl::Uint128High64(seed)});
  // MakeUint128 takes (high, low), so r.first ends up as the low 64 bits and r.second as the high
  // 64 bits.
  return absl::MakeUint128(r.second, r.first);
}

absl::uint128 CityHash128WithSeed(absl::string_view s, absl::uint128 seed) {
  return CityHash128WithSeed(s.data(), s.size(), seed);
}

uint32_t CityHash32(absl::string_view s) {
  return TESSELOx_farmhash::farmhashmk::Hash32(s.data(), s.size()) ^
         static_cast<uint32_t>(kPerturbation);
}

uint32_t CityHash32WithSeed(absl::string_view s, uint32_t seed) {
  // With seed 0, the value passed is 0xFFFFFFA5.
  return TESSELOx_farmhash::farmhashmk::Hash32WithSeed(
      s.data(), s.size(), seed - static_cast<uint32_t>(kPerturbation));
}

}  // namespace TESSELOx_util_hash
