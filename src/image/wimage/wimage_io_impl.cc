/*
 * Implements image format detection, decoding, encoding and float-map input and output for the
 * front ends such as SandboxedIfPossibleWImageIO. The format is found from the data's first bytes
 * or from a file name's suffix. Every JPEG, PNG and WebP decode goes through a
 * FunctionLookupTable: it reads the size, asks a WImageDestination for memory, then decodes into
 * that memory. Buffer-filling decoders pass a destination built from the buffer by
 * BufferDestination. Encoders call the JPEG, PNG and libwebp encoders directly. The two JPEG flags
 * choose between the simple encoder and JPEGMem, and PFM float maps are parsed and written
 * entirely in this file.
 */
#include "image/wimage/wimage_io_impl.h"

#include <webp/encode.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "image/wimage/parse_int.h"
#include "image/wimage/png_io.h"
#include "image/wimage/wimage_util.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/simple_jpeg_encoder.h"

// When true, 1- and 3-channel JPEG encodes use the simple encoder; 4-channel images always go
// through JPEGMem::Compress.
bool FLAGS_use_simple_jpeg_encode = true;
// Passed unchanged as the method argument of every simple JPEG encode.
int FLAGS_simple_jpeg_encode_method = 1;
int64_t FLAGS_max_image_bytes = wimage_io_impl::kDefaultMaxImageBytes;

