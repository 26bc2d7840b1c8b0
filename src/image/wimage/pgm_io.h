// Binary PGM ("P5") files through C stdio: 8-bit images (maximum value up to
// 255) and 16-bit images (256 to 65535, samples most significant byte first
// in the file, kept as stored).
//
// Each function returns null on success or one of these messages:
// "Seek failed", "Unable to read header", "Bad header or longer than max
// supported 4K bytes", "Not 8-bit image", "Pixel range is not [256 65535]",
// "Invalid header", "Memory allocation failure", "Read failed",
// "Unable to write header", "Write failed".
#ifndef IMAGE_WIMAGE_PGM_IO_H_
#define IMAGE_WIMAGE_PGM_IO_H_

#include <cstdio>

#include "image/wimage/wimage.h"

namespace image_wimage {

// The header of the zero-terminated `text`: "P5", then width, height and
// maximum value as decimal integers separated by whitespace, where a "#"
// starts a comment up to the end of the line (removed wherever it stands),
// then one whitespace character. Returns a pointer just past that character
// (the first sample), or null.
const char* DecodePGMHeader(const char* text, int* width, int* height,
                            int* max_value);

// Whether a file of `file_size` bytes holds a `header_size`-byte header and
// height rows of width samples of `bytes_per_sample` bytes (all in 64 bits,
// each size below 2^31 - 1); stores the row size.
bool ValidatePGMSizes(int width, int height, unsigned long bytes_per_sample,
                      unsigned long header_size, unsigned long file_size,
                      int* row_bytes);

// Header reader state.
struct PGMFeatures {
  static constexpr int kMaxHeaderSize = 4097;

  // Reads and checks the header of `file` for samples of `bytes_per_sample`
  // bytes and leaves the file at the first sample.
  const char* ReadHeader(std::FILE* file, unsigned long bytes_per_sample);

  int width = 0;
  int height = 0;
  int max_value = 0;
  int row_bytes = 0;
  char header[kMaxHeaderSize + 1] = {};
};

// Images without pixels (a width, height or maximum value of 0) are refused
// as "Invalid header", and images whose pixels would take more than
// FLAGS_max_image_bytes bytes as "Memory allocation failure".
const char* DecodePGM(std::FILE* file, WImageBufferC<unsigned char, 1>* image);
const char* DecodePGM(std::FILE* file, WImageBufferC<unsigned short, 1>* image);
// An 8-bit image into the memory that `destination` gives (null refuses the
// image: "Memory allocation failure").
const char* DecodePGMInto(std::FILE* file, WImageDestination destination);
const char* EncodePGM(const WImageC<unsigned char, 1>& image, std::FILE* file);
const char* EncodePGM(const WImageC<unsigned short, 1>& image, std::FILE* file);

}  // namespace image_wimage

#endif  // IMAGE_WIMAGE_PGM_IO_H_
