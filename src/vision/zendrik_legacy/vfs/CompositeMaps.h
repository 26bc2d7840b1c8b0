// Maps of the feature-space module built from other maps:
//
// - vfs_SplitMap (0x413008): "map 1" of the "size 1" values from "offs 1"
//   followed by "map 2" of the "size 2" values from "offs 2" (an empty map
//   contributes nothing).
// - vfs_LocalMapArr (0x413006): cuts the input into blocks of "size arr"
//   and concatenates element i of "map arr" applied to block i (an empty
//   element contributes nothing).
// - vfs_BiMap (0x413009): w Q(m) + (1 - w) R(m) with w = "scalar map" of x
//   (after "weight pre map") and m = x after "main pre map".
// - vfs_CascadeMap (0x41300D, a scalar map): stages of "map arr" with the
//   thresholds of "thr arr"; the first stage below its threshold stops the
//   cascade with a negative score, passing all gives a score of at least 0.
//
// Records: class header, version 1.00 (number only), "key = value" lines in
// field order (binary the values alone). Member maps of the wrong kind,
// missing members and sizes that do not fit raise ert_Error when mapping.
// The split, local and bi maps keep scratch vectors: one call at a time per
// object.
#ifndef VISION_ZENDRIK_LEGACY_VFS_COMPOSITE_MAPS_H_
#define VISION_ZENDRIK_LEGACY_VFS_COMPOSITE_MAPS_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfs_SplitMap : public ets_VectorMap {
 public:
  vfs_SplitMap() : offs1E(0), size1E(0), offs2E(0), size2E(0), lastSizeE(0) {}
  // Holds clones of the maps given (either may be null).
  vfs_SplitMap(int32 offs1A, int32 size1A, const ets_VectorMap* map1PtrA, int32 offs2A,
               int32 size2A, const ets_VectorMap* map2PtrA);
  vfs_SplitMap(const vfs_SplitMap& mapA) : ert_RefCounter(), ets_VectorMap(), lastSizeE(0) {
    *this = mapA;
  }
  explicit vfs_SplitMap(const ebs_Object& objectA) : vfs_SplitMap() { *this = objectA; }
  ~vfs_SplitMap() override {}

  vfs_SplitMap& operator=(const vfs_SplitMap& mapA);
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
  int32 offs1E;
  int32 size1E;
  int32 offs2E;
  int32 size2E;
  ebs_ObjectRef map1E;
  ebs_ObjectRef map2E;

  mutable int32 lastSizeE;
  mutable ets_FloatVec scratchE;
};

class vfs_LocalMapArr : public ets_VectorMap {
 public:
  vfs_LocalMapArr() : lastSizeE(0) {}
  vfs_LocalMapArr(const vfs_LocalMapArr& mapA) : ert_RefCounter(), ets_VectorMap(), lastSizeE(0) {
    *this = mapA;
  }
  explicit vfs_LocalMapArr(const ebs_Object& objectA) : vfs_LocalMapArr() { *this = objectA; }
  ~vfs_LocalMapArr() override {}

  vfs_LocalMapArr& operator=(const vfs_LocalMapArr& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases both arrays.
  void free() override;

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // Appends a block of sizeA values and its map (null: none; else a clone).
  void add(int32 sizeA, const ets_VectorMap* mapPtrA);

 private:
  ebs_IntArr sizeArrE;
  ebs_ObjectArr mapArrE;

  mutable int32 lastSizeE;
  mutable ets_FloatVec scratchE;
};

class vfs_BiMap : public ets_VectorMap {
 public:
  vfs_BiMap() {}
  vfs_BiMap(const vfs_BiMap& mapA) : ert_RefCounter(), ets_VectorMap() { *this = mapA; }
  explicit vfs_BiMap(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_BiMap() override {}

  vfs_BiMap& operator=(const vfs_BiMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases "scalar map", "map Q" and "map R" (the pre maps stay).
  void free() override;

  using ets_VectorMap::map;
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

  // The members (clones of the objects given; null empties a pre map).
  void scalarMap(const ets_ScalarMap& mapA);
  void mapQ(const ets_VectorMap& mapA);
  void mapR(const ets_VectorMap& mapA);
  void weightPreMap(const ets_VectorMap* mapPtrA);
  void mainPreMap(const ets_VectorMap* mapPtrA);

 private:
  ebs_ObjectRef scalarMapE;
  ebs_ObjectRef mapQE;
  ebs_ObjectRef mapRE;
  ebs_ObjectRef weightPreMapE;
  ebs_ObjectRef mainPreMapE;

  mutable ets_FloatVec scratchE;
};

class vfs_CascadeMap : public ets_ScalarMap {
 public:
  vfs_CascadeMap() {}
  vfs_CascadeMap(const vfs_CascadeMap& mapA) : ert_RefCounter(), ets_ScalarMap() { *this = mapA; }
  explicit vfs_CascadeMap(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_CascadeMap() override {}

  vfs_CascadeMap& operator=(const vfs_CascadeMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The cascade score; fewer thresholds than maps and members that are not
  // scalar maps raise ert_Error before any stage runs.
  float map(const ets_FloatVec& inA) const override;

  // Appends a clone of the map and its threshold.
  void add(const ets_ScalarMap& mapA, float thrA);

 private:
  ebs_ObjectArr mapArrE;
  ebs_FloatArr thrArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFS_COMPOSITE_MAPS_H_
