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
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class ebs_String;

class ebs_Object : public virtual ert_RefCounter {
 public:
  ebs_Object() {}
  ebs_Object(const ebs_Object&) : ert_RefCounter() {}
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

  // The object through a file stream (created or truncated; read with type
  // recognition), or in text form through a string.
  void write(const char* pathA, esm_IOType ioTypeA) const;
  void read(const char* pathA);
  void write(ebs_String& outA) const;
  void read(const ebs_String& inA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_H_
