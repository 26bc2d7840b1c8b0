/*
 * Implements the manager that scores cues against weighted models and keeps those models up to
 * date. compare pools relator similarities raised to normExpE with the entries' positive weights.
 * It takes the normExpE-th root of the clamped mean and passes it through the model similarity map
 * for the model's size. accept derives a new entry's weight from infoVec through a scalar map
 * chosen by model size and inserts it, evicting the lightest entry when the model is full. reject
 * lowers weights so that compare moves toward a target, and shrink drops the lightest entries.
 * Held parameter objects are class-checked when used.
 */
#include "vision/zendrik_legacy/vmm/WgtModelManager.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"

namespace {

constexpr int32 kManagerVersion = 100;

const ebs_ClassId& managerRelatorRow() { return evc_classIdArrG[4]; }
const ebs_ClassId& floatObjRow() { return ebs_classIdArrG[0x19]; }
const ebs_ClassId& scalarMapRow() { return ets_classIdArrG[0x2D]; }
const ebs_ClassId& scalarOperatorRow() { return ets_classIdArrG[0x31]; }
const ebs_ClassId& flagOperatorRow() { return ets_classIdArrG[0x32]; }

// Function signatures quoted in error messages.
const char* const kRawSim = "float rawSim( const evc_Cue& cueA, const vcv_Model& modelA ) const";
const char* const kCompareCue =
    "float vmm_WgtModelManager::compare( const evc_Cue& cueA, const vcv_Model& modelA ) const";
const char* const kCompareModels =
    "float vmm_WgtModelManager::compare( const vcv_Model& model1A, const vcv_Model& model2A ) "
    "const";
const char* const kInfoVec =
    "ets_FloatVec vmm_WgtModelManager::infoVec( const evc_Cue& cueA, const vcv_Model& modelA ) "
    "const";
const char* const kWeight =
    "double vmm_WgtModelManager::computeWeight( const evc_Cue& cueA, const vmm_WgtModel& modelA "
    ") const";
const char* const kAccept =
    "bool vmm_WgtModelManager::accept( const ebs_String& keyA, const evc_Cue& cueA, vcv_Model& "
    "modelA ) const";
const char* const kReject =
    "bool vmm_WgtModelManager::reject( const evc_Cue& cueA, vcv_Model& modelA ) const";
const char* const kShrink =
    "bool vmm_WgtModelManager::shrink( int32 sizeA, vcv_Model& modelA ) const";

// The model as a weighted model (const or not); another class raises
// "incorrect <argA> (<class>)".
template <class Model>
auto& weightedModel(Model& modelA, const char* functionA, const char* argA) {
  // Shared by const and non-const models; any class other than vmm_WgtModel raises.
  auto* model = ebs_objectAs<vmm_WgtModel>(modelA, vmm_classIdArrG[4]);
  if (model == nullptr) {
    throw ert_Error("%s:\nincorrect %s (%s)", functionA, argA, modelA.pid().name());
  }
  return *model;
}

const char* heldName(const ebs_Object* objectA) {
  return objectA == nullptr ? "NULL" : objectA->pid().name();
}

// Weights of 0 or less, and NaN, count as 0 in every pooled sum.
double positive(double weightA) { return weightA > 0.0 ? weightA : 0.0; }

// Single-precision power.
float powerOf(float valueA, float exponentA) { return std::pow(valueA, exponentA); }

// The position of the smallest weight, the first of equal ones (the model
// is not empty).
int32 lightestEntry(const ets_DoubleVec& weightsA) {
  // Starts at position 0 and moves only on a strictly smaller weight, so the first of equal
  // weights wins; every caller ensures the model is not empty.
  int32 lightest = 0;
  for (int32 i = 1; i < weightsA.size(); ++i) {
    if (weightsA[i] < weightsA[lightest]) lightest = i;
  }
  return lightest;
}

}  // namespace

vmm_WgtModelManager::vmm_WgtModelManager() {
  ebs_ObjectPtr identity;
  // A new manager starts with the identity map, so mapped() works before any map is read or set.
  identity.adopt(new vmm_ModelSimMap());
  modelSimMapE.objectPtr(identity);
}

vmm_WgtModelManager::vmm_WgtModelManager(const vmm_WgtModelManager& managerA)
    : ert_RefCounter(), vcv_ModelManager(managerA) {
  *this = managerA;
}

