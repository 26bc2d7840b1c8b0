// The person-model module's class table, weighted cues, weighted models and
// model similarity maps.
#include "vision/zendrik_legacy/vmm/WgtModel.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcs/TestValueCues.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"
#include "vision/zendrik_legacy/vmm/ModelSimMap.h"

namespace vmm_wgt_model_test {

// These items pass checkConsistency, and the last consistency case reads the same values and
// expects "no error". They are listed in a different order from the written record, because the
// reader takes items in any order. The tests need this because a default vmm_LogSizeSimMap fails
// the tMaxE + aE check and refuses to write.
constexpr const char* kConsistentMap =
    "vmm_LogSizeSimMap 1.00 { t max = 0.9 a = 0.1 b = 0.1 cluster size cap = 100 t min = 0.3 }";

class VmmWgtModelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vmm_init();
    emc_registerValueCues();
  }
};

// vmm_create, with the log-size map made consistent so that it can be
// written.
ebs_Object* createWritable(uint32 classIdA) {
  ebs_Object* object = vmm_create(classIdA);
  // Id 0x430002 is the third row of the table (base 0x430000 plus position 2), vmm_LogSizeSimMap.
  // Objects of every other id are returned as vmm_create made them.
  if (classIdA == 0x430002) ebs_readText(*object, kConsistentMap);
  return object;
}

TEST_F(VmmWgtModelTest, ClassTable) {
  // Rows are listed in id order from 0x430000, each as name, registered base and whether
  // vmm_create may make it. Only vmm_NoClass is marked as not creatable.
  ebs_expectClassTable(vmm_classIdArrG, vmm_numberOfClasses(), 0x430000, &createWritable,
                       "vmm_create",
                       {{"vmm_NoClass", "vmm_NoClass", false},
                        {"vmm_ModelSimMap", "ebs_Object", true},
                        {"vmm_LogSizeSimMap", "vmm_ModelSimMap", true},
                        {"vmm_WgtCue", "ebs_Object", true},
                        {"vmm_WgtModel", "vcv_Model", true},
                        {"vmm_WgtModelManager", "vcv_ModelManager", true}});
}

// The cast is to a reference, so a cue that is not an emc_ValueCue throws std::bad_cast instead of
// yielding a wrong value.
float valueOf(const evc_Cue* cueA) { return dynamic_cast<const emc_ValueCue&>(*cueA).valueE; }

float valueOf(const evc_Cue& cueA) { return valueOf(&cueA); }

TEST_F(VmmWgtModelTest, WeightedCueRecord) {
  vmm_WgtCue empty;
  empty.weight(0.25);
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII),
            "vmm_WgtCue 1.00\n{\n\tcue ref = ebs_ObjectRef to NULL \n\tweight =  0.25\n}\n");
  const std::string binary = ebs_recordOf(empty, esm_IO_BINARY);
  // The first ten bytes are the header carrying id 0x430003, the vmm_WgtCue row. The last eight
  // bytes are the weight as a raw double.
  EXPECT_EQ(binary.substr(0, 10), ebs_binaryHeader(0x430003));
  EXPECT_EQ(binary.substr(binary.size() - 8), ebs_rawBytes(0.25));
  ebs_expectRoundTrip(empty);

  // Items in any order; absent ones keep their values.
  vmm_WgtCue held(emc_ValueCue(0.7f), 2.0);
  // The record names only the weight, so the cue of value 0.7 stays in place.
  ebs_readText(held, "vmm_WgtCue 1.00 { weight = 0.5 }");
  EXPECT_EQ(valueOf(held.cuePtr()), 0.7f);
  EXPECT_EQ(held.weight(), 0.5);
  vmm_WgtCue swapped;
  ebs_readText(swapped, "vmm_WgtCue 1.00 {\nweight = 3\ncue ref = ebs_ObjectRef to NULL\n}");
  vmm_WgtCue inOrder;
  ebs_readText(inOrder, "vmm_WgtCue 1.00 {\ncue ref = ebs_ObjectRef to NULL\nweight = 3\n}");
  EXPECT_EQ(ebs_recordOf(swapped, esm_IO_ASCII), ebs_recordOf(inOrder, esm_IO_ASCII));
  EXPECT_EQ(swapped.cuePtr(), nullptr);

  // A reference that holds no cue is refused; the object stays as it was.
  const std::string floatRef = ebs_textOf(ebs_ObjectRef(ebs_FloatObj(1.0f)));
  // The weight 9 comes before the bad reference, yet the weight stays 0.5, so a refused read
  // changes nothing.
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(held, "vmm_WgtCue 1.00 { weight = 9 cue ref = " + floatRef + " }");
            }).find("cue ref 'ebs_FloatObj' is no evc_Cue"),
            std::string::npos);
  EXPECT_EQ(held.weight(), 0.5);
  EXPECT_EQ(valueOf(held.cuePtr()), 0.7f);
  // Each triple is the text to find, its replacement and a fragment of the error that the edited
  // record must raise.
  ebs_expectEditsRefused(empty,
                         {{"1.00", "1.01", "version"}, {"weight", "wieght", "'}' expected"}});
  // Two weighted cues with different weights and cues compare equal, while another class does not,
  // so operator== does not compare the fields here.
  EXPECT_TRUE(empty == held);
  EXPECT_FALSE(empty == ebs_FloatObj());
}

