// Trained maps of the feature-space module built on kernels, learned
// directions and a lookup table:
//
// - vfs_KernelMap (0x413004, a vector map): a mixture of the member maps of
//   "map arr", each weighted by its kernel's value between the (pre-mapped)
//   input and its centre in "vec arr", optionally with a fixed map and the
//   input itself as further parts; the parts are blended ("additive") or
//   concatenated, and with "spheric" scaled to unit length.
// - vfs_KernelScalarMap (0x41300A): "kernel" between the input and "vec".
// - vfs_LdpMap (0x413005, a vector map): the weighted projection onto the
//   directions of "vec arr" (ets_FloatVec or ets_CompactVec), or the input
//   minus it ("complementary"), or with the residual kept ("bijective"),
//   plus "vec". Record version 1.03; 1.01 and older store the directions as
//   an ets_FloatVecArr, 1.00 has no "vec", 1.02 and older no "bijective".
// - vfs_Hist2DScalarMap (0x413010): looks up the projections onto "vx" and
//   "vy" (less "tx", "ty", mapped from [-1, 1] to the table) in the byte
//   image "conf image" and returns the pixel / 256.
//
// Records: class header, the version (number only), "key = value" lines in
// field order (binary the values alone). Members of the wrong kind, missing
// kernels or tables and sizes that do not fit raise ert_Error when mapping.
#ifndef VISION_ZENDRIK_LEGACY_VFS_KERNEL_MAPS_H_
#define VISION_ZENDRIK_LEGACY_VFS_KERNEL_MAPS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfs_KernelMap : public ets_VectorMap {
 public:
  vfs_KernelMap() : sphericE(false), additiveE(true), fixedWeightE(1.0f), bypassWeightE(0.0f) {}
  vfs_KernelMap(const vfs_KernelMap& mapA)
      : ert_RefCounter(),
        ets_VectorMap(),
        sphericE(false),
        additiveE(true),
        fixedWeightE(1.0f),
        bypassWeightE(0.0f) {
    *this = mapA;
  }
  explicit vfs_KernelMap(const ebs_Object& objectA) : vfs_KernelMap() { *this = objectA; }
  ~vfs_KernelMap() override {}

  vfs_KernelMap& operator=(const vfs_KernelMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases "vec arr", "kernel arr" and "map arr".
  void free() override;

  using ets_VectorMap::map;
  // Member maps without kernels or centres, members of the wrong kind and
  // concatenated parts longer than the input raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Appends a member map with its centre (clones).
  void add(const ets_VectorMap& mapA, const ets_FloatVec& centreA);
  // Appends a kernel (a clone).
  void addKernel(const ets_ScalarRelation& kernelA);
  void spheric(bool sphericA) { sphericE = sphericA; }
  void additive(bool additiveA) { additiveE = additiveA; }
  // Clones; null empties the reference.
  void mainPreMap(const ets_VectorMap* mapPtrA);
  void weightPreMap(const ets_VectorMap* mapPtrA);
  void fixedMap(const ets_VectorMap* mapPtrA, float weightA);
  void bypassWeight(float weightA) { bypassWeightE = weightA; }

 private:
  ets_FloatVecArr vecArrE;
  ebs_ObjectArr kernelArrE;
  ebs_ObjectArr mapArrE;
  bool sphericE;
  bool additiveE;
  ebs_ObjectRef mainPreMapE;
  ebs_ObjectRef weightPreMapE;
  ebs_ObjectRef fixedMapE;
  float fixedWeightE;
  float bypassWeightE;

  mutable ebs_FloatArr weightsE;
  mutable ets_FloatVec mainE;
  mutable ets_FloatVec partE;
};

class vfs_KernelScalarMap : public ets_ScalarMap {
 public:
  vfs_KernelScalarMap() {}
  // Holds a clone of the kernel.
  vfs_KernelScalarMap(const ets_ScalarRelation& kernelA, const ets_FloatVec& vecA);
  vfs_KernelScalarMap(const vfs_KernelScalarMap& mapA) : ert_RefCounter(), ets_ScalarMap() {
    *this = mapA;
  }
  explicit vfs_KernelScalarMap(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_KernelScalarMap() override {}

  vfs_KernelScalarMap& operator=(const vfs_KernelScalarMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // No kernel, or another class, raises ert_Error.
  float map(const ets_FloatVec& inA) const override;

 private:
  ebs_ObjectRef kernelE;
  ets_FloatVec vecE;
};

class vfs_LdpMap : public ets_VectorMap {
 public:
  vfs_LdpMap() : complementaryE(false), bijectiveE(false) {}
  vfs_LdpMap(const vfs_LdpMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), complementaryE(false), bijectiveE(false) {
    *this = mapA;
  }
  explicit vfs_LdpMap(const ebs_Object& objectA) : vfs_LdpMap() { *this = objectA; }
  ~vfs_LdpMap() override {}

  vfs_LdpMap& operator=(const vfs_LdpMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // No directions, an input or direction not of the first direction's
  // length and fewer weights than directions raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Appends a direction (a clone of an ets_FloatVec or ets_CompactVec).
  void add(const ebs_Object& directionA);
  void diag(const ebs_FloatArr& diagA) { diagArrE = diagA; }
  void complementary(bool complementaryA) { complementaryE = complementaryA; }
  void vec(const ets_FloatVec& vecA) { vecE = vecA; }
  void bijective(bool bijectiveA) { bijectiveE = bijectiveA; }

 private:
  ebs_ObjectArr vecArrE;
  ebs_FloatArr diagArrE;
  bool complementaryE;
  ets_FloatVec vecE;
  bool bijectiveE;
};

class vfs_Hist2DScalarMap : public ets_ScalarMap {
 public:
  vfs_Hist2DScalarMap() : txE(0.0f), tyE(0.0f) {}
  vfs_Hist2DScalarMap(const ets_FloatVec& vxA, const ets_FloatVec& vyA, float txA, float tyA,
                      const eim_ByteImage& confImageA);
  vfs_Hist2DScalarMap(const vfs_Hist2DScalarMap& mapA)
      : ert_RefCounter(), ets_ScalarMap(), txE(0.0f), tyE(0.0f) {
    *this = mapA;
  }
  explicit vfs_Hist2DScalarMap(const ebs_Object& objectA) : vfs_Hist2DScalarMap() {
    *this = objectA;
  }
  ~vfs_Hist2DScalarMap() override {}

  vfs_Hist2DScalarMap& operator=(const vfs_Hist2DScalarMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // An empty table and directions longer than the input raise ert_Error.
  float map(const ets_FloatVec& inA) const override;

 private:
  ets_FloatVec vxE;
  ets_FloatVec vyE;
  float txE;
  float tyE;
  eim_ByteImage confImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFS_KERNEL_MAPS_H_
