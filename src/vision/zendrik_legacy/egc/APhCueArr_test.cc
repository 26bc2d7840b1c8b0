// Jet arrays, bunches, bunch arrays and bunch graphs; magnitude jets and
// their arrays.
#include "vision/zendrik_legacy/egc/APhCueArr.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace aph_cue_arr_test {
namespace {

using ::testing::HasSubstr;

// egc_init() runs once for the whole suite, before any of these tests.
class JetArrTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egc_init(); }
};

// One level of four directions.
egc_GaborParam fourKernels() {
  // Only the count of four kernels matters to the tests; gaborParam().size() is checked to be 4
  // further down.
  egc_GaborParam param;
  param.create(1, 4, 1.4, 0.8333, 4.63, 6);
  return param;
}

// A jet of the four kernels with the given magnitudes and phases 1000 k + p.
egc_APhCue jetOf(std::vector<float> magnitudesA, uint16 phaseA = 0) {
  // Phases are cast to uint16, so with phaseA = 7 element 2 holds phase 2007, which the first test
  // checks.
  egc_APhCue jet;
  jet.gaborParam(fourKernels());
  jet.size(4);
  for (int32 k = 0; k < 4; ++k) {
    jet[k] = ebs_AbsPhase(magnitudesA[k], ebs_Phase(static_cast<uint16>(1000 * k + phaseA)));
  }
  return jet;
}

// init fixes the member count first, and each slot is then filled in order; an empty vector gives
// an empty bunch.
egc_APhBunchCue bunchOf(const std::vector<egc_APhCue>& jetsA) {
  egc_APhBunchCue bunch;
  bunch.init(static_cast<int32>(jetsA.size()), fourKernels());
  for (size_t i = 0; i < jetsA.size(); ++i) bunch.cue(static_cast<int32>(i), jetsA[i]);
  return bunch;
}

// The magnitudes come in element order, so whole vectors can be compared exactly with EXPECT_EQ.
std::vector<float> magnitudes(const egc_APhCue& jetA) {
  std::vector<float> result;
  for (int32 k = 0; k < jetA.size(); ++k) result.push_back(jetA[k].absE);
  return result;
}

// Jet 1 was stored with phaseA = 7, so element 2 carries 1000 x 2 + 7 = 2007. Both -1 and 2 fall
// outside the two-jet range.
TEST_F(JetArrTest, ArrayHandsOutViewsAndRefusesBadIndicesAndShortJets) {
  egc_APhHomCueArr arr;
  arr.init(2, fourKernels());
  arr.cue(0, jetOf({1, 2, 3, 4}, 5));
  arr.cue(1, jetOf({4, 3, 2, 1}, 7));
  const egc_APhCue& first = arr.jet(0);
  EXPECT_EQ(magnitudes(first), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(first.elements(), arr.data().arrPtr());  // no copy
  EXPECT_EQ(static_cast<const egc_APhCue&>(arr.cue(1))[2].phaseE.phaseE, 2007);
  for (int32 index : {-1, 2}) {
    EXPECT_THAT(ebs_errorOf([&] { arr.cue(index); }), HasSubstr("outside 0 .. 1"));
  }
  egc_APhCue shortJet = jetOf({1, 1, 1, 1});
  shortJet.size(3);
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(0, shortJet); }), HasSubstr("a jet of 3 elements"));

  // A bunch made from a jet array, and the array copied back.
  egc_APhBunchCue bunch;
  // Assigning through ebs_Object turns a jet array into a bunch; copying the bunch into
  // egc_APhHomCueArr then goes the other way.
  bunch = static_cast<const ebs_Object&>(arr);
  EXPECT_EQ(bunch.size(), 2);
  egc_APhHomCueArr copy(bunch);
  EXPECT_EQ(magnitudes(copy.jet(1)), (std::vector<float>{4, 3, 2, 1}));
  // A parameter object is not a jet array, so the class-checked assignment refuses it.
  EXPECT_THAT(ebs_errorOf([&] { arr = static_cast<const ebs_Object&>(fourKernels()); }),
              HasSubstr("cannot convert class 'egc_GaborParam&' into 'egc_APhHomCueArr&'"));
}

