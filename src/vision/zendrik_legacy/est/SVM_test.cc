// The statistics registry, the kernels and the support-vector machine.
#include "vision/zendrik_legacy/est/SVM.h"
#include "vision/zendrik_legacy/ets/VecTestUtil.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/Kernels.h"

namespace svm_test {
namespace {

using ::testing::HasSubstr;
using ets_test::vec;
using ets_test::vecArr;

// est_init runs once for the whole suite, before any test, so the class registry and the kernel
// classes exist before est_create is called.
class SvmTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { est_init(); }
};

// size(n, false) sets the length and the loop then fills it in list order, so classes({1, -1})
// yields an array of length 2 holding 1 then -1.
ebs_IntArr classes(std::initializer_list<int32> labelsA) {
  ebs_IntArr result;
  result.size(static_cast<int32>(labelsA.size()), false);
  int32 i = 0;
  for (int32 label : labelsA) result[i++] = label;
  return result;
}

// The factor is derived from sigma as 1 / sigma², as the later checks show: sigma 2 gives 0.25, 3
// gives 1/9 and 0.5 gives 4. Sigma 0 is refused with an error.
est_GaussianKernel gaussian(float sigmaA) {
  est_GaussianKernel kernel;
  kernel.sigma(sigmaA);
  return kernel;
}

// A training state of the examples, trained as the parameters say.
est_SVMTrainData trained(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
                         const ets_ScalarRelation& kernelA, const est_SVMTrainParam& paramA) {
  // The order matters: setClass checks the labels against the vectors given to init, and train
  // throws when no classes have been set.
  est_SVMTrainData data;
  data.init(vecArrA, kernelA, paramA);
  data.setClass(clsArrA);
  data.train();
  return data;
}

// Only the cache flag differs from the defaults. With the flag set, training fills kernelMatE with
// one row per vector; without it kernelMatE stays empty.
est_SVMTrainParam cached(bool cacheA) {
  est_SVMTrainParam param;
  param.cacheMatrixE = cacheA;
  return param;
}

// Twenty classes are registered. Each listed id must build an object whose pid is the registry
// entry indexed by the low 12 bits of the id.
TEST_F(SvmTest, CreateBuildsKernelsAndMachinesAndRefusesTheOthers) {
  EXPECT_EQ(est_numberOfClasses(), 20);
  for (uint32 id : {0xC005u, 0xC006u, 0xC00Cu, 0xC00Du, 0xC00Eu, 0xC00Fu, 0xC010u, 0xC011u, 0xC012u,
                    0xC013u}) {
    ebs_ObjectPtr object;
    object.adopt(est_create(id));
    EXPECT_EQ(&object->pid(), &est_classIdArrG[id & 0xFFF]);
  }
  // A freshly created Gaussian kernel starts at sigma 1 and factor 1.
  ebs_ObjectPtr created;
  created.adopt(est_create(0xC011));
  EXPECT_EQ(static_cast<est_GaussianKernel&>(*created).sigma(), 1.0f);
  EXPECT_EQ(static_cast<est_GaussianKernel&>(*created).factor(), 1.0f);
  struct Case {
    uint32 id;
    const char* message;
  };
  // The first five ids name classes that are registered but cannot be created. The last one names
  // no registered class, so its message gives the id in decimal.
  const Case cases[] = {
      {0xC002, "creation of class 'est_Histogram' is disabled or not implemented"},
      {0xC003, "creation of class 'est_PCA' is disabled or not implemented"},
      {0xC004, "creation of class 'est_PCAResult' is disabled or not implemented"},
      {0xC007, "creation of class 'est_SvdEstimator' is disabled or not implemented"},
      {0xC008, "creation of class 'est_Kalman' is disabled or not implemented"},
      {0xC014, "cannot create class of type number '49172' class is not registred"},
  };
  for (const Case& c : cases) {
    // The lambda deletes whatever est_create returns. When the call throws, there is nothing to
    // delete, and ebs_errorOf captures the message.
    EXPECT_EQ(ebs_errorOf([&] { delete est_create(c.id); }),
              std::string("ert_Error ebs_Object* est_create( uint32 classIdA ): ") + c.message);
  }
}

TEST_F(SvmTest, KernelValues) {
  const est_GaussianKernel unit;
  // Squared distance 0.125 is the first table step, exp(-1/8).
  EXPECT_EQ(unit.relation(vec({0.25f, 0.25f}), vec({0, 0})), 0.882497f);
  EXPECT_EQ(unit.relation(vec({3, -7}), vec({3, -7})), 1.0f);
  // With a single argument the vector is related to itself: the Gaussian gives 1 at distance 0,
  // Fermi gives 1/(1+e^-162) ≈ 1 for (9, 9), and the identity kernel gives the squared norm.
  EXPECT_EQ(unit.relation(vec({5})), 1.0f);
  // Between the steps the table is interpolated linearly: 0.6 exp(-2/8) +
  // 0.4 exp(-3/8) at squared distance 0.3.
  EXPECT_NEAR(unit.relation(vec({0.5f, 0.2f, 0.1f}), vec({0, 0, 0})),
              0.6 * std::exp(-2.0 / 8) + 0.4 * std::exp(-3.0 / 8), 1e-6);
  // The squared distance is 7.84 + 1.96 = 9.8 = 78.4/8, so the table steps 78 and 79 are weighted
  // 0.6 and 0.4.
  EXPECT_NEAR(unit.relation(vec({2.8f, 1.4f}), vec({0, 0})),
              0.6 * std::exp(-78.0 / 8) + 0.4 * std::exp(-79.0 / 8), 1e-9);
  // From squared distance 79 / 8 on the kernel is 0.
  EXPECT_EQ(unit.relation(vec({2.5f, 1.5f, 0.5f, 1, 0.25f, 0.25f}), vec({0, 0, 0, 0, 0, 0})), 0.0f);
  EXPECT_EQ(unit.relation(vec({100}), vec({0})), 0.0f);
  // Sigma 2 quarters the squared distance.
  EXPECT_EQ(gaussian(2).relation(vec({0.5f, 0.5f}), vec({0, 0})), 0.882497f);
  EXPECT_EQ(gaussian(2).factor(), 0.25f);

  const est_FermiKernel fermi;
  // Fermi is 1/(1 + exp(-factor (x·y - threshold))). Here x·y = 0 with the default threshold,
  // giving 0.5. For steep, x·y = 2, threshold 1 and factor 2, giving 1/(1 + e^-2).
  EXPECT_EQ(fermi.relation(vec({1, 0}), vec({0, 1})), 0.5f);
  EXPECT_EQ(fermi.relation(vec({9, 9})), 1.0f);
  est_FermiKernel steep;
  steep.thresholdE = 1;
  steep.factorE = 2;
  EXPECT_NEAR(steep.relation(vec({1, 1}), vec({1, 1})), 1.0 / (1.0 + std::exp(-2.0)), 1e-7);

  const est_IdentityKernel identity;
  // The identity kernel is the plain dot product: 4 - 10 + 18 = 12. Two empty vectors give 0.
  EXPECT_EQ(identity.relation(vec({1, 2, 3}), vec({4, -5, 6})), 12.0f);
  EXPECT_EQ(identity.relation(vec({3, 4})), 25.0f);
  EXPECT_EQ(identity.relation(ets_FloatVec(), ets_FloatVec()), 0.0f);
  EXPECT_TRUE(identity.linear());
  EXPECT_FALSE(unit.linear());
  EXPECT_FALSE(fermi.linear());

  // Kernels come from files: vectors of different lengths are refused.
  const ets_ScalarRelation* kernels[] = {&unit, &fermi, &identity};
  for (const ets_ScalarRelation* kernel : kernels) {
    EXPECT_THAT(ebs_errorOf([&] {
                  kernel->relation(vec({1, 2}), vec({1, 2, 3}));
                }),
                HasSubstr("::relation( const ets_FloatVec& vec1A, const ets_FloatVec& vec2A ) "
                          "const: sizes do not fit"))
        << kernel->pid().name();
  }
}

TEST_F(SvmTest, KernelsCompareByFamilyAndCopyTheirParameters) {
  est_GaussianKernel wide = gaussian(3);
  // Equality tests only whether both sides are kernels: a Gaussian with sigma 3 equals a default
  // Gaussian and a Fermi kernel, but not a training parameter object.
  EXPECT_TRUE(wide == est_GaussianKernel());
  EXPECT_TRUE(wide == est_FermiKernel());
  EXPECT_FALSE(wide == est_SVMTrainParam());

  // The refused sigma(0) leaves the earlier sigma of 3 in place.
  EXPECT_EQ(ebs_errorOf([&] { wide.sigma(0); }),
            "ert_Error void est_GaussianKernel::sigma( float sigmaA ): sigmaA = 0 is not allowed");
  EXPECT_EQ(wide.sigma(), 3.0f);
  // Construction from an ebs_Object reference copies sigma, and the factor follows from it.
  est_GaussianKernel copy(static_cast<const ebs_Object&>(wide));
  EXPECT_EQ(copy.sigma(), 3.0f);
  EXPECT_EQ(copy.factor(), 1.0f / 9.0f);
  // Assignment across kernel types throws rather than converting. Assignment through the
  // ets_ScalarRelation base between equal types copies the parameters.
  EXPECT_EQ(ebs_errorOf([&] { copy = est_FermiKernel(); }),
            "ert_Error ebs_Object& est_GaussianKernel::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'est_FermiKernel&' into 'est_GaussianKernel&'");
  est_FermiKernel fermi;
  fermi.thresholdE = 0.5f;
  est_FermiKernel fermiCopy;
  static_cast<ets_ScalarRelation&>(fermiCopy) = fermi;
  EXPECT_EQ(fermiCopy.thresholdE, 0.5f);
  EXPECT_THAT(ebs_errorOf([&] { fermiCopy = est_IdentityKernel(); }),
              HasSubstr("est_FermiKernel::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'est_IdentityKernel&' into 'est_FermiKernel&'"));
}

TEST_F(SvmTest, KernelRecords) {
  const est_GaussianKernel wide = gaussian(2);
  // Only sigma is written, in text or as a raw float after the header. The factor is recomputed on
  // reading, so a read of sigma 0.5 yields factor 4.
  EXPECT_EQ(ebs_recordOf(wide, esm_IO_ASCII), "est_GaussianKernel 1.00\nsigma = 2\n");
  EXPECT_EQ(ebs_recordOf(wide, esm_IO_BINARY), ebs_binaryHeader(0xC011) + ebs_rawBytes(2.0f));
  ebs_ObjectPtr back = ebs_expectRoundTrip(wide);
  EXPECT_EQ(static_cast<est_GaussianKernel&>(*back).factor(), 0.25f);
  est_GaussianKernel read;
  ebs_readText(read, "est_GaussianKernel 1.00 sigma = 0.5");
  EXPECT_EQ(read.factor(), 4.0f);

  est_FermiKernel fermi;
  fermi.thresholdE = 0.5f;
  fermi.factorE = -2;
  EXPECT_EQ(ebs_recordOf(fermi, esm_IO_ASCII),
            "est_FermiKernel 1.00\nthreshold = 0.5\nfactor =    -2\n");
  EXPECT_EQ(ebs_recordOf(fermi, esm_IO_BINARY),
            ebs_binaryHeader(0xC013) + ebs_rawBytes(0.5f) + ebs_rawBytes(-2.0f));
  ebs_expectRoundTrip(fermi);
  EXPECT_EQ(ebs_recordOf(est_IdentityKernel(), esm_IO_ASCII), "est_IdentityKernel 1.00\n");
  ebs_expectRoundTrip(est_IdentityKernel());
  // A record whose version is above 1.00 is refused.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(read, "est_GaussianKernel 1.01 sigma = 1"); }),
              HasSubstr("is newer than version"));
}

