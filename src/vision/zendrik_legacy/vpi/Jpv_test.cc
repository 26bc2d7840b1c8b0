// The Jpv image codec: streams worked out by hand, the ellipse of coarser
// steps, block borders, records and the refusal of corrupt streams.
#include "vision/zendrik_legacy/vpi/Jpv.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/Codec.h"

namespace {

// Copies the bytes into ints so a failing EXPECT_EQ prints readable numbers and can be compared
// with brace lists.
std::vector<int> jpvValues(const ebs_ByteArr& arrA) {
  std::vector<int> values;
  for (int32 i = 0; i < arrA.size(); ++i) values.push_back(arrA[i]);
  return values;
}

// Keeps only the low 8 bits of each value, so callers give bytes in 0 .. 255.
ebs_ByteArr jpvBytes(const std::vector<int>& valuesA) {
  ebs_ByteArr arr;
  for (int value : valuesA) arr.add(static_cast<uint8>(value));
  return arr;
}

eim_ByteImage uniformImage(int32 widthA, int32 heightA, uint8 valueA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  image.init(valueA);
  return image;
}

// A smooth picture with some texture.
eim_ByteImage texturedImage(int32 widthA, int32 heightA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      image.pixels()[y * widthA + x] = static_cast<uint8>(60 + 3 * x + 2 * y + ((x * y) % 7) * 4);
    }
  }
  return image;
}

// Walks aA's pixels and reads bA at the same index, so both images must have the same size; two
// empty images give 0.
int32 maxDifference(const eim_ByteImage& aA, const eim_ByteImage& bA) {
  int32 worst = 0;
  for (int32 i = 0; i < aA.size(); ++i) {
    worst = std::max(worst, std::abs(aA.pixels()[i] - bA.pixels()[i]));
  }
  return worst;
}

class VpiJpvTest : public testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite runs.
  static void SetUpTestSuite() { vpi_init(); }
};

TEST_F(VpiJpvTest, StepTablesFollowTheFrequency) {
  vpi_JpvParam param;
  ebs_IntArr steps;
  ebs_IntArr inverse;
  param.createTbl(steps);
  param.createInvTbl(inverse);
  // The default settings are floor 10, factor 7 and base 40, so the DC step is round(10 + 40) =
  // 50.
  ASSERT_EQ(steps.size(), 64);
  EXPECT_EQ(steps[0], 50);
  // 7 (u + v) + 10: 17 for u + v = 1 up to 108 for 14.
  EXPECT_EQ(steps[1], 17);
  EXPECT_EQ(steps[8], 17);
  EXPECT_EQ(steps[9], 24);
  EXPECT_EQ(steps[2], 24);
  EXPECT_EQ(steps[63], 108);
  // The inverse steps truncate: 65536 / 50 = 1310.72 gives 1310, and 65536 / 108 = 606.8 gives
  // 606.
  EXPECT_EQ(inverse[0], 1310);
  EXPECT_EQ(inverse[63], 606);
  // Ties round to even: 0.5 · 1 + 10.5 = 11.
  param.factorE = 0.5f;
  param.floorE = 10.5f;
  param.createTbl(steps);
  EXPECT_EQ(steps[1], 11);
  EXPECT_EQ(steps[2], 12);
  // Scaling multiplies factor 7 and base 40 by 0.5 but leaves floor and radius as they were.
  vpi_JpvParam half = vpi_JpvParam() * 0.5f;
  EXPECT_EQ(half.floorE, 10.0f);
  EXPECT_EQ(half.factorE, 3.5f);
  EXPECT_EQ(half.baseE, 20.0f);
  EXPECT_EQ(half.radiusE, 100);
  param.floorE = 0;
  param.factorE = 0;
  // With floor and factor at 0, the DC step is still 40, so the first refused coefficient is 1,
  // whose step is 0.
  EXPECT_EQ(ebs_errorOf([&] { param.createTbl(steps); }),
            "ert_Error void vpi_JpvParam::createTbl( ebs_IntArr& tblA ) const:\n"
            "quantisation step 0 of coefficient 1 is not in 1 .. 2^31 - 1");
}

