// Displacement relators: thresholded jet-array similarity (plain and
// weighted) and the bunch-graph relator with its level range, fast search
// and position memory; the compact relator's settings from a threshold
// relator.
#include "vision/zendrik_legacy/egc/DispRelator.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/CompactRelator.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"

namespace disp_relator_test {
namespace {

using ::testing::HasSubstr;

class DispRelatorTest : public testing::Test {
 protected:
  // egc_init runs once for the whole suite, before its first test, so every test shares its
  // effect.
  static void SetUpTestSuite() { egc_init(); }
};

// Two levels of four directions.
egc_GaborParam eightKernels() {
  egc_GaborParam param;
  // Two levels of four directions give the eight kernels that jetOf, arrOf and the count 8 in
  // jetSim all rely on.
  param.create(2, 4, 1.4, 0.8333, 4.63, 6);
  return param;
}

// A unit jet of the eight kernels: magnitudes m_k / |m|, phases p_k.
egc_APhCue jetOf(const std::vector<float>& magnitudesA, const std::vector<int>& phasesA) {
  // norm is the sum of squared magnitudes, so each jet has unit length; for kFlat every magnitude
  // becomes 1/sqrt(8).
  double norm = 0;
  for (float m : magnitudesA) norm += static_cast<double>(m) * m;
  egc_APhCue jet;
  jet.gaborParam(eightKernels());
  jet.size(8);
  for (int32 k = 0; k < 8; ++k) {
    jet[k] = ebs_AbsPhase(static_cast<float>(magnitudesA[k] / std::sqrt(norm)),
                          ebs_Phase(static_cast<uint16>(phasesA[k])));
  }
  return jet;
}

const std::vector<float> kFlat = {1, 1, 1, 1, 1, 1, 1, 1};
const std::vector<int> kZero = {0, 0, 0, 0, 0, 0, 0, 0};
// Opposite phases on every second kernel: no displacement explains them.
const std::vector<int> kMixed = {0, 32768, 0, 32768, 0, 32768, 0, 32768};
// Phases a displacement explains only in part.
const std::vector<int> kSkewed = {0, 12000, 0, 12000, 0, 12000, 0, 12000};

egc_APhHomCueArr arrOf(const std::vector<egc_APhCue>& jetsA) {
  egc_APhHomCueArr arr;
  // init sizes the array to the jet count with the eight kernels before the jets are copied in; an
  // empty vector yields the empty array used below.
  arr.init(static_cast<int32>(jetsA.size()), eightKernels());
  for (size_t i = 0; i < jetsA.size(); ++i) arr.cue(static_cast<int32>(i), jetsA[i]);
  return arr;
}

// The similarity of two jets by the estimator alone.
float jetSim(const egc_APhCue& aA, const egc_APhCue& bA) {
  // The reference value: egc_disp on the raw element arrays with the kernel table and lengths; the
  // displacement d is discarded.
  const egc_GaborParam param = eightKernels();
  ets_Float2DVec d;
  return egc_disp(aA.elements(), bA.elements(), param.kArr().arrPtr(),
                  param.kLengthArr().arrPtr(), 8, d);
}

TEST_F(DispRelatorTest, ThresholdRelatorsAverageOverCue1sJets) {
  const egc_APhCue same = jetOf(kFlat, kZero);
  const egc_APhCue mixed = jetOf(kFlat, kMixed);
  const float low = jetSim(same, mixed);
  // The test depends on a negative similarity, so that threshold 0 can drop it.
  ASSERT_LT(low, 0.0f);
  EXPECT_NEAR(jetSim(same, same), 1.0f, 1e-5f);  // unit jets: sum of squared magnitudes
  const egc_APhHomCueArr probe = arrOf({same, same});
  const egc_APhHomCueArr model = arrOf({same, mixed, same});

  egc_DispCueArrThrRelator plain;
  // probe holds 2 jets, so only model's first two count: 1 for same/same, and the negative low
  // counts 0, giving (1 + 0) / 2 = 0.5.
  EXPECT_NEAR(plain.sim(probe, model), 0.5f, 1e-5f);  // threshold 0: the negative one adds 0
  plain.threshold(-1.0f);
  EXPECT_NEAR(plain.sim(probe, model), (1.0f + low) / 2, 1e-5f);
  plain.threshold(low);  // equal to the threshold: counts in full
  EXPECT_NEAR(plain.sim(probe, model), (1.0f + low) / 2, 1e-5f);
  plain.threshold(2.0f);
  // Both similarities lie below 2, so both count 0.
  EXPECT_EQ(plain.sim(probe, model), 0.0f);

  egc_DispCueArrThrWgtRelator weighted;
  ebs_FloatArr weights;
  weights.size(1, false);
  weights[0] = 0.5f;  // node 1 keeps weight 1; the divisor stays 2
  weighted.nodeWeightArr(weights);
  // Node 0 gives 0.5 * 1 = 0.5 and node 1 weight 1 * low < 0 counts 0, so (0.5 + 0) / 2 = 0.25.
  EXPECT_NEAR(weighted.sim(probe, model), 0.25f, 1e-5f);
  weighted.threshold(0.6f);  // the weighted 0.5 falls below it
  EXPECT_EQ(weighted.sim(probe, model), 0.0f);
  // The first weight stays 0.5, as the expected value below shows.
  weights.size(5, true);  // extra weights are ignored
  weights[1] = -2.0f;
  weighted.nodeWeightArr(weights);
  weighted.threshold(-10.0f);
  // Weight -2 turns the negative low into a positive -2 * low; the sum 0.5 - 2 * low is still
  // divided by the 2 jets, not by the weights.
  EXPECT_NEAR(weighted.sim(probe, model), (0.5f - 2 * low) / 2, 1e-5f);

  // The displacement form keeps the collection's own mean.
  ets_Float2DVec vec;
  // plain's threshold is still 2, under which sim gave 0, yet disp returns the unthresholded mean.
  EXPECT_NEAR(plain.disp(probe, model, vec), (1.0f + low) / 2, 1e-5f);

  const egc_APhHomCueArr empty = arrOf({});
  // Two empty arrays give 0 rather than a division by zero; an empty cue1 with a non-empty cue2
  // gives 0 too.
  EXPECT_EQ(plain.sim(empty, empty), 0.0f);
  EXPECT_EQ(weighted.sim(empty, model), 0.0f);
  // model as cue1 has 3 jets but probe as cue2 only 2, which both relators refuse.
  EXPECT_THAT(ebs_errorOf([&] { plain.sim(model, probe); }),
              HasSubstr("cue2A holds 2 jets, cue1A 3"));
  EXPECT_THAT(ebs_errorOf([&] { weighted.sim(model, probe); }),
              HasSubstr("cue2A holds 2 jets, cue1A 3"));
  // A single jet fails the class check on cue1.
  EXPECT_EQ(ebs_errorOf([&] { plain.sim(same, model); }),
            "ert_Error float egc_DispCueArrThrRelator::sim( const evc_Cue& cue1A, const evc_Cue& "
            "cue2A ) const:\ncue1A 'egc_APhCue' is incompatible with relator.\nPossibly caused by "
            "invalid combination of modules.");
  EXPECT_THAT(ebs_errorOf([&] { weighted.sim(model, same); }),
              HasSubstr("cue2A 'egc_APhCue' is incompatible with relator."));
  egc_APhHomCueArr other;
  egc_GaborParam param;
  param.create(1, 8, 1.4, 0.8333, 4.63, 6);
  // other has enough jets (3) and also eight kernels, but from one level of eight directions, so
  // only the parameter check can fail.
  other.init(3, param);
  EXPECT_EQ(ebs_errorOf([&] { weighted.sim(probe, other); }),
            "ert_Error float egc_DispCueArrThrWgtRelator::sim( const evc_Cue& cue1A, const "
            "evc_Cue& cue2A ) const:cue1A and cue2A have different gabor parameters");
  // A bunch cue passes cue1's class check; a single jet fails cue2's.
  EXPECT_TRUE(plain.cue1(egc_APhBunchCue().pid()));
  EXPECT_FALSE(weighted.cue2(egc_APhCue().pid()));
}

TEST_F(DispRelatorTest, RecordsAssignmentsAndTheCompactRelatorsSettings) {
  egc_DispCueArrThrRelator plain;
  plain.threshold(0.25f);
  ebs_expectRoundTrip(plain);
  egc_DispCueArrThrRelator read;
  ebs_readRecord(read,
                 "egc_DispCueArrThrRelator egc_DispCueArrThrRelator version = 1.00\n"
                 "threshold = 0.5\n",
                 esm_IO_ASCII);
  EXPECT_EQ(read.threshold(), 0.5f);
  EXPECT_THAT(ebs_errorOf([&] {
                // A binary header for the class with another version number is refused.
                ebs_readRecord(read, ebs_binaryHeader(0x1601B, 101), esm_IO_BINARY);
              }),
              HasSubstr("version"));

  egc_DispCueArrThrWgtRelator weighted;
  weighted.threshold(0.125f);
  ebs_FloatArr weights;
  weights.size(2, false);
  weights[0] = 2;
  weights[1] = 3;
  weighted.nodeWeightArr(weights);
  ebs_expectRoundTrip(weighted);
  EXPECT_THAT(ebs_recordOf(weighted, esm_IO_ASCII),
              HasSubstr("version = 1.00\nthreshold = 0.125\nnode weight arr = "));
  // After the class header and the 0.75 threshold come the nested weight array's bytes: the first
  // six bytes of another header, an int32 count of 1 and the element 4.0.
  const std::string binary = ebs_binaryHeader(0x1601C) + ebs_rawBytes(0.75f) +
                             ebs_binaryHeader(7, 2).substr(0, 6) + ebs_rawBytes(int32(1)) +
                             ebs_rawBytes(4.0f);
  egc_DispCueArrThrWgtRelator fromBytes;
  ebs_readRecord(fromBytes, binary, esm_IO_BINARY);
  EXPECT_EQ(fromBytes.threshold(), 0.75f);
  ASSERT_EQ(fromBytes.nodeWeightArr().size(), 1);
  EXPECT_EQ(fromBytes.nodeWeightArr()[0], 4.0f);

  // Converting assignments take the own class only.
  EXPECT_EQ(ebs_errorOf([&] { plain = static_cast<const ebs_Object&>(weighted); }),
            "ert_Error ebs_Object& egc_DispCueArrThrRelator::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'egc_DispCueArrThrWgtRelator&' into "
            "'egc_DispCueArrThrRelator&'");
  egc_DispCueArrThrWgtRelator copy;
  // Assigning through the evc_DispSimRelator base still copies threshold and weights, so the two
  // then compare equal.
  static_cast<evc_DispSimRelator&>(copy) = weighted;
  EXPECT_TRUE(copy == weighted);

  // The compact relator takes a threshold relator's threshold, keeps its
  // flag and makes its wave-vector table anew.
  egc_APhCompactCueArrRelator compact;
  compact.init(eightKernels(), 0.9f);
  compact.useDispSim(false);
  // The compact relator's table made by init is emptied, though the flag set just before survives.
  static_cast<ebs_Object&>(compact) = static_cast<const ebs_Object&>(plain);
  EXPECT_EQ(compact.threshold(), 0.25f);
  EXPECT_FALSE(compact.useDispSim());
  EXPECT_EQ(compact.kArr().size(), 0);
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(compact) = weighted; }),
              HasSubstr("egc_APhCompactCueArrRelator::operator=( const ebs_Object& objectA ) : "
                        "cannot convert class 'egc_DispCueArrThrWgtRelator&'"));
}

