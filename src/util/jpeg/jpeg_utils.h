// The output of the baseline JPEG encoder: a growing byte buffer with a
// most-significant-bit-first bit packer that applies JPEG byte stuffing
// (every 0xFF byte produced from bits is followed by 0x00), and the canonical
// Huffman code assignment of the JPEG standard.
//
// The write operations do not check capacity: a user reserves room first
// (`Reserve`, `GrowBuffer`) for everything it is about to write.
#ifndef UTIL_JPEG_JPEG_UTILS_H_
#define UTIL_JPEG_JPEG_UTILS_H_

#include <cstdint>

namespace jpeg {

class BitWriter {
 public:
  BitWriter() = default;
  // An empty writer, then GrowBuffer(initial) when `initial` is positive.
  explicit BitWriter(int initial);
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;
  ~BitWriter();

  // Drops pending bits and sets the length; the buffer stays allocated.
  void Reset(int length);
  // Capacity becomes the larger of size + 256 and twice the old capacity;
  // the written bytes are kept. False, with the writer unchanged, when that
  // capacity would not fit an int or memory cannot be had.
  bool GrowBuffer(int size);
  // Grows (as GrowBuffer) unless `bytes` more bytes already fit. False when
  // growing fails.
  bool Reserve(int64_t bytes);
  // Hands the buffer (free with delete[]) and its length to the caller and
  // leaves the writer empty. A null `size` is a fatal error. Null when the
  // writer never allocated.
  unsigned char* Grab(int* size);
  // Frees the buffer and leaves the writer empty.
  void DeleteOutputBuffer();
  // Pads pending bits with one-bits to a byte boundary and writes them.
  void Flush();

  // Appends the `nbits` (0..16) low bits of `value`.
  void PutBits(uint32_t value, int nbits) {
    if (nbits == 0) return;
    while (nbits_ >= 8) EmitByte();
    nbits_ += nbits;
    bits_ |= value << (32 - nbits_);
  }
  // Appends a code word: the code in the high 16 bits, its length in the low.
  void PutCode(uint32_t word) { PutBits(word >> 16, word & 0xffff); }
  // Appends whole bytes, unstuffed; the bit packer must be at a byte
  // boundary with nothing pending (markers and segments).
  void PutByte(int byte) { buffer_[length_++] = static_cast<unsigned char>(byte); }
  void Put16(int value) {
    PutByte(value >> 8);
    PutByte(value);
  }
  void PutBytes(const unsigned char* bytes, int count);

  int length() const { return length_; }
  int capacity() const { return capacity_; }
  const unsigned char* buffer() const { return buffer_; }

 private:
  // Moves the top 8 pending bits into the buffer, stuffing 0xFF.
  void EmitByte() {
    const unsigned char byte = static_cast<unsigned char>(bits_ >> 24);
    buffer_[length_++] = byte;
    if (byte == 0xff) buffer_[length_++] = 0;
    bits_ <<= 8;
    nbits_ -= 8;
  }

  int nbits_ = 0;      // pending bits, 0..31
  uint32_t bits_ = 0;  // pending bits, left-aligned
  int length_ = 0;
  unsigned char* buffer_ = nullptr;
  int capacity_ = 0;
};

// Canonical code words (JPEG standard, Annex C) for the 16 code-length counts
// (`counts[i]` codes of length i + 1) and the symbols in code order: fills
// codes[symbol] with (code << 16) | length and returns the number of symbols.
int BuildHuffmanTableWrite(const unsigned char* counts,
                           const unsigned char* symbols, unsigned int* codes);

}  // namespace jpeg

#endif  // UTIL_JPEG_JPEG_UTILS_H_
