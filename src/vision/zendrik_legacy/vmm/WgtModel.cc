/*
 * Implements the weighted cue and the weighted model. A vmm_WgtCue keeps its cue through an
 * ebs_ObjectRef together with a double weight. A vmm_WgtModel keeps such entries in an
 * ebs_ObjectSSet under string keys. Reads build into locals, check the classes of what they got,
 * and only then commit. Accessors go through entry and heldCue, which raise ert_Error naming the
 * calling function when a position holds no weighted cue or that entry holds no cue.
 */
#include "vision/zendrik_legacy/vmm/WgtModel.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"

namespace {

constexpr int32 kWgtVersion = 100;

const ebs_ClassId& modelCueRow() { return evc_classIdArrG[1]; }
const ebs_ClassId& wgtCueRow() { return vmm_classIdArrG[3]; }
const ebs_ClassId& anyModelRow() { return vcv_classIdArrG[7]; }

}  // namespace

// ---------------------------------------------------------------------------
// vmm_WgtCue

vmm_WgtCue::vmm_WgtCue(const evc_Cue& cueA, double weightA) : weightE(weightA) { cue(cueA); }

ebs_Object& vmm_WgtCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vmm_WgtCue::operator=( const ebs_Object& objectA ) ");
}

// Any vmm_WgtCue or derived class compares equal, whatever its cue or weight.
bool vmm_WgtCue::operator==(const ebs_Object& objectA) const { return objectA.pid().is(pid()); }

const ebs_ClassId& vmm_WgtCue::pid() const { return wgtCueRow(); }

vmm_WgtCue& vmm_WgtCue::operator=(const vmm_WgtCue& cueA) {
  // Guards self-assignment before the reference is reassigned.
  if (this == &cueA) return *this;
  cueRefE = cueA.cueRefE;
  weightE = cueA.weightE;
  return *this;
}

const evc_Cue* vmm_WgtCue::cuePtr() const {
  // Null for an empty reference and also wherever ebs_objectAs does not yield an evc_Cue.
  return cueRefE.empty() ? nullptr : ebs_objectAs<evc_Cue>(*cueRefE.ptr(), modelCueRow());
}

void vmm_WgtCue::cue(const evc_Cue& cueA) { cueRefE = static_cast<const ebs_Object&>(cueA); }

esm_OutStream& vmm_WgtCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kWgtVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "cue ref = ", cueRefE);
  ebs_writeField(outA, "weight =  ", weightE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kWgtVersion);
  // Locals start from the current values, so text keys that are absent keep them and nothing is
  // changed before the class check.
  ebs_ObjectRef ref = cueRefE;
  double weight = weightE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "cue ref", ref);
      ebs_readBlockField(inA, "weight", weight);
    });
  } else {
    ref.read(inA);
    inA.read(weight);
  }
  // A referenced object that is not an evc_Cue is refused before anything is committed.
  if (!ref.empty() && !ref.ptr()->pid().is(modelCueRow())) {
    inA.parseError("esm_InStream& vmm_WgtCue::read( esm_InStream& inA ): cue ref '%s' is no "
                   "evc_Cue",
                   ref.ptr()->pid().name());
  }
  // Commit point: the checked reference and weight replace the old ones only here.
  cueRefE.swap(ref);
  weightE = weight;
  return inA;
}

// ---------------------------------------------------------------------------
// vmm_WgtModel

ebs_Object& vmm_WgtModel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vmm_WgtModel::operator=( const ebs_Object& objectA ) ");
}

vcv_Model& vmm_WgtModel::operator=(const vcv_Model& modelA) {
  operator=(static_cast<const ebs_Object&>(modelA));
  return *this;
}

vmm_WgtModel& vmm_WgtModel::operator=(const vmm_WgtModel& modelA) {
  if (this == &modelA) return *this;
  vcv_Model::operator=(modelA);
  wgtCueSetE = modelA.wgtCueSetE;
  return *this;
}

bool vmm_WgtModel::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(anyModelRow());
}

const ebs_ClassId& vmm_WgtModel::pid() const { return vmm_classIdArrG[4]; }

esm_OutStream& vmm_WgtModel::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kWgtVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "wgt cue set = ", wgtCueSetE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtModel::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kWgtVersion);
  ebs_ObjectSSet set;
  // Binary records always carry the set; in text, found becomes true only when the key appears.
  bool found = !inA.ascii();
  if (inA.ascii()) {
    // The field read is placed before || found so that it still runs once found is already true,
    // as with a repeated key.
    ebs_readBlock(inA, [&] { found = ebs_readBlockField(inA, "wgt cue set", set) || found; });
  } else {
    set.read(inA);
  }
  // A text record without the set leaves the model as it was.
  if (!found) return inA;
  for (int32 i = 0; i < set.size(); ++i) {
    const ebs_Object* held = set[i].ptr();
    // NULL entries pass; only an entry holding another class is refused.
    if (held != nullptr && !held->pid().is(wgtCueRow())) {
      inA.parseError("esm_InStream& vmm_WgtModel::read( esm_InStream& inA ): entry '%s' is a "
                     "'%s', not a vmm_WgtCue",
                     set.key(i).cStr(), held->pid().name());
    }
  }
  // Commit point: the set is assigned only after every entry passed the check.
  wgtCueSetE = set;
  return inA;
}

void vmm_WgtModel::free() { wgtCueSetE.free(); }

