// The vcv and vfr class registries and the vcv creator interfaces.
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/Creators.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"

namespace {

// An image of a given size without pixels.
class SizeOnlyImage : public eim_Image {
 public:
  // Only the two sizes are stored: every size and allocation query answers 0 and free does
  // nothing, so the creators below can read width and height with no pixel buffer.
  SizeOnlyImage(int32 widthA, int32 heightA) : widthE(widthA), heightE(heightA) {}
  void free() override {}
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  bool ownData() const override { return false; }
  bool shrink() const override { return false; }
  int32 allocatedSize() const override { return 0; }
  int32 size() const override { return 0; }
  eim_ImageType imageType() const override { return eim_BYTE_IMAGE; }
  // Resizing only records the new size; nothing is allocated.
  void size(int32 widthA, int32 heightA) override {
    widthE = widthA;
    heightE = heightA;
  }
  void shrink(bool) override {}

 private:
  int32 widthE;
  int32 heightE;
};

// Fills a float cue with (width, nodes, score) and returns twice the score.
class SizeCueCreator : public vcv_CueCreator {
 public:
  // process casts the cue to evc_FloatCue, so the cue made for row 0x0F must be a float cue for
  // the creator's call to succeed.
  const ebs_ClassId& cuePid() const override { return evc_classIdArrG[0x0F]; }
  const ebs_ClassId& preferredImagePid() const override { return evc_classIdArrG[0x0F]; }
  int32 cueFormatId() const override { return 7; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                evc_Cue& cueA) const override {
    // A reference dynamic_cast throws std::bad_cast when the cue is not a float cue.
    evc_FloatCue& cue = dynamic_cast<evc_FloatCue&>(cueA);
    cue.vector().size(3, false);
    cue.vector()[0] = static_cast<float>(imageA.width());
    cue.vector()[1] = static_cast<float>(graphA.numberOfNodes());
    cue.vector()[2] = scoreA;
    // The test below reads only the cue that the creator's call returns, so this doubled score is
    // not seen there.
    return 2.0f * scoreA;
  }
};

class HeightCreator : public vcv_FeatureVectorCreator {
 public:
  using vcv_FeatureVectorCreator::process;
  // Writes one entry, the image height, and returns 0.5; the using declaration keeps the base
  // class's other process overloads visible for the two-argument call in the last test.
  float process(const eim_Image& imageA, const egp_SpatialGraph&,
                ets_FloatVec& vecA) const override {
    vecA.size(1, false);
    vecA[0] = static_cast<float>(imageA.height());
    return 0.5f;
  }
};

class VcvRegistriesTest : public testing::Test {
 protected:
  // vfr_init runs once for the suite; each test calls its init again.
  static void SetUpTestSuite() { vfr_init(); }
};

TEST_F(VcvRegistriesTest, VcvCreatesNothingYetAndNamesItsInterfaces) {
  vcv_init();  // a second call does nothing
  // The registry counts 12 vcv classes.
  EXPECT_EQ(vcv_numberOfClasses(), 12);
  const std::string prefix = "ert_Error ebs_Object* vcv_create( uint32 classIdA ): ";
  // The two creator interfaces are registered by name but cannot be created.
  EXPECT_EQ(ebs_errorOf([] { vcv_create(0x42E001); }),
            prefix + "creation of class 'vcv_CueCreator' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vcv_create(0x42E003); }),
            prefix + "creation of class 'vcv_FeatureVectorCreator' is disabled or not implemented");
  // 0x42E00C has no row; its decimal form, 4382732, appears in the message.
  EXPECT_EQ(ebs_errorOf([] { vcv_create(0x42E00C); }),
            prefix + "cannot create class of type number '4382732' class is not registred");
  // Class 0x42E004 derives from the vcv_FeatureVectorCreator row.
  EXPECT_TRUE(ebs_classId(0x42E004).is(ebs_classId(0x42E003)));
}

TEST_F(VcvRegistriesTest, VfrNamesItsRowsAndTheirBases) {
  vfr_init();
  EXPECT_EQ(vfr_numberOfClasses(), 58);
  const std::string prefix = "ert_Error ebs_Object* vfr_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { vfr_create(0x401021); }),
            prefix + "creation of class 'vfr_FeatureVectorCreator' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vfr_create(0x401000); }),
            prefix + "creation of class 'vfr_NoClass' is disabled or not implemented");
  // Its low 12 bits, 0x03A, equal the class count of 58, and the id is reported as not registered.
  EXPECT_EQ(ebs_errorOf([] { vfr_create(0x40103A); }),
            prefix + "cannot create class of type number '4198458' class is not registred");
  // An id of another library is read by its low 12 bits.
  EXPECT_EQ(ebs_errorOf([] { vfr_create(0x42E005); }),
            prefix + "creation of class 'vfr_ObjectSizeFilter' is disabled or not implemented");
  // Low bits 0x015 name vfr_Converter, whatever the library part of the id.
  EXPECT_EQ(ebs_errorOf([] { vfr_create(0x416015); }),
            prefix + "creation of class 'vfr_Converter' is disabled or not implemented");
  const ebs_ClassId& fusedCue = ebs_classId(0x40101E);
  // A vfr class can derive from an evc row, but is() does not hold for unrelated classes.
  EXPECT_TRUE(fusedCue.is(evc_classIdArrG[1]));
  EXPECT_FALSE(fusedCue.is(ebs_classId("epi_Module")));
  // A vfr class can derive from a vcv row.
  EXPECT_TRUE(ebs_classId(0x401022).is(ebs_classId(0x42E003)));
}

TEST_F(VcvRegistriesTest, CueCreatorReturnsTheFilledCueAndDropsTheScore) {
  SizeCueCreator creator;
  egp_SpatialGraph graph;
  graph.addNode();
  graph.addNode();
  // The call fills and returns the cue: width 64, two nodes and the score 0.25 give the vector
  // (64, 2, 0.25).
  ebs_ObjectRef cue = creator(SizeOnlyImage(64, 48), graph, 0.25f);
  const evc_FloatCue& filled = dynamic_cast<const evc_FloatCue&>(*cue.ptr());
  ASSERT_EQ(filled.vector().size(), 3);
  EXPECT_EQ(filled.vector()[0], 64.0f);
  EXPECT_EQ(filled.vector()[1], 2.0f);
  EXPECT_EQ(filled.vector()[2], 0.25f);
  // A fresh creator of the same class compares equal, and one of another class does not.
  EXPECT_TRUE(creator == SizeCueCreator());
  EXPECT_FALSE(creator == HeightCreator());
  // Assigning through the ebs_Object interface refuses another class and names both classes.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(creator) = HeightCreator(); }),
            "ert_Error ebs_Object& vcv_CueCreator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vcv_FeatureVectorCreator&' into 'vcv_CueCreator&'");
  // This overload returns the filled vector; the height, 48, is its only entry.
  ets_FloatVec vec = HeightCreator().process(SizeOnlyImage(64, 48), graph);
  ASSERT_EQ(vec.size(), 1);
  EXPECT_EQ(vec[0], 48.0f);
}

}  // namespace
