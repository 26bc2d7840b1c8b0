/*
 * Implements the file helpers: whole-file reads through file::ReadRegularFile, binary writes
 * through std::ofstream, JPEG encoding of raw RGBA, RGB or NV21 pixels by way of a 3-channel RGB
 * image, raw NV21 plane dumps, and zip extraction. UnzipFile maps the archive read-only and hands
 * the mapping to libzip as a buffer source. It then extracts entries in index order through
 * ExtractEntry, which checks each name with EntryPath, reads the data in kReadChunk pieces and
 * writes it with WriteBufferToFile. Each failure is returned as a status, and every exit from
 * UnzipFile releases the libzip objects and the mapping it made.
 */
#include "vision/sarvell/utils/file_helpers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "absl/types/optional.h"
#include "file/base/path.h"
#include "file/base/regular_file.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"
#include "vision/image/conversion.h"

namespace sarvell {
namespace {

// Entries are read in pieces, so that memory follows the data an entry
// really holds, not the size its header declares.
constexpr zip_uint64_t kReadChunk = 1 << 16;

// The entry `name` as a path below the output directory, or no value when it
// is absolute or leads out of the directory.
absl::optional<std::string> EntryPath(absl::string_view name) {
  // Empty and absolute names are refused outright. Relative names are cleaned so that inner ".."
  // parts collapse before the check below.
  if (name.empty() || file::IsAbsolutePath(name)) return absl::nullopt;
  std::string clean = file::CleanPath(name);
  // After cleaning, a name can leave the directory only by being or starting with "..". For
  // example, "a/../../x" cleans to "../x" and is refused, while "a/../inside" cleans to "inside"
  // and is kept.
  if (clean == ".." || absl::StartsWith(clean, "../")) return absl::nullopt;
  return clean;
}

util::Status ExtractEntry(zip_t* archive, zip_uint64_t index,
                          absl::string_view directory) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  // Both the name and the size must be reported valid, because the name feeds the path check and
  // the size bounds the read loop.
  if (zip_stat_index(archive, index, 0, &stat) != 0 ||
      (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) !=
          (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
    return util::InternalErrorBuilder() << "Failed to retrieve zip_stat.";
  }
  const absl::optional<std::string> entry_path = EntryPath(stat.name);
  if (!entry_path.has_value()) {
    return util::InternalErrorBuilder()
           << "Refusing zip entry outside the output directory: " << stat.name;
  }
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) {
    return util::InternalErrorBuilder()
           << "Unable to open associated file with name: " << stat.name;
  }
  std::string contents;
  bool complete = true;
  // Each pass grows contents by at most kReadChunk and trims it back to what zip_fread returned.
  // Memory therefore tracks the bytes actually read, not the declared stat.size.
  while (contents.size() < stat.size) {
    const std::size_t have = contents.size();
    const zip_uint64_t want = std::min<zip_uint64_t>(kReadChunk, stat.size - have);
    contents.resize(have + want);
    const zip_int64_t got = zip_fread(entry, &contents[have], want);
    // A read of zero or fewer bytes before stat.size is reached means the entry holds less than it
    // declares or is damaged.
    if (got <= 0) {
      complete = false;
      break;
    }
    contents.resize(have + static_cast<std::size_t>(got));
  }
  // The entry is closed on both paths, and nothing is written for an incomplete entry.
  zip_fclose(entry);
  if (!complete) {
    return util::InternalErrorBuilder()
           << "Unzipping failed for file: " << stat.name;
  }
  // The joined path's parent folder must already exist, because the write only opens the file and
  // never creates folders.
  return WriteBufferToFile(contents.data(),
                           static_cast<std::int64_t>(contents.size()),
                           file::JoinPath(directory, *entry_path));
}

}  // namespace

util::StatusOr<std::string> ReadFileToString(absl::string_view path, std::int64_t max_bytes) {
  std::string contents, error;
  // A false return carries the opener's reason in error, and that reason becomes the INTERNAL
  // message unchanged.
  if (!file::ReadRegularFile(std::string(path), max_bytes, &contents, &error)) {
    return util::InternalError(error);
  }
  return contents;
}

util::Status WriteBufferToFile(const char* data, std::int64_t size,
                               absl::string_view path) {
  // A negative size is refused before the file is opened, so no existing file is truncated for it.
  RET_CHECK_GE(size, 0);
  std::ofstream file(std::string(path),
                     std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    return util::InternalErrorBuilder() << "Failed to open file " << path;
  }
  file.write(data, static_cast<std::streamsize>(size));
  // Closing before the fail() check means a failure to flush buffered data is reported too. An
  // existing file was already truncated when it was opened.
  file.close();
  if (file.fail()) {
    return util::InternalErrorBuilder() << "Failed to write to file " << path;
  }
  return util::OkStatus();
}

util::Status WriteStringToFile(const std::string& contents,
                               absl::string_view path) {
  return WriteBufferToFile(contents.data(),
                           static_cast<std::int64_t>(contents.size()), path);
}

