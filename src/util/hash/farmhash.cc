/*
 * Implements FarmHash-style hash variants na, uo, xo and mk, plus cc's 128-bit hash, over byte
 * buffers read as little-endian words. Each public function picks a routine by input length. Short
 * inputs go to fixed mixers that read overlapping words from both ends. Long inputs run a block
 * loop and then a final pass over the last bytes: 64-byte blocks for na and uo, 20-byte blocks for
 * mk, and 128-byte rounds for cc. Variant xo reuses na's short helpers and hands long inputs to na
 * or uo, and mk's seeded hash calls its unseeded one. All arithmetic wraps as unsigned, and
 * callers must supply len readable bytes at s.
 */
#include "util/hash/farmhash.h"

#include <cstring>
#include <utility>

#include "absl/base/internal/endian.h"

namespace TESSELOx_farmhash {
namespace {

using Pair = std::pair<uint64_t, uint64_t>;

// Primes between 2^63 and 2^64.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;

// Murmur3's 32-bit constants.
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

inline uint64_t Fetch64(const char* p) {
  uint64_t v;
  // memcpy imposes no alignment requirement on p. The little-endian conversion makes the value
  // identical on big- and little-endian hosts.
  std::memcpy(&v, p, sizeof(v));
  return absl::little_endian::ToHost64(v);
}

inline uint32_t Fetch32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return absl::little_endian::ToHost32(v);
}

inline uint32_t Rotate32(uint32_t v, int shift) {
  // The zero check avoids shifting by 32, which is undefined for a 32-bit operand.
  return shift == 0 ? v : ((v >> shift) | (v << (32 - shift)));
}

inline uint64_t Rotate64(uint64_t v, int shift) {
  // The zero check avoids shifting by 64, which would be undefined.
  return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
}

inline uint32_t Bswap32(uint32_t v) { return __builtin_bswap32(v); }

// Murmur3's finaliser.
inline uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// Murmur3's step that folds a into h.
inline uint32_t Mur(uint32_t a, uint32_t h) {
  a *= c1;
  a = Rotate32(a, 17);
  a *= c2;
  h ^= a;
  h = Rotate32(h, 19);
  return h * 5 + 0xe6546b64;
}

inline uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

// The 128-to-64-bit reduction.
inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul) {
  // Two multiply-and-xorshift rounds fold u and v together, so that each input bit affects the
  // final product.
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

inline uint64_t HashLen16(uint64_t u, uint64_t v) {
  return HashLen16(u, v, 0x9ddfea08eb382d69ULL);
}

// ---------------------------------------------------------------------------
// Variant na (also the building blocks of cc, uo and xo).

inline uint64_t HashLen0to16(const char* s, size_t len) {
  // For len 8..16, the first and last 8 bytes are read and overlap when len < 16. For len 4..7,
  // two 4-byte words are read and likewise overlap.
  if (len >= 8) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) + k2;
    const uint64_t b = Fetch64(s + len - 8);
    const uint64_t c = Rotate64(b, 37) * mul + a;
    const uint64_t d = (Rotate64(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
  }
  if (len >= 4) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch32(s);
    return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
  }
  if (len > 0) {
    // For len 3, a, b and c are s[0], s[1] (3 >> 1) and s[2]. For len 1, all three are s[0].
    const uint8_t a = static_cast<uint8_t>(s[0]);
    const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
    const uint8_t c = static_cast<uint8_t>(s[len - 1]);
    const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  // Empty input reads no bytes and always hashes to k2.
  return k2;
}

inline uint64_t HashLen17to32(const char* s, size_t len) {
  // Requires len >= 16. The first 16 and last 16 bytes are read, overlapping for len < 32, and len
  // enters through mul.
  const uint64_t mul = k2 + len * 2;
  const uint64_t a = Fetch64(s) * k1;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  return HashLen16(Rotate64(a + b, 43) + Rotate64(c, 30) + d,
                   a + Rotate64(b + k2, 18) + c, mul);
}

inline Pair WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y,
                                   uint64_t z, uint64_t a, uint64_t b) {
  // Mixes four words into the seeds a and b; c keeps a's value after w so that it can be added to
  // the second half of the result.
  a += w;
  b = Rotate64(b + a + z, 21);
  const uint64_t c = a;
  a += x;
  a += y;
  b += Rotate64(a, 44);
  return Pair(a + z, b + c);
}

