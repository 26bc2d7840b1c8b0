// The table of codec primitives through which every image decoder reaches the
// JPEG, PNG and WebP libraries. Decoders are written against this interface
// and take the table as their first argument; they never own or create it.
//
// `CommonInitDecodePNG` starts a PNG decode and keeps its state in the table
// object, and `CommonFinishDecodePNG` completes it, so one table object serves
// one PNG decode at a time. Every other operation is stateless.
#ifndef IMAGE_WIMAGE_FUNCTION_LOOKUP_TABLE_H_
#define IMAGE_WIMAGE_FUNCTION_LOOKUP_TABLE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "webp/decode.h"

namespace wimage_io {
namespace internal {

// One (key, text) pair per PNG text chunk, in file order.
using PNGMetadata = std::vector<std::pair<std::string, std::string>>;

class FunctionLookupTable {
 public:
  virtual ~FunctionLookupTable() = default;

  // Width, height and component count of the JPEG data's default output.
  virtual bool GetImageSizeJPEG(const void* data, int size, int* width,
                                int* height, int* components) const = 0;
  // Decodes JPEG data into `out` (out_size bytes, rows `row_stride` apart)
  // as `components` channels, scaled down by `ratio`; `nwarn` receives the
  // decoder's warning count when not null. Returns `out`, or null.
  virtual unsigned char* UncompressJPEG(const void* data, int size, int ratio,
                                        int components, int* width, int* height,
                                        int row_stride, int* nwarn,
                                        unsigned char* out,
                                        unsigned long out_size) const = 0;
  // Starts decoding PNG data into `desired_channels` channels of
  // `desired_channel_bits` bits; reports the image size.
  virtual bool CommonInitDecodePNG(absl::string_view data, int desired_channels,
                                   int desired_channel_bits, int* width,
                                   int* height) = 0;
  // Finishes the decode that CommonInitDecodePNG started, writing rows
  // `row_stride` bytes apart from `out`.
  virtual bool CommonFinishDecodePNG(unsigned char* out, int row_stride) = 0;
  // Size, channels, bit depth and text chunks of PNG data; any output but
  // width and height may be null.
  virtual bool DecodePNGHeader(absl::string_view data, int* width, int* height,
                               int* channels, int* bit_depth,
                               PNGMetadata* metadata) const = 0;
  // The WebP library's status code (VP8_STATUS_OK is success).
  virtual VP8StatusCode WebPGetFeatures(const std::uint8_t* data,
                                        std::size_t size,
                                        WebPBitstreamFeatures* features) const = 0;
  // Decode WebP data into `out` (out_size bytes, rows `row_stride` apart).
  // Return `out`, or null.
  virtual std::uint8_t* WebPDecodeRGBInto(const std::uint8_t* data,
                                          std::size_t size, std::uint8_t* out,
                                          std::size_t out_size,
                                          int row_stride) const = 0;
  virtual std::uint8_t* WebPDecodeRGBAInto(const std::uint8_t* data,
                                           std::size_t size, std::uint8_t* out,
                                           std::size_t out_size,
                                           int row_stride) const = 0;
};

}  // namespace internal
}  // namespace wimage_io

#endif  // IMAGE_WIMAGE_FUNCTION_LOOKUP_TABLE_H_
