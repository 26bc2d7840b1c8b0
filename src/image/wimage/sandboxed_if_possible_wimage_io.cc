/*
 * Runs the image codecs in the calling process behind the codec table that wimage_io_impl decodes
 * through, and gives the static SandboxedIfPossibleWImageIO front end. Each static decode or
 * header call builds a fresh SandboxedIfPossibleFunctions on the stack, hands it to its
 * wimage_io_impl namesake and destroys it on return. The destructor frees any PNG decode still
 * pending. PNG decoding takes two calls on one table: CommonInitDecodePNG stores the decoder state
 * in png_context_, and CommonFinishDecodePNG writes the rows into caller memory and drops that
 * state. The JPEG, WebP and PNG-header calls keep no state, and the encoders do not use the table.
 */
#include "image/wimage/sandboxed_if_possible_wimage_io.h"

#include <webp/decode.h>

#include "util/jpeg/jpeg_mem.h"

SandboxedIfPossibleFunctions::~SandboxedIfPossibleFunctions() {
  // Frees a decode that CommonInitDecodePNG started and no Finish ended, for example when
  // DecodePNGRows' destination refuses the image and returns early.
  if (png_context_.has_value()) image_wimage::CommonFreeDecodePNG(&*png_context_);
}

bool SandboxedIfPossibleFunctions::GetImageSizeJPEG(const void* data, int size,
                                                    int* width, int* height,
                                                    int* components) const {
  // Reads only the header; the data and size are passed through unchanged.
  return JPEGMem::GetImageSize(data, size, width, height, components);
}

unsigned char* SandboxedIfPossibleFunctions::UncompressJPEG(
    const void* data, int size, int ratio, int components, int* width,
    int* height, int row_stride, int* nwarn, unsigned char* out,
    unsigned long out_size) const {
  // The buffer's size is passed on, so that no file can write past it.
  return JPEGMem::UncompressInto(data, size, ratio, components, width, height,
                                 row_stride, nwarn, out, out_size);
}

bool SandboxedIfPossibleFunctions::CommonInitDecodePNG(
    absl::string_view data, int desired_channels, int desired_channel_bits,
    int* width, int* height) {
  // A second Init while a decode is pending first frees the earlier context, so the table never
  // holds more than one.
  if (png_context_.has_value()) image_wimage::CommonFreeDecodePNG(&*png_context_);
  png_context_.emplace();
  if (!image_wimage::CommonInitDecodePNG(data, desired_channels,
                                         desired_channel_bits, &*png_context_)) {
    // On failure the context is dropped, so a following Finish returns false and the destructor
    // has nothing to free.
    png_context_.reset();
    return false;
  }
  *width = static_cast<int>(png_context_->width);
  *height = static_cast<int>(png_context_->height);
  return true;
}

bool SandboxedIfPossibleFunctions::CommonFinishDecodePNG(unsigned char* out,
                                                         int row_stride) {
  // Finish without a successful Init, or called twice, returns false.
  if (!png_context_.has_value()) return false;
  const bool ok =
      image_wimage::CommonFinishDecodePNG(out, row_stride, &*png_context_);
  // The context is dropped whether or not the decode succeeded, so the same table can serve
  // another Init.
  png_context_.reset();
  return ok;
}

bool SandboxedIfPossibleFunctions::DecodePNGHeader(
    absl::string_view data, int* width, int* height, int* channels,
    int* bit_depth, wimage_io::internal::PNGMetadata* metadata) const {
  return image_wimage::DecodePNGHeader(data, width, height, channels, bit_depth,
                                       metadata);
}

VP8StatusCode SandboxedIfPossibleFunctions::WebPGetFeatures(
    const std::uint8_t* data, std::size_t size,
    WebPBitstreamFeatures* features) const {
  // The global scope operator is needed here: inside the member, an unqualified WebPGetFeatures
  // would name this method and recurse.
  return ::WebPGetFeatures(data, size, features);
}

std::uint8_t* SandboxedIfPossibleFunctions::WebPDecodeRGBInto(
    const std::uint8_t* data, std::size_t size, std::uint8_t* out,
    std::size_t out_size, int row_stride) const {
  // Calls libwebp's global function, not this member of the same name.
  return ::WebPDecodeRGBInto(data, size, out, out_size, row_stride);
}

std::uint8_t* SandboxedIfPossibleFunctions::WebPDecodeRGBAInto(
    const std::uint8_t* data, std::size_t size, std::uint8_t* out,
    std::size_t out_size, int row_stride) const {
  return ::WebPDecodeRGBAInto(data, size, out, out_size, row_stride);
}