namespace wimage_io_impl {
namespace {

// In lossless mode libwebp reads this value as compression effort, not fidelity.
constexpr float kWebPLosslessQuality = 70;

// Encoded data is addressed with 32-bit sizes.
bool FitsInt(absl::string_view data) {
  // The JPEG table calls take int sizes, so larger inputs are refused rather than truncated by the
  // cast.
  return data.size() <= static_cast<size_t>(INT_MAX);
}


const unsigned char* Bytes(absl::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// Moves an encoder's buffer into `out` when it holds a file.
bool TakeEncoded(int length, unsigned char* buffer, std::string* out) {
  // A length of 0 or less means the encoder failed, and `out` is then left untouched. The buffer
  // is owned here and freed on both paths.
  if (length > 0) out->assign(reinterpret_cast<const char*>(buffer), length);
  delete[] buffer;
  return length > 0;
}

int WebPStringWrite(const uint8_t* bytes, size_t size,
                    const WebPPicture* picture) {
  // libwebp hands over the file in chunks, and each chunk is appended to the string stored in
  // custom_ptr. Returning 1 tells the encoder to go on.
  static_cast<std::string*>(picture->custom_ptr)
      ->append(reinterpret_cast<const char*>(bytes), size);
  return 1;
}

bool CompressToWebP(const WebPConfig* config, WebPPicture* picture,
                    std::string* out) {
  picture->writer = &WebPStringWrite;
  picture->custom_ptr = out;
  // Cleared first because the writer only appends.
  out->clear();
  return WebPEncode(config, picture) != 0;
}

// Imports the pixels of a 3- or 4-channel image into `picture`; false (with
// the picture freed) otherwise.
bool ImportPicture(const WImage<unsigned char>& image, WebPPicture* picture) {
  // Images with 1 or 2 channels leave `imported` at 0 and are refused. The row step is passed as
  // the stride, so padded rows import correctly.
  int imported = 0;
  if (image.Channels() == 4) {
    imported = WebPPictureImportRGBA(picture, image.ImageData(), image.RowStep());
  } else if (image.Channels() == 3) {
    imported = WebPPictureImportRGB(picture, image.ImageData(), image.RowStep());
  }
  if (!imported) WebPPictureFree(picture);
  return imported != 0;
}

// The decoders proper: each reads the size from the data, asks `destination`
// for the memory and decodes into it, in C channels of T.

template <int C>
bool DecodeJPEGRows(FunctionLookupTable* table, absl::string_view data,
                    WImageDestination destination) {
  if (!FitsInt(data)) return false;
  const int size = static_cast<int>(data.size());
  int width = 0, height = 0, components = 0;
  // Only the header is read here. The returned component count is not used, because the output is
  // always C channels.
  if (!table->GetImageSizeJPEG(data.data(), size, &width, &height, &components)) {
    return false;
  }
  int row_step = 0;
  unsigned char* pixels = destination(width, height, &row_step);
  if (pixels == nullptr) return false;
  // The bound covers the whole destination block, computed in unsigned long. Example: 480 rows x
  // 1920 bytes = 921600.
  const unsigned long out_size = static_cast<unsigned long>(height) * row_step;
  return table->UncompressJPEG(data.data(), size, 1, C, &width, &height, row_step,
                               nullptr, pixels, out_size) != nullptr;
}

template <int C, typename T>
bool DecodePNGRows(FunctionLookupTable* table, absl::string_view data,
                   WImageDestination destination) {
  int width = 0, height = 0;
  // Asks for C channels of T's bit depth, for example 3 channels of 16 bits when T is unsigned
  // short.
  if (!table->CommonInitDecodePNG(data, C, WImageDepth<T>(), &width, &height)) {
    return false;
  }
  int row_step = 0;
  unsigned char* pixels = destination(width, height, &row_step);
  // A refused image leaves the started decode to the table, which releases
  // it.
  if (pixels == nullptr) return false;
  // On this path the table writes the rows and also drops its context.
  return table->CommonFinishDecodePNG(pixels, row_step);
}

template <int C>
bool DecodeWebPRows(FunctionLookupTable* table, absl::string_view data,
                    WImageDestination destination) {
  static_assert(C == 3 || C == 4, "WebP decodes to RGB or RGBA");
  // Animations do not decode into one image: refused before any memory is
  // taken for their canvas.
  WebPBitstreamFeatures features;
  if (!FitsInt(data) ||
      table->WebPGetFeatures(Bytes(data), data.size(), &features) != VP8_STATUS_OK ||
      features.has_animation) {
    return false;
  }
  int row_step = 0;
  unsigned char* pixels = destination(features.width, features.height, &row_step);
  if (pixels == nullptr) return false;
  // Example: a 100-row RGBA image with a 400-byte row step gives a bound of 40000 bytes, which the
  // decoder must not exceed.
  const size_t out_size = static_cast<size_t>(features.height) * row_step;
  // C chooses the RGB or RGBA decoder at compile time in effect; both return null on failure.
  const uint8_t* decoded =
      C == 3 ? table->WebPDecodeRGBInto(Bytes(data), data.size(), pixels,
                                        out_size, row_step)
             : table->WebPDecodeRGBAInto(Bytes(data), data.size(), pixels,
                                         out_size, row_step);
  return decoded != nullptr;
}

template <typename T>
bool EncodePNGImage(const WImage<T>& image, std::string* out,
                    const PNGMetadata* metadata, int level) {
  // The row step is passed so that padded rows are read where they lie. `metadata` is null for the
  // plain PNG encoders.
  return image_wimage::WriteImageToPNGBuffer(
      image.ImageData(), image.Width(), image.Height(), image.RowStep(),
      image.Channels(), WImageDepth<T>(), out, metadata, level);
}

// The float map header "P%c %d %d %f%n" (type letter, width, height, scale
// and the characters read), parsed without trusting the data to end.
struct PFMHeader {
  char letter = 0;
  int width = 0;
  int height = 0;
  float scale = 0;
  // Characters consumed through the end of the scale, not counting the single separator byte that
  // comes before the pixel data.
  size_t length = 0;
};

size_t SkipSpaces(absl::string_view data, size_t i) {
  while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
  return i;
}

// "%f" at `*i` (after whitespace), as strtof reads it.
bool ParseFloat(absl::string_view data, size_t* i, float* value) {
  const size_t p = SkipSpaces(data, *i);
  char text[128];
  // strtof needs a NUL-terminated string, and `data` need not have one, so at most 127 bytes are
  // copied. When p is at the end, n is 0, strtof converts nothing and the parse fails.
  const size_t n = std::min(sizeof(text) - 1, data.size() - p);
  std::memcpy(text, data.data() + p, n);
  text[n] = '\0';
  char* end = nullptr;
  *value = std::strtof(text, &end);
  // Nothing converted means no number; `*i` is left unchanged.
  if (end == text) return false;
  *i = p + static_cast<size_t>(end - text);
  return true;
}

bool ParsePFMHeader(absl::string_view data, PFMHeader* header) {
  if (data.size() < 2 || data[0] != 'P') return false;
  header->letter = data[1];
  size_t i = 2;
  // Width, height and scale are read in that order from position 2, each advancing `i`; the first
  // failure ends the parse.
  if (!wimage_internal::ParseDecimalInt(data, &i, &header->width) ||
      !wimage_internal::ParseDecimalInt(data, &i, &header->height) ||
      !ParseFloat(data, &i, &header->scale)) {
    return false;
  }
  header->length = i;
  return true;
}

// Decodes a float map of value type T into `image`, whose channel count is
// `channels`, or chosen from the letter when 0.
template <typename T, typename Buffer>
bool DecodePFMInto(absl::string_view data, int channels, Buffer* image) {
  CHECK(image != nullptr);
  PFMHeader header;
  // Negative sizes are refused before they can reach the size arithmetic.
  if (!ParsePFMHeader(data, &header) || header.width < 0 || header.height < 0) {
    return false;
  }
  const char lower = std::is_same<T, float>::value ? 'f' : 'd';
  const char upper = std::is_same<T, float>::value ? 'F' : 'D';
  // For float, 'f' gives 1 channel and 'F' gives 3; for double, 'd' and 'D' do the same. Any other
  // letter gives 0 and is refused.
  const int letter_channels =
      header.letter == lower ? 1 : header.letter == upper ? 3 : 0;
  // A fixed-channel buffer must match the file, so an 'F' map into WImageBufferC<float, 1> fails.
  if (letter_channels == 0 || (channels != 0 && channels != letter_channels)) {
    return false;
  }
  // Little-endian data only (a negative scale); NaN and zero pass.
  if (header.scale > 0) return false;
  const int64_t row_bytes =
      static_cast<int64_t>(header.width) * letter_channels * sizeof(T);
  // The pixel data must fit after the header and one separator byte, and the sum is done in uint64
  // so large sizes cannot wrap. Example: "PF\n4 2\n-1.0\n" has length 11; 4 x 3 floats = 48 bytes
  // per row, so at least 11 + 1 + 96 = 108 bytes are needed.
  if (static_cast<uint64_t>(header.length) + 1 +
          static_cast<uint64_t>(row_bytes) * header.height >
      data.size()) {
    return false;
  }
  // Can still fail for a row of 2^31 - 1 bytes or more, or when memory runs out.
  if (!WImageDataUtil::TryAllocate(header.width, header.height, letter_channels,
                                   WImageDepth<T>(), image->mutable_record())) {
    return false;
  }
  const char* rows = data.data() + header.length + 1;
  // The `row_bytes > 0` test skips the copy for zero-width images. Rows are copied in file order
  // into Row(y).
  for (int y = 0; y < header.height && row_bytes > 0; ++y) {
    std::memcpy(image->Row(y), rows + y * row_bytes, static_cast<size_t>(row_bytes));
  }
  return true;
}

}  // namespace

ImageFormat ImageFormatFromImageData(absl::string_view data) {
  // Data shorter than 8 bytes is unknown, even if it begins like a JPEG.
  if (data.size() < 8) return kUnknown;
  // JPEG is matched by two bytes and PNG by the full 8-byte signature. WebP is matched only by the
  // "RIFF" container tag; its decoders reject other RIFF contents later.
  if (data[0] == '\xFF' && data[1] == '\xD8') return kJpeg;
  if (data.substr(0, 8) == absl::string_view("\x89PNG\r\n\x1A\n", 8)) return kPng;
  if (data.substr(0, 4) == "RIFF") return kWebp;
  return kUnknown;
}

ImageFormat ImageFormatFromExtension(absl::string_view name) {
  // These are case-insensitive suffix tests with no dot required, so "photo.PNG" and "xpng" both
  // give kPng.
  if (absl::EndsWithIgnoreCase(name, "png")) return kPng;
  if (absl::EndsWithIgnoreCase(name, "webp")) return kWebp;
  if (absl::EndsWithIgnoreCase(name, "jpg")) return kJpeg;
  if (absl::EndsWithIgnoreCase(name, "jpeg")) return kJpeg;
  return kUnknown;
}

std::string ExtensionFromImageFormat(ImageFormat format) {
  switch (format) {
    case kJpeg:
      return "jpg";
    case kPng:
      return "png";
    case kWebp:
      return "webp";
    default:
      // kUnknown gets an empty extension.
      return "";
  }
}

bool DecodeHeader(FunctionLookupTable* table, absl::string_view data,
                  int* width, int* height, int* channels) {
  // The choice follows the data's own bytes, not any name the caller holds.
  switch (ImageFormatFromImageData(data)) {
    case kJpeg:
      return DecodeJPEGHeader(table, data, width, height, channels);
    case kPng:
      return DecodePNGHeader(table, data, width, height, channels, nullptr);
    case kWebp:
      return DecodeWebPHeader(table, data, width, height, channels);
    default:
      return false;
  }
}

bool DecodeJPEGHeader(FunctionLookupTable* table, absl::string_view data,
                      int* width, int* height, int* channels) {
  if (!FitsInt(data)) return false;
  int components = 0;
  // `channels` may be null; a local then receives the component count.
  return table->GetImageSizeJPEG(data.data(), static_cast<int>(data.size()),
                                 width, height,
                                 channels != nullptr ? channels : &components);
}

bool DecodePNGHeader(FunctionLookupTable* table, absl::string_view data,
                     int* width, int* height, int* channels,
                     PNGMetadata* metadata) {
  // The bit depth is not requested.
  return table->DecodePNGHeader(data, width, height, channels, nullptr, metadata);
}

bool DecodeWebPHeader(FunctionLookupTable* table, absl::string_view data,
                      int* width, int* height, int* channels) {
  if (!FitsInt(data)) return false;
  WebPBitstreamFeatures features;
  if (table->WebPGetFeatures(Bytes(data), data.size(), &features) != VP8_STATUS_OK) {
    return false;
  }
  *width = features.width;
  *height = features.height;
  // Width and height are written even when `channels` is null; a WebP with alpha reports 4
  // channels and one without reports 3.
  if (channels != nullptr) *channels = features.has_alpha ? 4 : 3;
  return true;
}

template <int C>
bool DecodeImage(FunctionLookupTable* table, absl::string_view data,
                 WImageBufferC<unsigned char, C>* image) {
  switch (ImageFormatFromImageData(data)) {
    case kJpeg:
      return DecodeJPEG(table, data, image);
    case kPng:
      return DecodePNG(table, data, image);
    case kWebp:
      return DecodeWebP(table, data, image);
    default:
      return false;
  }
}

template <int C>
bool DecodeImageInto(FunctionLookupTable* table, absl::string_view data,
                     WImageDestination destination) {
  // Gray and two-channel output are not offered through a destination.
  static_assert(C == 3 || C == 4, "RGB or RGBA");
  switch (ImageFormatFromImageData(data)) {
    case kJpeg:
      return DecodeJPEGRows<C>(table, data, destination);
    case kPng:
      return DecodePNGRows<C, unsigned char>(table, data, destination);
    case kWebp:
      return DecodeWebPRows<C>(table, data, destination);
    default:
      return false;
  }
}

int64_t ImageBytes(int width, int height, int bytes_per_pixel) {
  // Any negative argument gives -1.
  if (width < 0 || height < 0 || bytes_per_pixel < 0) return -1;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  // Overflow saturates at INT64_MAX instead of wrapping. Example: 100 x 50 x 3 gives 15000, but
  // (2^31 - 1)^2 pixels at 8 bytes per pixel exceeds the limit and returns the maximum.
  if (bytes_per_pixel > 0 &&
      pixels > std::numeric_limits<int64_t>::max() / bytes_per_pixel) {
    return std::numeric_limits<int64_t>::max();
  }
  return pixels * bytes_per_pixel;
}

template <int C>
bool DecodeJPEG(FunctionLookupTable* table, absl::string_view data,
                WImageBufferC<unsigned char, C>* image) {
  CHECK(image != nullptr);
  // A null `image` is fatal here, not a false return.
  return DecodeJPEGRows<C>(table, data, BufferDestination(image));
}

template <typename T, int C>
bool DecodePNG(FunctionLookupTable* table, absl::string_view data,
               WImageBufferC<T, C>* image) {
  CHECK(image != nullptr);
  return DecodePNGRows<C, T>(table, data, BufferDestination(image));
}

template <int C>
bool DecodeWebP(FunctionLookupTable* table, absl::string_view data,
                WImageBufferC<unsigned char, C>* image) {
  // Gray output is made by decoding to a temporary RGB buffer and converting it; the temporary is
  // freed on return.
  if constexpr (C == 1) {
    WImageBufferC<unsigned char, 3> rgb;
    if (!DecodeWebPRows<3>(table, data, BufferDestination(&rgb)) ||
        !image->TryAllocate(rgb.Width(), rgb.Height())) {
      return false;
    }
    WImageUtil::RgbToGray(rgb, image);
    return true;
  } else {
    return DecodeWebPRows<C>(table, data, BufferDestination(image));
  }
}

bool EncodeJPEG(const WImage<unsigned char>& image, int quality,
                std::string* encoded_data) {
  const int channels = image.Channels();
  // Two-channel images cannot be written as JPEG.
  if (channels != 1 && channels != 3 && channels != 4) return false;
  // Images with 4 channels bypass the simple encoder whatever the flag says.
  if (channels != 4 && FLAGS_use_simple_jpeg_encode) {
    CHECK(encoded_data != nullptr);
    unsigned char* buffer = nullptr;
    const int length =
        channels == 3
            ? SimpleJpegEncode(image.ImageData(), image.Width(), image.Height(),
                               image.RowStep(), &buffer, quality,
                               FLAGS_simple_jpeg_encode_method, false)
            : SimpleJpegEncodeGray(image.ImageData(), image.Width(),
                                   image.Height(), image.RowStep(), &buffer,
                                   quality, FLAGS_simple_jpeg_encode_method);
    return TakeEncoded(length, buffer, encoded_data);
  }
  // The channel count is passed as the JPEGMem::Format value.
  return JPEGMem::Compress(image.ImageData(), image.Width(), image.Height(),
                           image.RowStep(), static_cast<JPEGMem::Format>(channels),
                           quality, false, absl::string_view(), encoded_data);
}

bool EncodeJPEGYUV420(const WImageC<unsigned char, 1>& y,
                      const WImageC<unsigned char, 1>& u,
                      const WImageC<unsigned char, 1>& v, int quality,
                      std::string* encoded_data) {
  CHECK(encoded_data != nullptr);
  const unsigned char* y_plane = y.ImageData();
  const unsigned char* u_plane = u.ImageData();
  const unsigned char* v_plane = v.ImageData();
  CHECK(y_plane != nullptr);
  CHECK(u_plane != nullptr);
  CHECK(v_plane != nullptr);
  // 4:2:0 needs each chroma plane to be exactly half the luma size in both directions; 640 x 480
  // luma needs 320 x 240 for u and v, and odd luma sizes are refused. u and v must share a row
  // step because only one chroma stride is passed.
  if (y.Width() != 2 * u.Width() || y.Height() != 2 * u.Height() ||
      y.Width() != 2 * v.Width() || y.Height() != 2 * v.Height() ||
      u.RowStep() != v.RowStep()) {
    return false;
  }
  unsigned char* buffer = nullptr;
  const int length = SimpleJpegEncodeYUV420(
      y_plane, y.RowStep(), u_plane, v_plane, u.RowStep(), y.Width(),
      y.Height(), &buffer, quality, FLAGS_simple_jpeg_encode_method);
  return TakeEncoded(length, buffer, encoded_data);
}

bool EncodeWebP(const WImage<unsigned char>& image, int quality,
                std::string* out) {
  WebPPicture webp_pic;
  CHECK(WebPPictureInit(&webp_pic));
  webp_pic.width = image.Width();
  webp_pic.height = image.Height();
  // Width and height are set first because the import sizes the picture from them; from here on
  // every path frees the picture.
  if (!ImportPicture(image, &webp_pic)) return false;
  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, static_cast<float>(quality))) {
    WebPPictureFree(&webp_pic);
    return false;
  }
  const bool ok = CompressToWebP(&config, &webp_pic, out);
  WebPPictureFree(&webp_pic);
  return ok;
}

