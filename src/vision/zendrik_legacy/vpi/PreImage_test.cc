// The vpi registry, the Jpv pre-image and its creator, and the pre-image
// self-test.
#include "vision/zendrik_legacy/vpi/PreImage.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/PreImageTest.h"

namespace {

// Grey ramp whose pixel i holds 70 + 2 · column + row. For width 21, pixel 22 is row 1, column 1
// and holds 73. For the largest picture built here, 40 x 30, the top value is 70 + 78 + 29 = 177,
// so the uint8 cast does not wrap.
eim_ByteImage preImageGrey(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<uint8>(70 + (i % widthA) * 2 + (i / widthA));
  }
  return image;
}

// Chroma ramp where u is 100 plus the column and v is 150 minus the row. Row 2, column 5 gives
// (105, 148). The ramps are smooth, so a plane stored at half scale can be widened back within the
// tolerance of 4 checked below.
eim_UVByteImage preImageChroma(int32 widthA, int32 heightA) {
  eim_UVByteImage image(widthA, heightA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] =
        ebs_UVByte(static_cast<uint8>(100 + (i % widthA)), static_cast<uint8>(150 - (i / widthA)));
  }
  return image;
}

// A pre-image class of its own: not one the creator fills.
class ForeignPreImage : public eim_PreImage {
 public:
  // Reports 0 x 0. It exists only to be a target that is not a vpi_JpvPreImage, which
  // createPreImage refuses with "incorrect preImageA".
  int32 width() const override { return 0; }
  int32 height() const override { return 0; }
};

// Prefix of every createPreImage error, so the refusal cases can compare whole messages.
const char* const kCreate =
    "ert_Error void vpi_JpvPreImageCreator::createPreImage( const eim_Image& imageA, "
    "eim_PreImage& preImageA ) const:\n";

class VpiPreImageTest : public testing::Test {
 protected:
  // Registers the vpi classes once for the suite, before any test calls vpi_create or reads a
  // record.
  static void SetUpTestSuite() { vpi_init(); }
};

TEST_F(VpiPreImageTest, RegistryCreatesTheCodecClassesAndRefusesTheRest) {
  // The vpi class table has eight rows, 0x42D000 to 0x42D007.
  EXPECT_EQ(vpi_numberOfClasses(), 8);
  const char* names[] = {"vpi_JpvParam", "vpi_Jpv", "vpi_JpvPreImage", "vpi_JpvPreImageCreator",
                         "vpi_PreImageTest"};
  // Rows 3 to 7 are creatable; names[index - 3] is the class name expected for each of them.
  for (uint32 index = 3; index <= 7; ++index) {
    ebs_ObjectPtr created;
    created.adopt(vpi_create(0x42D000 + index));
    EXPECT_EQ(created->pid().name(), std::string(names[index - 3]));
    EXPECT_EQ(created->pid().id(), 0x42D000 + index);
  }
  // Rows 1 and 2 are in the table but refused by name. An id past the table is refused with its
  // number in decimal.
  const std::string prefix = "ert_Error ebs_Object* vpi_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { vpi_create(0x42D001); }),
            prefix + "creation of class 'vpi_SclPreImage' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vpi_create(0x42D002); }),
            prefix + "creation of class 'vpi_SclPreImageCreator' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vpi_create(0x42D008); }),
            prefix + "cannot create class of type number '4378632' class is not registred");
}

TEST_F(VpiPreImageTest, GreyImagesKeepNoChroma) {
  vpi_JpvPreImageCreator creator;
  creator.uvScaleE = 2.0f;
  creator.yParamE.floorE = 6;
  vpi_JpvPreImage preImage;
  eim_ByteImage grey = preImageGrey(21, 13);
  // A grey input gives a pre-image with coded luminance and a graph but no chroma data.
  creator.createPreImage(grey, preImage);
  EXPECT_EQ(preImage.width(), 21);
  EXPECT_EQ(preImage.height(), 13);
  EXPECT_FALSE(preImage.hasUVByteImage());
  EXPECT_EQ(preImage.uvDataE.size(), 0);
  // With a creator scale of 2 the pre-image records 1. At the end of this test a creator scale of
  // 0.25 is recorded as given.
  EXPECT_EQ(preImage.uvScaleE, 1.0f);
  EXPECT_TRUE(preImage.hasGraph());
  // Without contrast normalisation the settings are the creator's.
  EXPECT_EQ(preImage.yParamE.floorE, 6.0f);
  // Factor 7 is the default of vpi_JpvParam (see the record in PreImageRecords). Only the floor
  // was changed on the creator.
  EXPECT_EQ(preImage.yParamE.factorE, 7.0f);
  // binarySize() must match the length of the actual binary record.
  EXPECT_EQ(preImage.binarySize(),
            static_cast<int32>(ebs_recordOf(preImage, esm_IO_BINARY).size()));
  eim_ByteImage back;
  preImage.getByteImage(back);
  ASSERT_EQ(back.width(), 21);
  // Each decoded grey pixel lies within 6 of the input.
  for (int32 i = 0; i < back.size(); ++i)
    EXPECT_LE(std::abs(back.pixels()[i] - grey.pixels()[i]), 6);
  // The colour image of a grey pre-image is grey.
  eim_RGBByteImage colour(preImage);
  // A colour picture made from a grey pre-image has equal red and blue in its first pixel.
  EXPECT_EQ(colour.pixels()[0].rE, colour.pixels()[0].bE);
  creator.uvScaleE = 0.25f;
  creator.createPreImage(grey, preImage);
  EXPECT_EQ(preImage.uvScaleE, 0.25f);
}