inline Pair WeakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16),
                                Fetch64(s + 24), a, b);
}

uint64_t NaHashLen33to64(const char* s, size_t len) {
  // Needs len >= 32. The first and last 32 bytes are read, overlapping below 64, and z carries the
  // first 16-byte reduction into h.
  const uint64_t mul = k2 + len * 2;
  const uint64_t a = Fetch64(s) * k2;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  const uint64_t y = Rotate64(a + b, 43) + Rotate64(c, 30) + d;
  const uint64_t z = HashLen16(y, a + Rotate64(b + k2, 18) + c, mul);
  const uint64_t e = Fetch64(s + 16) * mul;
  const uint64_t f = Fetch64(s + 24);
  const uint64_t g = (y + Fetch64(s + len - 32)) * mul;
  const uint64_t h = (z + Fetch64(s + len - 24)) * mul;
  return HashLen16(Rotate64(e + f, 43) + Rotate64(g, 30) + h,
                   e + Rotate64(f + a, 18) + g, mul);
}

// ---------------------------------------------------------------------------
// Variant xo helpers.

inline uint64_t XoH32(const char* s, size_t len, uint64_t mul, uint64_t seed0 = 0,
               uint64_t seed1 = 0) {
  // Every caller passes len 32, so this reads exactly bytes 0..31 of s. The seeds enter before the
  // final two ShiftMix rounds.
  uint64_t a = Fetch64(s) * k1;
  uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  const uint64_t u = Rotate64(a + b, 43) + Rotate64(c, 30) + d + seed0;
  const uint64_t v = a + Rotate64(b + k2, 18) + c + seed1;
  a = ShiftMix((u ^ v) * mul);
  b = ShiftMix((v ^ a) * mul);
  return b;
}

uint64_t XoHashLen33to64(const char* s, size_t len) {
  // For len 40, h0 covers bytes 0..31 and h1 covers bytes 8..39. Only mul1 depends on len, here k2
  // + 50.
  const uint64_t mul0 = k2 - 30;
  const uint64_t mul1 = k2 - 30 + 2 * len;
  const uint64_t h0 = XoH32(s, 32, mul0);
  const uint64_t h1 = XoH32(s + len - 32, 32, mul1);
  return ((h1 * mul1) + h0) * mul1;
}

uint64_t XoHashLen65to96(const char* s, size_t len) {
  const uint64_t mul0 = k2 - 114;
  const uint64_t mul1 = k2 - 114 + 2 * len;
  const uint64_t h0 = XoH32(s, 32, mul0);
  const uint64_t h1 = XoH32(s + 32, 32, mul1);
  // The third block, the last 32 bytes, is seeded with the first two hashes, so all three blocks
  // reach h2.
  const uint64_t h2 = XoH32(s + len - 32, 32, mul1, h0, h1);
  return (h2 * 9 + (h0 >> 17) + (h1 >> 21)) * mul1;
}

// ---------------------------------------------------------------------------
// Variant uo helper.

inline uint64_t UoH(uint64_t x, uint64_t y, uint64_t mul, int r) {
  // Like HashLen16, but the second round rotates by r instead of xorshifting.
  uint64_t a = (x ^ y) * mul;
  a ^= a >> 47;
  const uint64_t b = (y ^ a) * mul;
  return Rotate64(b, r) * mul;
}

// ---------------------------------------------------------------------------
// Variant mk helpers.