// A cue image whose jet is the same everywhere; it counts its jets.
class FixedJetImage : public evc_CueImage {
 public:
  explicit FixedJetImage(const egc_APhCue& jetA) : jetE(jetA) {}
  // Assignment copies nothing; the tests never need it.
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_CueImage::operator=;
  int32 width() const override { return 64; }
  int32 height() const override { return 64; }
  // Every position returns the same jet; callsE, mutable because cue is const, shows whether a
  // relator computed a node or used its memory.
  const evc_Cue& cue(float, float) const override {
    ++callsE;
    return jetE;
  }
  using evc_CueImage::cue;

  egc_APhCue jetE;
  mutable int callsE = 0;
};

// A bunch graph of one node per bunch, the nodes at (10 i, 5).
evc_CueGraphPtr bunchGraph(const std::vector<std::vector<egc_APhCue>>& bunchesA) {
  egc_APhBunchCueArr bunches;
  bunches.init(static_cast<int32>(bunchesA.size()), eightKernels());
  ege_Cluster3D cluster;
  cluster.size(static_cast<int32>(bunchesA.size()));
  for (size_t i = 0; i < bunchesA.size(); ++i) {
    egc_APhBunchCue bunch;
    bunch.init(static_cast<int32>(bunchesA[i].size()), eightKernels());
    for (size_t j = 0; j < bunchesA[i].size(); ++j) bunch.cue(static_cast<int32>(j), bunchesA[i][j]);
    bunches.cue(static_cast<int32>(i), bunch);
    // Node i sits at (10 i, 5) with a zero third coordinate.
    cluster[static_cast<int32>(i)] = ets_Float3DVec(10.0f * i, 5, 0);
  }
  egc_APhBunchGraph* graph = new egc_APhBunchGraph();
  graph->cueCollectionRef() = ebs_ObjectRef(bunches);
  graph->clusterRef() = ebs_ObjectRef(cluster);
  evc_CueGraphPtr ptr;
  // The graph is created on the heap and handed to ptr with adopt.
  ptr.adopt(graph);
  return ptr;
}

