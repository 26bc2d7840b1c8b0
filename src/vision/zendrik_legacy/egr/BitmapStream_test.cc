// The bitmap's stream forms: its text and binary record, the picture file
// chosen by the stream type, named files and the refused types.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"

namespace bitmap_stream_test {

using ::testing::HasSubstr;

class BitmapStreamTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egr_init(); }
};

// A bitmap of the type whose pixels count up from firstA in stepA.
egr_BitmapObj countingBitmap(egr_PixelType typeA, int32 widthA, int32 heightA, int32 alignExpA,
                             uint32 firstA, uint32 stepA) {
  egr_BitmapObj bitmap;
  bitmap.init(typeA, widthA, heightA, alignExpA);
  uint32 value = firstA;
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x, value += stepA) bitmap.pixel(x, y, value);
  }
  return bitmap;
}

// The bitmap's own form, without an object's class header.
std::string formOf(const egr_Bitmap& bitmapA, esm_IOType typeA) {
  esm_OutMemStream out(typeA);
  bitmapA.egr_Bitmap::write(out);
  return ebs_bytesOf(out);
}

TEST_F(BitmapStreamTest, RecordsRoundTripForEveryPixelType) {
  const egr_BitmapObj bitmaps[] = {
      countingBitmap(egr_BIT_MASK, 11, 2, 0, 0, 1), countingBitmap(egr_BYTE_GRAY, 5, 3, 2, 7, 31),
      countingBitmap(egr_SHORT_555_RGB, 3, 2, 3, 0x7C00, 0x421),
      countingBitmap(egr_SHORT_565_RGB, 3, 2, 1, 0xF800, 0x0841),
      countingBitmap(egr_LONG_RGB, 3, 1, 3, 0x010203, 0x111111),
      countingBitmap(egr_LONG_ARGB, 2, 2, 0, 0x80FF0000, 0x01010101)};
  for (const egr_BitmapObj& bitmap : bitmaps) {
    ebs_ObjectPtr back = ebs_expectRoundTrip(bitmap);
    EXPECT_TRUE(*back == bitmap) << egr_string(bitmap.pixelType()).cStr();
  }

  // 16-bit pixels are written widened and stored back as their low half.
  egr_Bitmap wide;
  wide.init(egr_SHORT_565_RGB, 2, 1, 2);
  wide.pixel(0, 0, 0xF800);
  wide.pixel(1, 0, 0x001F);
  const std::string text =
      "egr_Bitmap version = 1.00 \nwidth =              2\nheight =             1\n"
      "pixel type =         egr_SHORT_565_RGB\nalignment exponent = 2\n"
      "array =              4294965248 31 \n";
  EXPECT_EQ(formOf(wide, esm_IO_ASCII), text);
  egr_Bitmap read;
  ebs_readText(read, "# comment\negr_Bitmap version = 1.00 width = 2 height = 1\n"
                     "pixel type = egr_SHORT_565_RGB alignment exponent = 2 array = 4294965248 31");
  EXPECT_EQ(read, wide);
}

