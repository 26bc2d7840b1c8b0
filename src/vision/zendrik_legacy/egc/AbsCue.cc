/*
 * Implements magnitude jets and homogeneous arrays of them. egc_AbsCue keeps values in its own
 * ebs_FloatArr or, through view(), in caller memory; valuesPtrE and sizeE are what every method
 * reads, and size() points them back at the own storage. egc_AbsHomCueArr keeps all jets in one
 * flat float array of countE x lengthE values and hands out a single mutable view that jet() moves
 * on each call. Both accept magnitude-and-phase sources by taking their absE parts, and both read
 * methods change the object only after the whole record has been read.
 */
#include "vision/zendrik_legacy/egc/AbsCue.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/JetArrRecord.h"
#include "vision/zendrik_legacy/egc/TrafoChoice.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

// ---------------------------------------------------------------------------
// egc_AbsCue

egc_AbsCue::egc_AbsCue(const egc_AbsCue& cueA) : egc_AbsCue() { *this = cueA; }

egc_AbsCue::egc_AbsCue(const ebs_Object& objectA) : egc_AbsCue() { *this = objectA; }

ebs_Object& egc_AbsCue::operator=(const ebs_Object& objectA) {
  // Checked before ebs_assignAs so that a magnitude-and-phase jet is converted to magnitudes
  // rather than refused.
  if (const auto* jet = ebs_objectAs<egc_APhCue>(objectA, aPhCueRow())) return *this = *jet;
  return ebs_assignAs(*this, objectA, absCueRow(),
                      "ebs_Object& egc_AbsCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& egc_AbsCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

egc_AbsCue& egc_AbsCue::operator=(const egc_AbsCue& cueA) {
  if (this == &cueA) return *this;
  gaborParamE = cueA.gaborParamE;
  // Through a copy: the source may view this jet's storage.
  ebs_FloatArr values;
  values.size(cueA.sizeE, false);
  for (int32 i = 0; i < cueA.sizeE; ++i) values[i] = cueA.valuesPtrE[i];
  // size() points valuesPtrE at the own storage, so a jet that was a view stops writing through
  // into its array.
  size(cueA.sizeE);
  for (int32 i = 0; i < sizeE; ++i) valuesPtrE[i] = values[i];
  return *this;
}

// Like the copy above, this always ends up in the jet's own storage.
egc_AbsCue& egc_AbsCue::operator=(const egc_APhCue& cueA) {
  gaborParamE = cueA.gaborParam();
  size(cueA.size());
  for (int32 i = 0; i < sizeE; ++i) valuesPtrE[i] = cueA[i].absE;
  return *this;
}

const ebs_ClassId& egc_AbsCue::pid() const { return absCueRow(); }

void egc_AbsCue::size(int32 nA) {
  if (nA < 0) throw ert_RangeError("void egc_AbsCue::size( int32 sizeA ): %i values", nA);
  valuesE.size(nA, false);
  // Any view ends here; the values now live in valuesE.
  valuesPtrE = valuesE.arrPtr();
  sizeE = nA;
}

float egc_AbsCue::sim(const evc_Cue& cueA) const {
  const char* function = "float egc_AbsCue::sim( const evc_Cue& cueA ) const";
  // Compares exact ids, not is(): a class derived from egc_APhCue or egc_AbsCue reaches the error
  // below.
  if (cueA.pid().id() == aPhCueRow().id()) return sim(static_cast<const egc_APhCue&>(cueA));
  if (cueA.pid().id() == absCueRow().id()) {
    const auto& other = static_cast<const egc_AbsCue&>(cueA);
    // Only a shorter other jet is refused; a longer one is compared over this jet's sizeE values,
    // e.g. 40 against 48 uses the first 40.
    if (other.sizeE < sizeE) {
      throw ert_RangeError("%s: *this (%i) and cueA (%i) differ in size", function, sizeE,
                           other.sizeE);
    }
    return ebs_dotProduct_uSSE(valuesPtrE, other.valuesPtrE, sizeE);
  }
  throw ert_Error("%s: cannot compare %s to %s", function, pid().name(), pid().name());
}

float egc_AbsCue::sim(const egc_APhCue& cueA) const {
  // Unlike the magnitude case, the sizes must match exactly.
  if (cueA.size() != sizeE) {
    throw ert_Error(
        "float egc_AbsCue::sim( const evc_APhCue& cueA ) const: *this (%i) and cueA (%i) differ "
        "in size",
        sizeE, cueA.size());
  }
  const ebs_AbsPhase* other = cueA.elements();
  float sum = 0;
  int32 i = 0;
  // Sums four products per group, then the remainder: sizeE 10 gives two groups and two single
  // terms. This order can differ from a plain loop in the last bits.
  for (; i + 4 <= sizeE; i += 4) {
    const float group = valuesPtrE[i] * other[i].absE + valuesPtrE[i + 1] * other[i + 1].absE +
                        valuesPtrE[i + 2] * other[i + 2].absE +
                        valuesPtrE[i + 3] * other[i + 3].absE;
    sum += group;
  }
  for (; i < sizeE; ++i) sum += valuesPtrE[i] * other[i].absE;
  return sum;
}

void egc_AbsCue::normalize() {
  // The sum of squares; the factor is taken in double. E.g. 3, 4: sum 25, factor 0.2, values 0.6,
  // 0.8. An empty or all-zero jet gets factor 1 and is unchanged.
  const float sum = ebs_dotProduct_uSSE(valuesPtrE, valuesPtrE, sizeE);
  const float factor =
      sum > 0 ? static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum))) : 1.0f;
  for (int32 i = 0; i < sizeE; ++i) valuesPtrE[i] *= factor;
}

