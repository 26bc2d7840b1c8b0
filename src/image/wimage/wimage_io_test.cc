/*
 * Exercises the image I/O through the SandboxedIfPossibleWImageIO front door and the
 * wimage_io_impl functions directly. It covers format recognition by bytes and by name, JPEG, WebP
 * and PNG round trips, the decode byte budget, decoding into caller memory, and the float-map and
 * PGM-string paths. Pictures come from FillPicture, a smooth pattern that lets lossy codecs keep a
 * PSNR above 30. Encoded outputs are compared byte for byte with the baseline encoder and with
 * libjpeg to show which one EncodeJPEG chose. Tests that change FLAGS_use_simple_jpeg_encode or
 * FLAGS_max_image_bytes restore them after use, since the flags are process-wide.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "image/wimage/wimage_io_impl.h"
#include "image/wimage/wimage_util.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/simple_jpeg_encoder.h"

namespace {

using Io = SandboxedIfPossibleWImageIO;
using namespace wimage_io_impl;

// Allocates width x height and fills every channel. Channels 0 to 2 get a wave around 100 (sine
// across, cosine down) that stays between 0 and 200, so the cast never wraps. Channel 3, the alpha
// of 4-channel images, gets the ramp 10 + 5x, which stays within 255 for widths up to 50 (x up to
// 49).
template <int C>
void FillPicture(WImageBufferC<unsigned char, C>* image, int width, int height) {
  image->Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < C; ++c) {
        image->Row(y)[C * x + c] = static_cast<unsigned char>(
            c == 3 ? 10 + x * 5 : 100 + 60 * std::sin(x / 9.0 + c) + 40 * std::cos(y / 7.0));
      }
    }
  }
}

// Deduces the image type for WImageUtil::PSNR; a higher value means closer images.
template <typename Image>
double Psnr(const Image& a, const Image& b) {
  return WImageUtil::PSNR(a, b);
}

TEST(FormatTest, Recognition) {
  // This JPEG prefix is unknown only because data under 8 bytes always is; one more byte makes it
  // JPEG.
  EXPECT_EQ(ImageFormatFromImageData(std::string("\xFF\xD8\xFF\xE0\x00\x10\x4A", 7)),
            kUnknown);
  EXPECT_EQ(ImageFormatFromImageData(std::string("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46", 8)),
            kJpeg);
  EXPECT_EQ(ImageFormatFromImageData("\x89PNG\r\n\x1A\n"), kPng);
  // Changing the last signature byte is enough to lose PNG, while "RIFF" alone gives WebP whatever
  // the form type after it.
  EXPECT_EQ(ImageFormatFromImageData("\x89PNG\r\n\x1A\r"), kUnknown);
  EXPECT_EQ(ImageFormatFromImageData(std::string("RIFF\x24\x08\x00\x00WAVEfmt ", 16)),
            kWebp);
  EXPECT_EQ(ImageFormatFromImageData("GIF89a.."), kUnknown);

  struct Case {
    const char* name;
    ImageFormat format;
  };
  // Only the ending counts: "xpng" has no dot and is still PNG, and letters match
  // case-insensitively.
  for (const Case& c : {Case{"a.JPEG", kJpeg}, Case{"b.Jpg", kJpeg},
                        Case{"c.webp", kWebp}, Case{"d.PNG", kPng},
                        Case{"xpng", kPng}, Case{"e.tar", kUnknown},
                        Case{"", kUnknown}}) {
    EXPECT_EQ(ImageFormatFromExtension(c.name), c.format) << c.name;
  }
  EXPECT_EQ(ExtensionFromImageFormat(kJpeg), "jpg");
  EXPECT_EQ(ExtensionFromImageFormat(kPng), "png");
  EXPECT_EQ(ExtensionFromImageFormat(kWebp), "webp");
  EXPECT_EQ(ExtensionFromImageFormat(kUnknown), "");
}

TEST(FrontDoorTest, EncodeImageByExtension) {
  WImageBufferC<unsigned char, 3> rgb;
  FillPicture(&rgb, 20, 10);
  std::string out;
  // EncodeImage picks the format by the name's extension, and the unknown "tar" falls back to
  // JPEG; each output's format is then checked by its bytes.
  ASSERT_TRUE(Io::EncodeImage(rgb, "archive.tar", 80, &out));
  EXPECT_EQ(ImageFormatFromImageData(out), kJpeg);
  ASSERT_TRUE(Io::EncodeImage(rgb, "a.webp", 80, &out));
  EXPECT_EQ(ImageFormatFromImageData(out), kWebp);
  ASSERT_TRUE(Io::EncodeImage(rgb, "b.PNG", 80, &out));
  EXPECT_EQ(ImageFormatFromImageData(out), kPng);
  int w = 0, h = 0, c = 0;
  // The header read here is the last output, the PNG.
  ASSERT_TRUE(Io::DecodeHeader(out, &w, &h, &c));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(c, 3);

  // Unknown data never reaches a codec and leaves the buffer alone.
  WImageBufferC<unsigned char, 3> image;
  EXPECT_FALSE(Io::DecodeImage("not an image at all", &image));
  EXPECT_TRUE(image.IsNull());
  // Five bytes are too few to recognise, so no header is read.
  EXPECT_FALSE(Io::DecodeHeader("short", &w, &h, &c));
}

TEST(JpegFrontDoorTest, EncodersAndDecoders) {
  WImageBufferC<unsigned char, 3> rgb;
  FillPicture(&rgb, 45, 30);
  std::string out;
  // With FLAGS_use_simple_jpeg_encode on, three channels go to the baseline encoder, so the output
  // must equal SimpleJpegEncode's at the same quality.
  ASSERT_TRUE(Io::EncodeJPEG(rgb, 85, &out));
  // The baseline encoder with method 1 and 4:2:0 chroma.
  unsigned char* simple = nullptr;
  const int size = SimpleJpegEncode(rgb.ImageData(), 45, 30, rgb.RowStep(),
                                    &simple, 85, 1, false);
  EXPECT_EQ(out, std::string(reinterpret_cast<char*>(simple), size));
  // SimpleJpegEncode's output is freed with delete[] once compared.
  delete[] simple;

  WImageBufferC<unsigned char, 3> back;
  ASSERT_TRUE(Io::DecodeJPEG(out, &back));
  EXPECT_GT(Psnr(rgb, back), 30);
  WImageBufferC<unsigned char, 1> gray;
  // A 3-channel JPEG also decodes into one channel at the full width.
  ASSERT_TRUE(Io::DecodeImage(out, &gray));
  EXPECT_EQ(gray.Width(), 45);
  WImageBufferC<unsigned char, 4> rgba;
  ASSERT_TRUE(Io::DecodeJPEG(out, &rgba));
  // Decoding into four channels fills alpha: the bottom-right pixel's fourth byte is 255.
  EXPECT_EQ(rgba.Row(29)[4 * 44 + 3], 255);
  int w = 0, h = 0;
  // The channel count may be null in the header call.
  ASSERT_TRUE(Io::DecodeJPEGHeader(out, &w, &h, nullptr));
  EXPECT_EQ(h, 30);

  // Gray to the baseline encoder too; four channels to libjpeg.
  ASSERT_TRUE(Io::EncodeJPEG(gray, 85, &out));
  simple = nullptr;
  const int gray_size = SimpleJpegEncodeGray(gray.ImageData(), 45, 30,
                                             gray.RowStep(), &simple, 85, 1);
  EXPECT_EQ(out, std::string(reinterpret_cast<char*>(simple), gray_size));
  delete[] simple;
  // Four channels bypass the baseline encoder, so the output equals JPEGMem::Compress of RGBA at
  // the same quality.
  ASSERT_TRUE(Io::EncodeJPEG(rgba, 85, &out));
  std::string libjpeg;
  ASSERT_TRUE(JPEGMem::Compress(rgba.ImageData(), 45, 30, rgba.RowStep(),
                                JPEGMem::FORMAT_RGBA, 85, false,
                                absl::string_view(), &libjpeg));
  EXPECT_EQ(out, libjpeg);
  // With the flag off, even three channels go to libjpeg; the flag is set back right after so
  // later tests see the default.
  FLAGS_use_simple_jpeg_encode = false;
  ASSERT_TRUE(Io::EncodeJPEG(rgb, 85, &out));
  FLAGS_use_simple_jpeg_encode = true;
  EXPECT_EQ(out, JPEGMem::Compress(rgb.ImageData(), 45, 30, rgb.RowStep(),
                                   JPEGMem::FORMAT_RGB, 85, false,
                                   absl::string_view()));

  // Two channels are refused without touching the output.
  WImageBufferC<unsigned char, 2> two;
  two.Allocate(4, 4);
  out = "old";
  EXPECT_FALSE(Io::EncodeJPEG(two, 85, &out));
  EXPECT_EQ(out, "old");
}

TEST(JpegFrontDoorTest, Yuv420) {
  WImageBufferC<unsigned char, 1> y, u, v;
  // Y of 64x48 with U and V of 32x24 meets the exact-half rule; flat planes make the decoded gray
  // match Y's 120 within one level.
  y.Allocate(64, 48);
  u.Allocate(32, 24);
  v.Allocate(32, 24);
  std::memset(y.ImageData(), 120, 64 * 48);
  std::memset(u.ImageData(), 90, 32 * 24);
  std::memset(v.ImageData(), 160, 32 * 24);
  std::string out;
  ASSERT_TRUE(Io::EncodeJPEGYUV420(y, u, v, 90, &out));
  WImageBufferC<unsigned char, 1> gray;
  ASSERT_TRUE(Io::DecodeJPEG(out, &gray));
  EXPECT_NEAR(gray.Row(20)[20], 120, 1);

  WImageBufferC<unsigned char, 1> odd;
  // 641 columns have no exact half, so 320-wide chroma is refused and the output keeps its old
  // contents.
  odd.Allocate(641, 480);
  WImageBufferC<unsigned char, 1> half;
  half.Allocate(320, 240);
  out = "old";
  EXPECT_FALSE(Io::EncodeJPEGYUV420(odd, half, half, 90, &out));
  EXPECT_EQ(out, "old");
}

TEST(WebPFrontDoorTest, LossyAndLossless) {
  WImageBufferC<unsigned char, 3> rgb;
  FillPicture(&rgb, 40, 28);
  WImageBufferC<unsigned char, 4> rgba;
  FillPicture(&rgba, 40, 28);

  std::string lossy;
  // Lossy WebP of RGB reports three channels in its header; lossless of RGBA reports four and
  // round trips exactly.
  ASSERT_TRUE(Io::EncodeWebP(rgb, 90, &lossy));
  WImageBufferC<unsigned char, 3> back;
  ASSERT_TRUE(Io::DecodeWebP(lossy, &back));
  EXPECT_GT(Psnr(rgb, back), 30);
  int w = 0, h = 0, c = 0;
  ASSERT_TRUE(Io::DecodeWebPHeader(lossy, &w, &h, &c));
  EXPECT_EQ(c, 3);

  std::string lossless;
  ASSERT_TRUE(Io::EncodeLosslessWebP(rgba, &lossless));
  ASSERT_TRUE(Io::DecodeWebPHeader(lossless, &w, &h, &c));
  EXPECT_EQ(c, 4);
  EXPECT_EQ(w, 40);
  WImageBufferC<unsigned char, 4> rgba_back;
  ASSERT_TRUE(Io::DecodeImage(lossless, &rgba_back));
  EXPECT_EQ(0, std::memcmp(rgba_back.ImageData(), rgba.ImageData(), 40 * 28 * 4));
  // Into three channels the alpha is dropped.
  ASSERT_TRUE(Io::DecodeWebP(lossless, &back));
  // This compares pixel 7 of row 5: its blue byte sits at 3*7+2 in RGB and 4*7+2 in RGBA.
  EXPECT_EQ(back.Row(5)[3 * 7 + 2], rgba.Row(5)[4 * 7 + 2]);
  ASSERT_TRUE(Io::EncodeLosslessWebP(rgb, &lossless));
  ASSERT_TRUE(Io::DecodeWebP(lossless, &back));
  // Lossless RGB also round trips byte for byte, and its decode is reused as the gray reference
  // below.
  EXPECT_EQ(0, std::memcmp(back.ImageData(), rgb.ImageData(), 40 * 28 * 3));

  // One channel is the gray of the decoded RGB.
  WImageBufferC<unsigned char, 1> gray, expected;
  ASSERT_TRUE(Io::DecodeWebP(lossless, &gray));
  expected.Allocate(40, 28);
  WImageUtil::RgbToGray(back, &expected);
  EXPECT_EQ(0, std::memcmp(gray.ImageData(), expected.ImageData(), 40 * 28));

  // Gray and two-channel images are not encoded.
  std::string out = "old";
  EXPECT_FALSE(Io::EncodeWebP(gray, 90, &out));
  EXPECT_FALSE(Io::EncodeLosslessWebP(gray, &out));
  WImageBufferC<unsigned char, 2> two;
  two.Allocate(4, 4);
  EXPECT_FALSE(Io::EncodeLosslessWebP(two, &out));
  EXPECT_EQ(out, "old");

  // A RIFF file of another kind is taken for WebP and then fails.
  const std::string wave("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24);
  EXPECT_FALSE(Io::DecodeImage(wave, &back));
  EXPECT_FALSE(Io::DecodeWebPHeader(wave, &w, &h, &c));
}

// The budget counts the bytes of the buffer asked for: channels and sample
// size included.
TEST(FrontDoorTest, ByteBudget) {
  WImageBufferC<unsigned char, 3> rgb;
  FillPicture(&rgb, 20, 20);
  std::string jpeg, png, webp;
  ASSERT_TRUE(Io::EncodeJPEG(rgb, 80, &jpeg));
  ASSERT_TRUE(Io::EncodePNG(rgb, &png));
  ASSERT_TRUE(Io::EncodeWebP(rgb, 80, &webp));
  const int64_t saved = FLAGS_max_image_bytes;
  // The budget is one byte under 20x20x3 = 1200.
  FLAGS_max_image_bytes = 20 * 20 * 3 - 1;
  WImageBufferC<unsigned char, 3> image;
  WImageBufferC<unsigned char, 1> gray;
  for (const std::string* data : {&jpeg, &png, &webp}) {
    // Three channels need 1200 bytes, so every format refuses. One channel needs 400 and passes,
    // except WebP, which counts 1200 for its R, G, B.
    EXPECT_FALSE(Io::DecodeImage(*data, &image));
    // Gray WebP passes through R, G, B.
    EXPECT_EQ(Io::DecodeImage(*data, &gray), data != &webp);
    int w = 0, h = 0, c = 0;
    EXPECT_TRUE(Io::DecodeHeader(*data, &w, &h, &c));  // headers are not limited
  }
  WImageBufferC<unsigned short, 2> wide;  // 4 bytes a pixel
  // Two 16-bit channels make 4 bytes a pixel, 1600 in all: refused at 1599 and accepted at exactly
  // 1600, so the limit is inclusive.
  FLAGS_max_image_bytes = 20 * 20 * 4 - 1;
  EXPECT_FALSE(Io::DecodePNG(png, &wide));
  FLAGS_max_image_bytes = 20 * 20 * 4;
  EXPECT_TRUE(Io::DecodePNG(png, &wide));
  // At exactly 1200 every 3-channel decode succeeds again.
  FLAGS_max_image_bytes = 20 * 20 * 3;
  for (const std::string* data : {&jpeg, &png, &webp}) {
    EXPECT_TRUE(Io::DecodeImage(*data, &image));
  }
  FLAGS_max_image_bytes = saved;
}

// Into the caller's memory: the same pixels as into an owning buffer, rows
// where the caller puts them, and nothing decoded when the caller refuses.
TEST(FrontDoorTest, DecodeImageIntoCallersMemory) {
  WImageBufferC<unsigned char, 3> rgb;
  FillPicture(&rgb, 20, 10);
  std::string jpeg, png, webp;
  ASSERT_TRUE(Io::EncodeJPEG(rgb, 80, &jpeg));
  ASSERT_TRUE(Io::EncodePNG(rgb, &png));
  ASSERT_TRUE(Io::EncodeLosslessWebP(rgb, &webp));
  for (const std::string* data : {&jpeg, &png, &webp}) {
    WImageBufferC<unsigned char, 4> expected;
    // The owning-buffer decode of each format is the reference for the caller-memory decode.
    ASSERT_TRUE(Io::DecodeImage(*data, &expected));
    constexpr int kRowStep = 20 * 4 + 8;  // room to spare after each row
    // The memory is filled with 7 so bytes the decoder must not write can be checked after each
    // row.
    std::vector<unsigned char> memory(10 * kRowStep, 7);
    // The destination checks that it is asked for the encoded size, then hands out rows of 88
    // bytes.
    const auto destination = [&](int width, int height, int* row_step) {
      EXPECT_EQ(width, 20);
      EXPECT_EQ(height, 10);
      *row_step = kRowStep;
      return memory.data();
    };
    ASSERT_TRUE(Io::DecodeImageInto<4>(*data, destination));
    for (int y = 0; y < 10; ++y) {
      EXPECT_EQ(std::memcmp(&memory[y * kRowStep], expected.Row(y), 20 * 4), 0) << y;
      EXPECT_EQ(memory[y * kRowStep + 20 * 4], 7) << "past the row";
    }
    const auto refuse = [](int, int, int*) -> unsigned char* { return nullptr; };
    // A destination that returns null makes DecodeImageInto fail, here with three channels.
    EXPECT_FALSE(Io::DecodeImageInto<3>(*data, refuse));
  }
  int calls = 0;
  const auto count = [&](int, int, int*) -> unsigned char* {
    ++calls;
    return nullptr;
  };
  // Unrecognised data fails before the destination is ever called, so the counter stays at zero.
  EXPECT_FALSE(Io::DecodeImageInto<4>("not an image", count));
  EXPECT_EQ(calls, 0);
}

TEST(PfmTest, HeaderBytesAndRoundTrips) {
  WImageBufferC<float, 1> pair;
  pair.Allocate(2, 1);
  pair.Row(0)[0] = 1.5f;
  pair.Row(0)[1] = -2.0f;
  std::string data;
  ASSERT_TRUE(EncodePFM(pair, &data));
  // The 12-byte header and two 4-byte floats make 20 bytes; the samples are read back by copying
  // the bytes after the header.
  ASSERT_EQ(data.size(), 20u);
  EXPECT_EQ(data.substr(0, 12), "Pf\n2 1\n-1.0\n");
  float samples[2];
  std::memcpy(samples, data.data() + 12, 8);
  EXPECT_EQ(samples[0], 1.5f);
  EXPECT_EQ(samples[1], -2.0f);

  WImageBuffer<double> rgb;
  // A dynamic 3-channel buffer of doubles encodes with the letter D; its 3x2x3 = 18 values run
  // from -1 in steps of 0.25.
  ASSERT_TRUE(rgb.TryAllocate(3, 2, 3));
  for (int i = 0; i < 18; ++i) rgb.ImageData()[i] = i * 0.25 - 1;
  ASSERT_TRUE(EncodePFM(rgb, &data));
  EXPECT_EQ(data.substr(0, 12), "PD\n3 2\n-1.0\n");
  WImageBufferC<double, 3> fixed;
  // Bytes after the pixels are ignored.
  ASSERT_TRUE(DecodePFM(data + "trailing bytes", &fixed));
  EXPECT_EQ(0, std::memcmp(fixed.ImageData(), rgb.ImageData(), 18 * sizeof(double)));
  WImageBuffer<double> dynamic;
  ASSERT_TRUE(DecodePFM(data, &dynamic));
  // A dynamic buffer takes its channel count from the letter, while a fixed buffer of another
  // count or value type is refused.
  EXPECT_EQ(dynamic.Channels(), 3);
  WImageBufferC<double, 1> one;
  EXPECT_FALSE(DecodePFM(data, &one));
  WImageBufferC<float, 3> floats;
  EXPECT_FALSE(DecodePFM(data, &floats));  // 'D' is not a float map

  // Float maps with the letter F, into fixed and dynamic buffers.
  WImageBuffer<float> dynamic_float;
  WImageBufferC<float, 1> one_float;
  // Header fields may be separated by spaces; 12 zero bytes make one pixel of three floats.
  const std::string three = std::string("PF 1 1 -1.0\n") + std::string(12, '\0');
  EXPECT_TRUE(DecodePFM(three, &dynamic_float));
  EXPECT_EQ(dynamic_float.Channels(), 3);
  EXPECT_FALSE(DecodePFM(three, &one_float));
  // Scales of NaN and zero are accepted; only the positive 1.0 among the cases here is refused.
  EXPECT_TRUE(DecodePFM(std::string("Pf 1 1 nan ") + std::string(4, '\0'), &one_float));
  EXPECT_TRUE(DecodePFM(std::string("Pf 1 1 0 ") + std::string(4, '\0'), &one_float));
  // No columns and a billion rows: an empty image, at once.
  ASSERT_TRUE(DecodePFM("Pf 0 1000000000 -1 ", &one_float));
  // The height is kept although zero columns mean zero bytes of pixels follow.
  EXPECT_EQ(one_float.Height(), 1000000000);
}

TEST(PfmTest, Refusals) {
  WImageBufferC<float, 1> image;
  image.Allocate(3, 3);
  // The buffer's memory is recorded so each refusal can be shown to leave it in place.
  unsigned char* block = reinterpret_cast<unsigned char*>(image.ImageData());
  // The cases are a positive scale, a 2x2 map needing 16 bytes but given 15, a negative width, a
  // height past int, a cut-off header, an unknown letter, and empty data.
  const std::string cases[] = {
      std::string("Pf 1 1 1.0\n") + std::string(4, '\0'),  // big-endian
      "Pf 2 2 -1.0\n" + std::string(15, '\0'),              // one byte short
      "Pf -1 2 -1.0\n",
      "Pf 2 99999999999 -1.0\n",
      "Pf 2",
      "Px 1 1 -1.0\n" + std::string(4, '\0'),
      "",
  };
  for (const std::string& data : cases) {
    EXPECT_FALSE(DecodePFM(data, &image)) << data.substr(0, 12);
    // Refused before the buffer is re-shaped.
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(image.ImageData()), block);
  }
  WImageBufferC<float, 2> two;
  two.Allocate(1, 1);
  std::string out = "old";
  // Two channels have no float-map letter, so encoding fails and the output keeps "old".
  EXPECT_FALSE(EncodePFM(two, &out));
  EXPECT_EQ(out, "old");
}

TEST(PgmStringTest, AlwaysFalse) {
  WImageBufferC<unsigned char, 1> image;
  image.Allocate(1, 1);
  std::string out;
  // Decoding and encoding PGM over strings return false at 8 and 16 bits alike.
  EXPECT_FALSE(DecodePGM("P5 1 1 255\nx", &image));
  EXPECT_FALSE(EncodePGM(image, &out));
  WImageBufferC<unsigned short, 1> wide;
  wide.Allocate(1, 1);
  EXPECT_FALSE(DecodePGM("P5 1 1 65535\nxx", &wide));
  EXPECT_FALSE(EncodePGM(wide, &out));
}

}  // namespace