bool EncodeLosslessWebP(const WImage<unsigned char>& image, std::string* out) {
  WebPPicture webp_pic;
  CHECK(WebPPictureInit(&webp_pic));
  // Lossless encoding works on ARGB pixels, so the picture is asked for them.
  webp_pic.use_argb = 1;
  webp_pic.width = image.Width();
  webp_pic.height = image.Height();
  if (!ImportPicture(image, &webp_pic)) return false;
  WebPConfig config;
  // The quality is a constant, so a preset failure is treated as fatal instead of returned.
  CHECK(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, kWebPLosslessQuality));
  config.lossless = 1;
  const bool ok = CompressToWebP(&config, &webp_pic, out);
  WebPPictureFree(&webp_pic);
  return ok;
}

bool EncodePNG(const WImage<unsigned char>& image, std::string* out, int level) {
  return EncodePNGImage(image, out, nullptr, level);
}

bool EncodePNG(const WImage<unsigned short>& image, std::string* out,
               int level) {
  return EncodePNGImage(image, out, nullptr, level);
}

bool EncodePNGWithMetadata(const WImage<unsigned char>& image,
                           std::string* out, const PNGMetadata& metadata,
                           int level) {
  return EncodePNGImage(image, out, &metadata, level);
}

bool EncodePNGWithMetadata(const WImage<unsigned short>& image,
                           std::string* out, const PNGMetadata& metadata,
                           int level) {
  return EncodePNGImage(image, out, &metadata, level);
}

