// The library's CityHash entry points.
//
// These are FarmHash functions with a fixed perturbation (0x5B) applied to
// their result or seed, so that their values deliberately differ from the
// published FarmHash and CityHash functions: values written by this library
// must never be mixed with values of those functions. `StringHash` and
// `StringEq` are the hash and equality functors of string-keyed containers
// that want these hashes.
#ifndef UTIL_HASH_CITY_H_
#define UTIL_HASH_CITY_H_

#include <cstddef>
#include <cstdint>

#include "absl/numeric/int128.h"
#include "absl/strings/string_view.h"

namespace TESSELOx_util_hash {

// farmhashxo::Hash64 of the bytes, XOR 0x5B.
uint64_t CityHash64(absl::string_view s);
uint64_t CityHash64(const char* s, size_t len);

// FarmHash na's 64-bit hash with the seed seed + 0x5B.
uint64_t CityHash64WithSeed(absl::string_view s, uint64_t seed);

// FarmHash na's 64-bit hash with the seeds seed0 and seed1 + 0x5B.
uint64_t CityHash64WithSeeds(absl::string_view s, uint64_t seed0,
                             uint64_t seed1);

// farmhashcc::CityHash128WithSeed with the seed (low 555, high 6).
absl::uint128 CityHash128(absl::string_view s);

// farmhashcc::CityHash128WithSeed with the seed's low and high halves.
absl::uint128 CityHash128WithSeed(const char* s, size_t len,
                                  absl::uint128 seed);
absl::uint128 CityHash128WithSeed(absl::string_view s, absl::uint128 seed);

// farmhashmk::Hash32 of the bytes, XOR 0x5B.
uint32_t CityHash32(absl::string_view s);

// farmhashmk::Hash32WithSeed with the seed seed - 0x5B (modulo 2^32).
uint32_t CityHash32WithSeed(absl::string_view s, uint32_t seed);

// Hash functor: CityHash64 of the bytes.
struct StringHash {
  size_t operator()(absl::string_view s) const {
    return static_cast<size_t>(CityHash64(s));
  }
};

// Equality functor: equal length and equal bytes.
struct StringEq {
  bool operator()(absl::string_view a, absl::string_view b) const {
    return a == b;
  }
};

}  // namespace TESSELOx_util_hash

#endif  // UTIL_HASH_CITY_H_
