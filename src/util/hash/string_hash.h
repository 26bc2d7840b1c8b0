// Seeded string hashes, streaming hashers and the 64-bit fingerprint.
//
// The string hashes compress the input in blocks (12 bytes for 32 bits, 24 for
// 64 bits) with a prime-multiplier compressor and chain the blocks with the
// mixing steps of the lookup2 (32-bit) and lookup8 (64-bit) hashes. The
// hashers produce the same values incrementally: after `Reset(seed)`, any
// sequence of `AddString` calls followed by `Result` gives the one-shot hash
// of the concatenated bytes with that seed, however the bytes were split.
// All functions are pure and accept every input, including empty ones.
#ifndef UTIL_HASH_STRING_HASH_H_
#define UTIL_HASH_STRING_HASH_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/string_view.h"

// Block compressors: h = seed, then for each 2-byte (32-bit form) or 4-byte
// (64-bit form) little-endian word w, zero-padded at the end,
// h = h * prime[i] ^ w * prime[(i + 8) mod 16] with i = 0, 1, ... mod 16,
// where prime[] holds the sixteen smallest primes above 2^16 (32-bit form)
// or above 2^32 (64-bit form) in ascending order.
uint32_t TESSELOx_Hash32StringWithSeedReferenceImplementation(const char* s,
                                                              size_t len,
                                                              uint32_t seed);
uint64_t TESSELOx_Hash64StringWithSeedReferenceImplementation(const char* s,
                                                              size_t len,
                                                              uint64_t seed);

// The 64-bit mixing step of the lookup8 hash, in place.
void TESSELOx_mix_c(uint64_t& a, uint64_t& b, uint64_t& c);

// 32-bit hash of the bytes with a seed; the seed itself for empty input.
uint32_t TESSELOx_Hash32StringWithSeed(absl::string_view s, uint32_t seed);
uint32_t TESSELOx_Hash32StringWithSeed(const char* s, size_t len,
                                       uint32_t seed);

// 64-bit hash of the bytes with a seed; the seed itself for empty input.
uint64_t TESSELOx_Hash64StringWithSeed(const char* s, size_t len,
                                       uint64_t seed);

// 64-bit fingerprint made of two 32-bit hashes (seeds 0xABC and 0xDEF). Never
// 0 or 1. Both implementations return the same value for every input; the
// interleaved one reads the input once.
uint64_t FingerprintReferenceImplementation(const char* s, size_t len);
uint64_t FingerprintInterleavedImplementation(const char* s, size_t len);

namespace hash_internal {

// The state and block logic shared by the two hashers.
template <typename Word, size_t kBlockSize>
class BlockHasher {
 public:
  // Starts a new hash with the seed.
  void Reset(Word seed);
  // Adds bytes. Calling it after `Result` without a new `Reset` stops the
  // process.
  void AddString(absl::string_view s);
  // The hash of all bytes added since `Reset`; may be called again and gives
  // the same value.
  Word Result();

 protected:
  explicit BlockHasher(Word seed) { Reset(seed); }

 private:
  Word a, b, c;
  char buffer_[kBlockSize];
  uint32_t buffered_;
  bool done_;
};

extern template class BlockHasher<uint32_t, 12>;
extern template class BlockHasher<uint64_t, 24>;

}  // namespace hash_internal

// Streaming form of TESSELOx_Hash32StringWithSeed.
class TESSELOx_Hasher32 : public hash_internal::BlockHasher<uint32_t, 12> {
 public:
  explicit TESSELOx_Hasher32(uint32_t seed = 0) : BlockHasher(seed) {}
  using BlockHasher::AddString;
  void AddString(const char* s, unsigned len) {
    AddString(absl::string_view(s, len));
  }
  // Result(), except that 0xFFFFFFFF, which callers reserve, becomes
  // 0xFFFFFFFE.
  uint32_t ResultNonReserved();
};

// Streaming form of TESSELOx_Hash64StringWithSeed.
class TESSELOx_Hasher64 : public hash_internal::BlockHasher<uint64_t, 24> {
 public:
  explicit TESSELOx_Hasher64(uint64_t seed = 0) : BlockHasher(seed) {}
};

#endif  // UTIL_HASH_STRING_HASH_H_
