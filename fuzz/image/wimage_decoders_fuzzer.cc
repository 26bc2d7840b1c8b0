// Every decoder of image file input: the front door's JPEG, PNG and WebP
// decoders and header readers (format recognised from the data), the
// in-memory JPEG decoder with and without recovery, the float map reader and
// the PGM file reader; and the JPEG EXIF orientation reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/wimage/exif_orientation.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage_io_impl.h"
#include "util/jpeg/jpeg_mem.h"

namespace {

void DecodeEverything(const std::string& data) {
  using Io = SandboxedIfPossibleWImageIO;
  int width = 0, height = 0, channels = 0;
  Io::DecodeHeader(data, &width, &height, &channels);
  image_wimage::JpegExifOrientation(data);
  WImageBufferC<unsigned char, 1> gray;
  WImageBufferC<unsigned char, 3> rgb;
  WImageBufferC<unsigned char, 4> rgba;
  Io::DecodeImage(data, &gray);
  Io::DecodeImage(data, &rgb);
  Io::DecodeImage(data, &rgba);
  // Decoding again into a buffer that already holds an image.
  Io::DecodeImage(data, &rgb);

  WImageBufferC<unsigned short, 2> wide;
  Io::DecodePNG(data, &wide);
  Io::PNGMetadata metadata;
  Io::DecodePNGHeader(data, &width, &height, &channels, &metadata);

  if (data.size() <= 1 << 20) {
    FLAGS_try_recover_truncated_jpeg = data.size() % 2 == 0;
    delete[] JPEGMem::Uncompress(data.data(), static_cast<int>(data.size()), 2,
                                 3, &width, &height, &channels);
    FLAGS_try_recover_truncated_jpeg = false;
  }

  WImageBuffer<float> floats;
  WImageBufferC<double, 3> doubles;
  wimage_io_impl::DecodePFM(data, &floats);
  wimage_io_impl::DecodePFM(data, &doubles);

  if (std::FILE* file = std::tmpfile()) {
    std::fwrite(data.data(), 1, data.size(), file);
    WImageBufferC<unsigned char, 1> narrow;
    WImageBufferC<unsigned short, 1> pgm16;
    image_wimage::DecodePGM(file, &narrow);
    image_wimage::DecodePGM(file, &pgm16);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool configured = [] {
    // Small enough that each input decodes quickly; messages would drown
    // the fuzzer's output.
    FLAGS_max_image_pixels = 1 << 22;
    FLAGS_jpeg_max_size = 1 << 22;
    FLAGS_jpeg_output_error_messages = false;
    return true;
  }();
  (void)configured;
  DecodeEverything(std::string(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