evc_CueImagePtr fixedImage(const egc_APhCue& jetA) {
  evc_CueImagePtr ptr;
  ptr.adopt(new FixedJetImage(jetA));
  return ptr;
}

TEST_F(DispRelatorTest, GraphRelatorFindsTheBestMemberExhaustivelyOrFast) {
  const egc_APhCue probe = jetOf({1, 2, 3, 4, 4, 3, 2, 1}, kZero);
  // Best after displacement, worse by magnitude alone.
  const egc_APhCue sharp = jetOf({1, 2, 3, 5, 4, 3, 2, 2}, kZero);
  // Best by magnitude alone, poor after displacement.
  const egc_APhCue blurred = jetOf({1, 2, 3, 4, 4, 3, 2, 1}, kSkewed);
  // These asserts set up the conflict the test needs: sharp wins after displacement, blurred wins
  // by correlation (probe.sim).
  const float sharpSim = jetSim(sharp, probe);
  const float blurredSim = jetSim(blurred, probe);
  ASSERT_GT(sharpSim, blurredSim);
  ASSERT_GT(blurredSim, 0.0f);
  ASSERT_GT(probe.sim(blurred), probe.sim(sharp));

  const evc_CueGraphPtr graph = bunchGraph({{blurred, sharp}});
  const FixedJetImage image(probe);
  egc_DispGraphImageRelator relator;
  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  // The default settings find sharp, the member best after displacement.
  const float exhaustive = relator.disp(*graph, ege_Cluster2D(graph->cluster()), image, vecs, sims);
  EXPECT_NEAR(exhaustive, sharpSim, 1e-5f);
  ASSERT_EQ(sims.size(), 1);
  // 0.999 * 2 members = 1.998 rounds to 2, so both members are estimated and sharp still wins.
  relator.fastDispFraction(0.999f);  // the fast search over round(1.998) = 2 members
  EXPECT_NEAR(relator.sim(*graph, ege_Cluster2D(graph->cluster()), image), sharpSim, 1e-5f);
  // 0.1 * 2 = 0.2 still keeps one member, and the best correlating one is blurred, so the relator
  // returns blurred's similarity.
  relator.fastDispFraction(0.1f);  // still one member: the best correlating
  EXPECT_NEAR(relator.sim(*graph, ege_Cluster2D(graph->cluster()), image), blurredSim, 1e-5f);
  EXPECT_NEAR(relator.simArr()[0], blurredSim, 1e-5f);

  // Leaving out the high level compares the low level only.
  relator.fastDispFraction(1.0f);
  relator.ignoreHighLevels(1);
  const egc_GaborParam param = eightKernels();
  ets_Float2DVec d;
  // The reference comes from egc_focusDisp on the same two jets, restricted by its two count
  // arguments.
  const float low = egc_focusDisp(sharp.elements(), probe.elements(), param.kArr().arrPtr(),
                                  param.kLengthArr().arrPtr(), 4, 4, d);
  EXPECT_NEAR(relator.sim(*graph, ege_Cluster2D(graph->cluster()), image), low, 1e-5f);

  // The bunch graph on its own node positions; an empty cluster gives 0.
  relator.ignoreHighLevels(0);
  EXPECT_NEAR(relator.sim(*graph, image), sharpSim, 1e-5f);
  // An empty cluster gives 0 and resizes both output arrays to 0.
  EXPECT_EQ(relator.disp(*graph, ege_Cluster2D(), image, vecs, sims), 0.0f);
  EXPECT_EQ(sims.size(), 0);
  EXPECT_EQ(vecs.size(), 0);
  // An image as the first cue is refused because it is no bunch graph.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(image, image); }), HasSubstr("is no bunch graph"));
}

