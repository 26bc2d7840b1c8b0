// The transform each Gabor cue asks for, by cue class and precision.
#include "vision/zendrik_legacy/egc/TrafoChoice.h"

#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/APhCueImg.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/AbsCueImg.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/NetCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"

namespace trafo_choice_test {
namespace {

using ::testing::HasSubstr;

class TrafoChoiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

egc_GaborParam twoByTwo() {
  egc_GaborParam param;
  param.create(2, 2, 1.4f, 0.8333f, 4.63f, 6.0f);
  return param;
}

// The Gabor parameters of a Gabor transform, or null.
const egc_GaborParam* paramOf(const ebs_Object& trafoA) {
  if (const auto* t = dynamic_cast<const egc_AbsPyrTrf*>(&trafoA)) return &t->gaborParam();
  if (const auto* t = dynamic_cast<const egc_AbsHomTrf*>(&trafoA)) return &t->gaborParam();
  if (const auto* t = dynamic_cast<const egc_APhPyrTrf*>(&trafoA)) return &t->gaborParam();
  if (const auto* t = dynamic_cast<const egc_APhHomTrf*>(&trafoA)) return &t->gaborParam();
  if (const auto* t = dynamic_cast<const egc_APhSpcTrf*>(&trafoA)) return &t->gaborParam();
  return nullptr;
}

// Arrays, bunches and graphs of a cue kind must get the same transform as a single cue of that
// kind. A graph takes its Gabor parameters from the cue collection it refers to.
TEST_F(TrafoChoiceTest, EachCueGetsTheTransformOfItsKindAndParameters) {
  const egc_GaborParam param = twoByTwo();
  egc_APhCue aPhJet;
  aPhJet.gaborParam(param);
  egc_AbsCue absJet;
  absJet.gaborParam(param);
  egc_APhHomCueArr aPhArr;
  aPhArr.init(3, param);
  egc_APhBunchCue bunch;
  bunch.init(2, param);
  egc_APhBunchCueArr bunches;
  bunches.init(2, param);
  egc_AbsHomCueArr absArr;
  absArr.init(3, param);
  egc_APhBunchGraph graph;
  graph.cueCollectionRef() = ebs_ObjectRef(bunches);
  egc_AbsNetCue netJet;
  netJet.gaborParam(param);
  egc_AbsNetCueArr netArr;
  netArr.init(2, param);
  egc_AbsNetGraph netGraph;
  netGraph.cueCollectionRef() = ebs_ObjectRef(netArr);

  struct Case {
    const evc_Cue* cue;
    int32 precision;
    const char* trafo;
    bool subPixel;
  };
  // Codes -1, 3 and 5 check that every code outside 0 to 2 falls to the spatial transform, for
  // either cue kind. Code 2 on jets does the same.
  const Case cases[] = {
      {&aPhJet, 0, "egc_APhPyrTrf", false},  {&aPhJet, 1, "egc_APhHomTrf", false},
      {&absJet, 0, "egc_AbsPyrTrf", false},  {&absJet, 1, "egc_AbsHomTrf", false},
      {&absJet, 2, "egc_AbsPyrTrf", true},   {&aPhArr, 1, "egc_APhHomTrf", false},
      {&aPhArr, 2, "egc_APhSpcTrf", false},  {&bunch, 0, "egc_APhPyrTrf", false},
      {&bunches, 1, "egc_APhHomTrf", false}, {&absArr, 0, "egc_AbsPyrTrf", false},
      {&absArr, 2, "egc_AbsPyrTrf", true},   {&absArr, -1, "egc_APhSpcTrf", false},
      {&graph, 1, "egc_APhHomTrf", false},   {&graph, 0, "egc_APhPyrTrf", false},
      {&absJet, 5, "egc_APhSpcTrf", false},  {&netJet, 2, "egc_AbsPyrTrf", true},
      {&netArr, 1, "egc_AbsHomTrf", false},  {&netGraph, 0, "egc_AbsPyrTrf", false},
      {&netGraph, 3, "egc_APhSpcTrf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cue->pid().name()) + " precision " + std::to_string(c.precision));
    // The cue's createTrafo passes its own class id and Gabor parameters on to egc_createTrafo.
    const ebs_ObjectPtr trafo = c.cue->createTrafo(c.precision);
    ASSERT_FALSE(trafo.null());
    EXPECT_STREQ(trafo->pid().name(), c.trafo);
    const egc_GaborParam* got = paramOf(*trafo);
    ASSERT_NE(got, nullptr);
    // The transform must carry parameters equal to the cue's, not defaults.
    EXPECT_TRUE(*got == param);
    // Only the magnitude pyramid transform has a sub-pixel switch, so the other cases skip this
    // check.
    if (const auto* pyr = dynamic_cast<const egc_AbsPyrTrf*>(trafo.ptr())) {
      EXPECT_EQ(pyr->subPixelPrecision(), c.subPixel);
    }
  }
}

TEST_F(TrafoChoiceTest, OtherCueClassesAndGraphsWithoutBunchesAreRefused) {
  // A cue class outside the Gabor families is refused before any transform is created.
  EXPECT_EQ(ebs_errorOf([] { egc_createTrafo(evc_FloatCue().pid(), twoByTwo(), 1); }),
            "ert_Error ebs_ObjectPtr egc_createTrafo( const ebs_ClassId& cueCidA, const "
            "egc_GaborParam& "
            "gaborParamA, int32 precisionA ): cannot create trfo object for cue 'evc_FloatCue' ");
  egc_APhBunchGraph graph;
  // The graph's collection is a jet array, not the bunch array it needs for its parameters, so
  // createTrafo raises.
  graph.cueCollectionRef() = ebs_ObjectRef(egc_APhHomCueArr());
  EXPECT_THAT(ebs_errorOf([&] { graph.createTrafo(1); }),
              HasSubstr("cannot extract gabor parameter form cue data collection"));
  egc_AbsNetGraph netGraph;
  netGraph.cueCollectionRef() = ebs_ObjectRef(egc_AbsHomCueArr());
  // The magnitude network graph likewise refuses a plain magnitude array, and the error comes from
  // its gaborParam() accessor.
  EXPECT_EQ(ebs_errorOf([&] { netGraph.createTrafo(1); }),
            "ert_Error const egc_GaborParam& egc_AbsNetGraph::gaborParam() const: cannot extract "
            "gabor parameter form cue data collection 'egc_AbsHomCueArr'");
}

}  // namespace
}  // namespace trafo_choice_test
