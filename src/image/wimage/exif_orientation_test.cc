/*
 * Builds JPEG files byte by byte from segment and EXIF helpers, then checks that
 * JpegExifOrientation reads all eight values in both byte orders and also after another tag. It
 * also checks that twelve missing, misplaced or damaged layouts give 0. Each case changes one part
 * of an otherwise valid file.
 */
#include "image/wimage/exif_orientation.h"

#include <string>

#include "gtest/gtest.h"

namespace image_wimage {
namespace {

// A marker segment: FF, the marker, a big-endian length counting itself.
std::string Segment(unsigned char marker, const std::string& body) {
  // A 14-byte body gets length 16, written as bytes 00 10.
  const size_t length = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker),
                     static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         body;
}

// An EXIF block with one IFD of `entries` 12-byte entries, typed by hand.
std::string Exif(bool big_endian, const std::string& entries, int count) {
  // The header's IFD offset of 8 points just past the header, where the count `n` follows in the
  // block's order.
  const std::string header =
      big_endian ? std::string("MM\0*\0\0\0\x08", 8) : std::string("II*\0\x08\0\0\0", 8);
  const std::string n = big_endian ? std::string{'\0', static_cast<char>(count)}
                                   : std::string{static_cast<char>(count), '\0'};
  // The count need not match the entries given, which lets a case claim more entries than the
  // bytes hold; the four zero bytes close the IFD with a next-IFD offset.
  return std::string("Exif\0\0", 6) + header + n + entries + std::string(4, '\0');
}

// Tag 0x0112, SHORT, count 1, the value in the first two value bytes.
std::string OrientationEntry(bool big_endian, int value, int type = 3) {
  // `type` defaults to SHORT; passing 4 makes an entry of the wrong type.
  if (big_endian) {
    return std::string{'\x01', '\x12', '\0', static_cast<char>(type), '\0', '\0', '\0', '\x01',
                       '\0',   static_cast<char>(value), '\0', '\0'};
  }
  return std::string{'\x12', '\x01', static_cast<char>(type), '\0', '\x01', '\0', '\0', '\0',
                     static_cast<char>(value), '\0', '\0', '\0'};
}

// Another tag (0x010F, the camera make) in little-endian order.
const std::string kMakeEntry("\x0F\x01\x02\0\x04\0\0\0Abc\0", 12);

const std::string kStart("\xFF\xD8", 2);
// An APP0 segment before the EXIF, so the walk has to step over a whole segment to reach it.
const std::string kJfif = Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
// The reader stops at the 0xDA marker, so nothing after kScan is ever seen.
const std::string kScan = Segment(0xDA, std::string(10, '\0')) + "pixels";

TEST(JpegExifOrientationTest, ReadsTheTagInBothByteOrders) {
  for (const bool big : {false, true}) {
    for (int value = 1; value <= 8; ++value) {
      const std::string jpeg =
          kStart + kJfif + Segment(0xE1, Exif(big, OrientationEntry(big, value), 1)) + kScan;
      EXPECT_EQ(JpegExifOrientation(jpeg), value) << big << " " << value;
    }
  }
  // After another tag.
  const std::string jpeg =
      kStart + Segment(0xE1, Exif(false, kMakeEntry + OrientationEntry(false, 6), 2)) + kScan;
  // The orientation is the second entry, at 8 + 2 + 12 in the block, after the skipped make tag.
  EXPECT_EQ(JpegExifOrientation(jpeg), 6);
}

TEST(JpegExifOrientationTest, GivesZeroWithoutAValidTag) {
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"not a JPEG", "\x89PNG\r\n\x1a\n" + std::string(40, '\0')},
      {"no EXIF", kStart + kJfif + kScan},
      {"EXIF after the image data",
       kStart + kScan + Segment(0xE1, Exif(false, OrientationEntry(false, 6), 1))},
      {"other tags only", kStart + Segment(0xE1, Exif(false, kMakeEntry, 1)) + kScan},
      {"value 0", kStart + Segment(0xE1, Exif(false, OrientationEntry(false, 0), 1)) + kScan},
      {"value 9", kStart + Segment(0xE1, Exif(false, OrientationEntry(false, 9), 1)) + kScan},
      {"not a SHORT",
       kStart + Segment(0xE1, Exif(false, OrientationEntry(false, 6, 4), 1)) + kScan},
      {"more entries than bytes",
       kStart + Segment(0xE1, Exif(false, OrientationEntry(false, 6).substr(0, 8), 200)) + kScan},
      {"bad byte order", kStart + Segment(0xE1, "Exif" + std::string(2, '\0') + "XX*\0\x08\0\0\0") +
                             kScan},
      {"segment longer than the data",
       kStart + Segment(0xE1, Exif(false, OrientationEntry(false, 6), 1)).substr(0, 20)},
      {"IFD offset beyond the block",
       kStart + Segment(0xE1, std::string("Exif\0\0II*\0\xFF\xFF\xFF\x7F", 14)) + kScan},
  };
  // Cut-short cases cover three reads past the data: 200 entries backed by 8 bytes, a file cut at
  // 20 bytes so the segment length exceeds what is left, and an IFD offset near 2^31.
  for (const auto& c : cases) EXPECT_EQ(JpegExifOrientation(c.data), 0) << c.what;
}

}  // namespace
}  // namespace image_wimage
