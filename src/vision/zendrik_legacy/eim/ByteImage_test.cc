// The 8-bit gray image: storage, conversions, arithmetic, section copies,
// painting and its stream record with the 4x4-patch form.
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The whole suite depends on eim_init having registered the module's classes before any test runs.
class ByteImageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

TEST_F(ByteImageTest, StorageFollowsTheSizeRuleAndChecksSizes) {
  eim_ByteImage a;
  // A fresh 10 x 10 image reads as 100 zero bytes.
  a.size(10, 10);
  EXPECT_THAT(eim_pixelsOf(a), ElementsAreArray(std::vector<int>(100, 0)));
  // Shrinking the size keeps the 100-byte buffer; only shrink(true) lets the next size() allocate
  // exactly 5 x 4 = 20 bytes.
  a.size(5, 5);
  EXPECT_EQ(a.allocatedSize(), 100);
  EXPECT_EQ(a.size(), 25);
  a.shrink(true);
  a.size(5, 4);
  EXPECT_EQ(a.allocatedSize(), 20);
  EXPECT_TRUE(a.ownData());
  // A negative width and a 70000 x 70000 image both raise a range error and leave the image at 5 x
  // 5.
  for (std::pair<int32, int32> bad : {std::make_pair(-1, 5), std::make_pair(70000, 70000)}) {
    EXPECT_THAT(ebs_errorOf([&] { a.size(bad.first, bad.second); }),
                HasSubstr("ert_RangeError eim_TmplImage::size( int32 widthA, int32 heightA ): "
                          "image size"));
  }
  EXPECT_EQ(a.width(), 5);
  a.compressionType(eim_UNCOMPRESSED);
  // free() empties the pixels but keeps the compression type that was set.
  a.free();
  EXPECT_EQ(a.width(), 0);
  EXPECT_EQ(a.compressionType(), eim_UNCOMPRESSED);

  eim_ByteImage b = eim_testGray(3, 1, {7, 1, 9});
  EXPECT_EQ(b.max(), 9);
  EXPECT_EQ(b.min(), 1);
  uint8 low = 0, high = 0;
  b.range(low, high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 9);
  // An empty image reports 0 as its maximum.
  EXPECT_EQ(eim_ByteImage().max(), 0);
  EXPECT_EQ(b.boundingBox(), ets_IntRect(0, 0, 3, 1));
}

TEST_F(ByteImageTest, ConversionsReadEachSourceByItsType) {
  eim_ByteImage gray;
  // Float values are truncated and keep their low byte: 300.7 gives 300 mod 256 = 44, -1.5 gives
  // -1, stored as 255, and 12.9 gives 12.
  gray = eim_TestFloatImage(3, 1, {300.7f, -1.5f, 12.9f});
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(44, 255, 12));
  // Integers keep their low byte: 257 gives 1 and -2 gives 254.
  gray = eim_TestIntImage(2, 1, {257, -2});
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(1, 254));
  gray = eim_TestShortImage(1, 1, {-1});
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(255));
  // White stays 255, while pure red gives 76.
  gray = eim_TestRGBImage(2, 1, {ebs_RGBByte(255, 255, 255), ebs_RGBByte(255, 0, 0)});
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(255, 76));
  // Complex pixels give their magnitude, wrapped to a byte: |3 + 4i| = 5, and 300 gives 44.
  gray = eim_TestComplexImage(2, 1, {ebs_Complex(3, 4), ebs_Complex(300, 0)});
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(5, 44));
  EXPECT_EQ(ebs_errorOf([&] { gray = eim_TestUVImage(1, 1, {ebs_UVByte()}); }),
            "ert_Error eim_Image& eim_ByteImage::operator=( const eim_Image& imageA ): attempt to "
            "copy an unknown type");
  // The failed assignment from a UV image leaves the earlier pixels untouched.
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(5, 44));

  eim_TestRGBImage rgb(1, 1, {ebs_RGBByte(10, 20, 30)});
  EXPECT_THAT(eim_pixelsOf(gray.import(rgb, ebs_RED)), ElementsAre(10));
  EXPECT_THAT(eim_pixelsOf(gray.import(rgb, ebs_BLUE)), ElementsAre(30));
  eim_ByteImage sized = eim_testGray(1, 1, {99});
  // An unrecognised colour type still resizes the target to the source's 2 x 1.
  sized.import(eim_TestRGBImage(2, 1, {ebs_RGBByte(), ebs_RGBByte()}), static_cast<ebs_ColorType>(7));
  EXPECT_EQ(sized.width(), 2);

  eim_TestComplexImage complex(2, 1, {ebs_Complex(1, 2), ebs_Complex(-1, 3)});
  // The imaginary parts 2 and 3, scaled from [1, 2] to [0, 255], give 255 and 510. Their low bytes
  // are 255 and 254, so values above maxA wrap rather than clamp.
  EXPECT_THAT(eim_pixelsOf(gray.import(complex, ebs_IMAGINARY_PART, 1.0f, 2.0f)), ElementsAre(255, 254));
  EXPECT_THAT(ebs_errorOf([&] { gray.import(complex, ebs_REAL_PART, 2.0f, 2.0f); }),
              HasSubstr("ert_RangeError eim_ByteImage& eim_ByteImage::import( const eim_Image& "
                        "imageA, ebs_CmplConvType typeA, float minA, float maxA ): maxA (2) must "
                        "exceed minA (2)"));
  EXPECT_THAT(ebs_errorOf([&] { gray.import(rgb, ebs_REAL_PART, 0.0f, 1.0f); }),
              HasSubstr("only complex valued images allowed"));
  EXPECT_THAT(ebs_errorOf([&] { gray.import(complex, static_cast<ebs_CmplConvType>(4), 0.0f, 1.0f); }),
              HasSubstr("wrong conversion type"));
  // The magnitudes 2.236 and 3.162 are truncated to 2 and 3.
  gray.copy(ebs_MAGNITUDE, complex);
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(2, 3));
  // Short values are scaled from [-100, 100], so the two ends give 0 and 255.
  EXPECT_THAT(eim_pixelsOf(gray.import(eim_TestShortImage(2, 1, {-100, 100}), -100.0f, 100.0f)),
              ElementsAre(0, 255));
  EXPECT_THROW(gray.import(eim_TestFloatImage(1, 1, {1.0f}), 5.0f, 1.0f), ert_RangeError);
}

