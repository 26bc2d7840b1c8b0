/*
 * Gives the root class its default behaviour and the entry points that carry any object through a
 * file, a byte array or a string. The virtual write and read handle only the class header; derived
 * classes call them first and then write or read their own data. Each non-virtual overload builds
 * a stream over its target and calls the virtual write or read on it, so the format of the
 * object's own class applies. The read overloads hold an ebs_ReadScope for the whole read.
 */
#include "vision/zendrik_legacy/ebs/Object.h"

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

// The root class has no content to copy; returning *this keeps assignment chains working for
// derived classes that call it.
ebs_Object& ebs_Object::operator=(const ebs_Object&) { return *this; }

bool ebs_Object::operator==(const ebs_Object& otherA) const {
  return pid().id() == otherA.pid().id();
}

const ebs_ClassId& ebs_Object::pid() const { return ebs_classIdArrG[ebs_OBJECT_ROW]; }

esm_OutStream& ebs_Object::write(esm_OutStream& outA) const { return pid().write(outA); }

esm_InStream& ebs_Object::read(esm_InStream& inA) {
  ebs_ClassId header;
  try {
    // A failure while reading the header becomes the stream's parse error, which names the reading
    // class and appends the original message.
    header.read(inA);
  } catch (const ert_Error& error) {
    inA.parseError("esm_InStream& ebs_Object(%s)::read( esm_InStream& inA ): Error reading class id "
                   "from file. Original error message:\n%s",
                   pid().name(), error.msg());
  }
  // is() tests derivation, so a header of any class derived from the root passes; it is not
  // checked against pid() here.
  if (!header.is(ebs_classIdArrG[ebs_OBJECT_ROW])) {
    inA.parseError("esm_InStream& ebs_Object(%s)::read( esm_InStream& inA ): reading file of class "
                   "'%s' which is not an object",
                   pid().name(), header.name());
  }
  return inA;
}

ebs_Object& ebs_Object::copy(const ebs_Object& srcA) { return operator=(srcA); }

void ebs_Object::collectivate() {}

void ebs_Object::free() {}

void ebs_Object::freeTempData() {}

ebs_ObjectPtr ebs_Object::clone() const {
  ebs_ObjectPtr copy;
  // create() makes an empty object of the dynamic class, and the virtual operator= then copies
  // this object's content into it.
  copy.adopt(pid().create());
  *copy = *this;
  return copy;
}

void ebs_Object::write(const char* pathA, esm_IOType ioTypeA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(pathA, ioTypeA, true);
  write(*out);
}

void ebs_Object::read(const char* pathA) {
  ebs_ReadScope scope;
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(pathA, esm_IO_AUTO);
  read(*in);
}

void ebs_Object::write(ebs_ByteArr& outA, esm_IOType ioTypeA) const {
  esm_OutMemStream out(ioTypeA);
  write(out);
  int64 size = out.size();
  // A byte array's size is an int32, so more than 2147483647 bytes throws before the array is
  // resized.
  if (size > 2147483647) {
    throw ert_Error(
        "void ebs_Object::write( ebs_ByteArr& byteArrA, esm_IOType ioTypeA ) const: %lli "
        "bytes do not fit into a byte array",
        size);
  }
  outA.size(static_cast<int32>(size), false);
  out.getData(outA.arrPtr(), size);
}

void ebs_Object::read(const ebs_ByteArr& inA, esm_IOType ioTypeA) {
  ebs_ReadScope scope;
  // An empty array has no storage, but is read as empty data all the same.
  static const uint8 kNoData = 0;
  // For an empty array a static byte supplies a non-null pointer; with length 0 nothing is read
  // from it.
  esm_InMemStream in(inA.size() > 0 ? inA.arrPtr() : &kNoData, inA.size(), ioTypeA);
  read(in);
}

void ebs_Object::write(ebs_String& outA) const {
  esm_OutMemStream out(esm_IO_ASCII);
  write(out);
  const char* bytes = static_cast<const char*>(out.memPtr());
  int64 size = out.size();
  int64 length = 0;
  while (length < size && bytes[length] != 0) ++length;
  ebs_String text;
  for (int64 i = 0; i < length; ++i) text += bytes[i];
  outA = text;
}

void ebs_Object::read(const ebs_String& inA) {
  ebs_ReadScope scope;
  // The length plus one makes the string's terminating zero part of the stream.
  esm_InMemStream in(inA.cStr(), inA.length() + 1, esm_IO_ASCII);
  read(in);
}

void ebs_refuseConversion(const char* functionA, const ebs_ClassId& sourceA,
                          const ebs_ClassId& targetA) {
  throw ert_Error("%s: cannot convert class '%s&' into '%s&'", functionA, sourceA.name(),
                  targetA.name());
}
