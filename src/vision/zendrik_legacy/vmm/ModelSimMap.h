// Model similarity maps of the v_ModelManager module: how the manager turns
// a pooled similarity of a cue (or model) against a model of a given size
// into the similarity it reports (fwdMap), and back (bwdMap).
//
// - vmm_ModelSimMap (0x430001): the identity. Record: the class header
//   alone.
// - vmm_LogSizeSimMap (0x430002): shifts the band [t min, t max] of
//   similarities by d = a - b log10(N), N the size clamped to
//   [1, cluster size cap], and stretches the parts below and above it
//   linearly so that 0 and 1 stay fixed. Record: the class header, the
//   version 1.00 (number only) and a "{" ... "}" block of "cluster size
//   cap = ", "a = ", "b = ", "t min = " and "t max = " items in any order
//   (binary: int32, then four floats). checkConsistency() tells whether the
//   shifted band stays inside [0, 1] for every size up to the cap; an
//   inconsistent map is written nowhere (write raises first), but reading
//   does not check.
#ifndef VISION_ZENDRIK_LEGACY_VMM_MODEL_SIM_MAP_H_
#define VISION_ZENDRIK_LEGACY_VMM_MODEL_SIM_MAP_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class vmm_ModelSimMap : public ebs_Object {
 public:
  vmm_ModelSimMap() {}
  vmm_ModelSimMap(const vmm_ModelSimMap& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  explicit vmm_ModelSimMap(const ebs_Object& objectA) { *this = objectA; }
  ~vmm_ModelSimMap() override {}

  // Accepts vmm_ModelSimMap and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vmm_ModelSimMap (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Nothing to copy here.
  virtual vmm_ModelSimMap& operator=(const vmm_ModelSimMap& mapA);
  // The reported similarity of a pooled similarity simA against a model of
  // sizeA entries (or a pair of models of sizeA pairs), and its inverse:
  // both simA here.
  virtual double fwdMap(double simA, double sizeA) const;
  virtual double bwdMap(double simA, double sizeA) const;
};

class vmm_LogSizeSimMap : public vmm_ModelSimMap {
 public:
  vmm_LogSizeSimMap() {}
  vmm_LogSizeSimMap(const vmm_LogSizeSimMap& mapA) : ert_RefCounter(), vmm_ModelSimMap(mapA) {
    *this = mapA;
  }
  explicit vmm_LogSizeSimMap(const ebs_Object& objectA) { *this = objectA; }
  ~vmm_LogSizeSimMap() override {}

  // Accepts vmm_LogSizeSimMap and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vmm_ModelSimMap& operator=(const vmm_ModelSimMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // Raises the error of checkConsistency() before writing anything.
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the map as it was.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  double fwdMap(double simA, double sizeA) const override;
  double bwdMap(double simA, double sizeA) const override;

  // Copies the five fields.
  virtual vmm_LogSizeSimMap& operator=(const vmm_LogSizeSimMap& mapA);

  // Raises ert_Error at the first violated condition: cluster size cap < 1,
  // b < 0, t max + a > 1, t min + a - b log10(cap) < 0.
  void checkConsistency() const;

 private:
  // d = a - b log10(N) for the clamped size N.
  double shift(double sizeA) const;
  // The factor below the band and the offset above it, both rounded to
  // float.
  float lowFactor(double shiftA) const;
  float highOffset(double shiftA) const;

  int32 clusterSizeCapE = 1000;
  float aE = 1.0f;
  float bE = 0.0f;
  float tMinE = 0.0f;
  float tMaxE = 1.0f;
};

#endif  // VISION_ZENDRIK_LEGACY_VMM_MODEL_SIM_MAP_H_
