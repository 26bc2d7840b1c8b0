// The relators that wrap another: the SDK relator's forwarding and the
// scalar-map relator's similarity, and their records.
#include "vision/zendrik_legacy/vfr/SdkRelator.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"

namespace vfr_sdk_relator_test {
namespace {

using ::testing::HasSubstr;

// A test library under the unused index 0x1A ("au").
ebs_ClassId* wrapTestRows() {
  // A static array, so the ClassId references returned by pid() stay valid for the whole test run.
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x1A000, "eau_NoClass", "eau_NoClass"),
      ebs_ClassId(0x1A001, "eau_ValueCue", "evc_Cue"),
      ebs_ClassId(0x1A002, "eau_SumMap", "ets_ScalarMap"),
      ebs_ClassId(0x1A003, "eau_HalfRelator", "evc_Relator"),
  };
  return rowsG;
}

// One value v: sim = v x the other's v; vec = (v, the other's v).
class eau_ValueCue : public evc_Cue {
 public:
  explicit eau_ValueCue(float valueA = 0) : valueE(valueA) {}
  const ebs_ClassId& pid() const override { return wrapTestRows()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // The dynamic_cast on a reference throws std::bad_cast if another cue class is passed, so
    // these doubles work only with each other.
    valueE = dynamic_cast<const eau_ValueCue&>(objectA).valueE;
    return *this;
  }
  using evc_Cue::operator=;
  float sim(const evc_Cue& cueA) const override {
    return valueE * dynamic_cast<const eau_ValueCue&>(cueA).valueE;
  }
  using evc_Cue::sim;
  void vec(const evc_Cue& cueA, ets_FloatVec& vecA) const override {
    // Always two entries, so a map over this vector sees the first cue's value followed by the
    // second's.
    vecA.size(2, false);
    vecA[0] = valueE;
    vecA[1] = dynamic_cast<const eau_ValueCue&>(cueA).valueE;
  }
  float valueE;
};

// The sum of the vector.
class eau_SumMap : public ets_ScalarMap {
 public:
  const ebs_ClassId& pid() const override { return wrapTestRows()[2]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using ets_ScalarMap::operator=;
  float map(const ets_FloatVec& vecA) const override {
    float sum = 0;
    // With the cue vector (3, 1) this gives 4; with the relator's one-entry vector (3 - 1) it
    // gives 2.
    for (int32 i = 0; i < vecA.size(); ++i) sum += vecA[i];
    return sum;
  }
};

// Half the cues' own similarity; vec (v1 - v2); a relator that wants a
// parent and compares words by their counts.
class eau_HalfRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return wrapTestRows()[3]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    parentE = dynamic_cast<const eau_HalfRelator&>(objectA).parentE;
    return *this;
  }
  using evc_Relator::operator=;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    return 0.5f * cue1A.sim(cue2A);
  }
  float sim(const uint32*, int32 arr1SizeA, const uint32*, int32 arr2SizeA) const override {
    // Only the two counts matter and the word contents are ignored: sizes 3 and 2 give 5.
    return static_cast<float>(arr1SizeA + arr2SizeA);
  }
  void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const override {
    vecA.size(1, false);
    vecA[0] = dynamic_cast<const eau_ValueCue&>(cue1A).valueE -
              dynamic_cast<const eau_ValueCue&>(cue2A).valueE;
  }
  uint32 cueFormatId() const override { return 42; }
  bool simIsThreadSafe() const override { return true; }
  // Wants a parent until setParent() has stored one, which lets the tests see whether the SDK
  // relator forwards both calls.
  bool needsParent() const override { return parentE == nullptr; }
  void setParent(const ebs_Object* parentA) override { parentE = parentA; }
  const ebs_Object* parentE = nullptr;
};

ebs_Object* createWrapTestClass(uint32 classIdA) {
  if (classIdA == 0x1A001) return new eau_ValueCue();
  if (classIdA == 0x1A002) return new eau_SumMap();
  if (classIdA == 0x1A003) return new eau_HalfRelator();
  // Any other id goes to ebs_refuseCreation together with the four rows of the library and a
  // one-entry list.
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eau_create( uint32 classIdA )", wrapTestRows(), 4, notCreatable,
                     1, classIdA);
}

class VfrSdkRelatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfr_init();
    // Registering the factory under index 0x1A lets records that hold the test classes be created
    // again when they are read back.
    ebs_registerLib(0x1A, wrapTestRows(), 4, &createWrapTestClass);
  }
};

