// AdaBoost training, evaluation, copies and records of the boosted
// classifier, through a registered decision-stump network whose choices are
// worked out by hand.
#include "vision/zendrik_legacy/enn/BoostedClassifier.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"

namespace boosted_classifier_test {
namespace {

// Row 0 is a placeholder; row 1 declares the stump as derived from enn_Net.
ebs_ClassId ean_classIdArrG[] = {
    ebs_ClassId(0xE000, "ean_NoClass", "ean_NoClass"),
    ebs_ClassId(0xE001, "ean_StumpNet", "enn_Net"),
};

// A decision stump: its activity is one feature of the input; training picks
// the feature of least weighted error (the first of equal errors).
class ean_StumpNet : public enn_Net {
 public:
  const ebs_ClassId& pid() const override { return ean_classIdArrG[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // The reference cast fails with std::bad_cast for anything but a stump. Only the chosen
    // feature is copied.
    featureE = dynamic_cast<const ean_StumpNet&>(objectA).featureE;
    return *this;
  }
  using enn_Net::operator=;
  esm_OutStream& write(esm_OutStream& outA) const override {
    enn_Net::write(outA);
    outA.write(featureE);
    // Text records end the stump's line here; binary records need no separator.
    if (outA.ascii()) outA.write('\n');
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    enn_Net::read(inA);
    inA.read(featureE);
    return inA;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  int32 inNodes() const override { return 2; }
  int32 outNodes() const override { return 1; }
  float activity(const ebs_Object& inObjA) const override {
    // The chosen feature's value is the activity itself, so the sample counts as positive when
    // that value is above 0.5.
    return dynamic_cast<const ebs_FloatArr&>(inObjA)[featureE];
  }
  using enn_Net::batchLearn;
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                   const ebs_FloatArr& weightArrA, const ebs_Object&) override {
    // The starting value of 2 exceeds any error under weights that sum to 1, and the strict
    // comparison keeps the first feature when errors are equal.
    float best = 2.0f;
    int32 chosen = 0;
    for (int32 k = 0; k < 2; ++k) {
      featureE = k;
      float error = enn_ccError(*this, inObjA, refArrA, weightArrA, 0.5f);
      if (error < best) {
        best = error;
        chosen = k;
      }
    }
    featureE = chosen;
    return best;
  }

  int32 featureE = 0;
};

ebs_Object* ean_create(uint32 classIdA) {
  if (classIdA == 0xE001) return new ean_StumpNet();
  // Only the placeholder row is listed as not creatable; every other id except 0xE001 is refused
  // as unknown.
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* ean_create( uint32 classIdA )", ean_classIdArrG, 2, notCreatable,
                     1, classIdA);
}

// Each inner vector becomes one ebs_FloatArr sample of the set.
ebs_FloatArrArr samples(const std::vector<std::vector<float>>& rowsA) {
  ebs_FloatArrArr set;
  set.size(static_cast<int32>(rowsA.size()), false);
  for (size_t i = 0; i < rowsA.size(); ++i) {
    set[i].size(static_cast<int32>(rowsA[i].size()), false);
    for (size_t k = 0; k < rowsA[i].size(); ++k) set[i][k] = rowsA[i][k];
  }
  return set;
}

ebs_FloatArr floats(const std::vector<float>& valuesA) {
  ebs_FloatArr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr[i] = valuesA[i];
  return arr;
}

// An empty reference in binary.
std::string emptyRefBytes() {
  esm_OutMemStream out(esm_IO_BINARY);
  ebs_ObjectRef().write(out);
  return ebs_bytesOf(out);
}

// The stump ignores its learn parameter. The enn_MlpLearnParam is there only so the reference is
// filled, and minWeight stays at 0.
enn_AdaBoostParam stumpParam(int32 roundsA) {
  enn_AdaBoostParam param;
  param.maxClassifiers(roundsA);
  param.seedNet(ean_StumpNet());
  param.seedLearnParam(enn_MlpLearnParam());
  return param;
}

// Feature 0 misses sample 1 only (error 1/4 under uniform weights); feature 1
// misses samples 0 and 3 (1/2 at first, 1/3 after the first round).
const std::vector<std::vector<float>> kTwoRoundSamples = {{1, 0}, {1, 0}, {0, 0}, {1, 0}};
const std::vector<float> kTwoRoundRefs = {1, 0, 0, 1};

class BoostedClassifierTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    enn_init();
    // Registering the 0x00E table lets records that name 0xE001 be read back as stumps.
    ebs_registerLib(0x00E, ean_classIdArrG, 2, &ean_create);
  }

