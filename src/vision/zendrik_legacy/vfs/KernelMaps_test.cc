// The feature-space module's kernel, discriminant and table maps: outputs
// worked out by hand, refusals and records (also of older versions).
#include "vision/zendrik_legacy/vfs/KernelMaps.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/est/Kernels.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vfs_kernel_maps_test {

using ets_test::values;
using ets_test::vec;
using ets_test::vecArr;
using testing::ElementsAre;
using testing::FloatEq;

// Shared fixture; its one job is setup done once for the whole suite, so every test can build,
// write and read the module's classes and create them by id.
class KernelMapsTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite and initialises each module whose classes the
  // tests construct or read back from records.
  static void SetUpTestSuite() {
    eim_init();
    egp_init();  // the operator table names bases of the graph module
    vop_init();
    vfs_init();
  }
};

// Two members (times 8 and times 16) whose dot-product kernel on the input
// (1) gives 1 and 3.
vfs_KernelMap twoExperts() {
  vfs_KernelMap map;
  map.add(vop_ScaleVecMap(8), vec({1}));
  map.add(vop_ScaleVecMap(16), vec({3}));
  // One kernel serves both members here, whereas a member map with no kernel at all is refused
  // (see the next test), so a kernel must be added before map is called.
  map.addKernel(est_IdentityKernel());
  return map;
}

TEST_F(KernelMapsTest, KernelMapBlendsMembersByKernelWeights) {
  vfs_KernelMap map = twoExperts();
  // 0.25 · 8 + 0.75 · 16
  EXPECT_THAT(values(map.map(vec({1}))), ElementsAre(14));
  // Bypass 4: weights 1/8, 3/8 and 1/2 (the last for the input itself).
  map.bypassWeight(4);
  // The bypass weight joins the sum, 1 + 3 + 4 = 8, so the weights are 1/8, 3/8 and 4/8 and the
  // output is 8/8 + 16·3/8 + 1·4/8 = 1 + 6 + 0.5.
  EXPECT_THAT(values(map.map(vec({1}))), ElementsAre(1 + 6 + 0.5f));
  // A fixed map joins with its weight.
  map.bypassWeight(0);
  vop_ScaleVecMap zero(0);
  // The fixed map's weight 4 again makes the weights 1/8, 3/8 and 4/8, but its part is 0, so only
  // 1 + 6 remains; FloatEq absorbs rounding from the divisions.
  map.fixedMap(&zero, 4);
  EXPECT_THAT(values(map.map(vec({1}))), ElementsAre(FloatEq(1 + 6)));

  vfs_KernelMap concat;
  // Three identity members share the centre (1, 0), and the input (2, 5) scores 2 with each, so
  // each weight is 2/6.
  for (int32 i = 0; i < 3; ++i) concat.add(vop_IdentityVecMap(), vec({1, 0}));
  concat.addKernel(est_IdentityKernel());
  // Concatenation places the weighted parts side by side, so three 2-value parts give 6 values.
  concat.additive(false);
  const float third = 2 * (1.0f / 6);  // kernel 2 over the sum 6
  EXPECT_THAT(values(concat.map(vec({2, 5}))),
              ElementsAre(2 * third, 5 * third, 2 * third, 5 * third, 2 * third, 5 * third));
  vfs_KernelMap bypassOnly;
  // With no members, the bypass is the only part and its weight normalises to 1, so the input
  // comes back unchanged.
  bypassOnly.bypassWeight(1);
  EXPECT_THAT(values(bypassOnly.map(vec({2, 5}))), ElementsAre(2, 5));
  // Spheric: parts and the result at unit length.
  vfs_KernelMap spheric = twoExperts();
  // Each 1-value part scales to 1 (8 and 16 both become 1), the blend 0.25 + 0.75 is 1, and
  // scaling that to unit length leaves 1.
  spheric.spheric(true);
  EXPECT_THAT(values(spheric.map(vec({1}))), ElementsAre(1));
  // Every kernel value 0 and nothing else: all zeros.
  vfs_KernelMap zeros = twoExperts();
  // Input 0 makes both kernel values 0, so the weight sum is 0, and the expected result is 0 with
  // no error raised.
  EXPECT_THAT(values(zeros.map(vec({0}))), ElementsAre(0));
}