// With the identity kernel, both alphas come out at 0.5. The machine folds its support vectors
// into one weight vector w = 0.5·1·(1) + 0.5·(−1)·(−1) = (1), so vecArrE holds one entry with
// coefficient 1 and activity(2.5) = 2.5 - 0.
TEST_F(SvmTest, TwoPointsTrainToTheUnitWeight) {
  const ets_FloatVecArr points = vecArr({vec({1}), vec({-1})});
  const ebs_IntArr labels = classes({1, -1});
  for (bool cache : {false, true}) {
    est_SVMTrainData data;
    data.init(points, est_IdentityKernel(), cached(cache));
    data.setClass(labels);
    EXPECT_EQ(data.train(), 1) << cache;
    EXPECT_EQ(data.alpArrE[0], 0.5f) << cache;
    EXPECT_EQ(data.alpArrE[1], 0.5f) << cache;
    EXPECT_EQ(data.kernelMatE.size(), cache ? 2 : 0);

    est_SVM svm;
    svm.create(data);
    ASSERT_EQ(svm.vecArrE.size(), 1);
    EXPECT_TRUE(svm.vecArrE[0] == vec({1}));
    EXPECT_EQ(svm.cffArrE[0], 1.0f);
    EXPECT_EQ(svm.thrE, 0.0f);
    EXPECT_EQ(svm.activity(vec({2.5f})), 2.5f);
    EXPECT_EQ(svm.map(vec({-0.5f})), -0.5f);
    // test returns the fraction of misclassified points: against labels {1, 1}, the point -1 is
    // wrong, giving 1/2.
    EXPECT_EQ(svm.test(points, labels), 0.0f);
    EXPECT_EQ(svm.margin(points, labels), 1.0f);
    EXPECT_EQ(svm.test(points, classes({1, 1})), 0.5f);
  }
  // Without labels or points nothing is wrong and nothing is near.
  est_SVM svm;
  svm.create(points, labels, est_IdentityKernel(), est_SVMTrainParam());
  EXPECT_EQ(svm.test(ets_FloatVecArr(), ebs_IntArr()), 0.0f);
  // With no points, the error fraction is 0 and the margin stays at the largest float.
  EXPECT_EQ(svm.margin(ets_FloatVecArr(), ebs_IntArr()), 3.4028235e38f);
}

