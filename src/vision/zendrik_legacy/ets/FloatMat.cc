#include "vision/zendrik_legacy/ets/FloatMat.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

const ebs_ClassId& matRow() { return ets_classIdArrG[0x11]; }

constexpr int32 kJacobiSweeps = 30;

void swapRows(ets_FloatVec& aA, ets_FloatVec& bA) {
  for (int32 i = 0; i < aA.size(); ++i) {
    float value = aA[i];
    aA[i] = bA[i];
    bA[i] = value;
  }
}

// The rotation step of the Jacobi sweeps on one pair of entries.
void rotate(float& pA, float& qA, float sA, float tauA) {
  float p = pA;
  float q = qA;
  pA = (tauA * p + q) * -sA + p;
  qA = (q * -tauA + p) * sA + q;
}

// The row-size refusal of the binary operations (an operand with fewer rows).
[[noreturn]] void refuseRowCount(const char* functionA, int32 rowsA, int32 heightA) {
  throw ert_RangeError("%s: the operand has %i rows, the matrix %i: sizes do not fit", functionA,
                       rowsA, heightA);
}

// Whether row i of the target and of the operand pass the size rule of
// ets_FloatVec's += and -=; raises that rule's error otherwise.
void checkRowSizes(const ets_FloatMat& targetA, const ets_FloatMat& operandA, bool addA) {
  const char* function = addA ? "ets_FloatMat& ets_FloatMat::operator+=( const ets_FloatMat& floatMatA )"
                              : "ets_FloatMat& ets_FloatMat::operator-=( const ets_FloatMat& floatMatA )";
  if (operandA.height() < targetA.height()) {
    refuseRowCount(function, operandA.height(), targetA.height());
  }
  for (int32 i = 0; i < targetA.height(); ++i) {
    int32 own = targetA[i].size();
    int32 other = operandA[i].size();
    if (own != 0 && other != 0 && own != other) {
      throw ert_Error("%s:\nfloatVecA.sizeE (%i) != sizeE (%i)",
                      addA ? "ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA )"
                           : "ets_FloatVec& ets_FloatVec::operator-=( const ets_FloatVec& floatVecA )",
                      other, own);
    }
  }
}

}  // namespace

ets_FloatMat::ets_FloatMat(const ebs_Object& objectA) { *this = objectA; }

void ets_FloatMat::size(int32 widthA, int32 heightA) {
  size(heightA, false);
  for (int32 i = 0; i < heightA; ++i) (*this)[i].size(widthA, false);
}

ets_FloatMat& ets_FloatMat::operator=(const ets_FloatMat& matA) {
  if (this != &matA) ets_FloatVecArr::operator=(matA);
  return *this;
}

ebs_Object& ets_FloatMat::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, matRow(),
                      "ebs_Object& ets_FloatMat::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ets_FloatMat::pid() const { return matRow(); }

esm_OutStream& ets_FloatMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ets_FloatMat::read(esm_InStream& inA) {
  ebs_ClassId header;
  header.peek(inA);
  if (header.id() == matRow().id()) {
    ebs_Object::read(inA);
    readData(inA);
  } else {
    readRows(inA);
  }
  int32 columns = width();
  for (int32 i = 1; i < height(); ++i) {
    if ((*this)[i].size() != columns) {
      inA.parseError("esm_InStream& ets_FloatMat::read( esm_InStream& inA ): row %i has %i "
                     "entries, row 0 has %i",
                     i, (*this)[i].size(), columns);
    }
  }
  return inA;
}

ets_FloatMat& ets_FloatMat::init(float valueA) {
  for (int32 i = 0; i < height(); ++i) (*this)[i].init(valueA);
  return *this;
}

ets_FloatMat& ets_FloatMat::identity(int32 sizeA) {
  size(sizeA, sizeA);
  init(0.0f);
  for (int32 i = 0; i < sizeA; ++i) (*this)[i][i] = 1.0f;
  return *this;
}