TEST_F(ByteImageTest, BitmapsConvertBothWays) {
  egr_Bitmap words;
  words.init(egr_SHORT_565_RGB, 2, 1, 2);
  words.pixel(0, 0, 0xFFFF);
  words.pixel(1, 0, 0xF800);
  eim_ByteImage gray;
  gray = words;
  // A 565 word of 0xFFFF gives 250 and pure red (0xF800) gives 74.
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(250, 74));
  egr_Bitmap rgb555;
  rgb555.init(egr_SHORT_555_RGB, 1, 1, 0);
  rgb555.pixel(0, 0, 0x7FFF);
  EXPECT_THAT(eim_pixelsOf(gray = rgb555), ElementsAre(248));
  egr_BitmapObj mask;
  mask.init(egr_BIT_MASK, 9, 1, 0);
  mask.pixel(8, 0, 1);
  // The one set bit, at x = 8, lies past the first byte of the mask and comes back as 255.
  static_cast<ebs_Object&>(gray) = mask;
  EXPECT_THAT(eim_pixelsOf(gray), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 255));

  eim_ByteImage source = eim_testGray(3, 1, {0, 8, 255});
  struct Case {
    egr_PixelType type;
    std::vector<uint32> expected;
  };
  // 0 stays 0 in every form. A value of 8 becomes 1 in each 5-bit channel of 555 and 1, 2, 1 in
  // 565. LONG_ARGB adds an opaque 0xFF alpha.
  const Case cases[] = {{egr_BIT_MASK, {0, 1, 1}},
                        {egr_BYTE_GRAY, {0, 8, 255}},
                        {egr_SHORT_555_RGB, {0, 0x421, 0x7FFF}},
                        {egr_SHORT_565_RGB, {0, 0x0841, 0xFFFFFFFF}},
                        {egr_LONG_RGB, {0, 0x080808, 0xFFFFFF}},
                        {egr_LONG_ARGB, {0xFF000000u, 0xFF080808u, 0xFFFFFFFFu}}};
  for (const Case& c : cases) {
    egr_Bitmap bitmap;
    bitmap.init(c.type, 1, 1, 3);
    source.convertTo(bitmap);
    // convertTo resizes the bitmap to the image's 3 x 1 but keeps the bitmap's alignment exponent
    // of 3.
    ASSERT_EQ(bitmap.width(), 3) << c.type;
    EXPECT_EQ(bitmap.alignExp(), 3);
    std::vector<uint32> got;
    for (int32 x = 0; x < 3; ++x) got.push_back(bitmap.pixel(x, 0));
    EXPECT_EQ(got, c.expected) << c.type;
    eim_ByteImage back;
    // Reading each converted bitmap back must not raise.
    back = bitmap;
  }
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(gray) = ets_IntRect(); }),
            "ert_Error ebs_Object& eim_ByteImage::operator=( const ebs_Object& objectA ):\ncannot "
            "convert ets_IntRect into eim_ByteImage");
}