uint32_t MkHash32Len13to24(const char* s, size_t len, uint32_t seed) {
  // For len 13, the reads start at offsets 2, 4, 5, 6, 0 and 9, all inside the 13 bytes.
  uint32_t a = Fetch32(s - 4 + (len >> 1));
  const uint32_t b = Fetch32(s + 4);
  const uint32_t c = Fetch32(s + len - 8);
  const uint32_t d = Fetch32(s + (len >> 1));
  const uint32_t e = Fetch32(s);
  const uint32_t f = Fetch32(s + len - 4);
  uint32_t h = d * c1 + static_cast<uint32_t>(len) + seed;
  a = Rotate32(a, 12) + f;
  h = Mur(c, h) + a;
  a = Rotate32(a, 3) + c;
  h = Mur(e, h) + a;
  a = Rotate32(a + f, 12) + d;
  h = Mur(b ^ seed, h) + a;
  return Fmix(h);
}

uint32_t MkHash32Len0to4(const char* s, size_t len, uint32_t seed) {
  uint32_t b = seed;
  uint32_t c = 9;
  for (size_t i = 0; i < len; ++i) {
    // The published function adds each byte as a signed char.
    const signed char v = static_cast<signed char>(s[i]);
    // A byte 0x80 adds 0xFFFFFF80 rather than 0x80.
    b = b * c1 + static_cast<uint32_t>(v);
    c ^= b;
  }
  // len is mixed in, so inputs differing only by trailing zero bytes still differ.
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t MkHash32Len5to12(const char* s, size_t len, uint32_t seed) {
  uint32_t a = static_cast<uint32_t>(len);
  uint32_t b = static_cast<uint32_t>(len) * 5;
  uint32_t c = 9;
  const uint32_t d = b + seed;
  a += Fetch32(s);
  b += Fetch32(s + len - 4);
  // (len >> 1) & 4 is 0 for len 5..7 and 4 for len 8..12, so this middle word always lies within
  // the buffer.
  c += Fetch32(s + ((len >> 1) & 4));
  return Fmix(seed ^ Mur(c, Mur(b, Mur(a, d))));
}

}  // namespace

// ---------------------------------------------------------------------------

