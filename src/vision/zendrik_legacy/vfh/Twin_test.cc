// Twin templates: the pair cue, its packed form, the two-stage relators and
// the twin converter.
#include "vision/zendrik_legacy/vfh/Twin.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/Converter.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

namespace vfh_twin_test {

using testing::HasSubstr;

// A single vfh_init call runs before the first test of the suite, and every test relies on it.
class VfhTwinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfh_init(); }
};

// A 10-bit cue whose first differingA bits are clear (the others set), so
// that its similarity to the all-set cue is (10 - differingA) / 10.
vfh_BitCue tenBits(int32 differingA) {
  ets_FloatVec v;
  // Entry i is -1 below differingA and +1 from there on. For example, differingA 3 gives three -1
  // entries and then seven +1 entries.
  for (int32 i = 0; i < 10; ++i) v.add(i < differingA ? -1.0f : 1.0f);
  vfh_BitCue cue;
  cue.create(v);
  return cue;
}

// A negative differing2A leaves the second part empty. twin(5, -1) has s1 0.5 against twin(0, 0)
// and no s2.
vfh_TwinCue twin(int32 differing1A, int32 differing2A) {
  vfh_TwinCue cue;
  const vfh_BitCue first = tenBits(differing1A);
  cue.cue1(&first);
  if (differing2A >= 0) {
    const vfh_BitCue second = tenBits(differing2A);
    cue.cue2(&second);
  }
  return cue;
}

// The thresholds split s1 into five zones: held below 0.2, ramp from 0.2 to 0.4, band from 0.4 to
// 0.6, ramp from 0.6 to 0.8, and held above 0.8. In the band s2 counts over [0, 1] with equal
// weights.
vfh_TwinBounds bounds() {
  vfh_TwinBounds b;
  b.ls1BoundE = 0.2f;
  b.us1BoundE = 0.8f;
  b.ls2BoundE = 0.0f;
  b.us2BoundE = 1.0f;
  b.ls1ThrE = 0.4f;
  b.us1ThrE = 0.6f;
  b.minSimE = 0.0f;
  b.lthSimE = 0.3f;
  b.uthSimE = 0.7f;
  b.maxSimE = 1.0f;
  b.wgt1E = 0.5f;
  b.wgt2E = 0.5f;
  return b;
}

// The middle band with a second similarity, restated.
float blended(float s1A, float s2A) {
  // Here lo is 0.2 and hi is 0.8. For example, s1 0.5 with s2 0.8 gives c 0.65, which maps to 0.3
  // + 0.4 * 0.45 / 0.6 = 0.6.
  const float lo = 0.5f * 0.4f + 0.5f * 0.0f;
  const float hi = 0.5f * 0.6f + 0.5f * 1.0f;
  float c = 0.5f * s1A + 0.5f * s2A;
  c = std::min(c, hi);
  c = std::max(c, lo);
  return 0.3f + (0.7f - 0.3f) * (c - lo) / (hi - lo);
}