TEST_F(JetArrTest, ArrayRecordFollowsItsLayoutAndRefusesWrongValueCounts) {
  egc_APhHomCueArr arr;
  arr.init(2, fourKernels());
  arr.cue(0, jetOf({1, 2, 3, 4}, 5));
  arr.cue(1, jetOf({4, 3, 2, 1}, 7));
  ebs_expectRoundTrip(arr);
  const std::string text = ebs_recordOf(arr, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("egc_APhHomCueArr version = 1.00\ngabor param = egc_GaborParam"));
  EXPECT_THAT(text, HasSubstr("\nnumber of cues = 2\ncue data:\nebs_AbsPhaseArr"));

  // Binary, typed field by field: version, parameters, count, jet data.
  const std::string param = ebs_recordOf(fourKernels(), esm_IO_BINARY);
  const std::string data = ebs_recordOf(arr.data(), esm_IO_BINARY);
  egc_APhHomCueArr back;
  // The binary record is assembled by hand: header with class id 0x16009, parameter record, raw
  // int32 cue count, then the jet data record.
  const std::string bytes = ebs_binaryHeader(0x16009) + param + ebs_rawBytes<int32>(2) + data;
  ebs_readRecord(back, bytes, esm_IO_BINARY);
  EXPECT_EQ(back.size(), 2);
  EXPECT_EQ(magnitudes(back.jet(1)), (std::vector<float>{4, 3, 2, 1}));

  // Three cues announced, two stored: refused, the array unchanged.
  EXPECT_THAT(ebs_errorOf([&] {
                // Two jets of four kernels store 8 values, while 3 announced cues would need 12,
                // so the read is refused and back keeps its two cues.
                ebs_readRecord(back, ebs_binaryHeader(0x16009) + param + ebs_rawBytes<int32>(3) + data,
                               esm_IO_BINARY);
              }),
              HasSubstr("8 values for 3 cues of 4 kernels"));
  EXPECT_EQ(back.size(), 2);
}

// Every comparison with an empty bunch gives 0. The displacement is reset from (5, 5) to (0, 0),
// which shows that disp writes vecA even when no member scores.
TEST_F(JetArrTest, EmptyBunchGivesNothing) {
  const egc_APhBunchCue bunch = bunchOf({});
  const egc_APhCue probe = jetOf({1, 0, 0, 0});
  ets_Float2DVec d(5, 5);
  ebs_FloatArr sims;
  ebs_IntArr indices;
  EXPECT_EQ(bunch.sim(probe), 0.0f);
  EXPECT_EQ(bunch.disp(probe, d), 0.0f);
  EXPECT_EQ(d, ets_Float2DVec(0, 0));
  d = ets_Float2DVec(5, 5);
  EXPECT_EQ(bunch.fastDisp(probe, 0.5f, d, sims, indices), 0.0f);
  EXPECT_EQ(d, ets_Float2DVec(0, 0));
  egc_AbsCue magnitudeProbe;
  magnitudeProbe = probe;
  EXPECT_EQ(bunch.sim(magnitudeProbe), 0.0f);
}

TEST_F(JetArrTest, BunchComparesWithItsBestMember) {
  const egc_APhCue a = jetOf({1, 0, 0, 0});
  const egc_APhCue b = jetOf({0.6f, 0.8f, 0, 0}, 300);
  const egc_APhCue c = jetOf({0, 0, 0.6f, 0.8f}, 900);
  const egc_APhBunchCue bunch = bunchOf({a, b, c});
  const egc_APhCue probe = jetOf({0.8f, 0.6f, 0, 0}, 100);
  EXPECT_FLOAT_EQ(bunch.sim(probe), 0.96f);
  EXPECT_FLOAT_EQ(bunch.sim(static_cast<const evc_Cue&>(probe)), 0.96f);
  // A magnitude probe keeps only the magnitudes, and magnitudes are all the correlation uses, so
  // it also scores 0.96.
  egc_AbsCue magnitudeProbe(probe);
  EXPECT_FLOAT_EQ(bunch.sim(static_cast<const evc_Cue&>(magnitudeProbe)), 0.96f);
  EXPECT_THAT(ebs_errorOf([&] { bunch.sim(static_cast<const evc_Cue&>(bunch)); }),
              HasSubstr("cannot compute similarity to cueA 'egc_APhBunchCue'"));

  ets_Float2DVec best;
  const float s = bunch.disp(probe, best);
  float expected = 0;
  ets_Float2DVec expectedD;
  // The expected result is rebuilt by asking each member for its own disp and keeping the one
  // strictly above the running best, which starts at 0.
  for (const egc_APhCue* member : {&a, &b, &c}) {
    ets_Float2DVec d;
    const float m = member->disp(probe, d);
    if (m > expected) {
      expected = m;
      expectedD = d;
    }
  }
  EXPECT_EQ(s, expected);
  EXPECT_EQ(best, expectedD);
  ebs_FloatArr sims;
  ebs_IntArr indices;
  ets_Float2DVec fast;
  // Fraction 1 keeps every member, so fastDisp must agree exactly with disp.
  EXPECT_EQ(bunch.fastDisp(probe, 1, fast, sims, indices), s);
  EXPECT_EQ(fast, best);
  // Fraction 0 still tries the best-correlated member (b).
  ets_Float2DVec onlyB;
  ets_Float2DVec d;
  // With fraction 0 one member is still tried. b correlates best, so the sorted indices start with
  // 1. std::max mirrors the rule that the result starts from 0.
  EXPECT_EQ(bunch.fastDisp(probe, 0, onlyB, sims, indices), std::max(0.0f, b.disp(probe, d)));
  EXPECT_EQ(indices[0], 1);
}