TEST_F(ByteImageTest, ArithmeticKeepsTheLowByte) {
  eim_ByteImage a = eim_testGray(2, 1, {10, 250});
  // Sums keep the low byte: 250 + 10 = 260 gives 4.
  a += eim_testGray(2, 1, {5, 10});
  EXPECT_THAT(eim_pixelsOf(a), ElementsAre(15, 4));
  // 15 - 20 = -5 gives 251.
  a -= eim_testGray(2, 1, {20, 0});
  EXPECT_THAT(eim_pixelsOf(a), ElementsAre(251, 4));
  // 251 * 2 = 502 gives 246.
  a *= eim_testGray(2, 1, {2, 3});
  EXPECT_THAT(eim_pixelsOf(a), ElementsAre(246, 12));
  eim_ByteImage ten = eim_testGray(1, 1, {10});
  eim_TestFloatImage f(1, 1, {2.5f});
  // The same 10 - 2.5 = 7.5 gives 7 from the binary operator but 8 from -=.
  EXPECT_THAT(eim_pixelsOf(ten - f), ElementsAre(7));
  ten -= f;
  EXPECT_THAT(eim_pixelsOf(ten), ElementsAre(8));
  EXPECT_THAT(eim_pixelsOf(ten * f), ElementsAre(20));
  // 8 + 0x1FF = 519 keeps the low byte 7; likewise 7 + 250 gives 1 and 200 * 1.5 = 300 gives 44.
  ten += eim_TestIntImage(1, 1, {0x1FF});
  EXPECT_THAT(eim_pixelsOf(ten), ElementsAre(7));
  EXPECT_THAT(eim_pixelsOf(ten + static_cast<uint8>(250)), ElementsAre(1));
  EXPECT_THAT(eim_pixelsOf(eim_testGray(1, 1, {200}) * 1.5f), ElementsAre(44));

  EXPECT_EQ(ebs_errorOf([&] { a += ten; }),
            "ert_RangeError eim_Image& eim_ByteImage::operator+=( const eim_Image& imageA ): sizes "
            "do not fit");
  EXPECT_EQ(ebs_errorOf([&] { ten + eim_TestShortImage(1, 1, {1}); }),
            "ert_Error eim_ByteImage eim_ByteImage::operator+( const eim_Image& imageA ) const: "
            "attempt to add an unknown type");
  // The failed += leaves a unchanged.
  EXPECT_THAT(eim_pixelsOf(a), ElementsAre(246, 12));
  EXPECT_TRUE(eim_testGray(2, 1, {1, 2}) == eim_testGray(2, 1, {1, 2}));
  // Equal pixels in a different shape, 2 x 1 against 1 x 2, do not compare equal; nor do two empty
  // images of different types.
  EXPECT_FALSE(eim_testGray(2, 1, {1, 2}) == eim_testGray(1, 2, {1, 2}));
  EXPECT_FALSE(static_cast<const eim_Image&>(eim_ByteImage()) == eim_TestFloatImage(0, 0, {}));
}

