/*
 * Stores a matrix as one contiguous run of values per row plus the column where that run starts,
 * and converts between this form and dense ets_FloatMat rows. Dense rows enter through row(index,
 * vector), which keeps only the span from the first to the last entry that is significant next to
 * the row's root mean square. Most arithmetic expands rows to dense form, combines them and stores
 * them back through that call, so results are trimmed again. run() stores values without trimming;
 * rows left empty by size() start at column 0, while rows emptied by trimming start at the width.
 * ets_SparseAlt pairs such a matrix with a vector and converts to and from ets_FloatAlt.
 */
#include "vision/zendrik_legacy/ets/SparseMat.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ets/BandedRecord.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"

namespace {

// These are the class ids returned by pid() and matched in the assignment from ebs_Object.
const ebs_ClassId& sparseMatRow() { return ets_classIdArrG[0x24]; }
const ebs_ClassId& sparseAltRow() { return ets_classIdArrG[0x25]; }

// Below this, a value scaled to the row's root mean square is dropped.
constexpr double kSignificance = 1e-5;

// The first and the last significant position of vecA; first is -1 when no
// value is significant.
void significantRun(const ets_FloatVec& vecA, int32& firstA, int32& lastA) {
  int32 n = vecA.size();
  // scale is sqrt(n) / norm, the inverse of the root mean square. For (0, 3, 4, 0): sum 25, scale
  // 2 / 5 = 0.4, scaled (0, 1.2, 1.6, 0), so first is 1 and last is 2. A zero sum leaves scale 0,
  // so every value falls below the limit and first stays -1.
  float sum = ebs_dotProduct_uSSE(vecA.arrPtr(), vecA.arrPtr(), n);
  float scale = 0.0f;
  if (sum != 0.0f) {
    scale =
        static_cast<float>(std::sqrt(static_cast<double>(n)) / static_cast<double>(std::sqrt(sum)));
  }
  firstA = -1;
  lastA = -1;
  for (int32 k = 0; k < n; ++k) {
    // Small values inside the run are kept; only leading and trailing ones are dropped.
    if (static_cast<double>(std::fabs(vecA[k] * scale)) < kSignificance) continue;
    if (firstA < 0) firstA = k;
    lastA = k;
  }
}

// Entry colA of a row whose run starts at startA.
float sparseEntry(const ets_FloatVec& runA, int32 startA, int32 colA) {
  // Positions before the start or past the end of the run read as 0.
  int32 k = colA - startA;
  return k >= 0 && k < runA.size() ? runA[k] : 0.0f;
}

ets_FloatVec zeroVec(int32 sizeA) {
  ets_FloatVec result;
  result.size(sizeA, false);
  result.init(0.0f);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_SparseMat

ets_SparseMat::ets_SparseMat(const ets_SparseMat& matA)
    : ert_RefCounter(),
      ets_VectorMap(matA),
      widthE(matA.widthE),
      heightE(matA.heightE),
      vecArrE(matA.vecArrE),
      offsArrE(matA.offsArrE) {}

// The sizes start at 0 before the assignment from objectA fills the matrix.
ets_SparseMat::ets_SparseMat(const ebs_Object& objectA) : widthE(0), heightE(0) { *this = objectA; }

ebs_Object& ets_SparseMat::operator=(const ebs_Object& objectA) {
  // Another ets_SparseMat is copied, and a dense ets_FloatMat is imported and trimmed row by row.
  if (const ets_SparseMat* mat = ebs_objectAs<ets_SparseMat>(objectA, sparseMatRow())) {
    return *this = *mat;
  }
  if (const ets_FloatMat* mat = ebs_objectAs<ets_FloatMat>(objectA, ets_classIdArrG[0x11])) {
    import(*mat);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ets_SparseMat::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), sparseMatRow());
}

ets_VectorMap& ets_SparseMat::operator=(const ets_VectorMap& mapA) {
  // Forwards to the ebs_Object assignment, so a map of any other type is refused in the same way.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

ets_SparseMat& ets_SparseMat::operator=(const ets_SparseMat& matA) {
  if (this == &matA) return *this;
  widthE = matA.widthE;
  heightE = matA.heightE;
  vecArrE = matA.vecArrE;
  offsArrE = matA.offsArrE;
  return *this;
}

bool ets_SparseMat::operator==(const ets_SparseMat& matA) const {
  // Compares the stored form (sizes, starts and runs) rather than the dense values.
  return heightE == matA.heightE && widthE == matA.widthE && offsArrE == matA.offsArrE &&
         vecArrE == matA.vecArrE;
}

const ebs_ClassId& ets_SparseMat::pid() const { return sparseMatRow(); }

esm_OutStream& ets_SparseMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Runs and starts are written together through ets_writeBanded under this class's id.
  ets_writeBanded(outA, pid(), widthE, heightE, vecArrE, offsArrE);
  return outA;
}

esm_InStream& ets_SparseMat::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 width = 0;
  int32 height = 0;
  ets_FloatVecArr rows;
  ebs_IntArr starts;
  // The lambda gives ets_readBanded the length of run iA. The members change only after the read
  // returns, and all four change together.
  ets_readBanded(
      inA, pid(), "esm_InStream& ets_SparseMat::read( esm_InStream& inA )", "ets_FloatVec",
      [](const ets_FloatVecArr& rowsA, int32 iA) { return rowsA[iA].size(); }, width, height, rows,
      starts);
  widthE = width;
  heightE = height;
  vecArrE = rows;
  offsArrE = starts;
  return inA;
}

