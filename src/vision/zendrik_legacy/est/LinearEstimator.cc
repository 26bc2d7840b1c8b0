/*
 * Fits affine maps from input to output vectors by least squares and serialises both the estimator
 * and its result. A fit first builds FitExamples, which checks counts and vector sizes and, when
 * centring, switches to centred copies whose means become the result's offsets. The result comes
 * back sized and zeroed, and the fit fills one matrix row per output component. analyze solves the
 * normal equations row by row, and analyzeSVD solves through a truncated singular value
 * decomposition of the inputs. The estimator has no fields, so its record is the version alone;
 * the result's record holds the offsets and matrix but not the rank or singular values.
 */
#include "vision/zendrik_legacy/est/LinearEstimator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"
#include "vision/zendrik_legacy/est/Svd.h"

namespace {

constexpr int32 kEstimatorVersion = 100;
// Prefix of every error raised while the examples of either fit are checked.
const char* const kFitFunction =
    "est_LinearEstimator::analyze( const ets_FloatVecArr& inVecArrA, const ets_FloatVecArr& "
    "outVecArrA, bool )";

const ebs_ClassId& linEstResultRow() { return est_classIdArrG[0x5]; }
const ebs_ClassId& estimatorRow() { return est_classIdArrG[0x6]; }

// "<class> version = 1.00 " and a line feed (binary the int32 version).
void writeEstimatorVersion(esm_OutStream& outA, const ebs_Object& objectA) {
  // In ASCII the class name and " version = " come before the version; binary holds the version
  // alone.
  if (outA.ascii()) {
    outA.write(objectA.pid().name());
    outA.write(" version = ");
  }
  ebs_Version(kEstimatorVersion).write(outA);
  if (outA.ascii()) outA.write('\n');
}

void readEstimatorVersion(esm_InStream& inA, const ebs_Object& objectA) {
  if (inA.ascii()) {
    ebs_String key = objectA.pid().name();
    key += " version = ";
    // Checks that the stream holds the class name and " version = " before the version itself is
    // read against 100 for this class.
    inA.check(key.cStr());
  }
  ebs_Version(inA, ebs_Version(kEstimatorVersion), objectA.pid());
}

// The examples a fit works on: the caller's arrays, or with zeroMeanA
// centred copies whose means go to the result's offsets. The checks come
// first: as many outputs as inputs, at least one, all inputs of one size d
// and all outputs of one size e.
class FitExamples {
 public:
  // The checks run in a fixed order: a count mismatch first (3 inputs and 2 outputs report "( 3 !=
  // 2 )"), then an empty set, then the sizes of the inputs and of the outputs.
  FitExamples(const est_LinearEstimator& estimatorA, const ets_FloatVecArr& inA,
              const ets_FloatVecArr& outA)
      : estimatorE(estimatorA), inE(&inA), outE(&outA) {
    int32 count = inA.size();
    if (count != outA.size()) {
      throw ert_RangeError("%s: input and output vector arrays have different size ( %d != %d )",
                           kFitFunction, count, outA.size());
    }
    if (count <= 0) {
      throw ert_RangeError("%s: cannot estimate mapping with %d examples", kFitFunction, count);
    }
    inSizeE = est_commonSize(inA, kFitFunction);
    outSizeE = est_commonSize(outA, kFitFunction);
  }

  // The result of the fit's size, with the means as offsets when centring.
  est_FloatLinEstResult start(bool zeroMeanA) {
    // Offsets of inSizeE and outSizeE zeros and an outSizeE x inSizeE zero matrix, so a row the
    // fit never reaches stays zero.
    est_FloatLinEstResult result(inSizeE, outSizeE);
    if (zeroMeanA) {
      inCopyE = *inE;
      outCopyE = *outE;
      // The copies, not the caller's arrays, are centred, and the means go straight into the
      // offsets, already sized by the constructor above.
      estimatorE.zeroMean(inCopyE, outCopyE, result.inOffsetE, result.outOffsetE);
      // From here in() and out() return the centred copies, so callers must call start before
      // reading them.
      inE = &inCopyE;
      outE = &outCopyE;
    }
    return result;
  }

