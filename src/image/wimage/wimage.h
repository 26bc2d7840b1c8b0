// Typed raster images: the image type that every image reader, writer,
// converter and comparison of the kit works on.
//
// A `WImageData` record describes one pixel block: width x height pixels of
// `nchannels` interleaved values of `depth` bits, rows `rowStep` bytes apart
// (packed: rowStep = width * nchannels * depth / 8), the top row first, values
// in the machine's byte order. `WImage<T>` reads a record; `WImageC<T, C>`
// fixes the channel count in the type; `WImageBufferC<T, C>` and
// `WImageBuffer<T>` own their record and pixels. Views borrow: an encoder or
// converter given a `WImage` never frees or keeps it.
//
//   WImageBufferC<unsigned char, 3> rgb;
//   rgb.Allocate(640, 480);          // fatal when the size is refused
//   if (!rgb.TryAllocate(w, h)) ...  // false instead
//   unsigned char* row = rgb.Row(10);
#ifndef IMAGE_WIMAGE_WIMAGE_H_
#define IMAGE_WIMAGE_WIMAGE_H_

#include <cstddef>
#include <cstdint>

#include "absl/functional/function_ref.h"

// The template argument only tells record families apart; every image of the
// kit uses `WImageData<false>`.
template <bool kUnused>
struct WImageData {
  unsigned char* imageData = nullptr;  // first byte of the pixel block
  int width = 0;
  int height = 0;
  int nchannels = 0;
  int rowStep = 0;  // bytes from one row to the next
  int depth = 0;    // bits per channel value
  std::int64_t capacity = 0;  // bytes allocated for the pixel block
};

using WImageRecord = WImageData<false>;

// The byte allocator of records and pixel blocks: ordinary sized new and
// delete, returning null instead of throwing when memory runs out.
struct WImageDefaultAllocator {
  static void* Allocate(std::size_t bytes);
  static void Free(void* block, std::size_t bytes);
};

// The allocation functions are defined in wimage.cc for the default
// allocator, the only one the kit uses.
class WImageDataUtil {
 public:
  // Creates the record `*image_ptr` (when null) or re-shapes it for a
  // width x height image of `nchannels` values of `depth` bits. The pixel
  // block is kept when it is large enough and replaced otherwise; its
  // contents are not preserved in any meaningful layout. Returns false, with
  // the record and its block as they were (or no record created), when a
  // size is negative, a row would take 2^31 - 1 bytes or more, or memory
  // cannot be had.
  template <typename Allocator = WImageDefaultAllocator>
  static bool TryAllocate(int width, int height, int nchannels, int depth,
                          WImageRecord** image_ptr);

  // TryAllocate, with a fatal check on failure. Returns only on success.
  template <typename Allocator = WImageDefaultAllocator>
  static void Allocate(int width, int height, int nchannels, int depth,
                       WImageRecord** image_ptr);

  // Frees the pixel block and the record and sets `*image_ptr` to null; does
  // nothing when there is no record.
  template <typename Allocator = WImageDefaultAllocator>
  static void Release(WImageRecord** image_ptr);
};

// Where a decoder that learns the image size from its data puts the pixels:
// called once with the width and height, it returns the first byte of
// `height` rows, `*row_step` bytes apart, each with room for `width` pixels
// of the decoder's layout, or null to refuse the image.
using WImageDestination =
    absl::FunctionRef<unsigned char*(int width, int height, int* row_step)>;

// Bits of one channel value of type T.
template <typename T>
constexpr int WImageDepth() {
  return static_cast<int>(8 * sizeof(T));
}

// A read view of a record. The accessors read the record directly: use them
// only on images that have storage.
template <typename T>
class WImage {
 public:
  WImage() = default;
  explicit WImage(WImageRecord* image) : image_(image) {}
  virtual ~WImage() = default;

  int Width() const { return image_->width; }
  int Height() const { return image_->height; }
  int Channels() const { return image_->nchannels; }
  int RowStep() const { return image_->rowStep; }
  int Depth() const { return image_->depth; }
  // True when the image has no record (no storage at all).
  bool IsNull() const { return image_ == nullptr; }

  T* ImageData() const { return reinterpret_cast<T*>(image_->imageData); }
  // The first value of row y.
  T* Row(int y) const {
    return reinterpret_cast<T*>(image_->imageData +
                                static_cast<std::ptrdiff_t>(y) * image_->rowStep);
  }

 protected:
  WImageRecord* image_ = nullptr;
};

// The same with the channel count fixed by the type (1 to 4).
template <typename T, int C>
class WImageC : public WImage<T> {
 public:
  static_assert(C >= 1 && C <= 4, "1 to 4 channels");
  static constexpr int kChannels = C;

  WImageC() = default;
  explicit WImageC(WImageRecord* image) : WImage<T>(image) {}
};

// An owning C-channel image. Starts without record; `Allocate` and
// `TryAllocate` create or re-shape it; `ReleaseImage` and the destructor free
// it. Not copyable.
template <typename T, int C, typename Allocator = WImageDefaultAllocator>
class WImageBufferC : public WImageC<T, C> {
 public:
  WImageBufferC() = default;
  WImageBufferC(const WImageBufferC&) = delete;
  WImageBufferC& operator=(const WImageBufferC&) = delete;
  ~WImageBufferC() override { ReleaseImage(); }

  void Allocate(int width, int height) {
    WImageDataUtil::Allocate<Allocator>(width, height, C, WImageDepth<T>(),
                                        &this->image_);
  }
  bool TryAllocate(int width, int height) {
    return WImageDataUtil::TryAllocate<Allocator>(width, height, C,
                                                  WImageDepth<T>(), &this->image_);
  }
  void ReleaseImage() { WImageDataUtil::Release<Allocator>(&this->image_); }
  // The record pointer that the allocation functions create or re-shape.
  WImageRecord** mutable_record() { return &this->image_; }
};

// An owning image whose channel count is chosen when it is allocated.
template <typename T, typename Allocator = WImageDefaultAllocator>
class WImageBuffer : public WImage<T> {
 public:
  WImageBuffer() = default;
  WImageBuffer(const WImageBuffer&) = delete;
  WImageBuffer& operator=(const WImageBuffer&) = delete;
  ~WImageBuffer() override { ReleaseImage(); }

  void Allocate(int width, int height, int nchannels) {
    WImageDataUtil::Allocate<Allocator>(width, height, nchannels,
                                        WImageDepth<T>(), &this->image_);
  }
  bool TryAllocate(int width, int height, int nchannels) {
    return WImageDataUtil::TryAllocate<Allocator>(
        width, height, nchannels, WImageDepth<T>(), &this->image_);
  }
  void ReleaseImage() { WImageDataUtil::Release<Allocator>(&this->image_); }
  WImageRecord** mutable_record() { return &this->image_; }
};

#endif  // IMAGE_WIMAGE_WIMAGE_H_
