// The cascade feature interface, stage sequences, decision branches and
// feature trees.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/Branch.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/Sequence.h"
#include "vision/zendrik_legacy/vlf/Tree.h"

namespace {

using ::testing::HasSubstr;

// Each test gets a fresh 4 x 4 patch built from fixed pixels, so the activities traced in the
// comments below never depend on test order; vlf_init runs once for the whole suite.
class CascadeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
  void SetUp() override {
    // The pixels are multiples of 30 between 0 and 180, for example i = 1 gives 13 % 7 = 6, so
    // 180, and i = 2 gives 26 % 7 = 5, so 150; the patch is therefore not flat.
    for (int32 i = 0; i < 16; ++i) pixelsE[i] = static_cast<uint8>(i * 13 % 7 * 30);
    // create fills the integral and squared tables from the pixels; they are fixture members, like
    // the pixels, so they stay alive for every use of patchE in the test.
    patchE.create(pixelsE, 4, 4, integralE, squaredE);
  }

  uint8 pixelsE[16];
  ebs_IntArr integralE;
  ebs_IntArr squaredE;
  vlf_Patch patchE;
};

// A compact rectangle feature on 4 x 4 patches whose stage s adds
// addsA[s] / 64 to the running activity whatever the patch, with
// rejection threshold thresholdsA[s].
vlf_CompactRectFeature feature(const std::vector<int32>& addsA,
                               const std::vector<float>& thresholdsA) {
  // Every stage holds exactly one item, so stage s is decided by addsA[s] alone and the running
  // activity after stage s is the sum of the first s + 1 adds divided by 64.
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  int32 n = static_cast<int32>(addsA.size());
  f.dataE.stageSizeArrE.size(n, false);
  f.dataE.rejThrArrE.size(n, false);
  f.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    f.dataE.stageSizeArrE[s] = 1;
    f.dataE.rejThrArrE[s] = thresholdsA[static_cast<size_t>(s)];
    vlf_CompactRectData& item = f.dataE.itemsE[s];
    EXPECT_TRUE(item.create(4, 4, 0, 0, 1, 1, 18));
    // Filling the whole activity table with one value makes the item's contribution independent of
    // the patch content.
    for (int8& act : item.actArrE) act = static_cast<int8>(addsA[static_cast<size_t>(s)]);
    item.actShiftE = 10;
  }
  // Called after the stage arrays are sized, so that all n stages take part in evaluation.
  f.resetActiveStages();
  return f;
}

// Zero adds keep the running activity at 0, and 0 is never below the threshold -1, so every stage
// passes.
vlf_CompactRectFeature passing(int32 stagesA) {
  return feature(std::vector<int32>(static_cast<size_t>(stagesA), 0),
                 std::vector<float>(static_cast<size_t>(stagesA), -1.0f));
}

// A feature class that provides only the pure operations.
class MinimalFeature : public vlf_Feature {
 public:
  using vlf_Feature::evaluate;
  // The activity is a constant, and evaluate adds 1 to whatever opinion it receives; this lets the
  // tests see whether the default overloads reuse or reset an opinion.
  float activity(const vlf_Patch&) const override { return 1.0f; }
  int32 evaluate(const vlf_Patch&, vlf_Opinion& opinionA) const override {
    opinionA.activityE += 1.0f;
    opinionA.statusE = opinionA.activityE > 1.5f ? -1 : 0;
    return opinionA.statusE;
  }
  void roll(float) override {}
  void mirror(float) override {}
};

