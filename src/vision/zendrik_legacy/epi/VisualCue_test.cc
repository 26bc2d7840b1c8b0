// The visual-cue converter over carriers, with a transform, a cue image and
// a cue of a test library: each cue is the gray value of its pixel.
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CueCnv.h"
#include "vision/zendrik_legacy/evc/CueArr.h"

namespace visual_cue_test {
namespace {

// Class table of the test library. Ids share the 0x9000 block, and each name is paired with the
// base class it derives from.
ebs_ClassId etc_classIdArrG[] = {
    ebs_ClassId(0x9000, "etc_NoClass", "etc_NoClass"),
    ebs_ClassId(0x9001, "etc_PixelCue", "evc_Cue"),
    ebs_ClassId(0x9002, "etc_PixelImage", "evc_CueImage"),
    ebs_ClassId(0x9003, "etc_PixelTrafo", "evc_Trafo"),
};

// Counters are global to the whole suite, so tests compare differences against a snapshot, not
// absolute values.
int pixelImagesMadeG = 0;
int transformsG = 0;

class etc_PixelCue : public evc_Cue {
 public:
  const ebs_ClassId& pid() const override { return etc_classIdArrG[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // The reference dynamic_cast throws std::bad_cast when the object is not a pixel cue.
    valueE = dynamic_cast<const etc_PixelCue&>(objectA).valueE;
    return *this;
  }
  using evc_Cue::operator=;
  // -1 marks a cue that no image has filled yet.
  int valueE = -1;
};

// The gray image the transform gave it.
class etc_PixelImage : public evc_CueImage {
 public:
  // Counts constructions so tests can tell whether the converter reuses its cue image.
  etc_PixelImage() { ++pixelImagesMadeG; }
  const ebs_ClassId& pid() const override { return etc_classIdArrG[2]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    imageE = dynamic_cast<const etc_PixelImage&>(objectA).imageE;
    return *this;
  }
  using evc_CueImage::operator=;
  int32 width() const override { return imageE.width(); }
  int32 height() const override { return imageE.height(); }
  const evc_Cue& cue(float xA, float yA) const override {
    // Coordinates are truncated and indexed row-major. For a 3x2 image with pixels 1..6, cue(2, 1)
    // reads index 1*3+2 = 5, which holds 6. Each call overwrites the single mutable cue returned
    // by reference.
    cueE.valueE = imageE.pixels()[static_cast<int32>(yA) * imageE.width() + static_cast<int32>(xA)];
    return cueE;
  }
  using evc_CueImage::cue;

  eim_ByteImage imageE;
  mutable etc_PixelCue cueE;
};

class etc_PixelTrafo : public evc_Trafo {
 public:
  const ebs_ClassId& pid() const override { return etc_classIdArrG[3]; }
  // The transform has no state, so assignment copies nothing and any two transforms compare equal.
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Trafo::operator=;
  bool operator==(const evc_Trafo&) const override { return true; }
  using evc_Trafo::operator==;
  // Tells the caller which cue image class to create for this transform.
  const ebs_ClassId& cueImagePid() const override { return etc_classIdArrG[2]; }
  void transform(const eim_Image& imageA, evc_CueImage& cueImageA) const override {
    // Throws std::bad_cast if given a cue image of any other class.
    dynamic_cast<etc_PixelImage&>(cueImageA).imageE = imageA;
    ++transformsG;
  }
};

// Factory for the ids in the class table; any other id falls through to the refusal below.
ebs_Object* etc_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x9001:
      return new etc_PixelCue();
    case 0x9002:
      return new etc_PixelImage();
    case 0x9003:
      return new etc_PixelTrafo();
    default:
      break;
  }
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* etc_create( uint32 classIdA )", etc_classIdArrG, 4, notCreatable,
                     1, classIdA);
}

class VisualCueTest : public ::testing::Test {
 protected:
  // Runs once for the suite, registering the pipeline classes and then library 9.
  static void SetUpTestSuite() {
    epi_init();
    ebs_registerLib(9, etc_classIdArrG, 4, &etc_create);
  }
};

// A carrier whose pixel (x, y) is 10 x + y, with graph nodes at the points.
epi_CommonDCR cueCarrier(int32 imageIdA, std::initializer_list<std::array<float, 4>> nodesA) {
  // Pixel (x, y) is 10x + y, at most 10*11+11 = 121, which fits in a byte.
  eim_ByteImage image(12, 12, false);
  for (int32 y = 0; y < 12; ++y) {
    for (int32 x = 0; x < 12; ++x) image.pixels()[y * 12 + x] = static_cast<uint8>(10 * x + y);
  }
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, image);
  // The expected values below show that elements 1 and 2 of each node entry are the x and y read
  // at that node.
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph(nodesA));
  // This image id becomes the id of the produced cue, as checked below.
  carrier.imageID(imageIdA);
  carrier.ready(true);
  return carrier;
}

