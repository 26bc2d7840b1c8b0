// Image file input and output over byte strings: format recognition, the
// JPEG, PNG and WebP decoders (which reach the codec libraries only through
// a table of codec primitives) and encoders, and the float map format.
//
// Decoders fill owning buffers of the requested channel count, whatever the
// file holds; they refuse data of 2^31 bytes or more and images whose pixels
// would take more than FLAGS_max_image_bytes bytes. A decoder that fails
// after sizing its buffer leaves it re-shaped with unspecified pixels.
// `DecodeImageInto` decodes into the caller's memory instead, sized by the
// caller once the header is read. Encoders replace the
// output string's contents; the baseline-encoder paths leave it untouched on
// failure. Null outputs are programming errors (fatal checks).
#ifndef IMAGE_WIMAGE_WIMAGE_IO_IMPL_H_
#define IMAGE_WIMAGE_WIMAGE_IO_IMPL_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "image/wimage/function_lookup_table.h"
#include "image/wimage/wimage.h"

// Process-wide settings.
// 1- and 3-channel images go to the baseline JPEG encoder (else to libjpeg).
extern bool FLAGS_use_simple_jpeg_encode;  // true
// The baseline encoder's compression method (1: optimal tables, one pass).
extern int FLAGS_simple_jpeg_encode_method;  // 1
// Decoders into owning buffers refuse images whose pixels (width x height x
// channels x bytes per value) would take more bytes; WebP decoded to gray
// counts the R, G, B it passes through.
extern int64_t FLAGS_max_image_bytes;  // wimage_io_impl::kDefaultMaxImageBytes