ets_FloatMat& ets_FloatMat::diagonal(const ets_FloatVec& diagonalA) {
  int32 n = diagonalA.size();
  size(n, n);
  init(0.0f);
  for (int32 i = 0; i < n; ++i) (*this)[i][i] = diagonalA[i];
  return *this;
}

ets_FloatMat operator-(const ets_FloatMat& matA) {
  ets_FloatMat result;
  result.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) result[i] = -matA[i];
  return result;
}

ets_FloatMat ets_FloatMat::operator*(float factorA) const {
  ets_FloatMat result(*this);
  return result *= factorA;
}

ets_FloatMat operator*(float factorA, const ets_FloatMat& matA) { return matA * factorA; }

ets_FloatMat& ets_FloatMat::operator*=(float factorA) {
  for (int32 i = 0; i < height(); ++i) (*this)[i] *= factorA;
  return *this;
}

ets_FloatMat& ets_FloatMat::operator+=(const ets_FloatMat& matA) {
  checkRowSizes(*this, matA, true);
  for (int32 i = 0; i < height(); ++i) (*this)[i] += matA[i];
  return *this;
}

ets_FloatMat& ets_FloatMat::operator-=(const ets_FloatMat& matA) {
  checkRowSizes(*this, matA, false);
  for (int32 i = 0; i < height(); ++i) (*this)[i] -= matA[i];
  return *this;
}

ets_FloatMat ets_FloatMat::operator+(const ets_FloatMat& matA) const {
  if (matA.height() < height()) {
    refuseRowCount("ets_FloatMat ets_FloatMat::operator+( const ets_FloatMat& floatMatA ) const",
                   matA.height(), height());
  }
  ets_FloatMat result;
  result.size(height(), false);
  for (int32 i = 0; i < height(); ++i) result[i] = (*this)[i] + matA[i];
  return result;
}

ets_FloatMat ets_FloatMat::operator-(const ets_FloatMat& matA) const {
  if (matA.height() < height()) {
    refuseRowCount("ets_FloatMat ets_FloatMat::operator-( const ets_FloatMat& floatMatA ) const",
                   matA.height(), height());
  }
  ets_FloatMat result;
  result.size(height(), false);
  for (int32 i = 0; i < height(); ++i) result[i] = (*this)[i] - matA[i];
  return result;
}

ets_FloatVec ets_FloatMat::operator*(const ets_FloatVec& vecA) const {
  checkRowsAgainst(vecA.size(),
                   "ets_FloatVec ets_FloatMat::operator*( const ets_FloatVec& floatVecA ) const");
  ets_FloatVec result;
  result.size(height(), false);
  const float* vec = vecA.arrPtr();
  float* out = result.arrPtr();
  for (int32 i = 0; i < height(); ++i) {
    const ets_FloatVec& row = (*this)[i];
    out[i] = ebs_dotProduct_uSSE(row.arrPtr(), vec, row.size());
  }
  return result;
}

void ets_FloatMat::checkRowsAgainst(int32 sizeA, const char* functionA) const {
  for (int32 i = 0; i < height(); ++i) {
    if ((*this)[i].size() > sizeA) {
      throw ert_RangeError("%s: row %i has %i entries, the vector %i: sizes do not fit", functionA,
                           i, (*this)[i].size(), sizeA);
    }
  }
}

ets_FloatMat ets_FloatMat::operator*(const ets_FloatMat& matA) const {
  int32 w = width();
  if ((height() == 0 && matA.height() != 0) || w != matA.height()) {
    throw ert_Error(
        "ets_FloatMat ets_FloatMat::operator*( const ets_FloatMat& floatMatA ) const: matrix "
        "multiplication is not possible due to wrong matrix dimensions: this matrix is %d x %d, "
        "given matrix is %d x %d",
        height(), w, matA.height(), matA.width());
  }
  ets_FloatMat result;
  if (height() == 0) return result;
  int32 columns = w == 0 ? 0 : matA.width();
  result.size(columns, height());
  for (int32 k = 0; k < columns; ++k) {
    ets_FloatVec column = matA.column(k);
    for (int32 i = 0; i < height(); ++i) {
      result[i][k] = ebs_dotProduct_uSSE((*this)[i].arrPtr(), column.arrPtr(), w);
    }
  }
  return result;
}

