// Camera planes, image feeders and pre-cues into the data carrier.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/PreCue.h"

namespace {

using ::testing::HasSubstr;

// Expected prefix of putImage errors as ebs_errorOf reports them: the error class name, the
// signature, then a colon and a newline.
const char kPutImage[] =
    "ert_Error void epi_CommonDCR::putImage( int32 widthA, int32 heightA, const uint8* "
    "yBufferPtrA, int32 yPixelStrideA, int32 yRowStrideA, const uint8* uBufferPtrA, int32 "
    "uPixelStrideA, int32 uRowStrideA, const uint8* vBufferPtrA, int32 vPixelStrideA, int32 "
    "vRowStrideA, epi_ImageFormatType typeA ):\n";

// eap_FacePreCue::pid returns entry 1. Registering the array lets the carrier copy that class and
// accept it as a pre-cue.
ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_FacePreCue", "evc_PreCue"),
};

// A 2 x 1 face picture of gray 100 with chrominance (1, 2) when asked for,
// and a graph of nodes nodes when nodes > 0.
class eap_FacePreCue : public evc_PreCue {
 public:
  const ebs_ClassId& pid() const override { return eap_classIdArrG[1]; }
  // The carrier stores pre-cues by copy, so both fields must be copied for the stored one to
  // report chroma and graph like the original. The dynamic_cast to a reference throws
  // std::bad_cast for any other source class.
  evc_PreCue& operator=(const evc_PreCue& preCueA) override {
    const auto& source = dynamic_cast<const eap_FacePreCue&>(preCueA);
    chromaE = source.chromaE;
    nodesE = source.nodesE;
    return *this;
  }
  using evc_PreCue::operator=;
  int32 width() const override { return 2; }
  int32 height() const override { return 1; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override {
    imageA.size(2, 1);
    imageA.init(100);
  }
  bool hasUVByteImage() const override { return chromaE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override {
    imageA.size(2, 1);
    imageA.init(ebs_UVByte(1, 2));
  }
  bool hasGraph() const override { return nodesE > 0; }
  void getGraph(egp_SpatialGraph& graphA) const override {
    for (int32 i = 0; i < nodesE; ++i) graphA.addNode();
  }
  int32 binarySize() const override { return 2; }
  int32 id() const override { return 1; }

  bool chromaE = false;
  int32 nodesE = 0;
};

// Factory for library 5: only id 0x5001 is built. Every other id is handed to ebs_refuseCreation
// with the two-entry table and a one-entry list of ids that cannot be created.
ebs_Object* eap_create(uint32 classIdA) {
  if (classIdA == 0x5001) return new eap_FacePreCue();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", eap_classIdArrG, 2, notCreatable,
                     1, classIdA);
}

class ImageInputTest : public ::testing::Test {
 protected:
  // Runs once before the suite, so all tests share the registered classes.
  static void SetUpTestSuite() {
    epi_init();
    evc_init();
    ebs_registerLib(5, eap_classIdArrG, 2, &eap_create);
  }
};

// A flat copy of the luminance samples, row by row. The dynamic_cast throws if the slot holds
// another class.
std::vector<uint8> grayOf(const epi_CommonDCR& carrierA) {
  const auto& gray = dynamic_cast<const eim_ByteImage&>(carrierA.image(epi_MAIN_BYTE_IMAGE));
  return std::vector<uint8>(gray.pixels(), gray.pixels() + gray.size());
}

// The (u, v) pairs of the chrominance image, row by row.
std::vector<std::pair<int, int>> chromaOf(const epi_CommonDCR& carrierA) {
  const auto& uv = dynamic_cast<const eim_UVByteImage&>(carrierA.image(epi_MAIN_UV_IMAGE));
  std::vector<std::pair<int, int>> pairs;
  for (int32 i = 0; i < uv.size(); ++i) pairs.emplace_back(uv.pixels()[i].uE, uv.pixels()[i].vE);
  return pairs;
}

TEST_F(ImageInputTest, PlanesAreCopiedAndChromaReplicatedOrConverted) {
  const uint8 luma[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8 u[] = {10, 20};
  const uint8 v[] = {30, 40};
  epi_CommonDCR carrier;
  carrier.putImage(4, 2, luma, 1, 4, u, 1, 2, v, 1, 2, epi_YUV_420_888_NATIVE);
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>(luma, luma + 8));
  using P = std::pair<int, int>;
  // Width 4 in 4:2:0 gives u = {10, 20} and v = {30, 40} as one chroma row. Each pair fills a 2 x
  // 2 block, so both output rows read (10,30), (10,30), (20,40), (20,40).
  EXPECT_EQ(chromaOf(carrier), std::vector<P>({P(10, 30), P(10, 30), P(20, 40), P(20, 40),
                                               P(10, 30), P(10, 30), P(20, 40), P(20, 40)}));
  // putImage fills only the image slots: the carrier is not marked ready and gets no tag.
  EXPECT_FALSE(carrier.ready());
  EXPECT_FALSE(carrier.contains(epi_IMAGE_TAG));

  // NV21 samples at full resolution; the luminance taken every second byte
  // with a padded row.
  const uint8 interleaved[] = {0, 9, 128, 9, 255, 9, 128, 9, 128, 9, 99, 99};
  // Luminance at pixel stride 2 reads bytes 0, 2, 4, 6 and 8 of the interleaved row, giving 0,
  // 128, 255, 128, 128. A row stride of 12 covers the span of (5-1)*2+1 = 9.
  const uint8 nu[] = {0, 128, 255, 128, 128};
  const uint8 nv[] = {0, 16, 128, 240, 255};
  eim_Image* before = &carrier.image(epi_MAIN_BYTE_IMAGE);
  carrier.putImage(5, 1, interleaved, 2, 12, nu, 1, 5, nv, 1, 5, epi_YUV_444_888_NV21);
  // set() keeps an object already of the requested class, so the luminance image is resized rather
  // than replaced.
  EXPECT_EQ(&carrier.image(epi_MAIN_BYTE_IMAGE), before);  // reused in place
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({0, 128, 255, 128, 128}));
  // u maps 0 to 19, 128 to 128 and 255 to 236. For v, 0 and 16 clamp to 0, 128 stays 128, and 240
  // and 255 clamp to 255.
  EXPECT_EQ(chromaOf(carrier),
            std::vector<P>({P(19, 0), P(128, 0), P(236, 128), P(128, 255), P(128, 255)}));

