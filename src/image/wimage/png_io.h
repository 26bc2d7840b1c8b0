// PNG reading and writing on libpng, from and to byte strings.
//
// Decoding turns a PNG of any colour type and bit depth into 1 to 4 channels
// of 8 or 16 bits: alpha is stripped or added (fully opaque, or from the
// file's transparency chunk), colour becomes gray (0.299 R + 0.587 G +
// 0.114 B) or gray becomes RGB, samples are narrowed or widened (v * 257).
// It runs in two steps that share a `PNGDecodeContext`: the first reads the
// header, the second the rows. Malformed, truncated or unsupported data
// gives false; libpng's messages are not passed on.
#ifndef IMAGE_WIMAGE_PNG_IO_H_
#define IMAGE_WIMAGE_PNG_IO_H_

#include <png.h>

#include <string>

#include "absl/strings/string_view.h"
#include "image/wimage/function_lookup_table.h"

namespace image_wimage {

using PNGMetadata = wimage_io::internal::PNGMetadata;

// The state of one decode.
struct PNGDecodeContext {
  const unsigned char* data = nullptr;  // next unread byte
  int data_left = 0;
  png_structp png_ptr = nullptr;
  png_infop info_ptr = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int num_passes = 0;
  int color_type = 0;  // the file's
  int bit_depth = 0;   // the file's
  int channels = 0;    // wanted, 1..4
  bool need_to_widen = false;  // 8-bit samples into a 16-bit buffer
  bool error_condition = false;
  // The largest single allocation libpng may make for this decode.
  size_t allocation_limit = 0;
};

// Reads the header of `png_string` and sets up the transformations into
// `desired_num_channels` (1..4) channels of `desired_channel_bits` (8 or 16)
// bits; other values are fatal. False (with the context released) when the
// header does not read or the image is empty.
bool CommonInitDecodePNG(absl::string_view png_string,
                         int desired_num_channels, int desired_channel_bits,
                         PNGDecodeContext* context);

// Reads all rows into `data`, rows `row_stride` bytes apart, which must hold
// height rows of width * channels samples, and releases the context. False
// when the data was cut or broken (rows read until then stay written).
bool CommonFinishDecodePNG(unsigned char* data, int row_stride,
                           PNGDecodeContext* context);

// Releases the libpng structures of a context whose decode will not finish.
void CommonFreeDecodePNG(PNGDecodeContext* context);

// The file's size, channels (gray 1, gray+alpha 2, RGB 3, RGBA 4, palette 3
// or 4 with a transparency chunk), bit depth and text chunks (key, text) in
// file order; `channels`, `bit_depth` and `metadata` may be null.
bool DecodePNGHeader(absl::string_view png_string, int* width, int* height,
                     int* channels, int* bit_depth, PNGMetadata* metadata);

// Writes `height` rows of `width` pixels of `channels` (1..4) samples of
// `bit_depth` bits (8 or 16, 16-bit in the machine's order) as a PNG into
// `png_string`, with one uncompressed text chunk per metadata pair. `level`
// chooses zlib's effort and the row filters (0 and 1 fast, 2 default, up to
// 9 and all filters; other values as 9). False, with `png_string` unchanged,
// for an empty image or a channel count outside 1..4.
bool WriteImageToPNGBuffer(const void* image, int width, int height,
                           int row_stride, int channels, int bit_depth,
                           std::string* png_string, const PNGMetadata* metadata,
                           int level);
bool WriteImageToPNGBuffer(const void* image, int width, int height,
                           int row_stride, int channels, int bit_depth,
                           std::string* png_string, const PNGMetadata* metadata);

}  // namespace image_wimage

#endif  // IMAGE_WIMAGE_PNG_IO_H_
