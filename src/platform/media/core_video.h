// CoreVideo pixel buffers and CoreMedia sample buffers as the kit uses them:
// camera frames in the bi-planar 4:2:0 formats '420f' (full range) and
// '420v' (video range), 32-bit 'BGRA', and for completeness 32-bit 'RGBA'
// and 8-bit gray 'L008'. Rows are padded to a multiple of 16 bytes, as a
// camera's buffers are, so readers must go by bytesPerRow.
#ifndef PLATFORM_MEDIA_CORE_VIDEO_H_
#define PLATFORM_MEDIA_CORE_VIDEO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef uint32_t OSType;

constexpr OSType CVFourCC(char a, char b, char c, char d) {
  return (static_cast<OSType>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<OSType>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<OSType>(static_cast<uint8_t>(c)) << 8) |
         static_cast<OSType>(static_cast<uint8_t>(d));
}

inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange =
    CVFourCC('4', '2', '0', 'v');
inline constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange =
    CVFourCC('4', '2', '0', 'f');
inline constexpr OSType kCVPixelFormatType_32BGRA = CVFourCC('B', 'G', 'R', 'A');
inline constexpr OSType kCVPixelFormatType_32RGBA = CVFourCC('R', 'G', 'B', 'A');
inline constexpr OSType kCVPixelFormatType_OneComponent8 = CVFourCC('L', '0', '0', '8');

class CVPixelBuffer {
 public:
  // A zero-filled buffer; null for another format or a size that is not
  // positive or too large.
  static std::shared_ptr<CVPixelBuffer> Create(int width, int height, OSType format);

  OSType pixelFormatType() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // 2 for the bi-planar formats (luma, then interleaved Cb and Cr at half
  // resolution, rounded up), 0 for the others, which have one block.
  size_t planeCount() const { return planes_.size() > 1 ? planes_.size() : 0; }
  uint8_t* baseAddressOfPlane(size_t plane);
  const uint8_t* baseAddressOfPlane(size_t plane) const;
  size_t bytesPerRowOfPlane(size_t plane) const;
  int widthOfPlane(size_t plane) const;
  int heightOfPlane(size_t plane) const;
  // The one block of a non-planar buffer (plane 0 of a planar one).
  uint8_t* baseAddress() { return baseAddressOfPlane(0); }
  const uint8_t* baseAddress() const { return baseAddressOfPlane(0); }
  size_t bytesPerRow() const { return bytesPerRowOfPlane(0); }

 private:
  struct Plane {
    int width;   // in samples of the plane (pairs for the chroma plane)
    int height;
    size_t bytes_per_row;
    std::vector<uint8_t> bytes;
  };
  CVPixelBuffer(int width, int height, OSType format) : width_(width), height_(height), format_(format) {}

  int width_;
  int height_;
  OSType format_;
  std::vector<Plane> planes_;
};
using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;
using CVImageBufferRef = CVPixelBufferRef;

// A camera sample: here only its image.
class CMSampleBuffer {
 public:
  explicit CMSampleBuffer(CVImageBufferRef image_buffer) : image_buffer_(std::move(image_buffer)) {}
  const CVImageBufferRef& imageBuffer() const { return image_buffer_; }

 private:
  CVImageBufferRef image_buffer_;
};
using CMSampleBufferRef = std::shared_ptr<CMSampleBuffer>;

inline CVImageBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& sample) {
  return sample == nullptr ? nullptr : sample->imageBuffer();
}

#endif  // PLATFORM_MEDIA_CORE_VIDEO_H_
