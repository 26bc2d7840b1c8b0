/*
 * Implements five vector maps that share one record layout: a short class header with version
 * 1.00, followed by each map's fields, read back in the same order they are written. Copy
 * assignment copies the base part and then the fields. Assigning from an ebs_Object or any
 * ets_VectorMap goes through ebs_assignOwn, and vfs_Projector also accepts a bare ets_FloatMat.
 * The map methods keep no state between calls. vfs_Projector and vfs_PolarMap build their result
 * in a local vector and assign it to outA only at the end.
 */
#include "vision/zendrik_legacy/vfs/LinearMaps.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"

namespace {

// Stored as a plain number; 100 is version 1.00 and is shared by every class in this file.
constexpr int32 kLinearMapVersion = 100;

// Row of the ets class table that vfs_Projector's assignment uses to recognise an ets_FloatMat.
const ebs_ClassId& floatMatRow() { return ets_classIdArrG[0x11]; }

}  // namespace

// ---------------------------------------------------------------------------
// vfs_IdentityMap

vfs_IdentityMap& vfs_IdentityMap::operator=(const vfs_IdentityMap& mapA) {
  ets_VectorMap::operator=(mapA);
  return *this;
}

ebs_Object& vfs_IdentityMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_IdentityMap::operator=(const ets_VectorMap& mapA) {
  // Routes to the ebs_Object overload, so a vector map of any class is handled by ebs_assignOwn.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_IdentityMap::pid() const { return vfs_classIdArrG[0x07]; }

esm_OutStream& vfs_IdentityMap::write(esm_OutStream& outA) const {
  // The header alone makes up this class's record.
  ebs_writeShortHeader(outA, *this, kLinearMapVersion);
  return outA;
}

esm_InStream& vfs_IdentityMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLinearMapVersion);
  return inA;
}

const ets_VectorMap& vfs_IdentityMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_TransVecMap

vfs_TransVecMap& vfs_TransVecMap::operator=(const vfs_TransVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  vecE = mapA.vecE;
  return *this;
}

ebs_Object& vfs_TransVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_TransVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_TransVecMap::pid() const { return vfs_classIdArrG[0x0C]; }

esm_OutStream& vfs_TransVecMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLinearMapVersion);
  ebs_writeField(outA, "vec = ", vecE);
  return outA;
}

esm_InStream& vfs_TransVecMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLinearMapVersion);
  ebs_readField(inA, "vec =", vecE);
  return inA;
}

const ets_VectorMap& vfs_TransVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA;
  outA += vecE;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_SubVecMap

vfs_SubVecMap& vfs_SubVecMap::operator=(const vfs_SubVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  offsetE = mapA.offsetE;
  sizeE = mapA.sizeE;
  return *this;
}

ebs_Object& vfs_SubVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_SubVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_SubVecMap::pid() const { return vfs_classIdArrG[0x0B]; }

esm_OutStream& vfs_SubVecMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLinearMapVersion);
  ebs_writeField(outA, "offset = ", offsetE);
  ebs_writeField(outA, "size = ", sizeE);
  return outA;
}

esm_InStream& vfs_SubVecMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLinearMapVersion);
  ebs_readField(inA, "offset =", offsetE);
  ebs_readField(inA, "size =", sizeE);
  return inA;
}

const ets_VectorMap& vfs_SubVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const char* function =
      "ets_VectorMap& vfs_SubVecMap::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) "
      "const";
  const int32 n = inA.size();
  // The range is checked only when mapping, so a record holding bad values still reads; -1 is the
  // only negative size with a meaning.
  if (offsetE < 0 || sizeE < -1) {
    throw ert_Error("%s:\ninvalid range: offset %i, size %i", function, offsetE, sizeE);
  }
  // Size -1 takes the rest: n = 5 and offset 2 give 3 values. int64 keeps offset + size from
  // overflowing int32 in the check below.
  int64 size = sizeE == -1 ? (n > offsetE ? n - offsetE : 0) : sizeE;
  // With size -1 and offset 7 past n = 5, size becomes 0 yet 7 > 5 still fails here, so an empty
  // result is possible only at offset == n.
  if (offsetE + size > n) throw ert_Error("%s:\ninput vector too small", function);
  outA.size(static_cast<int32>(size), false);
  for (int32 i = 0; i < size; ++i) outA[i] = inA[offsetE + i];
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_Projector

vfs_Projector& vfs_Projector::operator=(const vfs_Projector& mapA) {
  ets_VectorMap::operator=(mapA);
  altE = mapA.altE;
  return *this;
}

ebs_Object& vfs_Projector::operator=(const ebs_Object& objectA) {
  // An ets_FloatMat replaces alt directly and leaves the base part as it was.
  if (const ets_FloatMat* mat = ebs_objectAs<ets_FloatMat>(objectA, floatMatRow())) {
    altE = *mat;
    return *this;
  }
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_Projector::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_Projector::pid() const { return vfs_classIdArrG[0x01]; }

esm_OutStream& vfs_Projector::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLinearMapVersion);
  ebs_writeField(outA, "alt = ", altE);
  return outA;
}