void ets_SparseMat::free() {
  vecArrE.free();
  offsArrE.free();
  widthE = 0;
  heightE = 0;
}

// The shared range check of the accessors, with a half-open limit.
void ets_SparseMat::checkIndex(int32 indexA, int32 limitA, const char* functionA) {
  if (indexA < 0 || indexA >= limitA) {
    throw ert_RangeError("%s: index %i is outside [0, %i)", functionA, indexA, limitA);
  }
}

void ets_SparseMat::size(int32 widthA, int32 heightA) {
  if (widthA < 0 || heightA < 0) {
    throw ert_RangeError(
        "void ets_SparseMat::size( int32 widthA, int32 heightA ): negative size "
        "%i x %i",
        widthA, heightA);
  }
  // Every row becomes an empty run starting at column 0, so all entries read as 0 until row or run
  // fills them.
  widthE = widthA;
  heightE = heightA;
  vecArrE.size(heightA, false);
  for (int32 i = 0; i < heightA; ++i) vecArrE[i].size(0, false);
  offsArrE.size(heightA, false);
  offsArrE.init(0);
}

void ets_SparseMat::row(int32 indexA, const ets_FloatVec& vecA) {
  // These two checks throw ert_Error, not ert_RangeError.
  if (indexA < 0 || indexA >= heightE) {
    throw ert_Error(
        "ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
        "):\nindexA is out of range");
  }
  // The vector must match the width exactly.
  if (vecA.size() != widthE) {
    throw ert_Error(
        "ets_FloatVec ets_SparseMat::row( int32 indexA, const ets_FloatVec& vecA "
        "):\nvecA has wrong size");
  }
  int32 first = 0;
  int32 last = 0;
  significantRun(vecA, first, last);
  // A row with no significant value is stored empty with start widthE.
  if (first < 0) {
    vecArrE[indexA].size(0, false);
    offsArrE[indexA] = widthE;
    return;
  }
  // Keeps first through last inclusive; for (0, 3, 4, 0) the run is (3, 4) starting at column 1.
  vecArrE[indexA] = vecA.subVec(last - first + 1, first);
  offsArrE[indexA] = first;
}

void ets_SparseMat::run(int32 indexA, int32 startA, const ets_FloatVec& valuesA) {
  const char* function =
      "void ets_SparseMat::run( int32 indexA, int32 startA, const ets_FloatVec& valuesA )";
  checkIndex(indexA, heightE, function);
  // The sum is formed in int64, so a start near the int32 maximum cannot overflow before the
  // comparison. For width 5, a start of 2 with 3 values ends exactly at 5 and is accepted.
  if (startA < 0 || static_cast<int64>(startA) + valuesA.size() > widthE) {
    throw ert_RangeError("%s: %i values from column %i pass the width %i: sizes do not fit",
                         function, valuesA.size(), startA, widthE);
  }
  // The values are stored as given, zeros included, with no trimming.
  vecArrE[indexA] = valuesA;
  offsArrE[indexA] = startA;
}

