// Every reader of image files, with the file-size and pixel caps at their
// defaults: the file reader (through a file), the front door's JPEG, PNG and
// WebP decoders into owning buffers and into the caller's memory, and their
// header readers (format recognised from the data), the in-memory JPEG
// decoder with and without recovery, the float map reader, the PGM file
// reader and the JPEG EXIF orientation reader.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "image/wimage/exif_orientation.h"
#include "image/wimage/image_file.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage_io_impl.h"
#include "util/jpeg/jpeg_mem.h"

namespace {

void DecodeFromMemory(const std::string& data) {
  using Io = SandboxedIfPossibleWImageIO;
  int width = 0, height = 0, channels = 0;
  Io::DecodeHeader(data, &width, &height, &channels);
  image_wimage::JpegExifOrientation(data);
  // One buffer at a time: each may take the whole budget.
  {
    WImageBufferC<unsigned char, 1> gray;
    Io::DecodeImage(data, &gray);
  }
  {
    WImageBufferC<unsigned char, 3> rgb;
    Io::DecodeImage(data, &rgb);
    // Decoding again into a buffer that already holds an image.
    Io::DecodeImage(data, &rgb);
  }
  {
    WImageBufferC<unsigned char, 4> rgba;
    Io::DecodeImage(data, &rgba);
  }
  {
    WImageBufferC<unsigned short, 2> wide;
    Io::DecodePNG(data, &wide);
  }
  {
    std::unique_ptr<unsigned char[]> pixels;
    Io::DecodeImageInto<4>(data, [&](int w, int h, int* row_step) -> unsigned char* {
      const int64_t bytes = wimage_io_impl::ImageBytes(w, h, 4);
      if (bytes <= 0 || bytes > FLAGS_max_image_bytes) return nullptr;
      pixels.reset(new unsigned char[static_cast<size_t>(bytes)]);
      *row_step = 4 * w;
      return pixels.get();
    });
  }
  Io::PNGMetadata metadata;
  Io::DecodePNGHeader(data, &width, &height, &channels, &metadata);

  // JPEGMem's own buffer takes the image's size: asked, as its callers must,
  // only for images within the budget.
  const int size = static_cast<int>(data.size());
  if (JPEGMem::GetImageSize(data.data(), size, &width, &height, &channels) &&
      wimage_io_impl::ImageBytes(width, height, 3) <= FLAGS_max_image_bytes) {
    FLAGS_try_recover_truncated_jpeg = data.size() % 2 == 0;
    delete[] JPEGMem::Uncompress(data.data(), size, 2, 3, &width, &height, &channels);
    FLAGS_try_recover_truncated_jpeg = false;
  }

  WImageBuffer<float> floats;
  WImageBufferC<double, 3> doubles;
  wimage_io_impl::DecodePFM(data, &floats);
  wimage_io_impl::DecodePFM(data, &doubles);
}

void DecodeFromFiles(const std::string& data) {
  if (std::FILE* file = std::tmpfile()) {
    std::fwrite(data.data(), 1, data.size(), file);
    WImageBufferC<unsigned char, 1> narrow;
    WImageBufferC<unsigned short, 1> pgm16;
    image_wimage::DecodePGM(file, &narrow);
    image_wimage::DecodePGM(file, &pgm16);
    std::fclose(file);
  }
  static const std::string path = [] {
    std::string pattern = "/tmp/wimage_decoders_fuzzer_XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
  }();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  image_wimage::ImageFile image;
  std::string error;
  image_wimage::ReadImageFile(path, {}, &image, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool configured = [] {
    // Messages would drown the fuzzer's output.
    FLAGS_jpeg_output_error_messages = false;
    return true;
  }();
  (void)configured;
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  DecodeFromMemory(data);
  DecodeFromFiles(data);
  return 0;
}