TEST_F(SvmTest, TrainingFindsTheWidestMargin) {
  // The widest gap between (2, 2) and (0, 0) is the line x + y = 2: weight
  // (0.5, 0.5), threshold 1, margin 1.
  const ets_FloatVecArr points =
      vecArr({vec({2, 2}), vec({3, 4}), vec({0, 0}), vec({-1, 0}), vec({4, 2}), vec({0, -2})});
  const ebs_IntArr labels = classes({1, 1, -1, -1, 1, -1});
  est_SVM svm;
  svm.create(points, labels, est_IdentityKernel(), est_SVMTrainParam());
  ASSERT_EQ(svm.vecArrE.size(), 1);
  EXPECT_NEAR(svm.vecArrE[0][0], 0.5, 1e-3);
  EXPECT_NEAR(svm.vecArrE[0][1], 0.5, 1e-3);
  EXPECT_NEAR(svm.thrE, 1.0, 1e-3);
  EXPECT_EQ(svm.test(points, labels), 0.0f);
  EXPECT_NEAR(svm.margin(points, labels), 1.0, 1e-3);

  // Two points under the Gaussian kernel: alpha = 1 / (1 - K(1, -1)), with
  // K(1, -1) = exp(-4) from the table.
  const ets_FloatVecArr pair = vecArr({vec({1}), vec({-1})});
  const ebs_IntArr pairLabels = classes({1, -1});
  // With factor 1, K(1, -1) = exp(-4) ≈ 0.0183156. Because the kernel is not linear, both points
  // stay as support vectors.
  const double expected = 1.0 / (1.0 - 0.0183156);
  for (bool cache : {false, true}) {
    est_SVMTrainData data = trained(pair, pairLabels, est_GaussianKernel(), cached(cache));
    EXPECT_NEAR(data.alpArrE[0], expected, 1e-5) << cache;
    EXPECT_NEAR(data.alpArrE[1], expected, 1e-5) << cache;
    est_SVM machine;
    machine.create(data);
    EXPECT_EQ(machine.vecArrE.size(), 2);
    EXPECT_NEAR(machine.activity(vec({1})), 1.0, 1e-5);
    EXPECT_NEAR(machine.activity(vec({-1})), -1.0, 1e-5);
  }
  // With and without the cache the additions of a joint step come in
  // another order, so the two trainings take slightly different paths to the
  // one optimum; a tight tolerance brings both close to it.
  est_SVMTrainParam tight;
  tight.tolE = 1e-5f;
  est_SVMTrainData plain = trained(points, labels, gaussian(2), tight);
  tight.cacheMatrixE = true;
  est_SVMTrainData withCache = trained(points, labels, gaussian(2), tight);
  ASSERT_EQ(plain.alpArrE.size(), 6);
  // Each of the six alphas must agree to 5e-5 between the cached and uncached runs.
  for (int32 i = 0; i < 6; ++i) EXPECT_NEAR(plain.alpArrE[i], withCache.alpArrE[i], 5e-5) << i;
}