// Delegates to the default constructor so the identity map exists before the assignment.
vmm_WgtModelManager::vmm_WgtModelManager(const ebs_Object& objectA) : vmm_WgtModelManager() {
  *this = objectA;
}

ebs_Object& vmm_WgtModelManager::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vmm_WgtModelManager::operator=( const ebs_Object& objectA ) ");
}

vcv_ModelManager& vmm_WgtModelManager::operator=(const vcv_ModelManager& managerA) {
  operator=(static_cast<const ebs_Object&>(managerA));
  return *this;
}

vmm_WgtModelManager& vmm_WgtModelManager::operator=(const vmm_WgtModelManager& managerA) {
  // Guards self-assignment; all eleven fields follow.
  if (this == &managerA) return *this;
  vcv_ModelManager::operator=(managerA);
  relatorE = managerA.relatorE;
  normExpE = managerA.normExpE;
  maxSizeE = managerA.maxSizeE;
  rejectTargetSimE = managerA.rejectTargetSimE;
  scorePowArrE = managerA.scorePowArrE;
  simPowMomentsE = managerA.simPowMomentsE;
  wgtBaseE = managerA.wgtBaseE;
  infoTargetMapSetE = managerA.infoTargetMapSetE;
  modelSimMapE = managerA.modelSimMapE;
  defaultScoreE = managerA.defaultScoreE;
  scoreAcceptFilterE = managerA.scoreAcceptFilterE;
  return *this;
}

const ebs_ClassId& vmm_WgtModelManager::pid() const { return vmm_classIdArrG[5]; }

esm_OutStream& vmm_WgtModelManager::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kManagerVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "relator =             ", relatorE);
  ebs_writeField(outA, "norm exp =            ", normExpE);
  ebs_writeField(outA, "max size =            ", maxSizeE);
  ebs_writeField(outA, "reject target sim =   ", rejectTargetSimE);
  ebs_writeField(outA, "score pow arr =       ", scorePowArrE);
  ebs_writeField(outA, "sim pow moments =     ", simPowMomentsE);
  ebs_writeField(outA, "wgt base =            ", wgtBaseE);
  ebs_writeField(outA, "info target map set = ", infoTargetMapSetE);
  ebs_writeField(outA, "model sim map =       ", modelSimMapE);
  ebs_writeField(outA, "default score =       ", defaultScoreE);
  ebs_writeField(outA, "score accept filter = ", scoreAcceptFilterE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtModelManager::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kManagerVersion);
  // Fields are read into a copy, so text keys that are absent keep their values and a failed read
  // leaves the manager unchanged.
  vmm_WgtModelManager next(*this);
  next.readFields(inA);
  *this = next;
  return inA;
}

void vmm_WgtModelManager::readFields(esm_InStream& inA) {
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "relator", relatorE);
      ebs_readBlockField(inA, "norm exp", normExpE);
      ebs_readBlockField(inA, "max size", maxSizeE);
      ebs_readBlockField(inA, "reject target sim", rejectTargetSimE);
      ebs_readBlockField(inA, "score pow arr", scorePowArrE);
      ebs_readBlockField(inA, "sim pow moments", simPowMomentsE);
      ebs_readBlockField(inA, "wgt base", wgtBaseE);
      ebs_readBlockField(inA, "info target map set", infoTargetMapSetE);
      ebs_readBlockField(inA, "model sim map", modelSimMapE);
      ebs_readBlockField(inA, "default score", defaultScoreE);
      ebs_readBlockField(inA, "score accept filter", scoreAcceptFilterE);
    });
    // Binary fields follow in the fixed order that write uses.
    return;
  }
  relatorE.read(inA);
  inA.read(normExpE);
  inA.read(maxSizeE);
  rejectTargetSimE.read(inA);
  scorePowArrE.read(inA);
  simPowMomentsE.read(inA);
  inA.read(wgtBaseE);
  infoTargetMapSetE.read(inA);
  modelSimMapE.read(inA);
  inA.read(defaultScoreE);
  scoreAcceptFilterE.read(inA);
}

void vmm_WgtModelManager::free() {
  relatorE.free();
  rejectTargetSimE.free();
  scoreAcceptFilterE.free();
  scorePowArrE.free();
  simPowMomentsE.free();
  infoTargetMapSetE.free();
}

const ebs_ClassId& vmm_WgtModelManager::modelPid() const { return vmm_classIdArrG[4]; }

void vmm_WgtModelManager::setRelator(const evc_Relator& relatorA) {
  relatorE = static_cast<const ebs_Object&>(relatorA);
}