bool SandboxedIfPossibleWImageIO::DecodeHeader(absl::string_view data,
                                               int* width, int* height,
                                               int* channels) {
  // The table lives only for this call; header decoding needs no state across calls.
  SandboxedIfPossibleFunctions table;
  return wimage_io_impl::DecodeHeader(&table, data, width, height, channels);
}

bool SandboxedIfPossibleWImageIO::EncodeImage(const WImage<unsigned char>& image,
                                              absl::string_view extension,
                                              int quality, std::string* out) {
  // The format is chosen by the name's suffix. "jpg", "jpeg" and any unrecognised suffix all reach
  // the default branch and are written as JPEG.
  switch (wimage_io_impl::ImageFormatFromExtension(extension)) {
    case wimage_io_impl::kWebp:
      return EncodeWebP(image, quality, out);
    case wimage_io_impl::kPng:
      // PNG has no quality setting; `quality` is ignored and compression level 2 is used.
      return EncodePNG(image, out, 2);
    default:
      return EncodeJPEG(image, quality, out);
  }
}

bool SandboxedIfPossibleWImageIO::EncodePNG(const WImage<unsigned char>& image,
                                            std::string* out) {
  // Same default level as EncodeImage's PNG branch.
  return wimage_io_impl::EncodePNG(image, out, 2);
}

bool SandboxedIfPossibleWImageIO::EncodePNG(const WImage<unsigned char>& image,
                                            std::string* out, int level) {
  return wimage_io_impl::EncodePNG(image, out, level);
}

bool SandboxedIfPossibleWImageIO::EncodePNG(const WImage<unsigned short>& image,
                                            std::string* out, int level) {
  return wimage_io_impl::EncodePNG(image, out, level);
}

bool SandboxedIfPossibleWImageIO::EncodePNG(const WImage<unsigned short>& image,
                                            std::string* out) {
  return wimage_io_impl::EncodePNG(image, out, 2);
}

bool SandboxedIfPossibleWImageIO::EncodePNGWithMetadata(
    const WImage<unsigned char>& image, std::string* out,
    const PNGMetadata& metadata, int level) {
  return wimage_io_impl::EncodePNGWithMetadata(image, out, metadata, level);
}

bool SandboxedIfPossibleWImageIO::EncodePNGWithMetadata(
    const WImage<unsigned short>& image, std::string* out,
    const PNGMetadata& metadata, int level) {
  return wimage_io_impl::EncodePNGWithMetadata(image, out, metadata, level);
}

bool SandboxedIfPossibleWImageIO::EncodeWebP(const WImage<unsigned char>& image,
                                             int quality, std::string* out) {
  return wimage_io_impl::EncodeWebP(image, quality, out);
}

bool SandboxedIfPossibleWImageIO::EncodeLosslessWebP(
    const WImage<unsigned char>& image, std::string* out) {
  return wimage_io_impl::EncodeLosslessWebP(image, out);
}

bool SandboxedIfPossibleWImageIO::EncodeJPEG(const WImage<unsigned char>& image,
                                             int quality, std::string* out) {
  // The encoders read the image directly and need no codec table.
  return wimage_io_impl::EncodeJPEG(image, quality, out);
}

bool SandboxedIfPossibleWImageIO::EncodeJPEGYUV420(
    const WImageC<unsigned char, 1>& y, const WImageC<unsigned char, 1>& u,
    const WImageC<unsigned char, 1>& v, int quality, std::string* out) {
  return wimage_io_impl::EncodeJPEGYUV420(y, u, v, quality, out);
}

bool SandboxedIfPossibleWImageIO::DecodeJPEGHeader(absl::string_view data,
                                                   int* width, int* height,
                                                   int* channels) {
  SandboxedIfPossibleFunctions table;
  return wimage_io_impl::DecodeJPEGHeader(&table, data, width, height, channels);
}

bool SandboxedIfPossibleWImageIO::DecodePNGHeader(absl::string_view data,
                                                  int* width, int* height,
                                                  int* channels,
                                                  PNGMetadata* metadata) {
  // `metadata` is passed through, and wimage_io_impl forwards it to the table's PNG header reader.
  SandboxedIfPossibleFunctions table;
  return wimage_io_impl::DecodePNGHeader(&table, data, width, height, channels,
                                         metadata);
}

bool SandboxedIfPossibleWImageIO::DecodeWebPHeader(absl::string_view data,
                                                   int* width, int* height,
                                                   int* channels) {
  SandboxedIfPossibleFunctions table;
  return wimage_io_impl::DecodeWebPHeader(&table, data, width, height, channels);
}