ets_FloatMat ets_FloatMat::transposed() const {
  ets_FloatMat result;
  if (height() == 0) return result;
  result.size(height(), width());
  for (int32 i = 0; i < height(); ++i) {
    for (int32 j = 0; j < width(); ++j) result[j][i] = (*this)[i][j];
  }
  return result;
}

const ets_VectorMap& ets_FloatMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = *this * inA;
  return *this;
}

ets_FloatVec ets_FloatMat::column(int32 indexA) const {
  if (indexA < 0 || indexA >= width()) {
    throw ert_RangeError(
        "ets_FloatVec ets_FloatMat::column( int32 indexA ) const: index '%i' out of range [0, %i]",
        indexA, width());
  }
  ets_FloatVec result;
  result.size(height(), false);
  for (int32 i = 0; i < height(); ++i) result[i] = (*this)[i][indexA];
  return result;
}

void ets_FloatMat::column(int32 indexA, const ebs_FloatArr& colA) {
  if (indexA < 0 || indexA >= width()) {
    throw ert_RangeError(
        "void ets_FloatMat::column( int32 indexA, const ebs_FloatArr& colA ): index '%i' out of "
        "range [0, %i]",
        indexA, width());
  }
  if (colA.size() != height()) {
    throw ert_RangeError(
        "void ets_FloatMat::column( int32 indexA, const ebs_FloatArr& colA ): colA.size() '%i' and "
        "height() '%i' differ",
        colA.size(), height());
  }
  for (int32 i = 0; i < height(); ++i) (*this)[i][indexA] = colA[i];
}

ets_FloatMat ets_FloatMat::subMat(int32 rowsA, int32 colsA, int32 firstRowA,
                                  int32 firstColA) const {
  auto clamp = [](int32 valueA, int32 limitA) {
    return valueA < 0 ? 0 : (valueA > limitA ? limitA : valueA);
  };
  int32 firstRow = clamp(firstRowA, height());
  int32 firstCol = clamp(firstColA, width());
  int32 rows = clamp(rowsA, height() - firstRow);
  int32 cols = clamp(colsA, width() - firstCol);
  ets_FloatMat result(cols, rows);
  for (int32 i = 0; i < rows; ++i) {
    for (int32 j = 0; j < cols; ++j) result[i][j] = (*this)[firstRow + i][firstCol + j];
  }
  return result;
}

ets_FloatMat& ets_FloatMat::reorderRows(const ebs_IntArr& orderA) {
  const char* function = "ets_FloatMat& ets_FloatMat::reorderRows( const ebs_IntArr& indexArrA )";
  if (orderA.size() > height()) refuseRowCount(function, orderA.size(), height());
  for (int32 i = 0; i < orderA.size(); ++i) {
    if (orderA[i] < 0 || orderA[i] >= height()) {
      throw ert_RangeError("%s: index %i at position %i is outside the matrix of height %i",
                           function, orderA[i], i, height());
    }
  }
  ets_FloatVecArr old(*this);
  for (int32 i = 0; i < orderA.size(); ++i) (*this)[i] = old[orderA[i]];
  return *this;
}

ets_FloatMat& ets_FloatMat::reorderCols(const ebs_IntArr& orderA) {
  ets_FloatMat result(*this);
  for (int32 i = 0; i < orderA.size(); ++i) result.column(i, column(orderA[i]));
  return *this = result;
}

bool ets_FloatMat::operator==(const ets_FloatMat& matA) const {
  if (height() != matA.height()) return false;
  for (int32 i = height() - 1; i >= 0; --i) {
    if (!((*this)[i] == matA[i])) return false;
  }
  return true;
}