template <typename T>
bool EncodePFM(const WImage<T>& image, std::string* encoded_data) {
  CHECK(encoded_data != nullptr);
  const int channels = image.Channels();
  if (channels != 1 && channels != 3) return false;
  const bool is_float = std::is_same<T, float>::value;
  // Picks the type letter from the channel count and value type. The scale is always written as
  // -1.0, the little-endian marking that DecodePFMInto requires. Example: a 4 x 2 RGB float image
  // gets the header "PF\n4 2\n-1.0\n", 12 bytes.
  const char letter = channels == 1 ? (is_float ? 'f' : 'd') : (is_float ? 'F' : 'D');
  *encoded_data = absl::StrFormat("P%c\n%d %d\n%.1f\n", letter, image.Width(),
                                  image.Height(), -1.0);
  const size_t header = encoded_data->size();
  const size_t row_bytes =
      static_cast<size_t>(image.Width()) * channels * sizeof(T);
  // The buffer is resized once and the rows are then copied packed, so any row padding of the
  // image is dropped.
  encoded_data->resize(header + row_bytes * image.Height());
  for (int y = 0; y < image.Height(); ++y) {
    std::memcpy(&(*encoded_data)[header + y * row_bytes], image.Row(y), row_bytes);
  }
  return true;
}

bool DecodePFM(absl::string_view data, WImageBufferC<float, 1>* image) {
  // The channel count is fixed by the buffer type, 1 or 3; the WImageBuffer overloads pass 0 so
  // that the file's letter chooses it.
  return DecodePFMInto<float>(data, 1, image);
}
bool DecodePFM(absl::string_view data, WImageBufferC<float, 3>* image) {
  return DecodePFMInto<float>(data, 3, image);
}
bool DecodePFM(absl::string_view data, WImageBuffer<float>* image) {
  return DecodePFMInto<float>(data, 0, image);
}
bool DecodePFM(absl::string_view data, WImageBufferC<double, 1>* image) {
  return DecodePFMInto<double>(data, 1, image);
}
bool DecodePFM(absl::string_view data, WImageBufferC<double, 3>* image) {
  return DecodePFMInto<double>(data, 3, image);
}
bool DecodePFM(absl::string_view data, WImageBuffer<double>* image) {
  return DecodePFMInto<double>(data, 0, image);
}