util::StatusOr<std::string> WriteRawImage(const std::uint8_t* pixels,
                                          const ImageMetadata& metadata,
                                          int quality) {
  if (pixels == nullptr) {
    return util::InvalidArgumentErrorBuilder() << "Invalid input raw image buffer.";
  }
  const int width = metadata.width();
  const int height = metadata.height();
  WImageBufferC<unsigned char, 3> image;
  // TryAllocate's false return turns sizes from metadata that no image can have (for example -4 x
  // 8 or 2^30 x 8) into INVALID_ARGUMENT.
  if (!image.TryAllocate(width, height)) {
    return util::InvalidArgumentErrorBuilder()
           << "Invalid image size: " << width << "x" << height;
  }
  vision::image::Conversion::Options options;
  // Only RGBA, RGB and NV21 map to a conversion format. Any other colour space, such as GRAY, is
  // refused before any conversion.
  switch (metadata.color_space()) {
    case RGBA:
      options.format = vision::image::Conversion::kRGBA8888;
      break;
    case RGB:
      options.format = vision::image::Conversion::kRGB888;
      break;
    case NV21:
      options.format = vision::image::Conversion::kYUVNV21;
      break;
    default:
      return util::InternalErrorBuilder() << "Colorspace not supported";
  }
  options.width = width;
  options.height = height;
  options.left = 0;
  // The crop covers the whole image with inclusive bounds, hence width - 1. For a 0 x 0 image the
  // right and bottom bounds become -1, and the conversion fails.
  options.right = width - 1;
  options.top = 0;
  options.bottom = height - 1;
  if (!vision::image::Conversion::RawImageToRGB(pixels, options, &image)) {
    return util::InternalErrorBuilder() << "Could not convert to RGB format.";
  }
  std::string jpeg;
  if (!SandboxedIfPossibleWImageIO::EncodeJPEG(image, quality, &jpeg)) {
    return util::InternalErrorBuilder() << "Could not encode image to JPEG.";
  }
  return jpeg;
}

util::Status WriteRawImage(const std::uint8_t* pixels,
                           const ImageMetadata& metadata,
                           absl::string_view path, int quality) {
  ASSIGN_OR_RETURN(const std::string jpeg,
                   WriteRawImage(pixels, metadata, quality));
  // The file is written only after encoding succeeds, so a refused image leaves no file at the
  // path.
  RETURN_IF_ERROR(WriteStringToFile(jpeg, path));
  return util::OkStatus();
}

util::Status WriteNv21Image(absl::string_view path, const std::uint8_t* y,
                            const std::uint8_t* vu, int width, int height,
                            int chroma_height, int pixel_stride_uv) {
  // Only interleaved VU with a pixel stride of 2 is supported. The check runs before the file is
  // opened, so a refused call creates no file.
  RET_CHECK(pixel_stride_uv == 2);
  // In 64 bits, so that large sizes cannot overflow.
  const std::int64_t luma_size = std::int64_t{width} * height;
  // For a 3 x 2 image with chroma_height 2, this gives 3 * 2 / 2 = 3 chroma bytes, so only the
  // first three bytes at vu are written.
  const std::int64_t chroma_size = std::int64_t{width} * chroma_height / 2;
  RET_CHECK(luma_size >= 0 && chroma_size >= 0);
  std::ofstream file(std::string(path),
                     std::ios::out | std::ios::binary | std::ios::trunc);
  RET_CHECK(file.is_open());
  file.write(reinterpret_cast<const char*>(y), luma_size);
  file.write(reinterpret_cast<const char*>(vu), chroma_size);
  file.close();
  // Checking good() after close catches a failure in either write or in the final flush.
  RET_CHECK(file.good());
  return util::OkStatus();
}

util::Status UnzipFile(int fd, absl::string_view directory) {
  // Seeking to the end yields the size. An empty file (0) or a seek error (-1) is refused before
  // anything is mapped.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) {
    return util::InternalErrorBuilder()
           << absl::StrFormat("Failed to seek file size, errno=%d", errno);
  }
  // libzip reads straight from this mapping, so it must stay mapped until the archive is
  // discarded.
  void* mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                      MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    return util::InternalErrorBuilder() << absl::StrFormat(
               "Failed to map file descriptor to memory buffer, errno=%d", errno);
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(
      mapped, static_cast<zip_uint64_t>(size), /*freep=*/0, &error);
  if (source == nullptr) {
    util::Status status = util::InternalErrorBuilder() << absl::StrFormat(
        "Can't create zip source from mapped buffer: %s",
        zip_error_strerror(&error));
    zip_error_fini(&error);
    munmap(mapped, static_cast<std::size_t>(size));
    return status;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  // The error record is finished whether or not opening succeeded, since nothing after this point
  // reads it.
  zip_error_fini(&error);
  if (archive == nullptr) {
    // The source is not freed when opening fails, so it is released here.
    zip_source_free(source);
    munmap(mapped, static_cast<std::size_t>(size));
    return util::InternalErrorBuilder() << "Cannot open zip file from mapped buffer";
  }
  util::Status status;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  // Extraction stops at the first failing entry, and files already written for earlier entries
  // stay on disk.
  for (zip_int64_t i = 0; i < entries && status.ok(); ++i) {
    status = ExtractEntry(archive, static_cast<zip_uint64_t>(i), directory);
  }
  zip_discard(archive);  // also frees the source
  munmap(mapped, static_cast<std::size_t>(size));
  return status;
}

}  // namespace sarvell