  const ets_FloatVecArr& in() const { return *inE; }
  const ets_FloatVecArr& out() const { return *outE; }
  int32 inSize() const { return inSizeE; }
  int32 outSize() const { return outSizeE; }

 private:
  const est_LinearEstimator& estimatorE;
  const ets_FloatVecArr* inE;
  const ets_FloatVecArr* outE;
  ets_FloatVecArr inCopyE;
  ets_FloatVecArr outCopyE;
  int32 inSizeE;
  int32 outSizeE;
};

// The mean of the first countA vectors into meanA (zeros of its own size
// first), then subtracted from every vector, last to first.
void centre(ets_FloatVecArr& arrA, int32 countA, ets_FloatVec& meanA) {
  // meanA keeps its own size, so it must already match the vectors; here the offsets of the result
  // provide that.
  meanA.init(0.0f);
  for (int32 k = 0; k < countA; ++k) meanA += arrA[k];
  // Only the first countA vectors form the mean, but every vector is centred by it, including any
  // extra outputs zeroMean allows.
  meanA *= 1.0f / static_cast<float>(countA);
  for (int32 k = arrA.size() - 1; k >= 0; --k) arrA[k] -= meanA;
}

}  // namespace

// ---------------------------------------------------------------------------
// est_FloatLinEstResult

est_FloatLinEstResult::est_FloatLinEstResult(int32 dA, int32 eA)
    : inOffsetE(est_zeroVec(dA)),
      outOffsetE(est_zeroVec(eA)),
      matE(est_zeroMat(eA, dA)),
      rankE(0.0f) {}

est_FloatLinEstResult::est_FloatLinEstResult(const est_FloatLinEstResult& resultA)
    : ert_RefCounter(), ebs_Object(resultA), rankE(0.0f) {
  *this = resultA;
}

est_FloatLinEstResult::est_FloatLinEstResult(const ebs_Object& objectA) : rankE(0.0f) {
  *this = objectA;
}

ebs_Object& est_FloatLinEstResult::operator=(const ebs_Object& objectA) {
  const est_FloatLinEstResult* other =
      ebs_objectAs<est_FloatLinEstResult>(objectA, linEstResultRow());
  // Null when objectA is not a result, or derived from one; the error names its class.
  if (other == nullptr) {
    throw ert_Error(
        "ebs_Object& est_FloatLinEstResult::operator=( const ebs_Object& objectA ): cannot assign "
        "class '%s'",
        objectA.pid().name());
  }
  return *this = *other;
}

est_FloatLinEstResult& est_FloatLinEstResult::operator=(const est_FloatLinEstResult& resultA) {
  inOffsetE = resultA.inOffsetE;
  outOffsetE = resultA.outOffsetE;
  matE = resultA.matE;
  rankE = resultA.rankE;
  relSingularValuesE = resultA.relSingularValuesE;
  return *this;
}

bool est_FloatLinEstResult::operator==(const ebs_Object& objectA) const {
  const est_FloatLinEstResult* other =
      ebs_objectAs<est_FloatLinEstResult>(objectA, linEstResultRow());
  return other != nullptr && *this == *other;
}

bool est_FloatLinEstResult::operator==(const est_FloatLinEstResult& resultA) const {
  // Rank and relative singular values take no part, so fits that differ only in those compare
  // equal.
  return inOffsetE == resultA.inOffsetE && outOffsetE == resultA.outOffsetE && matE == resultA.matE;
}

const ebs_ClassId& est_FloatLinEstResult::pid() const { return linEstResultRow(); }

esm_OutStream& est_FloatLinEstResult::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeEstimatorVersion(outA, *this);
  ebs_writeField(outA, "in offset vector =  ", inOffsetE);
  ebs_writeField(outA, "out offset vector = ", outOffsetE);
  ebs_writeField(outA, "matrix =            ", matE);
  return outA;
}

