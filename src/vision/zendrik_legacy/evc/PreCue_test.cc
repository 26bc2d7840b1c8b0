// Pre-cues and their creators, through a small registered pre-cue class.
#include "vision/zendrik_legacy/evc/PreCue.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace pre_cue_test {
namespace {

using ::testing::HasSubstr;

// Each row pairs a class name with the name of its base class, which is what lets eap_FacePreCue
// pass the pre-cue family checks.
ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_FacePreCue", "evc_PreCue"),
    ebs_ClassId(0x5002, "eap_FaceCreator", "evc_PreCueCreator"),
};

// A gray face picture of the image's size, flat at 100; the node count of
// the graph it was made with stands for the graph.
class eap_FacePreCue : public evc_PreCue {
 public:
  const ebs_ClassId& pid() const override { return eap_classIdArrG[1]; }
  // The reference dynamic_cast throws std::bad_cast if the source is a different pre-cue class.
  evc_PreCue& operator=(const evc_PreCue& preCueA) override {
    const auto& source = dynamic_cast<const eap_FacePreCue&>(preCueA);
    widthE = source.widthE;
    heightE = source.heightE;
    idE = source.idE;
    return *this;
  }
  using evc_PreCue::operator=;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool hasByteImage() const override { return true; }
  void getByteImage(eim_ByteImage& imageA) const override {
    imageA.size(widthE, heightE);
    // Every pixel is 100, so a 3 by 2 picture has 100 at its last index, 5.
    imageA.init(100);
  }
  // Width times height; an 8 by 6 image gives 48.
  int32 binarySize() const override { return widthE * heightE; }
  int32 id() const override { return idE; }

  int32 widthE = 0;
  int32 heightE = 0;
  // -1 until a creator sets it.
  int32 idE = -1;
  int32 nodesE = 0;
};

class eap_FaceCreator : public evc_PreCueCreator {
 public:
  // The class id is held by reference, so it must outlive the creator; the tests pass static
  // registry rows.
  explicit eap_FaceCreator(const ebs_ClassId& madeA) : madeE(madeA) {}
  const ebs_ClassId& pid() const override { return eap_classIdArrG[2]; }
  const ebs_ClassId& preCueId() const override { return madeE; }
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                    evc_PreCue& preCueA) const override {
    auto& face = dynamic_cast<eap_FacePreCue&>(preCueA);
    face.widthE = imageA.width();
    face.heightE = imageA.height();
    face.idE = idA;
    face.nodesE = graphA.numberOfNodes();
  }

 private:
  // Any class id may be named, including non-pre-cues, so that the refusal in preCue can be
  // tested.
  const ebs_ClassId& madeE;
};

ebs_Object* eap_create(uint32 classIdA) {
  // Only the pre-cue row is creatable; rows 0 and 2 and unknown ids are refused by the call below.
  if (classIdA == 0x5001) return new eap_FacePreCue();
  static const uint16 notCreatable[] = {0, 2};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", eap_classIdArrG, 3, notCreatable, 2,
                     classIdA);
}

// An image supplier that is no pre-cue.
class PlainPreImage : public eim_PreImage {
 public:
  int32 width() const override { return 1; }
  int32 height() const override { return 1; }
};

class PreCueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    evc_init();
    // Registers the evc classes, then this test's three rows with eap_create as their factory.
    ebs_registerLib(5, eap_classIdArrG, 3, &eap_create);
  }
};

