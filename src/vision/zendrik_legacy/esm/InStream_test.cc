/*
 * Exercises the legacy input stream over in-memory data: the text grammars for integers, floats
 * and booleans with their cut-to-width and int32 range rules, literal tests and the wording of
 * parse errors, line counting, delimited reads, binary short reads and raw blocks, seek clamping
 * in esm_InMemStream, and the array forms written by esm_writeArr and read back by esm_readArr.
 * The Text helper keeps each text alive for its memory stream and drains what is left, so each
 * case shows where a read stopped. Table cases tag every failure with their input.
 */
#include "vision/zendrik_legacy/esm/InStream.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

using ::testing::HasSubstr;

// A text stream over a copy of the text.
class Text {
 public:
  explicit Text(const std::string& textA, esm_IOType typeA = esm_IO_ASCII)
      : data_(textA), in_(data_.data(), static_cast<int64>(data_.size()), typeA) {}
  esm_InStream& in() { return in_; }
  // Drains with get, so the line counter moves too.
  std::string rest() {
    std::string rest;
    while (!in_._eof()) rest.push_back(static_cast<char>(in_.get()));
    return rest;
  }

 private:
  // Declared before in_ so the copy exists when in_ is built over its bytes.
  std::string data_;
  esm_InMemStream in_;
};

// Text integers take white space, "#" comments, a sign, hex with 0x or 0X and an exponent that may
// sit after a comment; 5e-1 truncates to 0. A failed read leaves the text, sign included, and
// yields 0. Control bytes, NUL and a lone high byte end the number and are consumed. The last case
// cuts to 64 bits: 99999999999999999999 - 5 × 2^64 = 7766279631452241919.
TEST(InStreamGrammarTest, Integers) {
  struct Case {
    std::string text;
    int64 value;
    const char* rest;
  };
  const Case cases[] = {
      {"  42 x", 42, " x"},
      {"0x1F", 31, ""},
      {"-0X1f,", -31, ","},
      {"1e3", 1000, ""},
      {"2E+2 y", 200, " y"},
      {"5e-1", 0, ""},
      {"7e # comment\n 2", 700, ""},
      {"# c1\n# c2\n-12", -12, ""},
      {"abc", 0, "abc"},
      {"-abc", 0, "-abc"},
      {"+5;", 5, ";"},
      {"12\x01z", 12, "z"},
      {std::string("3\0w", 3), 3, "w"},
      {"4\xc3!", 4, "!"},
      {"99999999999999999999", static_cast<int64>(7766279631452241919ULL), ""},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    int64 value = -1;
    text.in().read(value);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(text.rest(), c.rest) << c.text;
  }
}

// Narrow targets keep the low bits: 300 - 256 = 44, 70000 - 65536 = 4464.
TEST(InStreamGrammarTest, IntegerWidthsAndSigns) {
  Text text("300 -1 -5 -7 70000 1e30");
  uint8 u8 = 1;
  int32 i32 = 0;
  uint32 u32 = 1;
  text.in().read(u8);
  EXPECT_EQ(u8, 44);  // 300 cut to 8 bits
  text.in().read(i32);
  EXPECT_EQ(i32, -1);
  // The minus stays unconsumed, so the next int32 read takes -5 as written, yet reports 5 here
  // because the minus was already consumed by the failed unsigned read.
  text.in().read(u32);  // a minus gives 0 and leaves the digits
  EXPECT_EQ(u32, 0u);
  text.in().read(i32);
  EXPECT_EQ(i32, 5);
  unsigned long ul = 0;
  text.in().read(ul);  // read like a signed number
  EXPECT_EQ(ul, static_cast<unsigned long>(-7L));
  int16 i16 = 0;
  text.in().read(i16);
  EXPECT_EQ(i16, static_cast<int16>(70000 - 65536));
  int64 huge = 1;
  text.in().read(huge);  // 10^30 modulo 2^64
  EXPECT_EQ(static_cast<uint64>(huge), 1000000000000000000ULL * 1000000000000ULL);
}