TEST_F(JetArrTest, ClusteringMergesOrDropsTheMostSimilarPair) {
  const egc_APhCue m0 = jetOf({1, 0.5f, 0, 0});
  const egc_APhCue m1 = jetOf({0.5f, 1, 0, 0});
  const egc_APhCue far = jetOf({0, 0, 2, 0});
  const egc_APhCue mixed = jetOf({1, 0, 1, 0});

  // Thresholds that merge nothing still normalise every member.
  for (float threshold : {2.0f, std::nanf("")}) {
    egc_APhBunchCue bunch = bunchOf({m0, m1, far});
    bunch.cluster(threshold, false, false);
    ASSERT_EQ(bunch.size(), 3);
    EXPECT_FLOAT_EQ(bunch.jet(2)[2].absE, 1.0f);
    EXPECT_FLOAT_EQ(bunch.jet(0).norm2(), 1.0f);
  }
  // Equal row sums: member 1 (the later of the pair) goes.
  egc_APhBunchCue equal = bunchOf({m0, m1, far});
  equal.cluster(0.7f, false, false);
  ASSERT_EQ(equal.size(), 2);
  EXPECT_FLOAT_EQ(equal.jet(0)[1].absE, 0.5f / std::sqrt(1.25f));
  EXPECT_FLOAT_EQ(equal.jet(1)[2].absE, 1.0f);
  // Member 0 is closer to the third one: it is the redundant one.
  egc_APhBunchCue unequal = bunchOf({m0, m1, mixed});
  unequal.cluster(0.7f, false, false);
  ASSERT_EQ(unequal.size(), 2);
  EXPECT_FLOAT_EQ(unequal.jet(0)[1].absE, 1 / std::sqrt(1.25f));
  EXPECT_FLOAT_EQ(unequal.jet(1)[2].absE, 1 / std::sqrt(2.0f));
  // Merging two equal jets leaves one normalised jet.
  egc_APhBunchCue twins = bunchOf({m0, m0, far});
  twins.cluster(0.5f, true, true);
  ASSERT_EQ(twins.size(), 2);
  EXPECT_NEAR(twins.jet(0)[0].absE, 1 / std::sqrt(1.25f), 1e-5);
  EXPECT_NEAR(twins.jet(0)[1].phaseE.phaseE, 1000, 2);
}

TEST_F(JetArrTest, BunchArrayKeepsBunchSizesThroughItsRecord) {
  egc_APhBunchCueArr arr;
  arr.init(3, fourKernels());
  arr.cue(0, bunchOf({jetOf({1, 0, 0, 0}), jetOf({0, 1, 0, 0})}));
  arr.cue(1, bunchOf({jetOf({0, 0, 1, 0})}));
  // A slot that init created but cue never filled is refused; filling it with an empty bunch is
  // allowed and gives sizes 2, 1, 0.
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(2); }), HasSubstr("bunch 2 was never filled"));
  arr.cue(2, bunchOf({}));
  EXPECT_EQ(arr.bunch(0).size(), 2);
  EXPECT_EQ(magnitudes(arr.bunch(1).jet(0)), (std::vector<float>{0, 0, 1, 0}));

  const ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  const auto& read = dynamic_cast<const egc_APhBunchCueArr&>(*back);
  EXPECT_EQ(read.bunchSizeArr()[0], 2);
  EXPECT_EQ(read.bunchSizeArr()[1], 1);
  EXPECT_EQ(read.bunch(0).size(), 2);
  const std::string text = ebs_recordOf(arr, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("egc_APhBunchCueArr version = 1.00\ngabor param =    egc_GaborParam"));
  EXPECT_THAT(text, HasSubstr("\nbunch size arr = ebs_IntArr"));

  egc_APhBunchCue otherLength;
  egc_GaborParam eight;
  // Two levels of four directions give 8-element jets, which a four-kernel bunch array refuses.
  eight.create(2, 4, 1.4, 0.8333, 4.63, 6);
  otherLength.init(1, eight);
  EXPECT_THAT(ebs_errorOf([&] { arr.cue(0, otherLength); }),
              HasSubstr("jets of 8 elements for 4 kernels"));

  // A bunch whose jets are short of its size is refused.
  std::string bad = text;
  // at + 2 is the first size in the ASCII bunch size array. Raising it to 3 claims 12 values for
  // bunch 0, while its record holds 8.
  const size_t at = bad.find("( 2, 1, 0 )");
  ASSERT_NE(at, std::string::npos) << bad;
  bad[at + 2] = '3';
  egc_APhBunchCueArr refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, bad, esm_IO_ASCII); }),
              HasSubstr("bunch 0 holds 8 values for 3 jets of 4 kernels"));
}

