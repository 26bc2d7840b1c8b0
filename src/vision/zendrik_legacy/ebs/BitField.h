// Bit fields and booleans of the basic module.
//
// ebs_BitField is a 32-bit flag word (status words, option sets, the bit
// sets that ebs_IntAssoc turns into text); it is written in text as "0X%X".
// ebs_BoolArr (class id 2) is a serialisable array of booleans, one byte per
// element; ebs_BoolObj (class id 0x1d) a boolean boxed as a legacy object.
#ifndef VISION_ZENDRIK_LEGACY_EBS_BIT_FIELD_H_
#define VISION_ZENDRIK_LEGACY_EBS_BIT_FIELD_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/esm/IOType.h"

class ebs_BitField {
 public:
  ebs_BitField() : bitsE(0) {}
  explicit ebs_BitField(uint32 maskA) : bitsE(maskA) {}

  uint32 bits() const { return bitsE; }
  // The number of the most significant set bit (31 to 0), -1 for none.
  int32 msp() const;
  // The number of the least significant set bit (0 to 31), 32 for none.
  int32 lsp() const;
  // Sets or clears bit indexA modulo 32.
  void setBit(int32 indexA, bool valueA);
  bool bit(int32 indexA) const { return (bitsE >> (indexA & 31) & 1) != 0; }
  // Sets or clears every bit of the mask.
  ebs_BitField& set(uint32 maskA, bool valueA);

  ebs_BitField operator&(const ebs_BitField& fieldA) const {
    return ebs_BitField(bitsE & fieldA.bitsE);
  }
  ebs_BitField operator|(const ebs_BitField& fieldA) const {
    return ebs_BitField(bitsE | fieldA.bitsE);
  }
  ebs_BitField operator~() const { return ebs_BitField(~bitsE); }
  bool operator==(const ebs_BitField& fieldA) const { return bitsE == fieldA.bitsE; }
  bool operator!=(const ebs_BitField& fieldA) const { return bitsE != fieldA.bitsE; }

  // Text "0X%X" (read also in decimal), binary 4 bytes.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

 private:
  uint32 bitsE;
};

// Data part, after the class header: text "size = N ( true, false, ... )"
// (the reader also takes the open form "( true false, true )"), binary the
// int32 count and one byte per element (any non-zero byte reads as true).
class ebs_BoolArr : public ert_TmplArr<bool>, public ebs_Object {
 public:
  ebs_BoolArr() {}
  explicit ebs_BoolArr(int32 sizeA) { size(sizeA, false); }
  ebs_BoolArr(const ebs_BoolArr& arrA);
  explicit ebs_BoolArr(const ebs_Object& objectA);
  ~ebs_BoolArr() override {}

  ebs_BoolArr& operator=(const ebs_BoolArr& arrA);
  // Accepts ebs_BoolArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_BoolArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_BoolArr& init(bool valueA);
  ebs_BoolArr& add(bool valueA);
  ebs_BoolArr& add(const ebs_BoolArr& arrA);
  // The number of elements equal to valueA.
  int32 count(bool valueA) const;
};

// Stream form: the class header and the bool as the stream writes bools.
class ebs_BoolObj : public ebs_Object {
 public:
  ebs_BoolObj() : valueE(false) {}
  explicit ebs_BoolObj(bool valueA) : valueE(valueA) {}
  ebs_BoolObj(const ebs_BoolObj& objA) : ert_RefCounter(), ebs_Object(objA), valueE(objA.valueE) {}
  ~ebs_BoolObj() override {}

  ebs_BoolObj& operator=(const ebs_BoolObj& objA) {
    valueE = objA.valueE;
    return *this;
  }
  // Accepts ebs_BoolObj (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id and value.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  bool value() const { return valueE; }
  void value(bool valueA) { valueE = valueA; }

 private:
  bool valueE;
};

class ebs_BoolObjPtr : public ebs_LoadablePtr<ebs_BoolObj> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_BIT_FIELD_H_