// An int32 (every count and size) takes the numbers of its range only; a
// number beyond it, which cutting to 32 or 64 bits could turn into a small
// count, is a parse error.
TEST(InStreamGrammarTest, Int32NumbersBeyondItsRangeAreRefused) {
  struct Case {
    const char* text;
    bool accepted;
    int32 value;
  };
  // Accepted cases sit at the int32 limits or reach them through hex or an exponent; refused ones
  // would wrap to small values such as 2 or 1 if cut.
  const Case cases[] = {
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"0x7FFFFFFF", true, 2147483647},
      {"-0", true, 0},
      {"2e9", true, 2000000000},
      {"5e-1", true, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967298", false, 0},            // 2 when cut to 32 bits
      {"18446744073709551618", false, 0},  // 2 when cut to 64 bits
      {"-18446744073709551615", false, 0},  // 1 when cut to 64 bits
      {"0x100000002", false, 0},
      {"0x10000000000000002", false, 0},
      {"3e9", false, 0},
      {"1e64", false, 0},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    int32 value = 7;
    if (c.accepted) {
      text.in().read(value);
      EXPECT_EQ(value, c.value) << c.text;
      continue;
    }
    try {
      text.in().read(value);
      FAIL() << c.text;
    } catch (const ert_Error& error) {
      EXPECT_STREQ(error.msg(),
                   "ert_Error esm_InStream parse error in line 1:\nvoid esm_InStream::read( int32& "
                   "int32A ): number beyond the int32 range\n")
          << c.text;
    }
  }
}

TEST(InStreamGrammarTest, Floats) {
  struct Case {
    const char* text;
    double value;
    const char* rest;
  };
  // White space between the exponent mark and its digits is skipped ("1.5e 3"), but not between
  // the mantissa and the mark ("1.5 e3" stops at the blank). "inf" and "-nan" are not numbers: 0
  // results and nothing is consumed.
  const Case cases[] = {
      {"0x1F", 31.0, ""},
      {"-.5", -0.5, ""},
      {"1.5e 3", 1500.0, ""},
      {"1.5 e3", 1.5, " e3"},
      {"2.25E-2", 0.0225, ""},
      {"-3", -3.0, ""},
      {"0.3", 0.3, ""},
      {"1.23457e+06", 1234570.0, ""},
      {"inf", 0.0, "inf"},
      {"-nan", 0.0, "-nan"},
      {"7.", 7.0, ""},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    double value = -1;
    text.in().read(value);
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    EXPECT_EQ(text.rest(), c.rest) << c.text;
  }
  Text single("0.1");
  float f = 0;
  single.in().read(f);
  EXPECT_EQ(f, 0.1f);
  // Long runs of digits and exponents neither overflow nor loop.
  Text extreme("0." + std::string(500, '9') + " 1e999999999999 1e-999999999");
  double d = 0;
  extreme.in().read(d);
  EXPECT_DOUBLE_EQ(d, 1.0);
  extreme.in().read(d);
  EXPECT_TRUE(std::isinf(d));
  extreme.in().read(d);
  EXPECT_EQ(d, 0.0);
}

TEST(InStreamGrammarTest, Booleans) {
  // Six spellings are accepted; "maybe" raises esm_Error, not a parse error.
  Text text("1 0 true false TRUE FALSE maybe");
  std::vector<bool> values;
  for (int i = 0; i < 6; ++i) {
    bool value;
    text.in() >> value;
    values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<bool>{true, false, true, false, true, false}));
  bool value;
  try {
    text.in().read(value);
    FAIL();
  } catch (const esm_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "esm_Error bool esm_InStream::readBoolAscii( bool& boolA ): could not read boolean "
                 "from stream");
  }
}

