// The weighted model manager: pooled similarities, information vectors and
// weights, admission, rejection, size limits, refusals and its record.
// Cues are value cues whose relator similarity is the product of the
// values, so a probe of value 1 scores every entry with its own value.
#include "vision/zendrik_legacy/vmm/WgtModelManager.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcs/TestValueCues.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FlagOp.h"
#include "vision/zendrik_legacy/vop/SclMap.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace vmm_wgt_model_manager_test {

// d = 0.1 - 0.1 log10(N) shifts the band [0.3, 0.9]; sizes capped at 100.
constexpr const char* kLogSizeMap =
    "vmm_LogSizeSimMap 1.00 { cluster size cap = 100 a = 0.1 b = 0.1 t min = 0.3 t max = 0.9 }";

// Registers the module classes and the value cues once for the whole suite, so that records naming
// vmm_, vop_ and value-cue classes can be read by every test below.
class VmmWgtModelManagerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vmm_init();
    vop_init();
    emc_registerValueCues();
  }
};

// "key = <record>" and "key = <reference to a copy>" items of a manager
// record.
vmm_LogSizeSimMap logSizeMap() {
  vmm_LogSizeSimMap map;
  // The map's band and shift come only from reading the record; a default-built map would not
  // apply d = 0.1 - 0.1 log10(N).
  ebs_readText(map, kLogSizeMap);
  return map;
}

// The object's whole record is written inline as the value, as the manager reads arrays and the
// information target map set.
std::string item(const char* keyA, const ebs_Object& objectA) {
  return std::string(keyA) + " = " + ebs_textOf(objectA) + "\n";
}

// Wrapping a copy in ebs_ObjectRef makes the item read as a reference, the form of the manager's
// relator, reject target, model similarity map and accept filter.
std::string refItem(const char* keyA, const ebs_Object& objectA) {
  return std::string(keyA) + " = " + ebs_textOf(ebs_ObjectRef(objectA)) + "\n";
}

// A manager read from a record of the items, then given a value relator.
vmm_WgtModelManager managerWith(const std::string& itemsA) {
  vmm_WgtModelManager manager;
  ebs_readText(manager, "vmm_WgtModelManager 1.00\n{\n" + itemsA + "}\n");
  // Set after reading, so any "relator" item of the record is replaced by the value relator; tests
  // that need the record's own relator read it without this helper.
  manager.setRelator(emc_ValueRelator());
  return manager;
}

// A float array or vector of the values.
template <class Arr>
Arr filled(const std::vector<float>& valuesA) {
  Arr arr;
  arr.size(static_cast<int32>(valuesA.size()), false);
  for (size_t i = 0; i < valuesA.size(); ++i) arr[static_cast<int32>(i)] = valuesA[i];
  return arr;
}

ebs_FloatArr floats(const std::vector<float>& valuesA) { return filled<ebs_FloatArr>(valuesA); }

ets_FloatVec vec(const std::vector<float>& valuesA) { return filled<ets_FloatVec>(valuesA); }

ets_DoubleVec doubles(const std::vector<double>& valuesA) {
  // Sized up front and then filled by index, as the float helper above does.
  ets_DoubleVec vec(static_cast<int32>(valuesA.size()));
  for (size_t i = 0; i < valuesA.size(); ++i) vec[static_cast<int32>(i)] = valuesA[i];
  return vec;
}

// Value cues under the keys "k0", "k1", ... with the weights.
vmm_WgtModel valueModel(const std::vector<float>& valuesA, const std::vector<double>& weightsA) {
  vmm_WgtModel model;
  for (size_t i = 0; i < valuesA.size(); ++i) {
    // Entries take their index in insertion order, so "k0" is entry 0; weights beyond the number
    // of values are never read.
    model.set(("k" + std::to_string(i)).c_str(), emc_ValueCue(valuesA[i]), weightsA[i]);
  }
  return model;
}

std::vector<std::string> keysOf(const vmm_WgtModel& modelA) {
  std::vector<std::string> keys;
  // Keys in index order, used to check both which entries remain and where a new or overwritten
  // one sits.
  for (int32 i = 0; i < modelA.size(); ++i) keys.emplace_back(modelA.key(i).cStr());
  return keys;
}