  // A classifier trained two rounds on kTwoRoundSamples.
  static enn_BoostedClassifier trained() {
    enn_BoostedClassifier net;
    net.batchLearn(samples(kTwoRoundSamples), floats(kTwoRoundRefs), stumpParam(2));
    return net;
  }

  // The ensemble's activities on kTwoRoundSamples.
  static std::vector<float> activities(const enn_BoostedClassifier& netA) {
    ebs_FloatArrArr set = samples(kTwoRoundSamples);
    std::vector<float> result;
    for (int32 i = 0; i < set.size(); ++i) result.push_back(netA.activity(set[i]));
    return result;
  }
};

TEST_F(BoostedClassifierTest, BalancedWeightsAndNoRounds) {
  enn_BoostedClassifier net;
  ebs_FloatArrArr set = samples({{1, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}});
  // With 2 positives among 5 samples, positives weigh 0.5/2 and negatives 0.5/3. Zero rounds leave
  // these weights in place, and with no network every sample is predicted negative.
  float error = net.batchLearn(set, floats({1, 1, 0, 0, 0}), stumpParam(0));
  ASSERT_EQ(net.sampleWeights().size(), 5);
  const float expected[] = {0.25f, 0.25f, 1.0f / 6, 1.0f / 6, 1.0f / 6};
  for (int32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(net.sampleWeights()[i], expected[i]) << i;
  EXPECT_EQ(net.numberOfClassifiers(), 0);
  EXPECT_EQ(net.inNodes(), 0);
  EXPECT_EQ(net.activity(set[0]), 0.0f);
  EXPECT_FLOAT_EQ(error, 0.5f);  // the weight of the two positives

  // {1, 1} and {0, 0, 0} each hold one class, and the empty array holds 0 positives out of 0. All
  // three fail before the set's size matters.
  for (const std::vector<float>& refs :
       {std::vector<float>{1, 1}, std::vector<float>{0, 0, 0}, std::vector<float>{}}) {
    EXPECT_NE(ebs_errorOf([&] {
                net.batchLearn(set, floats(refs), stumpParam(1));
              }).find("references hold one class only"),
              std::string::npos);
  }
  // The references are balanced here, so the failure comes from converting the wrong parameter
  // class.
  EXPECT_NE(ebs_errorOf([&] {
              net.batchLearn(set, floats({1, 0}), enn_MlpLearnParam());
            }).find("cannot convert class 'enn_MlpLearnParam&' into 'enn_AdaBoostParam&'"),
            std::string::npos);
}

TEST_F(BoostedClassifierTest, TwoRoundsWorkedByHand) {
  enn_BoostedClassifier net = trained();
  ASSERT_EQ(net.numberOfClassifiers(), 2);
  EXPECT_EQ(net.inNodes(), 2);
  // alpha1 = 0.5 ln 3, alpha2 = 0.5 ln 2, normalised.
  EXPECT_NEAR(net.classifierWeights()[0], std::log(3.0) / std::log(6.0), 1e-6);
  // The normalised weights are ln 3 / ln 6 ≈ 0.613 and ln 2 / ln 6 ≈ 0.387.
  EXPECT_NEAR(net.classifierWeights()[1], std::log(2.0) / std::log(6.0), 1e-6);
  // After round 1: 1/6, 1/2, 1/6, 1/6; round 2 misses samples 0 and 3.
  const float weights[] = {0.25f, 0.375f, 0.125f, 0.25f};
  // In round 2, samples 0 and 3 are multiplied by √2 and the others by 1/√2. 1/6, 1/2, 1/6, 1/6
  // become 1/3, 1/2, 1/6, 1/3 after scaling, and dividing by their sum of 4/3 gives these values.
  for (int32 i = 0; i < 4; ++i) EXPECT_NEAR(net.sampleWeights()[i], weights[i], 1e-6) << i;
  std::vector<float> act = activities(net);
  // Sample 0 fires only the feature-0 stump, so its activity is that stump's weight alone.
  EXPECT_NEAR(act[0], std::log(3.0) / std::log(6.0), 1e-6);
  EXPECT_EQ(act[2], 0.0f);
  // The first round's vote weight 0.5 ln 3 = 0.54931 lies between these
  // two minimum weights.
  for (float minWeight : {0.5492f, 0.5494f}) {
    enn_AdaBoostParam param = stumpParam(1);
    param.minWeight(minWeight);
    enn_BoostedClassifier one;
    one.batchLearn(samples(kTwoRoundSamples), floats(kTwoRoundRefs), param);
    // A weight above 0.5493 breaks the loop before the first network is added, so that case keeps
    // 0 networks.
    EXPECT_EQ(one.numberOfClassifiers(), minWeight < 0.5493f ? 1 : 0) << minWeight;
  }
  // Sample 1 is the only one the ensemble misses.
  enn_BoostedClassifier again;
  // Sample 1 has the same features as sample 0, so it scores 0.613 > 0.5 against a reference of 0.
  // Its weight of 0.25 is the whole error.
  EXPECT_NEAR(again.batchLearn(samples(kTwoRoundSamples), floats(kTwoRoundRefs),
                               floats({0.25f, 0.25f, 0.25f, 0.25f}), stumpParam(2)),
              0.25f, 1e-6);
}

TEST_F(BoostedClassifierTest, PerfectWeakNetworkEndsTrainingWithFiniteWeights) {
  enn_BoostedClassifier net;
  ebs_FloatArrArr set = samples({{1, 0}, {0, 0}, {0, 1}});
  // The balanced weights are 0.5, 0.25 and 0.25. Feature 0 misses nothing, so the error is clamped
  // and training stops after a single round.
  float error = net.batchLearn(set, floats({1, 0, 0}), stumpParam(3));
  EXPECT_EQ(error, 0.0f);
  ASSERT_EQ(net.numberOfClassifiers(), 1);
  // One vote weight normalised alone becomes exactly 1.
  EXPECT_EQ(net.classifierWeights()[0], 1.0f);
  for (int32 i = 0; i < net.sampleWeights().size(); ++i) {
    EXPECT_TRUE(std::isfinite(net.sampleWeights()[i])) << i;
  }
  EXPECT_NEAR(net.sampleWeights().sum(), 1.0f, 1e-6);
  EXPECT_EQ(net.activity(set[0]), 1.0f);
}

TEST_F(BoostedClassifierTest, CopiesAndRecordsKeepTheEnsemble) {
  enn_BoostedClassifier net = trained();
  std::vector<float> expected = activities(net);
  enn_BoostedClassifier copy(net);
  EXPECT_EQ(activities(copy), expected);
  enn_BoostedClassifier assigned;
  // The call goes through the ebs_Object overload and therefore through the class check in
  // ebs_assignAs.
  static_cast<ebs_Object&>(assigned) = net;
  EXPECT_EQ(activities(assigned), expected);

  ebs_expectRoundTrip(net, false);
  // An ensemble of perceptrons, a record of the library's own classes.
  enn_MlpNet seed;
  seed.inNodes(2);
  seed.addLayer(1);
  seed.randomize(3);
  enn_AdaBoostParam mlpParam = stumpParam(2);
  mlpParam.seedNet(seed);
  enn_BoostedClassifier perceptrons;
  perceptrons.batchLearn(samples(kTwoRoundSamples), floats(kTwoRoundRefs), mlpParam);
  ASSERT_GT(perceptrons.numberOfClassifiers(), 0);
  ebs_expectRoundTrip(perceptrons);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    enn_BoostedClassifier read;
    ebs_readRecord(read, ebs_recordOf(net, type), type);
    std::vector<float> act = activities(read);
    for (size_t i = 0; i < act.size(); ++i) EXPECT_NEAR(act[i], expected[i], 1e-5) << type;
    // The sample weights travel with the record as well, and sample 1 keeps the 3/8 it had after
    // training.
    EXPECT_NEAR(read.sampleWeights()[1], 0.375f, 1e-6) << type;
  }
  std::string text = ebs_recordOf(net, esm_IO_ASCII);
  EXPECT_NE(text.find("enn_BoostedClassifier version = 1.01\nclassifiers =        ebs_ObjectArr "),
            std::string::npos)
      << text;

  // A record of 1.00 holds no ensemble and leaves the classifier as it was.
  std::string old = "enn_BoostedClassifier 1.01 enn_BoostedClassifier version = 1.00\n";
  // copy already holds an ensemble, so an unchanged activity shows that the 1.00 record stopped
  // before the ensemble fields.
  ebs_readText(copy, old);
  EXPECT_EQ(activities(copy), expected);
  enn_BoostedClassifier fresh;
  ebs_readText(fresh, old);
  EXPECT_EQ(fresh.numberOfClassifiers(), 0);

  // Weights that do not fit the networks, or a member that is no network.
  std::string badCount = text;
  size_t weights = badCount.find("classifier weights = ebs_FloatArr size = 2 ( ");
  ASSERT_NE(weights, std::string::npos);
  size_t comma = badCount.find(", ", weights);
  badCount.erase(comma, badCount.find(" )", weights) - comma);
  // "classifier weights = ebs_FloatArr size = " is 41 characters long, so this replaces the count
  // 2 with 1. The erase above has already cut the list down to its first value.
  badCount[weights + 41] = '1';
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(copy, badCount); }).find("1 classifier weights for 2"),
            std::string::npos)
      << badCount;
  std::string notNet =
      "enn_BoostedClassifier 1.01 enn_BoostedClassifier version = 1.01\n"
      "classifiers = ebs_ObjectArr size = 1\nebs_ObjectRef to ebs_FloatArr size = 0 ( )\n"
      "classifier weights = ebs_FloatArr size = 1 ( 1 )\n"
      "sample weights = ebs_FloatArr size = 0 ( )\n";
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(copy, notNet); }).find("classifier 0 is not an enn_Net"),
            std::string::npos);
  // The failed reads left copy's ensemble unchanged.
  EXPECT_EQ(activities(copy), expected);
}