TEST_F(VpiJpvTest, RawStreamsAsWorkedOutByHand) {
  vpi_Jpv jpv;
  ebs_ByteArr raw;
  // DC 64 · (100 - 128) = -1792, quantised by 50 to -36: q[0] = 0x805C.
  jpv.rawEncode(uniformImage(8, 8, 100), raw);
  // The header holds 8 and 8 little-endian. 0x80 gives nH = 0, 0x7F gives nL = 1, and 0x5C is the
  // single low byte. Every AC value is the default 0x8080 and is cut.
  EXPECT_EQ(jpvValues(raw), (std::vector<int>{8, 0, 0, 0, 8, 0, 0, 0, 0x80, 0x7F, 0x5C}));
  eim_ByteImage back;
  // Dequantised, -36 · 50 / 64 = -28.125 lies within half a grey level of -28, so every pixel
  // returns to 100.
  jpv.rawDecode(raw, back);
  EXPECT_EQ(maxDifference(back, uniformImage(8, 8, 100)), 0);
  EXPECT_EQ(back.width(), 8);
  // Four blocks of residual 0.
  jpv.rawEncode(uniformImage(16, 16, 128), raw);
  EXPECT_EQ(jpvValues(raw), (std::vector<int>{16, 0, 0, 0, 16, 0, 0, 0, 0x80, 0x80, 0x80, 0x80,
                                              0x80, 0x80, 0x80, 0x80}));
  // The grey form is the Huffman stream of the raw stream.
  ebs_ByteArr coded;
  jpv.encode(uniformImage(8, 8, 100), coded);
  EXPECT_EQ(jpvValues(vpi_huffmanDecode(coded)),
            jpvValues(vpi_huffmanDecode(
                vpi_huffmanEncode(jpvBytes({8, 0, 0, 0, 8, 0, 0, 0, 0x80, 0x7F, 0x5C})))));
  // One repeated pixel; empty images.
  jpv.encode(uniformImage(1, 1, 201), coded);
  jpv.decode(coded, back);
  EXPECT_EQ(back.width(), 1);
  EXPECT_EQ(back.pixels()[0], 201);
  // w = 0 gives a 0 x 3 image and w = 3 gives a 3 x 0 image; both keep their sizes through a round
  // trip.
  for (int32 w : {0, 3}) {
    jpv.encode(uniformImage(w, 3 - w, 0), coded);
    jpv.decode(coded, back);
    EXPECT_EQ(back.width(), w);
    EXPECT_EQ(back.height(), 3 - w);
  }
  // However long the other side, an image without rows or columns has no
  // blocks.
  for (int32 side : {0, 1}) {
    std::vector<int> stream(8, 0);
    // Bytes 0 and 3 (or 4 and 7) set one side to 0x0A00000C little-endian, while the other side
    // stays 0.
    stream[4 * side] = 0x0C;
    stream[4 * side + 3] = 0x0A;
    jpv.rawDecode(jpvBytes(stream), back);
    EXPECT_EQ(side == 0 ? back.width() : back.height(), 0x0A00000C);
    EXPECT_EQ(back.size(), 0);
    // The encoder writes the stored width and height even when there are no pixels, so the stream
    // comes back byte for byte.
    jpv.rawEncode(back, raw);
    EXPECT_EQ(jpvValues(raw), stream);
  }
}

