// The network interface, its registry and pointers, sample access, the
// classification error, activator names and the parameter records.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/enn/ActivityScheme.h"
#include "vision/zendrik_legacy/enn/ClassRegistry.h"
#include "vision/zendrik_legacy/enn/FastMlpNet.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"
#include "vision/zendrik_legacy/enn/TestValues.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace net_test {
namespace {

// A network whose output is its input, to give enn_ccError chosen outputs.
class EchoNet : public enn_Net {
 public:
  // One input and one output, so activity returns the sample's own first value.
  int32 inNodes() const override { return 1; }
  int32 outNodes() const override { return 1; }
  const ebs_FloatArr& recall(const ebs_Object& inObjA) const override {
    // The samples must be ebs_FloatArr objects; any other type makes dynamic_cast throw
    // std::bad_cast.
    return dynamic_cast<const ebs_FloatArr&>(inObjA);
  }
};

class NetTest : public testing::Test {
 protected:
  // Registers the module's classes once for the suite, before any test uses enn_create or
  // enn_classIdArrG.
  static void SetUpTestSuite() { enn_init(); }
};

TEST_F(NetTest, RegistryCreatesTheNetworkClasses) {
  EXPECT_EQ(enn_numberOfClasses(), 14);
  // The nine ids 0xD005 to 0xD00D are the creatable classes; each created object must report its
  // own id.
  for (uint32 id :
       {0xD005u, 0xD006u, 0xD007u, 0xD008u, 0xD009u, 0xD00Au, 0xD00Bu, 0xD00Cu, 0xD00Du}) {
    ebs_ObjectPtr object;
    object.adopt(enn_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  // enn_Net is registered but abstract, so creation is refused rather than reported as unknown.
  EXPECT_EQ(ebs_errorOf([] { enn_create(0xD003); }),
            "ert_Error ebs_Object* enn_create( uint32 classIdA ): creation of class 'enn_Net' is "
            "disabled or not implemented");
  // An id past the registry is reported as unregistered, with the id printed in decimal (0xD00E is
  // 53262).
  EXPECT_EQ(ebs_errorOf([] { enn_create(0xD00E); }),
            "ert_Error ebs_Object* enn_create( uint32 classIdA ): cannot create class of type "
            "number '53262' class is not registred");
}

TEST_F(NetTest, TypedPointersTakeOnlyTheirClasses) {
  enn_NetPtr net;
  net.create(enn_classIdArrG[7]);
  ASSERT_FALSE(net.null());
  EXPECT_EQ(net->pid().id(), 0xD007u);
  EXPECT_EQ(dynamic_cast<enn_MlpNet&>(*net).layers(), 0);
  // The derivation check throws before the pointer is touched, which is why the next line still
  // sees the earlier 0xD007 object.
  EXPECT_EQ(ebs_errorOf([&] { net.create(ebs_FloatArr().pid()); }),
            "ert_Error enn_NetPtr::create( const ebs_ClassId& classIdA ): request to create a "
            "class 'ebs_FloatArr' that is not derived from enn_Net");
  EXPECT_EQ(net->pid().id(), 0xD007u);
  // The enn_Net row itself passes the derivation check, so the error comes from enn_create.
  EXPECT_EQ(ebs_errorOf([&] { net.create(enn_classIdArrG[3]); }),
            "ert_Error ebs_Object* enn_create( uint32 classIdA ): creation of class 'enn_Net' is "
            "disabled or not implemented");

  ebs_ObjectPtr fast;
  fast.adopt(new enn_FastMlpNet());
  enn_MlpNetPtr mlp;
  // enn_FastMlpNet is not an enn_MlpNet, so the typed assignment fails and the pointer stays
  // empty.
  EXPECT_EQ(ebs_errorOf([&] { mlp = fast; }),
            "ert_Error enn_MlpNetPtr& enn_MlpNetPtr::operator=( const ebs_ObjectPtr& objectPtrA "
            "): cannot convert class 'enn_FastMlpNet*' to 'enn_MlpNet*'");
  EXPECT_TRUE(mlp.null());
  // enn_NetPtr accepts any network class and shares the same object rather than copying it.
  net = fast;
  EXPECT_EQ(net.ptr(), fast.ptr());
  net = ebs_ObjectPtr();
  EXPECT_TRUE(net.null());

  // The abstract pointer loads the class the stream names; the concrete one
  // its own class.
  enn_FastMlpNet record;
  std::string text = ebs_recordOf(record, esm_IO_ASCII);
  esm_InMemStream in(text.data(), static_cast<int64>(text.size()), esm_IO_ASCII);
  // The abstract pointer peeks at the class header, creates an enn_FastMlpNet from it, and then
  // lets that object read the record.
  net.load(in);
  EXPECT_EQ(net->pid().id(), 0xD009u);
  enn_MlpLayer layer;
  layer.outNodes(2);
  std::string binary = ebs_recordOf(layer, esm_IO_BINARY);
  esm_InMemStream layerIn(binary.data(), static_cast<int64>(binary.size()), esm_IO_BINARY);
  enn_MlpLayerPtr layerPtr;
  // The binary round trip keeps the output count set before writing.
  layerPtr.load(layerIn);
  EXPECT_EQ(layerPtr->outNodes(), 2);
}

TEST_F(NetTest, DefaultOperationsNameTheClass) {
  enn_FastMlpNet fast;
  enn_MlpLearnParam param;
  ebs_FloatArrArr samples;
  // The default weighted form names the runtime class enn_FastMlpNet in its message.
  EXPECT_EQ(ebs_errorOf([&] { fast.batchLearn(samples, ebs_FloatArr(), ebs_FloatArr(), param); }),
            "ert_Error float enn_Net::batchLearn( const ebs_Object& inObjA, const ebs_FloatArr& "
            "refActivityArrA, const ebs_FloatArr& weightArrA, const enn_LearnParam& learnParamA "
            "):\nFunction is not available in enn_FastMlpNet");
  // The uniform form reaches the weighted form, also without samples.
  EXPECT_EQ(ebs_errorOf([&] { fast.batchLearn(samples, ebs_FloatArrArr(), param); }),
            "ert_Error float enn_Net::batchLearn( const ebs_Object& inObjA, const "
            "ebs_FloatArrArr& refArrArrA, const ebs_FloatArr& weightArrA, const enn_LearnParam& "
            "learnParamA ):\nFunction is not available in enn_FastMlpNet");
  enn_MlpNode node;
  // enn_MlpNode does not override the net-level recall, so the default error is raised.
  EXPECT_EQ(ebs_errorOf([&] { node.recall(enn_floats({1})); }),
            "ert_Error const ebs_FloatArr& enn_NetPtr::recall( const ebs_Object& inObjA ) "
            "const:\nThis function is not available in enn_MlpNode");
  EXPECT_EQ(ebs_errorOf([&] { node.learn(enn_floats({1}), enn_floats({1}), param); }),
            "ert_Error const ebs_FloatArr& enn_Net::learn( ... ) const:\nThis function is not "
            "available in enn_MlpNode");
  // A layer is not a node, so acceptInterface refuses it.
  EXPECT_EQ(ebs_errorOf([&] { node = enn_MlpLayer(); }),
            "ert_Error ebs_Object& enn_MlpNode::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'enn_MlpLayer&' into 'enn_MlpNode&'");
  enn_Net& asNet = node;
  // The qualified call runs enn_Net's own check against the enn_Net row, and a layer does not pass
  // it.
  EXPECT_EQ(ebs_errorOf([&] { asNet.enn_Net::operator=(enn_MlpLayer()); }),
            "ert_Error ebs_Object& enn_Net::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'enn_MlpLayer&' into 'enn_Net&'");
  // Equality is by class only.
  enn_MlpNode other;
  other.inNodes(3);
  other.randomize(7);
  EXPECT_TRUE(node == other);
  // Different classes compare unequal.
  EXPECT_FALSE(node == fast);
}

TEST_F(NetTest, GetElementTakesTheFourSampleSetsByExactClass) {
  ebs_FloatArrArr arrArr;
  arrArr.size(2, false);
  arrArr[1] = enn_floats({5});
  // The address comparison shows that the stored element itself is returned, not a copy.
  EXPECT_EQ(&enn_getElement(arrArr, 1), &arrArr[1]);
  ets_FloatVecArr vecArr(3);
  EXPECT_EQ(&enn_getElement(vecArr, 2), &vecArr[2]);
  ebs_ObjectArr objectArr;
  objectArr.size(2, false);
  objectArr.object(1, enn_floats({7}));
  // For an ObjectArr the object held at the index is returned.
  EXPECT_EQ(dynamic_cast<const ebs_FloatArr&>(enn_getElement(objectArr, 1))[0], 7.0f);
  ebs_ObjectList list;
  list.size(3);
  for (int32 i = 0; i < 3; ++i) list.object(i, enn_floats({static_cast<float>(i)}));
  EXPECT_EQ(dynamic_cast<const ebs_FloatArr&>(enn_getElement(list, 2))[0], 2.0f);
  // Fetching element 2 leaves the list's cursor at index 2.
  EXPECT_EQ(list.elements().cursorIndex(), 2);

  // A plain ebs_FloatArr is not a sample set.
  EXPECT_EQ(ebs_errorOf([] { enn_getElement(ebs_FloatArr(), 0); }),
            "ert_Error const ebs_Object& enn_getElement( const ebs_Object& arrA, int32 indexA "
            "):\narrA (ebs_FloatArr) is not a recognized array type");
  ets_FloatMat derived(2, 2);
  // Rejected by exact class id; the error names ets_FloatMat.
  EXPECT_NE(ebs_errorOf([&] { enn_getElement(derived, 0); }).find("(ets_FloatMat)"),
            std::string::npos);
  // Index 3 is one past the end of a three-element set.
  EXPECT_NE(ebs_errorOf([&] { enn_getElement(vecArr, 3); }).find("position 3 is outside"),
            std::string::npos);
}

TEST_F(NetTest, ClassificationErrorSumsTheWeightsOfMisclassifiedSamples) {
  EchoNet net;
  ebs_FloatArrArr samples;
  samples.size(2, false);
  samples[0] = enn_floats({0.7f});
  samples[1] = enn_floats({0.2f});
  // 0.7 is above 0.5 like its reference 1, so it adds nothing; 0.2 is below while its reference is
  // above, so it adds 0.75.
  EXPECT_EQ(enn_ccError(net, samples, enn_floats({1, 1}), enn_floats({0.25f, 0.75f}), 0.5f), 0.75f);
  // Both sides strict: an output at the threshold is below it.
  samples[0] = enn_floats({0.5f});
  // 0.5 is not above 0.5 and neither is reference 0, so they match; the second sample still adds
  // 0.75.
  EXPECT_EQ(enn_ccError(net, samples, enn_floats({0, 1}), enn_floats({0.25f, 0.75f}), 0.5f), 0.75f);
  // With no references the sum stays 0.
  EXPECT_EQ(enn_ccError(net, samples, ebs_FloatArr(), ebs_FloatArr(), 0.5f), 0.0f);
  EXPECT_NE(ebs_errorOf([&] {
              // One weight for two references is rejected before any sample is evaluated.
              enn_ccError(net, samples, enn_floats({1, 1}), enn_floats({1}), 0.5f);
            }).find("1 weights for 2 references"),
            std::string::npos);
}

TEST_F(NetTest, ActivatorNamesAreExact) {
  EXPECT_STREQ(enn_string(enn_S_ACTIVATOR).cStr(), "enn_S_ACTIVATOR");
  EXPECT_EQ(enn_activatorType("enn_Z_ACTIVATOR"), enn_Z_ACTIVATOR);
  // 0 is not in the name table.
  EXPECT_EQ(ebs_errorOf([] { enn_string(static_cast<enn_ActivatorType>(0)); }),
            "ert_Error enn_string( enn_ActivatorType ): invalid type number '0'");
  // The lowercase spelling is rejected, because matching is case-sensitive.
  EXPECT_EQ(ebs_errorOf([] { enn_activatorType("enn_s_activator"); }),
            "ert_Error enn_activatorType( ebs_String stringA ): invalid string 'enn_s_activator'");
  esm_OutMemStream out(esm_IO_ASCII);
  out << enn_Z_ACTIVATOR;
  // Only the bare name is written, without a key.
  EXPECT_EQ(ebs_bytesOf(out), "enn_Z_ACTIVATOR");
  enn_ActivatorType kind = enn_S_ACTIVATOR;
  // The 17 bytes include the leading space and the trailing newline around the word.
  esm_InMemStream in(" enn_Z_ACTIVATOR\n", 17, esm_IO_ASCII);
  in >> kind;
  EXPECT_EQ(kind, enn_Z_ACTIVATOR);
}

TEST_F(NetTest, NetworkRecordOfVersion100CarriesATag) {
  enn_MlpNet net;
  // The 1.00 base record carries a tag that is dropped, and the subclass's own 1.01 data follows
  // it.
  ebs_readText(net, "enn_MlpNet 1.00 tag = \"old net\" 1.01 innodes = 4 end_of_list");
  EXPECT_EQ(net.inNodes(), 4);
  // Written again in binary with the current version and read back, with the input count
  // unchanged.
  ebs_readRecord(net, ebs_recordOf(net, esm_IO_BINARY), esm_IO_BINARY);
  EXPECT_EQ(net.inNodes(), 4);
  EXPECT_NE(ebs_errorOf([&] {
              // A base version above 101 is refused.
              ebs_readText(net, "enn_MlpNet 1.02 1.01 innodes = 4 end_of_list");
            }).find("version number '102' of stream data is newer than version number '101'"),
            std::string::npos);
}

TEST_F(NetTest, ActivitySchemeRecord) {
  enn_ActivityScheme scheme;
  EXPECT_EQ(ebs_textOf(scheme),
            "enn_ActivityScheme enn_ActivityScheme version = 1.00\npos distance =    0\nneg "
            "distance =    0\npattern type =    0\npositions =        0\nborder distance = 0\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(scheme);
  EXPECT_TRUE(*back == scheme);
  scheme.posDistance(1.5f);
  scheme.positions(-3);
  scheme.borderDistance(0.25f);
  back = ebs_expectRoundTrip(scheme);
  EXPECT_TRUE(*back == scheme);
  scheme.negDistance(std::numeric_limits<float>::quiet_NaN());
  // With a NaN field the scheme is unequal to itself, which shows that equality compares float
  // fields with ==.
  EXPECT_FALSE(scheme == scheme);
  // Assignment from another parameter class is refused.
  EXPECT_EQ(ebs_errorOf([&] { scheme = enn_TrainParam(); }),
            "ert_Error ebs_Object& enn_ActivityScheme::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'enn_TrainParam&' into 'enn_ActivityScheme&'");
}

TEST_F(NetTest, LearnParamRecords) {
  enn_MlpLearnParam param;
  EXPECT_EQ(ebs_textOf(param),
            "enn_MlpLearnParam enn_LearnParam version = 1.00 \nenn_MlpLearnParam version = 1.00 "
            "\nlearn factor =     0.01\ndecay factor =    0\nmomentum factor = 0\n");
  param.init(0.5f, 0.125f, 0.9f);
  ebs_ObjectPtr back = ebs_expectRoundTrip(param);
  EXPECT_TRUE(*back == param);
  std::string binary = ebs_recordOf(param, esm_IO_BINARY);
  // Class header (6 bytes), both versions, the three factors.
  ASSERT_EQ(binary.size(), 6u + 4 + 4 + 12);
  int32 versions[2];
  float factors[3];
  memcpy(versions, binary.data() + 6, sizeof(versions));
  memcpy(factors, binary.data() + 14, sizeof(factors));
  EXPECT_EQ(versions[0], 100);
  EXPECT_EQ(versions[1], 100);
  // The third factor holds the third init argument, which is the momentum factor in the text
  // record.
  EXPECT_EQ(factors[2], 0.9f);
  // Construction from another class goes through operator= and throws.
  EXPECT_EQ(ebs_errorOf([] { enn_MlpLearnParam converted((enn_TrainParam())); }),
            "ert_Error ebs_Object& enn_MlpLearnParam::operator=( const ebs_Object& objectA ): "
            "cannot convert class 'enn_TrainParam&' into 'enn_MlpLearnParam&'");
  enn_LearnParam plain;
  EXPECT_NE(ebs_errorOf([&] {
              // A plain enn_LearnParam accepts only version 1.00.
              ebs_readText(plain, "enn_LearnParam enn_LearnParam version = 1.01 ");
            }).find("Detected data block with higher version number '1.01'"),
            std::string::npos);
}

TEST_F(NetTest, TrainParamTerminatesOnAnyLimit) {
  enn_TrainParam param;
  struct Case {
    int32 epoch;
    float error;
    int32 noImprove;
    bool stops;
  };
  // With the default parameters the cases straddle each limit: epoch 100 continues and 101 stops,
  // 50 epochs without improvement continue and 51 stop, an error below 0 stops, and a NaN error
  // never stops.
  for (const Case& c :
       {Case{100, 0.5f, 50, false}, Case{101, 0.5f, 0, true}, Case{0, 0.5f, 51, true},
        Case{0, -0.1f, 0, true}, Case{0, std::numeric_limits<float>::quiet_NaN(), 0, false}}) {
    EXPECT_EQ(param.terminate(c.epoch, c.error, c.noImprove), c.stops)
        << c.epoch << " " << c.error << " " << c.noImprove;
  }
  // Negative epoch limits and a minimum error of 0 disable every limit, so even a huge run with
  // error 1 continues.
  param.init(-1, -1, 0.0f);
  EXPECT_FALSE(param.terminate(1000000, 1.0f, 1000000));

  // The constructor arguments appear in the text as no-improve epochs 7, max epochs 8 and min
  // error 0.5.
  enn_TrainParam record(7, 8, 0.5f);
  EXPECT_EQ(ebs_textOf(record),
            "enn_TrainParam enn_TrainParam version = 1.01\nno improve epochs = 7\nmax epochs =    "
            "    8\nmin error =         0.5\ntest fraction =     0.25\nshuffle =           true\n");
  ebs_ObjectPtr back = ebs_expectRoundTrip(record);
  EXPECT_TRUE(*back == record);
  // A record of 1.00 holds the limits only.
  enn_TrainParam old;
  old.testFraction(0.5f);
  old.shuffle(false);
  // A 1.00 record holds only the limits, so the test fraction and shuffle set beforehand are left
  // unchanged.
  ebs_readText(old,
               "enn_TrainParam enn_TrainParam version = 1.00\nno improve epochs = 1\nmax epochs = "
               "2\nmin error = 3\n");
  EXPECT_EQ(old.maxEpochs(), 2);
  EXPECT_EQ(old.minError(), 3.0f);
  EXPECT_EQ(old.testFraction(), 0.5f);
  EXPECT_FALSE(old.shuffle());
}

}  // namespace
}  // namespace net_test