void vmm_WgtModelManager::setMaxModelSize(int32 sizeA) { maxSizeE = sizeA; }

int32 vmm_WgtModelManager::getMaxModelSize() const { return maxSizeE; }

const evc_Relator& vmm_WgtModelManager::relatorFor(const char* functionA) const {
  // An empty relator and a relator of the wrong class raise different messages.
  if (relatorE.empty()) throw ert_Error("%s:\nrelator missing", functionA);
  const evc_Relator* held = ebs_heldAs<evc_Relator>(relatorE, managerRelatorRow());
  if (held == nullptr) {
    throw ert_Error("%s:\nincorrect relatorE (%s)", functionA, heldName(relatorE.ptr()));
  }
  return *held;
}

const vmm_ModelSimMap& vmm_WgtModelManager::modelSimMapFor(const char* functionA) const {
  if (modelSimMapE.empty()) throw ert_Error("%s:\nmodelSimMapE not defined", functionA);
  const vmm_ModelSimMap* held = ebs_heldAs<vmm_ModelSimMap>(modelSimMapE, vmm_classIdArrG[1]);
  if (held == nullptr) {
    throw ert_Error("%s:\nincorrect modelSimMapE (%s)", functionA, heldName(modelSimMapE.ptr()));
  }
  return *held;
}

float vmm_WgtModelManager::scoreOf(const evc_Cue& cueA) const {
  const float score = cueA.score();
  // A score of 0 or less, or NaN, is replaced by defaultScoreE.
  return score > 0.0f ? score : defaultScoreE;
}

float vmm_WgtModelManager::mapped(float rawA, double sizeA, const char* functionA) const {
  // Clamps to [0, 1], takes the normExpE-th root and maps it by size: with normExpE 2, a raw 0.49
  // gives 0.7 before the map.
  const float clamped = std::min(1.0f, std::max(0.0f, rawA));
  const double pooled = std::pow(static_cast<double>(clamped), 1.0 / normExpE);
  return static_cast<float>(modelSimMapFor(functionA).fwdMap(pooled, sizeA));
}

float vmm_WgtModelManager::rawSim(const evc_Cue& cueA, const vcv_Model& modelA) const {
  const evc_Relator& relator = relatorFor(kRawSim);
  const vmm_WgtModel& model = weightedModel(modelA, kRawSim, "modelA");
  // Fetched once, outside the loop; an entry without a weighted cue raises here.
  const ets_DoubleVec weights = model.wgtVec();
  double weighted = 0.0;
  double total = 0.0;
  for (int32 i = 0; i < model.size(); ++i) {
    const double w = positive(weights[i]);
    // Weighted mean of s^p: weights 1 and 3 with similarities 0.5 and 0.9 at p = 1 give (0.5 +
    // 2.7) / 4 = 0.8.
    weighted += w * powerOf(relator.sim(cueA, model.cueByIndex(i)), normExpE);
    total += w;
  }
  // An empty model, or one whose weights are all 0 or less, pools to 0.
  return total > 0.0 ? static_cast<float>(weighted / total) : 0.0f;
}

float vmm_WgtModelManager::compare(const evc_Cue& cueA, const vcv_Model& modelA) const {
  const float raw = rawSim(cueA, modelA);
  // The size given to the map is the number of entries.
  return mapped(raw, modelA.size(), kCompareCue);
}

float vmm_WgtModelManager::compare(const vcv_Model& model1A, const vcv_Model& model2A) const {
  const evc_Relator& relator = relatorFor(kCompareModels);
  const vmm_WgtModel& model1 = weightedModel(model1A, kCompareModels, "model1A");
  const vmm_WgtModel& model2 = weightedModel(model2A, kCompareModels, "model2A");
  const ets_DoubleVec weights1 = model1.wgtVec();
  const ets_DoubleVec weights2 = model2.wgtVec();
  double weighted = 0.0;
  double total = 0.0;
  for (int32 i = 0; i < model1.size(); ++i) {
    for (int32 j = 0; j < model2.size(); ++j) {
      // Each pair is weighted by the product of the two entries' positive weights.
      const double u = positive(weights2[j]) * positive(weights1[i]);
      weighted +=
          u * powerOf(relator.sim(model1.cueByIndex(i), model2.cueByIndex(j)), normExpE);
      total += u;
    }
  }
  const float raw = total > 0.0 ? static_cast<float>(weighted / total) : 0.0f;
  // The size is the number of pairs; it is multiplied as double so that large models can't
  // overflow int32.
  return mapped(raw, static_cast<double>(model1.size()) * model2.size(), kCompareModels);
}

