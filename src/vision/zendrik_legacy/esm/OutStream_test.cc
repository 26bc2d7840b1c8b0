/*
 * Tests the output streams against exact bytes. Memory streams cover text and binary forms, and
 * the growth and compaction of their blocks. File streams, in a temporary directory, cover
 * positioning, large buffered writes, open errors, file permissions and a device that refuses
 * writes. Memory streams are read back through bytesOf. File streams are read through the
 * fixture's contents only after they are closed or destroyed, so their buffered bytes have reached
 * the file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/OutFStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

using ::testing::HasSubstr;

// Reads memPtr() over size() bytes. memPtr() merges a stream's blocks into one (see
// OwnBlocksAreCompactedIntoOne), so the bytes come back in write order even after the stream grew
// past one block.
std::string bytesOf(esm_OutMemStream& outA) {
  return std::string(static_cast<const char*>(outA.memPtr()), static_cast<size_t>(outA.size()));
}

TEST(OutStreamTest, TextIndentationStartsEveryLineThatIsNotEmpty) {
  esm_OutMemStream out(esm_IO_ASCII);
  // Two levels of indentation: each non-empty line starts with two tabs, the empty line between a
  // and b gets none, and after esm_uind the line begun by esm_endl starts with one.
  esm_ind(esm_ind(out));
  out.write("a\n\nb");
  esm_uind(out);
  esm_endl(out);
  out.write('c');
  EXPECT_EQ(bytesOf(out), "\t\ta\n\n\t\tb\n\tc");
}

TEST(OutStreamTest, TextForms) {
  esm_OutMemStream out(esm_IO_ASCII);
  out.write(static_cast<uint8>(200));
  out.write(' ');
  out.write(static_cast<int8>(-5));
  out.write(' ');
  out.write(static_cast<int16>(-300));
  out.write(' ');
  out.write(static_cast<uint32>(4000000000u));
  out.write(' ');
  out.write(static_cast<int64>(-9000000000LL));
  out.write(' ');
  // Hex is upper case with a 0X prefix; the 32-bit value keeps its four digits while the 64-bit
  // one is padded to sixteen.
  out.writeHex(static_cast<uint32>(0xBEEF));
  out.write(' ');
  out.writeHex(static_cast<uint64>(0x123456789ULL));
  out.write(' ');
  // 0.1f prints as 0.1 and 1234567.0 as 1.23457e+06, six significant digits; booleans print as
  // words with no separator.
  out.write(0.1f);
  out.write(' ');
  out.write(1234567.0);
  out.write(' ');
  out.write(true);
  out.write(false);
  EXPECT_EQ(bytesOf(out),
            "200 -5 -300 4000000000 -9000000000 0XBEEF 0X0000000123456789 0.1 1.23457e+06 truefalse");
}

TEST(OutStreamTest, BinaryFormsAreHostBytes) {
  esm_OutMemStream out(esm_IO_BINARY);
  out.write(static_cast<int32>(7));
  out.write(true);
  out.write(static_cast<int16>(-2));
  out.write(1.0f);
  out.write('x');
  esm_endl(out);
  esm_ends(out);
  // The expected bytes assume a little-endian host: 4 for the int32, 1 for the bool, 2 for -2 (fe
  // ff), 4 for 1.0f, then x, esm_endl's newline with no indentation and esm_ends's zero byte, 14
  // in all.
  const std::string expected("\x07\x00\x00\x00\x01\xfe\xff\x00\x00\x80\x3f" "x\n\x00", 14);
  EXPECT_EQ(bytesOf(out), expected);

  esm_OutMemStream text(esm_IO_ASCII);
  text.write(static_cast<int32>(7));
  EXPECT_EQ(bytesOf(text), "7");
}

TEST(OutStreamTest, CallerBlockRefusesWritesBeyondItsEnd) {
  uint8 block[4];
  esm_OutMemStream out(block, sizeof(block), esm_IO_BINARY);
  // -1 fills all four bytes of the caller's block, so any further byte, by write or by put, is out
  // of bounds.
  out.write(static_cast<int32>(-1));
  EXPECT_EQ(out.size(), 4);
  EXPECT_THROW(out.write(static_cast<int32>(1)), esm_BoundsError);
  EXPECT_THROW(out.put(1), esm_BoundsError);
  EXPECT_THROW(out.seekp(0, 0), ert_NotImplementedError);

  // A null block with a nonzero size is refused at construction. With size 0 it gives a stream
  // that counts as closed, whose writes raise ert_Error naming _write.
  EXPECT_THROW(esm_OutMemStream(nullptr, 4, esm_IO_BINARY), ert_Error);
  esm_OutMemStream closed(nullptr, 0, esm_IO_BINARY);
  try {
    closed.write(static_cast<int32>(1));
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error int64 esm_OutMemStream::_write( const void* bufA, int64 sizeA ): stream is "
                 "closed");
  }
  EXPECT_THROW(closed.put(1), ert_Error);
}

TEST(OutStreamTest, OwnBlocksAreCompactedIntoOne) {
  esm_OutMemStream out(esm_IO_BINARY);
  EXPECT_EQ(out.blocks(), 0);
  std::string data;
  // Bytes i * 7 form a pattern in which a misplaced block boundary shows up as a mismatch.
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7));
  // The first write opens one block of 4096 bytes; the next 1000 bytes do not fit the 96 left, so
  // a second block follows.
  out._write(data.data(), 4000);
  EXPECT_EQ(out.blocks(), 1);
  out._write(data.data() + 4000, 1000);
  EXPECT_EQ(out.blocks(), 2);
  EXPECT_EQ(out.blockSize(0), 4096);
  EXPECT_EQ(out.size(), 5000);
  std::string copied(5000, 0);
  EXPECT_EQ(out.getData(reinterpret_cast<uint8*>(&copied[0]), 5000), 5000);
  EXPECT_EQ(copied, data);

  // memPtr merges the two blocks into one; size and content are unchanged, and later writes append
  // after byte 5000.
  EXPECT_EQ(std::string(static_cast<const char*>(out.memPtr()), 5000), data);
  EXPECT_EQ(out.blocks(), 1);
  EXPECT_EQ(out.size(), 5000);
  out.write('!');
  EXPECT_EQ(out.size(), 5001);
  EXPECT_EQ(bytesOf(out), data + "!");
  // The compacted block has room for what the old blocks held; beyond it a
  // new block follows.
  std::string more(8192 - 5001 + 10, 'm');
  // 5001 + 3201 = 8202 bytes exceed the compacted block's 8192 by 10, so exactly one new block is
  // added.
  out._write(more.data(), static_cast<int64>(more.size()));
  EXPECT_EQ(out.blocks(), 2);
  EXPECT_EQ(bytesOf(out), data + "!" + more);
}

TEST(OutStreamTest, WideTextNeedsTheLocaleMode) {
  esm_OutMemStream out(esm_IO_ASCII);
  // Without a wide-text mode an ASCII stream refuses wide strings. Under a UTF-8 locale with
  // ert_MBCS_LOCALE, U+00E9 is written as its two UTF-8 bytes C3 A9.
  EXPECT_THROW(out.write(L"x"), ert_NotImplementedError);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  out.mbcsType(ert_MBCS_LOCALE);
  out.write(L"\u00e9");
  EXPECT_EQ(bytesOf(out), "\xc3\xa9");
  // Restores the C locale so later tests in the process do not run under UTF-8.
  setlocale(LC_CTYPE, "C");
}

class OutFStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, giving each test its own new directory.
    char pattern[] = "/tmp/esm_out_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Only the file f is removed; rmdir fails if a test left anything else in the directory.
    unlink((dir_ + "/f").c_str());
    rmdir(dir_.c_str());
  }
  std::string contents(const std::string& path) {
    std::string data;
    FILE* file = fopen(path.c_str(), "rb");
    // A missing file reads as <missing>, which no expected content equals, so the comparison fails
    // rather than the helper.
    if (file == nullptr) return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
    fclose(file);
    return data;
  }
  std::string dir_;
};

TEST_F(OutFStreamTest, PositionsOnlyInBinaryStreams) {
  std::string path = dir_ + "/f";
  esm_OutFStream text(path.c_str(), esm_IO_ASCII);
  // Text streams have no positions: tell, length and seek all raise ert_NotImplementedError.
  EXPECT_THROW(text.tell(), ert_NotImplementedError);
  EXPECT_THROW(text.length(), ert_NotImplementedError);
  EXPECT_THROW(text.seek(0, 0), ert_NotImplementedError);
  text.close();

  esm_OutFStream out(path.c_str(), esm_IO_BINARY);
  out._write("0123456789", 10);
  // tell counts buffered bytes, so it is 10 both before and after sync.
  EXPECT_EQ(out.tell(), 10);
  out.sync();
  EXPECT_EQ(out.tell(), 10);
  // Seek type 0 counts from the start and 2 from the end. Overwriting at 2 keeps the length at 10,
  // seeking 0 from the end lands at 10, and 11 from the start is past the end.
  EXPECT_EQ(out.seek(2, 0), 2);
  out._write("ab", 2);
  EXPECT_EQ(out.length(), 10);
  EXPECT_EQ(out.seek(0, 2), 10);
  EXPECT_THROW(out.seek(11, 0), esm_BoundsError);
  out.close();
  EXPECT_EQ(contents(path), "01ab456789");

  // Reopened without truncation: known length 10, overwritten from the start.
  esm_OutFStream again;
  again.open(path.c_str(), esm_IO_BINARY, false);
  EXPECT_EQ(again.length(), 10);
  again._write("Z", 1);
  again.close();
  EXPECT_EQ(contents(path), "Z1ab456789");

  // Opening by name truncates: the old 10 bytes are gone, so after 3 bytes position 5 is out of
  // bounds.
  esm_OutFStream small(path.c_str(), esm_IO_BINARY);
  small._write("abc", 3);
  EXPECT_THROW(small.seek(5, 0), esm_BoundsError);
}

TEST_F(OutFStreamTest, LargeWritesPassTheBufferInOrder) {
  std::string path = dir_ + "/f";
  std::string data;
  for (int i = 0; i < 50000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  {
    esm_OutFStream out(path.c_str(), esm_IO_BINARY);
    // The byte before the large write is still buffered and must reach the file ahead of the 50000
    // bytes. Destroying the stream at the end of the block flushes the closing >.
    out.write('<');
    out._write(data.data(), static_cast<int64>(data.size()));
    out.write('>');
  }
  EXPECT_EQ(contents(path), "<" + data + ">");
}

TEST_F(OutFStreamTest, OpenErrorsNameTheFileAsPassed) {
  // A missing path written with backslashes; the error message must quote it exactly as passed.
  std::string missing = dir_ + "\\no\\such";
  try {
    esm_OutFStream out(missing.c_str(), esm_IO_BINARY);
    FAIL();
  } catch (const esm_NotFoundError& error) {
    EXPECT_EQ(std::string(error.msg()),
              "esm_NotFoundError void esm_OutFStream::open( const char* fileA, esm_IOType ioTypeA ): "
              "(File '" + missing + "') Path not found");
  }
  // A directory cannot be opened for writing and gives esm_AccessError; a stream that was never
  // opened refuses put.
  EXPECT_THROW(esm_OutFStream(dir_.c_str(), esm_IO_BINARY), esm_AccessError);
  esm_OutFStream closed;
  EXPECT_THROW(closed.put('x'), ert_Error);
}

TEST_F(OutFStreamTest, CreatesFilesReadableByTheOwnerOnly) {
  std::string path = dir_ + "/f";
  { esm_OutFStream out(path.c_str(), esm_IO_BINARY); }
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the permission bits are compared: owner read and write, nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OutFStreamDeviceTest, AShortWriteIsReported) {
  int handle = ::open("/dev/full", O_WRONLY);
  if (handle == -1) GTEST_SKIP() << "no /dev/full";
  {
    // /dev/full accepts the open but fails every write. The int32 stays in the stream's buffer
    // until sync, which reports that the 4 bytes could not be written.
    esm_OutFStream out(handle, esm_IO_BINARY);
    out.write(static_cast<int32>(1));
    try {
      out.sync();
      FAIL();
    } catch (const esm_Error& error) {
      EXPECT_THAT(error.msg(), HasSubstr("could not write 4 bytes"));
    }
  }
  ::close(handle);
}

}  // namespace