  // 4:2:0 NV21: one interleaved v/u plane read with pixel stride 2.
  const uint8 vu[] = {240, 255, 16, 0};
  // u starts one byte into vu and v at its start, both at stride 2, so u reads 255, 0 and v reads
  // 240, 16. The first pair converts to (236, 255) and covers pixel 0. The second converts to (19,
  // 0) and covers pixel 7, the end of row 1.
  carrier.putImage(4, 2, luma, 1, 4, vu + 1, 2, 4, vu, 2, 4, epi_YUV_420_888_NV21);
  EXPECT_EQ(chromaOf(carrier)[0], P(236, 255));
  EXPECT_EQ(chromaOf(carrier)[7], P(19, 0));

  carrier.ready(true);
  // Gray input ignores the null chroma arguments, removes the UV image and leaves the ready flag
  // as it was.
  carrier.putImage(2, 1, luma, 1, 2, nullptr, 0, 0, nullptr, 0, 0, epi_GRAY_BYTE);
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
  EXPECT_TRUE(carrier.ready());
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({1, 2}));
}

TEST_F(ImageInputTest, BadPlanesAndFormatsAreRefused) {
  // Every case gives the same v plane (stride 1, row 8), so only the y and u plane values vary.
  const uint8 bytes[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  struct Case {
    int32 width, height;
    const uint8* y;
    int32 yPixel, yRow;
    const uint8* u;
    int32 uPixel, uRow;
    epi_ImageFormatType type;
    const char* message;
    // Refusals after the luminance copy leave a byte image of the new width. Refusals in the size
    // or y-plane checks leave no byte image in a fresh carrier.
    int32 storedWidth;  // of the luminance image after the refusal; -1 none
  } cases[] = {
      {5, 2, bytes, 1, 5, bytes, 1, 2, epi_YUV_420_888_NATIVE,
       "widthA or heightA must be multiple of 2 for format YUV_420", 5},
      {2, 1, bytes, 1, 2, bytes, 1, 2, epi_RGB_BYTE, "unhandled typeA value 'epi_RGB_BYTE'", 2},
      {2, 1, bytes, 1, 2, nullptr, 1, 2, epi_YUV_444_888_NATIVE, "uBufferPtrA == NULL", 2},
      {4, 2, bytes, 1, 4, bytes, 0, 2, epi_YUV_420_888_NV21, "uPixelStrideA = 0 must be at least 1",
       4},
      {4, 2, bytes, 1, 4, bytes, 2, 2, epi_YUV_420_888_NATIVE,
       "uRowStrideA = 2 is shorter than a row of 3 bytes", 4},
      {2, 1, nullptr, 1, 2, bytes, 1, 2, epi_GRAY_BYTE, "yBufferPtrA == NULL", -1},
      {-1, 1, bytes, 1, 2, bytes, 1, 2, epi_GRAY_BYTE, "widthA = -1 or heightA = 1 is negative",
       -1},
      {2, 1, bytes, 0, 2, bytes, 1, 2, epi_GRAY_BYTE, "yPixelStrideA = 0 must be at least 1", -1},
      {2, 2, bytes, 1, -2, bytes, 1, 2, epi_GRAY_BYTE,
       "yRowStrideA = -2 is shorter than a row of 2 bytes", -1},
      {3, 2, bytes, 2, 4, bytes, 1, 2, epi_GRAY_BYTE,
       "yRowStrideA = 4 is shorter than a row of 5 bytes", -1},
  };
  // Each case uses a fresh carrier, so the slot checks see only what the refused call left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    epi_CommonDCR carrier;
    EXPECT_EQ(ebs_errorOf([&] {
                carrier.putImage(c.width, c.height, c.y, c.yPixel, c.yRow, c.u, c.uPixel, c.uRow,
                                 bytes, 1, 8, c.type);
              }),
              std::string(kPutImage) + c.message);
    EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
    if (c.storedWidth < 0) {
      EXPECT_FALSE(carrier.contains(epi_MAIN_BYTE_IMAGE));
    } else {
      EXPECT_EQ(carrier.image(epi_MAIN_BYTE_IMAGE).width(), c.storedWidth);
    }
  }
  epi_CommonDCR carrier;
  // For an undefined format value, epi_name throws while putImage is building its message. Its
  // error is what surfaces.
  EXPECT_EQ(ebs_errorOf([&] {
              carrier.putImage(1, 1, bytes, 1, 1, bytes, 1, 1, bytes, 1, 1,
                               static_cast<epi_ImageFormatType>(9));
            }),
            "ert_Error const char* epi_name( epi_ImageFormatType imageFormatTypeA ): unhandled "
            "type value '9'");
}

