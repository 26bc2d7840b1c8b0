// Reading and writing whole files, a raw NV21 image dump, and extracting a
// zip archive into a directory. Failures are statuses; none of these
// functions stops the process.
#ifndef VISION_SARVELL_UTILS_FILE_HELPERS_H_
#define VISION_SARVELL_UTILS_FILE_HELPERS_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "util/task/status.h"
#include "util/task/statusor.h"

namespace sarvell {

// The whole file at `path`. Fails (INTERNAL, or RESOURCE_EXHAUSTED when it
// does not fit in memory) when the file cannot be opened, sized or read.
util::StatusOr<std::string> ReadFileToString(absl::string_view path);

// Writes `size` bytes at `data` to `path`, replacing the file. INTERNAL
// "Failed to open file <path>" or "Failed to write to file <path>".
util::Status WriteBufferToFile(const char* data, std::int64_t size,
                               absl::string_view path);
util::Status WriteStringToFile(const std::string& contents,
                               absl::string_view path);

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
