// Reading and writing whole files, raw image dumps (as JPEG or as NV21
// planes), and extracting a zip archive into a directory. Failures are statuses; none of these
// functions stops the process.
#ifndef VISION_SARVELL_UTILS_FILE_HELPERS_H_
#define VISION_SARVELL_UTILS_FILE_HELPERS_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "util/task/status.h"
#include "vision/sarvell/utils/image_metadata.pb.h"
#include "util/task/statusor.h"

namespace sarvell {

// The whole file at `path`, a regular file of at most `max_bytes` bytes
// (file::ReadRegularFile: a FIFO or device is refused without blocking, a
// larger file before anything is read). Fails with INTERNAL and the
// opener's one-line reason, which names the file.
util::StatusOr<std::string> ReadFileToString(absl::string_view path, std::int64_t max_bytes);

// Writes `size` bytes at `data` to `path`, replacing the file. INTERNAL
// "Failed to open file <path>" or "Failed to write to file <path>".
util::Status WriteBufferToFile(const char* data, std::int64_t size,
                               absl::string_view path);
util::Status WriteStringToFile(const std::string& contents,
                               absl::string_view path);

// The raw `pixels` that `metadata` describes (width x height of RGBA, RGB or
// NV21) as a JPEG file of `quality`. INVALID_ARGUMENT "Invalid input raw
// image buffer." for null pixels and "Invalid image size: WxH" for sizes no
// image can have; INTERNAL "Colorspace not supported" for other colour
// spaces, "Could not convert to RGB format." and "Could not encode image to
// JPEG.".
util::StatusOr<std::string> WriteRawImage(const std::uint8_t* pixels,
                                          const ImageMetadata& metadata,
                                          int quality);
// The same, written to `path`.
util::Status WriteRawImage(const std::uint8_t* pixels,
                           const ImageMetadata& metadata,
                           absl::string_view path, int quality);

// Writes the NV21 planes of a `width` x `height` image: width * height bytes
// of luma from `y`, then width * chroma_height / 2 bytes of interleaved V and
// U from `vu`. `pixel_stride_uv` must be 2.
util::Status WriteNv21Image(absl::string_view path, const std::uint8_t* y,
                            const std::uint8_t* vu, int width, int height,
                            int chroma_height, int pixel_stride_uv);

// Extracts every entry of the zip archive open as `fd` into `directory`
// (which must exist, as must the folders the entry names use), each at its
// name made canonical (file::CleanPath). Entries whose names are absolute or
// lead out of `directory` are refused. Memory follows the data an entry
// holds, not the size it declares. Stops at the first failure; all failures
// are INTERNAL.
util::Status UnzipFile(int fd, absl::string_view directory);

}  // namespace sarvell

#endif  // VISION_SARVELL_UTILS_FILE_HELPERS_H_
