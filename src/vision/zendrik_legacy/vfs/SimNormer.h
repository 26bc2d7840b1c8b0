// Similarity normers of the feature-space module: each rewrites, in place,
// the array of one probe's similarities to a gallery so that the scores of
// different probes become comparable.
//
// - vfs_SimNormer (0x413011, abstract): the interface; every normer equals
//   any other (operator== tests the family only).
// - vfs_AvgSimNormer (0x413012): centres on the mean m: (x + 1 - m) / 2.
// - vfs_MaxQSimNormer (0x413016): the same about the mean of the best
//   quarter (nothing for fewer than four scores).
// - vfs_DummySimNormer (0x413015): leaves the scores alone.
// - vfs_L1SimNormer (0x413013), vfs_L2SimNormer (0x413014): scale so that
//   the mean absolute value (root mean square) becomes "factor" (0.25).
// - vfs_StdDevSimNormer (0x413017): scales by "factor" (0.1) over the
//   standard deviation (the mean is kept).
// - vfs_SimNormerArr (0x413018): the normers of "arr" one after the other.
// - vfs_WindowSimNormer (0x413019): applies "sim normer" to the scores in
//   ["min sim", "max sim") only, mapped to [0, 1) and back.
//
// Records: class header, version 1.00 (number only), then "key = value"
// lines in field order (binary: the values alone). Held normers must be
// vfs_SimNormer objects: anything else raises ert_Error when used.
#ifndef VISION_ZENDRIK_LEGACY_VFS_SIM_NORMER_H_
#define VISION_ZENDRIK_LEGACY_VFS_SIM_NORMER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

class vfs_SimNormer : public ebs_Object {
 public:
  vfs_SimNormer() {}
  vfs_SimNormer(const vfs_SimNormer& normerA) : ert_RefCounter(), ebs_Object(normerA) {}
  ~vfs_SimNormer() override {}

  // Accepts any vfs_SimNormer and runs the target's typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vfs_SimNormer.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing in the interface.
  virtual vfs_SimNormer& operator=(const vfs_SimNormer& normerA);
  // Rewrites the scores in place; the array keeps its size.
  virtual void normalize(ebs_FloatArr& simArrA) const = 0;
};

// The held object as a normer, or ert_Error naming functionA.
const vfs_SimNormer& vfs_heldNormer(const ebs_ObjectRef& refA, const char* functionA);

// The normers without fields share their frame: KindA tells them apart.
enum vfs_PlainSimNormerKind { vfs_AVG_NORMER, vfs_DUMMY_NORMER, vfs_MAXQ_NORMER };

