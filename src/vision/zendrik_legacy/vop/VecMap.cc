/*
 * Implements the module's vector maps, each turning an input float vector into an output vector:
 * adding, scaling, normalizing, polynomial expansion, taking a sub-range, averaging pairs,
 * projecting onto or out of a matrix's rows, and running a list of other maps in a chain or side
 * by side. Each class follows one pattern: the typed copy assignment copies the base and then its
 * fields, assignment from an ebs_Object goes through ebs_assignOwn (the chain also takes a plain
 * collection), and assignment from an ets_VectorMap forwards to the ebs_Object overload. write and
 * read handle a versioned header followed by keyed fields in a fixed order, and map fills outA and
 * returns the map itself, raising ert_Error titled by vop_mapSignature for input it cannot handle.
 */
#include "vision/zendrik_legacy/vop/VecMap.h"

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/CompactMat.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

// The pair average adds "phs avg" at 101; the projection's 101 records no longer carry "sub space
// dim".
constexpr int32 kVecMapVersion = 100;
constexpr int32 kPairAvgVersion = 101;
constexpr int32 kPrjVersion = 101;

// Class ids used with ebs_objectAs to check the type of member and sub-space objects, and with
// is() to recognise a collection.
const ebs_ClassId& vectorMapRow() { return ets_classIdArrG[0x23]; }
const ebs_ClassId& floatMatRow() { return ets_classIdArrG[0x11]; }
const ebs_ClassId& compactMatRow() { return ets_classIdArrG[0x27]; }
const ebs_ClassId& collectionRow() { return ebs_classIdArrG[33]; }

}  // namespace

// Titles the map errors with the class's registered name, so one helper serves every class.
std::string vop_mapSignature(const ebs_ClassId& rowA) {
  return std::string("const ets_VectorMap& ") + rowA.name() +
         "::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const";
}

// ---------------------------------------------------------------------------
// vop_IdentityVecMap

vop_IdentityVecMap& vop_IdentityVecMap::operator=(const vop_IdentityVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  return *this;
}

ebs_Object& vop_IdentityVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

// Routed through the ebs_Object overload so each conversion takes the same checks.
ets_VectorMap& vop_IdentityVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_IdentityVecMap::pid() const { return vop_classIdArrG[0x0D]; }

const ets_VectorMap& vop_IdentityVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA;
  return *this;
}

// ---------------------------------------------------------------------------
// vop_AddVecMap

vop_AddVecMap& vop_AddVecMap::operator=(const vop_AddVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  vecE = mapA.vecE;
  return *this;
}

ebs_Object& vop_AddVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vop_AddVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_AddVecMap::pid() const { return vop_classIdArrG[0x0B]; }

esm_OutStream& vop_AddVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kVecMapVersion);
  ebs_writeField(outA, "vec = ", vecE);
  return outA;
}

esm_InStream& vop_AddVecMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kVecMapVersion);
  ebs_readField(inA, "vec =", vecE);
  return inA;
}

const ets_VectorMap& vop_AddVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  outA = inA;
  outA += vecE;
  return *this;
}

// ---------------------------------------------------------------------------
// vop_ScaleVecMap

vop_ScaleVecMap& vop_ScaleVecMap::operator=(const vop_ScaleVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  factorE = mapA.factorE;
  return *this;
}

ebs_Object& vop_ScaleVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vop_ScaleVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_ScaleVecMap::pid() const { return vop_classIdArrG[0x0C]; }

esm_OutStream& vop_ScaleVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kVecMapVersion);
  ebs_writeField(outA, "factor = ", factorE);
  return outA;
}

esm_InStream& vop_ScaleVecMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kVecMapVersion);
  ebs_readField(inA, "factor =", factorE);
  return inA;
}

const ets_VectorMap& vop_ScaleVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  // The output takes the input's size before it is filled.
  outA.size(inA.size(), false);
  for (int32 i = 0; i < inA.size(); ++i) outA[i] = inA[i] * factorE;
  return *this;
}

// ---------------------------------------------------------------------------
// vop_PlainVecMap: L2 norm, square and cube

template <vop_PlainVecMapKind KindA>
ebs_Object& vop_PlainVecMap<KindA>::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

template <vop_PlainVecMapKind KindA>
ets_VectorMap& vop_PlainVecMap<KindA>::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

