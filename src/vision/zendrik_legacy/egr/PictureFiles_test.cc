// TIFF, BMP, PGM and PPM files of bitmaps: exact bytes typed from the
// formats, files of other writers' layouts, and refusals of bad files.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/Bitmap.h"
#include "vision/zendrik_legacy/egr/Bmp.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/egr/Pgm.h"
#include "vision/zendrik_legacy/egr/Tiff.h"

namespace picture_files_test {

using ::testing::HasSubstr;

// Registers the module's classes once, before any test reads or writes a bitmap.
class PictureFilesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egr_init(); }
};

// Bytes typed value by value, little- or big-endian.
class Bytes {
 public:
  // The byte order applies to u16 and u32; u8 keeps only the low 8 bits of its value.
  explicit Bytes(bool bigEndianA = false) : bigE(bigEndianA) {}
  Bytes& u8(uint32 vA) {
    textE += static_cast<char>(vA);
    return *this;
  }
  // u16(0x1234) gives 34 12 little-endian and 12 34 big-endian.
  Bytes& u16(uint32 vA) { return bigE ? u8(vA >> 8).u8(vA) : u8(vA).u8(vA >> 8); }
  // Built from two u16 halves, so the byte order carries through.
  Bytes& u32(uint32 vA) { return bigE ? u16(vA >> 16).u16(vA) : u16(vA).u16(vA >> 16); }
  Bytes& raw(const std::string& bytesA) {
    textE += bytesA;
    return *this;
  }
  // A TIFF entry; a single SHORT sits in the first two bytes of its value.
  Bytes& entry(uint32 tagA, uint32 typeA, uint32 countA, uint32 valueA) {
    u16(tagA).u16(typeA).u32(countA);
    // Every entry is 12 bytes: tag, type, count, then 4 value bytes.
    return typeA == 3 && countA == 1 ? u16(valueA).u16(0) : u32(valueA);
  }
  const std::string& str() const { return textE; }
  size_t size() const { return textE.size(); }

 private:
  bool bigE;
  std::string textE;
};

// Pixels are given row-major, and index i lands at (i % width, i / width). Exponent 2 is the
// default because the readers produce that.
egr_Bitmap grayBitmap(int32 widthA, int32 heightA, const std::vector<uint8>& pixelsA,
                      int32 alignExpA = 2) {
  egr_Bitmap bitmap;
  bitmap.init(egr_BYTE_GRAY, widthA, heightA, alignExpA);
  for (int32 i = 0; i < widthA * heightA; ++i) bitmap.pixel(i % widthA, i / widthA, pixelsA[i]);
  return bitmap;
}

egr_Bitmap colorBitmap(egr_PixelType typeA, int32 widthA, int32 heightA,
                       const std::vector<uint32>& pixelsA, int32 alignExpA = 2) {
  egr_Bitmap bitmap;
  bitmap.init(typeA, widthA, heightA, alignExpA);
  for (int32 i = 0; i < widthA * heightA; ++i) bitmap.pixel(i % widthA, i / widthA, pixelsA[i]);
  return bitmap;
}

// Row-major, the same order the helpers above take, so results can be compared with literal
// vectors.
std::vector<uint32> pixelsOf(const egr_Bitmap& bitmapA) {
  std::vector<uint32> pixels;
  for (int32 y = 0; y < bitmapA.height(); ++y) {
    for (int32 x = 0; x < bitmapA.width(); ++x) pixels.push_back(bitmapA.pixel(x, y));
  }
  return pixels;
}

// The io type of the stream selects the file format that egr_Bitmap::write produces.
std::string fileOf(const egr_Bitmap& bitmapA, esm_IOType typeA) {
  esm_OutMemStream out(typeA);
  bitmapA.write(out);
  return ebs_bytesOf(out);
}

// The io type of the stream selects the reader that egr_Bitmap::read uses.
egr_Bitmap readFile(const std::string& bytesA, esm_IOType typeA) {
  egr_Bitmap bitmap;
  esm_InMemStream in(bytesA.data(), static_cast<int64>(bytesA.size()), typeA);
  bitmap.read(in);
  return bitmap;
}

// The text of whatever error reading throws, for comparison with the expected messages.
std::string readError(const std::string& bytesA, esm_IOType typeA) {
  return ebs_errorOf([&] { readFile(bytesA, typeA); });
}

