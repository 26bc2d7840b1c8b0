/*
 * Implements the logistic operator and the piecewise-linear interpolating operator: assignment,
 * records (version 100) and map. The logistic record is a fixed key sequence read with
 * ebs_readBlockField without braces. The interpolating record is two arrays in binary, or in text
 * either a "size =" list of "key --> value" lines or a "{ }" block. Every read of it ends in
 * checkConsistency, while the constructor checks only the sizes and finalize sorts the pairs. The
 * interpolating map does a binary search over the sorted keys.
 */
#include "vision/zendrik_legacy/vop/SclOp.h"

#include <math.h>

#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

constexpr int32 kSclOpVersion = 100;

// The shortest text of one pair, "0-->0".
constexpr int64 kMinPairChars = 5;

// Shared by checkSizes and checkConsistency, so a size error from the constructor also names
// checkConsistency.
const char* const kCheckConsistency = "void vop_LinInterpSclOp::checkConsistency() const";

}  // namespace

// ---------------------------------------------------------------------------
// vop_LogitSclOp

vop_LogitSclOp& vop_LogitSclOp::operator=(const vop_LogitSclOp& opA) {
  // The base part is copied first, then the four fields.
  ets_ScalarOperator::operator=(opA);
  factorE = opA.factorE;
  offsetE = opA.offsetE;
  minOutE = opA.minOutE;
  maxOutE = opA.maxOutE;
  return *this;
}

ebs_Object& vop_LogitSclOp::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_LogitSclOp::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarOperator& vop_LogitSclOp::operator=(const ets_ScalarOperator& opA) {
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

// Row 6 corresponds to class id 0x42C006.
const ebs_ClassId& vop_LogitSclOp::pid() const { return vop_classIdArrG[0x6]; }

esm_OutStream& vop_LogitSclOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kSclOpVersion);
  // Each key is padded to ten characters, so the four values line up.
  vop_writeField(outA, "factor =  ", factorE);
  vop_writeField(outA, "offset =  ", offsetE);
  vop_writeField(outA, "min out = ", minOutE);
  vop_writeField(outA, "max out = ", maxOutE);
  return outA;
}

esm_InStream& vop_LogitSclOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kSclOpVersion);
  if (!inA.ascii()) {
    inA.read(factorE);
    inA.read(offsetE);
    inA.read(minOutE);
    inA.read(maxOutE);
    return inA;
  }
  // No braces are read, so the keys are accepted only in this order; any key that is left out
  // keeps its value.
  ebs_readBlockField(inA, "factor", factorE);
  ebs_readBlockField(inA, "offset", offsetE);
  ebs_readBlockField(inA, "min out", minOutE);
  ebs_readBlockField(inA, "max out", maxOutE);
  return inA;
}

float vop_LogitSclOp::map(float valA) const {
  // For example, factor 2, offset -1 and input 1.5 give t = 2.
  float t = factorE * valA + offsetE;
  // 1 / (1 + e^-t) through tanh(t / 2), with the exponent never positive.
  double r;
  // Each branch calls exp only with an argument of 0 or less, so a large |t| underflows to 0
  // instead of overflowing. For t = 1000 this gives a = 0, r = 1 and s = 1.
  if (t > 0) {
    double a = exp(-static_cast<double>(t));
    r = (1.0 - a) / (a + 1.0);
  } else {
    double a = exp(static_cast<double>(t));
    r = (a - 1.0) / (a + 1.0);
  }
  // s is 1 / (1 + e^-t); for t = 2, r = tanh(1) ≈ 0.7616 and s ≈ 0.8808.
  double s = (r + 1.0) * 0.5;
  // range may be negative. With min 10 and max -10 the curve falls, and an input of -1 with factor
  // -1 gives about -4.62.
  float range = maxOutE - minOutE;
  return static_cast<float>(static_cast<double>(minOutE) + static_cast<double>(range) * s);
}

// ---------------------------------------------------------------------------
// vop_LinInterpSclOp

vop_LinInterpSclOp::vop_LinInterpSclOp(const ebs_FloatArr& keysA, const ebs_FloatArr& valuesA)
    : keysE(keysA), valuesE(valuesA) {
  // Only the sizes are checked here; unsorted keys stay unsorted until finalize.
  checkSizes();
}

vop_LinInterpSclOp& vop_LinInterpSclOp::operator=(const vop_LinInterpSclOp& opA) {
  ets_ScalarOperator::operator=(opA);
  keysE = opA.keysE;
  valuesE = opA.valuesE;
  return *this;
}

