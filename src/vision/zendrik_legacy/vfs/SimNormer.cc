/*
 * Implements the similarity normers declared in SimNormer.h. Assignment from a generic object goes
 * through a class check first, so a normer only ever takes the state of its own class. The plain
 * and factor templates share one frame per group and tell their kinds apart by the template
 * parameter. vfs_SimNormerArr and vfs_WindowSimNormer hold other normers by reference and reach
 * them through vfs_heldNormer, which turns an empty or foreign reference into ert_Error. Every
 * record starts with a short header carrying kNormerVersion, followed by the fields in declaration
 * order.
 */
#include "vision/zendrik_legacy/vfs/SimNormer.h"

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

namespace {

// Record version, written as 1.00. The tests show a record marked 1.01 being refused as newer.
constexpr int32 kNormerVersion = 100;

// Row 0x11 of the module's class table is the abstract normer. It serves both as that class's pid
// and as the family that every normer must belong to.
const ebs_ClassId& normerRow() { return vfs_classIdArrG[0x11]; }

// "ebs_Object& <class>::operator=( const ebs_Object& objectA ) ".
std::string normerAssignText(const ebs_ClassId& rowA) {
  // Produces the function prefix that appears in the "cannot convert" error text.
  return std::string("ebs_Object& ") + rowA.name() + "::operator=( const ebs_Object& objectA ) ";
}

// Every x becomes (x + (1 - m)) * 0.5.
void centre(ebs_FloatArr& arrA, float meanA) {
  // Worked example: with mean 0.4, 0.2 becomes (0.2 + 0.6) · 0.5 = 0.4, so values at the mean land
  // on 0.5.
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] = (arrA[i] + (1.0f - meanA)) * 0.5f;
}

void scale(ebs_FloatArr& arrA, float factorA) {
  for (int32 i = 0; i < arrA.size(); ++i) arrA[i] *= factorA;
}

}  // namespace

// ---------------------------------------------------------------------------
// vfs_SimNormer

ebs_Object& vfs_SimNormer::operator=(const ebs_Object& objectA) {
  // Yields null unless objectA belongs to the normer family.
  const vfs_SimNormer* normer = ebs_objectAs<vfs_SimNormer>(objectA, normerRow());
  if (normer == nullptr) {
    // Raises ert_Error naming both classes, so the null pointer is never dereferenced.
    ebs_refuseConversion(normerAssignText(pid()).c_str(), objectA.pid(), pid());
  }
  // Virtual typed assignment, so the most derived class decides what is copied and whether
  // objectA's exact class is acceptable.
  return operator=(*normer);
}

bool vfs_SimNormer::operator==(const ebs_Object& objectA) const {
  // A family test rather than a field comparison, so an L1 normer equals a window normer.
  return objectA.pid().is(normerRow());
}

const ebs_ClassId& vfs_SimNormer::pid() const { return normerRow(); }

// The interface has no fields to copy.
vfs_SimNormer& vfs_SimNormer::operator=(const vfs_SimNormer&) { return *this; }

const vfs_SimNormer& vfs_heldNormer(const ebs_ObjectRef& refA, const char* functionA) {
  // An empty reference is treated like a foreign object and reported as 'NULL'.
  const vfs_SimNormer* normer =
      refA.empty() ? nullptr : ebs_objectAs<vfs_SimNormer>(*refA.ptr(), normerRow());
  if (normer == nullptr) {
    throw ert_Error("%s:\nheld object '%s' is not a vfs_SimNormer", functionA,
                    refA.empty() ? "NULL" : refA.ptr()->pid().name());
  }
  return *normer;
}

// ---------------------------------------------------------------------------
// vfs_PlainSimNormer: average, dummy and best quarter

template <vfs_PlainSimNormerKind KindA>
ebs_Object& vfs_PlainSimNormer<KindA>::operator=(const ebs_Object& objectA) {
  // Accepts only objects of this exact class. The tests show an L2 normer refused by an L1 normer
  // with "cannot convert".
  return ebs_assignOwn(*this, objectA);
}

template <vfs_PlainSimNormerKind KindA>
vfs_SimNormer& vfs_PlainSimNormer<KindA>::operator=(const vfs_SimNormer& normerA) {
  // Routes the family-typed assignment through the object form, so the exact-class check still
  // applies.
  operator=(static_cast<const ebs_Object&>(normerA));
  return *this;
}

template <vfs_PlainSimNormerKind KindA>
const ebs_ClassId& vfs_PlainSimNormer<KindA>::pid() const {
  // KindA is a compile-time constant, so each instantiation returns one fixed row; the default
  // branch is the best-quarter kind.
  switch (KindA) {
    case vfs_AVG_NORMER:
      return vfs_classIdArrG[0x12];
    case vfs_DUMMY_NORMER:
      return vfs_classIdArrG[0x15];
    default:
      return vfs_classIdArrG[0x16];
  }
}

