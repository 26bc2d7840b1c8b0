// The network integrator and the two training parameter records.
#include "vision/zendrik_legacy/egc/NetIntegrator.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"

namespace net_integrator_test {
namespace {

using ::testing::HasSubstr;

// A two-input perceptron with the weights of the seed.
enn_MlpNet perceptron(int32 seedA) {
  // The net has two inputs and one layer so that the two-entry similarity array fits it.
  enn_MlpNet net;
  net.inNodes(2);
  net.addLayer(1);
  net.randomize(seedA);
  return net;
}

ebs_FloatArr similarities() {
  ebs_FloatArr arr;
  arr.size(2, false);
  arr[0] = 0.25f;
  arr[1] = 0.75f;
  return arr;
}

class NetIntegratorTest : public testing::Test {
 protected:
  // egc_init runs once before the suite's tests.
  static void SetUpTestSuite() { egc_init(); }
};

TEST_F(NetIntegratorTest, ScoresWithItsOwnCloneOfTheNetwork) {
  enn_MlpNet net = perceptron(7);
  float expected = net.activity(similarities());
  egc_NetIntegrator integrator;
  EXPECT_THAT(ebs_errorOf([&] { integrator.sim(similarities()); }),
              HasSubstr("no network referenced"));
  // Assigning through the ebs_Object base hands the integrator the network.
  static_cast<ebs_Object&>(integrator) = net;
  EXPECT_EQ(integrator.sim(similarities()), expected);
  // Re-randomising the original network leaves the integrator's score unchanged, which shows that
  // it holds its own clone.
  net.randomize(99);
  ASSERT_NE(net.activity(similarities()), expected);
  EXPECT_EQ(integrator.sim(similarities()), expected);

  egc_NetIntegrator other(perceptron(3));
  // Equality ignores the networks, so an integrator built from a different seed compares equal.
  EXPECT_TRUE(integrator == other);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(other) = ebs_FloatArr(); }),
            "ert_Error ebs_Object& egc_NetIntegrator::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_FloatArr&' into 'egc_NetIntegrator&'");

  // Beyond the generic round trip, reading back must keep the score within 1e-5 in both the text
  // and binary forms.
  ebs_expectRoundTrip(integrator);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    egc_NetIntegrator read;
    ebs_readRecord(read, ebs_recordOf(integrator, type), type);
    EXPECT_NEAR(read.sim(similarities()), expected, 1e-5) << type;
  }
  egc_NetIntegrator empty;
  // An integrator without a network still writes a record, with a null reference.
  EXPECT_EQ(ebs_textOf(empty), "egc_NetIntegrator 1.00\nnet ref = ebs_ObjectRef to NULL \n");

  // A reference to anything but a network is refused; the network stays.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(integrator,
                             "egc_NetIntegrator 1.00\nnet ref = ebs_ObjectRef to ebs_FloatArr "
                             "size = 0 ( )\n");
              }),
              HasSubstr("the net ref holds a 'ebs_FloatArr', not an enn_Net"));
  // After the refused read the previous network still scores as before.
  EXPECT_EQ(integrator.sim(similarities()), expected);
  integrator.free();
  EXPECT_TRUE(integrator.netRef().empty());
}