TEST(InStreamGrammarTest, LiteralsMatchBlanksExactly) {
  struct Case {
    const char* text;
    bool taken;
  };
  // The literal's own blanks must appear exactly once; white space and comments before it are
  // skipped, and an empty text refuses.
  const Case cases[] = {
      {"size = 3", true}, {" # c\n\tsize =3", true}, {"size= 3", false},
      {"size  = 3", false}, {"siz", false}, {"", false},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    EXPECT_EQ(text.in().take("size ="), c.taken) << c.text;
  }
  Text text("  ab");
  EXPECT_TRUE(text.in().match("ab"));
  EXPECT_EQ(text.in().tellg(), 2);  // the skipped white space stays consumed
  EXPECT_TRUE(text.in().take("ab"));
  EXPECT_FALSE(text.in().take("ab"));
  // An empty or null literal always counts as taken.
  EXPECT_TRUE(text.in().take(""));
  EXPECT_TRUE(text.in().take(nullptr));
}

TEST(InStreamGrammarTest, CheckReportsTheRestOfTheLineAndTheLineNumber) {
  Text text("a\nb\nxyz\nnext");
  EXPECT_TRUE(text.in().take("a"));
  EXPECT_TRUE(text.in().take("b"));
  try {
    text.in().check("(");
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error esm_InStream parse error in line 3:\nreading  'xyz'\nexpected '('\n");
  }
  // Only the first 63 bytes of the rest of the line are quoted.
  Text long_line(std::string(100, 'q'));
  try {
    long_line.in().check("x");
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_THAT(error.msg(), HasSubstr("reading  '" + std::string(63, 'q') + "'\n"));
  }
  Text binary("zz", esm_IO_BINARY);
  try {
    binary.in().parseError("%s %i", "value", 5);
  } catch (const ert_Error& error) {
    // A binary stream reports no line number.
    EXPECT_STREQ(error.msg(), "ert_Error esm_InStream parse error:\nvalue 5\n");
  }
}

TEST(InStreamGrammarTest, LineCounterFollowsGetAndPutBack) {
  // Getting "\n" adds one line and putting it back removes it again.
  Text text("\nx");
  EXPECT_EQ(text.in().get(), '\n');
  EXPECT_EQ(text.in().lineCounter(), 1);
  text.in().putBack('\n');
  EXPECT_EQ(text.in().lineCounter(), 0);
  char c;
  text.in().read(c);  // a raw byte, nothing skipped
  EXPECT_EQ(c, '\n');
}

TEST(InStreamGrammarTest, DelimitedReads) {
  Text text("key = value; rest");
  char buffer[16];
  // peek stops at either delimiter and leaves the bytes; read stops before ';', which stays in the
  // stream.
  text.in().peek(buffer, sizeof(buffer), "=;");
  EXPECT_STREQ(buffer, "key ");
  text.in().read(buffer, sizeof(buffer), ';');
  EXPECT_STREQ(buffer, "key = value");
  // A size of 3 leaves room for 2 bytes and the NUL.
  text.in().read(buffer, 3, 'x');
  EXPECT_STREQ(buffer, "; ");
  text.in().read(buffer, 0, 'x');
  text.in().removeUntil("t");
  EXPECT_EQ(text.rest(), "t");
}

TEST(InStreamBinaryTest, ShortReadsAreParseErrors) {
  // Four bytes make the int32 7; the three left are too few for a second one.
  const uint8 bytes[] = {7, 0, 0, 0, 1, 2, 3};
  esm_InMemStream in(bytes, sizeof(bytes), esm_IO_BINARY);
  int32 value = 0;
  in.read(value);
  EXPECT_EQ(value, 7);
  try {
    in.read(value);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error esm_InStream parse error:\nvoid esm_InStream::read( int32& int32A ): could "
                 "not read binary value\n");
  }
  uint8 byte = 0;
  // The failed int32 read used up the last three bytes.
  EXPECT_THROW(in.read(byte), ert_Error);  // the data has ended
  bool flag;
  EXPECT_THROW(in.read(flag), ert_Error);
}