bool ets_FloatMat::isSymmetric() const {
  if (height() == 0) return true;
  int32 n = height();
  if (width() != n) return false;
  float hi = (*this)[0][0];
  float lo = hi;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      float e = (*this)[i][j];
      if (e > hi) hi = e;
      if (e < lo) lo = e;
    }
  }
  float tolerance = (hi - lo) * 3e-8f;
  for (int32 i = 0; i < n; ++i) {
    for (int32 j = 0; j < n; ++j) {
      float e = (*this)[i][j];
      float g = (*this)[j][i];
      if (std::fabs(e) > tolerance && std::fabs(g) > tolerance) {
        float larger = std::fabs(e) > std::fabs(g) ? std::fabs(e) : std::fabs(g);
        if (std::fabs(e - g) > 1e-4f * larger) return false;
      }
    }
  }
  return true;
}

ets_FloatMat& ets_FloatMat::copyLowerTriangle() {
  int32 n = width() < height() ? width() : height();
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) (*this)[j][i] = (*this)[i][j];
  }
  return *this;
}

float ets_FloatMat::sumOfUpperTriangle() const {
  int32 w = width();
  int32 rows = height() < w ? height() : w;
  float sum = 0.0f;
  for (int32 i = 0; i < rows; ++i) {
    for (int32 j = i + 1; j < w; ++j) sum += std::fabs((*this)[i][j]);
  }
  return sum;
}

bool ets_FloatMat::neglectable(float aA, float bA) {
  return 100.0f * std::fabs(bA) + aA == std::fabs(aA);
}

void ets_FloatMat::extractOrthonormalEigenspace(ets_FloatMat& eigenVecMatA,
                                                ebs_FloatArr& eigenValueArrA) {
  if (height() > 0 && height() != width()) {
    throw ert_Error(
        "void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& eigenVectorMatA, "
        "ebs_FloatArr& eigenValueArrA ): matrix is not square but %d x %d",
        height(), width());
  }
  int32 n = width();
  ets_FloatMat& a = *this;
  ets_FloatMat& v = eigenVecMatA;
  ebs_FloatArr& d = eigenValueArrA;
  v.identity(n);
  d.size(n, false);
  for (int32 i = 0; i < n; ++i) d[i] = a[i][i];
  float divisor = 5.0f * static_cast<float>(n * n);
  bool converged = false;
  for (int32 sweep = 1; sweep <= kJacobiSweeps && !converged; ++sweep) {
    float sum = sumOfUpperTriangle();
    if (sum == 0.0f) {
      converged = true;
      break;
    }
    float threshold = sweep <= 3 ? sum / divisor : 0.0f;
    for (int32 j = 0; j + 1 < n; ++j) {
      for (int32 k = j + 1; k < n; ++k) {
        float ajk = a[j][k];
        float g = 100.0f * std::fabs(ajk);
        if (std::fabs(d[j]) == d[j] + g && std::fabs(d[k]) == d[k] + g) {
          a[j][k] = 0.0f;
          continue;
        }
        if (!(std::fabs(ajk) > threshold)) continue;
        float h = d[k] - d[j];
        float t;
        if (std::fabs(h) == h + g) {
          t = ajk / h;
        } else {
          float theta = static_cast<float>(0.5 * static_cast<double>(h) / static_cast<double>(ajk));
          double sign = theta < 0.0f ? -1.0 : 1.0;
          t = static_cast<float>(sign / (std::fabs(static_cast<double>(theta)) +
                                         std::hypot(static_cast<double>(theta), 1.0)));
        }
        float c = static_cast<float>(1.0 / std::hypot(static_cast<double>(t), 1.0));
        float s = t * c;
        float tau = s / (c + 1.0f);
        float z = ajk * t;
        a[j][k] = 0.0f;
        d[j] = d[j] - z;
        d[k] = z + d[k];
        for (int32 l = 0; l < j; ++l) rotate(a[l][j], a[l][k], s, tau);
        for (int32 l = j + 1; l < k; ++l) rotate(a[j][l], a[l][k], s, tau);
        for (int32 l = k + 1; l < n; ++l) rotate(a[j][l], a[k][l], s, tau);
        for (int32 l = 0; l < n; ++l) rotate(v[l][j], v[l][k], s, tau);
      }
    }
  }
  if (!converged) {
    ert_warning(
        "void ets_FloatMat::extractOrthonormalEigenspace( ets_FloatMat& eigenVectorMatA, "
        "ebs_FloatArr& eigenValueArrA ): algorithm is not convergent after %d sweeps; stopping",
        kJacobiSweeps);
  }
  copyLowerTriangle();
}

