/*
 * Implements vfr_SivCue's copying, its versioned record and its similarity. sim and simArr both
 * start in partner, which checks the other cue's class and id and yields how many parts the two
 * share. partSim then scores part i by the kind of this cue's first part: a nested cue's sim, a
 * float dot product or the compact product. sim weights and sums those scores and passes the sum
 * through evc_fastFermi with the stored center and factor, while simArr returns them unweighted.
 * Error texts embed the public signature held in kSim or kSimArr.
 */
#include "vision/zendrik_legacy/vfr/SivCue.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// Written by write and required by read through ebs_version; the test finds it in the text record
// as 1.00.
constexpr int32 kSivVersion = 100;
constexpr const char* kSim = "float vfr_SivCue::sim( const evc_Cue& cueA ) const";
constexpr const char* kSimArr =
    "void vfr_SivCue::simArr( const evc_Cue& cueA, ebs_FloatArr& arrA ) const";

// Class rows taken by fixed index from the class tables; pid and the part-kind checks compare
// against them.
const ebs_ClassId& sivCueRow() { return vfr_classIdArrG[0x06]; }
const ebs_ClassId& floatVecRow() { return ets_classIdArrG[0x14]; }
const ebs_ClassId& compactVecRow() { return ets_classIdArrG[0x26]; }

// kOtherPart covers null parts and parts whose row matches none of the three.
enum PartKind { kCuePart, kFloatPart, kCompactPart, kOtherPart };

// Tests the rows in this order with is(), so the first matching row decides the kind.
PartKind kindOf(const ebs_Object* objectA) {
  if (objectA == nullptr) return kOtherPart;
  const ebs_ClassId& row = objectA->pid();
  if (row.is(vfr_cueRow())) return kCuePart;
  if (row.is(floatVecRow())) return kFloatPart;
  if (row.is(compactVecRow())) return kCompactPart;
  return kOtherPart;
}

// Gives the expected kind for error text; kOtherPart never gets here because partSim returns
// before its checks.
const char* kindName(PartKind kindA) {
  switch (kindA) {
    case kCuePart:
      return "evc_Cue";
    case kFloatPart:
      return "ets_FloatVec";
    default:
      return "ets_CompactVec";
  }
}

}  // namespace

// Copies the evc_Cue base, then the fields through the vfr_SivCue assignment.
vfr_SivCue::vfr_SivCue(const vfr_SivCue& cueA) : ert_RefCounter(), evc_Cue(cueA) { *this = cueA; }

// Goes through the ebs_Object assignment, so objectA's class is checked by ebs_assignAs against
// this class's row.
vfr_SivCue::vfr_SivCue(const ebs_Object& objectA) : vfr_SivCue() { *this = objectA; }

ebs_Object& vfr_SivCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sivCueRow(),
                      "ebs_Object& vfr_SivCue::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object overload so a plain evc_Cue gets the same class check.
evc_Cue& vfr_SivCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

// Copies every stored field; a new field must be added here as well as to write and read.
vfr_SivCue& vfr_SivCue::operator=(const vfr_SivCue& cueA) {
  if (this == &cueA) return *this;
  idE = cueA.idE;
  vecArrE = cueA.vecArrE;
  thrArrE = cueA.thrArrE;
  wgtArrE = cueA.wgtArrE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  statusArrE = cueA.statusArrE;
  return *this;
}

const ebs_ClassId& vfr_SivCue::pid() const { return sivCueRow(); }

// The field order here is the record layout; read expects the same labels in the same order.
esm_OutStream& vfr_SivCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSivVersion, true);
  ebs_writeField(outA, "id =      ", idE);
  ebs_writeField(outA, "vec arr = ", vecArrE);
  ebs_writeField(outA, "thr arr = ", thrArrE);
  ebs_writeField(outA, "wgt arr = ", wgtArrE);
  ebs_writeField(outA, "fermi center = ", fermiCenterE);
  ebs_writeField(outA, "fermi factor = ", fermiFactorE);
  ebs_writeField(outA, "status arr = ", statusArrE);
  return outA;
}

// Fields go into a fresh cue and reach *this only after the last one is read, so *this is never
// left holding part of a record.
esm_InStream& vfr_SivCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSivVersion, true);
  vfr_SivCue in;
  ebs_readField(inA, "id =", in.idE);
  ebs_readField(inA, "vec arr =", in.vecArrE);
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "wgt arr =", in.wgtArrE);
  ebs_readField(inA, "fermi center =", in.fermiCenterE);
  ebs_readField(inA, "fermi factor =", in.fermiFactorE);
  ebs_readField(inA, "status arr =", in.statusArrE);
  *this = in;
  return inA;
}

