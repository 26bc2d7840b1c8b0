/*
 * Checks esm_InFStream against files made in a fresh temporary directory per test: typed binary
 * reads over several 16384-byte windows, stepping back, seeking with clamping and overflow
 * refusal, the peek limit, parse errors that name file and line, slash normalisation, refusal of
 * missing, directory, FIFO and oversized files, and type recognition from extension or first
 * bytes. The fixture's file helper records every path it writes, so TearDown can unlink each one
 * before rmdir, which removes only an empty directory; tests that make a path themselves push it
 * onto files_ by hand. The last test writes every value type with writeValues and reads it back
 * with expectValues, through a file and through a memory stream, in text and in binary.
 */
#include "vision/zendrik_legacy/esm/InFStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/FileName.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutFStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

using ::testing::HasSubstr;

class InFStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable array,
    // and dir_ is taken from it only after the call succeeds.
    char pattern[] = "/tmp/esm_in_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }
  // Writes the bytes to a file of the test directory; returns its path.
  std::string file(const std::string& nameA, const std::string& bytesA) {
    std::string path = dir_ + "/" + nameA;
    // Binary mode writes the bytes unchanged, NULs and carriage returns included, and the
    // type-recognition cases depend on that.
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(bytesA.data(), 1, bytesA.size(), out);
    fclose(out);
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(InFStreamTest, ReadsEveryValueAcrossWindowsAndReportsTheShortOne) {
  std::string bytes;
  // Each int32 is appended in host byte order: 10000 values make 40000 bytes, and three extra
  // bytes make 40003. The reads therefore cross the window starts at 16384 and 32768, and the
  // final read finds only 3 of the 4 bytes it needs.
  for (int32 i = 0; i < 10000; ++i) bytes.append(reinterpret_cast<const char*>(&i), 4);
  bytes.append("\x01\x02\x03", 3);
  std::string path = file("values.bin", bytes);
  esm_InFStream in(path.c_str(), esm_IO_BINARY);
  EXPECT_EQ(in.length(), 40003);
  for (int32 i = 0; i < 10000; ++i) {
    int32 value = -1;
    in.read(value);
    ASSERT_EQ(value, i);
  }
  try {
    int32 value;
    in.read(value);
    FAIL();
  } catch (const ert_Error& error) {
    // The binary message carries no line number, because parseError adds one only for text
    // streams; it names the file because file() is set.
    EXPECT_EQ(std::string(error.msg()),
              "ert_Error esm_InStream parse error in file '" + path +
                  "':\nvoid esm_InStream::read( int32& int32A ): could not read binary value\n");
  }
}

TEST_F(InFStreamTest, StepsBackAcrossTheWindowStart) {
  std::string bytes;
  // 251 does not divide 16384, so a byte's value gives its offset modulo 251: the byte at 16384 is
  // 69 and the one before it is 68.
  for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>(i % 251));
  esm_InFStream in(file("steps.bin", bytes).c_str(), esm_IO_BINARY);
  EXPECT_EQ(in.seek(16384, 0), 16384);
  EXPECT_EQ(in.get(), 16384 % 251);
  // After get the position is 16385; two putBacks bring it to 16383, which lies before the window
  // start at 16384.
  in.putBack(0);
  in.putBack(0);
  EXPECT_EQ(in.tellg(), 16383);
  EXPECT_EQ(in.get(), 16383 % 251);
  uint8 block[20000];
  in.seek(100, 0);
  // The 20000 bytes from offset 100 end at 20100, beyond the 16384-byte window, so one read spans
  // two windows; the last byte is (100 + 19999) % 251.
  EXPECT_EQ(in.read(block, 1, sizeof(block)), 20000);
  EXPECT_EQ(block[19999], (100 + 19999) % 251);
  EXPECT_EQ(in.seek(-5, 2), 39995);
  // From 39995 only 5 bytes remain, so the read returns 5 and leaves the stream at its end, where
  // get yields 0 rather than raising.
  EXPECT_EQ(in.read(block, 1, 100), 5);
  EXPECT_TRUE(in._eof());
  EXPECT_EQ(in.get(), 0);
  EXPECT_EQ(in.seek(-100, 1), 39900);
  // 39900 - 100000 is negative, and seekTarget clamps it to 0.
  EXPECT_EQ(in.seek(-100000, 1), 0);
  // Positions beyond the int64 range are refused, not wrapped to 0.
  EXPECT_EQ(in.seek(INT64_MAX, 0), INT64_MAX);
  // From INT64_MAX a relative step of 1 overflows, and so does INT64_MAX added to the length
  // 40000. Both raise, and seeking to the end afterwards still reports 40000.
  EXPECT_THROW(in.seek(1, 1), ert_Error);
  EXPECT_THROW(in.seek(INT64_MAX, 2), ert_Error);
  EXPECT_EQ(in.seek(0, 2), 40000);
}

