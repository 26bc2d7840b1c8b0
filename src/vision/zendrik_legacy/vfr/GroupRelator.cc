/*
 * Implements group cues, which hold an array of member cues, and a relator that compares cues
 * where either side may be such a group. The relator's sim unpacks one group level per call. It
 * recurses on each member against the other side, so groups on both sides, or nested groups, are
 * unrolled until two leaves meet. Leaves go to the sub relator, or to the first cue's own sim, and
 * combine reduces the per-member results by the sim type. Both reads parse into temporaries and
 * assign only after their checks.
 */
#include "vision/zendrik_legacy/vfr/GroupRelator.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// The version written in each record header; in text records these appear as 1.00 and 1.01, and
// the relator's read branches on lower versions.
constexpr int32 kGroupCueVersion = 100;
constexpr int32 kGroupRelatorVersion = 101;
// Prefix of the error sim throws when negative similarity handling is asked of a sim type that
// combine does not handle that way.
constexpr const char* kGroupSim =
    "float vfr_GroupRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";

// Null when the cue is not a group cue; sim relies on this to tell groups from leaves.
const vfr_GroupCue* asGroup(const evc_Cue& cueA) {
  return ebs_objectAs<vfr_GroupCue>(cueA, vfr_groupCueRow());
}

}  // namespace

// ---------------------------------------------------------------------------
// vfr_GroupCue

vfr_GroupCue::vfr_GroupCue(const vfr_GroupCue& cueA)
    : ert_RefCounter(), evc_CueCollection(cueA) {
  *this = cueA;
}

// Starts empty and then goes through the class-checked assignment, so a non-group object throws.
vfr_GroupCue::vfr_GroupCue(const ebs_Object& objectA) : vfr_GroupCue() { *this = objectA; }

// ebs_assignAs checks the object's class against the group cue row. On a mismatch it throws an
// ert_Error with this signature and both class names.
ebs_Object& vfr_GroupCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfr_groupCueRow(),
                      "ebs_Object& vfr_GroupCue::operator=( const ebs_Object& objectA ) ");
}

// Cue and collection assignment route through the ebs_Object overload, so the same class check
// applies.
evc_Cue& vfr_GroupCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

evc_CueCollection& vfr_GroupCue::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

vfr_GroupCue& vfr_GroupCue::operator=(const vfr_GroupCue& cueA) {
  if (this != &cueA) arrE = cueA.arrE;
  return *this;
}

const ebs_ClassId& vfr_GroupCue::pid() const { return vfr_groupCueRow(); }

// Base object fields, then the version header, then the member array; read expects exactly this
// order.
esm_OutStream& vfr_GroupCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGroupCueVersion, true);
  ebs_writeField(outA, "cue arr = ", arrE);
  return outA;
}

esm_InStream& vfr_GroupCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kGroupCueVersion, true);
  // Parsed into a local array, so a record with a null or non-cue member does not reach arrE.
  ebs_ObjectArr arr;
  ebs_readField(inA, "cue arr =", arr);
  for (int32 i = 0; i < arr.size(); ++i) {
    const ebs_Object* object = arr[i].ptr();
    if (object == nullptr || ebs_objectAs<evc_Cue>(*object, vfr_cueRow()) == nullptr) {
      inA.parseError("esm_InStream& vfr_GroupCue::read( esm_InStream& inA ): member %i holds no "
                     "cue",
                     i);
    }
  }
  arrE = arr;
  return inA;
}

void vfr_GroupCue::free() { arrE.free(); }

// Throws instead of returning a bad reference when a member is not a cue, naming the member's
// class.
const evc_Cue& vfr_GroupCue::cue(int32 indexA) const {
  const evc_Cue* cue = ebs_objectAs<evc_Cue>(arrE.object(indexA), vfr_cueRow());
  if (cue == nullptr) {
    throw ert_Error("const evc_Cue& vfr_GroupCue::cue( int32 indexA ) const: member %i holds a "
                    "'%s', not a cue",
                    indexA, arrE.object(indexA).pid().name());
  }
  return *cue;
}