TEST_F(VfhTwinTest, TwoStageMappingOfTheCueForm) {
  vfh_TwinRelator relator;
  relator.boundsE = bounds();
  // The probe has all bits set, so twin(d, e) gives s1 = (10 - d) / 10 and s2 = (10 - e) / 10.
  const vfh_TwinCue probe = twin(0, 0);
  // s1 = 0.2 (at L1) gives Smin exactly, 0.1 is held at L1.
  EXPECT_EQ(relator.sim(probe, twin(8, 0)), 0.0f);
  // s1 0.1 is held at L1 0.2, so the first ramp returns Smin.
  EXPECT_EQ(relator.sim(probe, twin(9, 0)), 0.0f);
  // s1 = 0.3 lies between L1 and T1.
  EXPECT_EQ(relator.sim(probe, twin(7, 0)), 0.0f + (0.3f - 0.0f) * (0.3f - 0.2f) / (0.4f - 0.2f));
  // s1 = 0.9 is held at U1: Smax.
  EXPECT_NEAR(relator.sim(probe, twin(1, 0)), 1.0f, 1e-6f);
  // The band: s1 = 0.5 with s2 = 0.8; T1 and T2 themselves lie in it.
  EXPECT_EQ(relator.sim(probe, twin(5, 2)), blended(0.5f, 0.8f));
  // s1 0.4 equals T1 and is not below it, so it lands in the band: c = 0.7, which maps to 0.3 +
  // 0.4 * 0.5 / 0.6.
  EXPECT_EQ(relator.sim(probe, twin(6, 0)), blended(0.4f, 1.0f));
  // Without a second part on either side: s1 alone over [T1, T2].
  EXPECT_EQ(relator.sim(probe, twin(5, -1)), 0.3f + (0.7f - 0.3f) * (0.5f - 0.4f) / (0.6f - 0.4f));

  // A default relator (all zero) maps without 0 / 0.
  const vfh_TwinRelator zero;
  // With all twelve numbers zero, every range has zero width, and vfh_twinRamp returns its start
  // value instead of dividing 0 by 0.
  for (int32 d : {0, 5, 10}) EXPECT_FALSE(std::isnan(zero.sim(probe, twin(d, d)))) << d;

  // The error text names the argument and its class.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(tenBits(0), probe); }),
              HasSubstr("cue1A (vfh_BitCue) must be vfh_TwinCue"));
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(probe, vfh_TwinCue()); }),
              HasSubstr("cue1 of either vfh_TwinCue is empty"));
}