TEST_F(VfrSdkRelatorTest, SdkRelatorForwardsToItsRelator) {
  vfr_SdkRelator empty;
  EXPECT_FALSE(empty.needsParent());
  EXPECT_FALSE(empty.simIsThreadSafe());
  // Must do nothing rather than raise an error, because no relator is held.
  empty.setParent(&empty);
  EXPECT_EQ(empty.clustererPtr(), nullptr);
  EXPECT_EQ(empty.clusterRelatorPtr(), nullptr);
  const eau_ValueCue a(0.5f);
  const eau_ValueCue b(0.8f);
  // The whole message is compared: the "ert_Error" prefix, the forwarder's signature, then the
  // text from heldFor().
  EXPECT_EQ(ebs_errorOf([&] { empty.sim(a, b); }),
            "ert_Error float vfr_SdkRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) "
            "const:\nno relator held (relator ref is NULL)");
  EXPECT_THAT(ebs_errorOf([&] { empty.cueFormatId(); }), HasSubstr("no relator held"));

  vfr_SdkRelator sdk;
  sdk.relatorRefE = eau_HalfRelator();
  sdk.clusterRelatorRefE = vfr_StdClusterRelator();
  // 0.5 x (0.5 x 0.8) = 0.5 x 0.4 = 0.2; scaling by 0.5 is exact in float, so exact equality
  // holds.
  EXPECT_EQ(sdk.sim(a, b), 0.2f);
  const uint32 words[3] = {12, 0, 0};
  EXPECT_EQ(sdk.sim(words, 3, words, 2), 5.0f);
  ets_FloatVec vec;
  sdk.vec(a, b, vec);
  // 0.5 - 0.8 is not exact in float, hence EXPECT_FLOAT_EQ.
  EXPECT_FLOAT_EQ(vec[0], -0.3f);
  EXPECT_EQ(sdk.cueFormatId(), 42u);
  EXPECT_TRUE(sdk.simIsThreadSafe());
  EXPECT_TRUE(sdk.needsParent());
  // setParent() reaches the relator held inside sdk, so needsParent(), which asks the same object,
  // turns false.
  sdk.setParent(&a);
  EXPECT_FALSE(sdk.needsParent());
  EXPECT_NE(sdk.clusterRelatorPtr(), nullptr);
  EXPECT_EQ(sdk.clustererPtr(), nullptr);
  // sdk is left as it was when this assignment is refused.
  EXPECT_EQ(ebs_errorOf([&] { sdk = vfr_ScalarMapRelator(); }),
            "ert_Error ebs_Object& vfr_SdkRelator::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vfr_ScalarMapRelator&' into 'vfr_SdkRelator&'");
}

TEST_F(VfrSdkRelatorTest, SdkRelatorRecords) {
  vfr_SdkRelator sdk;
  sdk.relatorRefE = vcv_RelatorPluginRelator();
  sdk.clustererRefE = vfr_SowGrowClusterer();
  // A plugin relator and a clusterer survive the write-then-read round trip, and the empty cluster
  // relator reference stays empty.
  ebs_ObjectPtr back = ebs_expectRoundTrip(sdk);
  const auto& read = dynamic_cast<const vfr_SdkRelator&>(*back);
  EXPECT_EQ(read.relatorRefE.ptr()->pid().id(), 0x42E00Bu);
  EXPECT_TRUE(read.needsParent());
  EXPECT_EQ(read.clustererPtr()->pid().id(), 0x401034u);
  EXPECT_EQ(read.clusterRelatorPtr(), nullptr);

  // Typed by hand: a cluster relator in the file is handed out.
  const std::string text =
      "vfr_SdkRelator 1.00\nrelator ref =         ebs_ObjectRef to NULL \nclusterer ref =       "
      "ebs_ObjectRef to NULL \ncluster relator ref = ebs_ObjectRef to NULL \n";
  // A default record writes three null references under the padded keys.
  EXPECT_EQ(ebs_recordOf(vfr_SdkRelator(), esm_IO_ASCII), text);
  vfr_SdkRelator typed;
  ebs_readText(typed, text);
  EXPECT_EQ(typed.clusterRelatorPtr(), nullptr);
  // The same record with unpadded keys is accepted, and a cluster relator written as a reference
  // is then handed out.
  ebs_readText(typed,
               "vfr_SdkRelator 1.00\nrelator ref = NULL\nclusterer ref = NULL\ncluster "
               "relator ref = " +
                   ebs_textOf(ebs_ObjectRef(vfr_StdClusterRelator())));
  EXPECT_NE(typed.clusterRelatorPtr(), nullptr);
  esm_OutMemStream nullRef(esm_IO_BINARY);
  ebs_ObjectRef().write(nullRef);
  const std::string ref = ebs_bytesOf(nullRef);
  // The binary record is the header followed by three copies of the bytes of an empty reference.
  EXPECT_EQ(ebs_recordOf(vfr_SdkRelator(), esm_IO_BINARY),
            ebs_binaryHeader(0x401036) + ref + ref + ref);

  // References of the wrong kind are refused and change nothing.
  EXPECT_THAT(ebs_errorOf([&] {
                // A scalar map is offered as the relator, and the kind check refuses it.
                ebs_readText(typed, "vfr_SdkRelator 1.00\nrelator ref = " +
                                        ebs_textOf(ebs_ObjectRef(eau_SumMap())) +
                                        "clusterer ref = NULL\ncluster relator ref = NULL\n");
              }),
              HasSubstr("relator ref holds 'eau_SumMap', not 'evc_Relator'"));
  // The cluster relator from the previous read is still there, because the refused read swapped
  // nothing in.
  EXPECT_NE(typed.clusterRelatorPtr(), nullptr);
}

