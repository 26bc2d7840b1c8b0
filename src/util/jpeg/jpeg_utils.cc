/*
 * Implements the growing byte buffer, the bit packer with 0xFF stuffing, and canonical Huffman
 * code assignment. Reserve and GrowBuffer reallocate and copy the written bytes, and every later
 * write assumes the room is already there. PutBits, EmitByte and Flush share the pending-bit state
 * (bits_, nbits_), so Flush has to run before whole bytes are appended unstuffed.
 */
#include "util/jpeg/jpeg_utils.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/logging.h"

namespace jpeg {

BitWriter::BitWriter(int initial) {
  if (initial > 0) GrowBuffer(initial);
}

BitWriter::~BitWriter() { delete[] buffer_; }

void BitWriter::Reset(int length) {
  nbits_ = 0;
  bits_ = 0;
  length_ = length;
}

bool BitWriter::GrowBuffer(int size) {
  // Starting from empty, GrowBuffer(100) gives 356. A following GrowBuffer(10) gives max(266, 712)
  // = 712, so repeated growth doubles.
  const int64_t capacity =
      std::max<int64_t>(static_cast<int64_t>(size) + 256, 2 * static_cast<int64_t>(capacity_));
  if (capacity > std::numeric_limits<int>::max()) return false;
  unsigned char* grown = new (std::nothrow) unsigned char[capacity];
  if (grown == nullptr) return false;
  // Only the written bytes are carried over; the rest of the new buffer is left uninitialised.
  if (length_ > 0) std::memcpy(grown, buffer_, length_);
  delete[] buffer_;
  buffer_ = grown;
  capacity_ = static_cast<int>(capacity);
  return true;
}

bool BitWriter::Reserve(int64_t bytes) {
  const int64_t needed = length_ + bytes;
  if (needed <= capacity_) return true;
  if (needed > std::numeric_limits<int>::max()) return false;
  return GrowBuffer(static_cast<int>(needed));
}

unsigned char* BitWriter::Grab(int* size) {
  CHECK(size != nullptr);
  unsigned char* buffer = buffer_;
  *size = length_;
  buffer_ = nullptr;
  length_ = capacity_ = nbits_ = 0;
  bits_ = 0;
  return buffer;
}

void BitWriter::DeleteOutputBuffer() {
  delete[] buffer_;
  buffer_ = nullptr;
  length_ = capacity_ = nbits_ = 0;
  bits_ = 0;
}

void BitWriter::PutBytes(const unsigned char* bytes, int count) {
  if (count > 0) std::memcpy(buffer_ + length_, bytes, count);
  length_ += count;
}

void BitWriter::Flush() {
  // This is the number of bits needed to reach a byte boundary: 3 pending bits give a pad of 5,
  // and 8 give 0.
  const int pad = -nbits_ & 7;
  if (pad != 0) {
    while (nbits_ >= 8) EmitByte();
    // Sets the pad bits to ones just after the pending bits. nbits_ then becomes a multiple of 8,
    // so the last loop leaves nothing pending.
    bits_ |= ((1u << pad) - 1) << (32 - nbits_ - pad);
    nbits_ += pad;
  }
  while (nbits_ >= 8) EmitByte();
}

int BuildHuffmanTableWrite(const unsigned char* counts,
                           const unsigned char* symbols, unsigned int* codes) {
  unsigned int code = 0;
  int n = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < counts[length - 1]; ++i, ++n, ++code) {
      // Codes count up within one length, and `code <<= 1` moves to the next length. Because
      // symbols index `codes`, it must cover the largest symbol value.
      codes[symbols[n]] = (code << 16) | length;
    }
    code <<= 1;
  }
  return n;
}

}  // namespace jpeg