TEST_F(ImageInputTest, FeedersShareOrCopyByForm) {
  epi_CommonDCR carrier;
  // UV and id slots are filled first to show which of them a byte-image feed clears and which it
  // keeps.
  carrier.set(epi_MAIN_UV_IMAGE, eim_UVByteImage(1, 1, false));
  carrier.set(epi_IMAGE_ID, ebs_IntObj(42));
  eim_ImagePtr gray;
  gray.adopt(new eim_ByteImage(eim_testGray(2, 1, {3, 4})));
  gray >> carrier;
  // A byte image fed by pointer is shared, not copied.
  EXPECT_EQ(&carrier.image(epi_MAIN_BYTE_IMAGE), gray.ptr());
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
  EXPECT_EQ(carrier.imageID(), 42);
  EXPECT_EQ(carrier.imageTag(), ebs_String(""));
  EXPECT_TRUE(carrier.ready());

  *gray >> carrier;
  // The reference overload stores a copy, so the address differs while the samples match.
  EXPECT_NE(&carrier.image(epi_MAIN_BYTE_IMAGE), gray.ptr());
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({3, 4}));
  epi_setMainByteImage(carrier, gray);
  EXPECT_EQ(&carrier.image(epi_MAIN_BYTE_IMAGE), gray.ptr());

  // A segmented image gives its planes; a colour image is converted.
  eim_SegmLCByteImage segmented(eim_testGray(2, 2, {1, 2, 3, 4}), eim_UVByteImage(1, 1, false));
  // The pointer refers to a stack image, so the carrier shares both of its planes by address.
  eim_ImagePtr segmentedPtr(segmented);
  segmentedPtr >> carrier;
  EXPECT_EQ(&carrier.image(epi_MAIN_BYTE_IMAGE), &segmented.yImage());
  EXPECT_EQ(&carrier.image(epi_MAIN_UV_IMAGE), &segmented.uvImage());
  eim_RGBByteImage colour(1, 1, false);
  colour.pixels()[0] = ebs_RGBByte(200, 200, 200);
  // A uniform gray colour pixel, 200 in every channel, comes out as luminance 200 with chrominance
  // (128, 128).
  colour >> carrier;
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({200}));
  EXPECT_EQ(chromaOf(carrier), (std::vector<std::pair<int, int>>{{128, 128}}));
  // The byte-image setter converts the colour image to luminance only, so the UV slot goes.
  epi_setMainByteImage(carrier, colour);
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({200}));
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));

  // Other classes change nothing.
  eim_TestFloatImage floats(1, 1, {0.5f});
  // Float images are refused by both feeders before any slot changes, as the unchanged luminance
  // shows.
  eim_ImagePtr floatPtr(floats);
  EXPECT_EQ(ebs_errorOf([&] { floats >> carrier; }),
            "ert_Error epi_CommonDCR& operator>>( const eim_Image& imageA, epi_CommonDCR& "
            "commonDCRA ): unhandled image type 'eim_FloatImage'");
  EXPECT_EQ(ebs_errorOf([&] { floatPtr >> carrier; }),
            "ert_Error epi_CommonDCR& operator>>( const eim_ImagePtr& imagePtrA, epi_CommonDCR& "
            "commonDCRA ): cannot assign 'eim_FloatImage' to data carrier");
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({200}));
}