template <vop_PlainVecMapKind KindA>
const ebs_ClassId& vop_PlainVecMap<KindA>::pid() const {
  // The cube kind takes the default branch.
  switch (KindA) {
    case vop_L2_NORM:
      return vop_classIdArrG[0x09];
    case vop_SQUARE:
      return vop_classIdArrG[0x04];
    default:
      return vop_classIdArrG[0x03];
  }
}

template <vop_PlainVecMapKind KindA>
esm_OutStream& vop_PlainVecMap<KindA>::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kVecMapVersion);
  return outA;
}

template <vop_PlainVecMapKind KindA>
esm_InStream& vop_PlainVecMap<KindA>::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kVecMapVersion);
  return inA;
}

template <vop_PlainVecMapKind KindA>
const ets_VectorMap& vop_PlainVecMap<KindA>::map(const ets_FloatVec& inA,
                                                 ets_FloatVec& outA) const {
  const int32 n = inA.size();
  const float* x = inA.arrPtr();
  // The sum of squares is kept in double; a vector of length at most 1e-30, such as all zeros, is
  // copied unchanged instead of being divided by zero. Example: (3, 4) has length 5 and maps to
  // (0.6, 0.8).
  if (KindA == vop_L2_NORM) {
    double sum = 0.0;
    for (int32 i = 0; i < n; ++i) sum += x[i] * x[i];
    double length = sqrt(sum);
    outA = inA;
    if (length > 1e-30) outA *= static_cast<float>(1.0 / length);
    return *this;
  }
  // The number of monomials of degree up to two, (n+1)(n+2)/2, or three, (n+1)(n+2)(n+3)/6; for n
  // = 2 that is 6 or 10. It is computed in 64 bits so a count beyond the int32 range is refused
  // before the output is sized.
  int64 count =
      KindA == vop_SQUARE ? (int64(n) + 1) * (n + 2) / 2 : (int64(n) + 1) * (n + 2) * (n + 3) / 6;
  if (count > 0x7FFFFFFF) {
    throw ert_Error("%s:\ninput vector too long (%i)", vop_mapSignature(pid()).c_str(), n);
  }
  outA.size(static_cast<int32>(count), false);
  float* out = outA.arrPtr();
  // Order: 1, then for each j the element x[j] followed by its products with x[j..n-1] and, for
  // cubes, each such product times x[l..n-1]. For n = 2 the square gives 1, x0, x0*x0, x1*x0, x1,
  // x1*x1; an empty input gives just 1.
  int32 k = 0;
  out[k++] = 1.0f;
  for (int32 j = 0; j < n; ++j) {
    out[k++] = x[j];
    for (int32 l = j; l < n; ++l) {
      float c = x[l] * x[j];
      out[k++] = c;
      if (KindA == vop_CUBE) {
        for (int32 m = l; m < n; ++m) out[k++] = x[m] * c;
      }
    }
  }
  return *this;
}

// The members are defined in this file, so these three kinds are the ones available elsewhere.
template class vop_PlainVecMap<vop_L2_NORM>;
template class vop_PlainVecMap<vop_SQUARE>;
template class vop_PlainVecMap<vop_CUBE>;

// ---------------------------------------------------------------------------
// vop_SubVecMap

vop_SubVecMap& vop_SubVecMap::operator=(const vop_SubVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  offsE = mapA.offsE;
  sizeE = mapA.sizeE;
  return *this;
}

ebs_Object& vop_SubVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vop_SubVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_SubVecMap::pid() const { return vop_classIdArrG[0x02]; }

esm_OutStream& vop_SubVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kVecMapVersion);
  ebs_writeField(outA, "offs = ", offsE);
  ebs_writeField(outA, "size = ", sizeE);
  return outA;
}

esm_InStream& vop_SubVecMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kVecMapVersion);
  ebs_readField(inA, "offs =", offsE);
  ebs_readField(inA, "size =", sizeE);
  return inA;
}

const ets_VectorMap& vop_SubVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const int32 n = inA.size();
  // A size of -1 takes everything from offs to the end: with 10 inputs and offs 3 that is 7
  // elements. Held in 64 bits so offs plus length cannot overflow.
  int64 length = sizeE == -1 ? int64(n) - offsE : sizeE;
  // A negative offset, or a size of -1 with offs past the end, gives a negative range.
  if (offsE < 0 || length < 0) {
    throw ert_Error("%s:\ninvalid range: offs(%i), size(%i)", vop_mapSignature(pid()).c_str(),
                    offsE, sizeE);
  }
  // The message reports the derived length, not the stored size.
  if (offsE + length > n) {
    throw ert_Error("%s:\noffs(%i) + size(%i) > inVecA.size()(%i)", vop_mapSignature(pid()).c_str(),
                    offsE, static_cast<int32>(length), n);
  }
  outA.size(static_cast<int32>(length), false);
  for (int32 i = 0; i < length; ++i) outA[i] = inA[offsE + i];
  return *this;
}

