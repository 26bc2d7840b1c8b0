// Linear and coordinate maps of the feature-space module (vector maps):
//
// - vfs_IdentityMap (0x413007): a copy of the input.
// - vfs_TransVecMap (0x41300C): adds "vec" (ets_FloatVec's += rules).
// - vfs_SubVecMap (0x41300B): "size" values from "offset" ("size" -1: the
//   rest, possibly none).
// - vfs_Projector (0x413001): A^T A x for the rows of "alt", in input
//   coordinates; also assignable from an ets_FloatMat.
// - vfs_PolarMap (0x413003): Cartesian to n-dimensional polar coordinates
//   (n - 1 angles and the radius) with "to polar", else back.
//
// Records: class header, version 1.00 (number only), "key = value" lines
// (binary the values alone). Every map equals any vector map. Inputs a map
// cannot take raise ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_VFS_LINEAR_MAPS_H_
#define VISION_ZENDRIK_LEGACY_VFS_LINEAR_MAPS_H_

#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfs_IdentityMap : public ets_VectorMap {
 public:
  vfs_IdentityMap() {}
  vfs_IdentityMap(const vfs_IdentityMap& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vfs_IdentityMap(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_IdentityMap() override {}

  vfs_IdentityMap& operator=(const vfs_IdentityMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

class vfs_TransVecMap : public ets_VectorMap {
 public:
  vfs_TransVecMap() {}
  explicit vfs_TransVecMap(const ets_FloatVec& vecA) : vecE(vecA) {}
  vfs_TransVecMap(const vfs_TransVecMap& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vfs_TransVecMap(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_TransVecMap() override {}

  vfs_TransVecMap& operator=(const vfs_TransVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  ets_FloatVec vecE;
};

class vfs_SubVecMap : public ets_VectorMap {
 public:
  vfs_SubVecMap() : offsetE(0), sizeE(-1) {}
  vfs_SubVecMap(int32 offsetA, int32 sizeA) : offsetE(offsetA), sizeE(sizeA) {}
  vfs_SubVecMap(const vfs_SubVecMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), offsetE(0), sizeE(-1) {
    *this = mapA;
  }
  explicit vfs_SubVecMap(const ebs_Object& objectA) : vfs_SubVecMap() { *this = objectA; }
  ~vfs_SubVecMap() override {}

  vfs_SubVecMap& operator=(const vfs_SubVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // A negative "offset", a "size" below -1 and a range past the input raise
  // ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  int32 offsetE;
  int32 sizeE;
};

class vfs_Projector : public ets_VectorMap {
 public:
  vfs_Projector() {}
  explicit vfs_Projector(const ets_FloatMat& altA) : altE(altA) {}
  vfs_Projector(const vfs_Projector& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vfs_Projector(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_Projector() override {}

  vfs_Projector& operator=(const vfs_Projector& mapA);
  // Also takes an ets_FloatMat as "alt".
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the matrix.
  void free() override { altE.free(); }

  using ets_VectorMap::map;
  // Rows of unequal length, or longer than the input, raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  const ets_FloatMat& alt() const { return altE; }

 private:
  ets_FloatMat altE;
};

class vfs_PolarMap : public ets_VectorMap {
 public:
  vfs_PolarMap() : toPolarE(true) {}
  explicit vfs_PolarMap(bool toPolarA) : toPolarE(toPolarA) {}
  vfs_PolarMap(const vfs_PolarMap& mapA) : ert_RefCounter(), ets_VectorMap(), toPolarE(true) {
    *this = mapA;
  }
  explicit vfs_PolarMap(const ebs_Object& objectA) : vfs_PolarMap() { *this = objectA; }
  ~vfs_PolarMap() override {}

  vfs_PolarMap& operator=(const vfs_PolarMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // Forward needs at least 2 values, the inverse at least 1 (else
  // ert_Error). inA and outA may be the same vector.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 private:
  bool toPolarE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFS_LINEAR_MAPS_H_