TEST_F(NetIntegratorTest, TrainDataParamRecord) {
  egc_TrainDataParam param;
  EXPECT_EQ(ebs_textOf(param),
            "egc_TrainDataParam 1.00\n"
            "image width =  128\n"
            "image height = 128\n"
            "gt alt type =  ets_RIGID_MIRROR\n"
            "pg alt type =  ets_RIGID_MIRROR\n"
            "pg rbf type =  ege_RBF_LINEAR\n"
            "scale factor = 1\n"
            "gabor param =  " +
                ebs_textOf(egc_GaborParam()) + "\n");
  // Changes five of the six settings; the pg alt type keeps its default.
  egc_TrainDataParam changed;
  changed.imageSize(64, 32);
  changed.gtAltType(ets_RIGID);
  changed.pgRbfType(ege_RBF_THIN_PLATE_SPLINE);
  changed.scaleFactor(0.5f);
  changed.gaborParam().create(2, 4, 1.4f, 0.8333f, 4.63f, 6.0f);
  EXPECT_FALSE(changed == param);
  ebs_expectRoundTrip(changed);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    egc_TrainDataParam read;
    ebs_readRecord(read, ebs_recordOf(param, type), type);
    // An empty kernel set reads back sorted, so the texts are compared.
    EXPECT_EQ(ebs_textOf(read), ebs_textOf(param)) << type;
    ebs_readRecord(read, ebs_recordOf(changed, type), type);
    EXPECT_TRUE(read == changed) << type;
  }
  // By hand: 64, 32, types 4, 7 and 3, factor 2, then the Gabor parameters.
  std::string bytes = ebs_binaryHeader(0x1601E) + ebs_rawBytes<int32>(64) +
                      ebs_rawBytes<int32>(32) + ebs_rawBytes<int32>(4) + ebs_rawBytes<int32>(7) +
                      ebs_rawBytes<int32>(3) + ebs_rawBytes(2.0f) +
                      ebs_recordOf(egc_GaborParam(), esm_IO_BINARY);
  egc_TrainDataParam binary;
  // The read consumes exactly the hand-built bytes, so no field is skipped or read twice.
  EXPECT_EQ(ebs_readRecord(binary, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_EQ(binary.imageHeight(), 32);
  EXPECT_EQ(binary.gtAltType(), ets_RIGID);
  EXPECT_EQ(binary.pgRbfType(), ege_RBF_THIN_PLATE_SPLINE);
  EXPECT_EQ(binary.scaleFactor(), 2.0f);
  // Type numbers outside the types: the gt alt type 0x1030000, the rbf type
  // 12.
  for (auto [offset, value] : {std::pair<size_t, int32>{18, 0x1030000}, {26, 12}}) {
    std::string badType = bytes;
    // Only the four bytes of one type field are replaced; every other byte stays valid.
    badType.replace(offset, 4, ebs_rawBytes<int32>(value));
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(binary, badType, esm_IO_BINARY); }),
                HasSubstr("invalid type number '" + std::to_string(value) + "'"));
  }
}

TEST_F(NetIntegratorTest, NetGraphTrainParamComparesAndRecordsItsMembers) {
  egc_NetGraphTrainParam param;
  param.trainDataParam().imageSize(96, 96);
  param.trainDataParam().gaborParam().create(2, 4, 1.4f, 0.8333f, 4.63f, 6.0f);
  param.rawNodeNet() = perceptron(5);
  // The copy constructor duplicates all five members, including the network.
  egc_NetGraphTrainParam other(param);
  EXPECT_TRUE(other == param);
  // A change in a single member, here the learn factor, is enough to break equality.
  other.learnParam().learnFactor(0.5f);
  EXPECT_FALSE(other == param);
  // A record of another class never compares equal.
  EXPECT_FALSE(param == egc_TrainDataParam());
  ebs_expectRoundTrip(param);

  std::string text = ebs_recordOf(param, esm_IO_ASCII);
  // rfind from position 0 tests that the text begins with the header followed immediately by the
  // nested data record.
  EXPECT_EQ(
      text.rfind("egc_NetGraphTrainParam 1.00\ntrain data param = egc_TrainDataParam 1.00\n", 0),
      0u)
      << text;
  for (const char* key : {"\nactivity scheme =  enn_ActivityScheme",
                          "\ntrain param =      ", "\nlearn param =      enn_MlpLearnParam",
                          "\nraw node net =     enn_MlpNet"}) {
    EXPECT_THAT(text, HasSubstr(key));
  }
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    egc_NetGraphTrainParam read;
    // The changed copy is read back, so the modified learn factor must survive both forms.
    ebs_readRecord(read, ebs_recordOf(other, type), type);
    EXPECT_TRUE(read == other) << type;
    EXPECT_EQ(read.trainDataParam().imageWidth(), 96) << type;
    // The perceptron's single layer shows that the network record was read and not left at the
    // default.
    EXPECT_EQ(read.rawNodeNet().layers(), 1) << type;
  }
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(other) = egc_TrainDataParam(); }),
            "ert_Error ebs_Object& egc_NetGraphTrainParam::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'egc_TrainDataParam&' into 'egc_NetGraphTrainParam&'");
}

}  // namespace
}  // namespace net_integrator_test