float valueOf(const vmm_WgtModel& modelA, const char* keyA) {
  // A reference dynamic_cast throws std::bad_cast when the stored cue is not a value cue, so a
  // wrong entry fails loudly instead of reading garbage.
  return dynamic_cast<const emc_ValueCue&>(modelA.cueByKey(keyA)).valueE;
}

void expectWeights(const vmm_WgtModel& modelA, const std::vector<double>& weightsA,
                   double toleranceA) {
  const ets_DoubleVec weights = modelA.wgtVec();
  // ASSERT rather than EXPECT stops the helper before it indexes past a shorter weight vector; a
  // tolerance of 0 demands exact weights.
  ASSERT_EQ(weights.size(), static_cast<int32>(weightsA.size()));
  for (size_t i = 0; i < weightsA.size(); ++i) {
    EXPECT_NEAR(weights[static_cast<int32>(i)], weightsA[i], toleranceA) << i;
  }
}

// A model of another class than vmm_WgtModel.
class OtherModel : public vcv_Model {
 public:
  using vcv_Model::operator=;
  // Every member answers as if empty; only the class matters, since each manager operation refuses
  // a model that is not a vmm_WgtModel before using it.
  int32 size() const override { return 0; }
  const ebs_String& key(int32) const override { return keyE; }
  const evc_Cue& cueByIndex(int32) const override { return *this; }
  bool contains(const ebs_String&) const override { return false; }
  int32 index(const ebs_String&) const override { return -1; }
  const evc_Cue& cueByKey(const ebs_String&) const override { return *this; }
  int32 removeByKey(const ebs_String&) override { return -1; }
  void removeByIndex(int32) override {}
  void replace(const ebs_String&, const evc_Cue&) override {}

 private:
  ebs_String keyE;
};

// Value 1 and no score: the relator gives each entry its own value, and score-based steps fall
// back to "default score".
const emc_ValueCue kProbe(1.0f);

TEST_F(VmmWgtModelManagerTest, PooledSimilarity) {
  const vmm_WgtModelManager manager = managerWith("norm exp = 1\n");
  EXPECT_EQ(manager.rawSim(kProbe, vmm_WgtModel()), 0.0f);
  EXPECT_EQ(manager.compare(kProbe, vmm_WgtModel()), 0.0f);
  // With no positive weight the pooled sum has a zero denominator, so the result is 0 rather than
  // a division by zero.
  EXPECT_EQ(manager.rawSim(kProbe, valueModel({0.5f, 0.7f}, {0.0, -2.0})), 0.0f);
  // (1 * 0.2 + 3 * 0.6) / 4; a negative weight counts as 0.
  const vmm_WgtModel model = valueModel({0.2f, 0.6f, 0.9f}, {1.0, 3.0, -1.0});
  EXPECT_FLOAT_EQ(manager.rawSim(kProbe, model), 0.5f);
  EXPECT_FLOAT_EQ(manager.compare(kProbe, model), 0.5f);
  // Clamped to [0, 1].
  EXPECT_FLOAT_EQ(manager.compare(emc_ValueCue(3.0f), model), 1.0f);
  // Similarities -0.2 and -0.6 pool to (-0.2 - 1.8) / 4 = -0.5, clamped to 0.
  EXPECT_FLOAT_EQ(manager.compare(emc_ValueCue(-1.0f), model), 0.0f);
  // p = 2: (0.04 + 3 * 0.36) / 4, then its square root.
  const vmm_WgtModelManager squared = managerWith("norm exp = 2\n");
  EXPECT_NEAR(squared.rawSim(kProbe, model), 0.28, 1e-6);
  EXPECT_NEAR(squared.compare(kProbe, model), std::sqrt(0.28), 1e-6);
  // p = 32: the best entry dominates.
  const vmm_WgtModelManager defaults = managerWith("");
  // pow(0.5, 32) is about 2.3e-10, so the result is about 0.5^(1/32) = 0.9786, near the best
  // entry's 1 instead of the plain mean 0.75.
  EXPECT_NEAR(defaults.compare(kProbe, valueModel({1.0f, 0.5f}, {1.0, 1.0})),
              std::pow((1.0 + std::pow(0.5, 32)) / 2.0, 1.0 / 32.0), 1e-6);
}