// ---------------------------------------------------------------------------
// vop_PairAvgVecMap

vop_PairAvgVecMap& vop_PairAvgVecMap::operator=(const vop_PairAvgVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  offsE = mapA.offsE;
  phsAvgE = mapA.phsAvgE;
  return *this;
}

ebs_Object& vop_PairAvgVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vop_PairAvgVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_PairAvgVecMap::pid() const { return vop_classIdArrG[0x0A]; }

esm_OutStream& vop_PairAvgVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kPairAvgVersion);
  ebs_writeField(outA, "offs =    ", offsE);
  ebs_writeField(outA, "phs avg = ", phsAvgE);
  return outA;
}

esm_InStream& vop_PairAvgVecMap::read(esm_InStream& inA) {
  int32 version = vop_readHeader(inA, *this, kPairAvgVersion);
  ebs_readField(inA, "offs =", offsE);
  if (version >= 101) ebs_readField(inA, "phs avg =", phsAvgE);
  return inA;
}

const ets_VectorMap& vop_PairAvgVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const std::string function = vop_mapSignature(pid());
  // An offset of 0 is refused before the division and modulo by o below; -1 stands for half the
  // input size, and other negatives are refused.
  if (offsE == 0) throw ert_Error("%s:\noffsE == 0", function.c_str());
  if (offsE < -1) throw ert_Error("%s:\ninvalid offset %i", function.c_str(), offsE);
  const int32 n = inA.size();
  const int32 half = n / 2;
  const int32 o = offsE == -1 ? half : offsE;
  // m is the number of outputs: half the input when the offset is at most half, otherwise n - o.
  // Output i reads position i + (i/o)*o and the element o after it, so each block of o elements
  // pairs with the next o: with 8 inputs and offs 2 the pairs are (0,2), (1,3), (4,6), (5,7); with
  // offs -1 they are (0,4) to (3,7).
  const int32 m = o > half ? n - o : half;
  if (m > 0) {
    // The last output reads its partner o places after its own position.
    int64 last = int64(m - 1) + int64((m - 1) / o) * o + o;
    // With 8 inputs and offs 3, m is 4 and the last partner is 3 + 3 + 3 = 9, beyond the input, so
    // the map is refused before any read.
    if (last >= n) {
      throw ert_Error("%s:\npair partner %lli lies beyond the input (size %i, offs %i)",
                      function.c_str(), static_cast<long long>(last), n, o);
    }
  }
  outA.size(m, false);
  const float* x = inA.arrPtr();
  int32 p = 0;
  for (int32 i = 0; i < m; ++i) {
    float a = x[p];
    float b = x[p + o];
    float v = (a + b) * 0.5f;
    // For angles, partners more than pi apart are averaged the other way round the circle by
    // shifting the mean by pi, down when it is not negative and up when it is: 3.0 and -3.0
    // average 0, which becomes -3.1415927.
    if (phsAvgE && std::fabs(static_cast<double>(b - a)) > 3.141592653589793) {
      v = v < 0 ? v + 3.1415927f : v - 3.1415927f;
    }
    outA[i] = v;
    ++p;
    // After every o outputs the read position jumps over the o partners just used.
    if ((i + 1) % o == 0) p += o;
  }
  return *this;
}

// ---------------------------------------------------------------------------
// vop_PrjVecMap

vop_PrjVecMap::vop_PrjVecMap(const ebs_Object& subSpaceA, bool intoSubSpaceA,
                             const ets_FloatVec& adjVecA)
    : intoSubSpaceE(intoSubSpaceA), adjVecE(adjVecA) {
  subSpaceE = subSpaceA;
}

vop_PrjVecMap& vop_PrjVecMap::operator=(const vop_PrjVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  subSpaceE = mapA.subSpaceE;
  intoSubSpaceE = mapA.intoSubSpaceE;
  adjVecE = mapA.adjVecE;
  return *this;
}

ebs_Object& vop_PrjVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

ets_VectorMap& vop_PrjVecMap::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_PrjVecMap::pid() const { return vop_classIdArrG[0x08]; }