ets_FloatVec ets_SparseMat::row(int32 indexA) const {
  checkIndex(indexA, heightE, "ets_FloatVec ets_SparseMat::row( int32 indexA ) const");
  ets_FloatVec result = zeroVec(widthE);
  const ets_FloatVec& run = vecArrE[indexA];
  // Copies the run into a zero row at its start; an empty run writes nothing.
  for (int32 k = 0; k < run.size(); ++k) result[offsArrE[indexA] + k] = run[k];
  return result;
}

ets_FloatVec ets_SparseMat::col(int32 indexA) const {
  checkIndex(indexA, widthE, "ets_FloatVec ets_SparseMat::col( int32 indexA ) const");
  ets_FloatVec result;
  result.size(heightE, false);
  for (int32 i = 0; i < heightE; ++i) result[i] = sparseEntry(vecArrE[i], offsArrE[i], indexA);
  return result;
}

float ets_SparseMat::element(int32 rowA, int32 colA) const {
  const char* function = "float ets_SparseMat::element( int32 rowA, int32 colA ) const";
  checkIndex(rowA, heightE, function);
  checkIndex(colA, widthE, function);
  return sparseEntry(vecArrE[rowA], offsArrE[rowA], colA);
}

// runOf and startOf expose the stored form, so callers can work on a run without expanding the
// row.
const ets_FloatVec& ets_SparseMat::runOf(int32 indexA) const {
  checkIndex(indexA, heightE, "const ets_FloatVec& ets_SparseMat::runOf( int32 indexA ) const");
  return vecArrE[indexA];
}

int32 ets_SparseMat::startOf(int32 indexA) const {
  checkIndex(indexA, heightE, "int32 ets_SparseMat::startOf( int32 indexA ) const");
  return offsArrE[indexA];
}

void ets_SparseMat::import(const ets_FloatMat& matA) {
  ets_SparseMat result;
  // The width comes from row 0, so a ragged row throws in row(). Because the work happens on
  // result, *this is unchanged after such a throw.
  result.size(matA.height() > 0 ? matA[0].size() : 0, matA.height());
  for (int32 i = 0; i < matA.height(); ++i) result.row(i, matA[i]);
  *this = result;
}

void ets_SparseMat::exportIt(ets_FloatMat& matA) const {
  // Each dense row is rebuilt with zeros outside its run.
  matA.size(widthE, heightE);
  for (int32 i = 0; i < heightE; ++i) matA[i] = row(i);
}

ets_SparseMat& ets_SparseMat::identity(int32 sizeA) {
  ets_FloatVec ones;
  ones.size(sizeA, false);
  ones.init(1.0f);
  return diagonal(ones);
}

ets_SparseMat& ets_SparseMat::diagonal(const ets_FloatVec& vecA) {
  // Each value becomes a one-entry run at column i through run(), so zero diagonal values are
  // stored instead of trimmed.
  size(vecA.size(), vecA.size());
  ets_FloatVec value;
  value.size(1, false);
  for (int32 i = 0; i < vecA.size(); ++i) {
    value[0] = vecA[i];
    run(i, i, value);
  }
  return *this;
}

ets_SparseMat& ets_SparseMat::operator+=(const ets_SparseMat& matA) {
  if (matA.widthE != widthE || matA.heightE != heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator+=( const ets_SparseMat& matA ):\nmatA "
        "has wrong size");
  }
  // Each row is summed densely and stored back through row(), so entries that cancel to below the
  // limit shrink the run.
  for (int32 i = 0; i < heightE; ++i) row(i, row(i) + matA.row(i));
  return *this;
}

ets_SparseMat& ets_SparseMat::operator-=(const ets_SparseMat& matA) {
  if (matA.widthE != widthE || matA.heightE != heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator-=( const ets_SparseMat& matA ):\nmatA "
        "has wrong size");
  }
  for (int32 i = 0; i < heightE; ++i) row(i, row(i) - matA.row(i));
  return *this;
}

