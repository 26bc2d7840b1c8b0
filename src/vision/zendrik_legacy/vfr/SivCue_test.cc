// The weighted vector-array cue.
#include "vision/zendrik_legacy/vfr/SivCue.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/GroupRelator.h"

namespace vfr_siv_cue_test {

// Calls vfr_init once before any test of the suite runs.
class VfrSivCueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// Builds an ets_FloatVec holding exactly the given values.
ets_FloatVec vec(std::vector<float> valuesA) {
  ets_FloatVec v;
  v.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) v[static_cast<int32>(i)] = valuesA[i];
  return v;
}

// A cue of id 3 with the given float parts and weights 1.
vfr_SivCue floatCue(const std::vector<std::vector<float>>& partsA, int32 idA = 3) {
  // Every part gets weight 1, so sim sums the plain part similarities.
  vfr_SivCue cue;
  cue.idE = idA;
  for (const auto& part : partsA) {
    cue.vecArrE.add() = vec(part);
    cue.wgtArrE.add(1.0f);
  }
  return cue;
}

// Errors caught by ebs_errorOf start with this prefix, followed by the message after the newline.
const std::string kSim = "ert_Error float vfr_SivCue::sim( const evc_Cue& cueA ) const:\n";

TEST_F(VfrSivCueTest, WeightedFermiOfPartSimilarities) {
  // Dot products 0.5 and 0.25: sum 0.75, fastFermi((0.75 - 0.5) * 4).
  const vfr_SivCue a = floatCue({{1.0f, 0.0f}, {0.5f, 0.5f}});
  // Part dot products: 1*0.5 + 0*3 = 0.5 and 0.5*0.25 + 0.5*0.25 = 0.25.
  const vfr_SivCue b = floatCue({{0.5f, 3.0f}, {0.25f, 0.25f}});
  EXPECT_EQ(a.sim(b), evc_fastFermi(1.0f));
  ebs_FloatArr parts;
  a.simArr(b, parts);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0], 0.5f);
  EXPECT_EQ(parts[1], 0.25f);

  // Only the parts both cues hold count; no parts give 0.
  const vfr_SivCue longer = floatCue({{1.0f, 0.0f}, {0.5f, 0.5f}, {9.0f}, {9.0f}, {9.0f}});
  // longer has 5 parts and b has 2, so only the first 2 count and the result equals a.sim(b).
  EXPECT_EQ(longer.sim(b), evc_fastFermi(1.0f));
  const vfr_SivCue none = floatCue({});
  // none shares no parts with b, so sim is 0 and simArr leaves parts empty.
  EXPECT_EQ(none.sim(b), 0.0f);
  none.simArr(b, parts);
  EXPECT_EQ(parts.size(), 0);

  // Compact parts use the compact dot product; cue parts their own sim.
  vfr_SivCue compact;
  compact.idE = 3;
  ets_CompactVec packed;
  // The compact part's product with itself is 0.5*0.5 + 0.5*0.5 = 0.5 up to quantisation, hence
  // the 0.01 tolerance.
  packed.create(vec({0.5f, 0.5f}), 8);
  compact.vecArrE.add() = packed;
  compact.wgtArrE.add(2.0f);
  compact.simArr(compact, parts);
  EXPECT_NEAR(parts[0], 0.5f, 0.01f);
  // The weight 2 doubles that part's similarity before the Fermi step.
  EXPECT_EQ(compact.sim(compact), evc_fastFermi((2.0f * parts[0] - 0.5f) * 4.0f));
  vfr_SivCue nested;
  nested.idE = 3;
  // A group cue as the only part, compared with itself.
  nested.vecArrE.add() = vfr_GroupCue();
  nested.wgtArrE.add(1.0f);
  nested.simArr(nested, parts);
  EXPECT_EQ(parts[0], 0.0f);  // empty groups
}

TEST_F(VfrSivCueTest, MismatchesAreRefused) {
  const vfr_SivCue a = floatCue({{1.0f, 0.0f}, {0.5f, 0.5f}});
  struct Case {
    vfr_SivCue otherE;
    std::string errorE;
  };
  // A float first part and a compact second part, so part 1 fails the kind check.
  vfr_SivCue compact = floatCue({{1.0f, 0.0f}, {}});
  ets_CompactVec packed;
  packed.create(vec({0.5f, 0.5f}), 8);
  compact.vecArrE[1] = packed;
  // Each case differs from a in one respect: the id, a float part too short, or a part of the
  // wrong kind.
  const Case cases[] = {
      {floatCue({{1.0f, 0.0f}}, 4), kSim + "cue id mismatch"},
      {floatCue({{1.0f, 0.0f}, {0.5f}}),
       kSim + "part 1 of cueA holds 1 values, fewer than 2"},
      {compact, kSim + "part 1 of cueA is a 'ets_CompactVec', not a ets_FloatVec"},
  };
  for (const Case& c : cases) EXPECT_EQ(ebs_errorOf([&] { a.sim(c.otherE); }), c.errorE);
  // A cue of another class fails partner's class check.
  EXPECT_EQ(ebs_errorOf([&] { a.sim(vfr_GroupCue()); }),
            kSim + "incorrect cueA (vfr_GroupCue); must be vfr_SivCue");
  vfr_SivCue light = a;
  // One weight left while two parts are shared raises the weight error.
  light.wgtArrE.size(1, true);
  EXPECT_EQ(ebs_errorOf([&] { light.sim(a); }), kSim + "wgtArrE holds 1 weights for 2 parts");
  // simArr checks the id too, even when the other cue has no parts.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_FloatArr parts;
              a.simArr(floatCue({}, 4), parts);
            }),
            "ert_Error void vfr_SivCue::simArr( const evc_Cue& cueA, ebs_FloatArr& arrA ) "
            "const:\ncue id mismatch");
}

TEST_F(VfrSivCueTest, Records) {
  vfr_SivCue cue = floatCue({{1.0f, 0.0f}, {0.5f, 0.5f}});
  cue.thrArrE.add(0.3f);
  cue.statusArrE.add(2.0f);
  // The round trip includes non-empty threshold and status arrays, and the cue read back must
  // score like the original.
  ebs_ObjectPtr back = ebs_expectRoundTrip(cue);
  const vfr_SivCue& read = dynamic_cast<const vfr_SivCue&>(*back);
  EXPECT_EQ(read.sim(cue), cue.sim(cue));
  EXPECT_TRUE(read == cue);
  // Text record of a default cue: id 0, no parts, center 0.5 and factor 4.
  const std::string text = ebs_recordOf(vfr_SivCue(), esm_IO_ASCII);
  EXPECT_NE(text.find("1.00\nid =      0\nvec arr = ebs_ObjectArr size = 0"), std::string::npos)
      << text;
  EXPECT_NE(text.find("fermi center = 0.5\nfermi factor = 4\nstatus arr = "), std::string::npos)
      << text;
  // Altering the version text or a field label must make reading fail.
  ebs_expectEditsRefused(cue, {{"1.00", "1.01", "version"}, {"wgt arr =", "weights =", "wgt arr ="}});
}

}  // namespace vfr_siv_cue_test