TEST_F(KernelMapsTest, KernelMapRefusesModelsThatDoNotFit) {
  const std::string function =
      "ert_Error const ets_VectorMap& vfs_KernelMap::map( const ets_FloatVec& inVecA, "
      "ets_FloatVec& outVecA ) const:\n";
  vfs_KernelMap noKernel;
  noKernel.add(vop_IdentityVecMap(), vec({1}));
  // The refusal comes when mapping, not when the member is added.
  EXPECT_EQ(ebs_errorOf([&] { noKernel.map(vec({1})); }), function + "no kernel for 1 maps");
  vfs_KernelMap longPart;
  longPart.add(vop_SquVecMap(), vec({1}));
  longPart.addKernel(est_IdentityKernel());
  // vop_SquVecMap gives a part of 3 values from the 1-value input, and a concatenated part may not
  // be longer than the input.
  longPart.additive(false);
  EXPECT_EQ(ebs_errorOf([&] { longPart.map(vec({1})); }),
            function + "a part of 3 values is longer than the input (1)");
  // A record whose "vec arr" lacks the centre of its one map.
  std::string record = ebs_recordOf(noKernel, esm_IO_ASCII);
  const std::string centres = ebs_textOf(vecArr({vec({1})}));
  ASSERT_NE(record.find(centres), std::string::npos) << record;
  // Replaces the written centres with the text of an empty ets_FloatVecArr, leaving a record with
  // one map and no centre.
  record.replace(record.find(centres), centres.size(), ebs_textOf(ets_FloatVecArr()));
  vfs_KernelMap fewCentres;
  ebs_readText(fewCentres, record);
  // The kernel is added after reading so that the centre count is the only thing wrong with the
  // model.
  fewCentres.addKernel(est_IdentityKernel());
  EXPECT_EQ(ebs_errorOf([&] { fewCentres.map(vec({1})); }),
            function + "'vec arr' has 0 centres for 1 maps");
}

TEST_F(KernelMapsTest, KernelScalarMapEvaluatesItsKernel) {
  // The dot-product kernel gives (1, 2)·(3, 4) = 3 + 8.
  EXPECT_EQ(vfs_KernelScalarMap(est_IdentityKernel(), vec({1, 2})).map(vec({3, 4})), 11.0f);
  EXPECT_EQ(ebs_errorOf([] {
              vfs_KernelScalarMap().map(vec({3, 4}));
            }),
            "ert_Error float vfs_KernelScalarMap::map( const ets_FloatVec& inVecA ) const:\n"
            "'kernel' is empty");
}