TEST_F(VfrSdkRelatorTest, ScalarMapRelatorSimilarity) {
  const eau_ValueCue a(0.5f);
  const eau_ValueCue b(0.5f);
  vfr_ScalarMapRelator relator;
  // No relator and no map: the cues' own similarity is 0.5 x 0.5 = 0.25.
  EXPECT_EQ(relator.sim(a, b), 0.25f);  // the cue's own similarity
  relator.simOffsetE = 0.5f;
  relator.simFactorE = 2.0f;
  EXPECT_EQ(relator.sim(a, b), 1.5f);  // (0.25 + 0.5) x 2
  relator.relatorE = eau_HalfRelator();
  EXPECT_EQ(relator.sim(a, b), 1.25f);  // (0.125 + 0.5) x 2

  // With a map: the relator's difference vector, else the cue's own.
  relator.simOffsetE = 0.0f;
  relator.simFactorE = 1.0f;
  relator.sclMapE = eau_SumMap();
  // The relator's vector is (3 - 1) = (2), and the map sums it to 2.
  EXPECT_EQ(relator.sim(eau_ValueCue(3), eau_ValueCue(1)), 2.0f);
  relator.relatorE.free();
  // Without the relator the cue's own vector (3, 1) is summed to 4.
  EXPECT_EQ(relator.sim(eau_ValueCue(3), eau_ValueCue(1)), 4.0f);
  // Not overridden here; the test expects false, which fits sim() writing the shared work vector.
  EXPECT_FALSE(relator.simIsThreadSafe());
}

TEST_F(VfrSdkRelatorTest, ScalarMapRelatorRecords) {
  vfr_ScalarMapRelator relator;
  relator.relatorE = vfr_SdkRelator();
  relator.simOffsetE = 0.5f;
  relator.simFactorE = 2.0f;
  ebs_ObjectPtr back = ebs_expectRoundTrip(relator);
  EXPECT_EQ(dynamic_cast<const vfr_ScalarMapRelator&>(*back).simFactorE, 2.0f);
  relator.sclMapE = eau_SumMap();
  back = ebs_expectRoundTrip(relator, false);
  EXPECT_EQ(dynamic_cast<const vfr_ScalarMapRelator&>(*back).sclMapE.ptr()->pid().id(), 0x1A002u);
  EXPECT_EQ(ebs_recordOf(vfr_ScalarMapRelator(), esm_IO_ASCII),
            "vfr_ScalarMapRelator 1.01\nrelator = ebs_ObjectRef to NULL \nscl map = ebs_ObjectRef "
            "to NULL \nsim offset = 0\nsim factor = 1\n");
  // Only the header prefix, built for version 101, is compared.
  const std::string binary = ebs_binaryHeader(0x40102A, 101);
  EXPECT_EQ(ebs_recordOf(vfr_ScalarMapRelator(), esm_IO_BINARY).substr(0, binary.size()), binary);

  // A version 1.00 record ends after the map: offset and factor keep 0 and 1.
  vfr_ScalarMapRelator old;
  // A 1.00 record ends after the map, and offset and factor keep their defaults of 0 and 1.
  ebs_readText(old, "vfr_ScalarMapRelator 1.00\nrelator = NULL\nscl map = NULL\n");
  EXPECT_EQ(old.simOffsetE, 0.0f);
  EXPECT_EQ(old.simFactorE, 1.0f);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(old, "vfr_ScalarMapRelator 1.01\nrelator = NULL\nscl map = " +
                                      ebs_textOf(ebs_ObjectRef(eau_HalfRelator())) +
                                      "sim offset = 1\nsim factor = 1\n");
              }),
              HasSubstr("scl map holds 'eau_HalfRelator', not 'ets_ScalarMap'"));
  // The refused record had offset 1, but the value stays 0 because the numbers are assigned only
  // after the reference checks pass.
  EXPECT_EQ(old.simOffsetE, 0.0f);
}

}  // namespace
}  // namespace vfr_sdk_relator_test