esm_OutStream& egc_AbsCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Labels and separators are written only to text streams; binary has parameters, count and
  // floats back to back.
  const bool text = outA.ascii();
  if (text) outA.write("gabor param ref = ");
  gaborParamE.write(outA);
  if (text) outA.write("\nsize = ");
  outA.write(sizeE);
  if (text) outA.write('\n');
  for (int32 i = 0; i < sizeE; ++i) {
    outA.write(valuesPtrE[i]);
    if (text) outA.write(' ');
  }
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& egc_AbsCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const bool text = inA.ascii();
  egc_GaborParam param;
  if (text) inA.check("gabor param ref =");
  param.read(inA);
  int32 n = 0;
  if (text) inA.check("size =");
  inA.read(n);
  // The count must lie in 0 .. the kernel count of the parameters just read, checked before
  // anything is allocated.
  if (n < 0 || n > param.size()) {
    inA.parseError("esm_InStream& egc_AbsCue::read( esm_InStream& inA ): %i values for %i kernels",
                   n, param.size());
  }
  // The per-value width passed is 1 for text and 4 (one float) for binary.
  esm_checkArrSize(inA, n, text ? 1 : 4);
  ebs_FloatArr values;
  values.size(n, false);
  for (int32 i = 0; i < n; ++i) inA.read(values[i]);
  // The object changes only after every value has been read.
  gaborParamE = param;
  size(n);
  for (int32 i = 0; i < n; ++i) valuesPtrE[i] = values[i];
  return inA;
}

// ---------------------------------------------------------------------------
// egc_AbsHomCueArr

egc_AbsHomCueArr::egc_AbsHomCueArr(const egc_AbsHomCueArr& arrA) : egc_AbsHomCueArr() {
  *this = arrA;
}

egc_AbsHomCueArr::egc_AbsHomCueArr(const ebs_Object& objectA) : egc_AbsHomCueArr() {
  *this = objectA;
}