TEST_F(VfhTwinTest, PairSimilarityAndPartRelators) {
  // The own similarity averages the parts: 0.8 from two differing bits and 0.6 from four.
  EXPECT_EQ(twin(0, 0).sim(twin(2, 4)), (0.8f + 0.6f) * 0.5f);
  EXPECT_EQ(twin(0, -1).sim(twin(2, 4)), 0.8f);
  // The left twin has a second part but the right one lacks it, which is an error here. The
  // reverse case, on the line above, falls back to the first part.
  EXPECT_THAT(ebs_errorOf([&] { twin(0, 0).sim(twin(2, -1)); }), HasSubstr("cue2 of cueA is empty"));

  const vfh_TwinCue1Relator first;
  const vfh_TwinCue2Relator second;
  EXPECT_EQ(first.sim(twin(0, 0), twin(2, 4)), 0.8f);
  EXPECT_EQ(second.sim(twin(0, 0), twin(2, 4)), 0.6f);
  // Where the pair similarity above raises an error, this relator answers -1.
  EXPECT_EQ(second.sim(twin(0, 0), twin(2, -1)), -1.0f);

  // The array form: part relators on whole twins, -1 selects s1 alone.
  vfh_TwinArrRelator arr;
  // The part relators get whole twin cues. The -1 that the second relator gives for twin(5, -1)
  // makes the mapping use s1 alone.
  arr.boundsE = bounds();
  arr.rel1RefE = first;
  arr.rel2RefE = second;
  ebs_ObjectArr gallery;
  gallery.add() = twin(5, 2);
  gallery.add() = twin(5, -1);
  gallery.add() = twin(9, 0);
  ebs_FloatArr sims;
  arr.sim(twin(0, 0), gallery, sims);
  ASSERT_EQ(sims.size(), 3);
  EXPECT_EQ(sims[0], blended(0.5f, 0.8f));
  EXPECT_EQ(sims[1], 0.3f + (0.7f - 0.3f) * (0.5f - 0.4f) / (0.6f - 0.4f));
  // s1 0.1 is held at L1, so the result is Smin 0.
  EXPECT_EQ(sims[2], 0.0f);

  // Records without their part relators read, and the first comparison
  // names the key that lacks one.
  vfh_TwinArrRelator missing;
  // The default record lacks both part relators. Reading it succeeds, and only the comparison
  // fails.
  ebs_readRecord(missing, ebs_recordOf(vfh_TwinArrRelator(), esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_THAT(ebs_errorOf([&] { missing.sim(twin(0, 0), gallery, sims); }),
              HasSubstr("simArrA ) const:\n'rel 1 ref' is empty or holds neither an evc_Relator "
                        "nor an evc_ArrRelator"));
  vfh_TwinArrRelator onlyFirst;
  onlyFirst.rel1RefE = first;
  // A binary record with only rel 1 gets past the first check and then fails on rel 2. The empty
  // collection shows the check does not depend on any entry.
  ebs_readRecord(missing, ebs_recordOf(onlyFirst, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_THAT(ebs_errorOf([&] { missing.sim(twin(0, 0), ebs_ObjectArr(), sims); }),
              HasSubstr("simArrA ) const:\n'rel 2 ref' is empty or holds no evc_Relator"));
  // Different thresholds, equal objects.
  EXPECT_TRUE(arr == missing);
}

// Unsigned addition wraps modulo 2^32, as the check word expects.
uint32 wordSum(const uint32* arrA, int32 nA) {
  uint32 sum = 0;
  for (int32 i = 0; i < nA; ++i) sum += arrA[i];
  return sum;
}

// A bit-vector array cue of one 40-bit vector.
vfh_BitVecArrCue vectorCue(uint32 bitsA) {
  vfh_BitVecArrCue cue;
  cue.sizeE = 1;
  cue.subSizeE = 40;
  cue.blockSizeE = 2;
  cue.fermiCenterE = 0.5f;
  cue.fermiFactorE = 2.0f;
  cue.wgtArrE.add(1.0f);
  // The 40 bits take two data words: bitsA first, then a zero word.
  cue.dataE.add(static_cast<int32>(bitsA));
  cue.dataE.add(0);
  return cue;
}

vfh_TwinCue packedTwin(uint32 bits1A, bool secondA) {
  vfh_TwinCue cue;
  const vfh_BitVecArrCue first = vectorCue(bits1A);
  cue.cue1(&first);
  if (secondA) {
    // The second part holds the complement bits, so s2 differs from s1.
    const vfh_BitVecArrCue second = vectorCue(~bits1A);
    cue.cue2(&second);
  }
  return cue;
}

TEST_F(VfhTwinTest, PackedTwinLayoutAndComparison) {
  const vfh_TwinCue single = packedTwin(0xF0F0F0F0u, false);
  const int32 partWords = vectorCue(0).exportArrSize();
  // The layout is two header words, the first part, one 0 word for the empty second part, and the
  // check word.
  ASSERT_EQ(single.exportArrSize(), 2 + partWords + 1 + 1);
  std::vector<uint32> arr(static_cast<size_t>(single.exportArrSize()));
  EXPECT_EQ(single.exportArr(arr.data(), static_cast<int32>(arr.size())),
            static_cast<int32>(arr.size()));
  // Word 0 counts bytes, four per word.
  EXPECT_EQ(arr[0], 4 * arr.size());
  EXPECT_EQ(arr[1], 0x415014u);
  // The part starts with its own byte length and class word, like the twin header.
  EXPECT_EQ(arr[2], static_cast<uint32>(4 * partWords));
  EXPECT_EQ(arr[3], 0x41501Du);
  EXPECT_EQ(arr[2 + static_cast<size_t>(partWords)], 0u);  // the empty second part
  EXPECT_EQ(wordSum(arr.data(), static_cast<int32>(arr.size())), 0xFFFFFFFFu);

  const vfh_TwinCue pair = packedTwin(0xF0F0F0F0u, true);
  std::vector<uint32> a(static_cast<size_t>(pair.exportArrSize()));
  pair.exportArr(a.data(), static_cast<int32>(a.size()));
  EXPECT_EQ(wordSum(a.data(), static_cast<int32>(a.size())), 0xFFFFFFFFu);
  std::vector<uint32> b(a.size());
  // b differs from a only in the low 16 bits of each vector, and it has the same size as a.
  packedTwin(0xF0F0FFFFu, true).exportArr(b.data(), static_cast<int32>(b.size()));

  vfh_TwinRelator relator;
  relator.boundsE = bounds();
  // These thresholds put every s1 in the band, so s2 is always blended in.
  relator.boundsE.ls1ThrE = -10.0f;  // every s1 in the band
  relator.boundsE.us1ThrE = 10.0f;
  // Without rel 1, the packed comparison stops before reading the arrays.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a.data(), 20, b.data(), 20); }),
              HasSubstr("no relator 1 assigned"));
  relator.rel1RefE = vfh_BitVecArrCueRelator();
  relator.rel2RefE = vfh_BitVecArrCueRelator();
  const vfh_BitVecArrCueRelator parts;
  const int32 n = static_cast<int32>(a.size());
  // The part relator reads its length from its own header words, so passing the rest of the array
  // is enough; the second part starts partWords after it.
  const float s1 = parts.sim(a.data() + 2, n - 2, b.data() + 2, n - 2);
  const float s2 = parts.sim(a.data() + 2 + partWords, n - 2 - partWords,
                             b.data() + 2 + partWords, n - 2 - partWords);
  EXPECT_EQ(relator.sim(a.data(), n, b.data(), n),
            relator.boundsE.map(s1, [&](float& s2A) {
              s2A = s2;
              return true;
            }));

  // A first part that claims the whole array leaves no room for the
  // second: refused instead of read past.
  std::vector<uint32> lying = a;
  // The first part now claims the whole rest of the array, leaving no room for the second part.
  lying[2] = static_cast<uint32>(4 * (n - 2));
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(lying.data(), n, lying.data(), n); }),
              HasSubstr("the first part is longer than its array"));
  // Two words hold only the twin header.
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(a.data(), 2, b.data(), 2); }),
              HasSubstr("inconsistent cue data"));
  std::vector<uint32> emptyFirst = a;
  // A byte length of 0 marks the first part as empty.
  emptyFirst[2] = 0;
  EXPECT_THAT(ebs_errorOf([&] { relator.sim(emptyFirst.data(), n, b.data(), n); }),
              HasSubstr("cue1 of either twin cue is empty"));
}