bool DecodePGM(absl::string_view, WImageBufferC<unsigned char, 1>* image) {
  CHECK(image != nullptr);
  return false;
}
bool DecodePGM(absl::string_view, WImageBufferC<unsigned short, 1>* image) {
  CHECK(image != nullptr);
  return false;
}
bool EncodePGM(const WImageC<unsigned char, 1>&, std::string* pgm_string) {
  CHECK(pgm_string != nullptr);
  return false;
}
bool EncodePGM(const WImageC<unsigned short, 1>&, std::string* pgm_string) {
  CHECK(pgm_string != nullptr);
  return false;
}

// Explicit instantiations, so that callers in other files can link; only float and double maps are
// provided.
template bool EncodePFM<float>(const WImage<float>&, std::string*);
template bool EncodePFM<double>(const WImage<double>&, std::string*);

#define WIMAGE_IO_INSTANTIATE_8BIT(C)                                        \
  template bool DecodeImage<C>(FunctionLookupTable*, absl::string_view,      \
                               WImageBufferC<unsigned char, C>*);            \
  template bool DecodeJPEG<C>(FunctionLookupTable*, absl::string_view,       \
                              WImageBufferC<unsigned char, C>*);             \
  template bool DecodeWebP<C>(FunctionLookupTable*, absl::string_view,       \
                              WImageBufferC<unsigned char, C>*);