TEST_F(CascadeTest, InterfaceDefaults) {
  MinimalFeature minimal;
  vlf_Opinion opinion;
  // Both default overloads must give the same status from a fresh start: activity 1 is not above
  // 1.5, so both return 0.
  EXPECT_EQ(minimal.evaluate(patchE, 0.25f), minimal.evaluate(patchE));
  EXPECT_EQ(minimal.evaluate(patchE, 0.25f, opinion), 0);
  // The opinion still holds activity 1 from the previous call, so this call raises it to 2, which
  // is above 1.5, and the result is -1.
  EXPECT_EQ(minimal.evaluate(patchE, opinion), -1);
  // The exact error texts are pinned, including their differing capitalisation.
  EXPECT_EQ(ebs_errorOf([&] { minimal.stages(); }),
            "ert_Error int32 vlf_Feature::stages() const:\nfunction is not available in "
            "vlf_Feature");
  EXPECT_EQ(ebs_errorOf([&] { minimal.resetActiveStages(); }),
            "ert_Error void vlf_Feature::resetActiveStages():\nFunction is not available in "
            "vlf_Feature");
  EXPECT_THAT(ebs_errorOf([&] { minimal.specs(vlf_Specs()); }), HasSubstr("cannot set specs"));
  // stride() depends on specs(), which MinimalFeature does not provide, so the error names
  // vlf_Feature::specs() const rather than stride.
  EXPECT_THAT(ebs_errorOf([&] { minimal.stride(); }), HasSubstr("vlf_Feature::specs() const"));

  vlf_CompactRectFeature rect = passing(1);
  rect.dataE.specsE.transDevE = 1.5f;
  // The stride follows the translation deviation in the specs: 1.5 gives 3 and 0.4 gives 0.
  EXPECT_EQ(rect.stride(), 3);
  rect.dataE.specsE.transDevE = 0.4f;
  EXPECT_EQ(rect.stride(), 0);
  // Equality holds between two different feature classes.
  EXPECT_TRUE(rect == minimal);
  // Assigning a non-feature object through a vlf_Feature reference raises a conversion error
  // instead of copying.
  EXPECT_THAT(ebs_errorOf([&] { static_cast<vlf_Feature&>(rect) = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into"));
}

// An empty sequence has stride 1, size 0, rejects every patch with -1 and has activity 0, but its
// specs() raises an error because there is no member to take them from.
TEST_F(CascadeTest, EmptySequence) {
  vlf_Sequence sequence;
  EXPECT_EQ(sequence.stride(), 1);
  EXPECT_EQ(sequence.patchWidth(), 0);
  EXPECT_EQ(sequence.stages(), 0);
  EXPECT_EQ(sequence.evaluate(patchE), -1);
  EXPECT_EQ(sequence.activity(patchE), 0.0f);
  EXPECT_EQ(ebs_errorOf([&] { sequence.specs(); }),
            "ert_Error const vlf_Specs& vlf_Sequence::specs() const:\nsequence is empty");
}

// The members have 3, 4 and 5 stages, 12 in all. A request is filled member by member: 5 gives 3 +
// 2, 7 gives 3 + 4, 3 uses the first member alone, and 20 is clamped to 12.
TEST_F(CascadeTest, ActiveStagesOverMembers) {
  vlf_Sequence sequence;
  for (int32 stages : {3, 4, 5}) sequence.addFeature(passing(stages));
  EXPECT_EQ(sequence.activeSize(), 3);
  const struct {
    int32 request;
    int32 activeSize;
    int32 second;  // active stages of the second member
  } cases[] = {{5, 2, 2}, {7, 2, 4}, {3, 1, 4}, {20, 3, 4}};
  for (const auto& c : cases) {
    sequence.resetActiveStages();
    sequence.feature(1).activeStages(1);
    sequence.activeStages(c.request);
    EXPECT_EQ(sequence.activeSize(), c.activeSize) << c.request;
    EXPECT_EQ(sequence.feature(1).activeStages(), c.activeSize >= 2 ? c.second : 1) << c.request;
    EXPECT_EQ(sequence.activeStages(), c.request < 12 ? c.request : 12) << c.request;
  }
  EXPECT_EQ(ebs_errorOf([&] { sequence.activeStages(0); }),
            "ert_Error void vlf_Sequence::activeStages( int32 stagesA ):\n0 active stages: a "
            "sequence needs at least 1");
  // The refused request of 0 leaves the active size of 3 from the last case, which asked for 20.
  EXPECT_EQ(sequence.activeSize(), 3);
}

TEST_F(CascadeTest, SequenceSharesOneOpinion) {
  vlf_Sequence sequence;
  sequence.addFeature(passing(3));
  // Running activities 1 (passes threshold 0), then -0.5 (fails 0).
  sequence.addFeature(feature({64, -96, -32, 0}, {0.0f, 0.0f, 0.0f, 0.0f}));
  vlf_Opinion opinion;
  EXPECT_EQ(sequence.evaluate(patchE, opinion), -1);
  // Stage 4 of 7 is the first member's 3 stages plus the failing stage at index 1 of the second
  // member, and the opinion stops at activity -0.5.
  EXPECT_EQ(opinion.stageE, 4u);
  EXPECT_EQ(opinion.stagesE, 7u);
  EXPECT_EQ(opinion.statusE, -1);
  EXPECT_EQ(opinion.activityE, -0.5f);
  EXPECT_EQ(sequence.evaluate(patchE), -1);
  // activity() runs every stage without stopping at the rejection, so the result is (64 - 96 - 32
  // + 0) / 64 = -1.
  EXPECT_EQ(sequence.activity(patchE), -1.0f);

  vlf_Sequence fresh;
  EXPECT_EQ(fresh.activeSize(), 0);
  vlf_Opinion untouched;
  untouched.statusE = 1;
  // With no members the opinion passes through untouched and its existing status 1 is returned.
  EXPECT_EQ(fresh.evaluate(patchE, untouched), 1);
}

TEST_F(CascadeTest, SequenceMembersMustBeFeatures) {
  vlf_Sequence sequence;
  sequence.addFeature(passing(2));
  // Members can also be added by class id; row 7 is accepted as a feature and row 3 is refused.
  sequence.addFeature(vlf_classIdArrG[7]);
  EXPECT_EQ(sequence.size(), 2);
  EXPECT_THAT(ebs_errorOf([&] { sequence.addFeature(vlf_classIdArrG[3]); }),
              HasSubstr("'vlf_Opinion' is not a vlf_Feature"));
  ebs_ObjectPtr back = ebs_expectRoundTrip(sequence);
  // The 2 stages all come from passing(2), so the member added by class id contributes none.
  EXPECT_EQ(static_cast<vlf_Sequence&>(*back).stages(), 2);

  std::string record = ebs_recordOf(sequence, esm_IO_ASCII);
  std::string bad = record;
  // The first member's class name is replaced by an integer-array record, and the rest of that
  // member up to the next reference is erased, so the record still parses but holds a non-feature.
  bad.replace(bad.find("vlf_CompactRectFeature"), 22, "ebs_IntArr size = 0 ( )");
  bad.erase(bad.find("( )") + 3, bad.find("ebs_ObjectRef", bad.find("( )")) - bad.find("( )") - 3);
  vlf_Sequence target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad); }), HasSubstr("not a vlf_Feature"));
  // The refused read leaves the target without members.
  EXPECT_EQ(target.size(), 0);
}