bool ets_FloatMat::eliminate(ets_FloatMat* targetMatA, ets_FloatVec* targetVecA) const {
  int32 n = height();
  ets_FloatMat w(*this);
  ert_TmplArr<int32> mark;
  mark.size(n, false);
  for (int32 i = 0; i < n; ++i) mark[i] = 0;
  for (int32 step = 0; step < n; ++step) {
    float big = 0.0f;
    int32 pivotRow = -1;
    int32 pivotCol = -1;
    for (int32 r = 0; r < n; ++r) {
      if (mark[r] == 1) continue;
      for (int32 c = 0; c < n; ++c) {
        if (mark[c] == 0 && std::fabs(w[r][c]) > big) {
          big = std::fabs(w[r][c]);
          pivotRow = r;
          pivotCol = c;
        }
      }
    }
    if (pivotRow < 0) return false;
    int32 c = pivotCol;
    mark[c] = 1;
    if (pivotRow != c) {
      swapRows(w[pivotRow], w[c]);
      if (targetMatA != nullptr) swapRows((*targetMatA)[pivotRow], (*targetMatA)[c]);
      if (targetVecA != nullptr) {
        float value = (*targetVecA)[pivotRow];
        (*targetVecA)[pivotRow] = (*targetVecA)[c];
        (*targetVecA)[c] = value;
      }
    }
    float q = 1.0f / w[c][c];
    w[c] *= q;
    if (targetMatA != nullptr) (*targetMatA)[c] *= q;
    if (targetVecA != nullptr) (*targetVecA)[c] = q * (*targetVecA)[c];
    for (int32 l = 0; l < n; ++l) {
      if (l == c) continue;
      float f = w[l][c];
      for (int32 m = 0; m < n; ++m) w[l][m] = w[c][m] * -f + w[l][m];
      if (targetMatA != nullptr) {
        ets_FloatVec& row = (*targetMatA)[l];
        const ets_FloatVec& pivot = (*targetMatA)[c];
        for (int32 m = 0; m < n; ++m) row[m] = pivot[m] * -f + row[m];
      }
      if (targetVecA != nullptr) {
        (*targetVecA)[l] = -f * (*targetVecA)[c] + (*targetVecA)[l];
      }
    }
  }
  return true;
}

ets_FloatMat ets_FloatMat::inverse(bool* successPtrA) const {
  if (height() == 0) {
    throw ert_Error("ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) const: matrix size is "
                    "zero");
  }
  if (width() != height()) {
    throw ert_Error("ets_FloatMat ets_FloatMat::inverse( bool* successPtrA ) const: not a square "
                    "matrix");
  }
  ets_FloatMat result;
  result.identity(height());
  bool success = eliminate(&result, nullptr);
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}

ets_FloatMat& ets_FloatMat::invert(bool* successPtrA) {
  bool success = false;
  ets_FloatMat result = inverse(&success);
  if (success) *this = result;
  if (successPtrA != nullptr) *successPtrA = success;
  return *this;
}

ets_FloatVec ets_FloatMat::solve(const ets_FloatVec& vecA, bool* successPtrA) const {
  if (height() == 0) {
    throw ert_Error("ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA "
                    ") const: matrix size is zero");
  }
  if (width() != height()) {
    throw ert_Error("ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA "
                    ") const: not a square matrix");
  }
  if (vecA.size() != height()) {
    throw ert_Error("ets_FloatVec ets_FloatMat::solve( const ets_FloatVec& vecA, bool* successPtrA "
                    ") const: matrix size differs from vector size");
  }
  ets_FloatVec result(vecA);
  bool success = eliminate(nullptr, &result);
  if (successPtrA != nullptr) *successPtrA = success;
  return result;
}