// Keys "a", "b", "c" with cues of values 0.1, 0.2, 0.3 and weights 1, 2, 3,
// set in the order c, a, b.
vmm_WgtModel threeEntries() {
  // The insertion order differs from key order, which shows that positions follow keys.
  vmm_WgtModel model;
  model.set("c", emc_ValueCue(0.3f), 3.0);
  model.set("a", emc_ValueCue(0.1f), 1.0);
  model.set("b", emc_ValueCue(0.2f), 2.0);
  return model;
}

std::vector<double> weightsOf(const vmm_WgtModel& modelA) {
  const ets_DoubleVec weights = modelA.wgtVec();
  // The ets_DoubleVec is copied into a std::vector so that EXPECT_EQ can compare it against a
  // literal list.
  return std::vector<double>(weights.arrPtr(), weights.arrPtr() + weights.size());
}

TEST_F(VmmWgtModelTest, ModelEntriesByKeyAndPosition) {
  vmm_WgtModel model = threeEntries();
  ASSERT_EQ(model.size(), 3);
  // "a" was set second yet sits at position 0, because positions are sorted by key.
  EXPECT_STREQ(model.key(0).cStr(), "a");
  EXPECT_STREQ(model.key(2).cStr(), "c");
  EXPECT_EQ(valueOf(model.cueByIndex(1)), 0.2f);
  EXPECT_EQ(valueOf(model.cueByKey("c")), 0.3f);
  EXPECT_EQ(model.index("b"), 1);
  EXPECT_EQ(model.index("x"), -1);
  EXPECT_TRUE(model.contains("a"));
  EXPECT_FALSE(model.contains("x"));
  // Weights come out in key order a, b, c, not in insertion order.
  EXPECT_EQ(weightsOf(model), (std::vector<double>{1.0, 2.0, 3.0}));

  // set overwrites cue and weight; replace keeps the weight.
  model.set("b", emc_ValueCue(0.5f), 4.0);
  // replace changes only the cue, so "c" keeps its weight 3 and the weights become 1, 4, 3.
  model.replace("c", emc_ValueCue(0.6f));
  EXPECT_EQ(model.size(), 3);
  EXPECT_EQ(valueOf(model.cueByKey("b")), 0.5f);
  EXPECT_EQ(valueOf(model.cueByKey("c")), 0.6f);
  EXPECT_EQ(weightsOf(model), (std::vector<double>{1.0, 4.0, 3.0}));

  // Copies are deep.
  vmm_WgtModel copy(model);
  copy.replace("a", emc_ValueCue(0.9f));
  EXPECT_EQ(valueOf(model.cueByKey("a")), 0.1f);
  // The models still compare equal after the copy's cue changed, and both equal an empty model, so
  // equality does not look at entries.
  EXPECT_TRUE(model == copy);
  EXPECT_TRUE(model == vmm_WgtModel());
  EXPECT_FALSE(model == emc_ValueCue());

  // Positions -1 and size() are outside the range. They are ignored without an error, and the size
  // stays 3.
  model.removeByIndex(-1);
  model.removeByIndex(model.size());
  EXPECT_EQ(model.removeByKey("x"), -1);
  EXPECT_EQ(model.size(), 3);
  // removeByKey returns the position the key held, or -1 when the key is absent.
  EXPECT_EQ(model.removeByKey("b"), 1);
  model.removeByIndex(0);
  ASSERT_EQ(model.size(), 1);
  EXPECT_STREQ(model.key(0).cStr(), "c");
}