ebs_Object& vop_LinInterpSclOp::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_LinInterpSclOp::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarOperator& vop_LinInterpSclOp::operator=(const ets_ScalarOperator& opA) {
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

const ebs_ClassId& vop_LinInterpSclOp::pid() const { return vop_classIdArrG[0x5]; }

esm_OutStream& vop_LinInterpSclOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kSclOpVersion);
  // Binary holds the two arrays with no extra count; each array carries its own.
  if (!outA.ascii()) {
    keysE.write(outA);
    valuesE.write(outA);
    return outA;
  }
  outA.write("size = ");
  // The count is keysE.size() alone; it relies on the arrays having equal sizes.
  outA.write(keysE.size());
  outA.write('\n');
  for (int32 i = 0; i < keysE.size(); ++i) {
    outA.write(keysE[i]);
    outA.write(" --> ");
    outA.write(valuesE[i]);
    outA.write('\n');
  }
  return outA;
}

esm_InStream& vop_LinInterpSclOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kSclOpVersion);
  if (!inA.ascii()) {
    keysE.read(inA);
    valuesE.read(inA);
  } else if (inA.take("size")) {
    inA.check("=");
    int32 size = 0;
    inA.read(size);
    // The values grow with the keys, so that a count the data does not back
    // allocates no more than the pairs actually read.
    esm_readSizedArr(inA, keysE, size, kMinPairChars, [&](int32 firstA, int32 countA) {
      // The values array is grown to the keys' current size before each batch, so the two arrays
      // stay the same length.
      valuesE.size(keysE.size(), true);
      // Fills just the batch [firstA, firstA + countA) that esm_readSizedArr has made room for.
      for (int32 i = firstA; i < firstA + countA; ++i) {
        inA.read(keysE[i]);
        inA.check("-->");
        inA.read(valuesE[i]);
      }
    });
  } else {
    // The block form clears both arrays first, so a block replaces the pairs instead of adding to
    // them.
    keysE.size(0, false);
    valuesE.size(0, false);
    inA.check("{");
    // Reads pairs until "}"; a record that ends before "}" fails at a read or check.
    while (!inA.take("}")) {
      float key = 0;
      float value = 0;
      inA.read(key);
      inA.check("-->");
      inA.read(value);
      keysE.add(key);
      valuesE.add(value);
    }
  }
  // All three forms end here, so mismatched or unsorted data raises an error after the arrays are
  // filled.
  checkConsistency();
  return inA;
}

void vop_LinInterpSclOp::checkSizes() const {
  if (keysE.size() != valuesE.size()) {
    throw ert_Error("%s:\nsize mismatch (%i vs. %i)", kCheckConsistency, keysE.size(),
                    valuesE.size());
  }
}

void vop_LinInterpSclOp::checkConsistency() const {
  checkSizes();
  // Compares neighbours only; equal keys are allowed.
  for (int32 i = 0; i + 1 < keysE.size(); ++i) {
    if (keysE[i] > keysE[i + 1]) {
      throw ert_Error("%s:\nkeys must be sorted in ascending manner", kCheckConsistency);
    }
  }
}

void vop_LinInterpSclOp::finalize() {
  checkSizes();
  // The same index order is applied to both arrays, so each value stays with its key.
  ebs_IntArr order = keysE.indexArrSorted(ebs_ASCENDING);
  keysE.reorder(keysE, order);
  valuesE.reorder(valuesE, order);
}

float vop_LinInterpSclOp::map(float valA) const {
  int32 n = keysE.size();
  // With no pairs the result is 0.
  if (n == 0) return 0.0f;
  // With a single pair the operator is that pair's value for every input.
  if (n == 1) return valuesE[0];
  // The largest index whose key is at most valA (0 below the first key).
  int32 step = 1;
  while (step < n) step <<= 1;
  // step becomes the largest power of two below n; for n = 3 it rises to 4 and then halves to 2.
  step >>= 1;
  if (step == 0) step = 1;
  int32 i = 0;
  for (; step > 0; step >>= 1) {
    int32 candidate = i | step;
    // Clamped so that a candidate past the end tests the last key instead.
    if (candidate > n - 1) candidate = n - 1;
    // The test moves i when the key is at most valA. For keys 0,1,2 and 1.5: candidate 2 fails
    // (1.5 < 2) and candidate 1 succeeds, so i = 1. A NaN input passes every test and ends at the
    // last pair.
    if (!(valA < keysE[candidate])) i = candidate;
  }
  // At or above the last key the result is the last value.
  if (i == n - 1) return valuesE[n - 1];
  // An exact key hit, or an input below the first key, returns values[i] directly. With equal keys
  // the search stops on the later one, giving the step.
  if (!(keysE[i] < valA)) return valuesE[i];
  float difference = keysE[i + 1] - keysE[i];
  float t = difference > 0 ? (valA - keysE[i]) / difference : 0.0f;
  // Blends the two values in double; for i = 1 and t = 0.5 this is 0.5 * 20 + 40 * 0.5 = 30.
  return static_cast<float>(static_cast<double>(1.0f - t) * valuesE[i] + valuesE[i + 1] * t);
}
