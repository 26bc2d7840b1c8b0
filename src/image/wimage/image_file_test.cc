/*
 * Tests ReadImageFile end to end on files written into a temporary directory. Each format must
 * decode to packed pixels that match the library's own decoder, and each refusal must give one
 * line that names the file and the cause. The fixture builds one 20 x 10 RGB picture, which the
 * encoders turn into PNG, WebP and JPEG bytes. PngUpToPixels supplies a PNG that holds only a
 * header, so the pixel cap can be tested on dimensions too large to encode. The refusal cases run
 * with stderr captured, so any printed output fails the test.
 */
#include "image/wimage/image_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"

namespace image_wimage {
namespace {

using Io = SandboxedIfPossibleWImageIO;
using ::testing::HasSubstr;

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picture is 20 x 10 pixels of 3 channels, so each row holds 60 bytes. The loop fills them
    // with 7x + 13y wrapped to a byte, so the values differ along both axes and a swapped row or
    // channel shows up.
    picture_.Allocate(20, 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 60; ++x) picture_.Row(y)[x] = static_cast<unsigned char>(7 * x + 13 * y);
    }
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }

  const file_testing::TemporaryDirectory temp_{"image_file"};
  // This is initialized from temp_, which is declared first, so the directory exists before its
  // path is taken. The refusal test uses it for the directory itself, a FIFO and a missing file.
  const std::string dir_ = temp_.path();
  WImageBufferC<unsigned char, 3> picture_;
};

// A PNG file of a gray `width` x `height` image up to the start of its pixel
// data: what a reader sees before it allocates the pixels.
std::string PngUpToPixels(int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a write error by a longjmp back to here. The structs are then freed, and the
  // empty result also fails the test through ADD_FAILURE.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the header";
    png_destroy_write_struct(&png, &info);
    return "";
  }
  // Every chunk is appended to `out` through the io pointer. The flush callback has nothing to do,
  // because the bytes are already in memory.
  png_set_write_fn(
      png, &out,
      [](png_structp png, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(png))
            ->append(reinterpret_cast<const char*>(data), length);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Writes the signature and header chunks but no image data, so a reader learns the dimensions
  // without any pixels following.
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
  // The length and type of an image data chunk, which ends the header.
  return out + std::string("\0\0\0\0IDAT", 8);
}

TEST_F(ImageFileTest, ReadsEachFormatIntoPackedPixels) {
  std::string png, webp, jpeg;
  ASSERT_TRUE(Io::EncodePNG(picture_, &png));
  ASSERT_TRUE(Io::EncodeLosslessWebP(picture_, &webp));
  ASSERT_TRUE(Io::EncodeJPEG(picture_, 90, &jpeg));
  for (const std::string* data : {&png, &webp, &jpeg}) {
    ImageFile image;
    std::string error;
    // The file name has no extension, so the format must be recognised from the bytes for all
    // three encodings.
    ASSERT_TRUE(ReadImageFile(Write("picture", *data), {}, &image, &error)) << error;
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 10);
    ASSERT_EQ(image.channels, 4);
    ASSERT_NE(image.pixels, nullptr);
    // JPEG is lossy, so the only reference for every format is what Io::DecodeImage makes of the
    // same bytes.
    WImageBufferC<unsigned char, 4> expected;  // lossless but for JPEG
    ASSERT_TRUE(Io::DecodeImage(*data, &expected));
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int value = image.pixels[(y * 20 + x) * 4 + c];
          ASSERT_EQ(value, expected.Row(y)[4 * x + c]);
          if (data != &jpeg) {
            // The lossless formats must reproduce the RGB source exactly, with an alpha of 255
            // added.
            ASSERT_EQ(value, c == 3 ? 255 : picture_.Row(y)[3 * x + c]);
          }
        }
      }
    }
  }

  ImageFile gray;
  std::string error;
  // The header "P5 3 2 255\n" is followed by 6 samples, and a gray image keeps 1 channel with its
  // bytes as stored.
  ASSERT_TRUE(ReadImageFile(Write("gray.pgm", "P5 3 2 255\nabcdef"), {}, &gray, &error)) << error;
  EXPECT_EQ(gray.channels, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(gray.pixels.get()), 6), "abcdef");
}