TEST_F(VmmWgtModelTest, ModelRefusals) {
  vmm_WgtModel model = threeEntries();
  const std::string before = ebs_recordOf(model, esm_IO_ASCII);
  // Each refusal names the method and the valid range [0, size). The record check further down
  // confirms that none of these refusals changed the model.
  EXPECT_EQ(ebs_errorOf([&] { model.key(3); }),
            "ert_RangeError const ebs_String& vmm_WgtModel::key( int32 indexA ) const: position 3 "
            "is outside [0, 3)");
  EXPECT_EQ(ebs_errorOf([&] { model.cueByIndex(-1); }),
            "ert_RangeError const evc_Cue& vmm_WgtModel::cueByIndex( int32 indexA ) const: "
            "position -1 is outside [0, 3)");
  EXPECT_NE(ebs_errorOf([&] { model.cueByKey("x"); }).find(":\n'x' is not contained"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] { model.replace("x", emc_ValueCue()); }).find("'x' is not contained"),
            std::string::npos);
  ets_DoubleVec two(2);
  two[0] = 5.0;
  two[1] = 6.0;
  // A vector of two weights for three entries is refused as a whole.
  EXPECT_EQ(ebs_errorOf([&] { model.wgtVec(two); }),
            "ert_Error void vmm_WgtModel::wgtVec( const ets_DoubleVec& vecA ):\nsize mismatch");
  EXPECT_EQ(ebs_recordOf(model, esm_IO_ASCII), before);
  EXPECT_EQ(ebs_errorOf([&] { model = emc_ValueCue(); }),
            "ert_Error ebs_Object& vmm_WgtModel::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'emc_ValueCue&' into 'vmm_WgtModel&'");
}

