/*
 * est_PCA fills one est_FloatPCAResult held through est_PCAResultPtr. analyze checks the vector
 * sizes, replaces the result, sets the mean (or zeros), builds the covariance about that mean,
 * then extracts and sorts the eigen-decomposition. mean and covarianceMatrix can also be called
 * alone, but covarianceMatrix reads the mean already stored in the current result, so it must come
 * after one. The abstract est_PCAResult raises for every float accessor and setter, and only the
 * float result overrides them. Both classes stream a small header of their own, written and
 * checked by the helpers in the unnamed namespace.
 */
#include "vision/zendrik_legacy/est/PCA.h"

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"

namespace {

// These are the rows of the module's class-id table that the pid() methods return.
const ebs_ClassId& floatResultRow() { return est_classIdArrG[0x1]; }
const ebs_ClassId& pcaRow() { return est_classIdArrG[0x3]; }
const ebs_ClassId& pcaResultRow() { return est_classIdArrG[0x4]; }

// The type's name (raises for a type without one).
ebs_String pcaTypeName(est_PCAResultType typeA) {
  // Streaming the type into a string raises for any type other than the float result, so this call
  // also serves as the type check.
  ebs_String name;
  name << typeA;
  return name;
}

// The binary header of the PCA and its results: the bytes 0, 0 (read as one
// int16) and the int16 type value.
void writePcaHeader(esm_OutStream& outA, est_PCAResultType typeA) {
  // Two zero bytes are followed by the int16 type; readPcaHeader reads the two bytes back as one
  // int16 that must be 0.
  outA.write(static_cast<uint8>(0));
  outA.write(static_cast<uint8>(0));
  outA.write(static_cast<int16>(typeA));
}

// Reads the binary header of ownerA ("est_PCA" or "est_PCAResult"), which
// must carry the type typeA called typeNameA in the message.
void readPcaHeader(esm_InStream& inA, const char* ownerA, est_PCAResultType typeA,
                   const char* typeNameA) {
  int16 detection = 0;
  inA.read(detection);
  if (detection != 0) {
    throw ert_Error("esm_InStream& %s::read( esm_InStream& inA ): binary detection failed", ownerA);
  }
  int16 type = 0;
  inA.read(type);
  if (type != typeA) {
    throw ert_Error(
        "esm_InStream& %s::read( esm_InStream& inA ): type value '%i' read does not match %s type "
        "value '%i'",
        ownerA, type, typeNameA, static_cast<int32>(typeA));
  }
}

// It is declared noreturn, so the conversion operators below that only call it need no return
// statement.
[[noreturn]] void noFloatData(const char* functionA, const est_PCAResult& resultA) {
  throw ert_NotImplementedError("%s: instance %s contains no float valued data", functionA,
                                pcaTypeName(resultA.pcaResultType()).cStr());
}

}  // namespace

ebs_String& operator<<(ebs_String& stringA, est_PCAResultType typeA) {
  if (typeA != est_FLOAT_PCA_RESULT) {
    throw ert_Error(
        "ebs_String& operator<<( ebs_String& stringA, est_PCAResultType pcaResultTypeA ): "
        "undefined "
        "jet type");
  }
  stringA += "FloatPCAResult";
  return stringA;
}

esm_OutStream& operator<<(esm_OutStream& outA, est_PCAResultType typeA) {
  outA.write(pcaTypeName(typeA).cStr());
  return outA;
}

// ---------------------------------------------------------------------------
// est_PCAResult

est_PCAResult& est_PCAResult::operator=(const est_PCAResult&) { return *this; }

// The interface holds no data, so any two results compare equal here; the float result compares
// its members instead.
bool est_PCAResult::operator==(const est_PCAResult&) const { return true; }

est_PCAResult::operator const ets_FloatMat&() const {
  noFloatData("est_PCAResult::operator const ets_FloatMat&() const", *this);
}

est_PCAResult::operator ets_FloatMat&() {
  noFloatData("est_PCAResult::operator ets_FloatMat&()", *this);
}

est_PCAResult::operator const ebs_FloatArr&() const {
  noFloatData("est_PCAResult::operator const ebs_FloatArr&() const", *this);
}

est_PCAResult::operator ebs_FloatArr&() {
  noFloatData("est_PCAResult::operator ebs_FloatArr&()", *this);
}

const ebs_ClassId& est_PCAResult::pid() const { return pcaResultRow(); }

void est_PCAResult::meanVec(const ets_FloatVec&) {
  noFloatData("void est_PCAResult::meanVec( const ets_FloatVec& )", *this);
}

void est_PCAResult::covarianceMat(const ets_FloatMat&) {
  noFloatData("void est_PCAResult::covarianceMat( const ets_FloatMat& )", *this);
}

