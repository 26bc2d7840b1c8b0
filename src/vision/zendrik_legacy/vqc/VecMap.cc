/*
 * Defines the members of vqc_VecMapOf that the header only declares, then instantiates all ten
 * maps here so other files link against these copies through the header's extern declarations.
 * Assignment from a generic object goes through ebs_assignOwn, and pid returns row RowA of
 * vqc_classIdArrG. map forwards to the operator module's map, except for two specialisations: the
 * sub-vector map clips its range to the input, and the Fourier feature map calls the base class's
 * feature routine with its flag set.
 */
#include "vision/zendrik_legacy/vqc/VecMap.h"

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/vqc/ClassRegistry.h"

template <class MapT, int32 RowA>
ebs_Object& vqc_VecMapOf<MapT, RowA>::operator=(const ebs_Object& objectA) {
  // Delegates to ebs_assignOwn; the tests show that this rejects the operator module's map of the
  // same kind with a conversion error.
  return ebs_assignOwn(*this, objectA);
}

template <class MapT, int32 RowA>
const ebs_ClassId& vqc_VecMapOf<MapT, RowA>::pid() const {
  return vqc_classIdArrG[RowA];
}

template <class MapT, int32 RowA>
const ets_VectorMap& vqc_VecMapOf<MapT, RowA>::map(const ets_FloatVec& inA,
                                                   ets_FloatVec& outA) const {
  MapT::map(inA, outA);
  // Returns the map itself rather than the output vector.
  return *this;
}

template <>
const ets_VectorMap& vqc_VecMapOf<vop_SubVecMap, 0x07>::map(const ets_FloatVec& inA,
                                                            ets_FloatVec& outA) const {
  // A size of -1 stands for the rest of the input, so only sizes below -1 are invalid.
  if (offs() < 0 || size() < -1) {
    throw ert_Error("%s:\ninvalid range: offs(%i), size(%i)", vop_mapSignature(pid()).c_str(),
                    offs(), size());
  }
  const int32 n = inA.size();
  // Example with three input values: offs 5 gives first 3 and then count 0, an empty output; offs
  // 1 with size 5 gives first 1, and because 5 > 3 - 1 the count becomes 2.
  const int32 first = offs() < n ? offs() : n;
  const int32 count = size() == -1 || size() > n - first ? n - first : size();
  outA.size(count, false);
  for (int32 i = 0; i < count; ++i) outA[i] = inA[first + i];
  return *this;
}

template <>
const ets_VectorMap& vqc_VecMapOf<vop_Fd2AbsVecMap, 0x0E>::map(const ets_FloatVec& inA,
                                                               ets_FloatVec& outA) const {
  // Unlike the generic map, this calls the base class's feature routine directly with true as its
  // third argument.
  feature(inA, outA, true);
  return *this;
}

template class vqc_VecMapOf<vop_VecMapArrChnVecMap, 0x05>;
template class vqc_VecMapOf<vop_VecMapPrlArrVecMap, 0x06>;
template class vqc_VecMapOf<vop_SubVecMap, 0x07>;
template class vqc_VecMapOf<vop_PrjVecMap, 0x08>;
template class vqc_VecMapOf<vop_L2NormVecMap, 0x09>;
template class vqc_VecMapOf<vop_PairAvgVecMap, 0x0A>;
template class vqc_VecMapOf<vop_AddVecMap, 0x0B>;
template class vqc_VecMapOf<vop_ScaleVecMap, 0x0C>;
template class vqc_VecMapOf<vop_IdentityVecMap, 0x0D>;
template class vqc_VecMapOf<vop_Fd2AbsVecMap, 0x0E>;