TEST_F(VmmWgtModelTest, ModelRecord) {
  vmm_WgtModel model;
  evc_FloatCue cue;
  cue.vector().size(2, false);
  cue.vector()[0] = 0.5f;
  cue.vector()[1] = -1.5f;
  // The keys are chosen so that "k0" sorts before "k1". The read-back weights are therefore 2.0
  // and then 0.75.
  model.set("k1", cue, 0.75);
  model.set("k0", evc_FloatCue(), 2.0);
  const std::string built = ebs_recordOf(model, esm_IO_ASCII);
  EXPECT_EQ(built.find("vmm_WgtModel 1.00\n{\n\twgt cue set = ebs_ObjectSSet"), 0u) << built;
  EXPECT_EQ(built.substr(built.size() - 2), "}\n");
  // Reading merges the set's blocks; from then on the record is stable.
  ebs_readText(model, built);
  const std::string text = ebs_recordOf(model, esm_IO_ASCII);
  ebs_ObjectPtr back = ebs_expectRoundTrip(model);
  const vmm_WgtModel& read = dynamic_cast<const vmm_WgtModel&>(*back);
  EXPECT_EQ(weightsOf(read), (std::vector<double>{2.0, 0.75}));
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(read.cueByKey("k1")).vector()[1], -1.5f);
  ebs_expectEditsRefused(model, {{"1.00", "1.01", "version"},
                                 {"wgt cue set", "wgt cue sets", "expected '='"}});

  // An entry that holds another class is refused; a NULL entry reads but
  // holds no weighted cue.
  ebs_ObjectSSet set;
  set.set("f", ebs_FloatObj(1.0f));
  vmm_WgtModel target = model;
  EXPECT_NE(ebs_errorOf([&] {
              ebs_readText(target, "vmm_WgtModel 1.00 { wgt cue set = " + ebs_textOf(set) + " }");
            }).find("entry 'f' is a 'ebs_FloatObj', not a vmm_WgtCue"),
            std::string::npos);
  // The refused read left target exactly as it was copied from model.
  EXPECT_EQ(ebs_recordOf(target, esm_IO_ASCII), text);
  ebs_ObjectSSet withNull;
  // set with only a key adds an entry that holds no object.
  withNull.set("n");
  ebs_readText(target, "vmm_WgtModel 1.00 { wgt cue set = " + ebs_textOf(withNull) + " }");
  // The NULL entry counts in size(), but contains() reports it absent. cueByKey and the wgtVec
  // getter both refuse it by name.
  EXPECT_EQ(target.size(), 1);
  EXPECT_FALSE(target.contains("n"));
  EXPECT_EQ(ebs_errorOf([&] { target.cueByKey("n"); }),
            "ert_Error const evc_Cue& vmm_WgtModel::cueByKey( const ebs_String& keyA ) const:\n'n' "
            "holds no weighted cue");
  EXPECT_EQ(ebs_errorOf([&] { target.wgtVec(); }),
            "ert_Error ets_DoubleVec vmm_WgtModel::wgtVec() const:\n'n' holds no weighted cue");
  // A model record without the set keeps the entries.
  ebs_readText(target, "vmm_WgtModel 1.00 { }");
  EXPECT_EQ(target.size(), 1);
  target.free();
  EXPECT_EQ(target.size(), 0);
}

// s * f below the band, s + d in it, s (1 - k) + k above it, with
// d = 0.1 - 0.1 log10(N), f = d / 0.3 + 1 and k = d / (1 - 0.9).
TEST_F(VmmWgtModelTest, LogSizeMapShiftsTheBand) {
  vmm_LogSizeSimMap map;
  ebs_readText(map, kConsistentMap);
  // log10(sqrt(10)) is 0.5, so d = 0.1 - 0.05 = 0.05 and k = 0.05 / 0.1 = 0.5.
  const double root10 = std::sqrt(10.0);
  struct Case {
    double simE;
    double sizeE;
    double expectedE;
  };
  // Worked cases. At N = 10, d = 0 and the value is unchanged. At N = 1, d = 0.1 and 0.5 becomes
  // 0.6. N = 0.25 also gives 0.6, so sizes below 1 act as 1. At N = 100 and N = 5000, d = -0.1, so
  // sizes act as at most the cap of 100. For 0.15 at N = 1, f = 4/3 and the result is 0.2. For
  // 0.95 at N = sqrt(10), 0.95 * 0.5 + 0.5 = 0.975. For 0.95 at N = 100, k = -1 and the result is
  // 0.9.
  const Case cases[] = {
      {0.5, 10.0, 0.5},         {0.5, 1.0, 0.6},          {0.5, 0.25, 0.6},
      {0.5, 100.0, 0.4},        {0.5, 5000.0, 0.4},       {0.15, 1.0, 0.2},
      {0.95, root10, 0.975},    {1.0, root10, 1.0},       {0.0, 1.0, 0.0},
      {0.3, 100.0, 0.2},        {0.95, 100.0, 0.95 * 2.0 - 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.simE << " at " << c.sizeE);
    const double forward = map.fwdMap(c.simE, c.sizeE);
    EXPECT_NEAR(forward, c.expectedE, 1e-6);
    // bwdMap must undo fwdMap to within 1e-6 at the same size for every case.
    EXPECT_NEAR(map.bwdMap(forward, c.sizeE), c.simE, 1e-6);
  }
  // The identity map.
  vmm_ModelSimMap identity;
  // The base class maps both ways as the identity, and it compares equal to the log-size map
  // despite the different class.
  EXPECT_EQ(identity.fwdMap(0.3, 7.0), 0.3);
  EXPECT_EQ(identity.bwdMap(0.3, 7.0), 0.3);
  EXPECT_TRUE(identity == map);
  EXPECT_FALSE(map == ebs_FloatObj());
}