TEST_F(DispRelatorTest, PositionMemoryKeepsTheFirstSlotsAndReplacesTheLast) {
  const egc_APhCue probe = jetOf({1, 2, 3, 4, 4, 3, 2, 1}, kZero);
  const evc_CueGraphPtr graph = bunchGraph({{probe}, {probe}});
  const evc_CueImagePtr imagePtr = fixedImage(probe);
  const auto& image = static_cast<const FixedJetImage&>(*imagePtr);
  egc_DispGraphImageRelator relator;
  // nodeSim needs an assigned graph.
  EXPECT_THAT(ebs_errorOf([&] { relator.nodeSim(0, ets_Float2DVec()); }),
              HasSubstr("no cue graph assigned"));
  relator.cachedPositions(3);
  relator.assign(graph);
  relator.assign(imagePtr);

  const ets_Float2DVec p1(1, 1), p2(2, 2), p3(3, 3), p4(4, 4);
  // Four distinct positions each reach the image: slots fill with p1, p2, p3, then p4 replaces the
  // last slot, p3.
  for (const ets_Float2DVec& p : {p1, p2, p3, p4}) relator.nodeSim(0, p);
  EXPECT_EQ(image.callsE, 4);
  ets_Float2DVec vec;
  for (const ets_Float2DVec& p : {p1, p2, p4, ets_Float2DVec(4.0001f, 4)}) {
    // Probe against itself gives 1; the point 4.0001 also hits p4's slot, so nearby positions
    // match.
    EXPECT_NEAR(relator.nodeDisp(0, p, vec), 1.0f, 1e-5f);
  }
  EXPECT_EQ(image.callsE, 4);
  // p3 was replaced, so it is computed again and now takes the last slot.
  relator.nodeSim(0, p3);
  EXPECT_EQ(image.callsE, 5);
  // Node 1's memory is separate, so p1 costs a call there.
  relator.nodeSim(1, p1);  // another node remembers on its own
  EXPECT_EQ(image.callsE, 6);

  // Whole-graph disp of the assigned objects goes through the memory; of
  // other objects never.
  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  ege_Cluster2D points;
  points.size(2);
  points[0] = p1;
  points[1] = p1;
  // Both nodes remember p1 (node 0 from the start, node 1 from the last call), so the whole-graph
  // disp reads no jet.
  relator.disp(points, vecs, sims);
  EXPECT_EQ(image.callsE, 6);
  const FixedJetImage other(probe);
  // Another image bypasses the memory: both nodes are computed on other.
  relator.disp(*graph, points, other, vecs, sims);
  EXPECT_EQ(other.callsE, 2);
  // The memory still serves p1 for both nodes, so the call on other left it unchanged.
  relator.disp(points, vecs, sims);
  EXPECT_EQ(image.callsE, 6);

  // Reading a record forgets every position; a copy has no graph or image.
  ebs_readRecord(relator, ebs_recordOf(relator, esm_IO_ASCII), esm_IO_ASCII);
  relator.nodeSim(0, p1);
  EXPECT_EQ(image.callsE, 7);
  const egc_DispGraphImageRelator copy(relator);
  EXPECT_TRUE(copy.graph().null());
  EXPECT_TRUE(copy.image().null());
  // Equality compares the settings only, so a copy without graph or image still equals.
  EXPECT_TRUE(copy == relator);

  // Without memory every visit computes.
  relator.cachedPositions(0);
  // Assigning the image again forgets the memory, and with 0 positions each visit computes: 7 + 2
  // = 9.
  relator.assign(imagePtr);
  relator.nodeSim(0, p1);
  relator.nodeSim(0, p1);
  EXPECT_EQ(image.callsE, 9);

  // A graph of jets is refused and the bunch graph stays.
  evc_CueGraphPtr plainGraph;
  plainGraph.adopt(new evc_CueGraph());
  EXPECT_EQ(ebs_errorOf([&] { relator.assign(plainGraph); }),
            "ert_Error void egc_DispGraphImageRelator::assign( const evc_CueGraphPtr& "
            "cueGraphPtrA ) const: cannot assign graph 'evc_CueGraph' to "
            "'egc_DispGraphImageRelator' for");
  // The failed assignment left the bunch graph in place.
  EXPECT_EQ(relator.graph().ptr(), graph.ptr());
  EXPECT_THAT(ebs_errorOf([&] { relator.cachedPositions(-1); }), HasSubstr("negative"));
}