// best starts at 0, so empty, all-negative or all-zero comparisons give 0. Against a plain cue
// each member is compared once; against a group every member pair is, e.g. 2 and 3 members give 6
// sims. Whether the other cue is a group is decided once, before the loop.
float vfr_GroupCue::sim(const evc_Cue& cueA) const {
  float best = 0.0f;
  const vfr_GroupCue* other = asGroup(cueA);
  for (int32 i = 0; i < size(); ++i) {
    if (other == nullptr) {
      best = std::fmax(best, cue(i).sim(cueA));
      continue;
    }
    for (int32 j = 0; j < other->size(); ++j) best = std::fmax(best, cue(i).sim(other->cue(j)));
  }
  return best;
}

// ---------------------------------------------------------------------------
// vfr_GroupRelator

vfr_GroupRelator::vfr_GroupRelator(const vfr_GroupRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA) {
  *this = relatorA;
}

vfr_GroupRelator::vfr_GroupRelator(const ebs_Object& objectA) : vfr_GroupRelator() {
  *this = objectA;
}

ebs_Object& vfr_GroupRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfr_groupRelatorRow(),
                      "ebs_Object& vfr_GroupRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_GroupRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_GroupRelator& vfr_GroupRelator::operator=(const vfr_GroupRelator& relatorA) {
  if (this == &relatorA) return *this;
  simTypeE = relatorA.simTypeE;
  negSimHandlingE = relatorA.negSimHandlingE;
  subRelatorE = relatorA.subRelatorE;
  return *this;
}

const ebs_ClassId& vfr_GroupRelator::pid() const { return vfr_groupRelatorRow(); }

// Text records write the sim type by name through operator<<, binary records as a raw int32; read
// mirrors both forms.
esm_OutStream& vfr_GroupRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGroupRelatorVersion, true);
  if (outA.ascii()) {
    outA.write("sim type = ");
    outA << simTypeE;
    outA.write('\n');
  } else {
    outA.write(static_cast<int32>(simTypeE));
  }
  ebs_writeField(outA, "neg sim handling = ", negSimHandlingE);
  ebs_writeField(outA, "sub relator = ", subRelatorE);
  return outA;
}

esm_InStream& vfr_GroupRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The record's own version, used below to decide which optional fields are present.
  const int32 version = ebs_version(inA, pid(), kGroupRelatorVersion, true);
  // All fields go into this copy first: fields an old record lacks keep the current values, and a
  // refused sub relator leaves this object unchanged.
  vfr_GroupRelator in(*this);
  if (inA.ascii()) {
    inA.check("sim type =");
    inA >> in.simTypeE;
  } else {
    int32 type = 0;
    inA.read(type);
    // No range check: an unknown value is kept, and combine then returns 0 for groups.
    in.simTypeE = static_cast<vfr_GroupSimType>(type);
  }
  if (version >= 101) {
    ebs_readField(inA, "neg sim handling =", in.negSimHandlingE);
  } else if (version == 100) {
    int32 subDim = 0;
    ebs_readField(inA, "sub dim =", subDim);
  }
  ebs_readField(inA, "sub relator =", in.subRelatorE);
  // An empty reference is allowed and makes leaves use their own sim.
  if (!in.subRelatorE.empty() && !in.subRelatorE.ptr()->pid().is(vfr_relatorRow())) {
    inA.parseError("esm_InStream& vfr_GroupRelator::read( esm_InStream& inA ): sub relator '%s' "
                   "is no evc_Relator",
                   in.subRelatorE.ptr()->pid().name());
  }
  *this = in;
  return inA;
}