void est_PCAResult::eigenVectorMat(const ets_FloatMat&) {
  noFloatData("void est_PCAResult::eigenVectorMat( const ets_FloatMat& )", *this);
}

void est_PCAResult::eigenValueArr(const ebs_FloatArr&) {
  noFloatData("void est_PCAResult::eigenValueArr( const ebs_FloatArr& )", *this);
}

esm_OutStream& est_PCAResult::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    outA << pcaResultType();
    outA.write('\n');
  } else {
    writePcaHeader(outA, pcaResultType());
  }
  return outA;
}

esm_InStream& est_PCAResult::read(esm_InStream& inA) {
  // free() comes first, so a stream whose header fails the check leaves this result emptied rather
  // than unchanged.
  free();
  // The name is built before any read, so a result type without a name raises before anything is
  // consumed from the stream.
  ebs_String name = pcaTypeName(pcaResultType());
  if (inA.ascii()) {
    inA.check(name.cStr());
  } else {
    readPcaHeader(inA, "est_PCAResult", pcaResultType(), name.cStr());
  }
  return inA;
}

void est_PCAResult::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void est_PCAResult::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// est_FloatPCAResult

est_PCAResult& est_FloatPCAResult::operator=(const est_PCAResult& resultA) {
  // The type tag is checked before the dynamic_cast; a result of another type, or one whose cast
  // fails, raises.
  const est_FloatPCAResult* other = resultA.pcaResultType() == est_FLOAT_PCA_RESULT
                                        ? dynamic_cast<const est_FloatPCAResult*>(&resultA)
                                        : nullptr;
  if (other == nullptr) {
    throw ert_Error(
        "est_PCAResult& est_FloatPCAResult::operator=( const est_PCAResult& pcaResultA ): cannot "
        "copy pca result of type '%s'",
        pcaTypeName(resultA.pcaResultType()).cStr());
  }
  return *this = *other;
}

// Only the four data members are copied; the ert_RefCounter base is not assigned.
est_FloatPCAResult& est_FloatPCAResult::operator=(const est_FloatPCAResult& resultA) {
  meanE = resultA.meanE;
  covarianceE = resultA.covarianceE;
  eigenVectorsE = resultA.eigenVectorsE;
  eigenValuesE = resultA.eigenValuesE;
  return *this;
}

bool est_FloatPCAResult::operator==(const est_FloatPCAResult& resultA) const {
  return meanE == resultA.meanE && covarianceE == resultA.covarianceE &&
         eigenVectorsE == resultA.eigenVectorsE && eigenValuesE == resultA.eigenValuesE;
}

const ebs_ClassId& est_FloatPCAResult::pid() const { return floatResultRow(); }

// After the base header, a text record labels each member; a binary record holds the four member
// records alone, in the same order.
esm_OutStream& est_FloatPCAResult::write(esm_OutStream& outA) const {
  est_PCAResult::write(outA);
  bool text = outA.ascii();
  if (text) outA.write("mean vector:         ");
  meanE.write(outA);
  if (text) outA.write("\ncovariance matrix:   \n");
  covarianceE.write(outA);
  if (text) outA.write("\n\neigenvector matrix:\n");
  eigenVectorsE.write(outA);
  if (text) outA.write("\n\neigenvalue array:  ");
  eigenValuesE.write(outA);
  if (text) outA.write('\n');
  return outA;
}

// The labels are checked without their trailing spaces and in write's order, so a change to one
// method's order needs the same change in the other.
esm_InStream& est_FloatPCAResult::read(esm_InStream& inA) {
  est_PCAResult::read(inA);
  bool text = inA.ascii();
  if (text) inA.check("mean vector:");
  meanE.read(inA);
  if (text) inA.check("covariance matrix:");
  covarianceE.read(inA);
  if (text) inA.check("eigenvector matrix:");
  eigenVectorsE.read(inA);
  if (text) inA.check("eigenvalue array:");
  eigenValuesE.read(inA);
  return inA;
}

void est_FloatPCAResult::free() {
  meanE.free();
  covarianceE.free();
  eigenVectorsE.free();
  eigenValuesE.free();
}

// ---------------------------------------------------------------------------
// est_PCAResultPtr

void est_PCAResultPtr::create(est_PCAResultType typeA) {
  // The call is made only for its check: a type without a name raises before anything is adopted,
  // and every accepted type gets a float result.
  pcaTypeName(typeA);
  adopt(new est_FloatPCAResult());
}

void est_PCAResultPtr::load(esm_InStream&) {
  throw ert_NotImplementedError(
      "esm_InStream& est_PCAResultPtr::load( esm_InStream& inA ): not implemented");
}