esm_InStream& est_FloatLinEstResult::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readEstimatorVersion(inA, *this);
  // Locals take the three fields, so the offsets and matrix change only once all have been read;
  // rank and singular values keep their values.
  ets_FloatVec inOffset;
  ets_FloatVec outOffset;
  ets_FloatMat mat;
  ebs_readField(inA, "in offset vector =", inOffset);
  ebs_readField(inA, "out offset vector =", outOffset);
  ebs_readField(inA, "matrix =", mat);
  inOffsetE = inOffset;
  outOffsetE = outOffset;
  matE = mat;
  return inA;
}

void est_FloatLinEstResult::free() {
  inOffsetE.free();
  outOffsetE.free();
  matE.free();
  relSingularValuesE.free();
}

// ---------------------------------------------------------------------------
// est_LinearEstimator

ebs_Object& est_LinearEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, estimatorRow(),
                      "ebs_Object& est_LinearEstimator::operator=( const ebs_Object& objectA )");
}

bool est_LinearEstimator::operator==(const ebs_Object& objectA) const {
  const est_LinearEstimator* other = ebs_objectAs<est_LinearEstimator>(objectA, estimatorRow());
  return other != nullptr && *this == *other;
}

bool est_LinearEstimator::operator==(const est_LinearEstimator& estimatorA) const {
  // The estimator has no data, so equality reduces to the class id.
  return pid().id() == estimatorA.pid().id();
}

const ebs_ClassId& est_LinearEstimator::pid() const { return estimatorRow(); }

esm_OutStream& est_LinearEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeEstimatorVersion(outA, *this);
  return outA;
}

esm_InStream& est_LinearEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readEstimatorVersion(inA, *this);
  return inA;
}

void est_LinearEstimator::zeroMean(ets_FloatVecArr& inA, ets_FloatVecArr& outA,
                                   ets_FloatVec& inMeanA, ets_FloatVec& outMeanA) const {
  const char* function =
      "void est_LinearEstimator::zeroMean( ets_FloatVecArr& inVecArrA, ets_FloatVecArr& "
      "outVecArrA, ets_FloatVec& inMeanA, ets_FloatVec& outMeanA ) const";
  int32 count = inA.size();
  // Extra output vectors are allowed, but fewer than the inputs are refused before anything is
  // centred.
  if (outA.size() < count) {
    throw ert_RangeError("%s: %i output vectors for %i input vectors: sizes do not fit", function,
                         outA.size(), count);
  }
  est_commonSize(inA, function);
  est_commonSize(outA, function);
  centre(inA, count, inMeanA);
  centre(outA, count, outMeanA);
}

est_FloatLinEstResult est_LinearEstimator::analyze(const ets_FloatVecArr& inA,
                                                   const ets_FloatVecArr& outA, bool zeroMeanA,
                                                   bool* okA) const {
  // Built before the okA check, so range errors in the examples come before the missing-flag
  // error.
  FitExamples examples(*this, inA, outA);
  if (okA == nullptr) throw ert_Error("%s: no flag for the success of the fit", kFitFunction);
  est_FloatLinEstResult result = examples.start(zeroMeanA);
  const ets_FloatVecArr& in = examples.in();
  const ets_FloatVecArr& out = examples.out();
  int32 d = examples.inSize();
  // The normal equations use every input direction, so the rank is always the input size.
  result.rankE = static_cast<float>(d);

  ets_FloatMat gram = est_zeroMat(d, d);
  for (int32 i = 0; i < in.size(); ++i) {
    const ets_FloatVec& x = in[i];
    for (int32 r = 0; r < d; ++r) {
      // Only the lower triangle r >= c is summed, as the Gram matrix sum of x x^T is symmetric.
      for (int32 c = 0; c <= r; ++c) gram[r][c] = x[c] * x[r] + gram[r][c];
    }
  }
  for (int32 r = 0; r < d; ++r) {
    // Mirrors the lower triangle into the upper, giving the full matrix that solve receives.
    for (int32 c = 0; c < r; ++c) gram[c][r] = gram[r][c];
  }

  *okA = true;
  for (int32 k = 0; k < examples.outSize(); ++k) {
    ets_FloatVec b = est_zeroVec(d);
    for (int32 i = 0; i < in.size(); ++i) {
      // b is the sum of x times output component k; for inputs {1}, {2} and outputs {2}, {4}
      // uncentred, gram = 5 and b = 10, so w = 2.
      for (int32 c = 0; c < d; ++c) b[c] = in[i][c] * out[i][k] + b[c];
    }
    ets_FloatVec w = gram.solve(b, okA);
    // A singular solve leaves this row and all later ones at zero and *okA false.
    if (!*okA) break;
    result.matE[k] = w;
  }
  return result;
}