template <vfs_PlainSimNormerKind KindA>
esm_OutStream& vfs_PlainSimNormer<KindA>::write(esm_OutStream& outA) const {
  // These normers have no fields, so the record is the header alone.
  ebs_writeShortHeader(outA, *this, kNormerVersion);
  return outA;
}

template <vfs_PlainSimNormerKind KindA>
esm_InStream& vfs_PlainSimNormer<KindA>::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kNormerVersion);
  return inA;
}

template <vfs_PlainSimNormerKind KindA>
void vfs_PlainSimNormer<KindA>::normalize(ebs_FloatArr& simArrA) const {
  if (KindA == vfs_AVG_NORMER) {
    // On an empty array mean() logs a warning, and centre then has nothing to change.
    centre(simArrA, simArrA.mean());
  } else if (KindA == vfs_MAXQ_NORMER) {
    // size / 4 by shift. Fewer than four scores give 0 and leave the array unchanged.
    const int32 quarter = simArrA.size() >> 2;
    if (quarter == 0) return;
    // Indices sorted by descending score, so the first quarter of them are the best scores.
    // Example: for scores 1 to 8, quarter 2 sums 8 + 7 and centres on mean 7.5.
    ebs_IntArr order = simArrA.indexArrSorted(ebs_DESCENDING);
    float sum = 0.0f;
    for (int32 i = 0; i < quarter; ++i) sum += simArrA[order[i]];
    centre(simArrA, sum / static_cast<float>(quarter));
  }
}

// Explicit instantiations that match the extern template declarations in the header.
template class vfs_PlainSimNormer<vfs_AVG_NORMER>;
template class vfs_PlainSimNormer<vfs_DUMMY_NORMER>;
template class vfs_PlainSimNormer<vfs_MAXQ_NORMER>;

// ---------------------------------------------------------------------------
// vfs_FactorSimNormer: L1, L2 and standard deviation

template <vfs_FactorSimNormerKind KindA>
ebs_Object& vfs_FactorSimNormer<KindA>::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

template <vfs_FactorSimNormerKind KindA>
vfs_SimNormer& vfs_FactorSimNormer<KindA>::operator=(const vfs_SimNormer& normerA) {
  operator=(static_cast<const ebs_Object&>(normerA));
  return *this;
}

template <vfs_FactorSimNormerKind KindA>
const ebs_ClassId& vfs_FactorSimNormer<KindA>::pid() const {
  switch (KindA) {
    case vfs_L1_NORMER:
      return vfs_classIdArrG[0x13];
    case vfs_L2_NORMER:
      return vfs_classIdArrG[0x14];
    default:
      return vfs_classIdArrG[0x17];
  }
}

template <vfs_FactorSimNormerKind KindA>
esm_OutStream& vfs_FactorSimNormer<KindA>::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kNormerVersion);
  ebs_writeField(outA, "factor = ", factorE);
  return outA;
}

template <vfs_FactorSimNormerKind KindA>
esm_InStream& vfs_FactorSimNormer<KindA>::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kNormerVersion);
  ebs_readField(inA, "factor =", factorE);
  return inA;
}

template <vfs_FactorSimNormerKind KindA>
void vfs_FactorSimNormer<KindA>::normalize(ebs_FloatArr& simArrA) const {
  const int32 n = simArrA.size();
  // Returns before computing count, so an empty array is never divided by zero.
  if (n == 0) return;
  const float count = static_cast<float>(n);
  if (KindA == vfs_L1_NORMER) {
    float s = 0.0f;
    for (int32 i = 0; i < n; ++i) s += std::fabs(simArrA[i]);
    // Makes the mean absolute value equal to the factor. An all-zero array has s = 0 and is left
    // as it is.
    if (s > 0) scale(simArrA, (count * factorE) / s);
  } else if (KindA == vfs_L2_NORMER) {
    float q = 0.0f;
    for (int32 i = 0; i < n; ++i) q += simArrA[i] * simArrA[i];
    // Makes the root mean square equal to the factor. Example: (3, 4) has q = 25, so the scale is
    // sqrt(2 / 25)·0.25 ≈ 0.0707, giving about (0.212, 0.283).
    if (q > 0) scale(simArrA, sqrtf(count / q) * factorE);
  } else {
    float a = 0.0f;
    float b = 0.0f;
    for (int32 i = 0; i < n; ++i) {
      a += simArrA[i];
      b += simArrA[i] * simArrA[i];
    }
    float mean = a / count;
    // Variance as E[x²] - m². Example: (1, 3) gives 5 - 4 = 1, so factor 0.1 scales the scores to
    // (0.1, 0.3).
    float variance = b / count - mean * mean;
    // Constant scores have zero variance and are scaled by 1, which leaves them unchanged.
    scale(simArrA, variance > 0 ? factorE / sqrtf(variance) : 1.0f);
  }
}

template class vfs_FactorSimNormer<vfs_L1_NORMER>;
template class vfs_FactorSimNormer<vfs_L2_NORMER>;
template class vfs_FactorSimNormer<vfs_STDDEV_NORMER>;

// ---------------------------------------------------------------------------
// vfs_SimNormerArr