TEST_F(VmmWgtModelTest, LogSizeMapRecordAndConsistency) {
  vmm_LogSizeSimMap map;
  ebs_readText(map, kConsistentMap);
  // Items are written as cap, a, b, t min, t max whatever order they were read in, with values
  // padded to a common column.
  EXPECT_EQ(ebs_recordOf(map, esm_IO_ASCII),
            "vmm_LogSizeSimMap 1.00\n{\n\tcluster size cap = 100\n\ta =                0.1\n"
            "\tb =                0.1\n\tt min =            0.3\n\tt max =            0.9\n}\n");
  // In binary, the cap is written as an int32 and the other four values as floats, with no names
  // and no block.
  EXPECT_EQ(ebs_recordOf(map, esm_IO_BINARY),
            ebs_binaryHeader(0x430002) + ebs_rawBytes(int32{100}) + ebs_rawBytes(0.1f) +
                ebs_rawBytes(0.1f) + ebs_rawBytes(0.3f) + ebs_rawBytes(0.9f));
  ebs_expectRoundTrip(map);
  // A refused read leaves the map as it was.
  const std::string before = ebs_recordOf(map, esm_IO_ASCII);
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(map, "vmm_LogSizeSimMap 1.01 { }"); }).find("version"),
            std::string::npos);
  EXPECT_NE(ebs_errorOf([&] {
              // a = 0.2 is read before the unknown item "t mid", yet the map stays as it was, so
              // reads apply only when they succeed.
              ebs_readText(map, "vmm_LogSizeSimMap 1.00 { a = 0.2 t mid = 0.3 }");
            }).find("'}' expected"),
            std::string::npos);
  EXPECT_EQ(ebs_recordOf(map, esm_IO_ASCII), before);
  // The base map's record is only its class name and a space, with no block and no version.
  EXPECT_EQ(ebs_recordOf(vmm_ModelSimMap(), esm_IO_ASCII), "vmm_ModelSimMap ");
  ebs_expectRoundTrip(vmm_ModelSimMap());

  const std::string prefix = "ert_Error void vmm_LogSizeSimMap::checkConsistency() const:\n";
  struct Case {
    const char* recordE;
    std::string errorE;
  };
  // Each record sets only the items it names, and the rest keep their defaults; the "{ }" case
  // shows that the defaults alone fail the tMaxE + aE check. Setting a = 0 in the other failing
  // cases keeps that check from being the one reported.
  const Case cases[] = {
      {"{ cluster size cap = 0 a = 0 }", prefix + "clusterSizeCapE < 1"},
      {"{ b = -0.5 a = 0 }", prefix + "bE < 0"},
      {"{ }", prefix + "tMaxE + aE > 1.0"},
      {"{ a = 0 t min = 0.1 b = 0.1 }",
       prefix + "tMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0"},
      {"{ a = 0.1 t max = 0.9 t min = 0.3 b = 0.1 cluster size cap = 100 }", "no error"},
  };
  for (const Case& c : cases) {
    vmm_LogSizeSimMap read;
    ebs_readText(read, std::string("vmm_LogSizeSimMap 1.00 ") + c.recordE);
    EXPECT_EQ(ebs_errorOf([&] { read.checkConsistency(); }), c.errorE) << c.recordE;
  }
  // An inconsistent map writes nothing.
  vmm_LogSizeSimMap inconsistent;
  esm_OutMemStream out(esm_IO_ASCII);
  // write checks consistency before emitting anything, so the refused write leaves the stream
  // empty.
  EXPECT_EQ(ebs_errorOf([&] { inconsistent.write(out); }), prefix + "tMaxE + aE > 1.0");
  EXPECT_EQ(out.size(), 0);
}

}  // namespace vmm_wgt_model_test
