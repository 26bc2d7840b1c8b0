/*
 * Builds zero-filled pixel buffers plane by plane and answers per-plane queries, giving null or
 * zero for a plane index the buffer does not have.
 */
#include "platform/media/core_video.h"

namespace {

// Rounds a row up to a multiple of 16 bytes: 5 luma bytes become 16, and 5 BGRA pixels (20 bytes)
// become 32.
size_t PaddedRow(int64_t bytes) { return static_cast<size_t>((bytes + 15) / 16 * 16); }

}  // namespace

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::Create(int width, int height, OSType format) {
  constexpr int kLargest = 1 << 15;
  if (width <= 0 || height <= 0 || width > kLargest || height > kLargest) return nullptr;
  std::shared_ptr<CVPixelBuffer> buffer(new CVPixelBuffer(width, height, format));
  const auto add_plane = [&](int plane_width, int plane_height, int bytes_per_sample) {
    Plane plane;
    plane.width = plane_width;
    plane.height = plane_height;
    // The row length is computed in 64 bits; with both sizes capped at 32768 and at most 4 bytes
    // per sample it stays small.
    plane.bytes_per_row = PaddedRow(int64_t{plane_width} * bytes_per_sample);
    plane.bytes.assign(plane.bytes_per_row * plane_height, 0);
    buffer->planes_.push_back(std::move(plane));
  };
  if (format == kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange ||
      format == kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) {
    add_plane(width, height, 1);
    // The interleaved Cb/Cr plane covers each 2 x 2 block, rounding up: a 5 x 3 frame gets 3 x 2
    // pairs of 2 bytes, padded to 16-byte rows.
    add_plane((width + 1) / 2, (height + 1) / 2, 2);
  } else if (format == kCVPixelFormatType_32BGRA || format == kCVPixelFormatType_32RGBA) {
    add_plane(width, height, 4);
  } else if (format == kCVPixelFormatType_OneComponent8) {
    add_plane(width, height, 1);
  } else {
    return nullptr;
  }
  return buffer;
}

uint8_t* CVPixelBuffer::baseAddressOfPlane(size_t plane) {
  return plane < planes_.size() ? planes_[plane].bytes.data() : nullptr;
}

const uint8_t* CVPixelBuffer::baseAddressOfPlane(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].bytes.data() : nullptr;
}

size_t CVPixelBuffer::bytesPerRowOfPlane(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].bytes_per_row : 0;
}

int CVPixelBuffer::widthOfPlane(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].width : 0;
}

int CVPixelBuffer::heightOfPlane(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].height : 0;
}