std::vector<int> cueValues(const epi_CommonDCR& carrierA) {
  // Each dynamic_cast throws if the converter's output does not have this layering.
  const evc_IdCue& idCue = dynamic_cast<const evc_IdCue&>(carrierA.object(epi_MAIN_VISUAL_CUE));
  const evc_CueArr& cues = dynamic_cast<const evc_CueArr&>(idCue.cue());
  std::vector<int> values;
  for (int32 i = 0; i < cues.size(); ++i) {
    values.push_back(dynamic_cast<const etc_PixelCue&>(cues.cue(i)).valueE);
  }
  return values;
}

TEST_F(VisualCueTest, TrafoMakesANewCueImageOfItsClass) {
  // Snapshots taken before the calls.
  const int made = pixelImagesMadeG;
  const int transforms = transformsG;
  eim_ByteImage image(3, 2, false);
  for (int32 i = 0; i < 6; ++i) image.pixels()[i] = static_cast<uint8>(i + 1);
  const etc_PixelTrafo trafo;
  // Each call creates a fresh cue image, so the two pointers differ.
  evc_CueImagePtr first = trafo.cueImagePtr(image);
  evc_CueImagePtr second = trafo.cueImagePtr(image);
  ASSERT_FALSE(first.null());
  EXPECT_NE(first.ptr(), second.ptr());
  EXPECT_EQ(first->pid().name(), std::string("etc_PixelImage"));
  EXPECT_EQ(first->width(), 3);
  EXPECT_EQ(first->height(), 2);
  EXPECT_EQ(dynamic_cast<const etc_PixelCue&>(first->cue(2, 1)).valueE, 6);
  EXPECT_EQ(pixelImagesMadeG - made, 2);
  EXPECT_EQ(transformsG - transforms, 2);
}

TEST_F(VisualCueTest, CuesAtTheNodesCarryTheImageId) {
  const int made = pixelImagesMadeG;
  const int transforms = transformsG;
  epi_VisualCueCnv cnv;
  // Assigning a transform object into the converter's reference.
  cnv.trafoRefE = etc_PixelTrafo();
  epi_CommonDCR first = cueCarrier(17, {{0, 1, 2, 0}, {1, 3, 4, 0}});
  cnv.in(first);
  // Node (1,2) reads 10*1+2 = 12; node (3,4) reads 34.
  EXPECT_EQ(cueValues(first), (std::vector<int>{12, 34}));
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(first.object(epi_MAIN_VISUAL_CUE)).id(), 17);

  // The second carrier reuses the cue image; its cues replace the first's.
  epi_CommonDCR second = cueCarrier(18, {{0, 5, 6, 0}, {1, 7, 8, 0}, {2, 9, 1, 0}});
  cnv.in(second);
  // Node (9,1) reads 10*9+1 = 91.
  EXPECT_EQ(cueValues(second), (std::vector<int>{56, 78, 91}));
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(second.object(epi_MAIN_VISUAL_CUE)).id(), 18);
  // One cue image for both, each carrier's image transformed once.
  EXPECT_EQ(pixelImagesMadeG - made, 1);
  // Each carrier is still transformed once, even though the image is reused.
  EXPECT_EQ(transformsG - transforms, 2);

  // The graph must be the main one.
  epi_CommonDCR elsewhere = cueCarrier(19, {{0, 1, 1, 0}});
  // Moves the graph to the temporary slot so that only the main graph is missing.
  elsewhere.set(epi_TEMP_SPATIAL_GRAPH, elsewhere.spatialGraph(epi_MAIN_SPATIAL_GRAPH));
  elsewhere.remove(epi_MAIN_SPATIAL_GRAPH);
  EXPECT_EQ(ebs_errorOf([&] { cnv.in(elsewhere); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: "
            "In module 'epi_VisualCueCnv':\n-> ert_Error void epi_VisualCueCnv::init() const:main "
            "spatial graph missing in data carrier");
  // A record without a transform names its key.
  epi_VisualCueCnv untransformed;
  // A record whose transform and output references are both NULL.
  ebs_readRecord(untransformed,
                 "epi_VisualCueCnv epi_VisualCueCnv version = 1.02\ntrafo ref = ebs_ObjectRef to "
                 "NULL\nout cue ref = ebs_ObjectRef to NULL\n",
                 esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] { untransformed.in(first); }),
            "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: "
            "In module 'epi_VisualCueCnv':\n-> ert_Error void epi_VisualCueCnv::init() const:\n"
            "'trafo ref' is empty");
  // A transform that is none is refused.
  epi_VisualCueCnv wrong;
  // A cue object placed where a transform is expected; the error must name its class.
  wrong.trafoRefE = etc_PixelCue();
  EXPECT_NE(ebs_errorOf([&] { wrong.in(first); }).find("etc_PixelCue"), std::string::npos);
}

}  // namespace
}  // namespace visual_cue_test