// A stand-in for a class the tree draws with its own letter.
class LetterFeature : public vlf_CompactRectFeature {
 public:
  explicit LetterFeature(int32 rowA) : rowE(rowA) {}
  const ebs_ClassId& pid() const override { return vlf_classIdArrG[rowE]; }

 private:
  int32 rowE;
};

// Makes the reference share the new object (no clone through the registry).
void share(ebs_ObjectRef& refA, ebs_Object* objectA) {
  ebs_ObjectPtr ptr;
  ptr.adopt(objectA);
  refA.objectPtr(ptr);
}

TEST_F(CascadeTest, BranchDecisionsAndDrawing) {
  vlf_Branch root;
  root.evalRef() = feature({48}, {-1.0f});  // activity 0.75
  root.thr(0.5f);
  vlf_Opinion opinion;
  // 48 / 64 = 0.75 reaches the threshold 0.5, and there is no positive subtree, so the result is
  // 0.
  EXPECT_EQ(root.evaluate(patchE, opinion), 0);
  EXPECT_EQ(opinion.activityE, 0.75f);
  EXPECT_EQ(opinion.confidenceE, 0.75f);
  root.evalRef() = feature({16}, {-1.0f});  // activity 0.25
  vlf_Opinion below;
  // 16 / 64 = 0.25 is below 0.5, and the empty negative slot answers -1.
  EXPECT_EQ(root.evaluate(patchE, below), -1);
  EXPECT_EQ(below.statusE, -1);

  vlf_Branch negative;
  negative.evalRef() = feature({32}, {-1.0f});
  negative.thr(0.6f);
  int32 path[] = {1};
  // Path {1} names the root's negative slot, and the assignment puts a copy of negative there.
  root.leaf(path, 1) = negative;
  vlf_Opinion chain;
  // The root's 0.25 sends the patch to the negative child, which adds 32 / 64 = 0.5 for a total of
  // 0.75, and 0.75 reaches 0.6.
  EXPECT_EQ(root.evaluate(patchE, chain), 0);  // 0.25 below 0.5, then 0.75 above 0.6
  EXPECT_EQ(chain.activityE, 0.75f);
  EXPECT_EQ(root.activity(patchE), 0.75f);
  // There is one single-stage feature at the root and one at the negative child: 2 atoms.
  EXPECT_EQ(root.atoms(path, 1), 2);
  int32 deep[] = {1, 0};
  // The final step of a path may end on an empty slot, here the negative child's positive slot.
  EXPECT_TRUE(root.leaf(deep, 2).empty());
  int32 missing[] = {0, 0};
  // Step 0 of {0, 0} would pass through the root's empty positive slot, so the path cannot
  // continue.
  EXPECT_EQ(ebs_errorOf([&] { root.leaf(missing, 2); }),
            "ert_Error ebs_ObjectRef& vlf_Branch::leaf( const int32* pathA, int32 sizeA ):\n"
            "path to requested leaf does not exist");
  EXPECT_THAT(ebs_errorOf([&] { root.leaf(path, 0); }), HasSubstr(" path mismatch"));

  ebs_ObjectPtr back = ebs_expectRoundTrip(root);
  vlf_Opinion again;
  EXPECT_EQ(static_cast<vlf_Branch&>(*back).evaluate(patchE, again), 0);
  EXPECT_EQ(again.activityE, 0.75f);

  // R with a Q child on the positive side (which has only a W child on its
  // negative side) and an R child on the negative side.
  vlf_Branch drawing;
  drawing.evalRef() = feature({1}, {0.0f});
  vlf_Branch* quad = new vlf_Branch;
  share(quad->evalRef(), new LetterFeature(9));
  vlf_Branch* wave = new vlf_Branch;
  share(wave->evalRef(), new LetterFeature(11));
  share(quad->negRef(), wave);
  share(drawing.posRef(), quad);
  vlf_Branch rect;
  rect.evalRef() = feature({1}, {0.0f});
  drawing.negRef() = rect;
  EXPECT_EQ(std::string(drawing.structure().cStr()), "R-Q\n| |\n| W\n|\nR");
  EXPECT_EQ(std::string(vlf_Branch().structure().cStr()), "X");

  vlf_Branch empty;
  EXPECT_THAT(ebs_errorOf([&] { empty.patchWidth(); }), HasSubstr("branch has no feature"));
  EXPECT_EQ(empty.evaluate(patchE, opinion), opinion.statusE);
}

