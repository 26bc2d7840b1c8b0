/*
 * Implements a magnitude-and-phase Gabor jet: copying and sizing its elements, reading and writing
 * its record, comparing it with other jets, normalising it, shifting its phases, and merging two
 * jets. The elements are reached through `elementsE`, which points either into `storageE` or into
 * caller memory given to `view()`. `size()` and assignment point it back at `storageE`. The
 * comparison methods first pass through `peer`, `checkRange` and `checkKernels`, so a wrong class,
 * too short a jet or missing wave vectors raise before any element is read. `combineByPhaseShift`
 * builds on `disp` and `extrapolate` and then `normalize`.
 */
#include "vision/zendrik_legacy/egc/APhCue.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/egc/TrafoChoice.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

egc_APhCue::egc_APhCue(const egc_APhCue& cueA) : egc_APhCue() { *this = cueA; }

egc_APhCue::egc_APhCue(const ebs_Object& objectA) : egc_APhCue() { *this = objectA; }

ebs_Object& egc_APhCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhCueRow(),
                      "ebs_Object& egc_APhCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& egc_APhCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

egc_APhCue& egc_APhCue::operator=(const egc_APhCue& cueA) {
  if (this == &cueA) return *this;
  gaborParamE = cueA.gaborParamE;
  const ebs_AbsPhase* source = cueA.elementsE;
  const int32 n = cueA.sizeE;
  // `size(n)` may reallocate `storageE` without keeping its contents. A source that lies inside
  // that storage, such as a jet viewing this one's elements, would then no longer hold its values,
  // so they are saved first.
  if (source >= storageE.arrPtr() && source < storageE.arrPtr() + storageE.allocatedSize()) {
    // The source views this jet's storage: copy through a temporary.
    ebs_AbsPhaseArr copy(n);
    for (int32 i = 0; i < n; ++i) copy[i] = source[i];
    size(n);
    for (int32 i = 0; i < n; ++i) elementsE[i] = copy[i];
    return *this;
  }
  // When this jet was a view of another array's memory, `size()` moves it back to its own storage,
  // so the copy does not write into the viewed array.
  size(n);
  for (int32 i = 0; i < n; ++i) elementsE[i] = source[i];
  return *this;
}

const ebs_ClassId& egc_APhCue::pid() const { return aPhCueRow(); }