TEST_F(ImageInputTest, ImageFilesAreLoadedAndOtherObjectsRefused) {
  char dir[] = "/tmp/image-input-XXXXXX";
  // mkdtemp replaces the X characters in place with a unique directory name.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string imageFile = std::string(dir) + "/face.img";
  const std::string numberFile = std::string(dir) + "/number.obj";
  eim_testGray(2, 1, {5, 6}).write(imageFile.c_str(), esm_IO_BINARY);
  // One file holds an image in binary form and the other a non-image object in text form.
  ebs_IntObj(3).write(numberFile.c_str(), esm_IO_ASCII);

  epi_CommonDCR carrier;
  imageFile.c_str() >> carrier;
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({5, 6}));
  EXPECT_TRUE(carrier.ready());
  EXPECT_EQ(ebs_errorOf([&] { numberFile.c_str() >> carrier; }),
            "ert_Error operator>>( const char* fileA, epi_CommonDCR& commonDCRA )file represents "
            "an unhandled object 'ebs_IntObj'");
  // Only the presence of an error is checked for a missing file, not its wording.
  EXPECT_NE(ebs_errorOf([&] { (std::string(dir) + "/missing.img").c_str() >> carrier; }), "");
  // Inside the test, remove is the C library file removal, not the carrier's slot removal.
  remove(imageFile.c_str());
  remove(numberFile.c_str());
  rmdir(dir);
}