TEST(InStreamBinaryTest, RawBlocksRefuseImpossibleSizes) {
  const uint8 bytes[] = {1, 2, 3};
  esm_InMemStream in(bytes, sizeof(bytes), esm_IO_BINARY);
  uint8 target[3];
  // 2^62 × 8 overflows and a negative element size is refused: both read nothing. The peek leaves
  // the three bytes for the read, which returns 3 of the 5 asked for.
  EXPECT_EQ(in.read(target, 1LL << 62, 8), 0);
  EXPECT_EQ(in.read(target, -1, 2), 0);
  EXPECT_EQ(in.peek(target, 1, 3), 3);
  EXPECT_EQ(in.read(target, 1, 5), 3);
  EXPECT_EQ(in.bytesLeft(), 0);
}

TEST(InMemStreamTest, EmptyAndClosedStreams) {
  const uint8 byte = 9;
  // A zero-length block is at the end at once; a seek past the end succeeds with 0 bytes left.
  esm_InMemStream empty(&byte, 0, esm_IO_BINARY);
  EXPECT_TRUE(empty._eof());
  EXPECT_EQ(empty.get(), 0);
  EXPECT_EQ(empty.seek(5, 0), 5);
  EXPECT_EQ(empty.bytesLeft(), 0);
  // A default stream has no block: reading throws, and opening on a null block throws.
  esm_InMemStream closed;
  EXPECT_THROW(closed._get(), ert_Error);
  try {
    closed.open(nullptr, 0, esm_IO_BINARY);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error bool esm_InMemStream::open( const void* blockA, int64 sizeA, esm_IOType "
                 "ioTypeA  ): blockA is NULL");
  }
}

TEST(InMemStreamTest, SeeksBeyondTheInt64RangeAreRefused) {
  const uint8 bytes[10] = {};
  esm_InMemStream in(bytes, sizeof(bytes), esm_IO_BINARY);
  // Seeking to INT64_MAX is allowed; seeking 10 further overflows, throws and keeps the position.
  EXPECT_EQ(in.seek(INT64_MAX, 0), INT64_MAX);
  EXPECT_THROW(in.seek(10, 1), ert_Error);
  EXPECT_EQ(in.tellg(), INT64_MAX);
  EXPECT_EQ(in.seek(INT64_MIN, 1), 0);  // INT64_MAX + INT64_MIN = -1, clamped
  try {
    in.seek(INT64_MAX - 5, 2);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error int64 esm_InMemStream::seek( int64 offsetA, int32 whenceA ): position "
                 "beyond the int64 range");
  }
  // From the end 10: 10 - 4 = 6; 10 + INT64_MIN clamps to 0.
  EXPECT_EQ(in.seek(-4, 2), 6);
  EXPECT_EQ(in.seek(INT64_MIN, 2), 0);
  EXPECT_EQ(in.seek(3, 7), 0);  // another whence moves nothing
}

TEST(ArrayFormTest, TextForms) {
  struct Case {
    const char* text;
    std::vector<int32> values;
  };
  // The size prefix is optional, commas are optional and may trail, and comments may sit between
  // the parts. The array starts with 5 elements to show the read replaces its size.
  const Case cases[] = {
      {"size = 3 ( 4, 5, 6 )", {4, 5, 6}},
      {"size = 0 (  )", {}},
      {"(  )", {}},
      {"( 1 2 3 )", {1, 2, 3}},
      {"( 1, 2, )", {1, 2}},
      {"size = 2 # two\n ( 8 ,\n 9 )", {8, 9}},
  };
  for (const Case& c : cases) {
    Text text(c.text);
    ert_TmplArr<int32> arr;
    arr.size(5, false);
    esm_readArr(text.in(), arr);
    ASSERT_EQ(arr.size(), static_cast<int32>(c.values.size())) << c.text;
    for (int32 i = 0; i < arr.size(); ++i) EXPECT_EQ(arr[i], c.values[i]) << c.text;
  }
}

