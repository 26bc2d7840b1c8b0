// The root of every serialisable legacy class.
//
// `ebs_Object` gives each object a reference count (shared through the
// virtual base ert_RefCounter by every counted pointer), a run-time class
// identity (pid(), a row of its module's class table) and one virtual
// interface through which any object is assigned, compared, written and read
// through the object streams, copied, made self-contained, emptied and
// cloned without its caller knowing the class.
//
// Rules for derived classes: operator= accepts a source whose class is the
// class's own or derives from it (ebs_ClassId::is) and otherwise raises
// "cannot convert class '%s&' into '%s&'"; write and read call the base
// class's write and read first, so that the class header comes first.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

class ebs_ByteArr;
class ebs_ObjectPtr;
class ebs_String;

class ebs_Object : public virtual ert_RefCounter {
 public:
  // Each object constructed counts against the read open on the thread
  // (ert/ReadBudget.h), if any.
  ebs_Object() { ert_ReadBudget::countObject(); }
  ebs_Object(const ebs_Object&) : ert_RefCounter() { ert_ReadBudget::countObject(); }
  ~ebs_Object() override {}

  // Copies the content of srcA; nothing in the root class.
  virtual ebs_Object& operator=(const ebs_Object& srcA);
  // Equal content; the root class compares the class ids only.
  virtual bool operator==(const ebs_Object& otherA) const;
  // The class's own row of its module's class table.
  virtual const ebs_ClassId& pid() const;
  // The class header of pid().
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  // Reads a class header, which must name ebs_Object or a class derived from
  // it; otherwise the stream's parse error.
  virtual esm_InStream& read(esm_InStream& inA);
  // A copy of srcA whose depth the class decides; operator= in the root.
  virtual ebs_Object& copy(const ebs_Object& srcA);
  // Loads everything held only as a reference to a file.
  virtual void collectivate();
  // Releases the content; the object stays usable.
  virtual void free();
  virtual void freeTempData();
  // A new object of the same class holding a copy of this one.
  virtual ebs_ObjectPtr clone() const;

  // The object through a memory stream of type ioTypeA into or from the
  // bytes of a byte array.
  void write(ebs_ByteArr& outA, esm_IOType ioTypeA) const;
  void read(const ebs_ByteArr& inA, esm_IOType ioTypeA);
  // The object through a file stream (created or truncated; read with type
  // recognition), or in text form through a string.
  void write(const char* pathA, esm_IOType ioTypeA) const;
  void read(const char* pathA);
  void write(ebs_String& outA) const;
  void read(const ebs_String& inA);
};

// A counted pointer to a legacy class T that loads a new T: the new object
// (count 1) becomes the only referent, replacing the old one, and then reads
// itself, so a read that fails leaves the partly read object behind. Loading
// from a file opens it first (text or binary detected); a file that cannot be
// opened leaves the pointer unchanged.
template <class T>
class ebs_LoadablePtr : public ert_TmplPtr<T> {
 public:
  ebs_LoadablePtr() {}
  explicit ebs_LoadablePtr(T* objectA) : ert_TmplPtr<T>(objectA) {}
  ~ebs_LoadablePtr() override {}
  using ert_TmplPtr<T>::operator=;

  void load(esm_InStream& inA) {
    this->adopt(new T());
    this->ptr()->read(inA);
  }
  void load(const char* fileA) {
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
    load(*in);
  }
};

// objectA as a T when its class is rowA or derived from it (and the object
// really is a T), else null: the test of every operator=(const ebs_Object&).
template <class T>
const T* ebs_objectAs(const ebs_Object& objectA, const ebs_ClassId& rowA) {
  return objectA.pid().is(rowA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}
template <class T>
T* ebs_objectAs(ebs_Object& objectA, const ebs_ClassId& rowA) {
  return objectA.pid().is(rowA) ? dynamic_cast<T*>(&objectA) : nullptr;
}

// The refusal of operator=(const ebs_Object&) for a class it does not take:
// "<functionA>: cannot convert class '<source>&' into '<target>&'".
[[noreturn]] void ebs_refuseConversion(const char* functionA, const ebs_ClassId& sourceA,
                                       const ebs_ClassId& targetA);

// The operator=(const ebs_Object&) of a class T that accepts its own class
// and the classes derived from it: targetA becomes a copy of objectA (by T's
// copy assignment), or the conversion error names functionA.
template <class T>
T& ebs_assignAs(T& targetA, const ebs_Object& objectA, const ebs_ClassId& rowA,
                const char* functionA) {
  const T* source = ebs_objectAs<T>(objectA, rowA);
  if (source == nullptr) ebs_refuseConversion(functionA, objectA.pid(), targetA.pid());
  return targetA = *source;
}

// A value that is not an object written to a file stream of ioTypeA
// (created or truncated), or read from a file with type detection.
template <class Value>
void ebs_writeValueFile(const Value& valueA, const char* fileA, esm_IOType ioTypeA) {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(fileA, ioTypeA, true);
  valueA.write(*out);
}

template <class Value>
void ebs_readValueFile(Value& valueA, const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  valueA.read(*in);
}

// The pointer that clone() returns comes with the objects; its inline
// members count the objects they hold, so they need ebs_Object complete.
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_H_
