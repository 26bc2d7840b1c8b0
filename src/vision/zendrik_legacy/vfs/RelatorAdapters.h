// Relators of the feature-space module that combine existing pieces:
//
// - vfs_RelatorSimNormerArrRelator (0x41301A, an array relator): scores a
//   probe against every cue of a gallery with "relator" (empty: the cue's
//   own sim) and passes the scores through "sim normer" (empty: none).
//   Record: the array relator's record (class header, 1.00), its own 1.00,
//   "relator = " and "sim normer = " references; binary the same values.
// - vfs_ScalarMapRelator (0x41300E, a relator): the first cue's vector of
//   partial similarities to the second, reduced by "scalar map" to s and
//   returned as (s + 1) / 2; without a map the sum of the vector. Record:
//   class header, 1.00, "scalar map = " reference. Its scratch vector makes
//   sim unsafe on two threads at once (simIsThreadSafe() is false).
//
// Held objects must be of the stated kinds; anything else raises ert_Error
// when used.
#ifndef VISION_ZENDRIK_LEGACY_VFS_RELATOR_ADAPTERS_H_
#define VISION_ZENDRIK_LEGACY_VFS_RELATOR_ADAPTERS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vfs_RelatorSimNormerArrRelator : public evc_ArrRelator {
 public:
  vfs_RelatorSimNormerArrRelator() {}
  // Holds clones; either may be null.
  vfs_RelatorSimNormerArrRelator(const evc_Relator* relatorPtrA, const ebs_Object* normerPtrA);
  vfs_RelatorSimNormerArrRelator(const vfs_RelatorSimNormerArrRelator& relatorA)
      : ert_RefCounter(), evc_ArrRelator() {
    *this = relatorA;
  }
  explicit vfs_RelatorSimNormerArrRelator(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_RelatorSimNormerArrRelator() override {}

  vfs_RelatorSimNormerArrRelator& operator=(const vfs_RelatorSimNormerArrRelator& relatorA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_ArrRelator& operator=(const evc_ArrRelator& relatorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // One score per gallery element, then normalised. A held relator or
  // normer of another kind, and a gallery element that is not a cue, raise
  // ert_Error.
  void sim(const evc_Cue& cueA, const ebs_ObjectCollection& collectionA,
           ebs_FloatArr& simArrA) const override;

 private:
  ebs_ObjectRef relatorE;
  ebs_ObjectRef simNormerE;
};

class vfs_ScalarMapRelator : public evc_Relator {
 public:
  vfs_ScalarMapRelator() {}
  // Holds a clone of the map.
  explicit vfs_ScalarMapRelator(const ets_ScalarMap& mapA);
  vfs_ScalarMapRelator(const vfs_ScalarMapRelator& relatorA) : ert_RefCounter(), evc_Relator() {
    *this = relatorA;
  }
  explicit vfs_ScalarMapRelator(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_ScalarMapRelator() override {}

  // Copies the map, not the scratch vector.
  vfs_ScalarMapRelator& operator=(const vfs_ScalarMapRelator& relatorA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // True for any vfs_ScalarMapRelator.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using evc_Relator::sim;
  // A held object that is not a scalar map raises ert_Error.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

 private:
  ebs_ObjectRef scalarMapE;
  mutable ets_FloatVec scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFS_RELATOR_ADAPTERS_H_