// No kernel reference is set, so activity is Σ c_i (x · v_i) - thr = 2·11 - 4 - 1 = 17.
TEST_F(SvmTest, AMachineWithoutKernelTakesPlainDotProducts) {
  est_SVM svm;
  svm.vecArrE = vecArr({vec({1, 2}), vec({0, 1})});
  svm.cffArrE.size(2, false);
  svm.cffArrE[0] = 2;
  svm.cffArrE[1] = -1;
  svm.thrE = 1;
  // (2 (3, 4)) . (1, 2) - (3, 4) . (0, 1) - 1
  EXPECT_EQ(svm.activity(vec({3, 4})), 22.0f - 4.0f - 1.0f);
}

TEST_F(SvmTest, TrainingParametersAndStateRecords) {
  const est_SVMTrainParam param;
  // The defaults are smb = the largest float, tol 1e-3, eps 1e-6, no cache, and max iterations -1.
  // In binary form the bool takes one byte.
  EXPECT_EQ(ebs_recordOf(param, esm_IO_ASCII),
            "est_SVMTrainParam 1.00\nsmb = 3.40282e+38\ntol = 0.001\neps = 1e-06\n"
            "cache matrix = false\nmax iterations = -1\n");
  EXPECT_EQ(ebs_recordOf(param, esm_IO_BINARY),
            ebs_binaryHeader(0xC00F) + ebs_rawBytes(3.40282347e+38f) + ebs_rawBytes(0.001f) +
                ebs_rawBytes(1e-6f) + std::string(1, '\0') + ebs_rawBytes<int32>(-1));
  ebs_expectRoundTrip(param);

  const ets_FloatVecArr points = vecArr({vec({1, 0}), vec({0, 1}), vec({-1, -1})});
  const ebs_IntArr labels = classes({1, 1, -1});
  est_SVMTrainData started;
  started.init(points, gaussian(2), cached(true));
  // Both a state that was initialised but not trained and an empty state must survive a write and
  // a read.
  ebs_expectRoundTrip(started);
  ebs_expectRoundTrip(est_SVMTrainData());
  const est_SVMTrainData data = trained(points, labels, gaussian(2), cached(true));
  ebs_ObjectPtr back = ebs_expectRoundTrip(data);
  const est_SVMTrainData& dataBack = static_cast<const est_SVMTrainData&>(*back);
  EXPECT_TRUE(dataBack.alpArrE == data.alpArrE);
  EXPECT_THAT(ebs_recordOf(data, esm_IO_ASCII),
              HasSubstr("rnd seed =      0\nkernel matrix = ets_FloatVecArr"));

  est_SVM svm;
  svm.create(data);
  back = ebs_expectRoundTrip(svm);
  EXPECT_EQ(static_cast<est_SVM&>(*back).activity(vec({1, 0})), svm.activity(vec({1, 0})));
  const std::string text = ebs_recordOf(svm, esm_IO_ASCII);
  // The first 42 characters are the class line and the padded label of the vector array.
  EXPECT_EQ(text.substr(0, 42), "est_SVM 1.00\nvec arr =    ets_FloatVecArr ");
  EXPECT_THAT(text,
              HasSubstr("\nkernel ref = ebs_ObjectRef to est_GaussianKernel 1.00\nsigma = 2"));
  ebs_expectRoundTrip(est_SVM());
}

