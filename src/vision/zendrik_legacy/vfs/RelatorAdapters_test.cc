// The feature-space module's relator adapters over float cues, whose
// partial similarities are the products of their elements.
#include "vision/zendrik_legacy/vfs/RelatorAdapters.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/SimNormer.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/SclMap.h"

namespace vfs_relator_adapters_test {

using ets_test::values;
using ets_test::vec;
using testing::ElementsAre;
using testing::FloatEq;

class RelatorAdaptersTest : public testing::Test {
 protected:
  // Runs each module's init once before the suite's tests. The records read below name classes
  // from several of these modules.
  static void SetUpTestSuite() {
    evc_init();
    egp_init();  // the operator table names bases of the graph module
    vop_init();
    vfs_init();
  }
};

// Builds a float cue whose vector holds the given values, so its partial similarities to another
// cue are the element products.
evc_FloatCue cue(std::initializer_list<float> valuesA) {
  evc_FloatCue result;
  result.vector() = vec(valuesA);
  return result;
}

TEST_F(RelatorAdaptersTest, ScalarMapRelatorReducesPartialSimilarities) {
  evc_FloatCue a = cue({0.5f, 1});
  evc_FloatCue b = cue({0.5f, 0.5f});
  // Without a map the partial similarities are summed: 0.5·0.5 + 1·0.5 = 0.75.
  EXPECT_EQ(vfs_ScalarMapRelator().sim(a, b), 0.75f);
  // Zero weights leave only the offset, so s = -1 gives (s + 1) / 2 = 0, and the next line's
  // offset 1 gives 1.
  EXPECT_EQ(vfs_ScalarMapRelator(vop_LinSclMap(vec({0, 0}), -1)).sim(a, b), 0.0f);
  EXPECT_EQ(vfs_ScalarMapRelator(vop_LinSclMap(vec({0, 0}), 1)).sim(a, b), 1.0f);
  // (0.25 · 2 + 0.5 · 1 - 0.5 + 1) / 2
  EXPECT_EQ(vfs_ScalarMapRelator(vop_LinSclMap(vec({2, 1}), -0.5f)).sim(a, b), 0.75f);
  // The mutable scratch vector is shared by every sim call on one object.
  EXPECT_FALSE(vfs_ScalarMapRelator().simIsThreadSafe());

  vfs_ScalarMapRelator foreign;
  // Reading accepts a reference to any class; the kind is only checked when sim runs.
  ebs_readText(foreign, "vfs_ScalarMapRelator 1.00\nscalar map = ebs_ObjectRef to ebs_IntObj 1\n");
  EXPECT_EQ(
      ebs_errorOf([&] { foreign.sim(a, b); }),
      "ert_Error float vfs_ScalarMapRelator::sim( const evc_Cue& cue1A, const evc_Cue& "
      "cue2A ) const:\n'scalar map' holds class 'ebs_IntObj', which is not a 'ets_ScalarMap'");
}

TEST_F(RelatorAdaptersTest, ArrRelatorScoresTheGalleryAndNormalises) {
  evc_FloatCue probe = cue({1, 2});
  ebs_ObjectArr gallery;
  // The cast selects the generic object assignment of the gallery slot, so the slot holds its own
  // cue.
  gallery.add() = static_cast<const ebs_Object&>(cue({1, 0}));
  gallery.add() = static_cast<const ebs_Object&>(cue({-3, 0}));
  ebs_FloatArr scores;

  // Both references empty: the base relator's scores exactly.
  ebs_FloatArr base;
  evc_ArrRelator().sim(probe, gallery, base);
  // With both references empty the adapter must match the base array relator score for score.
  vfs_RelatorSimNormerArrRelator().sim(probe, gallery, scores);
  EXPECT_EQ(values(scores), values(base));

  vfs_ScalarMapRelator dot;
  vfs_RelatorSimNormerArrRelator withRelator(&dot, nullptr);
  // The map-less relator sums the element products: probe (1, 2) gives 1·1 + 2·0 = 1 and 1·(-3) +
  // 2·0 = -3.
  withRelator.sim(probe, gallery, scores);
  EXPECT_THAT(values(scores), ElementsAre(1, -3));
  vfs_L1SimNormer l1;
  vfs_RelatorSimNormerArrRelator normed(&dot, &l1);
  normed.sim(probe, gallery, scores);
  // L1 over (1, -3): the absolute sum is 4, so the scale is 2·0.25 / 4 = 0.125.
  EXPECT_THAT(values(scores), ElementsAre(0.125f, -0.375f));
  // An empty gallery yields an empty score array rather than an error.
  normed.sim(probe, ebs_ObjectArr(), scores);
  EXPECT_EQ(scores.size(), 0);

  // Held objects of other kinds are refused.
  ebs_IntObj notANormer(1);
  // Construction accepts the foreign object; the refusal comes from vfs_heldNormer when sim runs.
  vfs_RelatorSimNormerArrRelator badNormer(&dot, &notANormer);
  EXPECT_NE(ebs_errorOf([&] {
              badNormer.sim(probe, gallery, scores);
            }).find("held object 'ebs_IntObj' is not a vfs_SimNormer"),
            std::string::npos);
  vfs_RelatorSimNormerArrRelator badRelator;
  ebs_readText(
      badRelator,
      "vfs_RelatorSimNormerArrRelator 1.00\n1.00\nrelator = ebs_ObjectRef to ebs_IntObj 1\n"
      "sim normer = ebs_ObjectRef to NULL\n");
  EXPECT_NE(ebs_errorOf([&] {
              badRelator.sim(probe, gallery, scores);
            }).find("'relator' holds class 'ebs_IntObj', which is not a 'evc_Relator'"),
            std::string::npos);
}

TEST_F(RelatorAdaptersTest, Records) {
  vfs_ScalarMapRelator dot(vop_LinSclMap(vec({2, 1}), -0.5f));
  vfs_L2SimNormer l2;
  vfs_RelatorSimNormerArrRelator relator(&dot, &l2);
  // The nested scalar map and L2 normer must survive a write and read unchanged.
  ebs_expectRoundTrip(relator);
  EXPECT_EQ(ebs_recordOf(vfs_RelatorSimNormerArrRelator(), esm_IO_ASCII),
            "vfs_RelatorSimNormerArrRelator 1.00\n1.00\nrelator = ebs_ObjectRef to NULL \n"
            "sim normer = ebs_ObjectRef to NULL \n");
  EXPECT_EQ(ebs_recordOf(vfs_ScalarMapRelator(), esm_IO_ASCII),
            "vfs_ScalarMapRelator 1.00\nscalar map = ebs_ObjectRef to NULL \n");
  // The first ten binary bytes are the class header carrying the relator's id.
  EXPECT_EQ(ebs_recordOf(vfs_ScalarMapRelator(), esm_IO_BINARY).substr(0, 10),
            ebs_binaryHeader(0x41300E));
  // Equality ignores the held map, but it does not cross to the base relator class.
  EXPECT_TRUE(vfs_ScalarMapRelator() == vfs_ScalarMapRelator(dot));
  EXPECT_FALSE(vfs_ScalarMapRelator() == evc_Relator());
  // Constructing from a foreign object runs operator=, which refuses the conversion.
  EXPECT_EQ(ebs_errorOf([] { vfs_ScalarMapRelator copy((ebs_IntObj(1))); }),
            "ert_Error ebs_Object& vfs_ScalarMapRelator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfs_ScalarMapRelator&'");
}

}  // namespace vfs_relator_adapters_test