template <vfs_PlainSimNormerKind KindA>
class vfs_PlainSimNormer : public vfs_SimNormer {
 public:
  vfs_PlainSimNormer() {}
  vfs_PlainSimNormer(const vfs_PlainSimNormer& normerA) : ert_RefCounter(), vfs_SimNormer() {
    *this = normerA;
  }
  explicit vfs_PlainSimNormer(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_PlainSimNormer() override {}

  vfs_PlainSimNormer& operator=(const vfs_PlainSimNormer& normerA) {
    vfs_SimNormer::operator=(normerA);
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfs_SimNormer& operator=(const vfs_SimNormer& normerA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  void normalize(ebs_FloatArr& simArrA) const override;
};

using vfs_AvgSimNormer = vfs_PlainSimNormer<vfs_AVG_NORMER>;
using vfs_DummySimNormer = vfs_PlainSimNormer<vfs_DUMMY_NORMER>;
using vfs_MaxQSimNormer = vfs_PlainSimNormer<vfs_MAXQ_NORMER>;

extern template class vfs_PlainSimNormer<vfs_AVG_NORMER>;
extern template class vfs_PlainSimNormer<vfs_DUMMY_NORMER>;
extern template class vfs_PlainSimNormer<vfs_MAXQ_NORMER>;

// The normers with one "factor" share their frame.
enum vfs_FactorSimNormerKind { vfs_L1_NORMER, vfs_L2_NORMER, vfs_STDDEV_NORMER };

template <vfs_FactorSimNormerKind KindA>
class vfs_FactorSimNormer : public vfs_SimNormer {
 public:
  // Factor 0.25 (L1, L2) or 0.1 (standard deviation).
  vfs_FactorSimNormer() : factorE(KindA == vfs_STDDEV_NORMER ? 0.1f : 0.25f) {}
  explicit vfs_FactorSimNormer(float factorA) : factorE(factorA) {}
  vfs_FactorSimNormer(const vfs_FactorSimNormer& normerA)
      : ert_RefCounter(), vfs_SimNormer(), factorE(normerA.factorE) {}
  explicit vfs_FactorSimNormer(const ebs_Object& objectA) : vfs_FactorSimNormer() {
    *this = objectA;
  }
  ~vfs_FactorSimNormer() override {}

  vfs_FactorSimNormer& operator=(const vfs_FactorSimNormer& normerA) {
    vfs_SimNormer::operator=(normerA);
    factorE = normerA.factorE;
    return *this;
  }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfs_SimNormer& operator=(const vfs_SimNormer& normerA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  void normalize(ebs_FloatArr& simArrA) const override;

  float factor() const { return factorE; }

 private:
  float factorE;
};

using vfs_L1SimNormer = vfs_FactorSimNormer<vfs_L1_NORMER>;
using vfs_L2SimNormer = vfs_FactorSimNormer<vfs_L2_NORMER>;
using vfs_StdDevSimNormer = vfs_FactorSimNormer<vfs_STDDEV_NORMER>;

extern template class vfs_FactorSimNormer<vfs_L1_NORMER>;
extern template class vfs_FactorSimNormer<vfs_L2_NORMER>;
extern template class vfs_FactorSimNormer<vfs_STDDEV_NORMER>;

class vfs_SimNormerArr : public vfs_SimNormer {
 public:
  vfs_SimNormerArr() {}
  vfs_SimNormerArr(const vfs_SimNormerArr& normerA) : ert_RefCounter(), vfs_SimNormer() {
    *this = normerA;
  }
  explicit vfs_SimNormerArr(const ebs_Object& objectA) { *this = objectA; }
  ~vfs_SimNormerArr() override {}

  // Clones the other's normers.
  vfs_SimNormerArr& operator=(const vfs_SimNormerArr& normerA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfs_SimNormer& operator=(const vfs_SimNormer& normerA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // An element that is empty or no normer raises ert_Error before any
  // normer runs.
  void normalize(ebs_FloatArr& simArrA) const override;

  // Appends a clone.
  void add(const vfs_SimNormer& normerA);

 private:
  ebs_ObjectArr arrE;
};

class vfs_WindowSimNormer : public vfs_SimNormer {
 public:
  vfs_WindowSimNormer() : minSimE(0.0f), maxSimE(1.0f) {}
  // Holds a clone of the normer.
  vfs_WindowSimNormer(float minSimA, float maxSimA, const vfs_SimNormer& normerA);
  vfs_WindowSimNormer(const vfs_WindowSimNormer& normerA)
      : ert_RefCounter(), vfs_SimNormer(), minSimE(0.0f), maxSimE(1.0f) {
    *this = normerA;
  }
  explicit vfs_WindowSimNormer(const ebs_Object& objectA) : vfs_WindowSimNormer() {
    *this = objectA;
  }
  ~vfs_WindowSimNormer() override {}

  vfs_WindowSimNormer& operator=(const vfs_WindowSimNormer& normerA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfs_SimNormer& operator=(const vfs_SimNormer& normerA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Without a held normer the scores stay; a held object that is no normer
  // raises ert_Error.
  void normalize(ebs_FloatArr& simArrA) const override;

 private:
  float minSimE;
  float maxSimE;
  ebs_ObjectRef simNormerE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFS_SIM_NORMER_H_