TEST_F(InFStreamTest, PeekIsLimitedToTheWindow) {
  esm_InFStream in(file("small.bin", std::string(100, 'p')).c_str(), esm_IO_BINARY);
  uint8 block[16385];
  // Only the file's 100 bytes come back, and the position stays at 0. A request for 16385 bytes
  // exceeds BUFFER_SIZE and is refused whatever the file holds.
  EXPECT_EQ(in._peek(block, 16384), 100);
  EXPECT_EQ(in.tellg(), 0);
  try {
    in._peek(block, 16385);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error int64 esm_InFStream::_peek( void* bufA, int64 sizeA ): sizeA '16385' is "
                 "larger than buffer size '16384'");
  }
}

TEST_F(InFStreamTest, TextErrorsNameFileAndLine) {
  std::string path = file("graph.txt", "one\ntwo\n  xyz (\n");
  esm_InFStream in(path.c_str(), esm_IO_AUTO);
  EXPECT_EQ(in.ioType(), esm_IO_ASCII);
  EXPECT_TRUE(in.take("one"));
  EXPECT_TRUE(in.take("two"));
  try {
    // take skips the leading spaces, fails at 'x' and restores the bytes, so the message quotes
    // the rest of the line from 'xyz'. The line is 3 because two newlines were read before it.
    in.check("(");
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_EQ(std::string(error.msg()), "ert_Error esm_InStream parse error in file '" + path +
                                            "', line 3:\nreading  'xyz ('\nexpected '('\n");
  }
  esm_InFStream end(file("end.txt", "abc").c_str(), esm_IO_ASCII);
  EXPECT_TRUE(end.take("abc"));
  int64 position = end.tellg();
  // At the end of the stream take has nothing to match, so it returns false without moving the
  // position.
  EXPECT_FALSE(end.take("d"));
  EXPECT_EQ(end.tellg(), position);
}

TEST_F(InFStreamTest, NamesUseSlashesAndKeepTheirDirectory) {
  file("dos.txt", "x");
  // The name is given with a backslash before the file name; file() reports it with a slash, and
  // fileDir() reports the directory without a trailing separator.
  std::string dos = dir_ + "\\dos.txt";
  esm_InFStream in(dos.c_str(), esm_IO_AUTO);
  EXPECT_EQ(std::string(in.file()), dir_ + "/dos.txt");
  EXPECT_EQ(std::string(in.fileDir()), dir_);

  struct Case {
    const char* name;
    const char* dir;
  };
  // The expectations fix esm_directory's rules. A drive followed by a slash keeps the slash. A
  // drive followed by a backslash, or by nothing, keeps only the drive. A name with no directory
  // part, or with only a root slash, gives an empty string.
  const Case cases[] = {
      {"C:/x", "C:/"}, {"C:\\x", "C:"}, {"a/b/c", "a/b"}, {"a\\b", "a"},
      {"/file", ""},   {"file", ""},   {"D:file", "D:"}, {"C:/a/b", "C:/a"},
  };
  for (const Case& c : cases) EXPECT_STREQ(esm_directory(c.name).cStr(), c.dir) << c.name;
}