TEST_F(VmmWgtModelManagerTest, ModelsCompareOverAllPairsAtTheProductOfTheSizes) {
  const vmm_WgtModelManager manager =
      managerWith("norm exp = 1\n" + refItem("model sim map", logSizeMap()));
  const vmm_WgtModel model1 = valueModel({0.5f, 1.0f}, {1.0, 1.0});
  // Products of weights with model 1's weights of 1 are 2, 0 and -1, so only entry 0 of model 2
  // counts in the pool.
  const vmm_WgtModel model2 = valueModel({0.8f, 0.4f, 0.6f}, {2.0, 0.0, -1.0});
  // Pairs with entry 0 of model 2 only: (0.4 * 2 + 0.8 * 2) / 4 = 0.6,
  // shifted at size 6.
  const int32 calls = emc_relatorCalls();
  EXPECT_NEAR(manager.compare(model1, model2), 0.6 + 0.1 - 0.1 * std::log10(6.0), 1e-6);
  EXPECT_EQ(emc_relatorCalls() - calls, 6);
  // A cue against model 2: 0.8, shifted at size 3.
  EXPECT_NEAR(manager.compare(kProbe, model2), 0.8 + 0.1 - 0.1 * std::log10(3.0), 1e-6);
  // An empty first model gives no pairs and therefore no positive weight, so the result is 0.
  EXPECT_EQ(manager.compare(vmm_WgtModel(), model2), 0.0f);
}

TEST_F(VmmWgtModelManagerTest, ComparisonRefusals) {
  const std::string compareModels =
      "ert_Error float vmm_WgtModelManager::compare( const vcv_Model& model1A, const vcv_Model& "
      "model2A ) const:\n";
  const std::string compareCue =
      "ert_Error float vmm_WgtModelManager::compare( const evc_Cue& cueA, const vcv_Model& modelA "
      ") const:\n";
  const std::string rawSim =
      "ert_Error float rawSim( const evc_Cue& cueA, const vcv_Model& modelA ) const:\n";
  const vmm_WgtModel model = valueModel({0.5f}, {1.0});
  OtherModel other;
  const vmm_WgtModelManager bare;
  EXPECT_EQ(ebs_errorOf([&] { bare.compare(model, model); }), compareModels + "relator missing");
  // Comparing a cue fails inside rawSim, so the message names rawSim, while comparing two models
  // reports under compare itself.
  EXPECT_EQ(ebs_errorOf([&] { bare.compare(kProbe, model); }), rawSim + "relator missing");
  const vmm_WgtModelManager manager = managerWith("");
  EXPECT_EQ(ebs_errorOf([&] { manager.compare(other, model); }),
            compareModels + "incorrect model1A (vcv_Model)");
  EXPECT_EQ(ebs_errorOf([&] { manager.compare(model, other); }),
            compareModels + "incorrect model2A (vcv_Model)");
  EXPECT_EQ(ebs_errorOf([&] { manager.compare(kProbe, other); }),
            rawSim + "incorrect modelA (vcv_Model)");
  // Held objects of a module file: no or another model similarity map,
  // another relator.
  const vmm_WgtModelManager noMap = managerWith("model sim map = ebs_ObjectRef to NULL\n");
  // The message names compare, not rawSim: the map is checked only once the pooled similarity is
  // needed to be mapped.
  EXPECT_EQ(ebs_errorOf([&] { noMap.compare(kProbe, model); }),
            compareCue + "modelSimMapE not defined");
  EXPECT_EQ(ebs_errorOf([&] { noMap.compare(model, model); }),
            compareModels + "modelSimMapE not defined");
  const vmm_WgtModelManager flagMap = managerWith(refItem("model sim map", vop_ThrFlagOp()));
  EXPECT_EQ(ebs_errorOf([&] { flagMap.compare(kProbe, model); }),
            compareCue + "incorrect modelSimMapE (vop_ThrFlagOp)");
  vmm_WgtModelManager floatRelator;
  // Read without managerWith so that setRelator does not replace the float object; a non-relator
  // in the relator reference is reported only when it is used.
  ebs_readText(floatRelator,
               "vmm_WgtModelManager 1.00 {\n" + refItem("relator", ebs_FloatObj(1.0f)) + "}");
  EXPECT_EQ(ebs_errorOf([&] { floatRelator.rawSim(kProbe, model); }),
            rawSim + "incorrect relatorE (ebs_FloatObj)");
}

