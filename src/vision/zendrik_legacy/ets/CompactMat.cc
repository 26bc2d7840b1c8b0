/*
 * Implements a banded matrix of compact vectors and the affine map built on it. Each row is an
 * ets_CompactVec held in an ebs_ObjectArr, with its own start column in offsArrE. Every builder
 * (both create overloads and read) assembles the rows in local arrays and installs them through
 * take only at the end. A failure therefore leaves the matrix unchanged. Because every stored
 * entry holds an ets_CompactVec whose run lies inside the width, rowVec and map can cast and index
 * without checks.
 */
#include "vision/zendrik_legacy/ets/CompactMat.h"

#include "vision/zendrik_legacy/ets/BandedRecord.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"

namespace {

// Table position 0x27 is the row of id 0x1027. Position 0x28 in the next line is the row of
// 0x1028.
const ebs_ClassId& compactMatRow() { return ets_classIdArrG[0x27]; }
const ebs_ClassId& compactAltRow() { return ets_classIdArrG[0x28]; }

// refA holds a new compact vector quantised from vecA.
void holdQuantised(ebs_ObjectRef& refA, const ets_FloatVec& vecA, int32 bitsA) {
  // The pointer adopts the vector before create runs, so the vector has an owner if quantising
  // raises.
  ets_CompactVec* vec = new ets_CompactVec();
  ebs_ObjectPtr ptr;
  ptr.adopt(vec);
  vec->create(vecA, bitsA);
  refA.objectPtr(ptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_CompactMat

ets_CompactMat::ets_CompactMat(const ets_CompactMat& matA)
    : ert_RefCounter(),
      ets_VectorMap(matA),
      widthE(matA.widthE),
      heightE(matA.heightE),
      vecArrE(matA.vecArrE),
      offsArrE(matA.offsArrE) {}

// Delegating to the default constructor sets width and height to 0 before the assignment, which
// checks the class.
ets_CompactMat::ets_CompactMat(const ebs_Object& objectA) : ets_CompactMat() { *this = objectA; }

ets_CompactMat::ets_CompactMat(const ets_FloatMat& matA, int32 bitsA) : ets_CompactMat() {
  create(matA, bitsA);
}

ets_CompactMat::ets_CompactMat(const ets_SparseMat& matA, int32 bitsA) : ets_CompactMat() {
  create(matA, bitsA);
}

ebs_Object& ets_CompactMat::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, compactMatRow(),
                      "ebs_Object& ets_CompactMat::operator=( const ebs_Object& objectA ) ");
}

ets_VectorMap& ets_CompactMat::operator=(const ets_VectorMap& mapA) {
  // Routing through the ebs_Object form applies the same class check to any vector map.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

ets_CompactMat& ets_CompactMat::operator=(const ets_CompactMat& matA) {
  // Guards self-assignment.
  if (this == &matA) return *this;
  widthE = matA.widthE;
  heightE = matA.heightE;
  vecArrE = matA.vecArrE;
  offsArrE = matA.offsArrE;
  return *this;
}

const ebs_ClassId& ets_CompactMat::pid() const { return compactMatRow(); }

esm_OutStream& ets_CompactMat::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ets_writeBanded(outA, pid(), widthE, heightE, vecArrE, offsArrE);
  return outA;
}

// Reads into locals and installs them only after ets_readBanded has checked sizes, row classes and
// bounds. For example, a start of 7 with a run of 4 in a width of 10 ends at column 10 and is
// rejected.
esm_InStream& ets_CompactMat::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 width = 0;
  int32 height = 0;
  ebs_ObjectArr rows;
  ebs_IntArr starts;
  ets_readBanded(
      inA, pid(), "esm_InStream& ets_CompactMat::read( esm_InStream& inA )", "ets_CompactVec",
      [](const ebs_ObjectArr& rowsA, int32 iA) {
        const ebs_Object* object = rowsA[iA].ptr();
        const ets_CompactVec* row =
            object != nullptr ? ebs_objectAs<ets_CompactVec>(*object, ets_classIdArrG[0x26])
                              : nullptr;
        // A missing row or a row of another class reports -1, which ets_readBanded turns into a
        // parse error.
        return row != nullptr ? row->size() : -1;
      },
      width, height, rows, starts);
  take(width, rows, starts);
  return inA;
}

void ets_CompactMat::free() {
  vecArrE.free();
  offsArrE.free();
  widthE = 0;
  heightE = 0;
}

// Swapping moves each row object into the matrix without copying its packed data.
void ets_CompactMat::take(int32 widthA, ebs_ObjectArr& rowsA, const ebs_IntArr& startsA) {
  int32 height = rowsA.size();
  vecArrE.size(height, false);
  for (int32 i = 0; i < height; ++i) vecArrE[i].swap(rowsA[i]);
  offsArrE = startsA;
  widthE = widthA;
  heightE = height;
}

// Performs no index or class check; the invariant that every entry holds an ets_CompactVec makes
// the static_cast valid.
const ets_CompactVec& ets_CompactMat::rowVec(int32 indexA) const {
  return static_cast<const ets_CompactVec&>(*vecArrE[indexA].ptr());
}

const ets_CompactVec& ets_CompactMat::row(int32 indexA) const {
  if (indexA < 0 || indexA >= heightE) {
    throw ert_RangeError(
        "const ets_CompactVec& ets_CompactMat::row( int32 indexA ) const: index "
        "%i is outside [0, %i)",
        indexA, heightE);
  }
  return rowVec(indexA);
}