TEST_F(VpiPreImageTest, ChromaIsStoredAtItsScaleAndReturnedAtFullSize) {
  eim_SegmLCByteImage segmented(preImageGrey(40, 30), preImageChroma(40, 30));
  vpi_JpvPreImageCreator creator;
  creator.uvScaleE = 0.5f;
  vpi_JpvPreImage preImage;
  // At scale 0.5 the 40 x 30 chroma is stored as a 20 x 15 plane, as the decode of uvDataE below
  // shows.
  creator.createPreImage(segmented, preImage);
  ASSERT_TRUE(preImage.hasUVByteImage());
  EXPECT_EQ(preImage.uvScaleE, 0.5f);
  eim_UVByteImage stored;
  vpi_Jpv(preImage.uvParamE).decode(preImage.uvDataE, stored);
  EXPECT_EQ(stored.width(), 20);
  EXPECT_EQ(stored.height(), 15);
  eim_UVByteImage chroma;
  // getUVByteImage widens the stored plane back to the pre-image's own 40 x 30.
  preImage.getUVByteImage(chroma);
  ASSERT_EQ(chroma.width(), 40);
  ASSERT_EQ(chroma.height(), 30);
  const eim_UVByteImage original = preImageChroma(40, 30);
  for (int32 i = 0; i < chroma.size(); ++i) {
    EXPECT_LE(std::abs(chroma.pixels()[i].uE - original.pixels()[i].uE), 4) << i;
    EXPECT_LE(std::abs(chroma.pixels()[i].vE - original.pixels()[i].vE), 4) << i;
  }
  // The size asked for must come from the stored plane.
  preImage.widthE = 4000;
  EXPECT_NE(ebs_errorOf([&] {
              preImage.getUVByteImage(chroma);
            }).find("chroma plane 20 x 15 does not match 4000 x 30 at uv scale 0.5"),
            std::string::npos);
  // Colour pictures go through their segmented form; colour can be refused.
  eim_RGBByteImage colour(segmented);
  // An RGB picture made from the segmented one still yields chroma.
  creator.uvScaleE = 1.0f;
  creator.createPreImage(colour, preImage);
  EXPECT_TRUE(preImage.hasUVByteImage());
  preImage.getUVByteImage(chroma);
  EXPECT_EQ(chroma.width(), 40);
  // With colour disallowed, even a segmented input gives a pre-image without chroma.
  creator.allowColorE = false;
  creator.createPreImage(segmented, preImage);
  EXPECT_FALSE(preImage.hasUVByteImage());
}