TEST_F(VmmWgtModelManagerTest, InformationVectorAndWeights) {
  // Constant maps: 2 from model size 2 on, 3 from size 4 on.
  ebs_ObjectISet maps;
  maps.set(4, vop_LinSclMap(vec({0, 0, 0, 0, 0}), 3.0f));
  // Keys are set out of order: lookup goes by key value, not by insertion.
  maps.set(2, vop_LinSclMap(vec({0, 0, 0, 0, 0}), 1.0f));
  const vmm_WgtModelManager manager =
      managerWith(item("score pow arr", floats({1, 2})) +
                  item("sim pow moments", floats({1, 2, 0})) + item("info target map set", maps));
  struct Case {
    float scoreE;
    std::vector<float> valuesE;
    std::vector<double> infoE;
  };
  const Case cases[] = {
      {0.9f, {0.5f, 0.8f}, {0.9, 0.81, 0.65, 0.445, std::sqrt(0.4)}},
      {-1.0f, {0.5f, 0.8f}, {0.85, 0.7225, 0.65, 0.445, std::sqrt(0.4)}},
      {0.0f, {}, {0.85, 0.7225, 0.0, 0.0, 1.0}},
  };
  for (const Case& c : cases) {
    const ets_FloatVec info = manager.infoVec(emc_ValueCue(1.0f, c.scoreE),
                                              valueModel(c.valuesE, {1.0, 1.0}));
    ASSERT_EQ(info.size(), 5);
    for (int32 i = 0; i < 5; ++i) EXPECT_NEAR(info[i], c.infoE[i], 1e-6) << c.scoreE << " " << i;
  }
  // The map of the largest key not above the model size; the first below
  // all keys; weight 1 for an empty model.
  const std::vector<double> weights = {1.0, 2.0, 2.0, 2.0, 8.0, 8.0};
  for (size_t n = 0; n < weights.size(); ++n) {
    const vmm_WgtModel model =
        valueModel(std::vector<float>(n, 0.5f), std::vector<double>(n, 1.0));
    EXPECT_DOUBLE_EQ(manager.computeWeight(kProbe, model), weights[n]) << n;
  }
  vmm_WgtModel model = valueModel({0.5f, 0.5f}, {1.0, 1.0});
  // The model has 2 entries, so the new cue gets weight 2 and is appended as entry 2 after the
  // existing ones.
  EXPECT_TRUE(manager.accept("new", kProbe, model));
  expectWeights(model, {1.0, 1.0, 2.0}, 0.0);

  ebs_ObjectISet wrong;
  wrong.set(2, ebs_FloatObj(1.0f));
  const vmm_WgtModelManager wrongMaps = managerWith(item("info target map set", wrong));
  // A non-map entry is found only when computeWeight looks it up; the model now has 3 entries, so
  // key 2 is chosen and named in the message.
  EXPECT_EQ(ebs_errorOf([&] { wrongMaps.computeWeight(kProbe, model); }),
            "ert_Error double vmm_WgtModelManager::computeWeight( const evc_Cue& cueA, const "
            "vmm_WgtModel& modelA ) const:\nincorrect infoTargetMapSetE entry 2 (ebs_FloatObj)");
  // The default manager has no relator; infoVec needs it for the similarity moments of this
  // non-empty model.
  EXPECT_EQ(ebs_errorOf([&] { vmm_WgtModelManager().infoVec(kProbe, model); }),
            "ert_Error ets_FloatVec vmm_WgtModelManager::infoVec( const evc_Cue& cueA, const "
            "vcv_Model& modelA ) const:\nrelator missing");
}