TEST_F(VfhTwinTest, RecordsKeepTheirKeysAndValues) {
  vfh_TwinRelator relator;
  relator.boundsE = bounds();
  relator.rel1RefE = vfh_BitVecArrCueRelator();
  const std::string text = ebs_textOf(relator);
  // Keys are padded so that their values line up.
  EXPECT_THAT(text, HasSubstr("\nrel 1 ref =  ebs_ObjectRef to vfh_BitVecArrCueRelator"));
  EXPECT_THAT(text, HasSubstr("\nrel 2 ref =  ebs_ObjectRef to NULL"));
  EXPECT_THAT(text, HasSubstr("\nls 1 bound = 0.2\n"));
  EXPECT_THAT(text, HasSubstr("\nmax sim =    1\nwgt 1 = 0.5\nwgt 2 = 0.5\n"));
  vfh_TwinArrRelator arr;
  arr.boundsE = bounds();
  EXPECT_THAT(ebs_textOf(arr), HasSubstr("\nsim normer 1 ref = ebs_ObjectRef to NULL"));
  EXPECT_THAT(ebs_textOf(arr), HasSubstr("\nwgt 2 =            0.5\n"));
  const ebs_ObjectPtr back = ebs_expectRoundTrip(relator);
  EXPECT_EQ(dynamic_cast<const vfh_TwinRelator&>(*back).boundsE.us1ThrE, 0.6f);
  EXPECT_FALSE(dynamic_cast<const vfh_TwinRelator&>(*back).rel1RefE.empty());
  arr.rel1RefE = vfh_TwinCue1Relator();
  arr.simNormer2RefE = ebs_ObjectRef(vfs_classIdArrG[0x12]);
  const ebs_ObjectPtr arrBack = ebs_expectRoundTrip(arr);
  EXPECT_EQ(dynamic_cast<const vfh_TwinArrRelator&>(*arrBack).boundsE.wgt2E, 0.5f);
  // The round trip keeps both parts: 0.7 and 0.6 averaged.
  const ebs_ObjectPtr cueBack = ebs_expectRoundTrip(twin(3, 4));
  EXPECT_EQ(dynamic_cast<const vfh_TwinCue&>(*cueBack).sim(twin(0, 0)), (0.7f + 0.6f) * 0.5f);
  vfh_TwinConverter converter;
  converter.cnv1RefE = vfh_AdvancedConverter();
  ebs_expectRoundTrip(converter);
  vfh_TwinCue2Relator second;
  second.relatorE = vfh_BitVecArrCueRelator();
  ebs_expectRoundTrip(second);
  std::string newer = ebs_textOf(vfh_TwinCue2Relator());
  // Only the version changes. A version above 1.00 must fail to read.
  newer.replace(newer.find("1.00"), 4, "1.01");
  vfh_TwinCue2Relator part;
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(part, newer); }), "no error");
}

