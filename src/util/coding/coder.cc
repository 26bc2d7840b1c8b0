#include "util/coding/coder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/logging.h"

namespace {
// The allocation marker of encoders over a caller's buffer: never the start
// of their data, so they are never taken for owners.
char kNotOwned;
}  // namespace

Encoder::Encoder(void* buffer, std::size_t size)
    : buf_(static_cast<char*>(buffer)),
      limit_(static_cast<char*>(buffer) + size),
      underlying_buffer_(&kNotOwned),
      orig_(static_cast<char*>(buffer)) {}

Encoder::Encoder(Encoder&& other) noexcept
    : buf_(std::exchange(other.buf_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)),
      underlying_buffer_(std::exchange(other.underlying_buffer_, nullptr)),
      orig_(std::exchange(other.orig_, nullptr)) {}

Encoder& Encoder::operator=(Encoder&& other) noexcept {
  if (this != &other) {
    if (ensure_allowed() && orig_ != nullptr) {
      DeleteBuffer(orig_, static_cast<std::size_t>(limit_ - orig_));
    }
    buf_ = std::exchange(other.buf_, nullptr);
    limit_ = std::exchange(other.limit_, nullptr);
    underlying_buffer_ = std::exchange(other.underlying_buffer_, nullptr);
    orig_ = std::exchange(other.orig_, nullptr);
  }
  return *this;
}

Encoder::~Encoder() {
  CHECK(buf_ <= limit_);
  if (ensure_allowed() && orig_ != nullptr) {
    DeleteBuffer(orig_, static_cast<std::size_t>(limit_ - orig_));
  }
}

void Encoder::EnsureSlowPath(std::size_t N) {
  CHECK(ensure_allowed());
  const std::size_t len = length();
  // The allocator here reports no usable size beyond the request, so the
  // request is the new capacity.
  const std::size_t capacity = std::max(2 * len, len + N);
  char* block = NewBuffer(capacity);
  if (len > 0) std::memcpy(block, orig_, len);
  if (orig_ != nullptr) {
    DeleteBuffer(orig_, static_cast<std::size_t>(limit_ - orig_));
  }
  underlying_buffer_ = block;
  orig_ = block;
  limit_ = block + capacity;
  buf_ = block + len;
  CHECK(avail() >= N);
}

void Encoder::Resize(std::size_t N) {
  CHECK(length() >= N);
  buf_ = orig_ + N;
}

char* Encoder::NewBuffer(std::size_t size) {
  return std::allocator<char>().allocate(size);
}

void Encoder::DeleteBuffer(char* buffer, std::size_t size) {
  std::allocator<char>().deallocate(buffer, size);
}