void egc_APhCue::size(int32 nA) {
  // A negative count is refused before the storage or the element pointer changes.
  if (nA < 0) throw ert_RangeError("void egc_APhCue::size( int32 sizeA ): %i elements", nA);
  // Resizing the own storage also ends any earlier `view()`, since `elementsE` is pointed back at
  // `storageE` right after.
  storageE.size(nA, false);
  elementsE = storageE.arrPtr();
  sizeE = nA;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& egc_APhCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Text records add labels and separators around the values; binary records carry only the
  // values, in the same order.
  const bool text = outA.ascii();
  if (text) outA.write("gabor param ref = ");
  gaborParamE.write(outA);
  if (text) outA.write("\nsize = ");
  outA.write(sizeE);
  if (text) outA.write('\n');
  for (int32 i = 0; i < sizeE; ++i) {
    elementsE[i].write(outA);
    if (text) outA.write(' ');
  }
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& egc_APhCue::read(esm_InStream& inA) {
  const char* function = "esm_InStream& egc_APhCue::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  const bool text = inA.ascii();
  // The record is parsed into locals, and the jet's parameters and elements are replaced only
  // after every element has been read.
  egc_GaborParam param;
  if (text) inA.check("gabor param ref =");
  param.read(inA);
  int32 n = 0;
  if (text) inA.check("size =");
  inA.read(n);
  // The element count may not exceed the kernel count of the parameters just read; with 40 kernels
  // a size of 41 is a parse error.
  if (n < 0 || n > param.size()) {
    inA.parseError("%s: %i elements for %i kernels", function, n, param.size());
  }
  // The per-element byte count passed is 6 for binary, a 4-byte float plus a 2-byte int16, and 1
  // for text.
  esm_checkArrSize(inA, n, text ? 1 : 6);
  ebs_AbsPhaseArr elements(n);
  for (int32 i = 0; i < n; ++i) elements[i].read(inA);
  gaborParamE = param;
  size(n);
  for (int32 i = 0; i < n; ++i) elementsE[i] = elements[i];
  return inA;
}

// ---------------------------------------------------------------------------
// Comparison

const egc_APhCue& egc_APhCue::peer(const evc_Cue& cueA, int32 countA, const char* functionA) const {
  const egc_APhCue* other = ebs_objectAs<egc_APhCue>(cueA, aPhCueRow());
  if (other == nullptr) {
    throw ert_Error("%s: cannot compare %s to %s", functionA, pid().name(), cueA.pid().name());
  }
  // `countA` lets a caller require a minimum length; `focusDisp` passes 0, so only the class is
  // checked there.
  if (other->sizeE < countA) {
    throw ert_RangeError("%s: the other jet has %i elements, %i needed", functionA, other->sizeE,
                         countA);
  }
  return *other;
}

void egc_APhCue::checkKernels(int32 endA, const char* functionA) const {
  // Both the kernel count and the wave-vector length array must reach `endA`, because `egc_disp`
  // and `egc_shiftPhases` index both up to that point.
  if (gaborParamE.size() < endA || gaborParamE.kLengthArr().size() < endA) {
    throw ert_RangeError("%s: %i kernels for %i elements", functionA, gaborParamE.size(), endA);
  }
}

void egc_APhCue::checkRange(const egc_APhCue& cueA, int32 firstA, int32 countA,
                            const char* functionA) const {
  // The bounds are written as subtractions so that `firstA + countA` is never formed and cannot
  // overflow. With 40 elements, first 32 and count 8 pass, while first 33 and count 8 raise.
  if (firstA < 0 || firstA > sizeE - countA || firstA > cueA.sizeE - countA) {
    throw ert_RangeError("%s: kernels %i .. %i + %i outside the jets (%i and %i elements)",
                         functionA, firstA, firstA, countA, sizeE, cueA.sizeE);
  }
}

float egc_APhCue::sim(const evc_Cue& cueA) const {
  const char* function = "float egc_APhCue::sim( const evc_Cue& cueA ) const";
  if (cueA.pid().id() == aPhCueRow().id()) return correlation(peer(cueA, sizeE, function));
  // A magnitude-only jet is compared by its own `sim`, with this jet as the argument.
  if (cueA.pid().id() == absCueRow().id()) return cueA.sim(*this);
  throw ert_Error("%s: cannot compare %s to %s", function, pid().name(), cueA.pid().name());
}

float egc_APhCue::correlation(const egc_APhCue& cueA) const {
  // The result of `peer` is unused here; the call only ensures the other jet holds at least this
  // jet's `sizeE` elements before the correlation reads that many.
  peer(cueA, sizeE, "float egc_APhCue::correlation( const egc_APhCue& cueA ) const");
  return ebs_absCorrelation(elementsE, cueA.elementsE, sizeE);
}

float egc_APhCue::focusCorrelation(const egc_APhCue& cueA, int32 firstA, int32 countA) const {
  // An empty or negative range returns 0 before the range check, so any `firstA` is accepted with
  // it.
  if (countA <= 0) return 0;
  checkRange(cueA, firstA, countA,
             "float egc_APhCue::focusCorrelation( const egc_APhCue& cueA, int32 firstA, int32 "
             "countA ) const");
  float ab = 0;
  float aa = 0;
  float bb = 0;
  for (int32 k = firstA; k < firstA + countA; ++k) {
    const float a = elementsE[k].absE;
    const float b = cueA.elementsE[k].absE;
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  // The result is the cosine of the magnitude vectors over the range. For a=(3,4) and b=(3,4):
  // ab=25, aa=bb=25, product 625, result 25/25=1. Orthogonal magnitudes give 0.
  const float product = aa * bb;
  return product > 0 ? ab / std::sqrt(product) : 0.0f;
}

float egc_APhCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  const char* function =
      "float egc_APhCue::disp( const evc_Cue& cueA, ets_Float2DVec& vecA ) const";
  const egc_APhCue& other = peer(cueA, sizeE, function);
  checkKernels(sizeE, function);
  return egc_disp(elementsE, other.elementsE, gaborParamE.kArr().arrPtr(),
                  gaborParamE.kLengthArr().arrPtr(), sizeE, vecA);
}

float egc_APhCue::focusDisp(const evc_Cue& cueA, int32 firstA, int32 countA,
                            ets_Float2DVec& vecA) const {
  const char* function =
      "float egc_APhCue::focusDisp( const evc_Cue& cueA, int32 firstA, int32 countA, "
      "ets_Float2DVec& vecA ) const";
  // Only the class is checked up front. The range and wave vectors are checked only for a
  // non-empty range, so an empty range reaches `egc_focusDisp` unchecked.
  const egc_APhCue& other = peer(cueA, 0, function);
  if (countA > 0) {
    checkRange(other, firstA, countA, function);
    checkKernels(firstA + countA, function);
  }
  return egc_focusDisp(elementsE, other.elementsE, gaborParamE.kArr().arrPtr(),
                       gaborParamE.kLengthArr().arrPtr(), firstA, countA, vecA);
}

float egc_APhCue::norm2() const {
  float sum = 0;
  for (int32 k = 0; k < sizeE; ++k) sum += elementsE[k].absE * elementsE[k].absE;
  return sum;
}

void egc_APhCue::normalize() {
  const float sum = norm2();
  // The square root is taken in double. For a squared length of 4 the factor is 0.5; a zero length
  // keeps factor 1.
  const float factor =
      sum > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum))) : 1.0f;
  for (int32 k = 0; k < sizeE; ++k) elementsE[k].absE *= factor;
}