TEST_F(DispRelatorTest, GraphRelatorRecordHasFourAlignedSettings) {
  egc_DispGraphImageRelator relator;
  relator.fastDispFraction(0.5f);
  relator.ignoreHighLevels(1);
  relator.ignoreLowLevels(2);
  relator.cachedPositions(3);
  ebs_expectRoundTrip(relator);
  // The labels are padded with extra spaces so the values line up.
  EXPECT_THAT(ebs_recordOf(relator, esm_IO_ASCII),
              HasSubstr("egc_DispGraphImageRelator version = 1.00\nfast disp fraction = 0.5\n"
                        "ignore high levels = 1\nignore low levels =  2\n"
                        "cached positions =   3\n"));
  // The base relator's record comes first, then this class's own header.
  const std::string header = "egc_DispGraphImageRelator evc_GraphImageRelator version = 1.00\n"
                             "egc_DispGraphImageRelator version = 1.00\n";
  egc_DispGraphImageRelator read;
  // Reading accepts the labels with a single space.
  ebs_readRecord(read,
                 header + "fast disp fraction = 1\nignore high levels = 0\n"
                          "ignore low levels = 1\ncached positions = 4\n",
                 esm_IO_ASCII);
  EXPECT_EQ(read.ignoreLowLevels(), 1);
  EXPECT_EQ(read.cachedPositions(), 4);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read,
                               header + "fast disp fraction = 1\nignore high levels = 0\n"
                                        "ignore low levels = 1\ncached positions = -2\n",
                               esm_IO_ASCII);
              }),
              HasSubstr("cached positions -2 is negative"));
  // A refused count leaves the earlier 4 in place.
  EXPECT_EQ(read.cachedPositions(), 4);
  EXPECT_THAT(ebs_errorOf([&] {
                // A threshold relator cannot be assigned to the graph relator through ebs_Object.
                static_cast<ebs_Object&>(read) = egc_DispCueArrThrRelator();
              }),
              HasSubstr("egc_DispGraphImageRelator::operator=( const ebs_Object& objectA ) : "
                        "cannot convert class"));
}

}  // namespace
}  // namespace disp_relator_test
