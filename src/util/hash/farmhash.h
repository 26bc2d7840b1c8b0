// FarmHash: non-cryptographic hash functions over byte strings.
//
// Each function here computes exactly the published FarmHash function of the
// same variant and name, so values may be stored and compared with those of
// any other faithful FarmHash implementation. All functions are pure,
// reentrant and accept every input, including empty ones; multi-byte words
// are read little-endian regardless of the host.
#ifndef UTIL_HASH_FARMHASH_H_
#define UTIL_HASH_FARMHASH_H_

#include <cstddef>
#include <cstdint>
#include <utility>

namespace TESSELOx_farmhash {

// A 128-bit value as two 64-bit halves: `first` is the low half, `second`
// the high half.
using uint128_parts = std::pair<uint64_t, uint64_t>;

namespace farmhashna {
// FarmHash's 64-bit fingerprint function.
uint64_t Hash64(const char* s, size_t len);
// Hash64 folded with one or two seeds.
uint64_t Hash64WithSeed(const char* s, size_t len, uint64_t seed);
uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1);
}  // namespace farmhashna

namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo

namespace farmhashuo {
uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1);
}  // namespace farmhashuo

namespace farmhashmk {
uint32_t Hash32(const char* s, size_t len);
uint32_t Hash32WithSeed(const char* s, size_t len, uint32_t seed);
}  // namespace farmhashmk

namespace farmhashcc {
// The CityHash v1.1.1-compatible 128-bit hash with a seed.
uint128_parts CityHash128WithSeed(const char* s, size_t len,
                                  uint128_parts seed);
// The 128-bit hash that CityHash128WithSeed uses below 128 bytes.
uint128_parts CityMurmur(const char* s, size_t len, uint128_parts seed);
}  // namespace farmhashcc

}  // namespace TESSELOx_farmhash

#endif  // UTIL_HASH_FARMHASH_H_