TEST_F(SvmTest, Refusals) {
  const ets_FloatVecArr points = vecArr({vec({1}), vec({-1})});
  est_SVMTrainData data;
  data.init(points, est_IdentityKernel(), est_SVMTrainParam());
  EXPECT_EQ(ebs_errorOf([&] {
              // A label count that differs from the vector count is refused.
              data.setClass(classes({1, -1, 1}));
            }),
            "ert_Error void est_SVMTrainData::setClass( const ebs_IntArr& clsArrA ):\n"
            "vector array and class array differ in size");
  EXPECT_THAT(ebs_errorOf([&] {
                data.setClass(classes({1, 2}));
              }),
              HasSubstr("class 2 at position 1 is neither +1 nor -1"));
  // Both refused setClass calls leave the class array empty, so train still reports that there are
  // no classes.
  EXPECT_EQ(data.clsArrE.size(), 0);
  EXPECT_THAT(ebs_errorOf([&] { data.train(); }), HasSubstr("the vectors have no classes"));
  data.setClass(classes({1, -1}));
  // smoUpdate range-checks its indexes: 2 lies outside two vectors, and -1 raises ert_RangeError.
  EXPECT_THAT(ebs_errorOf([&] { data.smoUpdate(2); }), HasSubstr("index 2 outside the 2"));
  EXPECT_THAT(ebs_errorOf([&] { data.smoUpdate(0, -1); }), HasSubstr("ert_RangeError"));

  est_SVM svm;
  svm.create(data);
  EXPECT_THAT(ebs_errorOf([&] { svm.activity(vec({1, 2})); }), HasSubstr("sizes do not fit"));
  // Even with the kernel reference freed, activity compares vector sizes itself before taking
  // plain dot products.
  svm.kernelRefE.free();
  EXPECT_THAT(ebs_errorOf([&] {
                svm.activity(vec({1, 2}));
              }),
              HasSubstr("est_SVM::activity( const ets_FloatVec& vecA ) const: sizes do not fit"));
  EXPECT_THAT(ebs_errorOf([&] { svm.test(points, classes({1})); }),
              HasSubstr("vector array and class array differ in size"));
  // With zero coefficients for the stored vectors, activity refuses to run.
  svm.cffArrE.size(0, false);
  EXPECT_THAT(ebs_errorOf([&] { svm.activity(vec({1})); }),
              HasSubstr("vector array and coefficient array differ in size"));

  // Broken states and machines in files.
  const est_SVMTrainData good =
      trained(points, classes({1, -1}), est_IdentityKernel(), cached(true));
  const std::string state = ebs_recordOf(good, esm_IO_ASCII);
  struct Edit {
    const char* from;
    const char* to;
    const char* fault;
  };
  const Edit edits[] = {
      {"max err ind =   0", "max err ind =   2", "an error index lies outside the error array"},
      {"min err ind =   0", "min err ind =   -1", "an error index lies outside the error array"},
      {"size = 2 ( 1, -1 )", "size = 2 ( 1, 2 )", "a class is neither +1 nor -1"},
      {"alp arr =       ebs_FloatArr size = 2 ( 0.5, 0.5 )",
       "alp arr =       ebs_FloatArr size = 1 ( 0.5 )",
       "class, alpha and error arrays do not fit the vector array"},
      {"ets_FloatVecArr version = 1.00 \nsize = 2 (\nets_FloatVec size = 2 ( 1, -1 ), \n"
       "ets_FloatVec size = 1 ( 1 )",
       "ets_FloatVecArr version = 1.00 \nsize = 2 (\nets_FloatVec size = 1 ( 1 ), \n"
       "ets_FloatVec size = 1 ( 1 )",
       "the kernel matrix does not fit the vector array"},
      {"ebs_ObjectRef to est_IdentityKernel 1.00",
       "ebs_ObjectRef to est_SVMTrainParam 1.00 smb = 1 tol = 0 eps = 0 cache matrix = 0 "
       "max iterations = 0",
       "the kernel reference holds no ets_ScalarRelation"},
  };
  // Each edit changes one field of a valid text record. The read must then fail with the matching
  // consistency message. The assertion first checks that the searched text exists in the record.
  for (const Edit& edit : edits) {
    std::string broken = state;
    size_t at = broken.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.from << "\n" << state;
    broken.replace(at, strlen(edit.from), edit.to);
    est_SVMTrainData read;
    EXPECT_THAT(
        ebs_errorOf([&] { ebs_readRecord(read, broken, esm_IO_ASCII); }),
        HasSubstr(std::string("est_SVMTrainData::read( esm_InStream& inA ):\n") + edit.fault))
        << edit.to;
  }
  est_SVM twoCoefficients;
  twoCoefficients.vecArrE = points;
  twoCoefficients.cffArrE.size(1, false);
  // Writing a machine with two vectors and one coefficient succeeds, but reading it back is
  // refused.
  std::string machine = ebs_recordOf(twoCoefficients, esm_IO_BINARY);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(twoCoefficients, machine, esm_IO_BINARY); }),
              HasSubstr("vector array and coefficient array differ in size"));
}