// ---------------------------------------------------------------------------
// TIFF

// The entries of a 3 x 2 gray file with its pixels at dataA, in tag order;
// a rows-per-strip entry only when rowsPerStripA is positive.
Bytes& grayEntries(Bytes& bA, uint32 dataA, int32 rowsPerStripA, bool lengthTagA,
                   uint32 fileLengthA) {
  // Width 3 and height 2 as LONGs, 8 bits, compression 1, photometric type 1, then the strip
  // offset.
  bA.entry(256, 4, 1, 3).entry(257, 4, 1, 2).entry(258, 3, 1, 8).entry(259, 3, 1, 1);
  bA.entry(262, 3, 1, 1).entry(273, 4, 1, dataA);
  if (rowsPerStripA > 0) bA.entry(278, 4, 1, rowsPerStripA);
  // One strip of 6 bytes, 3 x 2 gray pixels.
  bA.entry(279, 4, 1, 6);
  // Tag 37502 holds the length of the whole file.
  if (lengthTagA) bA.entry(37502, 4, 1, fileLengthA);
  return bA;
}

// Three pixels per row, two rows.
const std::vector<uint8> kSix = {10, 20, 30, 40, 50, 60};

TEST_F(PictureFilesTest, TiffWriterFollowsTheFileLayout) {
  Bytes gray;
  // Byte order "II", 42, the first directory at byte 8, and 9 entries.
  gray.raw("II").u16(42).u32(8).u16(9);
  // 8 + 2 + 9 x 12 + 4 = 122 is where the pixels start, and 122 + 6 = 128 is the file length. A
  // next directory offset of 0 ends the chain.
  grayEntries(gray, 122, 2, true, 128).u32(0).raw(std::string(kSix.begin(), kSix.end()));
  ASSERT_EQ(gray.size(), 128u);
  // Rows are written without their padding, whatever the exponent.
  EXPECT_EQ(fileOf(grayBitmap(3, 2, kSix, 3), esm_IO_TIFF), gray.str());

  // A 2 x 2 RGB bitmap whose pixels are written as the bytes 1 to 12.
  const egr_Bitmap rgb = colorBitmap(egr_LONG_RGB, 2, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C});
  Bytes expected;
  expected.raw("II").u16(42).u32(8).u16(10);
  // Bits per sample are three SHORTs, stored outside the entry at 146: the pixels fill 134 to 145
  // and the 6 bytes end the file at 152.
  expected.entry(256, 4, 1, 2).entry(257, 4, 1, 2).entry(258, 3, 3, 146).entry(259, 3, 1, 1);
  expected.entry(262, 3, 1, 2).entry(273, 4, 1, 134).entry(277, 3, 1, 3).entry(278, 4, 1, 2);
  expected.entry(279, 4, 1, 12).entry(37502, 4, 1, 152).u32(0);
  // Red, green, blue per pixel: 0x010203 is written as 01 02 03.
  for (int32 i = 1; i <= 12; ++i) expected.u8(i);
  expected.u16(8).u16(8).u16(8);
  ASSERT_EQ(expected.size(), 152u);
  EXPECT_EQ(fileOf(rgb, esm_IO_TIFF), expected.str());

  // Read back with exponent 2.
  EXPECT_EQ(readFile(gray.str(), esm_IO_TIFF), grayBitmap(3, 2, kSix));
  EXPECT_EQ(readFile(expected.str(), esm_IO_TIFF), rgb);

  egr_Tiff tiff;
  esm_OutMemStream out(esm_IO_TIFF);
  // The compression flag set to true is refused.
  EXPECT_EQ(ebs_errorOf([&] { tiff.write(out, rgb, true); }),
            "ert_NotImplementedError egr_Tiff::write( esm_OutStream&, const egr_Bitmap&, bool ): "
            "lzw compression is not implemented");
  EXPECT_EQ(ebs_errorOf([&] { tiff.write(out, colorBitmap(egr_LONG_ARGB, 1, 1, {0}), false); }),
            "ert_NotImplementedError egr_Tiff::write: pixel type 'egr_LONG_ARGB' not implemented");
  // Neither refusal wrote a byte.
  EXPECT_EQ(out.size(), 0);
}