TEST_F(VpiPreImageTest, CreatorRefusesBeforeItChangesTheTarget) {
  vpi_JpvPreImageCreator creator;
  vpi_JpvPreImage preImage;
  creator.createPreImage(preImageGrey(9, 9), preImage);
  // ASCII record of the valid target, compared after every refused call to show the target is left
  // as it was.
  const std::string before = ebs_recordOf(preImage, esm_IO_ASCII);
  ForeignPreImage foreign;
  eim_SegmLCByteImage halfChroma(preImageGrey(16, 16), preImageChroma(8, 8));
  eim_UVByteImage chromaOnly = preImageChroma(4, 4);
  // The scale of -1 is only reached by the last case. The earlier cases are refused first, which
  // fixes the check order: target class, image class, matching sizes, then uv scale.
  creator.uvScaleE = -1;
  struct Case {
    const eim_Image* image;
    eim_PreImage* target;
    std::string error;
  };
  eim_SegmLCByteImage segmented(preImageGrey(8, 8), preImageChroma(8, 8));
  eim_ByteImage grey = preImageGrey(4, 4);
  const Case cases[] = {
      {&grey, &foreign, "incorrect preImageA (eim_PreImage)"},
      {&chromaOnly, &preImage, "unsupported imageA (eim_UVByteImage)"},
      {&halfChroma, &preImage, "Luminance and crominance images differ in size."},
      {&segmented, &preImage, "uv scale -1 is not above 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { creator.createPreImage(*c.image, *c.target); }), kCreate + c.error);
    EXPECT_EQ(ebs_recordOf(preImage, esm_IO_ASCII), before);
  }
  // A stored scale that is not above 0 cannot be undone.
  preImage.uvDataE = vpi_huffmanEncode(ebs_ByteArr());
  preImage.uvScaleE = 0;
  eim_UVByteImage chroma;
  EXPECT_NE(ebs_errorOf([&] { preImage.getUVByteImage(chroma); }).find("uv scale 0 is not above 0"),
            std::string::npos);
}

TEST_F(VpiPreImageTest, ContrastScalesTheGreySettings) {
  // 8 x 4 with radius 100: ratio 512, R 64; rows 1 to 3, columns 1 to 7
  // lie inside the ellipse (row 0 has L = 0). Inside, rows 1, 2, 3 hold
  // 90, 100, 110: variance 200 / 3.
  eim_ByteImage image(8, 4, false);
  // Column 0 is 255 and row 0 is 0. Every other pixel is 80 + 10 · row: 90, 100 or 110.
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      image.pixels()[y * 8 + x] = x == 0 ? 255 : (y == 0 ? 0 : static_cast<uint8>(80 + 10 * y));
    }
  }
  vpi_JpvPreImageCreator creator;
  // The grey settings are scaled by a = standard deviation / 4. Here a = sqrt(200 / 3) / 4 ≈ 8.165
  // / 4 ≈ 2.041, so the factor ≈ 7 · 2.041 ≈ 14.29 and the base ≈ 40 · 2.041 ≈ 81.65. The floor
  // and the chroma settings keep their defaults.
  creator.yRefContrastE = 4;
  vpi_JpvPreImage preImage;
  creator.createPreImage(image, preImage);
  const double a = std::sqrt(200.0 / 3.0) / 4.0;
  EXPECT_NEAR(preImage.yParamE.factorE, 7 * a, 1e-4);
  EXPECT_NEAR(preImage.yParamE.baseE, 40 * a, 1e-3);
  EXPECT_EQ(preImage.yParamE.floorE, 10.0f);
  EXPECT_EQ(preImage.uvParamE.factorE, 7.0f);
  // Images without rows or columns count no pixel.
  for (int32 w : {0, 5}) {
    // The two passes give a 0 x 5 and a 5 x 0 image. Neither has a pixel to measure, so the scaled
    // factor is 0.
    creator.createPreImage(preImageGrey(w, 5 - w), preImage);
    EXPECT_EQ(preImage.yParamE.factorE, 0.0f);
    EXPECT_EQ(preImage.width(), w);
  }
}