int32 vmm_WgtModel::size() const { return wgtCueSetE.size(); }

const vmm_WgtCue& vmm_WgtModel::entry(int32 indexA, const char* functionA) const {
  // The position is not checked here: callers check it first or loop over 0 ... size() - 1.
  const ebs_Object* held = wgtCueSetE[indexA].ptr();
  const vmm_WgtCue* weighted =
      held == nullptr ? nullptr : ebs_objectAs<vmm_WgtCue>(*held, wgtCueRow());
  // Covers both a NULL entry and one whose object ebs_objectAs does not treat as a vmm_WgtCue.
  if (weighted == nullptr) {
    throw ert_Error("%s:\n'%s' holds no weighted cue", functionA, wgtCueSetE.key(indexA).cStr());
  }
  return *weighted;
}

vmm_WgtCue& vmm_WgtModel::entry(int32 indexA, const char* functionA) {
  // The non-const form reuses the const check, so both forms raise the same errors.
  return const_cast<vmm_WgtCue&>(static_cast<const vmm_WgtModel*>(this)->entry(indexA, functionA));
}

const evc_Cue& vmm_WgtModel::heldCue(int32 indexA, const char* functionA) const {
  // Two checks in a row: the entry must be a weighted cue, and that cue must hold an evc_Cue.
  const evc_Cue* cue = entry(indexA, functionA).cuePtr();
  if (cue == nullptr) {
    throw ert_Error("%s:\n'%s' holds no cue", functionA, wgtCueSetE.key(indexA).cStr());
  }
  return *cue;
}

const ebs_String& vmm_WgtModel::key(int32 indexA) const {
  ebs_checkPosition(indexA, size(), "const ebs_String& vmm_WgtModel::key( int32 indexA ) const");
  return wgtCueSetE.key(indexA);
}

const evc_Cue& vmm_WgtModel::cueByIndex(int32 indexA) const {
  constexpr const char* kFunction = "const evc_Cue& vmm_WgtModel::cueByIndex( int32 indexA ) const";
  ebs_checkPosition(indexA, size(), kFunction);
  return heldCue(indexA, kFunction);
}

bool vmm_WgtModel::contains(const ebs_String& keyA) const {
  const int32 at = index(keyA);
  // A key whose entry is NULL or of another class counts as not contained even though index finds
  // it.
  return at >= 0 && wgtCueSetE[at].ptr() != nullptr &&
         wgtCueSetE[at].ptr()->pid().is(wgtCueRow());
}

int32 vmm_WgtModel::index(const ebs_String& keyA) const { return wgtCueSetE.index(keyA); }

const evc_Cue& vmm_WgtModel::cueByKey(const ebs_String& keyA) const {
  // An absent key raises the set's own error.
  wgtCueSetE.objectRef(keyA);
  return heldCue(index(keyA),
                 "const evc_Cue& vmm_WgtModel::cueByKey( const ebs_String& keyA ) const");
}

int32 vmm_WgtModel::removeByKey(const ebs_String& keyA) {
  // The position is taken before removal because the key is gone afterwards.
  const int32 at = index(keyA);
  wgtCueSetE.remove(keyA);
  return at;
}

void vmm_WgtModel::removeByIndex(int32 indexA) {
  if (indexA < 0 || indexA >= size()) return;
  // The key is copied because removal takes away the stored key that a reference would point at.
  const ebs_String key = wgtCueSetE.key(indexA);
  removeByKey(key);
}

void vmm_WgtModel::replace(const ebs_String& keyA, const evc_Cue& cueA) {
  // An absent key raises the set's own error.
  wgtCueSetE.objectRef(keyA);
  // Only the cue is replaced; the entry keeps its weight.
  entry(index(keyA), "void vmm_WgtModel::replace( const ebs_String& keyA, const evc_Cue& cueA )")
      .cue(cueA);
}

ets_DoubleVec vmm_WgtModel::wgtVec() const {
  ets_DoubleVec weights(size());
  for (int32 i = 0; i < size(); ++i) {
    // An entry without a weighted cue raises ert_Error here.
    weights[i] = entry(i, "ets_DoubleVec vmm_WgtModel::wgtVec() const").weight();
  }
  return weights;
}

void vmm_WgtModel::wgtVec(const ets_DoubleVec& vecA) {
  constexpr const char* kFunction = "void vmm_WgtModel::wgtVec( const ets_DoubleVec& vecA )";
  if (vecA.size() != size()) throw ert_Error("%s:\nsize mismatch", kFunction);
  // Every entry is checked before any weight is written, so a bad entry leaves all weights as they
  // were.
  for (int32 i = 0; i < size(); ++i) entry(i, kFunction);
  for (int32 i = 0; i < size(); ++i) entry(i, kFunction).weight(vecA[i]);
}

void vmm_WgtModel::set(const ebs_String& keyA, const evc_Cue& cueA, double weightA) {
  const vmm_WgtCue weighted(cueA, weightA);
  // The key's reference, either the one already in the set or a new one.
  ebs_ObjectRef& held = wgtCueSetE.set(keyA);
  // An existing weighted cue is overwritten in place; an empty reference, or one holding another
  // class, takes the new object.
  if (!held.empty() && held.ptr()->pid().is(wgtCueRow())) {
    *held.ptr() = weighted;
  } else {
    held = weighted;
  }
}
