#include "image/wimage/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "image/wimage/exif_orientation.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "util/jpeg/jpeg_mem.h"

namespace image_wimage {
namespace {

std::string ByteCount(int64_t bytes) {
  constexpr double kMiB = 1 << 20;
  if (bytes < (1 << 20)) return absl::StrCat(bytes, " bytes");
  return absl::StrFormat("%.4g MiB", static_cast<double>(bytes) / kMiB);
}

std::string CannotRead(const std::string& path, int error_number) {
  return absl::StrCat("cannot read ", path, ": ",
                      error_number == ENOENT ? "no such file" : std::strerror(error_number));
}

// The open file of ReadImageFile.
class OpenFile {
 public:
  ~OpenFile() {
    if (file_ != nullptr) {
      std::fclose(file_);
    } else if (fd_ >= 0) {
      close(fd_);
    }
  }

  // Opens a regular file of at most `max_bytes` bytes, checking its type
  // before it is opened.
  bool Open(const std::string& path, int64_t max_bytes, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      *error = CannotRead(path, errno);
      return false;
    }
    if (!IsRegularWithin(path, info, max_bytes, error)) return false;
    // Not blocking: should the path have become a FIFO meanwhile, the open
    // does not wait for a writer, and the check below refuses it.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *error = CannotRead(path, errno);
      return false;
    }
    if (fstat(fd_, &info) != 0) {
      *error = CannotRead(path, errno);
      return false;
    }
    if (!IsRegularWithin(path, info, max_bytes, error)) return false;
    size_ = info.st_size;
    file_ = fdopen(fd_, "rb");
    if (file_ == nullptr) {
      *error = CannotRead(path, errno);
      return false;
    }
    return true;
  }

  std::FILE* file() const { return file_; }
  int64_t size() const { return size_; }

 private:
  static bool IsRegularWithin(const std::string& path, const struct stat& info,
                              int64_t max_bytes, std::string* error) {
    if (!S_ISREG(info.st_mode)) {
      *error = absl::StrCat("cannot read ", path, ": not a regular file");
      return false;
    }
    if (info.st_size > max_bytes) {
      *error = absl::StrCat(path, " is ", ByteCount(info.st_size), ", above the limit of ",
                            ByteCount(max_bytes), " for image files");
      return false;
    }
    return true;
  }

  int fd_ = -1;
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
};

// Sizes `image` for a decoder of `channels` channels, within `max_bytes`;
// remembers why it refused.
class Destination {
 public:
  Destination(ImageFile* image, int channels, int64_t max_bytes)
      : image_(image), channels_(channels), max_bytes_(max_bytes) {}

  unsigned char* Allocate(int width, int height, int* row_step) {
    width_ = width;
    height_ = height;
    bytes_ = wimage_io_impl::ImageBytes(width, height, channels_);
    if (bytes_ <= 0 || bytes_ > max_bytes_ ||
        static_cast<int64_t>(width) * channels_ > INT_MAX) {
      refusal_ = bytes_ == 0 ? "it holds no pixels"
                             : absl::StrCat("its pixels take ", ByteCount(bytes_),
                                            ", above the limit of ", ByteCount(max_bytes_));
      return nullptr;
    }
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

bool ReadPgm(const std::string& path, const OpenFile& file, const ImageFileLimits& limits,
             ImageFile* image, std::string* error) {
  Destination destination(image, 1, limits.max_pixel_bytes);
  const char* failure = DecodePGMInto(file.file(), destination.Callback());
  if (failure == nullptr) return true;
  const std::string refusal = destination.Refusal();
  *error = refusal.empty() ? absl::StrCat(path, " is not a readable PGM image: ", failure)
                           : absl::StrCat(path, " holds ", refusal);
  return false;
}

}  // namespace

bool ReadImageFile(const std::string& path, const ImageFileLimits& limits,
                   ImageFile* image, std::string* error) {
  OpenFile file;
  if (!file.Open(path, limits.max_file_bytes, error)) return false;
  // PGM is read row by row from the file, the other formats from memory.
  char magic[2] = {};
  if (std::fread(magic, 1, 2, file.file()) == 2 && magic[0] == 'P' && magic[1] == '5') {
    return ReadPgm(path, file, limits, image, error);
  }
  // The size the checks saw; a file that shrank meanwhile fails the read.
  std::string bytes(static_cast<size_t>(file.size()), '\0');
  std::rewind(file.file());
  if (std::fread(bytes.data(), 1, bytes.size(), file.file()) != bytes.size()) {
    *error = absl::StrCat("cannot read ", path, ": ",
                          std::ferror(file.file()) ? std::strerror(errno)
                                                   : "it shrank while it was read");
    return false;
  }
  const wimage_io_impl::ImageFormat format = wimage_io_impl::ImageFormatFromImageData(bytes);
  if (format == wimage_io_impl::kUnknown) {
    *error = absl::StrCat(path, " is not a PNG, JPEG, WebP or PGM image");
    return false;
  }
  Destination destination(image, 4, limits.max_pixel_bytes);
  JPEGMessageCollector jpeg_messages;
  if (SandboxedIfPossibleWImageIO::DecodeImageInto<4>(bytes, destination.Callback())) {
    image->exif_orientation = format == wimage_io_impl::kJpeg ? JpegExifOrientation(bytes) : 0;
    return true;
  }
  const std::string refusal = destination.Refusal();
  if (!refusal.empty()) {
    *error = absl::StrCat(path, " holds ", refusal);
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