void egc_APhCue::extrapolate(const ets_Float2DVec& dA) {
  checkKernels(sizeE, "void egc_APhCue::extrapolate( const ets_Float2DVec& vecA )");
  egc_shiftPhases(elementsE, gaborParamE.kArr().arrPtr(), 0, sizeE, dA);
}

// `otherA` is taken by value, so its phase shift changes only the local copy and never the
// caller's jet.
float egc_APhCue::combineByPhaseShift(egc_APhCue otherA) {
  const char* function = "float egc_APhCue::combineByPhaseShift( egc_APhCue )";
  if (otherA.sizeE != sizeE) {
    throw ert_Error("%s :the 2 aPhCues have different size: %d versus %d", function, otherA.sizeE,
                    sizeE);
  }
  checkKernels(sizeE, function);
  otherA.checkKernels(sizeE, function);
  ets_Float2DVec d;
  // The displacement is estimated from `otherA` to this jet and halved. This jet is then shifted
  // by +d/2 and the copy by −d/2, so both are moved to the midpoint before their complex responses
  // are added kernel by kernel.
  egc_disp(otherA.elementsE, elementsE, otherA.gaborParamE.kArr().arrPtr(),
           otherA.gaborParamE.kLengthArr().arrPtr(), sizeE, d);
  d *= 0.5f;
  extrapolate(d);
  otherA.extrapolate(ets_Float2DVec(-d.xE, -d.yE));
  for (int32 k = 0; k < sizeE; ++k) {
    const ebs_Complex sum = ebs_Complex(otherA.elementsE[k]) + ebs_Complex(elementsE[k]);
    elementsE[k] = ebs_AbsPhase(sum.abs(), sum.phase());
  }
  normalize();
  // The returned length is that of the half displacement, not the full one.
  return static_cast<float>(d.norm());
}

ebs_ObjectPtr egc_APhCue::createTrafo(int32 precisionA) const {
  return egc_createTrafo(aPhCueRow(), gaborParamE, precisionA);
}
