/*
 * Implements the float cue's assignment, its versioned record and its comparisons. sim and vec
 * first pass the other cue through comparable, which accepts only a float cue with the same format
 * id. sim then maps a dot product through the averaged logistic parameters, and vec multiplies the
 * components pairwise. read accepts records of versions 1.00 to 1.02 and reads only the fields
 * each version holds.
 */
#include "vision/zendrik_legacy/evc/FloatCue.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"

namespace {

const ebs_ClassId& floatCueRow() { return evc_classIdArrG[15]; }

constexpr int32 kFloatCueVersion = 102;

}  // namespace

// The base copy runs first, then the float-cue assignment copies all four fields: vector, format
// id, centre and factor.
evc_FloatCue::evc_FloatCue(const evc_FloatCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

// Delegates to the default constructor so every field has its default (format 0, centre 0, factor
// 20) before objectA is assigned.
evc_FloatCue::evc_FloatCue(const ebs_Object& objectA) : evc_FloatCue() { *this = objectA; }

ebs_Object& evc_FloatCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, floatCueRow(),
                      "ebs_Object& evc_FloatCue::operator=( const ebs_Object& objectA ) ");
}

// Goes through the ebs_Object overload so that the class check in ebs_assignAs applies to a
// general cue as well.
evc_Cue& evc_FloatCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

evc_FloatCue& evc_FloatCue::operator=(const evc_FloatCue& cueA) {
  vecE = cueA.vecE;
  formatIdE = cueA.formatIdE;
  fermiCenterE = cueA.fermiCenterE;
  fermiFactorE = cueA.fermiFactorE;
  return *this;
}

const ebs_ClassId& evc_FloatCue::pid() const { return floatCueRow(); }

esm_OutStream& evc_FloatCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFloatCueVersion, true);
  bool text = outA.ascii();
  if (text) outA.write("vec = ");
  vecE.write(outA);
  if (text) outA.write("\nformat id = ");
  outA.write(formatIdE);
  if (text) outA.write("\nfermi center = ");
  outA.write(fermiCenterE);
  if (text) outA.write("\nfermi factor = ");
  outA.write(fermiFactorE);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& evc_FloatCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version read back selects which fields follow. A 1.00 record leaves the format id, centre
  // and factor as they were, and a 1.01 record leaves the centre and factor.
  int32 version = ebs_version(inA, pid(), kFloatCueVersion, true);
  bool text = inA.ascii();
  if (text) inA.check("vec =");
  vecE.read(inA);
  if (version >= 101) {
    if (text) inA.check("format id =");
    inA.read(formatIdE);
  }
  if (version >= 102) {
    if (text) inA.check("fermi center =");
    inA.read(fermiCenterE);
    if (text) inA.check("fermi factor =");
    inA.read(fermiFactorE);
  }
  return inA;
}

void evc_FloatCue::free() { vecE.free(); }

// Both checks run before any comparison, so a float cue with a different format id is refused even
// when its vector length matches.
const evc_FloatCue& evc_FloatCue::comparable(const evc_Cue& cueA, const char* functionA) const {
  const evc_FloatCue* other = ebs_objectAs<evc_FloatCue>(cueA, floatCueRow());
  if (other == nullptr) throw ert_Error("%s:\ncannot compare with %s", functionA, cueA.pid().name());
  if (other->formatIdE != formatIdE) throw ert_Error("%s:\nCues have incompatible formats", functionA);
  return *other;
}

float evc_FloatCue::sim(const evc_Cue& cueA) const {
  const evc_FloatCue& other = comparable(cueA, "float evc_FloatCue::sim( const evc_Cue& cueA ) const");
  // Each side brings its own logistic parameters and the mean of the two is used: centres 0 and 1
  // give 0.5, and factors 20 and 10 give 15.
  float center = (fermiCenterE + other.fermiCenterE) * 0.5f;
  float factor = (fermiFactorE + other.fermiFactorE) * 0.5f;
  const ets_FloatVec& a = vecE;
  const ets_FloatVec& b = other.vecE;
  float d;
  if (a.size() == b.size()) {
    d = ebs_dotProduct_uSSE(a.arrPtr(), b.arrPtr(), a.size());
  } else {
    // For unequal lengths only the overlap counts. It is normalised by the norm of the longer
    // vector's overlapping part: a = (3, 4, 5) and b = (1, 2) give q = 9 + 16 = 25, p = 3 + 8 =
    // 11, d = 11 / 5 = 2.2.
    const ets_FloatVec& longer = a.size() > b.size() ? a : b;
    const ets_FloatVec& shorter = a.size() > b.size() ? b : a;
    int32 n = shorter.size();
    if (n == 0) return 0.0f;
    float q = 0.0f;
    float p = 0.0f;
    for (int32 i = 0; i < n; ++i) {
      q += longer[i] * longer[i];
      p += shorter[i] * longer[i];
    }
    // The negated test also returns 0 when q is NaN, not only when it is zero.
    if (!(q > 0.0f)) return 0.0f;
    d = p / std::sqrt(q);
  }
  return evc_fastFermi((d - center) * factor);
}

void evc_FloatCue::vec(const evc_Cue& cueA, ets_FloatVec& vecA) const {
  const evc_FloatCue& other = comparable(
      cueA, "void evc_FloatCue::vec( const evc_Cue& cueA, ets_FloatVec& vecA ) const");
  // The output takes the shorter length, so an empty vector on either side gives an empty result.
  int32 n = vecE.size() < other.vecE.size() ? vecE.size() : other.vecE.size();
  vecA.size(n, false);
  for (int32 i = 0; i < n; ++i) vecA[i] = vecE[i] * other.vecE[i];
}