TEST_F(KernelMapsTest, LdpMapProjectsOntoDirections) {
  vfs_LdpMap ldp;
  ldp.add(vec({1, 0}));
  // Direction (1, 0) takes 3 from (3, 4), giving (3, 0); complementary then returns the input less
  // that projection, (0, 4).
  EXPECT_THAT(values(ldp.map(vec({3, 4}))), ElementsAre(3, 0));
  ldp.complementary(true);
  EXPECT_THAT(values(ldp.map(vec({3, 4}))), ElementsAre(0, 4));
  ldp.complementary(false);
  // Weight 2 doubles the projection to (6, 0), bijective keeps the residual (0, 4), and vec (1, 1)
  // is then added on top.
  ldp.diag(vec({2}));
  ldp.bijective(true);
  EXPECT_THAT(values(ldp.map(vec({3, 4}))), ElementsAre(6, 4));
  ldp.vec(vec({1, 1}));
  EXPECT_THAT(values(ldp.map(vec({3, 4}))), ElementsAre(7, 5));
  // A compact direction serves as well.
  vfs_LdpMap compact;
  // Projecting (3, 4) onto (0, 1) should give about (0, 4), so the result is checked to within
  // 1e-3.
  compact.add(ets_CompactVec(vec({0, 1}), 16));
  ets_FloatVec out = compact.map(vec({3, 4}));
  EXPECT_NEAR(out[0], 0, 1e-3);
  EXPECT_NEAR(out[1], 4, 1e-3);

  const std::string function =
      "ert_Error const ets_VectorMap& vfs_LdpMap::map( const ets_FloatVec& inVecA, ets_FloatVec& "
      "outVecA ) const:\n";
  // Directions read from a record that do not fit the input are named as
  // the record's.
  vfs_LdpMap written;
  written.add(vec({1, 0, 0}));
  vfs_LdpMap wide;
  // Round-trips a 3-value direction through an ASCII record, so the mismatch with the 2-value
  // input comes from data that was read.
  ebs_readRecord(wide, ebs_recordOf(written, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_EQ(ebs_errorOf([&] {
              wide.map(vec({3, 4}));
            }),
            function + "the input has 2 values, the directions 3");
  EXPECT_EQ(ebs_errorOf([] { vfs_LdpMap().map(vec({3, 4})); }), function + "no directions");
  vfs_LdpMap ragged;
  ragged.add(vec({1, 0}));
  // The second direction has 1 value while the first one and the input have 2; the error names it
  // by index 1.
  ragged.add(vec({1}));
  EXPECT_EQ(ebs_errorOf([&] {
              ragged.map(vec({3, 4}));
            }),
            function + "direction 1 has 1 values, the input 2");
  vfs_LdpMap fewWeights;
  fewWeights.add(vec({1, 0}));
  fewWeights.add(vec({0, 1}));
  // One weight for two directions is accepted by diag and refused only when mapping.
  fewWeights.diag(vec({2}));
  EXPECT_EQ(ebs_errorOf([&] {
              fewWeights.map(vec({3, 4}));
            }),
            function + "'diag arr' has 1 weights for 2 directions");
}

TEST_F(KernelMapsTest, Hist2DLooksUpTheTable) {
  eim_ByteImage table(3, 3, false);
  // A row-major 3 × 3 table with pixel i = 10·i, so column c, row r holds 10·(3r + c); for
  // example, column 0, row 1 is 30.
  for (int32 i = 0; i < 9; ++i) table.pixels()[i] = static_cast<uint8>(10 * i);
  vfs_Hist2DScalarMap hist(vec({1, 0}), vec({0, 1}), 0, 0, table);
  // Projections 1 and -1 are mapped from [-1, 1] onto 0..2, giving column 2 and row 0, which is
  // index 2.
  EXPECT_EQ(hist.map(vec({1, -1})), 20 / 256.0f);     // column 2, row 0
  EXPECT_EQ(hist.map(vec({5, 5})), 80 / 256.0f);      // clamped: column 2, row 2
  EXPECT_EQ(hist.map(vec({0, 0})), 40 / 256.0f);      // column 1, row 1
  EXPECT_EQ(hist.map(vec({-0.5f, 0})), 30 / 256.0f);  // 0.25 · 2 = 0.5 rounds to 0
  const std::string function =
      "ert_Error float vfs_Hist2DScalarMap::map( const ets_FloatVec& inVecA ) const:\n";
  EXPECT_EQ(ebs_errorOf([] { vfs_Hist2DScalarMap().map(vec({1})); }),
            function + "the table is empty");
  EXPECT_EQ(ebs_errorOf([&] { hist.map(vec({1})); }),
            function + "directions of 2 and 2 values for an input of 1");
}

TEST_F(KernelMapsTest, Records) {
  // Both pre-maps and a fixed map are set so their object references are written and read back as
  // well.
  vfs_KernelMap kernel = twoExperts();
  vop_SubVecMap first(0, 1);
  kernel.mainPreMap(&first);
  kernel.weightPreMap(&first);
  kernel.fixedMap(&first, 0.5f);
  ebs_expectRoundTrip(kernel);
  ebs_expectRoundTrip(vfs_KernelScalarMap(est_IdentityKernel(), vec({1})));
  vfs_LdpMap ldp;
  ldp.add(vec({1, 0}));
  // Mixes a plain direction and a compact one so both kinds in "vec arr" go through the round
  // trip.
  ldp.add(ets_CompactVec(vec({0, 1}), 8));
  ldp.diag(vec({2, 3}));
  ldp.vec(vec({1, 1}));
  ldp.bijective(true);
  ebs_expectRoundTrip(ldp);
  eim_ByteImage table(2, 1, false);
  table.pixels()[0] = 1;
  table.pixels()[1] = 255;
  ebs_expectRoundTrip(vfs_Hist2DScalarMap(vec({1}), vec({0}), 0.5f, -0.5f, table));

  std::string text = ebs_recordOf(vfs_LdpMap(), esm_IO_ASCII);
  // An ASCII record starts with the class name and the version written as 1.03, followed by the
  // first field.
  EXPECT_EQ(text.substr(0, 26), "vfs_LdpMap 1.03\nvec arr = ");
  // A version 1.00 record: the directions as a matrix, no "vec", no
  // "bijective".
  vfs_LdpMap old;
  // A 1.00 record has no vec and no bijective, so diag weight 2 gives only the doubled projection
  // (6, 0).
  ebs_readText(old, "vfs_LdpMap 1.00\nvec arr = " + ebs_textOf(vecArr({vec({1, 0})})) +
                        "diag arr = ebs_FloatArr size = 1 ( 2 )\ncomplementary = false\n");
  EXPECT_THAT(values(old.map(vec({3, 4}))), ElementsAre(6, 0));
  // A binary 1.02 record: header, empty directions, empty weights, one byte for complementary,
  // then vec, with no bijective value after it.
  std::string binaryOld = ebs_binaryHeader(0x413005, 102) +
                          ebs_recordOf(ebs_ObjectArr(), esm_IO_BINARY) +
                          ebs_recordOf(ebs_FloatArr(), esm_IO_BINARY) + std::string(1, '\1') +
                          ebs_recordOf(vec({1}), esm_IO_BINARY);
  // The reader returns the bytes it consumed, and this must equal the whole record, so a 1.02
  // record is read without a bijective field.
  EXPECT_EQ(ebs_readRecord(old, binaryOld, esm_IO_BINARY), static_cast<int64>(binaryOld.size()));
  for (uint32 id : {0x413004u, 0x413005u, 0x41300Au, 0x413010u}) {
    ebs_ObjectPtr object;
    object.adopt(vfs_create(id));
    // Each id's low 12 bits index vfs_classIdArrG (0x413010 gives 0x010), and the created object
    // must report that very entry.
    EXPECT_EQ(&object->pid(), &vfs_classIdArrG[id & 0xFFF]);
  }
}

}  // namespace vfs_kernel_maps_test