// With est_MAX_TRAIN_STEPS reported as 100000 steps, the default limit -1 runs to that cap and
// logs exactly one warning.
TEST_F(SvmTest, TrainingWithoutLimitStopsAtTheCap) {
  // A negative tolerance and no least progress make every step move.
  est_SVMTrainParam restless;
  restless.tolE = -1;
  restless.epsE = 0;
  est_SVMTrainData data;
  data.init(vecArr({vec({1}), vec({-1})}), est_IdentityKernel(), restless);
  data.setClass(classes({1, -1}));
  {
    ebs_WarningLog log;
    EXPECT_EQ(data.train(), est_MAX_TRAIN_STEPS);
    ASSERT_EQ(ebs_WarningLog::lines().size(), 1u);
    EXPECT_THAT(ebs_WarningLog::lines()[0], HasSubstr("no convergence after 100000 steps"));
  }
  // A positive limit caps the step count. Both 0 and -2 give 0 steps, so only -1 means unlimited.
  for (int32 limit : {3, 0, -2}) {
    data.paramE.maxIterationsE = limit;
    EXPECT_EQ(data.train(), limit > 0 ? limit : 0) << limit;
  }
  est_SVMTrainData empty;
  empty.init(ets_FloatVecArr(), est_IdentityKernel(), est_SVMTrainParam());
  empty.setClass(ebs_IntArr());
  // An empty training set takes no steps, and a single step changes nothing.
  EXPECT_EQ(empty.trainStep(), 0.0f);
  EXPECT_EQ(empty.train(), 0);
}

}  // namespace
}  // namespace svm_test