esm_OutStream& vop_PrjVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kPrjVersion);
  ebs_writeField(outA, "sub space =      ", subSpaceE);
  ebs_writeField(outA, "into sub space = ", intoSubSpaceE);
  ebs_writeField(outA, "adj vec =        ", adjVecE);
  return outA;
}

esm_InStream& vop_PrjVecMap::read(esm_InStream& inA) {
  int32 version = vop_readHeader(inA, *this, kPrjVersion);
  ebs_readField(inA, "sub space =", subSpaceE);
  ebs_readField(inA, "into sub space =", intoSubSpaceE);
  ebs_readField(inA, "adj vec =", adjVecE);
  // Records of version 100 carry an extra "sub space dim" field, and only its value -1 is
  // accepted.
  if (version <= 100) {
    int32 subSpaceDim = -1;
    ebs_readField(inA, "sub space dim =", subSpaceDim);
    if (subSpaceDim != -1) {
      throw ert_Error(
          "%s:sub space dim %i is no longer supported (only -1 is)",
          (std::string("esm_InStream& ") + pid().name() + "::read( esm_InStream& inA )").c_str(),
          subSpaceDim);
    }
  }
  return inA;
}

const ets_VectorMap& vop_PrjVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  const std::string function = vop_mapSignature(pid());
  // Without a sub-space object the map raises an error instead of producing output.
  if (subSpaceE.empty()) throw ert_Error("%s:\nno sub-space object", function.c_str());
  const ebs_Object& subSpace = *subSpaceE.ptr();
  // The sub-space must be an ets_FloatMat, whose rows are used in place, or an ets_CompactMat,
  // whose rows are expanded one at a time.
  const ets_FloatMat* floatMat = ebs_objectAs<ets_FloatMat>(subSpace, floatMatRow());
  const ets_CompactMat* compactMat =
      floatMat == nullptr ? ebs_objectAs<ets_CompactMat>(subSpace, compactMatRow()) : nullptr;
  if (floatMat == nullptr && compactMat == nullptr) {
    throw ert_Error("%s:\ninvalid sub-space object '%s'", function.c_str(), subSpace.pid().name());
  }
  const int32 rows = floatMat != nullptr ? floatMat->size() : compactMat->height();
  const int32 n = inA.size();
  ets_FloatVec expanded;
  // For a compact matrix each call overwrites the same temporary, so a returned row holds only
  // until the next call; both loops finish with one row before fetching the next.
  auto row = [&](int32 indexA) -> const ets_FloatVec& {
    if (floatMat != nullptr) return (*floatMat)[indexA];
    expanded = static_cast<const ebs_Object&>(compactMat->row(indexA));
    return expanded;
  };
  // Into the sub-space: one output per row, its dot product with the input. With the single row
  // (1, 0), the input (3, 4) maps to (3).
  if (intoSubSpaceE) {
    outA.size(rows, false);
    for (int32 i = 0; i < rows; ++i) {
      const ets_FloatVec& r = row(i);
      if (r.size() != n) {
        throw ert_Error("%s:\nrow %i has size %i, input has %i", function.c_str(), i, r.size(), n);
      }
      outA[i] = ebs_dotProduct_uSSE(r.arrPtr(), inA.arrPtr(), n);
    }
  } else {
    // Out of it: each row, times its dot product with the original input rather than the partly
    // reduced output, is subtracted from a copy of the input; with row (1, 0), (3, 4) becomes (0,
    // 4).
    outA = inA;
    for (int32 i = 0; i < rows; ++i) {
      const ets_FloatVec& r = row(i);
      if (r.size() != n) {
        throw ert_Error("%s:\nrow %i has size %i, input has %i", function.c_str(), i, r.size(), n);
      }
      float d = ebs_dotProduct_uSSE(r.arrPtr(), inA.arrPtr(), n);
      for (int32 k = 0; k < n; ++k) outA[k] = outA[k] - r[k] * d;
    }
  }
  // The adjustment vector is added in both modes, and only when it has elements.
  if (adjVecE.size() > 0) outA += adjVecE;
  return *this;
}

// ---------------------------------------------------------------------------
// vop_VecMapArrVecMap: chain and parallel composites

template <bool ParallelA>
vop_VecMapArrVecMap<ParallelA>& vop_VecMapArrVecMap<ParallelA>::operator=(
    const vop_VecMapArrVecMap& mapA) {
  ets_VectorMap::operator=(mapA);
  vecMapArrE = mapA.vecMapArrE;
  return *this;
}