int32 ets_CompactMat::startOf(int32 indexA) const {
  if (indexA < 0 || indexA >= heightE) {
    throw ert_RangeError(
        "int32 ets_CompactMat::startOf( int32 indexA ) const: index %i is outside "
        "[0, %i)",
        indexA, heightE);
  }
  return offsArrE[indexA];
}

void ets_CompactMat::create(const ets_FloatMat& matA, int32 bitsA) {
  // An empty matrix gets width 0. Otherwise every row must match row 0, because each run starts at
  // column 0 and spans the whole width.
  int32 width = matA.height() > 0 ? matA[0].size() : 0;
  for (int32 i = 1; i < matA.height(); ++i) {
    if (matA[i].size() != width) {
      throw ert_RangeError(
          "void ets_CompactMat::create( const ets_FloatMat& matA, int32 bitsA ): "
          "row %i has %i entries, row 0 has %i: sizes do not fit",
          i, matA[i].size(), width);
    }
  }
  ebs_ObjectArr rows;
  rows.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) holdQuantised(rows[i], matA[i], bitsA);
  ebs_IntArr starts;
  starts.size(matA.height(), false);
  starts.init(0);
  take(width, rows, starts);
}

void ets_CompactMat::create(const ets_SparseMat& matA, int32 bitsA) {
  ebs_ObjectArr rows;
  ebs_IntArr starts;
  rows.size(matA.height(), false);
  starts.size(matA.height(), false);
  for (int32 i = 0; i < matA.height(); ++i) {
    // Only the sparse run is quantised and its start column is kept, so the band layout carries
    // over unchanged.
    holdQuantised(rows[i], matA.runOf(i), bitsA);
    starts[i] = matA.startOf(i);
  }
  take(matA.width(), rows, starts);
}

void ets_CompactMat::exportIt(ets_SparseMat& matA) const {
  // The sparse matrix is sized first, and then each row's expanded run is placed at its stored
  // start column.
  matA.size(widthE, heightE);
  ets_FloatVec values;
  for (int32 i = 0; i < heightE; ++i) {
    rowVec(i).exportIt(values);
    matA.run(i, offsArrE[i], values);
  }
}

// Expands through a sparse matrix, which fills the columns outside each run.
void ets_CompactMat::exportIt(ets_FloatMat& matA) const {
  ets_SparseMat sparse;
  exportIt(sparse);
  sparse.exportIt(matA);
}

const ets_VectorMap& ets_CompactMat::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  if (inA.size() != widthE) {
    throw ert_Error(
        "const ets_VectorMap& ets_CompactMat::map( const ets_FloatVec& inVecA, "
        "ets_FloatVec& outVecA ) const:\ninVecA has wrong size %i - it should be %i",
        inA.size(), widthE);
  }
  // The input may be the output itself.
  ets_FloatVec copy;
  // When the input is the output vector, the copy keeps the input values intact while outA is
  // resized and overwritten.
  const ets_FloatVec& in = &inA == &outA ? (copy = inA) : inA;
  outA.size(heightE, false);
  // Row i multiplies its run with the input from its start column on. For example, start 3 with a
  // run of 4 reads entries 3 to 6, which lie inside the width by the invariant.
  for (int32 i = 0; i < heightE; ++i) outA[i] = rowVec(i).dotPrd(in.arrPtr() + offsArrE[i]);
  return *this;
}

ets_CompactMat& ets_CompactMat::operator*=(float factorA) {
  for (int32 i = 0; i < heightE; ++i) {
    ets_CompactVec& vec = static_cast<ets_CompactVec&>(*vecArrE[i].ptr());
    // Only the scale factor changes. The packed integers stay, so quantisation error is scaled but
    // not increased.
    vec.bwdFactor(vec.bwdFactor() * factorA);
  }
  return *this;
}

// ---------------------------------------------------------------------------
// ets_CompactAlt

ets_CompactAlt::ets_CompactAlt(const ebs_Object& objectA) { *this = objectA; }

ets_CompactAlt::ets_CompactAlt(const ets_FloatAlt& altA, int32 bitsA) { create(altA, bitsA); }

ets_CompactAlt::ets_CompactAlt(const ets_SparseAlt& altA, int32 bitsA) { create(altA, bitsA); }

ebs_Object& ets_CompactAlt::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, compactAltRow(),
                      "ebs_Object& ets_CompactAlt::operator=( const ebs_Object& objectA ) ");
}

ets_CompactAlt& ets_CompactAlt::operator=(const ets_CompactAlt& altA) {
  assign(altA);
  return *this;
}

const ebs_ClassId& ets_CompactAlt::pid() const { return compactAltRow(); }

void ets_CompactAlt::create(const ets_FloatAlt& altA, int32 bitsA) {
  // Quantises the source's matrix with bitsA bits and copies the offset as floats.
  matE.create(altA.matE, bitsA);
  vecE = altA.vecE;
}

void ets_CompactAlt::create(const ets_SparseAlt& altA, int32 bitsA) {
  matE.create(altA.matE, bitsA);
  vecE = altA.vecE;
}

void ets_CompactAlt::exportIt(ets_FloatAlt& altA) const {
  altA.vecE = vecE;
  // The offset is copied and the matrix expanded back to floats.
  matE.exportIt(altA.matE);
}

// The matrix is shared in value with altA while the offset is replaced by vecA.
ets_CompactAlt& ets_CompactAlt::init(const ets_FloatVec& vecA, const ets_CompactAlt& altA) {
  vecE = vecA;
  matE = altA.matE;
  return *this;
}