TEST_F(PreCueTest, PreCuesArePreImagesWithAnOptionalGraph) {
  eap_FacePreCue cue;
  cue.widthE = 3;
  cue.heightE = 2;
  // No override, so the base answers false and getGraph raises.
  EXPECT_FALSE(cue.hasGraph());
  egp_SpatialGraph graph;
  EXPECT_EQ(ebs_errorOf([&] { cue.getGraph(graph); }),
            "ert_Error virtual void evc_PreCue::getGraph( egp_SpatialGraph& graphA ) const:\n"
            "Function is not available in eap_FacePreCue");
  EXPECT_FALSE(cue.hasUVByteImage());

  // The planes serve every image request of a pre-image.
  eim_SegmLCByteImage segmented;
  cue.getImage(segmented);
  EXPECT_EQ(segmented.width(), 3);
  EXPECT_EQ(segmented.log2SizeRatio(), 0);
  // Builds a gray image from the pre-cue as an ebs_Object.
  eim_ByteImage gray(static_cast<const ebs_Object&>(cue));
  EXPECT_EQ(gray.height(), 2);
  EXPECT_EQ(gray.pixels()[5], 100);

  // Any pre-cue equals and converts into any other; other objects do not.
  eap_FacePreCue other;
  const PlainPreImage plain;
  // Two pre-cues are equal whatever their sizes; a plain pre-image and a byte image are not.
  EXPECT_TRUE(other == cue);
  EXPECT_FALSE(other == plain);
  EXPECT_FALSE(other == gray);
  // Goes through the ebs_Object conversion, then the virtual override, so the width 3 arrives.
  static_cast<ebs_Object&>(other) = cue;
  EXPECT_EQ(other.width(), 3);
  // A fresh pre-cue has width 0, so the width is reset.
  static_cast<eim_PreImage&>(other) = static_cast<const eim_PreImage&>(eap_FacePreCue());
  EXPECT_EQ(other.width(), 0);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(other) = gray; }),
            "ert_Error ebs_Object& evc_PreCue::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'eim_ByteImage&' into 'evc_PreCue&'");
  // Only a substring is matched, because the message may carry more text.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<eim_PreImage&>(other) = plain; }),
              HasSubstr("eim_PreImage& evc_PreCue::operator=( const eim_PreImage& preImageA ) : "
                        "cannot convert class 'eim_PreImage&' into 'evc_PreCue&'"));
}

TEST_F(PreCueTest, CreatorsMakePreCuesOfTheirClass) {
  const eap_FaceCreator creator(eap_classIdArrG[1]);
  const eim_ByteImage image(8, 6, false);
  egp_SpatialGraph graph;
  graph.addNode();
  graph.addNode();
  // The call operator and preCue both make a new, filled pre-cue.
  for (int32 id : {7, 8}) {
    // Id 7 goes through the call operator and id 8 through preCue.
    const ebs_ObjectRef made = id == 7 ? creator(image, graph, id) : creator.preCue(image, graph, id);
    const auto* face = dynamic_cast<const eap_FacePreCue*>(made.ptr());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->id(), id);
    EXPECT_EQ(face->binarySize(), 48);
    // Two nodes were added to the graph, so createPreCue records 2.
    EXPECT_EQ(face->nodesE, 2);
  }

  // A class that is no pre-cue, or one that cannot be made, is refused.
  EXPECT_EQ(ebs_errorOf([&] { eap_FaceCreator(evc_classIdArrG[0x09]).preCue(image, graph, 1); }),
            "ert_Error ebs_ObjectRef evc_PreCueCreator::preCue( const eim_Image& imageA, const "
            "egp_SpatialGraph& graphA, int32 idA ) const: class 'evc_IdCue' is not a pre cue");
  // evc_PreCue is abstract, so creation is refused before the pre-cue check.
  EXPECT_THAT(ebs_errorOf([&] { eap_FaceCreator{evc_classIdArrG[0x19]}(image, graph, 1); }),
              HasSubstr("creation of class 'evc_PreCue' is disabled or not implemented"));

  // It names a non-pre-cue class, yet it still equals the first creator, since equality looks at
  // the class only.
  eap_FaceCreator other(evc_classIdArrG[0x09]);
  EXPECT_TRUE(other == creator);
  EXPECT_FALSE(other == eap_FacePreCue());
  // Assignment between creators copies nothing and succeeds; a byte image is refused.
  static_cast<ebs_Object&>(other) = creator;
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(other) = image; }),
            "ert_Error ebs_Object& evc_PreCueCreator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'eim_ByteImage&' into 'evc_PreCueCreator&'");
}

}  // namespace
}  // namespace pre_cue_test
