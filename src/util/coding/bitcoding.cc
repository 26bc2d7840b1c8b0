/*
 * Implements the out-of-line parts of the bit writer and reader: a gamma table for values 1 to
 * 255, built and self-checked by a static initialiser before main, the reader's refill and bounded
 * reads, and two small bit helpers. Every decoder read goes through Get, which refills from the
 * byte range and exhausts the reader on a short read, so later reads of one bit or more fail too.
 */
#include "util/coding/bitcoding.h"

#include <cstring>

#include "absl/base/internal/endian.h"
#include "base/logging.h"

uint32_t BitEncoder::gamma_[256];

void BitEncoder::Initialize() {
  for (uint32_t v = 1; v < 256; ++v) {
    const int n = log2_table_[v];
    // Ones fill the low n bits, which come first in stream order, then a zero at bit n, then v -
    // 2^n (the n low bits of v) from bit n + 1: v = 4 gives n = 2 and code 3 in 5 bits, stream
    // 1,1,0,0,0.
    const uint64_t code = ((uint64_t{v} - (uint64_t{1} << n)) << (n + 1)) |
                          mask_[n];
    BitEncoder writer;
    // PutBits rather than PutGamma, which reads the entries this loop is still filling.
    writer.PutBits(code, 2 * n + 1);
    const std::string bytes = writer.Finish();
    uint64_t value = 0;
    // A code is at most 15 bits (v = 255), so at most 2 bytes; reading them as little-endian puts
    // byte 0 in the low bits on any host.
    std::memcpy(&value, bytes.data(), bytes.size());
    value = absl::little_endian::ToHost64(value);
    CHECK((value & 0xffffff) == value);
    gamma_[v] = (static_cast<uint32_t>(2 * n + 1) << 24) |
                static_cast<uint32_t>(value);
  }

  // Self-check: every code of 1..255 reads back as its value.
  BitEncoder writer;
  for (uint32_t i = 1; i < 256; ++i) writer.PutGamma(i);
  std::string bytes = writer.Finish();
  // The 255 codes take 3331 bits, 417 bytes, so the 255 reads never decode the zero bytes added
  // after them.
  bytes.resize(2048, '\0');
  BitDecoder bd(bytes.data(), bytes.size());
  for (uint32_t i = 1; i < 256; ++i) {
    uint32_t v = 0;
    CHECK(bd.GetGamma(&v));
    CHECK(v == i);
  }
}

namespace {
// Builds the gamma table before main().
const bool gamma_table_ready = (BitEncoder::Initialize(), true);
}  // namespace

uint32_t BitEncoder::ReverseBits(int n, uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) {
    r = (r << 1) | (v & 1);
    v >>= 1;
  }
  return r;
}

char* BitEncoder::UnparseLSBFirst(char* buffer, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) buffer[i] = ((v >> i) & 1) ? '1' : '0';
  buffer[n] = '\0';
  return buffer;
}

void BitDecoder::Refill() {
  // The fast path loads a whole word only into an empty buffer, since 64 new bits fit nowhere
  // else.
  if (bits_ == 0 && end_ - pos_ >= 8) {
    uint64_t word;
    std::memcpy(&word, pos_, 8);
    buffer_ = absl::little_endian::ToHost64(word);
    bits_ = 64;
    pos_ += 8;
    return;
  }
  // Stops above 56 bits so the next byte, shifted by bits_, still fits: at 56 one byte brings it
  // to 64.
  while (bits_ <= 56 && pos_ < end_) {
    buffer_ |= uint64_t{static_cast<uint8_t>(*pos_++)} << bits_;
    bits_ += 8;
  }
}

bool BitDecoder::Get(int n, uint64_t* value) {
  if (bits_ < n) Refill();
  // Exhausting drops any leftover bits, so a short read never returns a partial tail later.
  if (bits_ < n) {
    Exhaust();
    return false;
  }
  *value = buffer_ & BitEncoder::mask_[n];
  // A shift by 64 is undefined in C++, so a 64-bit read clears the buffer instead.
  buffer_ = n == 64 ? 0 : buffer_ >> n;
  bits_ -= n;
  return true;
}

bool BitDecoder::GetGamma(uint32_t* value) {
  int n = 0;
  for (;;) {
    uint64_t bit;
    if (!Get(1, &bit)) return false;
    if (bit == 0) break;
    ++n;
  }
  // 32 or more ones would give a value of at least 2^32, beyond uint32_t.
  if (n > 31) {
    Exhaust();
    return false;
  }
  uint64_t low = 0;
  // For n = 0 this reads nothing and the value is 1; ones 1,1, zero, then 0,0 give 0 + 4 = 4.
  if (!Get(n, &low)) return false;
  *value = static_cast<uint32_t>(low + (uint64_t{1} << n));
  return true;
}

bool BitDecoder::GetBitsNoInline(int n, uint32_t* value) {
  uint64_t v;
  if (!Get(n, &v)) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool BitDecoder::GetBits64NoInline(int n, uint64_t* value) {
  // Get is limited to 56 bits, so a wider read is the low 32 bits and then the rest, shifted up.
  if (n <= 32) return Get(n, value);
  uint64_t low, high;
  if (!Get(32, &low) || !Get(n - 32, &high)) return false;
  *value = low | (high << 32);
  return true;
}

void BitDecoder::SkipBitsNoInline(int n) {
  uint64_t ignored;
  // Chunks of 32 keep each Get within its limit; failures are ignored.
  while (n > 32) {
    Get(32, &ignored);
    n -= 32;
  }
  Get(n, &ignored);
}
