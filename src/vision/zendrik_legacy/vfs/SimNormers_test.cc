// The feature-space module's frame (every creatable row) and its similarity normers: results
// worked out by hand, the class checks and the records.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/SimNormer.h"

namespace vfs_sim_normers_test {

using ets_test::values;
using testing::ElementsAre;
using testing::FloatEq;
using testing::FloatNear;

// The fixture initialises only the feature-space module.
class SimNormersTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfs_init(); }
};

// Builds a score array in the order the values are given.
ebs_FloatArr scores(std::initializer_list<float> valuesA) {
  ebs_FloatArr result;
  for (float v : valuesA) result.add(v);
  return result;
}

// Takes the array by value, so the caller's array is never changed.
std::vector<float> normalized(const vfs_SimNormer& normerA, ebs_FloatArr arrA) {
  normerA.normalize(arrA);
  return values(arrA);
}

TEST_F(SimNormersTest, FactoryCreatesTheModulesClassesAndRefusesTheRest) {
  // The number of rows reported by the module's class table.
  EXPECT_EQ(vfs_numberOfClasses(), 27);
  // Walks every id of the module except 0x41300F and 0x413011, which cannot be created. Each
  // created object must return the table row with the id's low twelve bits.
  for (uint32 id = 0x413001; id <= 0x41301A; ++id) {
    if (id == 0x41300F || id == 0x413011) continue;
    ebs_ObjectPtr object;
    // adopt takes ownership of the created object, so it is released when the pointer goes out of
    // scope.
    object.adopt(vfs_create(id));
    EXPECT_EQ(&object->pid(), &vfs_classIdArrG[id & 0xFFF]);
  }
  const std::string create = "ert_Error ebs_Object* vfs_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { delete vfs_create(0x41300F); }),
            create + "creation of class 'vfs_LdcScalarMap' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { delete vfs_create(0x413011); }),
            create + "creation of class 'vfs_SimNormer' is disabled or not implemented");
  // An id one past the last row is not registered at all, which gives a different error from a
  // disabled class.
  EXPECT_EQ(ebs_errorOf([] { delete vfs_create(0x41301B); }),
            create + "cannot create class of type number '4272155' class is not registred");
  vfs_init();
}

TEST_F(SimNormersTest, NormersRewriteScoresAsSpecified) {
  // Mean 0.4, so each score becomes (x + 0.6) / 2.
  EXPECT_THAT(normalized(vfs_AvgSimNormer(), scores({0.2f, 0.4f, 0.6f})),
              ElementsAre(FloatEq(0.4f), FloatEq(0.5f), FloatEq(0.6f)));
  // Three scores make an empty quarter, so nothing changes.
  EXPECT_THAT(normalized(vfs_MaxQSimNormer(), scores({3, 1, 2})), ElementsAre(3, 1, 2));
  // k = 2, m = 7.5: (x - 6.5) / 2.
  EXPECT_THAT(normalized(vfs_MaxQSimNormer(), scores({1, 2, 3, 4, 5, 6, 7, 8})),
              ElementsAre(-2.75f, -2.25f, -1.75f, -1.25f, -0.75f, -0.25f, 0.25f, 0.75f));
  EXPECT_THAT(normalized(vfs_L1SimNormer(), scores({1, -3})), ElementsAre(0.125f, -0.375f));
  // A zero absolute sum skips the scaling.
  EXPECT_THAT(normalized(vfs_L1SimNormer(), scores({0, 0})), ElementsAre(0, 0));
  EXPECT_THAT(normalized(vfs_L2SimNormer(), scores({3, 4})),
              ElementsAre(FloatNear(0.212132f, 1e-6f), FloatNear(0.282843f, 1e-6f)));
  // Zero variance scales by 1.
  EXPECT_THAT(normalized(vfs_StdDevSimNormer(), scores({2, 2, 2, 2})), ElementsAre(2, 2, 2, 2));
  EXPECT_THAT(normalized(vfs_StdDevSimNormer(), scores({1, 3})),
              ElementsAre(FloatEq(0.1f), FloatEq(0.3f)));
  EXPECT_THAT(normalized(vfs_DummySimNormer(), scores({5, -1})), ElementsAre(5, -1));
  EXPECT_THAT(normalized(vfs_L1SimNormer(), scores({})), ElementsAre());
  EXPECT_THAT(normalized(vfs_MaxQSimNormer(), scores({})), ElementsAre());
  {
    // Captures warnings inside this block. The average normer on an empty array still warns from
    // mean() even though the result is empty.
    ebs_WarningLog log;
    EXPECT_THAT(normalized(vfs_AvgSimNormer(), scores({})), ElementsAre());
    EXPECT_THAT(ebs_WarningLog::lines(),
                ElementsAre("float ebs_FloatArr::mean() const: array is empty"));
  }
}

