// Reading image files whole: PNG, JPEG, WebP and binary PGM files, with caps
// on the size of the file and on the bytes of its decoded pixels, and one
// line naming the file and the cause when a file is refused. A JPEG's EXIF
// orientation comes with its pixels.
//
//   image_wimage::ImageFile image;
//   std::string error;
//   if (!image_wimage::ReadImageFile(path, {}, &image, &error)) ...
//
// Only regular files are read: a FIFO or a device is refused before it is
// opened, so that a read never waits for a writer. A file above its cap is
// refused before it is read, and an image whose pixels would exceed theirs
// before they are decoded. The pixels are decoded straight into the result,
// with no copy on the way and no pass over them beforehand: R, G, B and A for
// PNG, JPEG and WebP, gray for PGM.
#ifndef IMAGE_WIMAGE_IMAGE_FILE_H_
#define IMAGE_WIMAGE_IMAGE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "image/wimage/wimage_io_impl.h"

namespace image_wimage {

// Well above the file of any photo.
inline constexpr int64_t kDefaultMaxImageFileBytes = int64_t{256} << 20;

struct ImageFileLimits {
  // Larger files are refused unread.
  int64_t max_file_bytes = kDefaultMaxImageFileBytes;
  // Images whose decoded pixels (4 bytes a pixel, 1 for PGM) would take more
  // bytes are refused undecoded. The work of a JPEG decode is bounded as
  // JPEGDecodeLimit says for images of max_pixel_bytes / 4 pixels (its
  // scans, progressive or arithmetic-coded data and coefficients).
  int64_t max_pixel_bytes = wimage_io_impl::kDefaultMaxImageBytes;
};

struct ImageFile {
  int width = 0;
  int height = 0;
  // 4 (R, G, B, A) or 1 (gray, from PGM).
  int channels = 0;
  // The EXIF orientation of a JPEG (1 to 8, as image_wimage::
  // JpegExifOrientation reads it); 0 when the file gives none.
  int exif_orientation = 0;
  // width x height x channels bytes: rows packed, the top row first.
  std::unique_ptr<uint8_t[]> pixels;
};

// Reads the image file at `path`. True with `image` filled; false with
// `*error` set to one line that names `path` and the cause (`image` then
// unspecified).
bool ReadImageFile(const std::string& path, const ImageFileLimits& limits,
                   ImageFile* image, std::string* error);

}  // namespace image_wimage

#endif  // IMAGE_WIMAGE_IMAGE_FILE_H_