TEST_F(PictureFilesTest, TiffReaderTakesOtherLayouts) {
  const egr_Bitmap expected = grayBitmap(3, 2, kSix);
  const std::string pixels(kSix.begin(), kSix.end());

  // Big-endian, with a rows-per-strip entry of 0: one strip.
  Bytes big(true);
  // Big-endian, with the height as a SHORT and rows-per-strip 0, which is still read as one strip.
  big.raw("MM").u16(42).u32(8).u16(9);
  big.entry(256, 4, 1, 3).entry(257, 3, 1, 2).entry(258, 3, 1, 8).entry(259, 3, 1, 1);
  big.entry(262, 3, 1, 1).entry(273, 4, 1, 122).entry(278, 3, 1, 0).entry(279, 4, 1, 6);
  big.entry(37502, 4, 1, 128).u32(0).raw(pixels);
  EXPECT_EQ(readFile(big.str(), esm_IO_TIFF), expected);

  // The IFD after the pixels, no length tag and no rows-per-strip entry
  // (one strip for the whole image).
  Bytes after;
  // The directory offset 14 points past the 6 pixel bytes, and the strip offset points back to 8.
  after.raw("II").u16(42).u32(8 + 6).raw(pixels).u16(7);
  grayEntries(after, 8, 0, false, 0).u32(0);
  EXPECT_EQ(readFile(after.str(), esm_IO_TIFF), expected);

  // One-row strips in any order, their offsets in an array after the IFD;
  // the third offset is sought but reads no row.
  Bytes strips;
  // 122 is where the strip offset array starts, after the directory and its next offset.
  const uint32 post = 8 + 2 + 9 * 12 + 4;
  strips.raw("II").u16(42).u32(8).u16(9);
  strips.entry(256, 4, 1, 3).entry(257, 4, 1, 2).entry(258, 3, 1, 8).entry(259, 3, 1, 1);
  strips.entry(262, 3, 1, 1).entry(273, 4, 3, post).entry(278, 3, 1, 1).entry(279, 4, 2, 0);
  strips.entry(37502, 4, 1, post + 12 + 6).u32(0);
  // Three offsets, one row per strip: row 0 at post + 15 (10 20 30), row 1 at post + 12 (40 50
  // 60). The third offset is for a row the height of 2 does not have.
  strips.u32(post + 15).u32(post + 12).u32(post + 12);
  strips.raw(pixels.substr(3)).raw(pixels.substr(0, 3));
  EXPECT_EQ(readFile(strips.str(), esm_IO_TIFF), expected);

  // A palette of 16-bit values v x 257.
  Bytes palette;
  palette.raw("II").u16(42).u32(8).u16(7);
  // 98 is where the colour map starts: 768 SHORTs make 1536 bytes, and the pixels follow at 98 +
  // 1536.
  const uint32 map = 8 + 2 + 7 * 12 + 4;
  palette.entry(256, 4, 1, 2).entry(257, 4, 1, 1).entry(262, 3, 1, 3).entry(273, 4, 1, map + 1536);
  palette.entry(278, 4, 1, 1).entry(279, 4, 1, 2).entry(320, 3, 768, map).u32(0);
  for (int32 channel = 0; channel < 3; ++channel) {
    // Channel c of entry i is ((i + 10c) & 0xFF) x 257. Index 0 gives red 0, green 10, blue 20,
    // which the bitmap shows as 0x000A14; index 5 gives 0x050F19.
    for (uint32 i = 0; i < 256; ++i) palette.u16(((i + 10 * channel) & 0xFF) * 257);
  }
  palette.u8(0).u8(5);
  const egr_Bitmap colours = readFile(palette.str(), esm_IO_TIFF);
  EXPECT_EQ(colours.pixelType(), egr_LONG_RGB);
  EXPECT_EQ(pixelsOf(colours), (std::vector<uint32>{0x000A14, 0x050F19}));

  // A second IFD fails before the bitmap is touched.
  Bytes second;
  second.raw("II").u16(42).u32(8).u16(9);
  // A next directory offset of 122 instead of 0.
  grayEntries(second, 122, 2, true, 128).u32(122).raw(pixels);
  egr_Bitmap untouched = colorBitmap(egr_LONG_RGB, 1, 1, {7});
  esm_InMemStream in(second.str().data(), static_cast<int64>(second.size()), esm_IO_TIFF);
  EXPECT_EQ(ebs_errorOf([&] { untouched.read(in); }),
            "ert_Error void egr_Tiff::read( esm_InStream& inA, egr_Bitmap& bitmapA ): stream "
            "contains more than one image file directory (122) and is most probably messed up");
  // The error came before the bitmap was changed, so its earlier content survives.
  EXPECT_EQ(untouched, colorBitmap(egr_LONG_RGB, 1, 1, {7}));
}

