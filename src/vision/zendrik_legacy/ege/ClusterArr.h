// Arrays of whole point clusters: ege_Cluster2DArr (class id 0x300D) and
// ege_Cluster3DArr (0x300C), and their counted pointers, which take only
// their class.
//
// Record: the class header, "ege_Cluster2DArr version = 1.00" (resp.
// ege_Cluster3DArr), "size = N ( ", the clusters' records separated by
// ", ", and " )"; binary int32 100, int32 N and the records. A count the
// data cannot hold is a read error.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ARR_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ARR_H_

#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"

class ege_Cluster2DArr : public ert_TmplArr<ege_Cluster2D>, public ebs_Object {
 public:
  ege_Cluster2DArr() {}
  ege_Cluster2DArr(const ege_Cluster2DArr& arrA);
  explicit ege_Cluster2DArr(const ebs_Object& objectA);
  // countA empty clusters.
  explicit ege_Cluster2DArr(int32 countA);
  ~ege_Cluster2DArr() override {}

  // Accepts ege_Cluster2DArr and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class, count and clusters.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // The clusters stay.
  void free() override {}

  // Copies of the other's clusters.
  virtual ege_Cluster2DArr& operator=(const ege_Cluster2DArr& arrA);
};

class ege_Cluster3DArr : public ert_TmplArr<ege_Cluster3D>, public ebs_Object {
 public:
  ege_Cluster3DArr() {}
  ege_Cluster3DArr(const ege_Cluster3DArr& arrA);
  explicit ege_Cluster3DArr(const ebs_Object& objectA);
  explicit ege_Cluster3DArr(int32 countA);
  ~ege_Cluster3DArr() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual ege_Cluster3DArr& operator=(const ege_Cluster3DArr& arrA);
};

class ege_Cluster2DArrPtr : public ege_TmplObjectPtr<ege_Cluster2DArr> {
 public:
  using ege_TmplObjectPtr<ege_Cluster2DArr>::operator=;
  ege_Cluster2DArrPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new array of the class, which must derive from ege_Cluster2DArr.
  ege_Cluster2DArrPtr& create(const ebs_ClassId& classIdA);
  // The array whose record follows (its class from its header).
  ege_Cluster2DArrPtr& load(esm_InStream& inA);
  ege_Cluster2DArrPtr& load(const char* fileA);
};

class ege_Cluster3DArrPtr : public ege_TmplObjectPtr<ege_Cluster3DArr> {
 public:
  using ege_TmplObjectPtr<ege_Cluster3DArr>::operator=;
  ege_Cluster3DArrPtr& operator=(const ebs_ObjectPtr& ptrA);
  ege_Cluster3DArrPtr& create(const ebs_ClassId& classIdA);
  ege_Cluster3DArrPtr& load(esm_InStream& inA);
  ege_Cluster3DArrPtr& load(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLUSTER_ARR_H_
