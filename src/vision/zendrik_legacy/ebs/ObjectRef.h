// Object references of the legacy library: how one legacy object holds
// another, and how an object stream refers to an object inline, by the name
// of the file that holds it, or not at all.
//
// - ebs_ObjectRef holds one object by value (copies clone it); it is the
//   element of every object collection. Text form "ebs_ObjectRef to " and the
//   object's record, or "NULL "; a quoted file name read in its place reads
//   the reference from that file at once.
// - ebs_TmplFileRefPtr<T> and its instance ebs_ObjectFRPtr: a counted pointer
//   that also names the file holding the object and loads it on first use,
//   by the file's extension or else by its class header.
// - ebs_ObjectFRef holds a file pointer by value; the element of the file
//   lists. A quoted name read into it is kept and loaded on first access.
//
// A name read from data loads at once instead when the read asks for that
// (ebs_ReadScope::AT_ONCE, ReadGuards.h). Once loaded, or once its file was
// read and gave no object, a pointer does not read its file again until it
// is given another name or its object is released.
//
// File names read from data resolve only inside the data directories (a name
// beginning "./" next to the file being read, others along VORN_PATH; see
// ebs_composeDataPath): absolute and climbing names, and names that reach
// outside through symbolic links, are refused. Files that name each other
// are read at most ebs_MAX_FILE_NESTING levels deep, objects nest at most
// ebs_MAX_OBJECT_NESTING levels deep, and the files one read loads are
// counted against its budget (see ReadGuards.h); beyond that the read fails
// with ert_Error instead of recursing or loading without end.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_REF_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_REF_H_

#include <typeinfo>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/ebs/SearchPath.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"

class ebs_ObjectFRef;

// True for a name beginning "./" or ".\": resolved against the directory of
// the file being read.
bool ebs_explicitLocalPath(const char* nameA);

class ebs_ObjectRef {
 public:
  ebs_ObjectRef() {}
  // Copies clone the held object.
  ebs_ObjectRef(const ebs_ObjectRef& refA);
  ebs_ObjectRef(const ebs_ObjectFRef& refA);
  explicit ebs_ObjectRef(const ebs_Object& objectA);
  // A new object of the class.
  explicit ebs_ObjectRef(const ebs_ClassId& classIdA);
  virtual ~ebs_ObjectRef() {}

  // A clone of the other's object; an empty source empties this reference.
  ebs_ObjectRef& operator=(const ebs_ObjectRef& refA);
  // Holds a clone of the object and returns it.
  ebs_Object& operator=(const ebs_Object& objectA);
  // A clone of the file reference's object (loaded first); an empty file
  // reference empties this reference.
  ebs_ObjectRef& operator=(const ebs_ObjectFRef& refA);

  // Shares the pointer's object (no clone).
  void objectPtr(const ebs_ObjectPtr& ptrA) { ptrE = ptrA; }
  // Exchanges the objects of two references (nothing is cloned or counted).
  void swap(ebs_ObjectRef& refA) { ptrE.swap(refA.ptrE); }
  const ebs_ObjectPtr& objectPtr() const { return ptrE; }
  // The held object or null.
  ebs_Object* ptr() const { return ptrE.ptr(); }
  bool empty() const { return ptrE.null(); }
  void free() { ptrE.free(); }

  // Both empty or the same object; else the held objects' comparison.
  bool operator==(const ebs_ObjectRef& refA) const;
  virtual bool operator==(const ebs_Object& objectA) const;

  // The held object when its class is classIdA or derived from it; an empty
  // reference or another class raises ert_Error.
  const ebs_Object& object(const ebs_ClassId& classIdA) const;
  ebs_Object& object(const ebs_ClassId& classIdA);

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  // The reference read from, or written to, the file of that name (no search
  // path).
  void read(const char* fileA);
  void write(const char* fileA, esm_IOType ioTypeA) const;

 private:
  ebs_ObjectPtr ptrE;
};

// The object a reference holds as a T, or null when the reference is empty or
// holds another class.
template <class T>
T* ebs_heldAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA) {
  return refA.empty() ? nullptr : ebs_objectAs<T>(*refA.ptr(), rowA);
}

// A counted pointer to a T that names the file holding it. The name is kept
// with "/" separators; the object is loaded on demand (also by const
// operations) and then cached.
template <class T>
class ebs_TmplFileRefPtr {
 public:
  ebs_TmplFileRefPtr() : dataNameE(false), emptyFileE(false) {}
  ebs_TmplFileRefPtr(const ebs_TmplFileRefPtr& ptrA)
      : fileE(ptrA.fileE),
        objectE(ptrA.objectE),
        dataNameE(ptrA.dataNameE),
        emptyFileE(ptrA.emptyFileE) {}
  virtual ~ebs_TmplFileRefPtr() {}