// Each refusal is one line that names the file and the cause; nothing is
// printed, and caps hold to the byte.
TEST_F(ImageFileTest, RefusalsNameTheFileAndTheCause) {
  std::string png, jpeg;
  ASSERT_TRUE(Io::EncodePNG(picture_, &png));
  ASSERT_TRUE(Io::EncodeJPEG(picture_, 90, &jpeg));
  const std::string fifo = dir_ + "/fifo.png";
  // Opening a FIFO for reading would wait for a writer, so this case only finishes if the file is
  // refused by its type before it is opened.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 3 GiB, none of it on disk.
  const std::string huge = Write("huge.png", "");
  // Growing the file by truncate makes it sparse: stat reports 3 GiB while no data blocks are
  // written.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);
  ImageFileLimits small_file;
  small_file.max_file_bytes = 99;
  ImageFileLimits pixels_800;  // a 20 x 10 image of 4 bytes a pixel
  pixels_800.max_pixel_bytes = 800;
  ImageFileLimits pixels_799;
  pixels_799.max_pixel_bytes = 799;
  ImageFileLimits pixels_5;
  pixels_5.max_pixel_bytes = 5;
  ImageFileLimits unlimited_pixels;
  unlimited_pixels.max_pixel_bytes = int64_t{1} << 40;
  // Worked numbers for the cases: 99.pgm is 11 header bytes + 6 samples + 82 padding = 99, exactly
  // the cap, and is read, so the cap is inclusive. 20x10.png decodes to 20 x 10 x 4 = 800 bytes.
  // 100000 x 100000 gray is 10^10 bytes, 9537 MiB when rounded. 65536 x 32768 = 2^31 bytes passes
  // the 1 TiB pixel cap but not the PGM reader's own 2 GiB bound.
  const struct {
    std::string path;
    ImageFileLimits limits;
    std::string error;  // empty: read
  } cases[] = {
      {dir_ + "/missing.png", {}, "cannot read " + dir_ + "/missing.png: no such file"},
      {dir_, {}, "cannot read " + dir_ + ": not a regular file"},
      {fifo, {}, "cannot read " + fifo + ": not a regular file"},
      {huge, {}, huge + " is 3072 MiB, above the limit of 256 MiB for image files"},
      {Write("100.png", std::string(100, 'x')), small_file,
       "100.png is 100 bytes, above the limit of 99 bytes for image files"},
      {Write("99.pgm", "P5 3 2 255\nabcdef" + std::string(82, ' ')), small_file, ""},
      {Write("notes.txt", "not an image\n"), {}, "notes.txt is not a PNG, JPEG, WebP or PGM image"},
      {Write("20x10.png", png), pixels_800, ""},
      {Write("20x10.png", png), pixels_799,
       "20x10.png holds a 20 x 10 image: its pixels take 800 bytes, above the limit of 799 "
       "bytes"},
      // 32 KiB above 256 MiB: both sides read 256 MiB when rounded.
      {Write("8193x8192.png", PngUpToPixels(8193, 8192)), {},
       "8193x8192.png holds a 8193 x 8192 image: its pixels take 268468224 bytes, above the "
       "limit of 268435456 bytes (256 MiB)"},
      {Write("3x2.pgm", "P5 3 2 255\nabcdef"), pixels_5,
       "3x2.pgm holds a 3 x 2 image: its pixels take 6 bytes, above the limit of 5 bytes"},
      // PGM headers that the decoder refuses, each for what is wrong with it.
      {Write("maxval0.pgm", "P5 3 2 0\nabcdef"), {},
       "maxval0.pgm is not a readable PGM image: its largest sample value is 0, so it holds "
       "no image"},
      {Write("16bit.pgm", "P5 3 2 1023\n" + std::string(12, 'a')), {},
       "16bit.pgm is a PGM image of 16-bit samples (largest value 1023): only 8-bit ones (up "
       "to 255) are read"},
      {Write("0x9.pgm", "P5 0 9 255\n"), {}, "0x9.pgm holds a 0 x 9 image: it has no pixels"},
      {Write("cut.pgm", "P5 3 2 255\nabcde"), {},
       "cut.pgm is a PGM image cut short: the file has 16 of the 17 bytes that its header and "
       "3 x 2 pixels take"},
      {Write("100000x100000.pgm", "P5 100000 100000 255\nab"), {},
       "100000x100000.pgm holds a 100000 x 100000 image: its pixels take 9537 MiB, above the "
       "limit of 256 MiB"},
      {Write("65536x32768.pgm", "P5 65536 32768 255\nab"), unlimited_pixels,
       "65536x32768.pgm holds a 65536 x 32768 image: its pixels take 2048 MiB, more than a PGM "
       "image read here may (2 GiB)"},
      {Write("text.pgm", "P5 three 2 255\nabcdef"), {},
       "text.pgm is not a readable PGM image: Bad header or longer than max supported 4K bytes"},
      {Write("cut.png", png.substr(0, png.size() / 2)), {},
       "cut.png is a PNG image that cannot be decoded (damaged, cut short)"},
      {Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), {},
       "cut.jpg is a JPEG image that cannot be decoded: Input file read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ImageFile image;
    std::string error;
    ::testing::internal::CaptureStderr();
    // Stderr stays captured across the call, so a decoder that prints its complaint instead of
    // returning it fails the check below.
    const bool read = ReadImageFile(c.path, c.limits, &image, &error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (c.error.empty()) {
      EXPECT_TRUE(read) << error;
    } else {
      EXPECT_FALSE(read);
      // The match is on a substring, so short names such as 100.png match messages that carry the
      // full path.
      EXPECT_THAT(error, HasSubstr(c.error));
      // The message must be a single line for every refused case.
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
  unlink(huge.c_str());
}

}  // namespace
}  // namespace image_wimage