TEST_F(BitmapStreamTest, BinaryRecordIsTheBufferWithItsPadding) {
  const egr_BitmapObj gray = countingBitmap(egr_BYTE_GRAY, 5, 2, 2, 1, 1);
  std::string expected = ebs_rawBytes<int32>(100) + ebs_rawBytes<int32>(5) +
                         ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(2);
  expected += std::string("\1\2\3\4\5\0\0\0\6\7\x08\x09\x0A\0\0\0", 16);
  EXPECT_EQ(formOf(gray, esm_IO_BINARY), expected);
  // With the class header in front for the object.
  EXPECT_EQ(ebs_recordOf(gray, esm_IO_BINARY), ebs_binaryHeader(0x200A, 100) + expected.substr(4));

  const egr_BitmapObj rgb = countingBitmap(egr_LONG_RGB, 3, 1, 3, 0x010203, 0x10);
  const std::string form = formOf(rgb, esm_IO_BINARY);
  ASSERT_EQ(form.size(), 20u + 16u);
  EXPECT_EQ(form.substr(20), ebs_rawBytes<uint32>(0x010203) + ebs_rawBytes<uint32>(0x010213) +
                                 ebs_rawBytes<uint32>(0x010223) + std::string(4, '\0'));

  struct Case {
    std::string record;
    const char* message;
  };
  auto record = [](int32 versionA, int32 widthA, int32 heightA, int32 typeA, int32 expA) {
    return ebs_rawBytes(versionA) + ebs_rawBytes(widthA) + ebs_rawBytes(heightA) +
           ebs_rawBytes(typeA) + ebs_rawBytes(expA);
  };
  const Case cases[] = {
      {record(101, 1, 1, 1, 0) + "x", "Detected data block with higher version number '1.01'"},
      {record(100, 1, 1, 6, 0) + "x", "invalid type number '6'"},
      {record(100, 1, 1, 1, 4) + "x", "alignment exponent 4 out of range"},
      {record(100, -1, 1, 1, 0) + "x", "is negative or exceeds the limit"},
      {record(100, 0, 65536, 0, 0), "is negative or exceeds the limit"},
      {record(100, 3, 2, 4, 0) + std::string(23, 'x'), "24 bytes of picture data exceed the 23"},
      {record(100, 3, 2, 4, 0).substr(0, 10), "could not read binary value"},
  };
  for (const Case& c : cases) {
    egr_Bitmap bitmap;
    EXPECT_THAT(ebs_errorOf([&] {
                  esm_InMemStream in(c.record.data(), static_cast<int64>(c.record.size()),
                                     esm_IO_BINARY);
                  bitmap.read(in);
                }),
                HasSubstr(c.message))
        << c.message;
    EXPECT_EQ(bitmap.size(), 0) << c.message;
  }
  egr_Bitmap bitmap;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(bitmap, "egr_Bitmap version = 1.00 width = 3 height = 3 pixel type = "
                                     "egr_BYTE_GRAY alignment exponent = 0 array = 1 2 3");
              }),
              HasSubstr("9 bytes of picture data exceed the 6 bytes left"));
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(bitmap, "egr_Bitmap version = 1.00 width = 1 height = 1 pixel type = "
                                     "egr_byte_gray alignment exponent = 0 array = 1");
              }),
              HasSubstr("invalid string 'egr_byte_gray'"));
}

TEST_F(BitmapStreamTest, StreamTypesChooseTheFormOrAreRefused) {
  const egr_BitmapObj gray = countingBitmap(egr_BYTE_GRAY, 2, 2, 2, 1, 1);
  const egr_BitmapObj rgb = countingBitmap(egr_LONG_RGB, 2, 2, 2, 1, 1);
  // Picture types carry no class header, also for the object.
  EXPECT_EQ(ebs_recordOf(gray, esm_IO_PGM), std::string("P5\n#\n2 2\n255\n\1\2\3\4", 17));
  EXPECT_EQ(ebs_recordOf(rgb, esm_IO_BMP).substr(0, 2), "BM");
  EXPECT_EQ(ebs_recordOf(rgb, esm_IO_TIFF).substr(0, 4), std::string("II*\0", 4));
  for (esm_IOType type : {esm_IO_TIFF, esm_IO_BMP, esm_IO_PGM}) {
    egr_BitmapObj back;
    ebs_readRecord(back, ebs_recordOf(gray, type), type);
    EXPECT_TRUE(back == gray) << type;
  }
  for (esm_IOType type : {esm_IO_TIFF, esm_IO_BMP, esm_IO_PPM}) {
    egr_BitmapObj back;
    ebs_readRecord(back, ebs_recordOf(rgb, type), type);
    EXPECT_TRUE(back == rgb) << type;
  }

  struct Case {
    int32 type;
    const char* message;
  };
  const Case writes[] = {
      {esm_IO_BINARY2,
       "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const: unsupported io type"},
      {esm_IO_PCX, "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const: unsupported io type"},
      {esm_IO_JPEG,
       "ert_NotImplementedError esm_OutStream& egr_Bitmap::writeJpg( esm_OutStream& outA, int32 "
       "qualityA ) const: not implemented for given io type"},
      {9,
       "esm_Error egr_Bitmap::write( esm_OutStream& outA ) const:\nCreation of LZW image types is "
       "diabled"},
      {esm_IO_GIF,
       "ert_NotImplementedError esm_OutStream& egr_Bitmap::write(esm_OutStream& outA ) const: GIF "
       "format is not supported yet "},
      {esm_IO_PNG,
       "ert_NotImplementedError esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: "
       "PNG format is not supported yet"},
      {esm_IO_PGM,
       "ert_Error esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: pgm format does "
       "not support writing bitmap of pixeltype 'egr_LONG_RGB'"},
  };
  for (const Case& c : writes) {
    esm_OutMemStream out(static_cast<esm_IOType>(c.type));
    EXPECT_EQ(ebs_errorOf([&] { rgb.egr_Bitmap::write(out); }), c.message);
    EXPECT_EQ(out.size(), 0);
  }
  esm_OutMemStream ppm(esm_IO_PPM);
  EXPECT_EQ(ebs_errorOf([&] { gray.egr_Bitmap::write(ppm); }),
            "ert_Error esm_OutStream& egr_Bitmap::write( esm_OutStream& outA ) const: ppm format "
            "does not support writing bitmap of pixeltype 'egr_BYTE_GRAY'");
  esm_OutMemStream tiff(esm_IO_TIFF);
  EXPECT_EQ(ebs_errorOf([&] { gray.writeTiff(tiff, true); }),
            "esm_Error esm_OutStream& egr_Bitmap::writeTiff( esm_OutStream& outA, bool lzwCmprA ) "
            "const:\nCreation of LZW image types is diabled");

  const Case reads[] = {
      {esm_IO_BINARY2,
       "esm_InStream& egr_Bitmap::read(  esm_InStream& inA ): not implemented for given io type"},
      {esm_IO_JPEG,
       "esm_InStream& egr_Bitmap::read(  esm_InStream& inA ): not implemented for given io type"},
      {esm_IO_GIF,
       "esm_InStream& egr_Bitmap::read(  esm_InStream& inA ): not implemented for GIF format"},
      {esm_IO_PNG,
       "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not implemented for PNG format"},
      {esm_IO_PGM,
       "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not implemented for io type "
       "esm_IO_PGM"},
      {esm_IO_PPM,
       "esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not implemented for io type "
       "esm_IO_PPM"},
  };
  // An ASCII PGM is refused without consuming anything.
  const std::string ascii = "P2\n2 2\n255\n1 2 3 4\n";
  for (const Case& c : reads) {
    egr_Bitmap bitmap;
    esm_InMemStream in(ascii.data(), static_cast<int64>(ascii.size()),
                       static_cast<esm_IOType>(c.type));
    EXPECT_EQ(ebs_errorOf([&] { bitmap.read(in); }),
              std::string("ert_NotImplementedError ") + c.message);
    EXPECT_EQ(in.tellg(), 0);
  }
}