  // Copies the file name and shares the object.
  ebs_TmplFileRefPtr& operator=(const ebs_TmplFileRefPtr& ptrA) {
    fileE = ptrA.fileE;
    dataNameE = ptrA.dataNameE;
    objectE = ptrA.objectE;
    emptyFileE = ptrA.emptyFileE;
    return *this;
  }

  // Sets the name (backslashes become "/") as the application gives it; the
  // object is kept.
  void file(const char* fileA) { setFile(fileA, false); }
  void file(const ebs_String& fileA) { setFile(fileA.cStr(), false); }
  const ebs_String& file() const { return fileE; }
  void ptr(T* objectA) const {
    objectE = objectA;
    emptyFileE = emptyFileE && objectA == nullptr;
  }
  T* ptr() const { return objectE.ptr(); }
  bool loaded() const { return !objectE.null(); }
  // Loaded, or the named file was read and gave no object (an empty file):
  // either way the file is not read again.
  bool fileRead() const { return loaded() || emptyFileE; }
  bool named() const { return fileE.length() > 0; }
  // Whether the name was read from data (and so resolves only inside the
  // data directories).
  bool dataName() const { return dataNameE; }

  // The bare file name and a line feed.
  virtual esm_OutStream& write(esm_OutStream& outA) const {
    outA.write(fileE.cStr());
    outA.write('\n');
    return outA;
  }
  // Releases the object and reads the rest of the line as the file name
  // (resolved later as a name read from data, or loaded at once in a read
  // that asks for that).
  virtual esm_InStream& read(esm_InStream& inA) {
    objectE.free();
    if (inA.ascii()) esm_spc(inA);
    ebs_String name;
    name.readLine(inA);
    setFile(name.cStr(), true);
    loadWhenReadAtOnce();
    return inA;
  }
  virtual esm_InStream& load(esm_InStream& inA) const = 0;
  virtual void load(const char* fileA) {
    file(fileA);
    load();
  }
  // Opens the resolved file (type detected) and reads the object from it;
  // an empty file leaves no object.
  virtual void load() const;

 protected:
  void setFile(const char* fileA, bool fromDataA) {
    if (fromDataA && fileA != nullptr && fileA[0] != 0) ebs_ConfinedRead::checkFileName(fileA);
    fileE = fileA;
    for (int32 i = 0; i < fileE.length(); ++i) {
      if (fileE[i] == '\\') fileE[i] = '/';
    }
    dataNameE = fromDataA;
    emptyFileE = false;
  }
  // After a name was read from data: the object loads now when the read
  // loads named files at once (ebs_ReadScope::AT_ONCE).
  void loadWhenReadAtOnce() const {
    if (named() && ebs_ReadScope::loadsNamedFilesAtOnce()) load();
  }
  // The path the name stands for: a name read from data through
  // ebs_composeDataPath (relative to baseDirA when it begins "./"), a name
  // the application gave through ebs_composePath (or under baseDirA when it
  // is explicitly local).
  ebs_String resolvedPath(const char* baseDirA) const;

  ebs_String fileE;
  mutable ert_TmplPtr<T> objectE;
  bool dataNameE;
  // The named file was read and gave no object.
  mutable bool emptyFileE;
};

class ebs_ObjectFRPtr : public ebs_TmplFileRefPtr<ebs_Object> {
 public:
  ebs_ObjectFRPtr() {}
  // Copies the name and shares the object; the base directory is not copied.
  ebs_ObjectFRPtr(const ebs_ObjectFRPtr& ptrA) : ebs_TmplFileRefPtr<ebs_Object>(ptrA) {}
  explicit ebs_ObjectFRPtr(const ebs_ObjectPtr& ptrA) { objectE = ptrA.ptr(); }
  ebs_ObjectFRPtr(ebs_Object& objectA, const char* fileA);
  ebs_ObjectFRPtr(ebs_Object* objectA, const char* fileA);
  explicit ebs_ObjectFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit ebs_ObjectFRPtr(const char* fileA) { file(fileA); }
  explicit ebs_ObjectFRPtr(const ebs_ClassId& classIdA) { create(classIdA); }
  ~ebs_ObjectFRPtr() override {}

  ebs_ObjectFRPtr& operator=(const ebs_ObjectFRPtr& ptrA) {
    ebs_TmplFileRefPtr<ebs_Object>::operator=(ptrA);
    return *this;
  }

  // A new object of the class (ebs_Object or derived); the name stays.
  ebs_ObjectFRPtr& create(const ebs_ClassId& classIdA);
  // The polymorphic load: peeks the class header, creates an object of that
  // class and lets it read itself (a file reference there is followed).
  esm_InStream& load(esm_InStream& inA) const override;
  void load(const char* fileA) override;
  void load() const override;