TEST_F(VpiPreImageTest, PreImageRecords) {
  vpi_JpvPreImage preImage;
  // Field order of the text record, version 1.01, for a default pre-image with its default
  // parameters.
  EXPECT_EQ(ebs_recordOf(preImage, esm_IO_ASCII),
            "vpi_JpvPreImage 1.01\n"
            "width =       0\n"
            "height =      0\n"
            "binary size = 0\n"
            "y data =      ebs_ByteArr size = 0 (  )\n"
            "uv data =     ebs_ByteArr size = 0 (  )\n"
            "uv scale =    1\n"
            "y param =     vpi_JpvParam 1.00\nfloor =  10\nfactor = 7\nbase =   40\nradius = 100\n"
            "out down exp = 0\n\n"
            "uv param =    vpi_JpvParam 1.00\nfloor =  10\nfactor = 7\nbase =   40\nradius = 100\n"
            "out down exp = 0\n\n"
            "filter warp coord adjust = false\n");
  vpi_JpvPreImageCreator creator;
  creator.uvScaleE = 0.5f;
  creator.filterWarpCoordAdjustE = true;
  creator.createPreImage(eim_SegmLCByteImage(preImageGrey(12, 10), preImageChroma(12, 10)),
                         preImage);
  // A round trip of a pre-image holding chroma at scale 0.5 keeps the chroma bytes and the flag.
  ebs_ObjectPtr back = ebs_expectRoundTrip(preImage);
  const vpi_JpvPreImage& read = dynamic_cast<const vpi_JpvPreImage&>(*back);
  EXPECT_TRUE(read.uvDataE == preImage.uvDataE);
  EXPECT_TRUE(read.filterWarpCoordAdjustE);

  // Binary typed by hand: header, version, payload length, payload, sum.
  auto arr = [](std::string bytesA) {
    // An ebs_ByteArr in binary: fixed leading bytes, a uint32 3, the int32 length, then the bytes
    // themselves.
    return std::string(1, '\0') + '\3' + ebs_rawBytes(uint32{3}) +
           ebs_rawBytes(static_cast<int32>(bytesA.size())) + bytesA;
  };
  auto param = [](float floorA) {
    // A vpi_JpvParam binary record with the given floor. The other fields are the defaults, in
    // text-record order: factor 7, base 40, radius 100, out down exp 0.
    return ebs_binaryHeader(0x42D003) + ebs_rawBytes(floorA) + ebs_rawBytes(7.0f) +
           ebs_rawBytes(40.0f) + ebs_rawBytes(int32{100}) + ebs_rawBytes(int32{0});
  };
  // Payload in field order: width 3, height 2, binary size 77, two y bytes, empty uv data, scale
  // 0.5, y floor 9, uv floor 11, then flag byte 1.
  const std::string payload = ebs_rawBytes(int32{3}) + ebs_rawBytes(int32{2}) +
                              ebs_rawBytes(int32{77}) + arr("\x01\x02") + arr("") +
                              ebs_rawBytes(0.5f) + param(9) + param(11) + std::string(1, '\1');
  uint32 sum = 0;
  // The checksum is the plain byte sum of the payload, kept in 32 bits.
  for (unsigned char c : payload) sum += c;
  const std::string record = ebs_binaryHeader(0x42D005, 101) +
                             ebs_rawBytes(static_cast<int32>(payload.size())) + payload +
                             ebs_rawBytes(sum);
  vpi_JpvPreImage fromBinary;
  EXPECT_EQ(ebs_readRecord(fromBinary, record, esm_IO_BINARY), static_cast<int64>(record.size()));
  EXPECT_EQ(fromBinary.width(), 3);
  EXPECT_EQ(fromBinary.binarySize(), 77);
  EXPECT_EQ(fromBinary.yDataE.size(), 2);
  EXPECT_EQ(fromBinary.uvScaleE, 0.5f);
  EXPECT_EQ(fromBinary.yParamE.floorE, 9.0f);
  EXPECT_EQ(fromBinary.uvParamE.floorE, 11.0f);
  EXPECT_TRUE(fromBinary.filterWarpCoordAdjustE);
  std::string altered = record;
  // Flips the low bit of the first payload byte, which follows the header and the 4-byte length.
  // That turns width 3 into 2, so the sum no longer matches.
  altered[ebs_binaryHeader(0x42D005, 101).size() + 4] ^= 1;
  vpi_JpvPreImage untouched;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(untouched, altered, esm_IO_BINARY); }),
            "ert_Error esm_InStream& vpi_JpvPreImage::read( esm_InStream& inA ):\n"
            "checksum test failed");
  // After the failed checksum the object still has its default width.
  EXPECT_EQ(untouched.width(), 0);
  // The length claims 1000 bytes, but only the payload follows, without its sum, so the read
  // fails.
  std::string tooLong = ebs_binaryHeader(0x42D005, 101) + ebs_rawBytes(int32{1000}) + payload;
  EXPECT_THROW(ebs_readRecord(untouched, tooLong, esm_IO_BINARY), ert_Error);

  // Version 1.00 has no coordinate-adjustment flag; the object keeps its own.
  std::string text = ebs_recordOf(preImage, esm_IO_ASCII);
  // Downgraded to 1.00, with the flag line cut off.
  text.replace(text.find("1.01"), 4, "1.00");
  text.erase(text.find("filter warp"));
  vpi_JpvPreImage old;
  old.filterWarpCoordAdjustE = true;
  ebs_readRecord(old, text, esm_IO_ASCII);
  EXPECT_TRUE(old.filterWarpCoordAdjustE);
  EXPECT_TRUE(old.yDataE == preImage.yDataE);
}