est_FloatLinEstResult est_LinearEstimator::analyzeSVD(const ets_FloatVecArr& inA,
                                                      const ets_FloatVecArr& outA, bool zeroMeanA,
                                                      bool*, float relThresholdA,
                                                      int32 maxRankA) const {
  FitExamples examples(*this, inA, outA);
  est_FloatLinEstResult result = examples.start(zeroMeanA);
  const ets_FloatVecArr& in = examples.in();
  const ets_FloatVecArr& out = examples.out();
  int32 d = examples.inSize();
  int32 count = in.size();

  ets_FloatMat x;
  x.size(count, false);
  // Each input becomes a row of x, a count x d matrix for est_svd.
  for (int32 i = 0; i < count; ++i) x[i] = in[i];
  ets_FloatMat u;
  ebs_FloatArr s;
  ets_FloatMat v;
  est_svd(x, u, s, v);

  ebs_FloatArr sorted = s;
  ebs_IntArr order;
  order.size(d, false);
  order.init(ebs_ASCENDING);
  // Sorts the copy into decreasing order and carries order along, so order[i] is the position in s
  // of sorted[i], as the zeroing below relies on.
  ebs_heapSortDescend(sorted, order, 0, d - 1);
  float largest = d > 0 ? sorted.max() : 0.0f;
  static_cast<ebs_FloatArr&>(result.relSingularValuesE) = sorted;
  result.relSingularValuesE *= 1.0f / largest;

  // For s = {4, 0.1, 2} and relThresholdA 0.1, sorted is {4, 2, 0.1} and the threshold 0.4.
  float threshold = relThresholdA * (d > 0 ? s.max() : 0.0f);
  // The rank is capped at maxRankA and at d; a cap below 1 gives rank 0, so every singular value
  // is cut.
  int32 rank = maxRankA < d ? maxRankA : d;
  if (rank < 1) {
    rank = 0;
  } else {
    for (int32 i = 0; i < rank; ++i) {
      // The first sorted value below the threshold, or a NaN, ends the rank; in the example that
      // is index 2, so the rank is 2.
      if (sorted[i] < threshold || std::isnan(sorted[i])) {
        rank = i;
        break;
      }
    }
  }
  result.rankE = static_cast<float>(rank);
  // Zeroes the cut values in their original places in s; in the example order is {0, 2, 1}, so
  // s[1] becomes 0.
  for (int32 i = rank; i < d; ++i) s[order[i]] = 0.0f;

  for (int32 k = 0; k < examples.outSize(); ++k) {
    ets_FloatVec b = est_zeroVec(count);
    // b gathers component k of every example's output, one entry per row of x.
    for (int32 j = 0; j < count; ++j) b[j] = out[j][k];
    // Each row of the matrix solves from the same decomposition, with the cut singular values
    // zeroed in s.
    result.matE[k] = est_solution(b, u, s, v, 1e-6f);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Counted pointers

est_FloatLinEstResultPtr& est_FloatLinEstResultPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // ebs_assignTypedPtr checks the pointed object against the result class id, naming this pointer
  // type in its errors.
  ebs_assignTypedPtr(*this, ptrA, linEstResultRow(), "est_FloatLinEstResultPtr");
  return *this;
}

est_LinearEstimatorPtr& est_LinearEstimatorPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The same check against the estimator class id.
  ebs_assignTypedPtr(*this, ptrA, estimatorRow(), "est_LinearEstimatorPtr");
  return *this;
}