TEST_F(VmmWgtModelManagerTest, AcceptAdmitsAndMakesRoom) {
  vmm_WgtModelManager manager = managerWith("");
  manager.setMaxModelSize(2);
  EXPECT_EQ(manager.getMaxModelSize(), 2);
  vmm_WgtModel model;
  // Without information target maps each new cue weighs 1, so both enter an empty model below the
  // limit.
  EXPECT_TRUE(manager.accept("a", emc_ValueCue(0.1f), model));
  EXPECT_TRUE(manager.accept("b", emc_ValueCue(0.2f), model));
  expectWeights(model, {1.0, 1.0}, 0.0);
  // Full, and no entry weighs less than the new cue.
  const std::string full = ebs_recordOf(model, esm_IO_ASCII);
  EXPECT_FALSE(manager.accept("c", emc_ValueCue(0.3f), model));
  EXPECT_EQ(ebs_recordOf(model, esm_IO_ASCII), full);
  // A key of the full model is overwritten in place.
  model.wgtVec(doubles({0.5, 1.0}));
  // Overwriting an existing key needs no room, so the full model takes it; the entry keeps its
  // place and its weight 1.0.
  EXPECT_TRUE(manager.accept("b", emc_ValueCue(0.4f), model));
  EXPECT_EQ(keysOf(model), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(valueOf(model, "b"), 0.4f);
  expectWeights(model, {0.5, 1.0}, 0.0);
  // The lightest entry makes room.
  EXPECT_TRUE(manager.accept("c", emc_ValueCue(0.3f), model));
  EXPECT_EQ(keysOf(model), (std::vector<std::string>{"b", "c"}));
  // Under a key of the model's choice.
  manager.setMaxModelSize(3);
  // The keyless accept returns the key the model chose; only its length and the stored cue are
  // checked, not its form.
  const std::string key = manager.accept(emc_ValueCue(0.9f), model).cStr();
  EXPECT_GE(key.size(), 2u);
  EXPECT_EQ(valueOf(model, key.c_str()), 0.9f);
  // A model of at most 0 entries takes nothing.
  manager.setMaxModelSize(0);
  vmm_WgtModel empty;
  // With a limit of 0 every model is full and an empty one has no entry lighter than the cue, so
  // nothing enters.
  EXPECT_FALSE(manager.accept("a", kProbe, empty));
  EXPECT_EQ(empty.size(), 0);
}

TEST_F(VmmWgtModelManagerTest, AcceptFilterAndRefusals) {
  const vmm_WgtModelManager manager =
      managerWith(refItem("score accept filter", vop_ThrFlagOp(0.5f, true)));
  vmm_WgtModel model;
  // Score 0.3 is refused by the threshold flag at 0.5, and 0.7 below passes it.
  EXPECT_FALSE(manager.accept("low", emc_ValueCue(1.0f, 0.3f), model));
  EXPECT_TRUE(manager.accept("high", emc_ValueCue(1.0f, 0.7f), model));
  // A cue without a score is judged on the default score 0.85, which passes.
  EXPECT_TRUE(manager.accept("none", emc_ValueCue(1.0f), model));
  EXPECT_EQ(keysOf(model), (std::vector<std::string>{"high", "none"}));

  const std::string accept =
      "ert_Error bool vmm_WgtModelManager::accept( const ebs_String& keyA, const evc_Cue& cueA, "
      "vcv_Model& modelA ) const:\n";
  const vmm_WgtModelManager mapFilter =
      managerWith(refItem("score accept filter", vop_LinSclMap()));
  EXPECT_EQ(ebs_errorOf([&] { mapFilter.accept("k", kProbe, model); }),
            accept + "incorrect scoreAcceptFilterE (vop_LinSclMap)");
  EXPECT_EQ(ebs_errorOf([&] { vmm_WgtModelManager().accept("k", kProbe, model); }),
            accept + "relator missing");
  OtherModel other;
  EXPECT_EQ(ebs_errorOf([&] { manager.accept("k", kProbe, other); }),
            accept + "incorrect modelA (vcv_Model)");
  // Key validation is the model's own, so the message names vcv_Model::validateKey.
  EXPECT_EQ(ebs_errorOf([&] { manager.accept("a b", kProbe, model); }),
            "ert_Error void vcv_Model::validateKey( const ebs_String& keyA ) const:\nkey string "
            "contains space ' '\n");
  // None of the failed calls added an entry: only "high" and "none" remain.
  EXPECT_EQ(model.size(), 2);
}

TEST_F(VmmWgtModelManagerTest, RejectLowersTheModelToTheTarget) {
  const std::string items = "norm exp = 1\n";
  const vmm_WgtModelManager manager =
      managerWith(items + refItem("reject target sim", ebs_FloatObj(0.35f)));
  vmm_WgtModel one = valueModel({0.9f}, {1.0});
  // A single entry is left alone even though its 0.9 is above the target 0.35.
  EXPECT_FALSE(manager.reject(kProbe, one));
  expectWeights(one, {1.0}, 0.0);
  // Weights (1, 1) over similarities (0.2, 0.8) score 0.5; (1.5, 0.5)
  // score 0.35 and sum to 2.
  vmm_WgtModel model = valueModel({0.2f, 0.8f}, {1.0, 1.0});
  EXPECT_TRUE(manager.reject(kProbe, model));
  expectWeights(model, {1.5, 0.5}, 1e-6);
  EXPECT_NEAR(manager.compare(kProbe, model), 0.35, 1e-6);
  // A target at or above the current similarity changes nothing.
  vmm_WgtModel fresh = valueModel({0.2f, 0.8f}, {1.0, 1.0});
  const vmm_WgtModelManager high =
      managerWith(items + refItem("reject target sim", ebs_FloatObj(0.5f)));
  // The target 0.5 equals the current score 0.5, so nothing changes and false is returned.
  EXPECT_FALSE(high.reject(kProbe, fresh));
  expectWeights(fresh, {1.0, 1.0}, 0.0);
  // The target from an operator of the current similarity: 0.7 * 0.5.
  const vop_LinInterpSclOp seventyPercent(floats({0, 1}), floats({0, 0.7f}));
  const vmm_WgtModelManager scaled =
      managerWith(items + refItem("reject target sim", seventyPercent));
  // The model is still at (1, 1) after the refused reject above, so the same (1.5, 0.5) results.
  EXPECT_TRUE(scaled.reject(kProbe, fresh));
  expectWeights(fresh, {1.5, 0.5}, 1e-6);
  // A weight pushed below 1e-10 is raised to it before the rescaling:
  // (0.84, 1e-10) scaled to sum 2.
  vmm_WgtModel low = valueModel({0.2f, 0.8f}, {1.0, 1.0});
  const vmm_WgtModelManager lowTarget =
      managerWith(items + refItem("reject target sim", ebs_FloatObj(0.1f)));
  EXPECT_TRUE(lowTarget.reject(kProbe, low));
  expectWeights(low, {2.0 * 0.84 / (0.84 + 1e-10), 2.0 * 1e-10 / (0.84 + 1e-10)}, 1e-7);
  EXPECT_GT(low.wgtVec()[1], 0.0);

  const std::string reject =
      "ert_Error bool vmm_WgtModelManager::reject( const evc_Cue& cueA, vcv_Model& modelA ) "
      "const:\n";
  EXPECT_EQ(ebs_errorOf([&] { managerWith("").reject(kProbe, fresh); }),
            reject + "rejectTargetSimE not defined");
  // A flag operator is neither of the target forms used above, a float and a scalar operator, so
  // it is refused when reject reaches it.
  EXPECT_EQ(ebs_errorOf([&] {
              managerWith(refItem("reject target sim", vop_ThrFlagOp())).reject(kProbe, fresh);
            }),
            reject + "unhandled rejectTargetSimE (vop_ThrFlagOp)");
  OtherModel other;
  EXPECT_EQ(ebs_errorOf([&] { manager.reject(kProbe, other); }),
            reject + "incorrect modelA (vcv_Model)");
}

TEST_F(VmmWgtModelManagerTest, ShrinkRemovesTheLightest) {
  const vmm_WgtModelManager manager = managerWith("");
  vmm_WgtModel model = valueModel({0.1f, 0.2f, 0.3f}, {0.5, 2.0, 0.5});
  // A size at or above the entry count removes nothing and returns false.
  EXPECT_FALSE(manager.shrink(3, model));
  EXPECT_FALSE(manager.shrink(5, model));
  // The two entries weighing 0.5 are removed and the heaviest, "k1", stays.
  EXPECT_TRUE(manager.shrink(1, model));
  EXPECT_EQ(keysOf(model), (std::vector<std::string>{"k1"}));
  expectWeights(model, {2.0}, 0.0);
  // A size of 0 empties the model.
  EXPECT_TRUE(manager.shrink(0, model));
  EXPECT_EQ(model.size(), 0);
  const std::string shrink =
      "ert_Error bool vmm_WgtModelManager::shrink( int32 sizeA, vcv_Model& modelA ) const:\n";
  EXPECT_EQ(ebs_errorOf([&] { manager.shrink(-1, model); }), shrink + "sizeA (-1) < 0");
  OtherModel other;
  EXPECT_EQ(ebs_errorOf([&] { manager.shrink(1, other); }),
            shrink + "incorrect modelA (vcv_Model)");
}

TEST_F(VmmWgtModelManagerTest, ManagerRecord) {
  const vmm_WgtModelManager defaults;
  const std::string text = ebs_recordOf(defaults, esm_IO_ASCII);
  // Items are written in a fixed order with aligned values; a default manager holds no relator but
  // does hold a vmm_ModelSimMap.
  EXPECT_EQ(text.find("vmm_WgtModelManager 1.00\n{\n\trelator =             ebs_ObjectRef to NULL "
                      "\n\tnorm exp =            32\n\tmax size =            100\n"
                      "\treject target sim =   ebs_ObjectRef to NULL \n\tscore pow arr =       "
                      "ebs_FloatArr"),
            0u)
      << text;
  EXPECT_NE(text.find("\n\twgt base =            2\n\tinfo target map set = ebs_ObjectISet"),
            std::string::npos);
  EXPECT_NE(text.find("\n\tmodel sim map =       ebs_ObjectRef to vmm_ModelSimMap \n"
                      "\tdefault score =       0.85\n\tscore accept filter = ebs_ObjectRef to "
                      "NULL \n}\n"),
            std::string::npos);
  const std::string binary = ebs_recordOf(defaults, esm_IO_BINARY);
  // The binary record starts with the class header of the manager's class id.
  EXPECT_EQ(binary.find(ebs_binaryHeader(0x430005)), 0u);
  // Norm exp and max size are stored next to each other as raw float and int32 bytes, in record
  // order.
  EXPECT_NE(binary.find(ebs_rawBytes(32.0f) + ebs_rawBytes(int32{100})), std::string::npos);

  // Items in any order; each is written in its place.
  const vmm_LogSizeSimMap map = logSizeMap();
  ebs_ObjectISet maps;
  maps.set(3, vop_LinSclMap(vec({1, 0, 0, 0}), 0.5f));
  vmm_WgtModelManager full;
  // The items are read in a scrambled order.
  ebs_readText(full, "vmm_WgtModelManager 1.00\n{\nmax size = 7\n" +
                         item("score pow arr", floats({1, 2})) +
                         refItem("relator", evc_Relator()) + "norm exp = 2\n" +
                         refItem("reject target sim", ebs_FloatObj(0.4f)) +
                         item("sim pow moments", floats({0, 1})) + "wgt base = 3\n" +
                         item("info target map set", maps) + refItem("model sim map", map) +
                         "default score = 0.5\n" +
                         refItem("score accept filter", vop_ThrFlagOp(0.2f, true)) + "}\n");
  const std::string fullText = ebs_recordOf(full, esm_IO_ASCII);
  // Written back, the items take the fixed order again: norm exp before max size.
  EXPECT_NE(fullText.find("\tnorm exp =            2\n\tmax size =            7\n"),
            std::string::npos)
      << fullText;
  ebs_expectRoundTrip(full);
  // A changed version is refused; a misspelled key ends the block early and fails with "'}'
  // expected".
  ebs_expectEditsRefused(full,
                         {{"1.00", "1.01", "version"}, {"max size", "max sise", "'}' expected"}});
  // The copy constructor and clone both reproduce every field, references included.
  EXPECT_EQ(ebs_recordOf(vmm_WgtModelManager(full), esm_IO_ASCII), fullText);
  EXPECT_EQ(ebs_recordOf(*full.clone(), esm_IO_ASCII), fullText);

  // free keeps the model similarity map and the numbers.
  full.free();
  vmm_WgtModelManager numbersOnly;
  ebs_readText(numbersOnly, "vmm_WgtModelManager 1.00\n{\nmax size = 7\nnorm exp = 2\n"
                            "wgt base = 3\n" + refItem("model sim map", map) +
                                "default score = 0.5\n}\n");
  // After free, only the numbers and the model similarity map remain, matching a record that gives
  // just those.
  EXPECT_EQ(ebs_recordOf(full, esm_IO_ASCII), ebs_recordOf(numbersOnly, esm_IO_ASCII));
  // Compared by address: modelPid returns the registry's own entry at index 4, not a copy.
  EXPECT_EQ(&full.modelPid(), &vmm_classIdArrG[4]);
  EXPECT_TRUE(full == defaults);
  // Comparing with an object of another class is false, whereas assigning from it raises
  // ert_Error.
  EXPECT_FALSE(full == map);
  EXPECT_EQ(ebs_errorOf([&] { full = map; }),
            "ert_Error ebs_Object& vmm_WgtModelManager::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vmm_LogSizeSimMap&' into 'vmm_WgtModelManager&'");
}

}  // namespace vmm_wgt_model_manager_test
