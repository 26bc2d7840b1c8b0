/*
 * Computes Fisher discriminant directions for classes of float vectors and keeps every
 * intermediate result as a field of est_LDA, which the ebs field records serialise. analyze checks
 * the whole collection first, keeping pointers to the vector arrays. It then builds the class
 * means, the within-class scatter and the size-weighted between-class scatter, and whitens the
 * between-class scatter by the within-class one with two Jacobi decompositions. Fields are written
 * only after every step has run, so a refused collection leaves an earlier analysis in place. read
 * likewise fills a scratch object and assigns it whole.
 */
#include "vision/zendrik_legacy/est/LDA.h"

#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// Written after the object header and passed to ebs_version again on reading, with the same class
// id and flag, so both directions agree.
constexpr int32 kLdaVersion = 100;

const ebs_ClassId& ldaRow() { return est_classIdArrG[0xC]; }
const ebs_ClassId& vecArrRow() { return ets_classIdArrG[0x1D]; }

// The vectors added in order to a copy of the first, times the reciprocal
// of their count formed in double and rounded to float.
ets_FloatVec ldaMeanOf(const ets_FloatVecArr& arrA) {
  // Needs at least one vector, since the sum starts from a copy of element 0; analyze refuses
  // empty classes before calling, and the array of class means is never empty.
  ets_FloatVec sum = arrA[0];
  for (int32 k = 1; k < arrA.size(); ++k) sum += arrA[k];
  // For the class {0, 2} the sum is 2 and the factor is float(1.0 / 2), giving the mean 1.
  sum *= static_cast<float>(1.0 / arrA.size());
  return sum;
}

// The Jacobi eigen-decomposition of a copy of the symmetric matA: the
// eigenvectors as columns.
void jacobiColumns(const ets_FloatMat& matA, ets_FloatMat& vectorsA, ebs_FloatArr& valuesA) {
  // The copy is the object the decomposition runs on, so matA stays as passed.
  ets_FloatMat copy = matA;
  copy.extractOrthonormalEigenspace(vectorsA, valuesA);
}

}  // namespace

// Both constructors copy through assignment; the one from ebs_Object goes through ebs_assignAs
// with the LDA class id, so it accepts only LDA objects.
est_LDA::est_LDA(const est_LDA& ldaA) : ert_RefCounter(), ebs_Object(ldaA) { *this = ldaA; }

est_LDA::est_LDA(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& est_LDA::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ldaRow(),
                      "ebs_Object& est_LDA::operator=( const ebs_Object& objectA ) ");
}

est_LDA& est_LDA::operator=(const est_LDA& ldaA) {
  // Self-assignment returns at once instead of copying each field onto itself.
  if (this == &ldaA) return *this;
  sizeArrE = ldaA.sizeArrE;
  avgE = ldaA.avgE;
  avgArrE = ldaA.avgArrE;
  sbMatE = ldaA.sbMatE;
  swMatE = ldaA.swMatE;
  eigenValueArrE = ldaA.eigenValueArrE;
  eigenVectorMatE = ldaA.eigenVectorMatE;
  return *this;
}

bool est_LDA::operator==(const ebs_Object& objectA) const { return objectA.pid().is(ldaRow()); }

const ebs_ClassId& est_LDA::pid() const { return ldaRow(); }

esm_OutStream& est_LDA::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLdaVersion, true);
  ebs_writeField(outA, "size arr =        ", sizeArrE);
  ebs_writeField(outA, "avg =             ", avgE);
  ebs_writeField(outA, "avg arr =         ", avgArrE);
  ebs_writeField(outA, "sb mat =          ", sbMatE);
  ebs_writeField(outA, "sw mat =          ", swMatE);
  ebs_writeField(outA, "eigen value arr = ", eigenValueArrE);
  ebs_writeField(outA, "eigen vector mat = ", eigenVectorMatE);
  return outA;
}

esm_InStream& est_LDA::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLdaVersion, true);
  // A scratch object takes the fields, so *this changes only after all seven have been read; the
  // labels must come in the order write uses.
  est_LDA fields;
  ebs_readField(inA, "size arr =", fields.sizeArrE);
  ebs_readField(inA, "avg =", fields.avgE);
  ebs_readField(inA, "avg arr =", fields.avgArrE);
  ebs_readField(inA, "sb mat =", fields.sbMatE);
  ebs_readField(inA, "sw mat =", fields.swMatE);
  ebs_readField(inA, "eigen value arr =", fields.eigenValueArrE);
  ebs_readField(inA, "eigen vector mat =", fields.eigenVectorMatE);
  *this = fields;
  return inA;
}

