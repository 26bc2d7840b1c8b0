// vmm_WgtModelManager (0x430005): the v_ModelManager module's vcv_ModelManager
// for weighted person models (vmm_WgtModel). It decides whether a template
// enters a model and with which weight, lowers the weights of a model that
// must score lower against a template (reject), keeps models within a size
// limit, and compares a template with a model or two models.
//
// Similarities of two cues come from the relator; those of all entries are
// pooled by a weighted power mean with exponent "norm exp" (p) and weights
// max(0, w), and then passed through the model similarity map, which may
// depend on the model size. A new template's weight is "wgt base" raised to
// what an information target map makes of the template's information vector
// (powers of its score, moments of its similarities to the entries); the
// map is the one of the largest key not above the model size.
//
// Every operation that takes a model requires a vmm_WgtModel. Held objects
// come from module files: a missing or mismatched relator, model similarity
// map, reject target, accept filter or information target map raises
// ert_Error where it is needed; a refused or failed accept and an unchanged
// reject leave the model as it was.
//
// Record: the class header, the version 1.00 (number only), then in text a
// "{" ... "}" block of "key = value" items in any order (keys "relator",
// "norm exp", "max size", "reject target sim", "score pow arr", "sim pow
// moments", "wgt base", "info target map set", "model sim map", "default
// score", "score accept filter"), binary the eleven values in that order.
#ifndef VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_MANAGER_H_
#define VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_MANAGER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vcv/Model.h"
#include "vision/zendrik_legacy/vmm/ModelSimMap.h"
#include "vision/zendrik_legacy/vmm/WgtModel.h"

class vmm_WgtModelManager : public vcv_ModelManager {
 public:
  // Holds a new identity model similarity map.
  vmm_WgtModelManager();
  vmm_WgtModelManager(const vmm_WgtModelManager& managerA);
  explicit vmm_WgtModelManager(const ebs_Object& objectA);
  ~vmm_WgtModelManager() override {}

  // Accepts vmm_WgtModelManager and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the manager as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the relator, the reject target and the accept filter and
  // empties both arrays and the information target maps; the model
  // similarity map and the numbers stay.
  void free() override;

  vcv_ModelManager& operator=(const vcv_ModelManager& managerA) override;
  // vmm_WgtModel.
  const ebs_ClassId& modelPid() const override;
  // Holds a copy of the relator.
  void setRelator(const evc_Relator& relatorA) override;
  void setMaxModelSize(int32 sizeA) override;
  int32 getMaxModelSize() const override;
  // The map of the pooled similarity of the cue to the model's entries,
  // clamped to [0, 1] and taken to the power 1/p, at the model's size.
  float compare(const evc_Cue& cueA, const vcv_Model& modelA) const override;
  // The same over all pairs of entries of the two models (weights
  // multiplied), at the product of the sizes.
  float compare(const vcv_Model& model1A, const vcv_Model& model2A) const override;
  // The cue enters the model under the key with computeWeight()'s weight
  // unless the accept filter refuses its score, or the model is full and
  // no entry weighs less (then the lightest entry, the first of equal
  // ones, makes room). A key already in the model is overwritten in place.
  // Returns whether the cue entered.
  bool accept(const ebs_String& keyA, const evc_Cue& cueA, vcv_Model& modelA) const override;
  using vcv_ModelManager::accept;
  // When the model (of 2 entries or more) scores the cue above the reject
  // target, changes the weights as little as possible (least squares) so
  // that it scores the target; the weights then stay above 0 and sum to the
  // number of entries. Returns whether the weights changed.
  bool reject(const evc_Cue& cueA, vcv_Model& modelA) const override;
  using vcv_ModelManager::reject;
  // Removes the lightest entries (the first of equal ones) until at most
  // sizeA remain; returns whether any was removed.
  bool shrink(int32 sizeA, vcv_Model& modelA) const override;

  // Copies every field (references cloned).
  virtual vmm_WgtModelManager& operator=(const vmm_WgtModelManager& managerA);
  // The pooled similarity sum w+ s^p / sum w+ of the cue to the model's
  // entries; 0 for a model without positive weight.
  virtual float rawSim(const evc_Cue& cueA, const vcv_Model& modelA) const;

  // The cue's score (or "default score" when it has none) to each power of
  // "score pow arr", then the moments of its similarities to the entries
  // for each exponent of "sim pow moments" (0: the geometric mean).
  ets_FloatVec infoVec(const evc_Cue& cueA, const vcv_Model& modelA) const;
  // The weight a new cue gets in the model: 1 for an empty model or without
  // information target maps.
  double computeWeight(const evc_Cue& cueA, const vmm_WgtModel& modelA) const;

 private:
  // The held relator and model similarity map; none, or another class,
  // raises ert_Error naming functionA.
  const evc_Relator& relatorFor(const char* functionA) const;
  const vmm_ModelSimMap& modelSimMapFor(const char* functionA) const;
  // The cue's score, or "default score" when it has none.
  float scoreOf(const evc_Cue& cueA) const;
  // b = min(1, max(0, r))^(1/p), mapped at the size.
  float mapped(float rawA, double sizeA, const char* functionA) const;
  void readFields(esm_InStream& inA);

  ebs_ObjectRef relatorE;
  float normExpE = 32.0f;
  int32 maxSizeE = 100;
  ebs_ObjectRef rejectTargetSimE;
  ebs_FloatArr scorePowArrE;
  ebs_FloatArr simPowMomentsE;
  float wgtBaseE = 2.0f;
  ebs_ObjectISet infoTargetMapSetE;
  ebs_ObjectRef modelSimMapE;
  float defaultScoreE = 0.85f;
  ebs_ObjectRef scoreAcceptFilterE;
};

#endif  // VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_MANAGER_H_