TEST_F(CascadeTest, BranchSubtreesMustBeBranches) {
  vlf_Branch root;
  root.evalRef() = feature({1}, {0.0f});
  std::string record = ebs_recordOf(root, esm_IO_ASCII);
  std::string bad = record;
  // The empty positive slot in the text record is replaced by an opinion record.
  bad.replace(bad.find("pos =  ebs_ObjectRef to NULL"), 28,
              "pos =  ebs_ObjectRef to vlf_Opinion 1.00\nactivity = 0\nstage = 0\nstages = 0\n"
              "status = 0\nconfidence = 0\nhit = 1\n");
  vlf_Branch target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad); }),
              HasSubstr("subtree is a 'vlf_Opinion', not a vlf_Branch"));
  // The refused read leaves the target without a feature.
  EXPECT_TRUE(target.evalRef().empty());
  // A direct assignment to posRef is not checked; the check comes only when evaluation reaches
  // that slot.
  root.posRef() = vlf_Opinion();
  vlf_Opinion opinion;
  opinion.activityE = 5.0f;
  // 5 + 1 / 64 reaches the threshold 0, so evaluation takes the positive side and finds the
  // opinion there.
  EXPECT_THAT(ebs_errorOf([&] { root.evaluate(patchE, opinion); }), HasSubstr("not a vlf_Branch"));
}