TEST_F(SimNormersTest, WindowAndArrayApplyHeldNormers) {
  // Only 0.5 and 0.0 lie in [0, 1): the inner average of (0.5, 0) is 0.25.
  vfs_WindowSimNormer window(0, 1, vfs_AvgSimNormer());
  EXPECT_THAT(normalized(window, scores({0.5f, 1.0f, -0.2f, 0.0f})),
              ElementsAre(0.625f, 1.0f, -0.2f, 0.375f));
  // A default window holds no normer, so the scores stay.
  EXPECT_THAT(normalized(vfs_WindowSimNormer(), scores({0.5f})), ElementsAre(0.5f));
  vfs_SimNormerArr arr;
  // An empty chain leaves the scores as they are.
  EXPECT_THAT(normalized(arr, scores({1, -3})), ElementsAre(1, -3));
  arr.add(vfs_L1SimNormer());
  arr.add(vfs_AvgSimNormer());
  // L1 first: (0.125, -0.375), mean -0.125, then (x + 1.125) / 2.
  EXPECT_THAT(normalized(arr, scores({1, -3})), ElementsAre(0.625f, 0.375f));

  // Held objects that are not normers are refused when used.
  vfs_WindowSimNormer foreignWindow;
  // The foreign reference is read without complaint and refused only when normalize runs.
  ebs_readText(foreignWindow,
               "vfs_WindowSimNormer 1.00\nmin sim = 0\nmax sim = 1\n"
               "sim normer = ebs_ObjectRef to ebs_IntObj 3\n");
  EXPECT_EQ(ebs_errorOf([&] { normalized(foreignWindow, scores({0.5f})); }),
            "ert_Error void vfs_WindowSimNormer::normalize( ebs_FloatArr& simArrA ) const:\n"
            "held object 'ebs_IntObj' is not a vfs_SimNormer");
  vfs_SimNormerArr foreignArr;
  // The second element is an empty reference. It fails the validation pass, so the L1 normer
  // before it never runs.
  ebs_readText(foreignArr,
               "vfs_SimNormerArr 1.00\narr = ebs_ObjectArr size = 2\n"
               "ebs_ObjectRef to vfs_L1SimNormer 1.00\nfactor = 1\nebs_ObjectRef to NULL\n");
  ebs_FloatArr untouched = scores({2, 2});
  EXPECT_NE(ebs_errorOf([&] { foreignArr.normalize(untouched); }).find("'NULL'"),
            std::string::npos);
  // The scores are unchanged because validation finished before any normer ran.
  EXPECT_THAT(values(untouched), ElementsAre(2, 2));
}

TEST_F(SimNormersTest, NormersCompareByFamilyAndAssignTheirOwnClass) {
  // Equality checks the family only, so different factors still compare equal.
  EXPECT_TRUE(vfs_L1SimNormer(1) == vfs_L1SimNormer(2));
  EXPECT_TRUE(vfs_L1SimNormer() == vfs_WindowSimNormer());
  EXPECT_FALSE(vfs_L1SimNormer() == ebs_IntObj(1));
  vfs_L1SimNormer l1(3);
  vfs_SimNormer& asNormer = l1;
  // Dispatches through the base reference to the L1 typed assignment, which copies the factor.
  asNormer = vfs_L1SimNormer(5);
  EXPECT_EQ(l1.factor(), 5.0f);
  // The same path refuses a sibling class of the family.
  EXPECT_EQ(ebs_errorOf([&] { asNormer = vfs_L2SimNormer(); }),
            "ert_Error ebs_Object& vfs_L1SimNormer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfs_L2SimNormer&' into 'vfs_L1SimNormer&'");
  EXPECT_EQ(ebs_errorOf([&] { vfs_WindowSimNormer copy((ebs_IntObj(1))); }),
            "ert_Error ebs_Object& vfs_WindowSimNormer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfs_WindowSimNormer&'");
}

TEST_F(SimNormersTest, Records) {
  vfs_SimNormerArr arr;
  arr.add(vfs_L2SimNormer(0.5f));
  arr.add(vfs_WindowSimNormer(-1, 2, vfs_MaxQSimNormer()));
  arr.add(vfs_StdDevSimNormer());
  arr.add(vfs_DummySimNormer());
  // Round-trips nested records: a window holding a best-quarter normer, and normers with and
  // without fields.
  ebs_expectRoundTrip(arr);
  EXPECT_EQ(ebs_recordOf(vfs_L1SimNormer(), esm_IO_ASCII), "vfs_L1SimNormer 1.00\nfactor = 0.25\n");
  EXPECT_EQ(ebs_recordOf(vfs_L1SimNormer(), esm_IO_BINARY),
            ebs_binaryHeader(0x413013) + ebs_rawBytes(0.25f));
  EXPECT_EQ(ebs_recordOf(vfs_AvgSimNormer(), esm_IO_ASCII), "vfs_AvgSimNormer 1.00\n");
  EXPECT_EQ(ebs_recordOf(vfs_WindowSimNormer(), esm_IO_ASCII),
            "vfs_WindowSimNormer 1.00\nmin sim = 0\nmax sim = 1\nsim normer = ebs_ObjectRef to "
            "NULL \n");
  vfs_StdDevSimNormer read;
  // The fields may share a line with the header. Factor 2 over (1, 3), whose standard deviation is
  // 1, doubles the scores.
  ebs_readText(read, "vfs_StdDevSimNormer 1.00 factor = 2");
  EXPECT_THAT(normalized(read, scores({1, 3})), ElementsAre(2, 6));
  // A version above 1.00 fails the read.
  EXPECT_NE(
      ebs_errorOf([&] { ebs_readText(read, "vfs_StdDevSimNormer 1.01 factor = 2"); }).find("newer"),
      std::string::npos);
  // An unknown key in place of "factor" makes the read fail.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(read, "vfs_StdDevSimNormer 1.00 scale = 2"); }),
            "no error");
}

}  // namespace vfs_sim_normers_test