TEST_F(VpiJpvTest, TexturedImagesComeBackClose) {
  vpi_Jpv jpv;
  ebs_ByteArr coded;
  eim_ByteImage back;
  // Width 10: the second block column repeats column 9.
  for (int32 size : {10, 37}) {
    // The sizes are 10 x 7 and 37 x 34, so the last block row and the last block column are
    // partial.
    eim_ByteImage image = texturedImage(size, size - 3);
    jpv.encode(image, coded);
    jpv.decode(coded, back);
    ASSERT_EQ(back.width(), size);
    ASSERT_EQ(back.height(), size - 3);
    EXPECT_LE(maxDifference(back, image), 16);
  }
  // decodeBlock writes the two columns of the last block only.
  eim_ByteImage image = texturedImage(10, 8);
  ebs_ByteArr code;
  // Block (1, 0) of a 10 x 8 image covers columns 8 and 9. Its code is decoded into a target
  // filled with 7, so any write outside those columns would show.
  jpv.encodeBlock(0, 0, image.pixels(), 1, 0, 10, 8, code);
  eim_ByteImage target = uniformImage(10, 8, 7);
  jpv.decodeBlock(0, 0, target.pixels(), 1, 0, 10, 8, code);
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) EXPECT_EQ(target.pixels()[y * 10 + x], 7);
    EXPECT_LE(std::abs(target.pixels()[y * 10 + 9] - image.pixels()[y * 10 + 9]), 16);
  }
}

TEST_F(VpiJpvTest, OuterBlocksGetCoarserStepsOutsideTheEllipse) {
  vpi_JpvParam coarse;
  // Radius 0 leaves only the centre block inside the ellipse, and outDownExp 1 doubles the AC
  // steps of all other blocks.
  coarse.radiusE = 0;
  coarse.outDownExpE = 1;
  vpi_Jpv plain;
  vpi_Jpv outer(coarse);
  ebs_ByteArr a;
  ebs_ByteArr b;
  // An 8 x 8 image: its block is the centre and keeps its steps.
  plain.rawEncode(texturedImage(8, 8), a);
  outer.rawEncode(texturedImage(8, 8), b);
  EXPECT_EQ(jpvValues(a), jpvValues(b));
  // 24 x 24: every block but the centre one is coded with doubled AC steps
  // (the DC step unchanged), predicted as usual.
  eim_ByteImage image = texturedImage(24, 24);
  outer.rawEncode(image, b);
  std::vector<int> expected = {24, 0, 0, 0, 24, 0, 0, 0};
  // Holds the upper DC of each block column. A missing neighbour counts as 0, so block (0, 0) is
  // predicted by (0 + 0 + 1) >> 1 = 0.
  int32 up[3] = {0, 0, 0};
  for (int32 by = 0; by < 3; ++by) {
    int32 left = 0;
    for (int32 bx = 0; bx < 3; ++bx) {
      ebs_ByteArr code;
      int32 shift = bx == 1 && by == 1 ? 0 : 1;
      left =
          plain.encodeBlock((left + up[bx] + 1) >> 1, shift, image.pixels(), bx, by, 24, 24, code);
      up[bx] = left;
      std::vector<int> bytes = jpvValues(code);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
  }
  EXPECT_EQ(jpvValues(b), expected);
  plain.rawEncode(image, a);
  EXPECT_LT(b.size(), a.size());
  eim_ByteImage back;
  outer.rawDecode(b, back);
  // The tolerance is looser than the 16 used with the plain codec, since eight of the nine blocks
  // use doubled AC steps.
  EXPECT_LE(maxDifference(back, image), 24);
}

TEST_F(VpiJpvTest, ChromaFormJoinsTheTwoPlanes) {
  eim_UVByteImage image;
  image.size(8, 8);
  // u at 100 gives the same raw stream as the grey test, and v at 128 gives residual 0.
  image.init(ebs_UVByte(100, 128));
  vpi_Jpv jpv;
  ebs_ByteArr coded;
  jpv.encode(image, coded);
  // The u stream's length 11 + 0x80808080, the u and the v raw streams.
  EXPECT_EQ(jpvValues(vpi_huffmanDecode(coded)),
            (std::vector<int>{0x8B, 0x80, 0x80, 0x80, 8, 0, 0, 0, 8, 0, 0,    0,   0x80,
                              0x7F, 0x5C, 8,    0,    0, 0, 8, 0, 0, 0, 0x80, 0x80}));
  eim_UVByteImage back;
  jpv.decode(coded, back);
  ASSERT_EQ(back.width(), 8);
  EXPECT_TRUE(back.pixels()[63] == ebs_UVByte(100, 128));
  // At 13 x 6, u grows along each row and v falls by one per row, and both planes have partial
  // blocks.
  image.size(13, 6);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] =
        ebs_UVByte(static_cast<uint8>(90 + i % 13), static_cast<uint8>(160 - i / 13));
  }
  jpv.encode(image, coded);
  jpv.decode(coded, back);
  ASSERT_EQ(back.width(), 13);
  ASSERT_EQ(back.height(), 6);
  for (int32 i = 0; i < image.size(); ++i) {
    EXPECT_LE(std::abs(back.pixels()[i].uE - image.pixels()[i].uE), 8);
    EXPECT_LE(std::abs(back.pixels()[i].vE - image.pixels()[i].vE), 8);
  }
}