TEST_F(VpiPreImageTest, CreatorRecords) {
  vpi_JpvPreImageCreator creator;
  creator.allowColorE = false;
  creator.uvScaleE = 0.5f;
  creator.yRefContrastE = 30;
  creator.filterWarpCoordAdjustE = true;
  creator.uvParamE.radiusE = 60;
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  // Text record of the creator up to the y parameters, with the changed fields shown.
  EXPECT_EQ(text.substr(0, text.find("y param")),
            "vpi_JpvPreImageCreator 1.01\nallow color =  false\nuv scale = 0.5\n");
  EXPECT_NE(text.find("\ny ref contrast = 30\nfilter warp coord adjust = true\n"),
            std::string::npos);
  ebs_ObjectPtr back = ebs_expectRoundTrip(creator);
  const vpi_JpvPreImageCreator& read = dynamic_cast<const vpi_JpvPreImageCreator&>(*back);
  EXPECT_EQ(read.uvParamE.radiusE, 60);
  EXPECT_TRUE(read.filterWarpCoordAdjustE);
  // The flag is optional in text, and absent from version 1.00 binaries.
  vpi_JpvPreImageCreator withoutFlag;
  // Text without the flag line still reads, leaving the flag false. The other fields come from the
  // text.
  ebs_readRecord(withoutFlag, text.substr(0, text.find("filter warp")), esm_IO_ASCII);
  EXPECT_FALSE(withoutFlag.filterWarpCoordAdjustE);
  EXPECT_EQ(withoutFlag.yRefContrastE, 30.0f);
  std::string binary = ebs_recordOf(creator, esm_IO_BINARY);
  // Patches the version from 101 to 100 and drops the last byte (the flag). The read must consume
  // exactly the shortened record.
  binary.replace(binary.find(ebs_rawBytes(int32{101})), 4, ebs_rawBytes(int32{100}));
  binary.pop_back();
  EXPECT_EQ(ebs_readRecord(withoutFlag, binary, esm_IO_BINARY), static_cast<int64>(binary.size()));
  EXPECT_FALSE(withoutFlag.filterWarpCoordAdjustE);
  EXPECT_FALSE(withoutFlag.allowColorE);
  // Assigning an object of another class raises the conversion error instead of copying.
  EXPECT_EQ(ebs_errorOf([&] { creator = vpi_JpvPreImage(); }),
            "ert_Error ebs_Object& vpi_JpvPreImageCreator::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'vpi_JpvPreImage&' into 'vpi_JpvPreImageCreator&'");
}

TEST_F(VpiPreImageTest, SelfTestChecksTheConfiguredCreator) {
  vpi_PreImageTest test;
  const std::string run = "ert_Error void vpi_PreImageTest::run() const:\n";
  // An empty reference and one holding a vpi_JpvParam are refused alike.
  EXPECT_EQ(ebs_errorOf([&] { test.run(); }), run + "missing or incorrect pre image creator");
  test.preImageCreatorE = vpi_JpvParam();
  EXPECT_EQ(ebs_errorOf([&] { test.run(); }), run + "missing or incorrect pre image creator");
  vpi_JpvPreImageCreator creator;
  test.preImageCreatorE = creator;
  // The default creator passes, and so does one with half-scale chroma and contrast normalisation.
  test.run();
  creator.uvScaleE = 0.5f;
  creator.yRefContrastE = 20;
  test.preImageCreatorE = creator;
  test.run();
  // A base and factor of 4000 push the decoded picture past the allowed deviation.
  creator.yParamE.baseE = 4000;
  creator.yParamE.factorE = 4000;
  test.preImageCreatorE = creator;
  EXPECT_EQ(ebs_errorOf([&] { test.run(); }), run + "images deviate significantly");

  EXPECT_EQ(ebs_recordOf(vpi_PreImageTest(), esm_IO_ASCII),
            "vpi_PreImageTest 1.00\n1.00\npre image creator = ebs_ObjectRef to NULL \n");
  // The referenced creator survives the round trip, base 4000 included.
  ebs_ObjectPtr back = ebs_expectRoundTrip(test);
  const vpi_PreImageTest& read = dynamic_cast<const vpi_PreImageTest&>(*back);
  EXPECT_EQ(dynamic_cast<const vpi_JpvPreImageCreator&>(*read.preImageCreatorE.ptr()).yParamE.baseE,
            4000.0f);
  // Tests compare equal whatever they hold, and log to their stream.
  EXPECT_TRUE(test == vpi_PreImageTest());
  // log writes formatted text to the set stream. With no stream set, the text is dropped.
  esm_OutMemStream log(esm_IO_ASCII);
  test.logStream(&log);
  test.log("%s %i\n", "step", 3);
  test.logStream(nullptr);
  test.log("lost");
  EXPECT_EQ(ebs_bytesOf(log), "step 3\n");
  // A copy does not take over the source's log stream; it starts on eout.
  EXPECT_EQ(vpi_PreImageTest(test).logStream(), &eout);
}

}  // namespace
