// The template module's ten vector maps, with which module files build the
// feature pipeline in front of a quantiser. They compute what the operator
// module's maps of the same names compute (vop/VecMap.h, vop/FourierMap.h)
// and write the same records under their own class rows:
//
//   vqc_VecMapArrChnVecMap 0x423005   vqc_L2NormVecMap   0x423009
//   vqc_VecMapPrlArrVecMap 0x423006   vqc_PairAvgVecMap  0x42300A
//   vqc_SubVecMap          0x423007   vqc_AddVecMap      0x42300B
//   vqc_PrjVecMap          0x423008   vqc_ScaleVecMap    0x42300C
//   vqc_IdentityVecMap     0x42300D   vqc_Fd2AbsVecMap   0x42300E
//
// Where this module's maps differ:
// - vqc_SubVecMap clips its range to the input: "offs" past the end gives
//   an empty output, "size" past the end the rest of the input (a negative
//   "offs" or a "size" below -1 raises ert_Error).
// - vqc_Fd2AbsVecMap blends the border into the mean wholly in double
//   precision.
// - Each map's operator=(const ebs_Object&) takes its own class only (the
//   chain takes no bare object collection).
// - vqc_PrjVecMap into the sub space gives the coordinates along the rows,
//   as the operator module's map does.
#ifndef VISION_ZENDRIK_LEGACY_VQC_VEC_MAP_H_
#define VISION_ZENDRIK_LEGACY_VQC_VEC_MAP_H_

#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

// The operator module's map MapT under row RowA of the template module's
// class table.
template <class MapT, int32 RowA>
class vqc_VecMapOf : public MapT {
 public:
  using MapT::MapT;
  vqc_VecMapOf() {}
  vqc_VecMapOf(const vqc_VecMapOf& mapA) : ert_RefCounter(), MapT() { *this = mapA; }
  explicit vqc_VecMapOf(const ebs_Object& objectA) { *this = objectA; }
  ~vqc_VecMapOf() override {}

  vqc_VecMapOf& operator=(const vqc_VecMapOf& mapA) {
    MapT::operator=(mapA);
    return *this;
  }
  // Accept this class and its derived classes (not the operator module's
  // map).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override {
    operator=(static_cast<const ebs_Object&>(mapA));
    return *this;
  }
  const ebs_ClassId& pid() const override;

  using MapT::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

using vqc_VecMapArrChnVecMap = vqc_VecMapOf<vop_VecMapArrChnVecMap, 0x05>;
using vqc_VecMapPrlArrVecMap = vqc_VecMapOf<vop_VecMapPrlArrVecMap, 0x06>;
using vqc_SubVecMap = vqc_VecMapOf<vop_SubVecMap, 0x07>;
using vqc_PrjVecMap = vqc_VecMapOf<vop_PrjVecMap, 0x08>;
using vqc_L2NormVecMap = vqc_VecMapOf<vop_L2NormVecMap, 0x09>;
using vqc_PairAvgVecMap = vqc_VecMapOf<vop_PairAvgVecMap, 0x0A>;
using vqc_AddVecMap = vqc_VecMapOf<vop_AddVecMap, 0x0B>;
using vqc_ScaleVecMap = vqc_VecMapOf<vop_ScaleVecMap, 0x0C>;
using vqc_IdentityVecMap = vqc_VecMapOf<vop_IdentityVecMap, 0x0D>;
using vqc_Fd2AbsVecMap = vqc_VecMapOf<vop_Fd2AbsVecMap, 0x0E>;

template <>
const ets_VectorMap& vqc_VecMapOf<vop_SubVecMap, 0x07>::map(const ets_FloatVec& inA,
                                                            ets_FloatVec& outA) const;
template <>
const ets_VectorMap& vqc_VecMapOf<vop_Fd2AbsVecMap, 0x0E>::map(const ets_FloatVec& inA,
                                                               ets_FloatVec& outA) const;

extern template class vqc_VecMapOf<vop_VecMapArrChnVecMap, 0x05>;
extern template class vqc_VecMapOf<vop_VecMapPrlArrVecMap, 0x06>;
extern template class vqc_VecMapOf<vop_SubVecMap, 0x07>;
extern template class vqc_VecMapOf<vop_PrjVecMap, 0x08>;
extern template class vqc_VecMapOf<vop_L2NormVecMap, 0x09>;
extern template class vqc_VecMapOf<vop_PairAvgVecMap, 0x0A>;
extern template class vqc_VecMapOf<vop_AddVecMap, 0x0B>;
extern template class vqc_VecMapOf<vop_ScaleVecMap, 0x0C>;
extern template class vqc_VecMapOf<vop_IdentityVecMap, 0x0D>;
extern template class vqc_VecMapOf<vop_Fd2AbsVecMap, 0x0E>;

#endif  // VISION_ZENDRIK_LEGACY_VQC_VEC_MAP_H_