TEST_F(ByteImageTest, SectionCopiesReplicateEdgesAndClip) {
  eim_ByteImage source = eim_testGray(4, 1, {10, 20, 30, 40});
  eim_ByteImage target = eim_testGray(4, 1, {0, 0, 0, 0});
  // Columns -2 and -1 lie left of the source and repeat its edge pixel 10, so the four targets get
  // 10, 10, 10, 20.
  target.copy(0, 0, source, ets_IntRect(-2, 0, 2, 1));
  EXPECT_THAT(eim_pixelsOf(target), ElementsAre(10, 10, 10, 20));
  // The section runs past the source on every side. Column 3 and its replicated copies land at x =
  // 2 and 3, and the rest is clipped at the target's width.
  target.copy(2, 0, source, ets_IntRect(3, -1, 8, 3));
  EXPECT_THAT(eim_pixelsOf(target), ElementsAre(10, 10, 40, 40));
  // A position outside the target copies nothing, so even an unsupported UV source raises no error
  // there.
  target.copy(10, 10, eim_TestUVImage(1, 1, {ebs_UVByte()}));
  EXPECT_THAT(ebs_errorOf([&] { target.copy(0, 0, eim_TestUVImage(1, 1, {ebs_UVByte()})); }),
              HasSubstr("ert_NotImplementedError void eim_ByteImage::copy( int32 xA, int32 yA, "
                        "const eim_Image& imageA, const ets_IntRect& sectionA ): cannot copy from "
                        "'eim_UVByteImage'"));
  target.copy(0, 0, eim_ByteImage(), ets_IntRect(0, 0, 4, 1));
  EXPECT_THAT(eim_pixelsOf(target), ElementsAre(10, 10, 40, 40));
  // Copying an image into itself with an offset reads the old pixels. 10, 10, 40 shift right by
  // one, giving 10, 10, 10, 40 rather than a smear of 10s.
  target.copy(1, 0, target, ets_IntRect(0, 0, 3, 1));
  EXPECT_THAT(eim_pixelsOf(target), ElementsAre(10, 10, 10, 40));
  EXPECT_THAT(ebs_errorOf([&] { target.copy(target, ets_IntRect(0, 0, 1, 1)); }),
              HasSubstr("destination and source is the same image"));
  eim_ByteImage section;
  // Column 1 holds 2.0, and column 2, past the source's width, repeats it.
  section.copy(eim_TestFloatImage(2, 1, {300.5f, 2.0f}), ets_IntRect(1, 0, 3, 1));
  EXPECT_THAT(eim_pixelsOf(section), ElementsAre(2, 2));
}

TEST_F(ByteImageTest, PaintingBlitsTheBuffer) {
  eim_RowRecorder target;
  // An empty image paints nothing.
  eim_ByteImage().paint(target, 0, 0);
  EXPECT_TRUE(target.log().empty());
  eim_ByteImage gray = eim_testGray(3, 1, {1, 2, 3});
  gray.paint(target, ets_Int2DVec(5, 6));
  gray.paint(target, ets_IntRect(0, 0, 6, 2));
  // Each paint logs one bitmap call: position, size, then the source origin and the source size.
  EXPECT_THAT(target.log(), ElementsAre("bitmap 5 6 3 1 0 0 3 1", "bitmap 0 0 6 2 0 0 6 2"));
  ASSERT_EQ(target.rows.size(), 2u);
  EXPECT_THAT(target.rows[0], ElementsAre(1, 2, 3));
  // The second paint's row ends with the last source pixel, 3.
  EXPECT_EQ(target.rows[1].back(), 3);
}

TEST_F(ByteImageTest, PatchCodecStoresBlocksOfDifferences) {
  eim_ByteImage block(4, 4, false);
  // Bytes 0, 3, 6, 9, 12 and 15 are 107 and the rest 100, so the minimum is 100 and the range 7
  // fits in 3 bits.
  for (int32 i = 0; i < 16; ++i) block.pixels()[i] = i % 3 == 0 ? 107 : 100;
  std::string record = ebs_recordOf(block, esm_IO_BINARY);
  // Header, version 101, compression byte, width and height as int16, the
  // byte array's count, then k, min and 16 x 3 bits = 6 bytes.
  ASSERT_EQ(record.size(), 6u + 4u + 1u + 4u + 4u + 8u);
  // 'e' is 101, the version as a little-endian int32; then compression byte 2, then width 4 and
  // height 4 as int16.
  EXPECT_EQ(record.substr(6, 9), std::string("e\0\0\0\2\4\0\4\0", 9));
  // The array count is 8 (two bytes, then the 6 data bytes), then k = 3 and the minimum 0x64 =
  // 100.
  EXPECT_EQ(record.substr(15, 6), std::string("\x08\0\0\0\x03\x64", 6));
  // 7, 0, 0, 7, 0, 0, ... in three bits each, most significant first.
  EXPECT_EQ(record.substr(21), std::string("\xE0\x70\x38\x1C\x0E\x07", 6));
  ebs_expectRoundTrip(block);

  // A 5 x 5 image exercises the partial blocks at the right and bottom edges.
  eim_ByteImage five(5, 5, false);
  for (int32 i = 0; i < 25; ++i) five.pixels()[i] = static_cast<uint8>(i * 7);
  ebs_ObjectPtr back = ebs_expectRoundTrip(five);
  EXPECT_TRUE(static_cast<eim_ByteImage&>(*back) == five);
  // Four blocks of 4 x 4, 1 x 4, 4 x 1 and 1 x 1 pixels holding 7 x (y 5 + x):
  // ranges 126, 105, 21 and 0 take 7, 7, 5 and 0 bits: 2 + 14, 2 + 4, 2 + 3
  // and 2 bytes.
  record = ebs_recordOf(five, esm_IO_BINARY);
  ASSERT_EQ(record.size(), 19u + 29u);
  // Each block starts with its bit count and minimum byte. The 14, 4 and 3 data bytes put the
  // later block starts at offsets 16, 22 and 27, whose minimums are 7 x 4 = 28, 7 x 20 = 140 and 7
  // x 24 = 168.
  const uint8* data = reinterpret_cast<const uint8*>(record.data()) + 19;
  EXPECT_THAT(std::vector<int>({data[0], data[1], data[16], data[17], data[22], data[23], data[27],
                                data[28]}),
              ElementsAre(7, 0, 7, 28, 5, 140, 0, 168));
  // A 9 x 6 image splits into 3 x 2 = 6 blocks. All have range 0, so each takes only its 2 header
  // bytes.
  eim_ByteImage flat(9, 6, false);
  flat.init(42);
  EXPECT_EQ(ebs_recordOf(flat, esm_IO_BINARY).size(), 6u + 4u + 1u + 4u + 4u + 6u * 2u);
  ebs_expectRoundTrip(flat);
}