TEST_F(JetArrTest, BunchRecordAddsItsVersionAndGraphNeedsBunches) {
  const egc_APhBunchCue bunch = bunchOf({jetOf({1, 2, 3, 4}, 9)});
  ebs_expectRoundTrip(bunch);
  const std::string text = ebs_recordOf(bunch, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("egc_APhHomCueArr version = 1.00"));
  EXPECT_THAT(text, HasSubstr("egc_APhBunchCue version = 1.00"));

  egc_APhBunchGraph graph;
  // The graph's parameters come only from a bunch array; a plain jet array collection makes
  // gaborParam() raise.
  graph.cueCollectionRef() = ebs_ObjectRef(egc_APhHomCueArr());
  EXPECT_THAT(ebs_errorOf([&] { graph.gaborParam(); }),
              HasSubstr("cannot extract gabor parameter form cue data collection "
                        "'egc_APhHomCueArr'"));
  egc_APhBunchCueArr bunches;
  // Even an empty bunch array carries the four-kernel parameters the graph reports.
  bunches.init(0, fourKernels());
  graph.cueCollectionRef() = ebs_ObjectRef(bunches);
  EXPECT_EQ(graph.gaborParam().size(), 4);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(graph);
  EXPECT_THAT(ebs_recordOf(graph, esm_IO_ASCII), HasSubstr("egc_APhBunchGraph version = 1.00"));
  EXPECT_EQ(dynamic_cast<const egc_APhBunchGraph&>(*back).gaborParam().size(), 4);
}

TEST_F(JetArrTest, MagnitudeJetsCompareOnlyWithJetsOfTheirLength) {
  // (3, 0, 4, 0) has norm 5, so normalising gives 0.6 and 0.8, which correlate 1 with other in
  // both directions.
  egc_AbsCue jet(jetOf({3, 0, 4, 0}));
  jet.normalize();
  EXPECT_FLOAT_EQ(jet[0], 0.6f);
  const egc_APhCue other = jetOf({0.6f, 0, 0.8f, 0});
  EXPECT_FLOAT_EQ(jet.sim(other), 1.0f);
  EXPECT_FLOAT_EQ(other.sim(jet), 1.0f);
  egc_APhCue longer = jetOf({1, 1, 1, 1});
  longer.size(5);
  EXPECT_THAT(ebs_errorOf([&] { longer.sim(jet); }),
              HasSubstr("float egc_AbsCue::sim( const evc_APhCue& cueA ) const: *this (4) and "
                        "cueA (5) differ in size"));
  egc_AbsCue shorter = jet;
  shorter.size(2);
  EXPECT_THAT(ebs_errorOf([&] { jet.sim(static_cast<const evc_Cue&>(shorter)); }),
              HasSubstr("*this (4) and cueA (2) differ in size"));
  const egc_AbsHomCueArr notAJet;
  EXPECT_THAT(ebs_errorOf([&] { jet.sim(static_cast<const evc_Cue&>(notAJet)); }),
              HasSubstr("cannot compare egc_AbsCue to egc_AbsCue"));

  // Normalising an all-zero jet leaves zeros rather than dividing by a zero norm.
  egc_AbsCue zero(jetOf({0, 0, 0, 0}));
  zero.normalize();
  EXPECT_EQ(zero[3], 0.0f);
  ebs_expectRoundTrip(jet);
}

TEST_F(JetArrTest, MagnitudeArrayTakesTheMagnitudesOfAJetArray) {
  egc_APhHomCueArr arr;
  arr.init(2, fourKernels());
  arr.cue(0, jetOf({1, 2, 3, 4}, 5));
  arr.cue(1, jetOf({4, 3, 2, 1}, 7));
  egc_AbsHomCueArr magnitudesArr(arr);
  ASSERT_EQ(magnitudesArr.size(), 2);
  EXPECT_EQ(magnitudesArr.jet(1)[0], 4.0f);
  EXPECT_THAT(ebs_errorOf([&] { magnitudesArr.cue(2); }), HasSubstr("outside 0 .. 1"));
  ebs_expectRoundTrip(magnitudesArr);

  std::string text = ebs_recordOf(magnitudesArr, esm_IO_ASCII);
  const size_t at = text.find("number of cues = 2");
  ASSERT_NE(at, std::string::npos);
  // "number of cues = " is 17 characters long, so at + 17 is the count digit. Changing it to 3
  // asks for 12 values where 8 are stored.
  text[at + 17] = '3';
  egc_AbsHomCueArr refused;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, text, esm_IO_ASCII); }),
              HasSubstr("8 values for 3 cues of 4 kernels"));
}

}  // namespace
}  // namespace aph_cue_arr_test