TEST_F(PictureFilesTest, TiffReaderChecksEveryNumberBeforeUsingIt) {
  const std::string pixels(kSix.begin(), kSix.end());
  struct Case {
    std::string file;
    const char* message;
  };
  // Builds a file from header numbers, the entry list and a next directory offset, always followed
  // by the six pixel bytes.
  auto gray = [&](std::vector<uint32> headA, std::vector<std::vector<uint32>> entriesA,
                  uint32 nextA = 0) {
    Bytes b;
    b.raw("II").u16(headA[0]).u32(headA[1]).u16(static_cast<uint32>(entriesA.size()));
    for (const auto& e : entriesA) b.entry(e[0], e[1], e[2], e[3]);
    return b.u32(nextA).raw(pixels).str();
  };
  const std::vector<uint32> head = {42, 8};
  // Five entries put the pixels at 8 + 2 + 60 + 4 = 74.
  const uint32 data = 8 + 2 + 5 * 12 + 4;
  const std::vector<uint32> w = {256, 4, 1, 3}, h = {257, 4, 1, 2}, photo = {262, 3, 1, 1},
                            strip = {273, 4, 1, data}, counts = {279, 4, 1, 6};
  // Width, height, photometric type, strip offset and byte count are enough; the other tags fall
  // back to what the reader assumes.
  ASSERT_EQ(readFile(gray(head, {w, h, photo, strip, counts}), esm_IO_TIFF),
            grayBitmap(3, 2, kSix));
  const Case cases[] = {
      {"XX" + gray(head, {w, h, photo, strip, counts}).substr(2), "wrong magic number"},
      {gray({43, 8}, {w, h, photo, strip, counts}), "wrong magic number"},
      {gray({42, 4}, {w, h, photo, strip, counts}), "offset 4 points into the header"},
      {gray({42, 0x7FFFFFF0}, {w, h, photo, strip, counts}), "exceed the"},
      {gray(head, {w, h, photo, strip, counts, {37502, 4, 1, 0x10000000}}), "exceed the"},
      {gray(head, {w, h, photo, strip, counts, {37502, 4, 1, 20}}), "ends inside the image file"},
      // Pixels before the entries that size and place them.
      {gray(head, {counts, w, h, photo, strip}), "pixel data (tag 279) before"},
      {gray(head, {w, photo, h, strip, counts}), "pixel data (tag 279) before"},
      {gray(head, {w, h, photo, counts, strip}), "pixel data (tag 279) before"},
      {gray(head, {w, h, photo, strip, {256, 4, 1, 2}, counts}), "pixel data (tag 279) before"},
      {gray(head, {{256, 4, 1, 100000}, {257, 4, 1, 100000}, photo}), "exceeds the limit"},
      {gray(head, {{256, 4, 1, 100}, {257, 4, 1, 100}, photo}), "exceeds the 6 bytes of the file"},
      {gray(head, {w, h, {258, 3, 1, 16}}), "different color depth, 16 != 8"},
      {gray(head, {w, h, {258, 3, 2, 0}}), "bits per sample entries (2)"},
      {gray(head, {w, h, {259, 3, 1, 5}}), "compression type 5"},
      {gray(head, {w, h, {262, 3, 1, 4}}), "interpretation type (4) not implemented"},
      {gray(head, {w, h, photo, {273, 3, 1, data}}), "only LONG is supported"},
      {gray(head, {w, h, photo, {273, 4, 100, 8}}), "100 strip offsets exceed"},
      // Offsets that the data kept in memory does not hold (the directory
      // takes bytes 8 to 73, the pixels 74 to 79).
      {gray(head, {w, h, photo, {273, 4, 1, 20}, counts}),
       "): offset 20 points into the image file directory (bytes 8 to 73 of the file)"},
      {gray(head, {w, h, photo, {273, 4, 1, 200}, counts}),
       "): offset 200 points past the end of the file's data (80 bytes)"},
      {gray(head, {w, h, photo, {273, 4, 1, 4}, counts}),
       "): offset 4 lies outside the file's data (bytes 74 to 79)"},
      {gray(head, {w, h, photo, {273, 4, 1, 0x80000000}, counts}),
       "): offset -2147483648 lies outside the file's data (bytes 74 to 79)"},
      {gray(head, {w, h, photo, {273, 4, 1, data + 4}, counts}),
       "): 3 bytes from offset 78 run past the data that ends at byte 79"},
      {gray(head, {w, h, photo, strip, {320, 3, 768, data}}), "colormap without correct"},
      {gray(head, {w, h, {262, 3, 1, 3}, strip, {320, 3, 3, data}}), "palette entries (3)"},
      {gray(head, {w, h, photo, strip, counts}).substr(0, 7), "could not read 8 bytes"},
  };
  // Streams the expected text so a failing case can be identified.
  for (const Case& c : cases) {
    EXPECT_THAT(readError(c.file, esm_IO_TIFF), HasSubstr(c.message)) << c.message;
  }
  // Type 13 is outside the types getTypeLength handles.
  EXPECT_EQ(ebs_errorOf([] { egr_Tiff::getTypeLength(static_cast<egr_TiffType>(13)); }),
            "ert_Error int32 egr_Tiff::getTypeLength( egr_TiffType typeA ): unhandled data type "
            "(13) detected, detected type length may be wrong");
  // RATIONAL is two LONGs, 8 bytes.
  EXPECT_EQ(egr_Tiff::getTypeLength(egr_TIFF_RATIONAL), 8);
}