TEST(ArrayFormTest, MalformedAndAbsurdInputIsAParseError) {
  // A count that disagrees with the items, exceeds the data left, is negative or lies beyond the
  // int32 range, a non-number item, a missing ')' and the wrong brackets all fail.
  const char* const texts[] = {
      "size = 3 ( 4, 5 )", "size = 2000000000 ( 1 )", "size = -1 ( )", "( 1, x )",
      "( 1, 2", "size =3 [ 1, 2, 3 ]", "size = 4294967298 ( 1, 2 )",
  };
  for (const char* t : texts) {
    Text text(t);
    ert_TmplArr<int32> arr;
    EXPECT_THROW(esm_readArr(text.in(), arr), ert_Error) << t;
  }
  // The binary count 0x7fffffff far exceeds the 4 bytes that follow.
  const uint8 huge[] = {0xff, 0xff, 0xff, 0x7f, 1, 2, 3, 4};
  esm_InMemStream in(huge, sizeof(huge), esm_IO_BINARY);
  ert_TmplArr<float> arr;
  EXPECT_THROW(esm_readArr(in, arr), ert_Error);
}

// Characters, blanks and commas among them, in both encodings; in binary
// the count and the raw bytes.
TEST(ArrayFormTest, CharactersReadBack) {
  const std::string text = "a ,)#z";
  ert_TmplArr<char> arr;
  arr.size(static_cast<int32>(text.size()), false);
  std::copy(text.begin(), text.end(), arr.arrPtr());
  for (const esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    esm_writeArr(out, arr);
    const std::string written(static_cast<const char*>(out.memPtr()), out.size());
    // In text every character is followed by a comma, so blanks, commas, ')' and '#' survive;
    // binary writes a four-byte count 6 and the raw bytes.
    EXPECT_EQ(written, type == esm_IO_ASCII ? "size = 6 ( a,  , ,, ), #, z )"
                                            : std::string("\x06\0\0\0a ,)#z", 10));
    esm_InMemStream in(out.memPtr(), out.size(), type);
    ert_TmplArr<char> back;
    esm_readArr(in, back);
    EXPECT_EQ(std::string(back.arrPtr(), back.size()), text) << written;
  }
  // Without a size, blanks between characters are skipped, giving "xy".
  Text open("( x y )");
  ert_TmplArr<char> back;
  esm_readArr(open.in(), back);
  EXPECT_EQ(std::string(back.arrPtr(), back.size()), "xy");
}

TEST(ArrayFormTest, WrittenFormsReadBack) {
  ert_TmplArr<int32> arr;
  arr.size(3, false);
  arr[0] = 4;
  arr[1] = 5;
  arr[2] = 6;
  esm_OutMemStream text(esm_IO_ASCII);
  esm_writeArr(text, arr);
  EXPECT_EQ(std::string(static_cast<const char*>(text.memPtr()), text.size()), "size = 3 ( 4, 5, 6 )");
  ert_TmplArr<int32> empty;
  esm_OutMemStream none(esm_IO_ASCII);
  esm_writeArr(none, empty);
  // An empty array still writes its size and both parentheses.
  EXPECT_EQ(std::string(static_cast<const char*>(none.memPtr()), none.size()), "size = 0 (  )");

  esm_OutMemStream binary(esm_IO_BINARY);
  esm_writeArr(binary, arr);
  // Binary writes the count and each element as four little-endian bytes.
  EXPECT_EQ(std::string(static_cast<const char*>(binary.memPtr()), binary.size()),
            std::string("\x03\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0", 16));
  esm_InMemStream in(binary.memPtr(), binary.size(), esm_IO_BINARY);
  ert_TmplArr<int32> back;
  esm_readArr(in, back);
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(back[2], 6);
}

}  // namespace