TEST_F(CascadeTest, TreeWithoutRoot) {
  vlf_Tree tree;
  vlf_Specs specs;
  specs.rollE = 10.0f;
  tree.specs(specs);
  vlf_Opinion opinion;
  opinion.activityE = 3.0f;
  // Without a root the tree has activity 0, accepts every patch and leaves the carried activity 3
  // as it was.
  EXPECT_EQ(tree.activity(patchE), 0.0f);
  EXPECT_EQ(tree.evaluate(patchE), 0);
  EXPECT_EQ(tree.evaluate(patchE, opinion), 0);
  EXPECT_EQ(opinion.activityE, 3.0f);
  EXPECT_EQ(std::string(tree.structure().cStr()), "");
  EXPECT_EQ(tree.patchWidth(), 0);
  EXPECT_EQ(tree.activeStages(), -1);
  tree.roll(90.0f);
  tree.mirror(0.0f);
  // roll and mirror do not change the specs while there is no root: roll stays 10 after roll(90).
  EXPECT_EQ(tree.specs().rollE, 10.0f);
  EXPECT_EQ(tree.specs().panE, 0.0f);
}

TEST_F(CascadeTest, TreeWalksItsBranches) {
  // 0.75 reaches 0.5, then 0.75 + 0.25 stays below 2 on the positive side.
  vlf_Branch root;
  root.evalRef() = feature({48}, {-1.0f});
  root.thr(0.5f);
  vlf_Branch second;
  second.evalRef() = feature({16}, {-1.0f});
  second.thr(2.0f);
  root.posRef() = second;
  vlf_Tree tree;
  tree.rootRef() = root;

  // The root's 0.75 reaches 0.5, and the positive child adds 0.25: 1.0.
  EXPECT_EQ(tree.activity(patchE), 1.0f);
  // 1.0 is below the child's threshold 2 and the child has no negative subtree, so the result is
  // -1.
  EXPECT_EQ(tree.evaluate(patchE), -1);
  vlf_Opinion carried;
  carried.activityE = 1.0f;  // from an earlier feature: 1.75, then 2.0 reaches 2
  EXPECT_EQ(tree.evaluate(patchE, carried), 0);
  EXPECT_EQ(carried.activityE, 2.0f);
  EXPECT_EQ(carried.confidenceE, 2.0f);
  EXPECT_EQ(tree.patchWidth(), 4);
  EXPECT_EQ(tree.patchHeight(), 4);
  EXPECT_EQ(std::string(tree.structure().cStr()), "R-R");

  // A copy owns its nodes: turning it leaves the original as it was.
  const std::string original = ebs_recordOf(tree, esm_IO_ASCII);
  // The copy is turned and the original's record is compared before and after, which shows that
  // the copy does not share nodes with the original.
  vlf_Tree turned(tree);
  turned.roll(90.0f);
  EXPECT_EQ(turned.specs().rollE, 90.0f);
  EXPECT_NE(ebs_recordOf(turned, esm_IO_ASCII), original);
  EXPECT_EQ(ebs_recordOf(tree, esm_IO_ASCII), original);
  EXPECT_THAT(ebs_errorOf([&] { turned.mirror(45.0f); }), HasSubstr("only angle values 0, 90"));

  ebs_ObjectPtr back = ebs_expectRoundTrip(tree);
  EXPECT_EQ(static_cast<vlf_Tree&>(*back).activity(patchE), 1.0f);
  EXPECT_EQ(original.substr(0, 38), "vlf_Tree 1.00\nroot =  ebs_ObjectRef to");
  EXPECT_NE(original.find("\nspecs = vlf_Specs"), std::string::npos);

  vlf_Tree target;
  std::string bad = original;
  // Everything from the first vlf_Branch to the end is replaced by an opinion record followed by
  // the specs header, so the only fault left is the class of the root.
  bad.replace(bad.find("vlf_Branch"), std::string::npos,
              "vlf_Opinion 1.00\nactivity = 0\nstage = 0\nstages = 0\nstatus = 0\n"
              "confidence = 0\nhit = 1\nspecs = vlf_Specs 1.01\n");
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad); }),
              HasSubstr("root is a 'vlf_Opinion', not a vlf_Branch"));
  EXPECT_TRUE(target.rootRef().empty());
  // The record is cut just before "specs =", so the read fails on the missing field.
  std::string noSpecs = original.substr(0, original.find("specs ="));
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, noSpecs); }), HasSubstr("expected 'specs ='"));
  EXPECT_THAT(ebs_errorOf([&] { target = vlf_Branch(); }),
              HasSubstr("cannot convert class 'vlf_Branch&' into 'vlf_Tree&'"));
  ebs_ObjectPtr created;
  created.adopt(vlf_create(0x425019));
  // A tree created from class id 0x425019 compares equal to this rooted tree.
  EXPECT_TRUE(*created == tree);
}

}  // namespace