ets_FloatVec vmm_WgtModelManager::infoVec(const evc_Cue& cueA, const vcv_Model& modelA) const {
  const evc_Relator& relator = relatorFor(kInfoVec);
  const vmm_WgtModel& model = weightedModel(modelA, kInfoVec, "modelA");
  const float score = scoreOf(cueA);
  const int32 n = model.size();
  ets_FloatVec info;
  // Layout: one value per score exponent, then one per similarity moment.
  info.size(scorePowArrE.size() + simPowMomentsE.size(), false);
  int32 k = 0;
  for (int32 e = 0; e < scorePowArrE.size(); ++e) info[k++] = powerOf(score, scorePowArrE[e]);
  ebs_FloatArr sims;
  sims.size(n, false);
  // Similarities are computed once and reused for every moment.
  for (int32 i = 0; i < n; ++i) sims[i] = relator.sim(cueA, model.cueByIndex(i));
  for (int32 m = 0; m < simPowMomentsE.size(); ++m) {
    const float exponent = simPowMomentsE[m];
    // A nonzero exponent gives the mean of s^e, and exponent 0 the geometric mean: similarities
    // 0.25 and 1 give 0.625 at e = 1 and 0.5 at e = 0.
    if (exponent != 0.0f) {
      double sum = 0.0;
      for (int32 i = 0; i < n; ++i) sum += powerOf(sims[i], exponent);
      // With no entries, a power moment is 0 and a geometric one 1.
      info[k++] = n > 0 ? static_cast<float>(sum / n) : 0.0f;
    } else {
      double product = 1.0;
      for (int32 i = 0; i < n; ++i) product *= sims[i];
      info[k++] = n > 0 ? static_cast<float>(std::pow(product, 1.0 / n)) : 1.0f;
    }
  }
  return info;
}

double vmm_WgtModelManager::computeWeight(const evc_Cue& cueA, const vmm_WgtModel& modelA) const {
  const int32 n = modelA.size();
  const int32 maps = infoTargetMapSetE.size();
  // An empty model, or no maps at all, gives the weight 1.
  if (n == 0 || maps == 0) return 1.0;
  // The keys are the smallest model sizes from which each map applies.
  int32 chosen = 0;
  // Searches from the end for the last position whose key is at most n; keys 0, 5 and 20 with n =
  // 7 choose key 5. When no key fits, position 0 is used.
  for (int32 i = maps - 1; i >= 0; --i) {
    if (infoTargetMapSetE.key(i) <= n) {
      chosen = i;
      break;
    }
  }
  const ets_ScalarMap* map = ebs_heldAs<ets_ScalarMap>(infoTargetMapSetE[chosen], scalarMapRow());
  if (map == nullptr) {
    throw ert_Error("%s:\nincorrect infoTargetMapSetE entry %lli (%s)", kWeight,
                    static_cast<long long>(infoTargetMapSetE.key(chosen)),
                    heldName(infoTargetMapSetE[chosen].ptr()));
  }
  const float target = map->map(infoVec(cueA, modelA));
  // The weight is wgtBaseE raised to the map's output: a base of 10 and a target of 0.5 give about
  // 3.16.
  return std::pow(static_cast<double>(wgtBaseE), static_cast<double>(target));
}

bool vmm_WgtModelManager::accept(const ebs_String& keyA, const evc_Cue& cueA,
                                 vcv_Model& modelA) const {
  // A missing or wrong relator fails before the filter or any change; the returned relator is not
  // needed here.
  relatorFor(kAccept);
  vmm_WgtModel& model = weightedModel(modelA, kAccept, "modelA");
  model.validateKey(keyA);
  if (!scoreAcceptFilterE.empty()) {
    const ets_FlagOperator* filter =
        ebs_heldAs<ets_FlagOperator>(scoreAcceptFilterE, flagOperatorRow());
    if (filter == nullptr) {
      throw ert_Error("%s:\nincorrect scoreAcceptFilterE (%s)", kAccept,
                      heldName(scoreAcceptFilterE.ptr()));
    }
    // A cue whose score the filter refuses is not accepted and the model stays as it was.
    if (!filter->map(scoreOf(cueA))) return false;
  }
  const double weight = computeWeight(cueA, model);
  // A key already in the model is overwritten in place and makes no room.
  // The lightest entry leaves once the new one is in, so that a failure
  // loses nothing.
  bool evict = false;
  ebs_String evicted;
  // Only a new key needs room, and only once the model holds at least maxSizeE entries.
  if (model.index(keyA) < 0 && model.size() >= maxSizeE) {
    // A limit of 0 or less on an empty model leaves nothing to evict, so the cue is refused.
    if (model.size() == 0) return false;
    const ets_DoubleVec weights = model.wgtVec();
    const int32 lightest = lightestEntry(weights);
    // The new weight must be strictly heavier than the lightest entry; a tie is refused.
    if (weights[lightest] >= weight) return false;
    evict = true;
    evicted = model.key(lightest);
  }
  model.set(keyA, cueA, weight);
  if (evict) model.removeByKey(evicted);
  return true;
}