TEST_F(InFStreamTest, OpenErrors) {
  std::string missing = dir_ + "/missing";
  try {
    esm_InFStream in(missing.c_str(), esm_IO_AUTO);
    FAIL();
  } catch (const esm_NotFoundError& error) {
    // The message names the open overload by its ert_String signature and quotes the path in
    // parentheses.
    EXPECT_EQ(std::string(error.msg()),
              "esm_NotFoundError void esm_InFStream::open( const ert_String& fileA, esm_IOType "
              "ioTypeA ): (File '" + missing + "') File not found");
  }
  // A directory exists but is refused as an access error, not reported as missing.
  EXPECT_THROW(esm_InFStream(dir_.c_str(), esm_IO_AUTO), esm_AccessError);
  EXPECT_THROW(esm_inStreamOpen(missing.c_str(), esm_IO_AUTO), esm_NotFoundError);
  esm_InFStream closed;
  // A default-constructed stream is closed, so stepping back raises. An empty file opens as text,
  // yet stepping back from position 0 raises too.
  EXPECT_THROW(closed._putBack('x'), ert_Error);
  esm_InFStream empty(file("empty", "").c_str(), esm_IO_AUTO);
  EXPECT_EQ(empty.ioType(), esm_IO_ASCII);
  EXPECT_THROW(empty._putBack('x'), ert_Error);
}

// Only regular files within the size limit open; nothing of a refused file
// is read.
TEST_F(InFStreamTest, OpensOnlyRegularFilesWithinTheLimit) {
  std::string fifo = dir_ + "/fifo.emd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  files_.push_back(fifo);
  // A writer keeps a blocking open from waiting, so that it would succeed.
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // Bytes wait in the FIFO, so a read would find data; only the file-type check can refuse it.
  ASSERT_EQ(write(writer, "ebs_IntObj 1", 12), 12);
  std::string huge = file("huge.emd", "");
  // truncate makes a sparse file of 3 << 30 bytes, which the message reports as 3072 MiB against
  // the 256 MiB default.
  ASSERT_EQ(truncate(huge.c_str(), int64(3) << 30), 0);  // sparse
  std::string ten = file("ten.emd", "0123456789");
  const char* function = "void esm_InFStream::open( const ert_String& fileA, esm_IOType ioTypeA )";
  struct Case {
    std::string path;
    int64 maxBytes;
    std::string message;  // empty: opens
  };
  // A 10-byte file is refused under a limit of 9 and opens under a limit of 10, so a file exactly
  // at the limit is accepted.
  const Case cases[] = {
      {fifo, esm_InFStream::MAX_FILE_BYTES,
       std::string("esm_AccessError ") + function + ": cannot read " + fifo +
           ": not a regular file"},
      {huge, esm_InFStream::MAX_FILE_BYTES,
       std::string("esm_Error ") + function + ": " + huge +
           " is 3072 MiB, above the limit of 256 MiB for legacy files"},
      {ten, 9,
       std::string("esm_Error ") + function + ": " + ten +
           " is 10 bytes, above the limit of 9 bytes for legacy files"},
      {ten, 10, ""},
  };
  for (const Case& c : cases) {
    esm_InFStream in;
    try {
      in.open(c.path.c_str(), esm_IO_AUTO, c.maxBytes);
      EXPECT_EQ(c.message, "") << c.path;
      // Only the case that opens reaches this check, and its file holds 10 bytes.
      EXPECT_EQ(in.length(), 10);
    } catch (const ert_Error& error) {
      EXPECT_EQ(std::string(error.msg()), c.message);
      // A refused open leaves the stream closed.
      EXPECT_FALSE(in.open());
    }
  }
  // esm_inStreamOpen refuses the FIFO with the same exception type as a direct open.
  EXPECT_THROW(esm_inStreamOpen(fifo.c_str(), esm_IO_AUTO), esm_AccessError);
  close(writer);
}