void est_PCAResultPtr::load(const char* fileA) {
  // The file is opened with format detection and then the stream form raises, so loading from a
  // file never yields a result.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  load(*in);
}

// ---------------------------------------------------------------------------
// est_PCA

void est_PCA::rawInit() { freshResult(); }

// This replaces the held result, so a reference returned by an earlier analyze or result() no
// longer refers to the current one.
void est_PCA::freshResult() const { resultE.create(est_FLOAT_PCA_RESULT); }

const ebs_ClassId& est_PCA::pid() const { return pcaRow(); }

esm_OutStream& est_PCA::write(esm_OutStream& outA) const {
  // The text record of a PCA is empty; the binary record is only the header with type 0.
  if (!outA.ascii()) writePcaHeader(outA, est_NO_PCA_RESULT);
  return outA;
}

esm_InStream& est_PCA::read(esm_InStream& inA) {
  freshResult();
  if (!inA.ascii()) readPcaHeader(inA, "est_PCA", est_NO_PCA_RESULT, "PCA");
  return inA;
}

void est_PCA::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void est_PCA::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

est_FloatPCAResult& est_PCA::floatResult() const {
  return dynamic_cast<est_FloatPCAResult&>(*resultE);
}

est_PCAResult& est_PCA::analyze(const ets_FloatVecArr& floatVecArrA, bool zeroMeanA) const {
  const char* function =
      "est_PCAResult& est_PCA::analyze( const ets_FloatVecArr& floatVecArrA ) const";
  int32 count = floatVecArrA.size();
  // Sizes are checked before the result is replaced, so a mismatch keeps the previous result; no
  // vectors give dimension 0 and go on to the count check.
  int32 dimension = est_commonSize(floatVecArrA, function);
  freshResult();
  // One or zero vectors would make the n - 1 divisor of the covariance zero.
  if (count < 2) {
    throw ert_Error(
        "%s: cannot compute variances with only %d elements, at least 2 vectors are needed",
        function, count);
  }
  est_FloatPCAResult& result = floatResult();
  // With zeroMeanA the covariance is taken about the origin, still divided by n - 1.
  if (zeroMeanA) {
    result.meanE.size(dimension, false);
    result.meanE.init(0.0f);
  } else {
    mean(floatVecArrA);
  }
  // This needs the mean set just above, since it reads meanE for both the dimension and the
  // deviations.
  covarianceMatrix(floatVecArrA);

  // Jacobi rotations give the eigenvectors as columns; the result keeps
  // them as rows, in decreasing order of their eigenvalues.
  ets_FloatMat covariance = result.covarianceE;
  ets_FloatMat columns;
  // The extraction works on a copy, so whatever it does to its matrix, covarianceE keeps the
  // computed values.
  covariance.extractOrthonormalEigenspace(columns, result.eigenValuesE);
  result.eigenVectorsE = columns.transposed();
  ebs_heapSortDescend(result.eigenValuesE, result.eigenVectorsE, 0, dimension - 1);
  return result;
}

void est_PCA::mean(const ets_FloatVecArr& floatVecArrA) const {
  int32 dimension = est_commonSize(
      floatVecArrA, "void est_PCA::mean( const ets_FloatVecArr& floatVecArrA ) const");
  floatResult().meanE = est_meanVec(floatVecArrA, dimension);
}

void est_PCA::covarianceMatrix(const ets_FloatVecArr& floatVecArrA) const {
  est_FloatPCAResult& result = floatResult();
  const ets_FloatVec& mean = result.meanE;
  int32 dimension = mean.size();
  est_checkVectorSizes(
      floatVecArrA, dimension,
      "void est_PCA::covarianceMatrix( const ets_FloatVecArr& floatVecArrA ) const");
  int32 count = floatVecArrA.size();
  // This is the sample covariance divisor: 2 vectors give a factor of 1, and the single-vector
  // case that would divide by zero is refused in analyze.
  float factor = 1.0f / static_cast<float>(count - 1);
  ets_FloatMat covariance(dimension, dimension);
  for (int32 i = 0; i < dimension; ++i) {
    // Only entries with j >= i are summed, then mirrored. For example, vectors (0, 0) and (2, 2)
    // have mean (1, 1) and deviations of plus and minus 1, so every sum is 2 and every entry is 2.
    for (int32 j = i; j < dimension; ++j) {
      float sum = 0.0f;
      for (int32 k = 0; k < count; ++k) {
        sum += (floatVecArrA[k][j] - mean[j]) * (floatVecArrA[k][i] - mean[i]);
      }
      covariance[i][j] = factor * sum;
      covariance[j][i] = covariance[i][j];
    }
  }
  result.covarianceE = covariance;
}