bool vmm_WgtModelManager::reject(const evc_Cue& cueA, vcv_Model& modelA) const {
  vmm_WgtModel& model = weightedModel(modelA, kReject, "modelA");
  if (rejectTargetSimE.empty()) throw ert_Error("%s:\nrejectTargetSimE not defined", kReject);
  const int32 n = model.size();
  // With fewer than two entries nothing is changed.
  if (n < 2) return false;
  const float current = compare(cueA, modelA);
  float target = 0.0f;
  // The target is either a fixed float or an operator applied to the current similarity.
  if (const ebs_FloatObj* value = ebs_heldAs<ebs_FloatObj>(rejectTargetSimE, floatObjRow())) {
    target = value->value();
  } else if (const ets_ScalarOperator* op =
                 ebs_heldAs<ets_ScalarOperator>(rejectTargetSimE, scalarOperatorRow())) {
    target = op->map(current);
  } else {
    // Any other class in rejectTargetSimE raises.
    throw ert_Error("%s:\nunhandled rejectTargetSimE (%s)", kReject,
                    heldName(rejectTargetSimE.ptr()));
  }
  // Weights are adjusted only when the target is below the current similarity.
  if (target >= current) return false;
  const evc_Relator& relator = relatorFor(kReject);
  // The pooled similarity the target stands for, and each entry's distance
  // from it.
  const double goal =
      std::pow(modelSimMapFor(kReject).bwdMap(target, n), static_cast<double>(normExpE));
  // d_i = s_i^p - goal; the weighted mean of s^p equals goal exactly when the sum of w_i d_i is 0.
  ets_DoubleVec distances(n);
  for (int32 i = 0; i < n; ++i) {
    distances[i] = powerOf(relator.sim(cueA, model.cueByIndex(i)), normExpE) - goal;
  }
  ets_DoubleVec weights = model.wgtVec();
  double dd = 0.0;
  double wd = 0.0;
  for (int32 i = 0; i < n; ++i) {
    dd += distances[i] * distances[i];
    wd += weights[i] * distances[i];
  }
  // When every s^p already equals the goal there is no direction to move the weights, and nothing
  // changes.
  if (dd == 0.0) return false;
  // The smallest change of the weights that makes their mean of s^p the
  // goal, then every weight above 0 and their sum n.
  const double step = wd / dd;
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) {
    // The floor keeps every weight positive; where it applies, the mean need not reach the goal
    // exactly.
    weights[i] = std::max(weights[i] - step * distances[i], 1e-10);
    sum += weights[i];
  }
  // Rescaling to sum n leaves the ratios, and so the pooled similarity, unchanged: (0.4, 1.2)
  // becomes (0.5, 1.5).
  for (int32 i = 0; i < n; ++i) weights[i] *= n / sum;
  // The vector has the model's size, so no size mismatch is raised.
  model.wgtVec(weights);
  return true;
}

bool vmm_WgtModelManager::shrink(int32 sizeA, vcv_Model& modelA) const {
  // A negative size raises before the model's class is checked.
  if (sizeA < 0) throw ert_Error("%s:\nsizeA (%i) < 0", kShrink, sizeA);
  vmm_WgtModel& model = weightedModel(modelA, kShrink, "modelA");
  // When the model is already small enough it is left as is and false is returned; otherwise the
  // lightest entry, the first of equal ones, is removed until size entries remain.
  if (model.size() <= sizeA) return false;
  while (model.size() > sizeA) model.removeByIndex(lightestEntry(model.wgtVec()));
  return true;
}