// ---------------------------------------------------------------------------
// BMP

// A BMP file: headers, colours (blue, green, red per entry), gapA bytes,
// then the stored rows.
std::string bmpFile(int32 widthA, int32 heightA, uint32 bitsA, const std::vector<uint32>& paletteA,
                    uint32 colorsUsedA, uint32 gapA, const std::string& rowsA) {
  // 54 bytes of the two headers, 4 per palette entry, then the gap; the pixel offset points past
  // all three.
  const uint32 offset = 54 + 4 * static_cast<uint32>(paletteA.size()) + gapA;
  Bytes b;
  // The file size field is the pixel offset plus the stored rows.
  b.raw("BM").u32(offset + static_cast<uint32>(rowsA.size())).u16(0).u16(0).u32(offset);
  // Info header size 40, width and height (a negative height marks a top-down file in the tests
  // below), 1 plane, bits per pixel and compression 0.
  b.u32(40).u32(widthA).u32(heightA).u16(1).u16(bitsA).u32(0).u32(0).u32(0).u32(0);
  b.u32(colorsUsedA).u32(0);
  for (uint32 colour : paletteA) b.u32(colour);
  return b.raw(std::string(gapA, '\x55')).raw(rowsA).str();
}

TEST_F(PictureFilesTest, BmpWriterFollowsTheFileLayout) {
  Bytes gray;
  // 1078 = 54 + 256 x 4 palette bytes, and 8 row bytes bring the file to 1086.
  gray.raw("BM").u32(1086).u16(0).u16(0).u32(1078);
  gray.u32(40).u32(3).u32(2).u16(1).u16(8).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  // The writer's palette is the gray ramp, so each index equals its gray value.
  for (uint32 i = 0; i < 256; ++i) gray.u8(i).u8(i).u8(i).u8(0);
  // Bottom row first, 3 bytes padded to 4: 40 50 60 0, then 10 20 30 0.
  gray.u8(40).u8(50).u8(60).u8(0).u8(10).u8(20).u8(30).u8(0);
  EXPECT_EQ(fileOf(grayBitmap(3, 2, kSix), esm_IO_BMP), gray.str());
  EXPECT_EQ(readFile(gray.str(), esm_IO_BMP), grayBitmap(3, 2, kSix));

  // 24-bit: blue, green, red; the alpha byte is dropped.
  const std::string one = fileOf(colorBitmap(egr_LONG_ARGB, 1, 1, {0x80FF0000}), esm_IO_BMP);
  // 24-bit files have no palette: 54 + one row of 3 bytes padded to 4 gives 58.
  ASSERT_EQ(one.size(), 58u);
  EXPECT_EQ(one.substr(2, 4), Bytes().u32(58).str());
  EXPECT_EQ(one.substr(28, 2), Bytes().u16(24).str());
  // Blue 0, green 0, red FF, then one padding byte.
  EXPECT_EQ(one.substr(54), std::string("\0\0\xFF\0", 4));
  // The 0x80 alpha of the source pixel does not come back.
  EXPECT_EQ(pixelsOf(readFile(one, esm_IO_BMP)), (std::vector<uint32>{0xFF0000}));
  const std::string four =
      fileOf(colorBitmap(egr_SHORT_565_RGB, 4, 1, {0xF800, 0x07E0, 0x001F, 0xFFFF}), esm_IO_BMP);
  ASSERT_EQ(four.size(), 66u);
  // 565 fields are widened by shifting: 0xF800 gives red F8, 0x07E0 green FC, 0x001F blue F8. Four
  // pixels make 12 bytes, a multiple of 4, so no padding follows.
  EXPECT_EQ(four.substr(54), std::string("\0\0\xF8\0\xFC\0\xF8\0\0\xF8\xFC\xF8", 12));

  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 2, 2, 2);
  esm_OutMemStream out(esm_IO_BMP);
  EXPECT_THAT(ebs_errorOf([&] { mask.write(out); }),
              HasSubstr("ert_NotImplementedError esm_OutStream& egr_Bmp::write24Bit( "
                        "esm_OutStream& outA, const egr_Bitmap& bitmapA ): pixel type "
                        "'egr_BIT_MASK'"));
  EXPECT_EQ(out.size(), 0);
}

