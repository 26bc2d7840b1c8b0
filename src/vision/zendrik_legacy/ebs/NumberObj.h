// Number objects: one number boxed as a legacy object, so that it can stand
// wherever an ebs_Object is expected (the value under a key of a keyed set,
// an element of a collection, an object file of its own).
//
// ebs_IntObj (int32, class id 26), ebs_Int64Obj (int64, 37), ebs_FloatObj
// (float, 25) and ebs_DoubleObj (double, 31). Stream form: the class header,
// then the value as the stream writes its type, followed in text by one
// blank; no version header. Two number objects are equal when their class
// ids are identical and their values equal.
#ifndef VISION_ZENDRIK_LEGACY_EBS_NUMBER_OBJ_H_
#define VISION_ZENDRIK_LEGACY_EBS_NUMBER_OBJ_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class ebs_FloatObj;

class ebs_IntObj : public ebs_Object {
 public:
  ebs_IntObj() : valueE(0) {}
  explicit ebs_IntObj(int32 valueA) : valueE(valueA) {}
  ebs_IntObj(const ebs_IntObj& objA) : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  // Truncated toward zero.
  explicit ebs_IntObj(const ebs_FloatObj& objA);
  ~ebs_IntObj() override {}

  ebs_IntObj& operator=(const ebs_IntObj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  ebs_IntObj& operator=(const ebs_FloatObj& objA);
  // Accepts ebs_IntObj.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int32 value() const { return valueE; }
  void value(int32 valueA) { valueE = valueA; }

 private:
  int32 valueE;
};

class ebs_Int64Obj : public ebs_Object {
 public:
  ebs_Int64Obj() : valueE(0) {}
  explicit ebs_Int64Obj(int64 valueA) : valueE(valueA) {}
  ebs_Int64Obj(const ebs_Int64Obj& objA)
      : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  // Truncated toward zero.
  explicit ebs_Int64Obj(const ebs_FloatObj& objA);
  ~ebs_Int64Obj() override {}

  ebs_Int64Obj& operator=(const ebs_Int64Obj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  ebs_Int64Obj& operator=(const ebs_IntObj& objA);
  ebs_Int64Obj& operator=(const ebs_FloatObj& objA);
  // Accepts, in this order, ebs_Int64Obj, ebs_IntObj and ebs_FloatObj
  // (truncated).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int64 value() const { return valueE; }
  void value(int64 valueA) { valueE = valueA; }

 private:
  int64 valueE;
};

class ebs_FloatObj : public ebs_Object {
 public:
  ebs_FloatObj() : valueE(0) {}
  explicit ebs_FloatObj(float valueA) : valueE(valueA) {}
  ebs_FloatObj(const ebs_FloatObj& objA)
      : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  // Rounded to float.
  explicit ebs_FloatObj(const ebs_IntObj& objA) : valueE(static_cast<float>(objA.value())) {}
  ~ebs_FloatObj() override {}

  ebs_FloatObj& operator=(const ebs_FloatObj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  ebs_FloatObj& operator=(const ebs_IntObj& objA) {
    valueE = static_cast<float>(objA.value());
    return *this;
  }
  // Accepts ebs_FloatObj.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  float value() const { return valueE; }
  void value(float valueA) { valueE = valueA; }

 private:
  float valueE;
};

class ebs_DoubleObj : public ebs_Object {
 public:
  ebs_DoubleObj() : valueE(0) {}
  explicit ebs_DoubleObj(double valueA) : valueE(valueA) {}
  ebs_DoubleObj(const ebs_DoubleObj& objA)
      : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  explicit ebs_DoubleObj(const ebs_IntObj& objA) : valueE(objA.value()) {}
  ~ebs_DoubleObj() override {}

  ebs_DoubleObj& operator=(const ebs_DoubleObj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  ebs_DoubleObj& operator=(const ebs_IntObj& objA) {
    valueE = objA.value();
    return *this;
  }
  // Accepts ebs_DoubleObj.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  double value() const { return valueE; }
  void value(double valueA) { valueE = valueA; }

 private:
  double valueE;
};

class ebs_IntObjPtr : public ebs_LoadablePtr<ebs_IntObj> {};
class ebs_Int64ObjPtr : public ebs_LoadablePtr<ebs_Int64Obj> {};
class ebs_FloatObjPtr : public ebs_LoadablePtr<ebs_FloatObj> {};
class ebs_DoubleObjPtr : public ebs_LoadablePtr<ebs_DoubleObj> {};

// The stream form shared by the boxed values: the class header, the value
// and, in text with blankA, one blank.
template <class V>
esm_OutStream& ebs_writeBoxed(const ebs_Object& objectA, esm_OutStream& outA, V valueA,
                              bool blankA) {
  objectA.ebs_Object::write(outA);
  outA.write(valueA);
  if (blankA && outA.ascii()) outA.write(' ');
  return outA;
}

template <class V>
esm_InStream& ebs_readBoxed(ebs_Object& objectA, esm_InStream& inA, V& valueA) {
  objectA.ebs_Object::read(inA);
  inA.read(valueA);
  return inA;
}

// Equal class ids (not a derivation test) and equal values.
template <class T>
bool ebs_sameBoxed(const T& objectA, const ebs_Object& otherA) {
  const T* other =
      otherA.pid().id() == objectA.pid().id() ? dynamic_cast<const T*>(&otherA) : nullptr;
  return other != nullptr && other->value() == objectA.value();
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_NUMBER_OBJ_H_
