/*
 * Tests the PGM reader and writer on temporary files: header parsing with comments and unusual
 * whitespace, each refusal message, and the empty-image and byte-budget checks. It also covers
 * decoding into caller memory, 16-bit byte order, round trips and the size arithmetic of
 * ValidatePGMSizes. MemoryFile supplies a rewound tmpfile holding the given bytes. Decode8 and
 * Decode16 turn the returned message into a string that is empty on success, so the expectations
 * compare text directly.
 */
#include "image/wimage/pgm_io.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/wimage_io_impl.h"

namespace image_wimage {
namespace {

// A temporary file holding `bytes`.
class MemoryFile {
 public:
  // The bytes are written and the file rewound. A tmpfile is removed by stdio when the destructor
  // closes it.
  explicit MemoryFile(const std::string& bytes) : file_(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::rewind(file_);
  }
  ~MemoryFile() { std::fclose(file_); }
  std::FILE* get() { return file_; }

 private:
  std::FILE* file_;
};

std::string Decode8(const std::string& bytes, WImageBufferC<unsigned char, 1>* image) {
  MemoryFile file(bytes);
  const char* error = DecodePGM(file.get(), image);
  return error == nullptr ? "" : error;
}

std::string Decode16(const std::string& bytes, WImageBufferC<unsigned short, 1>* image) {
  MemoryFile file(bytes);
  const char* error = DecodePGM(file.get(), image);
  return error == nullptr ? "" : error;
}

std::string FileBytes(std::FILE* file) {
  std::rewind(file);
  std::string bytes;
  // Reads to EOF and leaves the file there. Decoders that read the file afterwards still work,
  // because ReadHeader seeks on its own.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

TEST(PgmTest, HeadersAndComments) {
  // Four distinct samples, so Row(0)[0] being 1 shows the pixels start right after the header's
  // single closing whitespace.
  const std::string samples("\x01\x02\x03\x04", 4);
  struct Case {
    std::string header;
    int width;
    int height;
  };
  // Tab, carriage return and doubled spaces all separate tokens, and "+2" is accepted.
  const Case cases[] = {
      {"P5 2 2 255\n", 2, 2},
      {"P5\n# a comment line\n2 2 255\n", 2, 2},
      {"P5\t2\r2  255 ", 2, 2},
      {"P5 2#x\n5 1 255\n", 25, 1},  // a comment inside a number
      {"P5 +2 2 200\n", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    WImageBufferC<unsigned char, 1> image;
    // The 25 padding bytes give the 25 x 1 case its 25 samples (4 + 25 = 29). For the 2 x 2 cases
    // they are just trailing bytes.
    ASSERT_EQ(Decode8(c.header + samples + std::string(25, 'x'), &image), "");
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(image.Row(0)[0], 1);
  }
  WImageBufferC<unsigned char, 1> image;
  ASSERT_EQ(Decode8("P5 2 2 255\n" + samples, &image), "");
  // Row(1)[1] is the fourth sample in row-major order, so it is 4.
  EXPECT_EQ(image.Row(1)[1], 4);

  int w, h, max;
  const char* text = "P5 3 1 255 abc";
  // The separating space is at index 10, so the samples start at index 11.
  EXPECT_EQ(DecodePGMHeader(text, &w, &h, &max), text + 11);
  EXPECT_EQ(DecodePGMHeader("P5 3 1 255", &w, &h, &max), nullptr);
  EXPECT_EQ(DecodePGMHeader("P5 3 1", &w, &h, &max), nullptr);
  EXPECT_EQ(DecodePGMHeader("P5 3 x1 255 ", &w, &h, &max), nullptr);
  // 99999999999 does not fit an int, so the header is refused.
  EXPECT_EQ(DecodePGMHeader("P5 99999999999 1 255 ", &w, &h, &max), nullptr);
}

TEST(PgmTest, Refusals) {
  struct Case {
    std::string bytes;
    const char* error;
  };
  // The cases: "P2" (ASCII) is not read. "123" makes the file 11 + 3 = 14 bytes against the 15
  // needed. "-2" and 70000 x 70000 (4.9 x 10^9 bytes) fail the size check. The 5000 spaces push
  // the numbers past the 4097-byte buffer.
  const Case cases[] = {
      {"P2 2 2 255\n1 2 3 4\n", "Bad header or longer than max supported 4K bytes"},
      {"P5 2 2 255", "Bad header or longer than max supported 4K bytes"},
      {"P5 2 2 1023\n12345678", "Not 8-bit image"},
      {"P5 2 2 255\n123", "Invalid header"},
      {"P5 -2 2 255\n1234", "Invalid header"},
      {"P5 70000 70000 255\n1234", "Invalid header"},
      {"", "Unable to read header"},
      {"P5 " + std::string(5000, ' ') + "1 1 255\nx",
       "Bad header or longer than max supported 4K bytes"},
  };
  for (const Case& c : cases) {
    WImageBufferC<unsigned char, 1> image;
    EXPECT_EQ(Decode8(c.bytes, &image), c.error) << c.bytes.substr(0, 20);
  }
  WImageBufferC<unsigned short, 1> wide;
  // The 16-bit decoder needs a maximum from 256 to 65535, so both 255 and 65536 fail.
  EXPECT_EQ(Decode16("P5 2 2 255\n12345678", &wide), "Pixel range is not [256 65535]");
  EXPECT_EQ(Decode16("P5 2 2 65536\n12345678", &wide), "Pixel range is not [256 65535]");
}

// Images without pixels are refused at the header (zero columns by 765
// million rows would cost that many empty rows), as are images above the
// byte budget, before any row is read.
TEST(PgmTest, EmptyAndOverBudgetImages) {
  // Each header has a zero width, height or maximum value.
  const std::string cases[] = {"P5\n0 765655659\n\n6 ", "P5 2 0 255\n", "P5 2 2 0\n1234"};
  for (const std::string& bytes : cases) {
    WImageBufferC<unsigned char, 1> image;
    EXPECT_EQ(Decode8(bytes, &image), "Invalid header") << bytes;
  }
  WImageBufferC<unsigned short, 1> wide;
  EXPECT_EQ(Decode16("P5\n0 765655659\n\n600 ", &wide), "Invalid header");

  // The flag is global, so it is saved here and restored below.
  const int64_t saved = FLAGS_max_image_bytes;
  // Both images need 8 bytes: 4 x 2 x 1 and 2 x 2 x 2. A cap of 7 refuses them and a cap of 8
  // admits them, so the cap is inclusive.
  FLAGS_max_image_bytes = 7;
  WImageBufferC<unsigned char, 1> image;
  EXPECT_EQ(Decode8("P5 4 2 255\n12345678", &image), "Memory allocation failure");
  EXPECT_EQ(Decode16("P5 2 2 600\n12345678", &wide), "Memory allocation failure");
  FLAGS_max_image_bytes = 8;
  EXPECT_EQ(Decode8("P5 4 2 255\n12345678", &image), "");
  EXPECT_EQ(Decode16("P5 2 2 600\n12345678", &wide), "");
  FLAGS_max_image_bytes = saved;

  // Into the caller's memory, rows where it puts them.
  MemoryFile file("P5 3 2 255\nabcdef");
  std::string memory(10, '.');
  // A row_step of 5 leaves two untouched bytes after each 3-byte row.
  const auto destination = [&](int width, int height, int* row_step) {
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    *row_step = 5;
    return reinterpret_cast<unsigned char*>(memory.data());
  };
  ASSERT_EQ(DecodePGMInto(file.get(), destination), nullptr);
  EXPECT_EQ(memory, "abc..def..");
}

TEST(PgmTest, SixteenBitSamplesKeepTheirStoredValues) {
  WImageBufferC<unsigned short, 1> image;
  // The header "P5 2 1 1023\n" is 12 bytes plus 4 sample bytes, 16 in all. 0x03FF is 1023.
  ASSERT_EQ(Decode16(std::string("P5 2 1 1023\n\x03\xFF\x01\x02", 16), &image), "");
  EXPECT_EQ(image.Row(0)[0], 1023);
  EXPECT_EQ(image.Row(0)[1], 0x0102);
}

TEST(PgmTest, WriteAndReadBack) {
  WImageBufferC<unsigned char, 1> narrow;
  narrow.Allocate(3, 2);
  for (int i = 0; i < 6; ++i) narrow.ImageData()[i] = static_cast<unsigned char>(i * 50);
  std::FILE* file = std::tmpfile();
  ASSERT_EQ(EncodePGM(narrow, file), nullptr);
  // The samples i * 50 are 0, 50, 100, 150, 200 and 250, and the file is 11 header bytes plus 6
  // samples.
  EXPECT_EQ(FileBytes(file), std::string("P5\n3 2\n255\n\x00\x32\x64\x96\xC8\xFA", 17));
  WImageBufferC<unsigned char, 1> narrow_back;
  // FileBytes left the file at EOF. The decoder measures and seeks the file itself, so no rewind
  // is needed.
  ASSERT_EQ(DecodePGM(file, &narrow_back), nullptr);
  EXPECT_EQ(narrow_back.Row(1)[2], 250);
  std::fclose(file);

  WImageBufferC<unsigned short, 1> wide;
  wide.Allocate(2, 2);
  const unsigned short values[4] = {0x0102, 0xFFFE, 0, 0x8000};
  std::copy(values, values + 4, wide.ImageData());
  file = std::tmpfile();
  ASSERT_EQ(EncodePGM(wide, file), nullptr);
  // The 13-byte header plus 8 sample bytes, each sample high byte first.
  EXPECT_EQ(FileBytes(file),
            std::string("P5\n2 2\n65535\n\x01\x02\xFF\xFE\x00\x00\x80\x00", 21));
  WImageBufferC<unsigned short, 1> wide_back;
  ASSERT_EQ(DecodePGM(file, &wide_back), nullptr);
  EXPECT_EQ(std::vector<unsigned short>(wide_back.ImageData(), wide_back.ImageData() + 4),
            std::vector<unsigned short>(values, values + 4));
  std::fclose(file);
}

TEST(PgmTest, ValidateSizes) {
  int row = 0;
  // A row of 3 x 2 = 6 bytes, and data of 12 after a 10-byte header, need 22 bytes.
  EXPECT_TRUE(ValidatePGMSizes(3, 2, 2, 10, 22, &row));
  EXPECT_EQ(row, 6);
  EXPECT_FALSE(ValidatePGMSizes(3, 2, 2, 10, 21, &row));
  // A row of 2^30 x 2 = 2^31 bytes is not below INT_MAX.
  EXPECT_FALSE(ValidatePGMSizes(1073741824, 1, 2, 10, ~0ul, &row));
  // The row of 65536 bytes fits, but 2^32 bytes of data do not.
  EXPECT_FALSE(ValidatePGMSizes(65536, 65536, 1, 10, ~0ul, &row));
  // The header alone is under INT_MAX, but the header plus 100 data bytes is not.
  EXPECT_FALSE(ValidatePGMSizes(10, 10, 1, 2147483600, ~0ul, &row));
}

}  // namespace
}  // namespace image_wimage
