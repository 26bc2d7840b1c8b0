// The abstract maps, operators and relations of the tensor module.
//
// Every transform, normaliser, projection, classifier and kernel of the
// legacy library is held through one of these interfaces, so that a module
// can read any of them polymorphically from a model file and apply it:
//
// - ets_VectorMap: float vector to float vector;
// - ets_VectorMap2D, ets_VectorMap3D: 2D (3D) point to 2D (3D) point;
// - ets_ScalarMap: float vector to one float;
// - ets_ScalarOperator: float to float; ets_FlagOperator: float to bool;
// - ets_ScalarRelation: two vectors to one float (a kernel);
// - ets_VectorRelation: two vectors to a vector.
//
// The interfaces hold no data and are never created by class id. Their
// typed assignments copy nothing; operator=(const ebs_Object&) accepts a
// source whose class is the interface or derives from it and calls the
// typed assignment. operator== of the vector, scalar and relation interfaces
// is true for any object of the interface's family; that of the 2D and 3D
// interfaces for an object of exactly the same class. Concrete classes that
// compare data override it.
//
// ets_AltType names the kinds of affine transform the fitting functions
// estimate; text records write the enumerator's name.
#ifndef VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_H_
#define VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

class ets_FloatVec;

class ets_VectorMap : public ebs_Object {
 public:
  ets_VectorMap() {}
  ets_VectorMap(const ets_VectorMap& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~ets_VectorMap() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing in the interface.
  virtual ets_VectorMap& operator=(const ets_VectorMap& mapA);
  // A new vector filled by the two-argument map.
  virtual ets_FloatVec map(const ets_FloatVec& inA) const;
  // outA becomes the image of inA.
  virtual const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const = 0;
  ets_FloatVec operator()(const ets_FloatVec& inA) const;
};

class ets_VectorMap2D : public ebs_Object {
 public:
  ets_VectorMap2D() {}
  ets_VectorMap2D(const ets_VectorMap2D& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~ets_VectorMap2D() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies nothing in the interface.
  virtual ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA);
  // The value-returning map.
  virtual ets_Float2DVec operator*(const ets_Float2DVec& inA) const;
  // A zero point filled by the two-argument map.
  virtual ets_Float2DVec map(const ets_Float2DVec& inA) const;
  virtual const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const = 0;
  ets_Float2DVec operator()(const ets_Float2DVec& inA) const;
};

class ets_VectorMap3D : public ebs_Object {
 public:
  ets_VectorMap3D() {}
  ets_VectorMap3D(const ets_VectorMap3D& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~ets_VectorMap3D() override {}

  // Only tests the class; copies nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies nothing (not virtual).
  ets_VectorMap3D& operator=(const ets_VectorMap3D&) { return *this; }
  // The value-returning map, in three spellings.
  virtual ets_Float3DVec operator*(const ets_Float3DVec& inA) const;
  virtual ets_Float3DVec operator()(const ets_Float3DVec& inA) const;
  virtual ets_Float3DVec map(const ets_Float3DVec& inA) const;
  virtual const ets_VectorMap3D& map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const = 0;
};

class ets_ScalarMap : public ebs_Object {
 public:
  ets_ScalarMap() {}
  ets_ScalarMap(const ets_ScalarMap& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~ets_ScalarMap() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual ets_ScalarMap& operator=(const ets_ScalarMap& mapA);
  virtual float map(const ets_FloatVec& inA) const = 0;
};

class ets_ScalarOperator : public ebs_Object {
 public:
  ets_ScalarOperator() {}
  ets_ScalarOperator(const ets_ScalarOperator& operatorA)
      : ert_RefCounter(), ebs_Object(operatorA) {}
  ~ets_ScalarOperator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual ets_ScalarOperator& operator=(const ets_ScalarOperator& operatorA);
  virtual float map(float valueA) const = 0;
};

class ets_FlagOperator : public ebs_Object {
 public:
  ets_FlagOperator() {}
  ets_FlagOperator(const ets_FlagOperator& operatorA) : ert_RefCounter(), ebs_Object(operatorA) {}
  ~ets_FlagOperator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual ets_FlagOperator& operator=(const ets_FlagOperator& operatorA);
  virtual bool map(float valueA) const = 0;
};

class ets_ScalarRelation : public ebs_Object {
 public:
  ets_ScalarRelation() {}
  ets_ScalarRelation(const ets_ScalarRelation& relationA)
      : ert_RefCounter(), ebs_Object(relationA) {}
  ~ets_ScalarRelation() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual ets_ScalarRelation& operator=(const ets_ScalarRelation& relationA);
  // Whether the relation is a linear kernel; false in the interface.
  virtual bool linear() const;
  virtual float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const = 0;
  // The relation of aA with itself.
  virtual float relation(const ets_FloatVec& aA) const;
};

class ets_VectorRelation : public ebs_Object {
 public:
  ets_VectorRelation() {}
  ets_VectorRelation(const ets_VectorRelation& relationA)
      : ert_RefCounter(), ebs_Object(relationA) {}
  ~ets_VectorRelation() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual ets_VectorRelation& operator=(const ets_VectorRelation& relationA);
  virtual void relation(const ets_FloatVec& aA, const ets_FloatVec& bA,
                        ets_FloatVec& outA) const = 0;
  // The relation of aA with itself.
  virtual void relation(const ets_FloatVec& aA, ets_FloatVec& outA) const;
};

enum ets_AltType {
  ets_IDENTITY = 1,
  ets_TRANS = 2,
  ets_TRANS_SCALE = 3,
  ets_RIGID = 4,
  ets_LINEAR = 5,
  ets_TRANS_SCALE_XYZ = 6,
  ets_RIGID_MIRROR = 7,
  ets_RIGID_L2 = 8,
  ets_RIGID_MIRROR_L2 = 9
};

// The enumerator's name; a value outside 1..9 raises ert_Error.
ebs_String ets_string(ets_AltType altTypeA);
// The value of exactly that name (case and blanks count); else ert_Error.
ets_AltType ets_altType(ebs_String stringA);
// The name as bare characters; reading takes one word.
esm_OutStream& operator<<(esm_OutStream& outA, ets_AltType altTypeA);
esm_InStream& operator>>(esm_InStream& inA, ets_AltType& altTypeA);

#endif  // VISION_ZENDRIK_LEGACY_ETS_VECTOR_MAP_H_