TEST_F(InFStreamTest, RecognisesTheStreamType) {
  struct Case {
    const char* name;
    std::string bytes;
    esm_IOType type;
    bool oldHeader;
  };
  // A leading 0 byte makes the second byte the type (3 and 4 here). A leading 1, 2 or 3 marks an
  // old header and gives that value plus 2. BMP needs 'BM', at least 7 bytes and a zero sixth
  // byte, which f.dat lacks. TIFF needs 'II*' then a zero, or 'MM', a zero, then '*'. A known
  // extension, in any letter case, wins over the content. An unknown extension leaves the choice
  // to the content, and an empty file is text.
  const Case cases[] = {
      {"a.emd", std::string("\0\3\x0b\0\0\0", 6), esm_IO_BINARY, false},
      {"b.emd", std::string("\0\4\x0b\0\0\0", 6), esm_IO_BINARY2, false},
      {"c.emd", std::string("\1\0\0\0\0\0\0\0\x0b\0", 10), esm_IO_BINARY, true},
      {"d.emd", std::string("\3\0", 2), esm_IO_BINARY3, true},
      {"e.dat", std::string("BM\x36\0\x01\0\0\0", 8), esm_IO_BMP, false},
      {"f.dat", std::string("BM\x36\0\x01\x01\0\0", 8), esm_IO_ASCII, false},
      {"g.dat", std::string("II*\0\x08", 5), esm_IO_TIFF, false},
      {"h.dat", std::string("MM\0*\0", 5), esm_IO_TIFF, false},
      {"i.emd", "egp_SpatialGraph 1.01\n", esm_IO_ASCII, false},
      {"j.TIFF", std::string("\0\3", 2), esm_IO_TIFF, false},
      {"k.Pgm", "P5", esm_IO_PGM, false},
      {"l.extension", std::string("\0\3", 2), esm_IO_BINARY, false},
      {"m", "", esm_IO_ASCII, false},
  };
  for (const Case& c : cases) {
    esm_InFStream in(file(c.name, c.bytes).c_str(), esm_IO_AUTO);
    EXPECT_EQ(in.ioType(), c.type) << c.name;
    EXPECT_EQ(in.oldHeader(), c.oldHeader) << c.name;
    // Recognition only peeks, so the position stays at 0 and the first byte is still there to
    // read.
    EXPECT_EQ(in.tellg(), 0) << c.name;
    if (!c.bytes.empty()) {
      EXPECT_EQ(in.get(), static_cast<uint8>(c.bytes[0])) << c.name;
    }
    // Memory streams have no name: the content decides.
    if (c.bytes.empty() || c.type >= esm_IO_TIFF) continue;
    esm_InMemStream mem(c.bytes.data(), static_cast<int64>(c.bytes.size()), esm_IO_AUTO);
    EXPECT_EQ(mem.ioType(), c.type) << c.name;
  }
}

// Writes the same values to a stream; reads them back and compares.
void writeValues(esm_OutStream& outA) {
  // A text stream gets no header, so recognition falls back to text from its first byte.
  if (!outA.ascii()) {
    // A class header's first two bytes let the reader recognise the type.
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<uint8>(outA.ioType()));
  }
  outA.write(static_cast<uint8>(250));
  // The blanks separate text numbers; expectValues reads each one back with read(char), which
  // takes one raw byte in either mode.
  outA.write(' ');
  outA.write(static_cast<int8>(-100));
  outA.write(' ');
  outA.write(static_cast<uint16>(65000));
  outA.write(' ');
  outA.write(static_cast<int16>(-32000));
  outA.write(' ');
  outA.write(static_cast<uint32>(4000000000u));
  outA.write(' ');
  outA.write(static_cast<int32>(-2000000000));
  outA.write(' ');
  outA.write(-3000000000L);
  outA.write(' ');
  outA.write(static_cast<uint64>(18000000000000000000ULL));
  outA.write(' ');
  outA.write(static_cast<int64>(-9000000000000000000LL));
  outA.write(' ');
  outA.writeHex(static_cast<uint32>(0xCAFE));
  outA.write(' ');
  outA.write(-1.25f);
  outA.write(' ');
  outA.write(1234.5);
  outA.write(' ');
  outA.write(true);
  outA.write(' ');
  ert_TmplArr<float> arr;
  arr.size(2, false);
  arr[0] = 0.5f;
  arr[1] = -8.0f;
  esm_writeArr(outA, arr);
  esm_endl(outA);
}