const vfr_SivCue& vfr_SivCue::partner(const evc_Cue& cueA, const char* functionA,
                                      int32& partsA) const {
  // Null when cueA's row is not vfr_SivCue's; that becomes the incorrect-cueA error.
  const vfr_SivCue* other = ebs_objectAs<vfr_SivCue>(cueA, sivCueRow());
  if (other == nullptr) {
    throw ert_Error("%s:\nincorrect cueA (%s); must be %s", functionA, cueA.pid().name(),
                    "vfr_SivCue");
  }
  // Cues of different ids are never compared.
  if (other->idE != idE) throw ert_Error("%s:\ncue id mismatch", functionA);
  // The smaller of the two part counts: 5 parts against 2 gives 2, so extra parts on either side
  // are ignored.
  partsA = vecArrE.size() < other->vecArrE.size() ? vecArrE.size() : other->vecArrE.size();
  return *other;
}

// Part i's similarity; both parts must be of the kind of this cue's first
// part, and a float part of the other cue at least as long as this cue's.
float vfr_SivCue::partSim(const vfr_SivCue& otherA, int32 partA, const char* functionA) const {
  // Only called with partA below the shared count, so vecArrE[0] exists. A first part of no known
  // kind, or a null one, scores 0 without the other parts being checked.
  const PartKind kind = kindOf(vecArrE[0].ptr());
  if (kind == kOtherPart) return 0.0f;
  const ebs_Object* own = vecArrE[partA].ptr();
  const ebs_Object* other = otherA.vecArrE[partA].ptr();
  // Both parts must be of the first part's kind; the error names which cue broke the rule.
  for (const ebs_Object* part : {own, other}) {
    if (kindOf(part) != kind) {
      throw ert_Error("%s:\npart %i of %s is a '%s', not a %s", functionA, partA,
                      part == own ? "this cue" : "cueA",
                      part == nullptr ? "NULL" : part->pid().name(), kindName(kind));
    }
  }
  switch (kind) {
    case kCuePart:
      // A nested cue part uses its own sim.
      return dynamic_cast<const evc_Cue&>(*own).sim(dynamic_cast<const evc_Cue&>(*other));
    case kFloatPart: {
      const auto& a = dynamic_cast<const ets_FloatVec&>(*own);
      const auto& b = dynamic_cast<const ets_FloatVec&>(*other);
      // The dot runs over this part's length, so the other part may be longer but not shorter: 1
      // value against 2 raises.
      if (b.size() < a.size()) {
        throw ert_Error("%s:\npart %i of cueA holds %i values, fewer than %i", functionA, partA,
                        b.size(), a.size());
      }
      return ebs_dotProduct_uSSE(a.arrPtr(), b.arrPtr(), a.size());
    }
    default:
      // Compact parts use ets_CompactVec's operator*.
      return dynamic_cast<const ets_CompactVec&>(*own) *
             dynamic_cast<const ets_CompactVec&>(*other);
  }
}

float vfr_SivCue::sim(const evc_Cue& cueA) const {
  int32 parts = 0;
  const vfr_SivCue& other = partner(cueA, kSim, parts);
  // No shared parts returns 0 before the weight check, so an empty cue needs no weights.
  if (parts == 0) return 0.0f;
  // Only the first parts weights are used; extra weights are ignored.
  if (wgtArrE.size() < parts) {
    throw ert_Error("%s:\nwgtArrE holds %i weights for %i parts", kSim, wgtArrE.size(), parts);
  }
  float sum = 0.0f;
  // Example from the tests: part similarities 0.5 and 0.25 with weights 1 sum to 0.75, and with
  // center 0.5 and factor 4 the result is evc_fastFermi(1).
  for (int32 i = 0; i < parts; ++i) sum += partSim(other, i, kSim) * wgtArrE[i];
  return evc_fastFermi((sum - fermiCenterE) * fermiFactorE);
}

void vfr_SivCue::simArr(const evc_Cue& cueA, ebs_FloatArr& arrA) const {
  int32 parts = 0;
  const vfr_SivCue& other = partner(cueA, kSimArr, parts);
  // Filled in a local so arrA keeps its old contents if a partSim check raises; with no shared
  // parts arrA ends up empty.
  ebs_FloatArr values;
  values.size(parts, false);
  for (int32 i = 0; i < parts; ++i) values[i] = partSim(other, i, kSimArr);
  arrA = values;
}