TEST_F(PictureFilesTest, BmpReaderTakesPalettesDepthsAndRowOrders) {
  // A gray palette out of ramp order: the pixels come through it.
  std::vector<uint32> reversed;
  // Entry i holds gray 255 - i, so index 0 reads as 255 and index 5 as 250.
  for (uint32 i = 0; i < 256; ++i) reversed.push_back((255 - i) * 0x010101);
  const egr_Bitmap gray =
      readFile(bmpFile(2, 1, 8, reversed, 0, 0, std::string("\x00\x05\0\0", 4)), esm_IO_BMP);
  EXPECT_EQ(gray.pixelType(), egr_BYTE_GRAY);
  EXPECT_EQ(pixelsOf(gray), (std::vector<uint32>{255, 250}));

  // A colour palette gives egr_LONG_RGB.
  std::vector<uint32> colours = reversed;
  // One non-gray entry is enough to give an RGB bitmap.
  colours[5] = 0x112233;
  const egr_Bitmap rgb =
      readFile(bmpFile(2, 1, 8, colours, 0, 0, std::string("\x00\x05\0\0", 4)), esm_IO_BMP);
  EXPECT_EQ(rgb.pixelType(), egr_LONG_RGB);
  EXPECT_EQ(pixelsOf(rgb), (std::vector<uint32>{0xFFFFFF, 0x112233}));

  // 1-bit, width 10: 2 bytes and 2 padding bytes a row, bottom row first.
  const egr_Bitmap bits = readFile(
      bmpFile(10, 2, 1, {0x000000, 0x0000FF}, 0, 0, std::string("\xC0\x40\0\0\x01\x80\0\0", 8)),
      esm_IO_BMP);
  std::vector<uint32> expected(20, 0);
  expected[7] = expected[8] = expected[10] = expected[11] = expected[19] = 0xFF;
  EXPECT_EQ(pixelsOf(bits), expected);

  // 4-bit with a short palette (colours used 2) and a gap before the pixel
  // data, stored top-down.
  const egr_Bitmap nibbles = readFile(
      bmpFile(3, -2, 4, {0x010203, 0x040506}, 2, 6, std::string("\x01\x10\0\0\x11\x00\0\0", 8)),
      esm_IO_BMP);
  EXPECT_EQ(pixelsOf(nibbles),
            (std::vector<uint32>{0x010203, 0x040506, 0x040506, 0x040506, 0x040506, 0x010203}));

  // 24-bit top-down reads upright.
  const egr_Bitmap upright =
      readFile(bmpFile(1, -2, 24, {}, 0, 0, std::string("\x01\x02\x03\0\x04\x05\x06\0", 8)),
               esm_IO_BMP);
  EXPECT_EQ(pixelsOf(upright), (std::vector<uint32>{0x030201, 0x060504}));
}