  // The directory against which an explicitly local name resolves.
  const ebs_String& baseDir() const { return baseDirE; }
  void baseDir(const ebs_String& dirA) { baseDirE = dirA; }
  // Takes a name read from data and the directory of the stream it came from
  // (and loads the object at once in a read that asks for that).
  void dataFile(const ebs_String& fileA, const ebs_String& baseDirA);

  // The class of the object: the held object's, else the one the file's
  // extension gives, else the class header in the file; nothing is loaded.
  ebs_ClassId pid() const;
  bool operator==(const ebs_ObjectFRPtr& ptrA) const;
  // Loads the object when absent, forgets the file name and makes the object
  // self-contained.
  void collectivate();
  // Whether an object is held or the file was read, or the name resolves
  // (along the search path only) to a path that passes the access test
  // modeA.
  bool accessible(int32 modeA) const;
  // The object, loaded first when absent; null for an empty pointer.
  ebs_Object* object() const;

 private:
  ebs_String baseDirE;
};

class ebs_ObjectFRef {
 public:
  ebs_ObjectFRef() {}
  ebs_ObjectFRef(const ebs_ObjectFRef& refA) { *this = refA; }
  ebs_ObjectFRef(const ebs_ObjectRef& refA) { *this = refA; }
  explicit ebs_ObjectFRef(const ebs_Object& objectA) { *this = objectA; }
  explicit ebs_ObjectFRef(const ebs_ClassId& classIdA) { ptrE.create(classIdA); }
  // Named, not loaded.
  explicit ebs_ObjectFRef(const char* fileA) { ptrE.file(fileA); }
  virtual ~ebs_ObjectFRef() {}

  // A clone of the other's loaded object (else none), its file name and base
  // directory.
  ebs_ObjectFRef& operator=(const ebs_ObjectFRef& refA);
  // A clone of the object without file name (the base directory stays).
  ebs_ObjectFRef& operator=(const ebs_Object& objectA);
  ebs_ObjectFRef& operator=(const ebs_ObjectRef& refA);

  // Takes the pointer's file name and shares its object.
  void objectFRPtr(const ebs_ObjectFRPtr& ptrA);
  const ebs_ObjectFRPtr& objectFRPtr() const { return ptrE; }
  ebs_ObjectFRPtr& objectFRPtr() { return ptrE; }
  // Releases the object and the file name (the base directory stays).
  void free();
  // Neither an object nor a file name.
  bool empty() const { return !ptrE.loaded() && !ptrE.named(); }
  // An object is held, or the named file resolves to a path passing modeA.
  bool accessible(int32 modeA) const;
  // The object, loaded first when absent; null when empty.
  ebs_Object* ptr() const { return ptrE.object(); }

  bool operator==(const ebs_ObjectFRef& refA) const;
  virtual bool operator==(const ebs_Object& objectA) const;
  const ebs_Object& object(const ebs_ClassId& classIdA) const;
  ebs_Object& object(const ebs_ClassId& classIdA);

  virtual esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void read(const char* fileA);
  void write(const char* fileA, esm_IOType ioTypeA) const;

 private:
  ebs_ObjectFRPtr ptrE;
};

// An object given inline or as a reference to an object file, in the older
// syntax: text "data:" and the object, or "file =" and a bare file name (the
// file is loaded), or the object alone; binary a bool, true before an object
// and false before a file name.
void ebs_read_deprecated(esm_InStream& inA, ebs_ObjectFRPtr* ptrA);
// A new file pointer filled by ebs_read_deprecated.
ebs_ObjectFRPtr ebs_read(esm_InStream& inA);

template <class T>
ebs_String ebs_TmplFileRefPtr<T>::resolvedPath(const char* baseDirA) const {
  if (dataNameE) return ebs_composeDataPath(fileE.cStr(), baseDirA, "VORN_PATH", 4, nullptr);
  if (baseDirA != nullptr && baseDirA[0] != 0 && ebs_explicitLocalPath(fileE.cStr())) {
    return ebs_String(baseDirA) + "/" + fileE.subString(2, fileE.length());
  }
  return ebs_composePath(fileE.cStr(), "VORN_PATH", 4, nullptr);
}

template <class T>
void ebs_TmplFileRefPtr<T>::load() const {
  ebs_NestingGuard files(ebs_NestingGuard::FILES, fileE.cStr());
  ebs_String path = resolvedPath("");
  ebs_ObjectPtr loaded = ebs_loadNamedFile(typeid(T).name(), path, fileE.cStr(), [&] {
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(path, esm_IO_AUTO);
    if (in->bytesLeft() == 0) return ebs_ObjectPtr();
    load(*in);
    return ebs_ObjectPtr(objectE.ptr());
  });
  objectE = dynamic_cast<T*>(loaded.ptr());
  emptyFileE = objectE.null();
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_REF_H_