ets_SparseMat& ets_SparseMat::operator*=(float factorA) {
  // Scales only the stored runs, without trimming; the starts stay, and a factor of 0 leaves runs
  // of zeros.
  for (int32 i = 0; i < heightE; ++i) vecArrE[i] *= factorA;
  return *this;
}

ets_SparseMat ets_SparseMat::operator+(const ets_SparseMat& matA) const {
  ets_SparseMat result(*this);
  return result += matA;
}

ets_SparseMat ets_SparseMat::operator-(const ets_SparseMat& matA) const {
  ets_SparseMat result(*this);
  return result -= matA;
}

ets_SparseMat ets_SparseMat::operator*(float factorA) const {
  ets_SparseMat result(*this);
  return result *= factorA;
}

ets_SparseMat ets_SparseMat::operator*(const ets_SparseMat& matA) const {
  // The width of this matrix must equal the height of matA.
  if (widthE != matA.heightE) {
    throw ert_Error(
        "ets_SparseMat& ets_SparseMat::operator*( const ets_SparseMat& matA ):\nmatA "
        "has wrong size");
  }
  ets_SparseMat result;
  result.size(matA.widthE, heightE);
  // Transposing matA turns its columns into trimmed rows, so each product entry is a dot product
  // of two runs over the columns where both are stored.
  ets_SparseMat columns = matA.transposed();
  ets_FloatVec dense;
  for (int32 i = 0; i < heightE; ++i) {
    const ets_FloatVec& left = vecArrE[i];
    int32 leftStart = offsArrE[i];
    dense = zeroVec(matA.widthE);
    for (int32 j = 0; j < columns.heightE; ++j) {
      const ets_FloatVec& right = columns.vecArrE[j];
      int32 rightStart = columns.offsArrE[j];
      // [lo, hi) is the overlap of the two runs. A left run at 1 with 3 values covers [1, 4) and a
      // right run at 2 with 4 values covers [2, 6), so lo = 2, hi = 4 and 2 products are summed.
      // With no overlap the entry stays 0.
      int32 lo = leftStart > rightStart ? leftStart : rightStart;
      int32 leftEnd = leftStart + left.size();
      int32 rightEnd = rightStart + right.size();
      int32 hi = leftEnd < rightEnd ? leftEnd : rightEnd;
      if (lo < hi) {
        dense[j] = ebs_dotProduct_uSSE(left.arrPtr() + (lo - leftStart),
                                       right.arrPtr() + (lo - rightStart), hi - lo);
      }
    }
    // The dense product row is trimmed like any other row.
    result.row(i, dense);
  }
  return result;
}

ets_FloatVec ets_SparseMat::operator*(const ets_FloatVec& vecA) const { return map(vecA); }

const ets_VectorMap& ets_SparseMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (inA.size() != widthE) {
    throw ert_Error(
        "const ets_VectorMap& ets_SparseMat::map( const ets_FloatVec& inVecA, "
        "ets_FloatVec& outVecA ) const:\ninVecA has wrong size");
  }
  // The input may be the output itself.
  ets_FloatVec copy;
  // Without the copy, resizing outA to heightE would change the input before it is read.
  const ets_FloatVec& in = &inA == &outA ? (copy = inA) : inA;
  outA.size(heightE, false);
  for (int32 i = 0; i < heightE; ++i) {
    const ets_FloatVec& run = vecArrE[i];
    // Only the run's columns are multiplied, starting at the run's start in the input; an empty
    // row takes a dot product of length 0.
    outA[i] = ebs_dotProduct_uSSE(in.arrPtr() + offsArrE[i], run.arrPtr(), run.size());
  }
  return *this;
}

ets_SparseMat ets_SparseMat::transposed() const {
  ets_SparseMat result;
  result.size(heightE, widthE);
  // Each column is expanded densely and stored as a row, so it is trimmed again.
  for (int32 j = 0; j < widthE; ++j) result.row(j, col(j));
  return result;
}

ets_SparseMat& ets_SparseMat::transpose() { return *this = transposed(); }