epi_CommonDCR faceCarrier(float confidenceA) {
  epi_CommonDCR carrier;
  epi_setMainByteImage(carrier, vfr_testFace(128));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, vfr_testGridGraph(10));
  // The id becomes the id of the evc_IdCue that holds the twin.
  carrier.imageID(7);
  carrier.confidence(confidenceA);
  return carrier;
}

TEST_F(VfhTwinTest, ConverterRunsTheSecondConverterOnlyAfterACue) {
  // Modules run on carriers that no module approved.
  vfh_AdvancedConverter first;
  first.processApprovedOnly(false);
  first.refGraphE = vfr_testGridGraph(10);
  first.eyeDistanceE = 100.0f;
  first.patchWidthE = 8;
  // The carrier's confidence of 0.5 lies below 0.7, so this converter removes the cue that
  // converter 1 made. The twin keeps only its first part.
  vfh_Converter refusing;  // removes the cue below confidence 0.7
  refusing.processApprovedOnly(false);
  refusing.minConfidenceE = 0.7f;

  vfh_TwinConverter converter;
  converter.processApprovedOnly(false);
  converter.cnv1RefE = first;
  converter.cnv2RefE = refusing;
  converter.in(faceCarrier(0.5f));
  epi_CommonDCR out = converter.out();
  const evc_IdCue& idCue = dynamic_cast<const evc_IdCue&>(out.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(idCue.id(), 7);
  const vfh_TwinCue& cue = dynamic_cast<const vfh_TwinCue&>(idCue.cue());
  ASSERT_NE(cue.cue1(), nullptr);
  // The first part is the cue converter 1 produced.
  EXPECT_EQ(cue.cue1()->pid().id(), 0x1500Fu);  // evc_FloatCue
  EXPECT_EQ(cue.cue2(), nullptr);

  // Converter 1 without a cue: no twin, and converter 2 (which would fail
  // without a reference graph) never runs.
  vfh_TwinConverter skipping;
  skipping.processApprovedOnly(false);
  skipping.cnv1RefE = refusing;
  vfh_Converter failing;
  failing.processApprovedOnly(false);
  skipping.cnv2RefE = failing;
  skipping.in(faceCarrier(0.5f));
  // refusing, running first, leaves no cue, so nothing is paired and failing is never run.
  EXPECT_FALSE(skipping.out().contains(epi_MAIN_VISUAL_CUE));
  vfh_TwinConverter empty;
  empty.processApprovedOnly(false);
  // Running without any converter set names the missing key.
  EXPECT_THAT(ebs_errorOf([&] { empty.in(faceCarrier(0.5f)); }), HasSubstr("'cnv 1 ref' is empty"));
}

}  // namespace vfh_twin_test