TEST_F(ByteImageTest, RecordsRoundTripInTheirThreeFormsAndReadOlderOnes) {
  eim_ByteImage two = eim_testGray(2, 1, {7, 255});
  // The text form writes version 1.01, the compression name, the size and one line of pixel values
  // per row.
  EXPECT_EQ(ebs_recordOf(two, esm_IO_ASCII),
            "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = eim_4x4_PATCH\nwidth "
            "= 2\nheight = 1\n7 255 \n");
  ebs_expectRoundTrip(two);
  eim_ByteImage raw = eim_testGray(3, 2, {1, 2, 3, 4, 5, 6});
  // The uncompressed form stores the 6 pixels as they are, and its compression type survives the
  // round trip.
  raw.compressionType(eim_UNCOMPRESSED);
  EXPECT_EQ(ebs_recordOf(raw, esm_IO_BINARY).size(), 6u + 4u + 1u + 8u + 6u);
  ebs_ObjectPtr back = ebs_expectRoundTrip(raw);
  EXPECT_EQ(static_cast<eim_ByteImage&>(*back).compressionType(), eim_UNCOMPRESSED);
  ebs_expectRoundTrip(eim_ByteImage());
  // An image without pixels has no row lines, whatever its height.
  eim_ByteImage tall(0, 100000, false);
  tall.compressionType(eim_UNCOMPRESSED);
  EXPECT_EQ(ebs_recordOf(tall, esm_IO_ASCII),
            "eim_ByteImage eim_ByteImage version = 1.01\ncompression type = eim_UNCOMPRESSED\nwidth "
            "= 0\nheight = 100000\n");
  // Reading back keeps the class id.
  EXPECT_EQ(ebs_expectRoundTrip(tall)->pid().id(), tall.pid().id());

  eim_ByteImage read;
  // An older 1.00 text record has no compression line, and its value -1 is read as 255.
  ebs_readRecord(read,
                 "eim_ByteImage eim_ByteImage version = 1.00 width = 2 height = 2 1 2 3 -1",
                 esm_IO_ASCII);
  EXPECT_THAT(eim_pixelsOf(read), ElementsAre(1, 2, 3, 255));
  // Version 1.00 in binary: raw for type 3, compression byte and patch form
  // for type 4.
  ebs_readRecord(read, std::string("\0\3\5\x40\0\0d\0\0\0\2\0\0\0\1\0\0\0\x09\x08", 20),
                 esm_IO_BINARY);
  EXPECT_THAT(eim_pixelsOf(read), ElementsAre(9, 8));
  std::string patch = ebs_recordOf(eim_testGray(2, 1, {5, 6}), esm_IO_BINARY);
  // Swapping a 1.00 header onto a current patch record shows the old reader taking the patch form.
  std::string old = std::string("\0\4\5\x40\0\0d\0\0\0", 10) + patch.substr(10);
  esm_InMemStream in(old.data(), static_cast<int64>(old.size()), esm_IO_BINARY2);
  read.read(in);
  EXPECT_THAT(eim_pixelsOf(read), ElementsAre(5, 6));

  struct Bad {
    std::string record;
    const char* message;
  };
  const std::string header("\0\3\5\x40\0\0e\0\0\0\2", 11);
  // Each malformed binary record raises an error whose message names the fault: a bit count above
  // 8, data ending inside a block, and sizes that do not match the array count or the image
  // limits.
  const Bad bad[] = {
      {header + std::string("\4\0\4\0\x03\0\0\0\x09\x64\0", 11), "bit count above 8"},
      {header + std::string("\4\0\4\0\x03\0\0\0\x03\x64\0", 11), "ends inside a block"},
      {header + std::string("\xFF\x7F\xFF\x7F\0\0\0\0", 8), "array size"},
      {std::string("\0\3\5\x40\0\0e\0\0\0\1\xFF\xFF\0\0\x01\0\0\0", 19), "array size"},
      {std::string("\0\3\5\x40\0\0e\0\0\0\1\x02\0\0\0\xFF\xFF\xFF\xFF", 19), "image size"},
  };
  for (const Bad& b : bad) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, b.record, esm_IO_BINARY); }),
                HasSubstr(b.message));
  }
  // Compression names are matched exactly, so the lower-case name does not parse.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read,
                               "eim_ByteImage eim_ByteImage version = 1.01 compression type = "
                               "eim_4x4_patch width = 1 height = 1 0",
                               esm_IO_ASCII);
              }),
              HasSubstr("could not parse 'eim_4x4_patch'"));
  eim_ByteImage unknown = eim_testGray(1, 1, {1});
  // Writing with compression type 3 raises an error.
  unknown.compressionType(static_cast<eim_CompressionType>(3));
  EXPECT_THAT(ebs_errorOf([&] { ebs_recordOf(unknown, esm_IO_BINARY); }),
              HasSubstr("undefined compression type"));
}