void expectValues(esm_InStream& inA, esm_IOType typeA) {
  ASSERT_EQ(inA.ioType(), typeA);
  if (!inA.ascii()) {
    uint8 header[2];
    // The two header bytes written by writeValues are skipped before the values are read.
    ASSERT_EQ(inA.read(header, 1, 2), 2);
  }
  uint8 u8;
  int8 i8;
  uint16 u16;
  int16 i16;
  uint32 u32;
  int32 i32;
  long l;
  uint64 u64;
  int64 i64;
  uint32 hex;
  float f;
  double d;
  bool b;
  char blank;
  inA.read(u8);
  inA.read(blank);
  inA.read(i8);
  inA.read(blank);
  inA.read(u16);
  inA.read(blank);
  inA.read(i16);
  inA.read(blank);
  inA.read(u32);
  inA.read(blank);
  inA.read(i32);
  inA.read(blank);
  inA.read(l);
  inA.read(blank);
  inA.read(u64);
  inA.read(blank);
  inA.read(i64);
  inA.read(blank);
  inA.read(hex);
  inA.read(blank);
  inA.read(f);
  inA.read(blank);
  inA.read(d);
  inA.read(blank);
  inA.read(b);
  inA.read(blank);
  ert_TmplArr<float> arr;
  esm_readArr(inA, arr);
  EXPECT_EQ(u8, 250);
  EXPECT_EQ(i8, -100);
  EXPECT_EQ(u16, 65000);
  EXPECT_EQ(i16, -32000);
  EXPECT_EQ(u32, 4000000000u);
  EXPECT_EQ(i32, -2000000000);
  EXPECT_EQ(l, -3000000000L);
  EXPECT_EQ(u64, 18000000000000000000ULL);
  EXPECT_EQ(i64, -9000000000000000000LL);
  EXPECT_EQ(hex, 0xCAFEu);
  EXPECT_EQ(f, -1.25f);
  EXPECT_EQ(d, 1234.5);
  EXPECT_TRUE(b);
  ASSERT_EQ(arr.size(), 2);
  EXPECT_EQ(arr[0], 0.5f);
  EXPECT_EQ(arr[1], -8.0f);
  // The stream ends with the newline that esm_endl wrote, and nothing follows it.
  EXPECT_EQ(inA.get(), '\n');
  EXPECT_TRUE(inA._eof());
}

TEST_F(InFStreamTest, ValuesRoundTripThroughFilesAndMemory) {
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    std::string path = dir_ + "/values";
    // The same path serves both types and is listed twice, so TearDown's second unlink of it finds
    // nothing.
    files_.push_back(path);
    {
      esm_OutFStream out(path.c_str(), type);
      writeValues(out);
    }
    esm_InFStream in(path.c_str(), esm_IO_AUTO);
    expectValues(in, type);

    esm_OutMemStream memOut(type);
    writeValues(memOut);
    // memIn reads memOut's block in place, so memOut has to outlive it.
    esm_InMemStream memIn(memOut.memPtr(), memOut.size(), esm_IO_AUTO);
    expectValues(memIn, type);
  }
}

}  // namespace
