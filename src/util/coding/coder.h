// Encoder: writes bytes, little-endian integers and varints into a buffer.
// An encoder made without a buffer owns one and grows it (at least doubling)
// as needed; an encoder made over a caller's buffer never grows, and asking
// it for more room than is left stops the process.
#ifndef UTIL_CODING_CODER_H_
#define UTIL_CODING_CODER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "util/coding/varint.h"

class Encoder {
 public:
  // An empty encoder that owns (and grows) its buffer.
  Encoder() = default;
  // Writes into the caller's `size` bytes at `buffer`; never grows.
  Encoder(void* buffer, std::size_t size);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  Encoder(Encoder&& other) noexcept;
  Encoder& operator=(Encoder&& other) noexcept;
  ~Encoder();

  std::size_t length() const { return static_cast<std::size_t>(buf_ - orig_); }
  std::size_t avail() const { return static_cast<std::size_t>(limit_ - buf_); }
  const char* base() const { return orig_; }

  // Makes room for `n` more bytes.
  void Ensure(std::size_t n) {
    if (avail() < n) EnsureSlowPath(n);
  }
  void EnsureSlowPath(std::size_t n);
  // Shortens the written data to `n` bytes; `n` must not exceed length().
  void Resize(std::size_t n);

  // Writers; the room must have been made with Ensure.
  void put8(std::uint8_t v) { *buf_++ = static_cast<char>(v); }
  void put16(std::uint16_t v) { PutLittleEndian(v); }
  void put32(std::uint32_t v) { PutLittleEndian(v); }
  void put64(std::uint64_t v) { PutLittleEndian(v); }
  void putn(const void* data, std::size_t n) {
    std::memcpy(buf_, data, n);
    buf_ += n;
  }
  void put_varint32(std::uint32_t v) { buf_ = Varint::Encode32(buf_, v); }
  void put_varint64(std::uint64_t v) { buf_ = Varint::Encode64(buf_, v); }

  static int varint32_length(std::uint32_t v) {
    return util_coding_internal::VarintLength(v);
  }
  static int varint64_length(std::uint64_t v) {
    return util_coding_internal::VarintLength(v);
  }

  // Allocation and sized release of owned buffers.
  static char* NewBuffer(std::size_t size);
  static void DeleteBuffer(char* buffer, std::size_t size);

 private:
  template <typename T>
  void PutLittleEndian(T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      *buf_++ = static_cast<char>(v >> (8 * i));
    }
  }
  bool ensure_allowed() const { return underlying_buffer_ == orig_; }

  char* buf_ = nullptr;    // write position
  char* limit_ = nullptr;  // end of the usable buffer
  // Equal to orig_ exactly when the encoder owns its buffer.
  char* underlying_buffer_ = nullptr;
  char* orig_ = nullptr;  // start of the written data
};

#endif  // UTIL_CODING_CODER_H_