// cue2A is tested only when cue1A is no group. With two groups, each member of cue1A is first
// reduced over cue2A's members, then those results are reduced. E.g. with AVG and rows {0.1, 0.5,
// -0.3} and {0.2, 0.9, 0.4}, the rows give 0.1 and 0.5, then 0.3.
float vfr_GroupRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfr_GroupCue* group1 = asGroup(cue1A);
  const vfr_GroupCue* group2 = group1 == nullptr ? asGroup(cue2A) : nullptr;
  if (group1 == nullptr && group2 == nullptr) {
    if (subRelatorE.empty()) return cue1A.sim(cue2A);
    // Leaf pair: the sub relator is cast to evc_Relator, which the setter's parameter type and
    // read's check ensure it is.
    return dynamic_cast<const evc_Relator&>(*subRelatorE.ptr()).sim(cue1A, cue2A);
  }
  // Refused at every group level before any member is compared. AVG and MAX accept the flag, and
  // an unknown type passes on to combine.
  if (negSimHandlingE) {
    const char* name = nullptr;
    if (simTypeE == vfr_GS_RMS) name = "vfr_GS_RMS";
    if (simTypeE == vfr_GS_RMC) name = "vfr_GS_RMC";
    if (simTypeE == vfr_GS_MED) name = "vfr_GS_MED";
    if (name != nullptr) {
      throw ert_Error("%s:\n neg sim handling not implemented for %s", kGroupSim, name);
    }
  }
  ebs_FloatArr sims;
  if (group1 != nullptr) {
    for (int32 k = 0; k < group1->size(); ++k) sims.add(sim(group1->cue(k), cue2A));
  } else {
    for (int32 k = 0; k < group2->size(); ++k) sims.add(sim(cue1A, group2->cue(k)));
  }
  return combine(sims);
}

// Reduces the per-member similarities to one value according to simTypeE.
float vfr_GroupRelator::combine(const ebs_FloatArr& simsA) const {
  const int32 n = simsA.size();
  switch (simTypeE) {
    case vfr_GS_AVG: {
      float sum = 0.0f;
      int32 count = 0;
      for (int32 k = 0; k < n; ++k) {
        // With the flag, negatives are left out of both sum and count: {0.8, -0.2, -0.9} gives
        // 0.8, while only negatives or no values give -1.
        if (negSimHandlingE && simsA[k] < 0.0f) continue;
        sum += simsA[k];
        ++count;
      }
      if (negSimHandlingE) return count == 0 ? -1.0f : sum / static_cast<float>(count);
      // Without the flag, negatives stay in the divisor and a non-positive sum clamps to 0: {0.8,
      // -0.2, -0.9} sums to -0.3 and gives 0.
      return n == 0 || sum <= 0.0f ? 0.0f : sum / static_cast<float>(n);
    }
    case vfr_GS_RMS: {
      float sum = 0.0f;
      // Squaring drops signs, so a negative member raises the result just as a positive one of the
      // same size does.
      for (int32 k = 0; k < n; ++k) sum += simsA[k] * simsA[k];
      return n == 0 || sum <= 0.0f ? 0.0f : std::sqrt(sum / static_cast<float>(n));
    }
    case vfr_GS_RMC: {
      float sum = 0.0f;
      for (int32 k = 0; k < n; ++k) {
        // Cubes keep their sign: {-0.5, 0.2} sums to -0.125 + 0.008 = -0.117 and returns 0.
        const double s = simsA[k];
        sum = static_cast<float>(sum + s * s * s);
      }
      if (n == 0 || sum <= 0.0f) return 0.0f;
      return static_cast<float>(std::pow(static_cast<double>(sum) / n, 0.3333));
    }
    case vfr_GS_MAX: {
      if (n == 0) return 0.0f;
      // Unlike the other types, a non-empty result can be negative: {-0.4, -0.3} gives -0.3.
      float best = -FLT_MAX;
      for (int32 k = 0; k < n; ++k) best = simsA[k] > best ? simsA[k] : best;
      return best;
    }
    case vfr_GS_MED:
      // Empty arrays go to percentile as they are; the tests expect {0.1, 0.4, 0.3, 0.2} to give
      // 0.3.
      return simsA.percentile(0.5f);
    default:
      // Unknown sim types, such as a value read from a binary record, give 0.
      return 0.0f;
  }
}