template <bool ParallelA>
ebs_Object& vop_VecMapArrVecMap<ParallelA>::operator=(const ebs_Object& objectA) {
  // For a chain, a collection that is not itself this class becomes the member list; everything
  // else, a parallel map included, goes through ebs_assignOwn.
  if (!ParallelA && objectA.pid().is(collectionRow()) && !objectA.pid().is(pid())) {
    vecMapArrE = objectA;
    return *this;
  }
  return ebs_assignOwn(*this, objectA);
}

template <bool ParallelA>
ets_VectorMap& vop_VecMapArrVecMap<ParallelA>::operator=(const ets_VectorMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

template <bool ParallelA>
const ebs_ClassId& vop_VecMapArrVecMap<ParallelA>::pid() const {
  return vop_classIdArrG[ParallelA ? 0x07 : 0x01];
}

template <bool ParallelA>
esm_OutStream& vop_VecMapArrVecMap<ParallelA>::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kVecMapVersion);
  ebs_writeField(outA, "vec map arr = ", vecMapArrE);
  return outA;
}

template <bool ParallelA>
esm_InStream& vop_VecMapArrVecMap<ParallelA>::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kVecMapVersion);
  // Binary records and the keyed ASCII form hold the member array itself; otherwise the ASCII body
  // is a list of object references ending at "end_of_list", put into the array with ebs_SHARE.
  if (!inA.ascii() || inA.take("vec map arr")) {
    if (inA.ascii()) inA.check("=");
    vecMapArrE.read(inA);
    return inA;
  }
  ebs_ObjectList list;
  ebs_readRefsUntil(inA, list, "end_of_list");
  vecMapArrE.copy(list, ebs_SHARE);
  return inA;
}

template <bool ParallelA>
const ets_VectorMap& vop_VecMapArrVecMap<ParallelA>::member(int32 indexA) const {
  // An empty reference, or an object that is not a vector map, raises an error naming the
  // element's index and its class, or "NULL".
  const ebs_ObjectRef& ref = vecMapArrE[indexA];
  const ets_VectorMap* map =
      ref.empty() ? nullptr : ebs_objectAs<ets_VectorMap>(*ref.ptr(), vectorMapRow());
  if (map == nullptr) {
    throw ert_Error("%s:\nelement %i of 'vec map arr' is not a vector map ('%s')",
                    vop_mapSignature(pid()).c_str(), indexA,
                    ref.empty() ? "NULL" : ref.ptr()->pid().name());
  }
  return *map;
}

template <bool ParallelA>
const ets_VectorMap& vop_VecMapArrVecMap<ParallelA>::map(const ets_FloatVec& inA,
                                                         ets_FloatVec& outA) const {
  const int32 count = vecMapArrE.size();
  // Every member is checked before any runs, so a bad element fails before output is written.
  for (int32 i = 0; i < count; ++i) member(i);
  if (ParallelA) {
    // Parallel: each member maps the same input, and their outputs are appended in member order.
    outA.size(0, false);
    for (int32 i = 0; i < count; ++i) outA.add(member(i).map(inA));
    return *this;
  }
  // Chain: no members copies the input; one member writes straight into outA; otherwise results
  // pass through a temporary and only the last member writes into outA, e.g. in → m0 → t → m1 → t
  // → m2 → out for three members.
  if (count == 0) {
    outA = inA;
  } else if (count == 1) {
    member(0).map(inA, outA);
  } else {
    ets_FloatVec t;
    member(0).map(inA, t);
    for (int32 i = 1; i < count - 1; ++i) t = member(i).map(t);
    member(count - 1).map(t, outA);
  }
  return *this;
}

template <bool ParallelA>
void vop_VecMapArrVecMap<ParallelA>::add(const ets_VectorMap& mapA) {
  // The map is assigned into a new element at the end of the list.
  vecMapArrE.add() = static_cast<const ebs_Object&>(mapA);
}

template <bool ParallelA>
void vop_VecMapArrVecMap<ParallelA>::append(const vop_VecMapArrVecMap& mapA) {
  // Clones first: the other chain may be this one.
  ebs_ObjectArr clones(mapA.vecMapArrE);
  for (int32 i = 0; i < clones.size(); ++i) vecMapArrE.add().objectPtr(clones[i].objectPtr());
}

// The members are defined in this file, so these two composites, chain and parallel, are the ones
// available elsewhere.
template class vop_VecMapArrVecMap<false>;
template class vop_VecMapArrVecMap<true>;
