// Bit streams: a writer and a reader of least-significant-bit-first packed
// bits, with Elias-gamma codes for positive integers.
//
// Bit k of a stream is bit (k mod 8) of byte k / 8, on every host. A field of
// n bits is written least significant bit first. The gamma code of v >= 1,
// with n = floor(log2 v), is n one-bits, a zero-bit, then the n low bits of v
// (least significant first): 2n + 1 bits. 1 is the single bit 0; 4 is
// 1,1,0,0,0.
#ifndef UTIL_CODING_BITCODING_H_
#define UTIL_CODING_BITCODING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace util_coding_internal {

constexpr std::array<uint64_t, 65> MakeMasks() {
  std::array<uint64_t, 65> masks{};
  for (int k = 0; k < 64; ++k) masks[k] = (uint64_t{1} << k) - 1;
  masks[64] = ~uint64_t{0};
  return masks;
}

constexpr std::array<uint8_t, 256> MakeLog2Table() {
  std::array<uint8_t, 256> table{};
  for (int i = 2; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(table[i / 2] + 1);
  }
  return table;
}

}  // namespace util_coding_internal

class BitEncoder {
 public:
  // The longest gamma code, for values up to 2^32 - 1.
  static constexpr int kMaxGammaBits = 63;

  // Builds and checks the gamma table; run once by this module's static
  // initialiser.
  static void Initialize();

  // The low n bits of v in reverse order (0 for n = 0); n <= 32.
  static uint32_t ReverseBits(int n, uint32_t v);

  // Writes n characters '0'/'1' into `buffer`, bit 0 of v first, then a NUL;
  // returns `buffer`. The buffer must hold n + 1 characters; n <= 64.
  static char* UnparseLSBFirst(char* buffer, uint64_t v, int n);

  // Appends the low n bits of v (n <= 64), least significant first.
  void PutBits(uint64_t v, int n) {
    v &= mask_[n];
    while (n > 0) {
      const int take = n < 64 - pending_bits_ ? n : 64 - pending_bits_;
      pending_ |= (take == 64 ? v : (v & mask_[take])) << pending_bits_;
      pending_bits_ += take;
      v = take == 64 ? 0 : v >> take;
      n -= take;
      FlushWholeBytes();
    }
  }

  // Appends the gamma code of v; v must be at least 1.
  void PutGamma(uint32_t v) {
    if (v < 256) {
      const uint32_t entry = gamma_[v];
      PutBits(entry & 0xFFFFFF, static_cast<int>(entry >> 24));
      return;
    }
    const int n = 31 - __builtin_clz(v);  // v >= 256, so n >= 8
    PutBits(((static_cast<uint64_t>(v) - (uint64_t{1} << n)) << (n + 1)) |
                (mask_[n]),
            2 * n + 1);
  }

  void PutByte(uint8_t b) { PutBits(b, 8); }

  // The number of bits written so far.
  uint64_t bits_written() const {
    return 8 * static_cast<uint64_t>(bytes_.size()) + pending_bits_;
  }

  // The bytes written, the last one padded with zero bits.
  std::string Finish() const {
    std::string out = bytes_;
    if (pending_bits_ > 0) out.push_back(static_cast<char>(pending_ & 0xFF));
    return out;
  }

  // Entry k is 2^k - 1 (entry 64 all ones).
  static constexpr std::array<uint64_t, 65> mask_ =
      util_coding_internal::MakeMasks();
  // Entry i is floor(log2 i); entry 0 is 0.
  static constexpr std::array<uint8_t, 256> log2_table_ =
      util_coding_internal::MakeLog2Table();
  // Entry v (1..255) is (code length << 24) | code bits in stream order.
  static uint32_t gamma_[256];

 private:
  void FlushWholeBytes() {
    while (pending_bits_ >= 8) {
      bytes_.push_back(static_cast<char>(pending_ & 0xFF));
      pending_ >>= 8;
      pending_bits_ -= 8;
    }
  }

  std::string bytes_;
  uint64_t pending_ = 0;  // bits not yet in bytes_, next one in bit 0
  int pending_bits_ = 0;
};

// Reads a bit stream from a byte range it does not own. Every read returns
// false when the input ends first; the reader is then exhausted.
class BitDecoder {
 public:
  BitDecoder(const char* data, size_t size)
      : start_(data), pos_(data), end_(data + size) {}

  // Reads one gamma code; false at the end of input or for a code longer
  // than 63 bits.
  bool GetGamma(uint32_t* value);
  // Reads n <= 32 bits.
  bool GetBitsNoInline(int n, uint32_t* value);
  // Reads n <= 64 bits.
  bool GetBits64NoInline(int n, uint64_t* value);
  // Skips n bits, which the caller guarantees are within the input.
  void SkipBitsNoInline(int n);

 private:
  // Tops up the buffer: a whole 8-byte word when it is empty and 8 bytes
  // remain, else byte by byte.
  void Refill();
  // Reads n <= 56 bits.
  bool Get(int n, uint64_t* value);
  void Exhaust() {
    pos_ = end_;
    buffer_ = 0;
    bits_ = 0;
  }

  const char* start_;
  const char* pos_;
  const char* end_;
  uint64_t buffer_ = 0;  // bits not yet consumed, next one in bit 0
  int32_t bits_ = 0;
};

#endif  // UTIL_CODING_BITCODING_H_
