// Weighted person models of the v_ModelManager module: the templates (cues)
// of one person, each kept under a string key with a weight.
//
// - vmm_WgtCue (0x430003): one entry, an owned copy of a cue and a double
//   weight (1.0 by default).
// - vmm_WgtModel (0x430004): the module's vcv_Model, an ebs_ObjectSSet from
//   keys to weighted cues, addressed by key or by position in the set's own
//   order. The weights are whatever the manager (WgtModelManager.h) chose;
//   the model never normalises them.
//
// Records: the class header, the version 1.00 (number only), then in text a
// "{" ... "}" block whose items may come in any order ("cue ref = " and
// "weight =  " for the cue, "wgt cue set = " for the model), absent items
// keeping their values; binary the values in that order. Module files are
// outside input: a cue reference that holds no cue, or a set entry that
// holds anything but a weighted cue, is refused when read; an entry read as
// NULL stays, is not "contained" and raises ert_Error where its template
// or weight is needed.
#ifndef VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_H_
#define VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_H_

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/DoubleVec.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vcv/Model.h"

class vmm_WgtCue : public ebs_Object {
 public:
  vmm_WgtCue() {}
  vmm_WgtCue(const vmm_WgtCue& cueA) : ert_RefCounter(), ebs_Object(cueA) { *this = cueA; }
  explicit vmm_WgtCue(const ebs_Object& objectA) { *this = objectA; }
  // Holds a copy of the cue.
  vmm_WgtCue(const evc_Cue& cueA, double weightA);
  ~vmm_WgtCue() override {}

  // Accepts vmm_WgtCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vmm_WgtCue; the fields are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the object as it was.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the cue (a clone) and the weight.
  virtual vmm_WgtCue& operator=(const vmm_WgtCue& cueA);

  // The held cue, null when there is none.
  const evc_Cue* cuePtr() const;
  // Holds a copy of the cue.
  void cue(const evc_Cue& cueA);
  double weight() const { return weightE; }
  void weight(double weightA) { weightE = weightA; }

 private:
  ebs_ObjectRef cueRefE;
  double weightE = 1.0;
};

class vmm_WgtModel : public vcv_Model {
 public:
  vmm_WgtModel() {}
  vmm_WgtModel(const vmm_WgtModel& modelA) : ert_RefCounter(), vcv_Model(modelA) {
    *this = modelA;
  }
  explicit vmm_WgtModel(const ebs_Object& objectA) { *this = objectA; }
  ~vmm_WgtModel() override {}

  // Accepts vmm_WgtModel and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcv_Model; the entries are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the model as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Releases every entry.
  void free() override;

  vcv_Model& operator=(const vcv_Model& modelA) override;
  int32 size() const override;
  // The key and the cue of entry i; i outside 0 ... size() - 1 raises
  // ert_RangeError.
  const ebs_String& key(int32 indexA) const override;
  const evc_Cue& cueByIndex(int32 indexA) const override;
  // Whether the key is present and its entry holds a weighted cue.
  bool contains(const ebs_String& keyA) const override;
  // The key's position, -1 when absent.
  int32 index(const ebs_String& keyA) const override;
  // The cue under the key; an absent key raises ert_Error ("... is not
  // contained").
  const evc_Cue& cueByKey(const ebs_String& keyA) const override;
  // Removes the key and its entry: the key's former position, -1 when it
  // was absent.
  int32 removeByKey(const ebs_String& keyA) override;
  // Removes entry i; nothing for i outside 0 ... size() - 1.
  void removeByIndex(int32 indexA) override;
  // The entry of the key keeps its weight and holds a copy of the cue; an
  // absent key raises ert_Error.
  void replace(const ebs_String& keyA, const evc_Cue& cueA) override;

  // Copies every entry.
  virtual vmm_WgtModel& operator=(const vmm_WgtModel& modelA);

  // The weights of all entries in position order.
  ets_DoubleVec wgtVec() const;
  // Sets the weights in position order; a vector of another size raises
  // ert_Error "size mismatch" and no weight changes.
  void wgtVec(const ets_DoubleVec& vecA);
  // Stores a copy of the cue with the weight under the key: a new entry,
  // or the key's entry overwritten in place.
  void set(const ebs_String& keyA, const evc_Cue& cueA, double weightA);

 private:
  // Entry i's weighted cue and its cue (i in range); an entry without one
  // raises ert_Error naming functionA.
  const vmm_WgtCue& entry(int32 indexA, const char* functionA) const;
  vmm_WgtCue& entry(int32 indexA, const char* functionA);
  const evc_Cue& heldCue(int32 indexA, const char* functionA) const;

  ebs_ObjectSSet wgtCueSetE;
};

#endif  // VISION_ZENDRIK_LEGACY_VMM_WGT_MODEL_H_