TEST_F(BitmapStreamTest, NamedFilesAndExtensions) {
  const egr_BitmapObj gray = countingBitmap(egr_BYTE_GRAY, 3, 2, 2, 5, 40);
  const egr_BitmapObj rgb = countingBitmap(egr_LONG_RGB, 3, 2, 2, 0x102030, 0x0A0B0C);
  const std::string dir = testing::TempDir();
  struct Case {
    const char* name;
    esm_IOType type;
    const egr_BitmapObj* bitmap;
  };
  const Case cases[] = {{"egr_gray.tif", esm_IO_TIFF, &gray}, {"egr_gray.BMP", esm_IO_BMP, &gray},
                        {"egr_gray.pgm", esm_IO_PGM, &gray},  {"egr_rgb.ppm", esm_IO_PPM, &rgb},
                        {"egr_rgb.tiff", esm_IO_TIFF, &rgb},  {"egr_rgb.bmp", esm_IO_BMP, &rgb}};
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    c.bitmap->egr_Bitmap::write(path.c_str(), c.type);
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, formOf(*c.bitmap, c.type)) << c.name;
    // The reader recognises the type from the extension.
    egr_Bitmap back;
    back.egr_Bitmap::read(path.c_str());
    EXPECT_EQ(back, *c.bitmap) << c.name;
    std::remove(path.c_str());
  }
  egr_Bitmap missing;
  EXPECT_THAT(ebs_errorOf([&] { missing.read((dir + "/egr_missing.bmp").c_str()); }),
              HasSubstr("esm_"));

  EXPECT_TRUE(egr_Bitmap::supportedExtension("face.TIF"));
  EXPECT_TRUE(egr_Bitmap::supportedExtension("dir.x/face.eim"));
  EXPECT_TRUE(egr_Bitmap::supportedExtension("face.tiff"));
  EXPECT_FALSE(egr_Bitmap::supportedExtension("face.pgm"));
  EXPECT_FALSE(egr_Bitmap::supportedExtension("face"));
}

}  // namespace bitmap_stream_test