// 8-bit decoders exist for 1, 3 and 4 channels; DecodeImageInto exists only for 3 and 4.
WIMAGE_IO_INSTANTIATE_8BIT(1)
WIMAGE_IO_INSTANTIATE_8BIT(3)
WIMAGE_IO_INSTANTIATE_8BIT(4)
#undef WIMAGE_IO_INSTANTIATE_8BIT
template bool DecodeImageInto<3>(FunctionLookupTable*, absl::string_view,
                                 WImageDestination);
template bool DecodeImageInto<4>(FunctionLookupTable*, absl::string_view,
                                 WImageDestination);

#define WIMAGE_IO_INSTANTIATE_PNG(T, C) \
  template bool DecodePNG<T, C>(FunctionLookupTable*, absl::string_view, \
                                WImageBufferC<T, C>*);
// PNG decoding exists for 1 to 4 channels at both 8 and 16 bits.
WIMAGE_IO_INSTANTIATE_PNG(unsigned char, 1)
WIMAGE_IO_INSTANTIATE_PNG(unsigned char, 2)
WIMAGE_IO_INSTANTIATE_PNG(unsigned char, 3)
WIMAGE_IO_INSTANTIATE_PNG(unsigned char, 4)
WIMAGE_IO_INSTANTIATE_PNG(unsigned short, 1)
WIMAGE_IO_INSTANTIATE_PNG(unsigned short, 2)
WIMAGE_IO_INSTANTIATE_PNG(unsigned short, 3)
WIMAGE_IO_INSTANTIATE_PNG(unsigned short, 4)
#undef WIMAGE_IO_INSTANTIATE_PNG

}  // namespace wimage_io_impl