TEST_F(VpiJpvTest, CorruptStreamsAndSettingsAreRefused) {
  vpi_Jpv jpv;
  const std::string rawDecode =
      "ert_Error void vpi_Jpv::rawDecode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) const:\n";
  struct Case {
    std::vector<int> raw;
    std::string error;
  };
  // Each stream fails a different check. The first header is too short. The second width is -1.
  // 32768 x 32768 needs 4096 · 4096 blocks of at least two bytes each. 65535² exceeds the int32
  // range. 0x7F asks for a low byte that is missing. 0xC1 and 0x3F each claim 65 of 64 values.
  // Block 1 of the 16 x 8 stream asks for a high byte past the end.
  const Case cases[] = {
      {{8, 0, 0, 0, 8, 0, 0}, "invalid header"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0, 0x80, 0x80},
       "image size -1 x 8 does not match the data"},
      // 2^15 x 2^15 pixels, but two bytes of blocks.
      {{0, 0x80, 0, 0, 0, 0x80, 0, 0, 0x80, 0x80},
       "image size 32768 x 32768 does not match the data"},
      {{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0x80},
       "image size 65535 x 65535 does not match the data"},
      {{8, 0, 0, 0, 8, 0, 0, 0, 0x80, 0x7F}, "corrupt code of block 0"},
      {{8, 0, 0, 0, 8, 0, 0, 0, 0xC1, 0x80}, "corrupt code of block 0"},
      {{8, 0, 0, 0, 8, 0, 0, 0, 0x80, 0x3F}, "corrupt code of block 0"},
      {{16, 0, 0, 0, 8, 0, 0, 0, 0x80, 0x80, 0x81, 0x80}, "corrupt code of block 1"},
  };
  for (const Case& c : cases) {
    eim_ByteImage image = uniformImage(2, 2, 9);
    EXPECT_EQ(ebs_errorOf([&] { jpv.rawDecode(jpvBytes(c.raw), image); }), rawDecode + c.error);
    // A refused stream leaves the target image as it was.
    EXPECT_EQ(image.width(), 2);
  }
  // The chroma form's u length must lie inside the stream.
  eim_UVByteImage chroma;
  // 0x90 less the 0x80808080 offset gives a u length of 16, but only 2 bytes follow.
  EXPECT_EQ(ebs_errorOf([&] {
              jpv.decode(vpi_huffmanEncode(jpvBytes({0x90, 0x80, 0x80, 0x80, 1, 2})), chroma);
            }),
            "ert_Error void vpi_Jpv::decode( const ebs_ByteArr& inA, eim_UVByteImage& imageA ) "
            "const:\ninvalid length of the u plane");
  // Steps below 1 and shifts beyond 31 are refused before any coding.
  vpi_JpvParam bad;
  // The DC step is round(-45 + 40) = -5, so coefficient 0 fails first; the message carries the
  // name of the encode method.
  bad.floorE = -45;
  ebs_ByteArr coded;
  EXPECT_EQ(ebs_errorOf([&] { vpi_Jpv(bad).encode(uniformImage(8, 8, 1), coded); }),
            "ert_Error void vpi_Jpv::encode( const eim_ByteImage& imageA, ebs_ByteArr& outA ) "
            "const:\nquantisation step -5 of coefficient 0 is not in 1 .. 2^31 - 1");
  bad = vpi_JpvParam();
  bad.outDownExpE = 32;
  EXPECT_NE(ebs_errorOf([&] {
              vpi_Jpv(bad).encode(uniformImage(8, 8, 1), coded);
            }).find("out down exp 32 is not in 0 .. 31"),
            std::string::npos);
  ebs_ByteArr code;
  eim_ByteImage image = uniformImage(8, 8, 1);
  EXPECT_NE(ebs_errorOf([&] {
              // An 8 x 8 image has only block (0, 0), so bx 1 lies outside it.
              jpv.encodeBlock(0, 0, image.pixels(), 1, 0, 8, 8, code);
            }).find("block (1, 0) with shift 0 is outside a 8 x 8 image"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // 0x81 asks for one high byte, which the two-byte code lacks.
              jpv.decodeBlock(0, 0, image.pixels(), 0, 0, 8, 8, jpvBytes({0x81, 0x80}));
            }).find("corrupt block code"),
            std::string::npos);
}