esm_InStream& vfs_Projector::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLinearMapVersion);
  ebs_readField(inA, "alt =", altE);
  return inA;
}

const ets_VectorMap& vfs_Projector::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 rows = altE.size();
  // The first row sets the width; an empty alt gives width 0 and so an empty result.
  const int32 width = rows > 0 ? altE[0].size() : 0;
  for (int32 i = 0; i < rows; ++i) {
    // Every row must match the first row's width and fit within the input; only the first width
    // input values are used.
    if (altE[i].size() != width || width > inA.size()) {
      throw ert_Error(
          "%s:\nrow %i has %i values (first row %i, input %i)",
          "const ets_VectorMap& vfs_Projector::map( const ets_FloatVec& inVecA, ets_FloatVec& "
          "outVecA ) const",
          i, altE[i].size(), width, inA.size());
    }
  }
  ets_FloatVec result;
  result.size(width, false);
  // Zeroed first because every row adds into every entry.
  result.init(0.0f);
  for (int32 i = 0; i < rows; ++i) {
    const ets_FloatVec& row = altE[i];
    // d is the row's dot product with x over width values, and the result sums d·row over all
    // rows. For example, rows (1, 0) and (0, 2) with x = (3, 4) give d = 3 and 8, so the result is
    // (3, 16).
    float d = ebs_dotProduct_uSSE(row.arrPtr(), inA.arrPtr(), width);
    for (int32 k = 0; k < width; ++k) result[k] = result[k] + d * row[k];
  }
  // Assigned last, so inA and outA may be the same vector.
  outA = result;
  return *this;
}

// ---------------------------------------------------------------------------
// vfs_PolarMap

vfs_PolarMap& vfs_PolarMap::operator=(const vfs_PolarMap& mapA) {
  ets_VectorMap::operator=(mapA);
  toPolarE = mapA.toPolarE;
  return *this;
}

ebs_Object& vfs_PolarMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vfs_PolarMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vfs_PolarMap::pid() const { return vfs_classIdArrG[0x03]; }

esm_OutStream& vfs_PolarMap::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLinearMapVersion);
  ebs_writeField(outA, "to polar = ", toPolarE);
  return outA;
}

esm_InStream& vfs_PolarMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLinearMapVersion);
  ebs_readField(inA, "to polar =", toPolarE);
  return inA;
}

const ets_VectorMap& vfs_PolarMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 n = inA.size();
  if (n < (toPolarE ? 2 : 1)) {
    throw ert_Error("%s:\n%i values are too few",
                    "const ets_VectorMap& vfs_PolarMap::map( const ets_FloatVec& inVecA, "
                    "ets_FloatVec& outVecA ) const",
                    n);
  }
  const float* x = inA.arrPtr();
  ets_FloatVec y;
  y.size(n, false);
  if (toPolarE) {
    float r2 = 0.0f;
    for (int32 i = 0; i < n; ++i) r2 += x[i] * x[i];
    // The zero vector has no defined angles and is returned unchanged.
    if (r2 == 0.0f) {
      outA = inA;
      return *this;
    }
    for (int32 i = 0; i < n - 1; ++i) {
      float rest = 0.0f;
      // rest is the squared length of x[i..n-1]; the angle is asin(|x_i| / its root), carrying
      // x_i's sign, so it lies in [-π/2, π/2].
      for (int32 j = i; j < n; ++j) rest += x[j] * x[j];
      float rho = sqrtf(rest);
      float angle = 0.0f;
      // rho is 0 only when x[i..n-1] are all zero; the angle then stays 0.
      if (rho != 0.0f) {
        float ratio = std::fabs(x[i]) / rho;
        angle = static_cast<float>(asin(static_cast<double>(ratio)));
        if (x[i] < 0) angle = -angle;
      }
      y[i] = angle;
    }
    // The sign of the last coordinate is otherwise lost, so the last angle a is reflected to π - a
    // or -π - a. For example, (0, -2) gives angle 0, which becomes π, so the result is (π, 2).
    if (x[n - 1] < 0) {
      float& last = y[n - 2];
      last = last >= 0 ? 3.1415927f - last : -3.1415927f - last;
    }
    // For (3, 4), r2 = 25 and the angle is asin(4/5)... more precisely asin(3/5) ≈ 0.6435, so the
    // result is (0.6435, 5).
    y[n - 1] = sqrtf(r2);
  } else {
    // Inverse: the last value is the radius, and each coordinate is radius · sin(angle_i) · the
    // cosines of the earlier angles. (0.6435, 5) gives 5·0.6 = 3 and 5·0.8 = 4; with n = 1 the
    // result is just the radius.
    const float radius = x[n - 1];
    float c = 1.0f;
    for (int32 i = 0; i < n - 1; ++i) {
      y[i] = static_cast<float>(sin(static_cast<double>(x[i]))) * radius * c;
      c = c * static_cast<float>(cos(static_cast<double>(x[i])));
    }
    y[n - 1] = radius * c;
  }
  outA = y;
  return *this;
}