TEST_F(PictureFilesTest, BmpReaderRefusesBadHeadersBeforeThePalette) {
  const std::string good = bmpFile(1, 1, 24, {}, 0, 0, std::string("\1\2\3\0", 4));
  ASSERT_EQ(pixelsOf(readFile(good, esm_IO_BMP)), (std::vector<uint32>{0x030201}));
  // Overwrites bytes of the good file from the given offset on.
  auto edited = [&](size_t atA, const std::string& bytesA) {
    std::string file = good;
    file.replace(atA, bytesA.size(), bytesA);
    return file;
  };
  const std::string read =
      "ert_Error void egr_Bmp::read( esm_InStream& inA, egr_Bitmap& bitmapA ): ";
  struct Case {
    std::string file;
    std::string message;
  };
  // Offsets follow bmpFile's layout: 0 magic, 10 pixel offset, 14 info header size, 18 width, 22
  // height, 26 planes, 28 bits per pixel, 30 compression.
  const Case cases[] = {
      {edited(0, "BN"), read + "wrong magic number, file is not bmp type"},
      {edited(14, Bytes().u32(12).str()), read + "wrong size of info header (12 != 40)"},
      {edited(26, Bytes().u16(2).str()), read + "more than one color plane (2)"},
      {edited(30, Bytes().u32(1).str()), read + "compressed bitmaps are not supported"},
      // A 16-bit file is refused before 65536 palette entries are read.
      {edited(28, Bytes().u16(16).str()),
       "ert_Error esm_InStream& egr_Bmp::read24Bit( esm_InStream& inA, egr_Bitmap& bitmapA ): "
       "wrong color depth (16)"},
      {edited(10, Bytes().u32(50).str()), "offset 50 lies inside the 54 bytes of the headers"},
      {edited(18, Bytes().u32(0xFFFFFFFF).str()), "is negative or exceeds the limit"},
      {edited(22, Bytes().u32(0x80000000).str()), "is negative or exceeds the limit"},
      {edited(18, Bytes().u32(5000).str()), "exceed the 4 bytes left"},
      {edited(10, Bytes().u32(1000).str()), "exceed the 4 bytes left"},
      {good.substr(0, 40), "could not read binary value"},
      {bmpFile(2, 1, 1, {0, 1}, 1, 0, std::string("\x40\0\0\0", 4)),
       "colour index 1 lies beyond the palette of 1 entries"},
  };
  for (const Case& c : cases) EXPECT_THAT(readError(c.file, esm_IO_BMP), HasSubstr(c.message));
}

// ---------------------------------------------------------------------------
// PGM and PPM

TEST_F(PictureFilesTest, PortableMapsWriteTheirHeaderAndPixels) {
  // A 13-byte header, then the six gray bytes.
  const std::string pgm = fileOf(grayBitmap(3, 2, kSix), esm_IO_PGM);
  EXPECT_EQ(pgm, std::string("P5\n#\n3 2\n255\n") + std::string(kSix.begin(), kSix.end()));
  const egr_Bitmap rgb = colorBitmap(egr_LONG_RGB, 2, 1, {0xFF8000, 0x0000FF});
  const std::string ppm = fileOf(rgb, esm_IO_PPM);
  // 13 header bytes + 2 x 3 sample bytes = 19.
  EXPECT_EQ(ppm, std::string("P6\n#\n2 1\n255\n\xFF\x80\0\0\0\xFF", 19));
  EXPECT_EQ(readFile(pgm, esm_IO_PGM), grayBitmap(3, 2, kSix));
  EXPECT_EQ(readFile(ppm, esm_IO_PPM), rgb);

  esm_OutMemStream out(esm_IO_PGM);
  // The full refusal text: function, file, line and message fields filled from kPgm.
  EXPECT_EQ(ebs_errorOf([&] { egr_Pgm().write(out, rgb); }),
            "ert_Error Function: esm_OutStream& egr_Pgm::write( esm_OutStream& outA, const "
            "egr_Bitmap& bitmapA ) const\nFile    : "
            "ombrel/vision/zendrik_legacy/Kernel/common/src/Graphics/Pgm\nLine    : 249\nMessage "
            ": ERROR.Attempting to write non-greyscale bitmap\n");
  EXPECT_THAT(ebs_errorOf([&] { egr_Ppm().write(out, grayBitmap(1, 1, {0})); }),
              HasSubstr("Graphics/Ppm\nLine    : 248\nMessage : ERROR.Attempting to write "
                        "improper bitmap\n"));
  // The right type with exponent 3 fails the PPM alignment check instead.
  EXPECT_EQ(ebs_errorOf([&] { egr_Ppm().write(out, colorBitmap(egr_LONG_RGB, 1, 1, {0}, 3)); }),
            "ert_NotImplementedError esm_OutStream& egr_Ppm::write( esm_OutStream& outA, const "
            "egr_Bitmap& bitmapA ) const: Handling of alignment exponents != 2 not implemented");
  // None of the three refusals wrote a byte.
  EXPECT_EQ(out.size(), 0);
}