namespace wimage_io_impl {

using wimage_io::internal::FunctionLookupTable;
using wimage_io::internal::PNGMetadata;

// The bytes of decoded pixels that suit a phone or desktop photo: 256 MiB,
// 64 megapixels of R, G, B and A.
inline constexpr int64_t kDefaultMaxImageBytes = int64_t{256} << 20;

enum ImageFormat { kUnknown = 0, kJpeg = 1, kPng = 2, kWebp = 3 };

// By the first bytes: FF D8 is JPEG, the PNG signature PNG, "RIFF" WebP;
// data shorter than 8 bytes is unknown.
ImageFormat ImageFormatFromImageData(absl::string_view data);
// By the name's ending, case-insensitive: "png", "webp", "jpg", "jpeg".
ImageFormat ImageFormatFromExtension(absl::string_view name);
// "jpg", "png", "webp", or "" for kUnknown.
std::string ExtensionFromImageFormat(ImageFormat format);

// Width, height and channel count of encoded data of any known format;
// `channels` may be null.
bool DecodeHeader(FunctionLookupTable* table, absl::string_view data,
                  int* width, int* height, int* channels);
bool DecodeJPEGHeader(FunctionLookupTable* table, absl::string_view data,
                      int* width, int* height, int* channels);
bool DecodePNGHeader(FunctionLookupTable* table, absl::string_view data,
                     int* width, int* height, int* channels,
                     PNGMetadata* metadata);
// Channels: 4 for a bitstream with alpha, else 3.
bool DecodeWebPHeader(FunctionLookupTable* table, absl::string_view data,
                      int* width, int* height, int* channels);

// Decodes data of any known format into C = 1, 3 or 4 channels; unknown
// data gives false with the buffer untouched.
template <int C>
bool DecodeImage(FunctionLookupTable* table, absl::string_view data,
                 WImageBufferC<unsigned char, C>* image);
// Decodes data of any known format into C = 3 or 4 channels of 8 bits, in
// the memory that `destination` gives once the size is known; it applies no
// budget of its own. False for unknown data (`destination` not called), a
// refused size, or data that does not decode (the pixels then unspecified).
template <int C>
bool DecodeImageInto(FunctionLookupTable* table, absl::string_view data,
                     WImageDestination destination);
// The bytes of width x height pixels of `bytes_per_pixel` bytes, as large as
// int64_t holds at most; -1 for a negative size.
int64_t ImageBytes(int width, int height, int bytes_per_pixel);
// The destination of the decoders into owning buffers: sizes `image` (C
// channels of T) for the decoder, within FLAGS_max_image_bytes.
template <typename T, int C>
auto BufferDestination(WImageBufferC<T, C>* image) {
  return [image](int width, int height, int* row_step) -> unsigned char* {
    const int64_t bytes = ImageBytes(width, height, C * static_cast<int>(sizeof(T)));
    if (bytes < 0 || bytes > FLAGS_max_image_bytes ||
        !image->TryAllocate(width, height)) {
      return nullptr;
    }
    *row_step = image->RowStep();
    return reinterpret_cast<unsigned char*>(image->ImageData());
  };
}

// C = 1, 3, 4.
template <int C>
bool DecodeJPEG(FunctionLookupTable* table, absl::string_view data,
                WImageBufferC<unsigned char, C>* image);
// T = unsigned char or unsigned short, C = 1..4.
template <typename T, int C>
bool DecodePNG(FunctionLookupTable* table, absl::string_view data,
               WImageBufferC<T, C>* image);
// C = 1, 3, 4; one channel is the gray of the decoded RGB (WImageUtil).
template <int C>
bool DecodeWebP(FunctionLookupTable* table, absl::string_view data,
                WImageBufferC<unsigned char, C>* image);

// 1, 3 or 4 channels; 1 and 3 go to the baseline encoder while
// FLAGS_use_simple_jpeg_encode is set, the rest to libjpeg.
bool EncodeJPEG(const WImage<unsigned char>& image, int quality,
                std::string* encoded_data);
// Planar 4:2:0: Y exactly twice the size of U and V, U and V rows alike.
bool EncodeJPEGYUV420(const WImageC<unsigned char, 1>& y,
                      const WImageC<unsigned char, 1>& u,
                      const WImageC<unsigned char, 1>& v, int quality,
                      std::string* encoded_data);
// Lossy WebP of 3 or 4 channels (quality 0..100).
bool EncodeWebP(const WImage<unsigned char>& image, int quality,
                std::string* out);
// Lossless WebP of 3 or 4 channels.
bool EncodeLosslessWebP(const WImage<unsigned char>& image, std::string* out);
// PNG of 1..4 channels at a compression level (see image_wimage).
bool EncodePNG(const WImage<unsigned char>& image, std::string* out, int level);
bool EncodePNG(const WImage<unsigned short>& image, std::string* out,
               int level);
bool EncodePNGWithMetadata(const WImage<unsigned char>& image,
                           std::string* out, const PNGMetadata& metadata,
                           int level);
bool EncodePNGWithMetadata(const WImage<unsigned short>& image,
                           std::string* out, const PNGMetadata& metadata,
                           int level);

// Float maps: the header "P<letter>\n<width> <height>\n-1.0\n" ('f' and 'F'
// for 1 and 3 float channels, 'd' and 'D' for doubles), then the rows, top
// first, little-endian. 1 or 3 channels.
template <typename T>
bool EncodePFM(const WImage<T>& image, std::string* encoded_data);
// The letter must match the buffer's channel count and value type; buffers
// without a fixed count take it from the letter. Big-endian maps (positive
// scale) are refused.
bool DecodePFM(absl::string_view data, WImageBufferC<float, 1>* image);
bool DecodePFM(absl::string_view data, WImageBufferC<float, 3>* image);
bool DecodePFM(absl::string_view data, WImageBuffer<float>* image);
bool DecodePFM(absl::string_view data, WImageBufferC<double, 1>* image);
bool DecodePFM(absl::string_view data, WImageBufferC<double, 3>* image);
bool DecodePFM(absl::string_view data, WImageBuffer<double>* image);

// PGM over byte strings is not supported: these always return false (PGM
// files are read and written through image_wimage's stdio functions).
bool DecodePGM(absl::string_view data, WImageBufferC<unsigned char, 1>* image);
bool DecodePGM(absl::string_view data, WImageBufferC<unsigned short, 1>* image);
bool EncodePGM(const WImageC<unsigned char, 1>& image, std::string* pgm_string);
bool EncodePGM(const WImageC<unsigned short, 1>& image, std::string* pgm_string);

}  // namespace wimage_io_impl

#endif  // IMAGE_WIMAGE_WIMAGE_IO_IMPL_H_