TEST_F(ByteImageTest, PictureFilesStoreAndLoadTheImage) {
  const eim_ByteImage gray = eim_testGray(3, 2, {0, 17, 34, 200, 254, 255});
  for (esm_IOType type : {esm_IO_BMP, esm_IO_TIFF, esm_IO_PGM}) {
    eim_ByteImage back;
    // Each picture format gives back the same pixels, including 254 and 255.
    ebs_readRecord(back, ebs_recordOf(gray, type), type);
    EXPECT_TRUE(back == gray) << type;
  }
  EXPECT_EQ(ebs_recordOf(gray, esm_IO_PGM).substr(0, 5), "P5\n#\n");
}

TEST_F(ByteImageTest, PointersAndTheRegistry) {
  eim_ImagePtr created;
  created.create(eim_BYTE_IMAGE);
  // eim_BYTE_IMAGE creates the class with id 0x4005.
  EXPECT_EQ(created->pid().id(), 0x4005u);
  ebs_ObjectPtr object;
  object.adopt(eim_create(0x4005));
  EXPECT_EQ(object->pid().id(), 0x4005u);

  eim_ByteImagePtr ptr;
  // A default eim_ByteImagePtr is not null; it already holds an empty image.
  ASSERT_FALSE(ptr.null());
  EXPECT_EQ(ptr->size(), 0);
  eim_Camera camera;
  EXPECT_EQ(ebs_errorOf([&] { ptr = &camera; }),
            "ert_Error eim_ByteImagePtr& eim_ByteImagePtr::operator=( ebs_Object* byteImageCPtrA ): "
            "referenced object 'eim_Camera' is not eim_ByteImage");
  // Only an explicit null pointer makes it null, and free() makes it hold an image again.
  ptr = static_cast<ebs_Object*>(nullptr);
  EXPECT_TRUE(ptr.null());
  ptr.free();
  EXPECT_FALSE(ptr.null());

  class ByteArr : public eim_ImgPtrArr {
   public:
    eim_ImageType imageType() const override { return eim_BYTE_IMAGE; }
  };
  ByteArr arr;
  arr.size(2);
  static_cast<eim_ByteImage&>(*arr[0]) = eim_testGray(1, 1, {3});
  static_cast<eim_ByteImage&>(*arr[1]) = eim_testGray(1, 1, {4});
  ByteArr copy;
  // The copy is deep: adding arr into copy gives 4 + 4 = 8 in copy while arr keeps 4.
  copy = arr;
  copy += arr;
  EXPECT_THAT(eim_pixelsOf(static_cast<eim_ByteImage&>(*copy[1])), ElementsAre(8));
  EXPECT_THAT(eim_pixelsOf(static_cast<eim_ByteImage&>(*arr[1])), ElementsAre(4));
  // Sizing the array again resets its elements to empty images.
  arr.size(2);
  EXPECT_EQ(arr[1]->size(), 0);
}

}  // namespace