void est_LDA::free() {
  sizeArrE.free();
  avgE.free();
  avgArrE.free();
  sbMatE.free();
  swMatE.free();
  eigenVectorMatE.free();
  eigenValueArrE.free();
}

bool est_LDA::analyze(const ebs_ObjectCollection& classArrA) {
  const char* function = "bool est_LDA::analyze( const ebs_ObjectCollection& classArrA )";
  int32 classCount = classArrA.size();
  // An empty collection is refused before any loop runs, since the dimension and the means need a
  // first vector.
  if (classCount == 0) throw ert_Error("%s: classArrA is empty", function);
  std::vector<const ets_FloatVecArr*> classes;
  int32 dimension = 0;
  for (int32 i = 0; i < classCount; ++i) {
    const ebs_Object& element = classArrA.object(i);
    // A null result means the element is not a vector array; the error names the class it really
    // holds.
    const ets_FloatVecArr* vectors = ebs_objectAs<ets_FloatVecArr>(element, vecArrRow());
    if (vectors == nullptr) {
      throw ert_Error("%s: class %i is held in a '%s', not in an ets_FloatVecArr", function, i,
                      element.pid().name());
    }
    if (vectors->size() == 0) throw ert_Error("%s: class %i has no vectors", function, i);
    // The first vector of class 0 fixes the dimension, and every class, class 0 included, is
    // checked against it, so a vector of another size raises ert_Error before any field changes.
    if (i == 0) dimension = (*vectors)[0].size();
    est_checkVectorSizes(*vectors, dimension, function);
    // Only pointers into classArrA are kept, so the second pass reads the caller's vectors without
    // copying them.
    classes.push_back(vectors);
  }

  ebs_IntArr sizes;
  sizes.size(classCount, false);
  ets_FloatVecArr means(classCount);
  ets_FloatMat within = est_zeroMat(dimension, dimension);
  int32 total = 0;
  for (int32 i = 0; i < classCount; ++i) {
    const ets_FloatVecArr& vectors = *classes[i];
    means[i] = ldaMeanOf(vectors);
    for (int32 v = 0; v < vectors.size(); ++v) {
      ets_FloatVec d = vectors[v] - means[i];
      for (int32 k = 0; k < dimension; ++k) {
        // Adds the outer product d d^T of each deviation over the full square; after the division
        // by the total count, Sw is the pooled covariance of all vectors.
        for (int32 l = 0; l < dimension; ++l) within[k][l] = d[k] * d[l] + within[k][l];
      }
    }
    sizes[i] = vectors.size();
    total += vectors.size();
  }
  // Two classes of two vectors give total 4 and the factor 0.25.
  within *= static_cast<float>(1.0 / total);

  ets_FloatMat between = est_zeroMat(dimension, dimension);
  ets_FloatVec mean = ldaMeanOf(means);
  for (int32 i = 0; i < classCount; ++i) {
    ets_FloatVec d = means[i] - mean;
    // Sizes 2 and 1 give the weights 2/3 and 1/3, while mean itself stays the unweighted average
    // of the class means.
    float weight = static_cast<float>(sizes[i]) / static_cast<float>(total);
    for (int32 j = 0; j < dimension; ++j) {
      for (int32 k = 0; k < dimension; ++k) between[j][k] = (d[j] * weight) * d[k] + between[j][k];
    }
  }

  // Whitening by Sw, then the decomposition of the whitened Sb.
  ets_FloatMat v;
  ebs_FloatArr lambda;
  // With scale holding one over the square root of each eigenvalue of Sw, whitened is symmetric,
  // which the second Jacobi call needs, and each direction w = v scale u then solves Sb w = mu Sw
  // w.
  jacobiColumns(within, v, lambda);
  ets_FloatMat scale = est_inverseRootDiag(lambda);
  ets_FloatMat whitened = (((scale * v.transposed()) * between) * v) * scale;
  ets_FloatMat u;
  ebs_FloatArr mu;
  jacobiColumns(whitened, u, mu);
  // Transposed so that each direction is a row and the sort moves whole directions.
  ets_FloatMat directions = ((v * scale) * u).transposed();
  // Sorts mu into decreasing order and moves the rows of directions along with it, keeping each
  // direction beside its value.
  ebs_heapSortDescend(mu, directions, 0, dimension - 1);

  // The fields change only here, after every check and computation has finished.
  sizeArrE = sizes;
  avgE = mean;
  avgArrE = means;
  sbMatE = between;
  swMatE = within;
  eigenVectorMatE = directions;
  eigenValueArrE = mu;
  return true;
}
