#include "image/wimage/image_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "absl/strings/str_cat.h"
#include "file/base/regular_file.h"
#include "image/wimage/exif_orientation.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "util/jpeg/jpeg_mem.h"

namespace image_wimage {
namespace {

using ::file::ByteCount;
using ::file::ByteCountsAboveLimit;

// Sizes `image` for a decoder of `channels` channels, within `max_bytes`;
// remembers why it refused.
class Destination {
 public:
  Destination(ImageFile* image, int channels, int64_t max_bytes)
      : image_(image), channels_(channels), max_bytes_(max_bytes) {}

  unsigned char* Allocate(int width, int height, int* row_step) {
    if (Refuses(width, height)) return nullptr;
    // Not cleared first: a file that breaks off early touches only what it
    // decoded.
    image_->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes_)]);
    if (image_->pixels == nullptr) {
      refusal_ = absl::StrCat("there is no memory for its ", ByteCount(bytes_), " of pixels");
      return nullptr;
    }
    image_->width = width;
    image_->height = height;
    image_->channels = channels_;
    *row_step = width * channels_;
    return image_->pixels.get();
  }

  // The destination to hand to a decoder; lives as long as this object.
  auto Callback() {
    return [this](int width, int height, int* row_step) {
      return Allocate(width, height, row_step);
    };
  }

  // Whether an image of `width` x `height` is refused before its pixels are
  // allocated (none, or too many of them); Refusal() then says why.
  bool Refuses(int width, int height) {
    width_ = width;
    height_ = height;
    bytes_ = wimage_io_impl::ImageBytes(width, height, channels_);
    if (bytes_ > 0 && bytes_ <= max_bytes_ &&
        static_cast<int64_t>(width) * channels_ <= INT_MAX) {
      return false;
    }
    const ::file::ByteCounts counts = ByteCountsAboveLimit(bytes_, max_bytes_);
    refusal_ = bytes_ == 0 ? "it has no pixels"
                           : absl::StrCat("its pixels take ", counts.bytes,
                                          ", above the limit of ", counts.limit);
    return true;
  }

  // Why the image was refused, naming its size; empty when it was not.
  std::string Refusal() const {
    if (refusal_.empty()) return "";
    return absl::StrCat("a ", width_, " x ", height_, " image: ", refusal_);
  }

 private:
  ImageFile* image_;
  int channels_;
  int64_t max_bytes_;
  int width_ = 0;
  int height_ = 0;
  int64_t bytes_ = 0;
  std::string refusal_;
};

// What is wrong with a PGM header that the decoder refuses with a word
// ("Invalid header", "Not 8-bit image"), as the rest of a line that begins
// with the file's name; empty when its header does not read.
std::string PgmHeaderFault(std::FILE* file, int64_t file_size, Destination* destination) {
  char header[PGMFeatures::kMaxHeaderSize + 1];
  if (std::fseek(file, 0, SEEK_SET) != 0) return "";
  header[std::fread(header, 1, PGMFeatures::kMaxHeaderSize, file)] = '\0';
  int width = 0, height = 0, max_value = 0;
  const char* samples = DecodePGMHeader(header, &width, &height, &max_value);
  if (samples == nullptr) return "";
  if (destination->Refuses(width, height)) return absl::StrCat("holds ", destination->Refusal());
  if (max_value < 1) {
    return "is not a readable PGM image: its largest sample value is 0, so it holds no image";
  }
  if (max_value > 255) {
    return absl::StrCat("is a PGM image of 16-bit samples (largest value ", max_value,
                        "): only 8-bit ones (up to 255) are read");
  }
  const int64_t pixels = int64_t{width} * height;
  if (pixels >= INT_MAX) {
    return absl::StrCat("holds a ", width, " x ", height, " image: its pixels take ",
                        ByteCount(pixels), ", more than a PGM image read here may (2 GiB)");
  }
  const int64_t needed = (samples - header) + pixels;
  if (file_size < needed) {
    return absl::StrCat("is a PGM image cut short: the file has ", file_size, " of the ", needed,
                        " bytes that its header and ", width, " x ", height, " pixels take");
  }
  return "";
}

bool ReadPgm(const std::string& path, std::FILE* file, int64_t file_size,
             const ImageFileLimits& limits, ImageFile* image, std::string* error) {
  Destination destination(image, 1, limits.max_pixel_bytes);
  const char* failure = DecodePGMInto(file, destination.Callback());
  if (failure == nullptr) return true;
  const std::string refusal = destination.Refusal();
  std::string fault;
  if (!refusal.empty()) {
    fault = absl::StrCat("holds ", refusal);
  } else if (std::strcmp(failure, "Invalid header") == 0 ||
             std::strcmp(failure, "Not 8-bit image") == 0) {
    fault = PgmHeaderFault(file, file_size, &destination);
  }
  *error = absl::StrCat(path, " ",
                        fault.empty() ? absl::StrCat("is not a readable PGM image: ", failure)
                                      : fault);
  return false;
}

}  // namespace

bool ReadImageFile(const std::string& path, const ImageFileLimits& limits,
                   ImageFile* image, std::string* error) {
  ::file::RegularFile file;
  if (!file.Open(path, limits.max_file_bytes, error, " for image files")) return false;
  // PGM is read row by row from the file, the other formats from memory.
  std::FILE* stream = file.Stdio(error);
  if (stream == nullptr) return false;
  char magic[2] = {};
  if (std::fread(magic, 1, 2, stream) == 2 && magic[0] == 'P' && magic[1] == '5') {
    return ReadPgm(path, stream, file.size(), limits, image, error);
  }
  // The size the checks saw; a file that shrank meanwhile fails the read.
  std::string bytes;
  if (!file.ReadAll(&bytes, error)) return false;
  const wimage_io_impl::ImageFormat format = wimage_io_impl::ImageFormatFromImageData(bytes);
  if (format == wimage_io_impl::kUnknown) {
    *error = absl::StrCat(path, " is not a PNG, JPEG, WebP or PGM image");
    return false;
  }
  Destination destination(image, 4, limits.max_pixel_bytes);
  JPEGMessageCollector jpeg_messages;
  // A JPEG's work is bounded for the largest image the limits let through.
  const JPEGDecodeLimit jpeg_limit(limits.max_pixel_bytes / 4);
  if (SandboxedIfPossibleWImageIO::DecodeImageInto<4>(bytes, destination.Callback())) {
    image->exif_orientation = format == wimage_io_impl::kJpeg ? JpegExifOrientation(bytes) : 0;
    return true;
  }
  const std::string refusal = destination.Refusal();
  if (!refusal.empty()) {
    *error = absl::StrCat(path, " holds ", refusal);
  } else if (!jpeg_messages.refusal().empty()) {
    *error = absl::StrCat(path, " is a JPEG image too costly to decode: ",
                          jpeg_messages.refusal());
  } else if (format == wimage_io_impl::kJpeg && !jpeg_messages.messages().empty()) {
    *error = absl::StrCat(path, " is a JPEG image that cannot be decoded: ",
                          jpeg_messages.messages());
  } else {
    const char* name = format == wimage_io_impl::kJpeg  ? "JPEG"
                       : format == wimage_io_impl::kPng ? "PNG"
                                                        : "WebP";
    *error = absl::StrCat(path, " is a ", name, " image that cannot be decoded (damaged, cut short",
                          format == wimage_io_impl::kWebp ? " or animated)" : ")");
  }
  return false;
}

}  // namespace image_wimage