ebs_Object& egc_AbsHomCueArr::operator=(const ebs_Object& objectA) {
  if (const auto* arr = ebs_objectAs<egc_APhHomCueArr>(objectA, aPhHomCueArrRow())) {
    return *this = *arr;
  }
  return ebs_assignAs(*this, objectA, absHomCueArrRow(),
                      "ebs_Object& egc_AbsHomCueArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueCollection& egc_AbsHomCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_AbsHomCueArr& egc_AbsHomCueArr::operator=(const egc_AbsHomCueArr& arrA) {
  if (this == &arrA) return *this;
  // init sizes dataE to countE x lengthE, so the flat copy covers every jet.
  init(arrA.countE, arrA.gaborParam());
  for (int32 i = 0; i < dataE.size(); ++i) dataE[i] = arrA.dataE[i];
  return *this;
}

egc_AbsHomCueArr& egc_AbsHomCueArr::operator=(const egc_APhHomCueArr& arrA) {
  init(arrA.size(), arrA.gaborParam());
  const ebs_AbsPhase* source = arrA.data().arrPtr();
  // The smaller of the two sizes bounds the copy, so neither array is overrun.
  const int32 n = std::min(dataE.size(), arrA.data().size());
  for (int32 i = 0; i < n; ++i) dataE[i] = source[i].absE;
  return *this;
}

const ebs_ClassId& egc_AbsHomCueArr::pid() const { return absHomCueArrRow(); }

void egc_AbsHomCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  // egc_jetArrValues gives the flat value count; a negative result is refused before anything
  // changes.
  const int32 values = egc_jetArrValues(nA, paramA.size());
  if (values < 0) {
    throw ert_RangeError(
        "void egc_AbsHomCueArr::init( int32 sizeA, const egc_GaborParam& gaborParamA ): %i jets "
        "of %i kernels",
        nA, paramA.size());
  }
  viewE.gaborParam(paramA);
  countE = nA;
  lengthE = paramA.size();
  dataE.size(values, false);
  // The view starts on jet 0, with the array's parameters.
  viewE.view(dataE.arrPtr(), lengthE);
}

const egc_AbsCue& egc_AbsHomCueArr::jet(int32 indexA) const {
  if (indexA < 0 || indexA >= countE) {
    throw ert_RangeError("const evc_Cue& egc_AbsHomCueArr::cue( int32 indexA ) const: index %i "
                         "outside 0 .. %i",
                         indexA, countE - 1);
  }
  // Moves the single shared view to element offset indexA x lengthE, computed in int64, e.g. index
  // 2 with length 40 gives 80. A reference from an earlier call now sees this jet.
  viewE.view(const_cast<float*>(dataE.arrPtr()) + static_cast<int64>(indexA) * lengthE, lengthE);
  return viewE;
}

const evc_Cue& egc_AbsHomCueArr::cue(int32 indexA) const { return jet(indexA); }

void egc_AbsHomCueArr::cue(int32 indexA, const egc_AbsCue& cueA) {
  const char* function = "void egc_AbsHomCueArr::cue( int32 indexA, const egc_AbsCue& cueA )";
  // A longer cueA is accepted; only its first lengthE values are copied.
  if (indexA < 0 || indexA >= countE || cueA.size() < lengthE) {
    throw ert_RangeError("%s: a jet of %i values into slot %i of %i jets of %i values", function,
                         cueA.size(), indexA, countE, lengthE);
  }
  float* slot = dataE.arrPtr() + static_cast<int64>(indexA) * lengthE;
  for (int32 i = 0; i < lengthE; ++i) slot[i] = cueA[i];
}

esm_OutStream& egc_AbsHomCueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  egc_writeJetArr(outA, pid(), gaborParam(), countE, dataE);
  return outA;
}

esm_InStream& egc_AbsHomCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  egc_GaborParam param;
  int32 count = 0;
  ebs_FloatArr data;
  egc_readJetArr(inA, pid(), "esm_InStream& egc_AbsHomCueArr::read( esm_InStream& inA )", param,
                 count, data);
  init(count, param);
  // init has sized dataE from the count and parameters read, then the read values are copied in.
  for (int32 i = 0; i < dataE.size(); ++i) dataE[i] = data[i];
  return inA;
}

ebs_ObjectPtr egc_AbsCue::createTrafo(int32 precisionA) const {
  return egc_createTrafo(absCueRow(), gaborParamE, precisionA);
}

ebs_ObjectPtr egc_AbsHomCueArr::createTrafo(int32 precisionA) const {
  // Uses the egc_AbsCue class id, so the array gets the same transform its jets would choose.
  return egc_createTrafo(absCueRow(), gaborParam(), precisionA);
}