namespace farmhashna {

uint64_t Hash64(const char* s, size_t len) {
  constexpr uint64_t seed = 81;
  // Up to 64 bytes are handled without the block loop, and seed 81 applies only beyond that.
  if (len <= 32) {
    return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
  }
  if (len <= 64) return NaHashLen33to64(s, len);

  // Longer inputs: 56 bytes of state (v, w, x, y, z), one 64-byte block per
  // round, then the last 64 bytes of the input.
  uint64_t x = seed;
  uint64_t y = seed * k1 + 113;
  uint64_t z = ShiftMix(y * k2 + 113) * k2;
  Pair v(0, 0);
  Pair w(0, 0);
  // The first word enters x before the loop as well as inside WeakHashLen32WithSeeds.
  x = x * k2 + Fetch64(s);

  // last64 always equals s + len - 64. For len 100, end is s + 64 and last64 is s + 36. The
  // do-while needs len > 64 so that end lies past s; for len 128, one round runs and last64 is s +
  // 64.
  const char* const end = s + ((len - 1) / 64) * 64;
  const char* const last64 = end + ((len - 1) & 63) - 63;
  do {
    x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * k1;
    y = Rotate64(y + v.second + Fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Fetch64(s + 40);
    z = Rotate64(z + w.first, 33) * k1;
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
    std::swap(z, x);
    s += 64;
  } while (s != end);
  // The low byte of z adds an even amount from 0 to 510 to k1.
  const uint64_t mul = k1 + ((z & 0xff) << 1);
  s = last64;
  // For len 100, 35 is added, so inputs with equal final blocks but different lengths diverge.
  w.first += ((len - 1) & 63);
  v.first += w.first;
  w.first += v.first;
  x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * mul;
  y = Rotate64(y + v.second + Fetch64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first * 9 + Fetch64(s + 40);
  z = Rotate64(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
  std::swap(z, x);
  return HashLen16(HashLen16(v.first, w.first, mul) + ShiftMix(y) * k0 + z,
                   HashLen16(v.second, w.second, mul) + x, mul);
}

uint64_t Hash64WithSeed(const char* s, size_t len, uint64_t seed) {
  return Hash64WithSeeds(s, len, k2, seed);
}

uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1) {
  // Seeds are applied after the unseeded hash, so a seeded call costs a full Hash64 plus one
  // HashLen16.
  return HashLen16(Hash64(s, len) - seed0, seed1);
}

}  // namespace farmhashna

namespace farmhashuo {

uint64_t Hash64WithSeeds(const char* s, size_t len, uint64_t seed0,
                         uint64_t seed1) {
  // Inputs of 64 bytes or fewer get na's seeded hash with the same seeds.
  if (len <= 64) return farmhashna::Hash64WithSeeds(s, len, seed0, seed1);

  // 64 bytes of state (u, v, w, x, y, z).
  uint64_t x = seed0;
  uint64_t y = seed1 * k2 + 113;
  uint64_t z = ShiftMix(y * k2) * k2;
  Pair v(seed0, seed1);
  Pair w(0, 0);
  uint64_t u = x - z;
  x *= k2;
  // u & 0x82 is one of 0, 2, 0x80 or 0x82, giving four possible multipliers.
  const uint64_t mul = k2 + (u & 0x82);

  const char* const end = s + ((len - 1) / 64) * 64;
  const char* const last64 = end + ((len - 1) & 63) - 63;
  do {
    const uint64_t a0 = Fetch64(s);
    const uint64_t a1 = Fetch64(s + 8);
    const uint64_t a2 = Fetch64(s + 16);
    const uint64_t a3 = Fetch64(s + 24);
    const uint64_t a4 = Fetch64(s + 32);
    const uint64_t a5 = Fetch64(s + 40);
    const uint64_t a6 = Fetch64(s + 48);
    const uint64_t a7 = Fetch64(s + 56);
    x += a0 + a1;
    y += a2;
    z += a3;
    v.first += a4;
    v.second += a5 + a1;
    w.first += a6;
    w.second += a7;

    x = Rotate64(x, 26);
    x *= 9;
    y = Rotate64(y, 29);
    z *= mul;
    v.first = Rotate64(v.first, 33);
    v.second = Rotate64(v.second, 30);
    w.first ^= x;
    w.first *= 9;
    z = Rotate64(z, 32);
    z += w.second;
    w.second += z;
    z *= 9;
    // The two swaps rotate the roles of u, y and z between rounds; dropping either one changes
    // every result.
    std::swap(u, y);

    z += a0 + a6;
    v.first += a2;
    v.second += a3;
    w.first += a4;
    w.second += a5 + a6;
    x += a1;
    y += a7;

    y += v.first;
    v.first += x - y;
    v.second += w.first;
    w.first += v.second;
    w.second += x - y;
    x += w.second;
    w.second = Rotate64(w.second, 34);
    std::swap(u, z);
    s += 64;
  } while (s != end);
  s = last64;
  u *= 9;
  v.second = Rotate64(v.second, 28);
  v.first = Rotate64(v.first, 20);
  // As in na, the tail count (len - 1) & 63 separates lengths that share their final 64 bytes.
  w.first += ((len - 1) & 63);
  u += y;
  y += u;
  x = Rotate64(y - x + v.first + Fetch64(s + 8), 37) * mul;
  y = Rotate64(y ^ v.second ^ Fetch64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first + Fetch64(s + 40);
  z = Rotate64(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
  return UoH(HashLen16(v.first + x, w.first ^ y, mul) + z - u,
             UoH(v.second + y, w.second + z, k2, 30) ^ x, k2, 31);
}

}  // namespace farmhashuo

namespace farmhashxo {

uint64_t Hash64(const char* s, size_t len) {
  if (len <= 32) {
    return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
  }
  if (len <= 64) return XoHashLen33to64(s, len);
  if (len <= 96) return XoHashLen65to96(s, len);
  // Lengths 97..256 use na's unseeded hash, and longer ones use uo with seeds 81 and 0.
  if (len <= 256) return farmhashna::Hash64(s, len);
  return farmhashuo::Hash64WithSeeds(s, len, 81, 0);
}

}  // namespace farmhashxo

namespace farmhashmk {

uint32_t Hash32(const char* s, size_t len) {
  if (len <= 24) {
    if (len <= 4) return MkHash32Len0to4(s, len, 0);
    if (len <= 12) return MkHash32Len5to12(s, len, 0);
    return MkHash32Len13to24(s, len, 0);
  }

  uint32_t h = static_cast<uint32_t>(len);
  uint32_t g = c1 * static_cast<uint32_t>(len);
  uint32_t f = g;
  // The last 20 bytes are premixed as five words before the loop. Note that a2 and a3 come from
  // offsets len - 16 and len - 12, not in ascending order.
  const uint32_t a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
  const uint32_t a1 = Rotate32(Fetch32(s + len - 8) * c1, 17) * c2;
  const uint32_t a2 = Rotate32(Fetch32(s + len - 16) * c1, 17) * c2;
  const uint32_t a3 = Rotate32(Fetch32(s + len - 12) * c1, 17) * c2;
  const uint32_t a4 = Rotate32(Fetch32(s + len - 20) * c1, 17) * c2;
  h ^= a0;
  h = Rotate32(h, 19);
  h = h * 5 + 0xe6546b64;
  h ^= a2;
  h = Rotate32(h, 19);
  h = h * 5 + 0xe6546b64;
  g ^= a1;
  g = Rotate32(g, 19);
  g = g * 5 + 0xe6546b64;
  g ^= a3;
  g = Rotate32(g, 19);
  g = g * 5 + 0xe6546b64;
  f += a4;
  f = Rotate32(f, 19) + 113;
  // For len 25, one 20-byte step covers bytes 0..19; for len 41, two steps cover bytes 0..39. The
  // do-while relies on len >= 25, which makes iters at least 1.
  size_t iters = (len - 1) / 20;
  do {
    const uint32_t a = Fetch32(s);
    const uint32_t b = Fetch32(s + 4);
    const uint32_t c = Fetch32(s + 8);
    const uint32_t d = Fetch32(s + 12);
    const uint32_t e = Fetch32(s + 16);
    h += a;
    g += b;
    f += c;
    h = Mur(d, h) + e;
    g = Mur(c, g) + a;
    f = Mur(b + e * c1, f) + d;
    f += g;
    g += f;
    s += 20;
  } while (--iters != 0);
  g = Rotate32(g, 11) * c1;
  g = Rotate32(g, 17) * c1;
  f = Rotate32(f, 11) * c1;
  f = Rotate32(f, 17) * c1;
  h = Rotate32(h + g, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  h = Rotate32(h + f, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  return h;
}

uint32_t Hash32WithSeed(const char* s, size_t len, uint32_t seed) {
  if (len <= 24) {
    // Only this length band multiplies the seed by c1 first.
    if (len >= 13) return MkHash32Len13to24(s, len, seed * c1);
    if (len >= 5) return MkHash32Len5to12(s, len, seed);
    return MkHash32Len0to4(s, len, seed);
  }
  // The first 24 bytes are hashed with the seed XORed with len. The rest goes through the unseeded
  // Hash32, so for len 30 the remaining 6 bytes take MkHash32Len5to12.
  const uint32_t h =
      MkHash32Len13to24(s, 24, seed ^ static_cast<uint32_t>(len));
  return Mur(Hash32(s + 24, len - 24) + seed, h);
}

}  // namespace farmhashmk

namespace farmhashcc {

uint128_parts CityMurmur(const char* s, size_t len, uint128_parts seed) {
  uint64_t a = seed.first;
  uint64_t b = seed.second;
  uint64_t c = 0;
  uint64_t d = 0;
  if (len <= 16) {
    a = ShiftMix(a * k1) * k1;
    c = b * k1 + HashLen0to16(s, len);
    // Below 8 bytes there is no full word to read, so c stands in for it.
    d = ShiftMix(a + (len >= 8 ? Fetch64(s) : c));
  } else {
    // Beyond 16 bytes, the last 16 bytes seed c and d before the forward pass.
    c = HashLen16(Fetch64(s + len - 8) + k1, a);
    d = HashLen16(b + len, c + Fetch64(s + len - 16));
    a += d;
    // Whole 16-byte steps while bytes remain beyond the first 16; the last
    // step may read into the final 16 bytes again.
    size_t remaining = len - 16;
    for (;;) {
      a ^= ShiftMix(Fetch64(s) * k1) * k1;
      a *= k1;
      b ^= a;
      c ^= ShiftMix(Fetch64(s + 8) * k1) * k1;
      c *= k1;
      d ^= c;
      s += 16;
      // For len 40, remaining starts at 24. The steps read bytes 0..15 and then 16..31 before
      // stopping; bytes 32..39 enter only through c and d above.
      if (remaining <= 16) break;
      remaining -= 16;
    }
  }
  a = HashLen16(a, c);
  b = HashLen16(d, b);
  return uint128_parts(a ^ b, HashLen16(b, a));
}

uint128_parts CityHash128WithSeed(const char* s, size_t len,
                                  uint128_parts seed) {
  // Inputs below 128 bytes take CityMurmur; longer ones run 128-byte rounds.
  if (len < 128) return CityMurmur(s, len, seed);

  // 56 bytes of state: v, w, x, y and z.
  Pair v;
  Pair w;
  uint64_t x = seed.first;
  uint64_t y = seed.second;
  uint64_t z = len * k1;
  v.first = Rotate64(y ^ k1, 49) * k1 + Fetch64(s);
  v.second = Rotate64(v.first, 42) * k1 + Fetch64(s + 8);
  w.first = Rotate64(y + z, 35) * k1 + x;
  // The initial state already reads bytes 0..15 and 88..95.
  w.second = Rotate64(x + Fetch64(s + 88), 53) * k1;

  do {
    for (int half = 0; half < 2; ++half) {
      x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * k1;
      y = Rotate64(y + v.second + Fetch64(s + 48), 42) * k1;
      x ^= w.second;
      y += v.first + Fetch64(s + 40);
      z = Rotate64(z + w.first, 33) * k1;
      v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
      w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
      std::swap(z, x);
      s += 64;
    }
    // len counts the bytes still unread beyond s. After the loop it is 0..127.
    len -= 128;
  } while (len >= 128);
  x += Rotate64(v.first + z, 49) * k0;
  y = y * k0 + Rotate64(w.second, 37);
  z = z * k0 + Rotate64(w.first, 27);
  w.first *= 9;
  v.first *= k0;
  // Up to four 32-byte chunks from the end of what is left.
  for (size_t tail_done = 0; tail_done < len;) {
    tail_done += 32;
    y = Rotate64(x + y, 42) * k0 + v.second;
    w.first += Fetch64(s + len - tail_done + 16);
    x = x * k0 + w.first;
    z += w.second + Fetch64(s + len - tail_done);
    w.second += v.first;
    v = WeakHashLen32WithSeeds(s + len - tail_done, v.first + z, v.second);
    v.first *= k0;
  }
  x = HashLen16(x, v.first);
  y = HashLen16(y + z, w.first);
  // The two halves combine x, y and the final v and w pairs in different orders, so they are not
  // simple functions of each other.
  return uint128_parts(HashLen16(x + v.second, w.second) + y,
                       HashLen16(x + w.second, y + v.second));
}

}  // namespace farmhashcc

}  // namespace TESSELOx_farmhash