ets_SparseMat ets_SparseMat::subMat(int32 rowsA, int32 colsA, int32 firstRowA,
                                    int32 firstColA) const {
  // Negative values clamp to 0 and large ones to the limit, so a request past the edge shrinks
  // instead of throwing. For height 5, firstRowA 3 and rowsA 10: firstRow is 3 and rows is 2.
  auto clamp = [](int32 valueA, int32 limitA) {
    return valueA < 0 ? 0 : (valueA > limitA ? limitA : valueA);
  };
  int32 firstRow = clamp(firstRowA, heightE);
  int32 firstCol = clamp(firstColA, widthE);
  int32 rows = clamp(rowsA, heightE - firstRow);
  int32 cols = clamp(colsA, widthE - firstCol);
  ets_SparseMat result;
  result.size(cols, rows);
  for (int32 i = 0; i < rows; ++i) result.row(i, row(firstRow + i).subVec(cols, firstCol));
  return result;
}

ets_SparseMat& ets_SparseMat::invert(bool* successPtrA) {
  ets_FloatMat dense;
  // Inverts through a dense copy. The result is imported again, so the runs of the inverse come
  // from trimming its dense rows.
  exportIt(dense);
  dense.invert(successPtrA);
  import(dense);
  return *this;
}

ets_SparseMat ets_SparseMat::inverse(bool* successPtrA) const {
  ets_SparseMat result(*this);
  return result.invert(successPtrA);
}

// ---------------------------------------------------------------------------
// ets_SparseAlt

ets_SparseAlt::ets_SparseAlt(const ebs_Object& objectA) { *this = objectA; }

ets_SparseAlt& ets_SparseAlt::init(const ets_FloatVec& vecA, const ets_SparseMat& matA) {
  vecE = vecA;
  matE = matA;
  return *this;
}

ebs_Object& ets_SparseAlt::operator=(const ebs_Object& objectA) {
  // A copy, a conversion from ets_FloatAlt, or a refusal, the same as for ets_SparseMat.
  if (const ets_SparseAlt* alt = ebs_objectAs<ets_SparseAlt>(objectA, sparseAltRow())) {
    return *this = *alt;
  }
  if (const ets_FloatAlt* alt = ebs_objectAs<ets_FloatAlt>(objectA, ets_classIdArrG[0x1B])) {
    import(*alt);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ets_SparseAlt::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), sparseAltRow());
}

ets_SparseAlt& ets_SparseAlt::operator=(const ets_SparseAlt& altA) {
  assign(altA);
  return *this;
}

const ebs_ClassId& ets_SparseAlt::pid() const { return sparseAltRow(); }

void ets_SparseAlt::import(const ets_FloatAlt& altA) {
  // The matrix is converted into a local first, so a throw from import leaves matE and vecE as
  // they were.
  ets_SparseMat mat;
  mat.import(altA.matE);
  vecE = altA.vecE;
  matE = mat;
}

void ets_SparseAlt::exportIt(ets_FloatAlt& altA) const {
  altA.vecE = vecE;
  matE.exportIt(altA.matE);
}

ets_SparseAlt& ets_SparseAlt::invert() {
  // With M = matE and v = vecE, the new pair (M^-1, -M^-1 v) inverts x -> M x + v, since x = M^-1
  // (y - v). The offset is computed before matE is replaced.
  bool success = true;
  ets_SparseMat inverse(matE);
  inverse.invert(&success);
  if (!success) {
    ert_warning(
        "ets_SparseAlt& ets_SparseAlt::invert(): the matrix is singular and stays "
        "unchanged");
  }
  ets_FloatVec offset = -(inverse * vecE);
  matE = inverse;
  vecE = offset;
  return *this;
}

ets_SparseAlt& ets_SparseAlt::setIdentity(int32 sizeA) {
  // A zero vector with the identity matrix, so x -> M x + v maps every x to itself.
  vecE = zeroVec(sizeA);
  matE.identity(sizeA);
  return *this;
}

ets_SparseAlt ets_SparseAlt::subAlt(int32 rowsA, int32 colsA, int32 firstRowA,
                                    int32 firstColA) const {
  // The vector is cut to the same rows as the matrix; the column arguments apply to the matrix
  // only.
  return ets_SparseAlt(vecE.subVec(rowsA, firstRowA),
                       matE.subMat(rowsA, colsA, firstRowA, firstColA));
}