TEST_F(BoostedClassifierTest, ParameterRecord) {
  enn_AdaBoostParam param;
  EXPECT_EQ(ebs_textOf(param),
            "enn_AdaBoostParam enn_AdaBoostParam version = 1.00\n"
            "max classifiers =  0\n"
            "min weight =       0\n"
            "seed network =     ebs_ObjectRef to NULL \n"
            "seed learn param = ebs_ObjectRef to NULL \n");
  enn_AdaBoostParam full = stumpParam(7);
  full.minWeight(0.125f);
  ebs_expectRoundTrip(full, false);
  enn_AdaBoostParam mlp = full;
  mlp.seedNet(enn_MlpNet());
  ebs_expectRoundTrip(mlp);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    enn_AdaBoostParam read;
    ebs_readRecord(read, ebs_recordOf(full, type), type);
    EXPECT_EQ(read.maxClassifiers(), 7);
    EXPECT_EQ(read.minWeight(), 0.125f);
    ASSERT_FALSE(read.seedNet().empty());
    EXPECT_EQ(read.seedNet().ptr()->pid().id(), 0xE001u);
    EXPECT_EQ(read.seedLearnParam().ptr()->pid().id(), 0xD008u);
  }
  std::string bytes = ebs_binaryHeader(0xD00D) + ebs_rawBytes<int32>(3) + ebs_rawBytes(0.5f) +
                      emptyRefBytes() + emptyRefBytes();
  enn_AdaBoostParam binary;
  // The returned count equals the byte length, so the whole binary record was consumed.
  EXPECT_EQ(ebs_readRecord(binary, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_EQ(binary.maxClassifiers(), 3);
  EXPECT_EQ(binary.minWeight(), 0.5f);
  EXPECT_TRUE(binary.seedNet().empty());
  // Records of different fields compare equal; copies clone the network.
  EXPECT_TRUE(param == full);
  enn_AdaBoostParam copy(full);
  EXPECT_NE(copy.seedNet().ptr(), full.seedNet().ptr());
}

}  // namespace
}  // namespace boosted_classifier_test