TEST_F(VpiJpvTest, RecordsOfParametersAndCodec) {
  vpi_JpvParam param;
  param.floorE = 12.5f;
  param.factorE = 3;
  param.baseE = 44;
  param.radiusE = 80;
  param.outDownExpE = 2;
  // The floats print in their shortest form, 12.5 and 3, and each label is padded after the equals
  // sign as shown.
  EXPECT_EQ(ebs_recordOf(param, esm_IO_ASCII),
            "vpi_JpvParam 1.00\nfloor =  12.5\nfactor = 3\nbase =   44\nradius = 80\n"
            "out down exp = 2\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(param);
  const vpi_JpvParam& read = dynamic_cast<const vpi_JpvParam&>(*back);
  EXPECT_EQ(read.floorE, 12.5f);
  EXPECT_EQ(read.outDownExpE, 2);
  // Binary typed by hand: header, version, three floats, two int32.
  vpi_JpvParam fromBinary;
  // 0x42D003 is the parameter class. The fields follow in the order floor, factor, base, radius,
  // out down exp, so factor reads 2 and out down exp reads 5.
  ebs_readRecord(fromBinary,
                 ebs_binaryHeader(0x42D003) + ebs_rawBytes(1.0f) + ebs_rawBytes(2.0f) +
                     ebs_rawBytes(3.0f) + ebs_rawBytes(int32{4}) + ebs_rawBytes(int32{5}),
                 esm_IO_BINARY);
  EXPECT_EQ(fromBinary.factorE, 2.0f);
  EXPECT_EQ(fromBinary.outDownExpE, 5);
  // A changed field label and a newer version are each refused with the quoted message.
  ebs_expectEditsRefused(
      param, {{"radius =", "radius:", "expected 'radius ='"}, {"1.00", "1.01", "newer"}});

  vpi_Jpv jpv(param);
  // The parameter record is nested after "param = " and is followed by one more newline.
  EXPECT_EQ(ebs_recordOf(jpv, esm_IO_ASCII),
            "vpi_Jpv 1.00\nparam = vpi_JpvParam 1.00\nfloor =  12.5\nfactor = 3\nbase =   44\n"
            "radius = 80\nout down exp = 2\n\n");
  back = ebs_expectRoundTrip(jpv);
  EXPECT_EQ(dynamic_cast<const vpi_Jpv&>(*back).param().baseE, 44.0f);
  // Codecs and parameter sets compare by class only.
  EXPECT_TRUE(jpv == vpi_Jpv());
  EXPECT_TRUE(param == vpi_JpvParam());
  // Objects of different classes compare unequal, and assigning one to the other raises the
  // conversion error.
  EXPECT_FALSE(jpv == param);
  EXPECT_EQ(ebs_errorOf([&] { jpv = param; }),
            "ert_Error ebs_Object& vpi_Jpv::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vpi_JpvParam&' into 'vpi_Jpv&'");
}

}  // namespace