vfs_SimNormerArr& vfs_SimNormerArr::operator=(const vfs_SimNormerArr& normerA) {
  vfs_SimNormer::operator=(normerA);
  // Assigns the reference array; the header states that this clones the other array's normers.
  arrE = normerA.arrE;
  return *this;
}

ebs_Object& vfs_SimNormerArr::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

vfs_SimNormer& vfs_SimNormerArr::operator=(const vfs_SimNormer& normerA) {
  operator=(static_cast<const ebs_Object&>(normerA));
  return *this;
}

const ebs_ClassId& vfs_SimNormerArr::pid() const { return vfs_classIdArrG[0x18]; }

esm_OutStream& vfs_SimNormerArr::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kNormerVersion);
  ebs_writeField(outA, "arr = ", arrE);
  return outA;
}

esm_InStream& vfs_SimNormerArr::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kNormerVersion);
  ebs_readField(inA, "arr =", arrE);
  return inA;
}

void vfs_SimNormerArr::normalize(ebs_FloatArr& simArrA) const {
  const char* function = "void vfs_SimNormerArr::normalize( ebs_FloatArr& simArrA ) const";
  // A validation pass over every element first, so a bad element raises before any normer has
  // changed the scores.
  for (int32 i = 0; i < arrE.size(); ++i) vfs_heldNormer(arrE[i], function);
  // Normers run in array order, each one on the previous normer's output.
  for (int32 i = 0; i < arrE.size(); ++i) vfs_heldNormer(arrE[i], function).normalize(simArrA);
}

void vfs_SimNormerArr::add(const vfs_SimNormer& normerA) {
  // The cast selects the generic object assignment of the new slot, which the header describes as
  // appending a clone.
  arrE.add() = static_cast<const ebs_Object&>(normerA);
}

// ---------------------------------------------------------------------------
// vfs_WindowSimNormer

vfs_WindowSimNormer::vfs_WindowSimNormer(float minSimA, float maxSimA, const vfs_SimNormer& normerA)
    : minSimE(minSimA), maxSimE(maxSimA) {
  simNormerE = static_cast<const ebs_Object&>(normerA);
}

vfs_WindowSimNormer& vfs_WindowSimNormer::operator=(const vfs_WindowSimNormer& normerA) {
  vfs_SimNormer::operator=(normerA);
  minSimE = normerA.minSimE;
  maxSimE = normerA.maxSimE;
  simNormerE = normerA.simNormerE;
  return *this;
}

ebs_Object& vfs_WindowSimNormer::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

vfs_SimNormer& vfs_WindowSimNormer::operator=(const vfs_SimNormer& normerA) {
  operator=(static_cast<const ebs_Object&>(normerA));
  return *this;
}

const ebs_ClassId& vfs_WindowSimNormer::pid() const { return vfs_classIdArrG[0x19]; }

esm_OutStream& vfs_WindowSimNormer::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kNormerVersion);
  ebs_writeField(outA, "min sim = ", minSimE);
  ebs_writeField(outA, "max sim = ", maxSimE);
  ebs_writeField(outA, "sim normer = ", simNormerE);
  return outA;
}

esm_InStream& vfs_WindowSimNormer::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kNormerVersion);
  ebs_readField(inA, "min sim =", minSimE);
  ebs_readField(inA, "max sim =", maxSimE);
  ebs_readField(inA, "sim normer =", simNormerE);
  return inA;
}

void vfs_WindowSimNormer::normalize(ebs_FloatArr& simArrA) const {
  // Without a held normer the scores stay as they are.
  if (simNormerE.empty()) return;
  const vfs_SimNormer& inner = vfs_heldNormer(
      simNormerE, "void vfs_WindowSimNormer::normalize( ebs_FloatArr& simArrA ) const");
  // The window is mapped to [0, 1) on the way in, and the same width maps it back on the way out.
  const float width = maxSimE - minSimE;
  const float inverse = 1.0f / width;
  ebs_FloatArr window;
  ebs_IntArr positions;
  for (int32 i = 0; i < simArrA.size(); ++i) {
    float x = simArrA[i];
    // A half-open window: a score equal to maxSimE stays outside.
    if (minSimE <= x && x < maxSimE) {
      window.add((x - minSimE) * inverse);
      positions.add(i);
    }
  }
  // Skips the inner normer when no score lies in the window, so it never sees an empty array.
  if (window.size() == 0) return;
  inner.normalize(window);
  // Checks the size because the positions array must index the rewritten window one to one.
  if (window.size() != positions.size()) {
    throw ert_Error("%s:\nthe held normer changed the window's size",
                    "void vfs_WindowSimNormer::normalize( ebs_FloatArr& simArrA ) const");
  }
  for (int32 i = 0; i < positions.size(); ++i) {
    // Example: window [0, 1) with inner average over (0.5, 0), mean 0.25, gives 0.625 and 0.375,
    // which are written back to their original positions.
    simArrA[positions[i]] = window[i] * width + minSimE;
  }
}
