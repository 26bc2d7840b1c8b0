// The front door of image file input and output: encode, decode and header
// operations over byte strings and typed images, for JPEG, PNG and WebP.
//
//   WImageBufferC<unsigned char, 3> rgb;
//   if (!SandboxedIfPossibleWImageIO::DecodeImage(bytes, &rgb)) ...
//   std::string jpeg;
//   SandboxedIfPossibleWImageIO::EncodeJPEG(rgb, 90, &jpeg);
//
// Decoders recognise the format from the data's first bytes and reach the
// codec libraries through a table of codec primitives that runs them in this
// process (`SandboxedIfPossibleFunctions`); `EncodeImage` picks the format
// from a file name's extension and writes JPEG for unknown ones. The
// behaviour of each operation is that of its namesake in wimage_io_impl.
#ifndef IMAGE_WIMAGE_SANDBOXED_IF_POSSIBLE_WIMAGE_IO_H_
#define IMAGE_WIMAGE_SANDBOXED_IF_POSSIBLE_WIMAGE_IO_H_

#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "image/wimage/function_lookup_table.h"
#include "image/wimage/png_io.h"
#include "image/wimage/wimage.h"
#include "image/wimage/wimage_io_impl.h"

// The codec primitives, run in the calling process. Serves one PNG decode at
// a time; a decode that does not finish is released with the object.
class SandboxedIfPossibleFunctions : public wimage_io::internal::FunctionLookupTable {
 public:
  SandboxedIfPossibleFunctions() = default;
  SandboxedIfPossibleFunctions(const SandboxedIfPossibleFunctions&) = delete;
  SandboxedIfPossibleFunctions& operator=(const SandboxedIfPossibleFunctions&) =
      delete;
  ~SandboxedIfPossibleFunctions() override;

  bool GetImageSizeJPEG(const void* data, int size, int* width, int* height,
                        int* components) const override;
  unsigned char* UncompressJPEG(const void* data, int size, int ratio,
                                int components, int* width, int* height,
                                int row_stride, int* nwarn, unsigned char* out,
                                unsigned long out_size) const override;
  bool CommonInitDecodePNG(absl::string_view data, int desired_channels,
                           int desired_channel_bits, int* width,
                           int* height) override;
  bool CommonFinishDecodePNG(unsigned char* out, int row_stride) override;
  bool DecodePNGHeader(absl::string_view data, int* width, int* height,
                       int* channels, int* bit_depth,
                       wimage_io::internal::PNGMetadata* metadata) const override;
  VP8StatusCode WebPGetFeatures(const std::uint8_t* data, std::size_t size,
                                WebPBitstreamFeatures* features) const override;
  std::uint8_t* WebPDecodeRGBInto(const std::uint8_t* data, std::size_t size,
                                  std::uint8_t* out, std::size_t out_size,
                                  int row_stride) const override;
  std::uint8_t* WebPDecodeRGBAInto(const std::uint8_t* data, std::size_t size,
                                   std::uint8_t* out, std::size_t out_size,
                                   int row_stride) const override;

 private:
  std::optional<image_wimage::PNGDecodeContext> png_context_;
};

class SandboxedIfPossibleWImageIO {
 public:
  using PNGMetadata = wimage_io::internal::PNGMetadata;

  static bool DecodeHeader(absl::string_view data, int* width, int* height,
                           int* channels);
  // C = 1, 3 or 4.
  template <int C>
  static bool DecodeImage(absl::string_view data,
                          WImageBufferC<unsigned char, C>* image) {
    SandboxedIfPossibleFunctions table;
    return wimage_io_impl::DecodeImage(&table, data, image);
  }

  // C = 3 or 4: decodes into the memory that `destination` gives once the
  // size is known.
  template <int C>
  static bool DecodeImageInto(absl::string_view data,
                              WImageDestination destination) {
    SandboxedIfPossibleFunctions table;
    return wimage_io_impl::DecodeImageInto<C>(&table, data, destination);
  }

  // JPEG for unknown extensions and "jpg"/"jpeg", WebP for "webp", PNG (level
  // 2, `quality` unused) for "png".
  static bool EncodeImage(const WImage<unsigned char>& image,
                          absl::string_view extension, int quality,
                          std::string* out);

  // PNG at compression level 2 unless given.
  static bool EncodePNG(const WImage<unsigned char>& image, std::string* out);
  static bool EncodePNG(const WImage<unsigned char>& image, std::string* out,
                        int level);
  static bool EncodePNG(const WImage<unsigned short>& image, std::string* out,
                        int level);
  static bool EncodePNG(const WImage<unsigned short>& image, std::string* out);
  static bool EncodePNGWithMetadata(const WImage<unsigned char>& image,
                                    std::string* out,
                                    const PNGMetadata& metadata, int level);
  static bool EncodePNGWithMetadata(const WImage<unsigned short>& image,
                                    std::string* out,
                                    const PNGMetadata& metadata, int level);
  static bool EncodeWebP(const WImage<unsigned char>& image, int quality,
                         std::string* out);
  static bool EncodeLosslessWebP(const WImage<unsigned char>& image,
                                 std::string* out);
  static bool EncodeJPEG(const WImage<unsigned char>& image, int quality,
                         std::string* out);
  static bool EncodeJPEGYUV420(const WImageC<unsigned char, 1>& y,
                               const WImageC<unsigned char, 1>& u,
                               const WImageC<unsigned char, 1>& v, int quality,
                               std::string* out);

  template <int C>
  static bool DecodeJPEG(absl::string_view data,
                         WImageBufferC<unsigned char, C>* image) {
    SandboxedIfPossibleFunctions table;
    return wimage_io_impl::DecodeJPEG(&table, data, image);
  }
  static bool DecodeJPEGHeader(absl::string_view data, int* width,
                               int* height, int* channels);
  // T = unsigned char or unsigned short, C = 1..4.
  template <typename T, int C>
  static bool DecodePNG(absl::string_view data, WImageBufferC<T, C>* image) {
    SandboxedIfPossibleFunctions table;
    return wimage_io_impl::DecodePNG(&table, data, image);
  }
  static bool DecodePNGHeader(absl::string_view data, int* width, int* height,
                              int* channels, PNGMetadata* metadata);
  template <int C>
  static bool DecodeWebP(absl::string_view data,
                         WImageBufferC<unsigned char, C>* image) {
    SandboxedIfPossibleFunctions table;
    return wimage_io_impl::DecodeWebP(&table, data, image);
  }
  static bool DecodeWebPHeader(absl::string_view data, int* width, int* height,
                               int* channels);
};

#endif  // IMAGE_WIMAGE_SANDBOXED_IF_POSSIBLE_WIMAGE_IO_H_