TEST_F(PictureFilesTest, PortableMapHeadersAreReadLikeTheFormatAllowsAndCheckedAsNumbers) {
  const std::string six(kSix.begin(), kSix.end());
  // Single spaces, lowercase 'p' with CR LF after the maximum, and '#' comments between numbers.
  // The maximum 100 leaves the samples unscaled.
  for (const std::string& header : {std::string("P5 3 2 255\n"), std::string("p5\n3\n2\n255\r\n"),
                                    std::string("P5\n# made by hand\n3 # width\n2\n#\n100\n")}) {
    EXPECT_EQ(readFile(header + six, esm_IO_PGM), grayBitmap(3, 2, kSix)) << header;
  }
  // One space after the maximum, then the samples directly.
  EXPECT_EQ(pixelsOf(readFile("P6 1 1 255 \x01\x02\x03", esm_IO_PPM)),
            (std::vector<uint32>{0x010203}));

  const std::string corrupt =
      "ert_NotImplementedError esm_InStream& egr_Pgm::read( esm_InStream& inA, egr_Bitmap& "
      "bitmapA ) const ): Corrupt PGM header";
  // In order: a maximum above 255, a maximum of 0, a width of 0, a height past the int32 range, a
  // letter after a digit, a letter after the maximum, a width of 1024 nines, and a header cut
  // short before its maximum.
  for (const std::string& header :
       {std::string("P5 3 2 65535\n"), std::string("P5 3 2 0\n"), std::string("P5 0 2 255\n"),
        std::string("P5 3 2147483648 255\n"), std::string("P5 3x 2 255\n"),
        std::string("P5 3 2 255x"), "P5 " + std::string(1024, '9') + " 2 255\n",
        std::string("P5 3 2")}) {
    EXPECT_EQ(readError(header + six, esm_IO_PGM), corrupt) << header;
  }
  EXPECT_THAT(readError("P6 1 1 256\n\1\2\3", esm_IO_PPM), HasSubstr("Corrupt PPM header"));
  // A P6 file read through a PGM stream is refused by egr_Bitmap::read, which names the io type.
  EXPECT_EQ(readError("P6 3 2 255\n" + six, esm_IO_PGM),
            "ert_NotImplementedError esm_InStream& egr_Bitmap::read( esm_InStream& inA ): not "
            "implemented for io type esm_IO_PGM");
  esm_InMemStream number("12 ", 3, esm_IO_PPM);
  // The number stops at the space and leaves it unread, so the stream stands at offset 2.
  EXPECT_EQ(egr_Ppm().readInteger(number), 12);
  EXPECT_EQ(number.tellg(), 2);
  egr_Pgm pgm;
  // "P2" is not accepted, since only digit '5' passes the magic check of egr_Pgm.
  esm_InMemStream notPgm("P2 3 2", 6, esm_IO_PGM);
  EXPECT_THAT(ebs_errorOf([&] {
                egr_Bitmap bitmap;
                pgm.read(notPgm, bitmap);
              }),
              HasSubstr("This is not a binary PGM file"));
  // Sizes are checked against the data before the bitmap is sized.
  EXPECT_THAT(readError("P5 30000 30000 255\n" + six, esm_IO_PGM), HasSubstr("exceeds the limit"));
  // 3 x 2 pixels x 3 samples = 18 bytes are needed, but only the 6 that follow the header are
  // there.
  EXPECT_THAT(readError("P6 3 2 255\n" + six, esm_IO_PPM),
              HasSubstr("18 bytes of picture data exceed the 6 bytes left"));
}

}  // namespace picture_files_test