TEST_F(ImageInputTest, PreCuesWaitInTheCarrierUntilConverted) {
  epi_CommonDCR carrier;
  // An empty carrier has no pre-cue to convert and reports false.
  EXPECT_FALSE(carrier.convertPreCueIntoDetection());
  eap_FacePreCue cue;
  cue.chromaE = true;
  cue.nodesE = 3;
  cue >> carrier;
  EXPECT_FALSE(carrier.ready());
  // The typed accessor gives the carrier's own copy, of the derived class.
  const epi_CommonDCR& held = carrier;
  const evc_PreCue& stored = held.preCue(epi_PRE_CUE);
  EXPECT_NE(&stored, &cue);
  EXPECT_EQ(stored.pid().name(), std::string("eap_FacePreCue"));
  EXPECT_TRUE(stored.hasUVByteImage());
  // The typed accessor refuses a slot of another class, a slot that exists but is empty (NULL),
  // and a slot that is absent, each with its own message.
  carrier.set(epi_AGE, ebs_IntObj(30));
  EXPECT_EQ(ebs_errorOf([&] { held.preCue(epi_AGE); }),
            "ert_Error const evc_PreCue& epi_CommonDCR::preCue( uint32 dcrIdA ) constobject pid "
            "'ebs_IntObj' does not match evc_PreCue");
  carrier.set(epi_USER1);
  EXPECT_THAT(ebs_errorOf([&] { held.preCue(epi_USER1); }), HasSubstr("pid 'NULL' does not"));
  carrier.remove(epi_USER1);
  EXPECT_THAT(ebs_errorOf([&] { held.preCue(epi_USER2); }), HasSubstr("is not contained"));
  // The copy shares the slot set as it is before conversion.
  epi_CommonDCR sharing(carrier);

  EXPECT_TRUE(carrier.convertPreCueIntoDetection());
  EXPECT_TRUE(carrier.ready());
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({100, 100}));
  EXPECT_EQ(chromaOf(carrier)[1], std::make_pair(1, 2));
  EXPECT_EQ(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 3);
  // The toolkit graph equals the main graph in content but is a separate object.
  EXPECT_EQ(carrier.spatialGraph(epi_TOOLKIT_GRAPH).numberOfNodes(), 3);
  EXPECT_NE(&carrier.spatialGraph(epi_TOOLKIT_GRAPH),
            &carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH));
  EXPECT_FALSE(carrier.contains(epi_PRE_CUE));
  // Conversion frees the whole slot set, so the unrelated age slot is gone too.
  EXPECT_FALSE(carrier.contains(epi_AGE));
  EXPECT_TRUE(sharing.contains(epi_PRE_CUE));  // the old slot set stays with the sharer

  // After conversion the carrier has a main image, so a new pre-cue is refused.
  EXPECT_EQ(ebs_errorOf([&] { cue >> carrier; }),
            "ert_Error epi_CommonDCR& operator>>( const evc_PreCue& preCueA, epi_CommonDCR& "
            "commonDCRA ):\nRegular image and pre-cue conflict.\nA pre cue can only be externally "
            "assigned when data carrier contains no image.");

  // setMainImageGraph stores the parts the pre-cue has and removes the others.
  eap_FacePreCue plain;
  // plain has no chroma and no nodes, so those slots are removed. Its 100-gray image is stored and
  // the toolkit graph is untouched.
  carrier.setMainImageGraph(plain);
  EXPECT_EQ(grayOf(carrier), std::vector<uint8>({100, 100}));
  EXPECT_FALSE(carrier.contains(epi_MAIN_UV_IMAGE));
  EXPECT_FALSE(carrier.contains(epi_MAIN_SPATIAL_GRAPH));
  EXPECT_TRUE(carrier.contains(epi_TOOLKIT_GRAPH));

  epi_CommonDCR wrong;
  // An int in the pre-cue slot makes conversion fail, naming that class.
  wrong.set(epi_PRE_CUE, ebs_IntObj(1));
  EXPECT_EQ(ebs_errorOf([&] { wrong.convertPreCueIntoDetection(); }),
            "ert_Error bool epi_CommonDCR::convertPreCueIntoDetection():\ninvalid pre cue object "
            "'ebs_IntObj'");
}

}  // namespace
