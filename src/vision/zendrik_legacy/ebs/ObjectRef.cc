/*
 * Implements the counted object pointer, the owning object reference, the file-backed pointer and
 * the file reference, which all read through one polymorphic loader. ebs_ObjectPtr::load hands the
 * stream to ebs_ObjectFRPtr::load, which peeks the class header: a file-reference record is read
 * and its object shared, any other known class is created and reads itself, and a zero id ends in
 * an error naming the stream or file. ebs_ObjectRef always holds its own clone, while
 * ebs_ObjectFRef keeps a name and loads through ebs_ObjectFRPtr::object on first use. File loads
 * and comparisons of loaded objects each count as one level under an ebs_NestingGuard.
 */
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/FileSystem.h"

namespace {

const ebs_ClassId& objectRow() { return ebs_classIdArrG[ebs_OBJECT_ROW]; }
// The header that ebs_ObjectRef writes and that the readers match to recognise the reference
// syntax; fileRefRow plays the same part for ebs_ObjectFRef.
const ebs_ClassId& refRow() { return ebs_classIdArrG[23]; }
const ebs_ClassId& fileRefRow() { return ebs_classIdArrG[24]; }

// Up to 64 raw bytes of what follows, for an error message.
struct NextBytes {
  explicit NextBytes(esm_InStream& inA) {
    // Reads at most 64 one-byte items; text holds 65 chars, so the terminator always fits, and a
    // count of zero or less leaves an empty string.
    int64 count = inA.read(static_cast<void*>(text), int64(1), int64(64));
    text[count > 0 ? count : 0] = 0;
  }
  char text[65];
};

// The extension of a name (the text after its last "."; empty without one).
const char* referenceExtensionOf(const ebs_String& nameA) {
  // The last dot counts, so "a.b.lst" gives "lst".
  const char* dot = strrchr(nameA.cStr(), '.');
  return dot != nullptr ? dot + 1 : "";
}

// The class that the extension table gives for the name, or null.
const char* classOfExtension(const ebs_String& nameA) {
  const char* name = ebs_classNameFromExtension(referenceExtensionOf(nameA));
  // The table answers "ebs_NoClass" for an unknown extension; mapping that to null lets callers
  // test the result with a plain if.
  return strcmp(name, "ebs_NoClass") == 0 ? nullptr : name;
}

// The object's class is classIdA or derived from it, else the cast error of
// functionA.
void checkCast(const ebs_Object* objectA, const ebs_ClassId& classIdA, const char* functionA) {
  // A null object is reported as "no object is referenced" before the class test dereferences it.
  if (objectA == nullptr) {
    throw ert_Error("%s: cidA = %s no object is referenced", functionA, classIdA.name());
  }
  if (!objectA->pid().is(classIdA)) {
    throw ert_Error("%s: cannot cast '%s&' to '%s&'", functionA, objectA->pid().name(),
                    classIdA.name());
  }
}

}  // namespace

bool ebs_explicitLocalPath(const char* nameA) {
  // True only for names starting "./" or ".\"; "../x" is false because its second char is '.', and
  // null is false.
  return nameA != nullptr && nameA[0] == '.' && (nameA[1] == '/' || nameA[1] == '\\');
}

// ---------------------------------------------------------------------------
// ebs_ObjectPtr

ebs_ObjectPtr& ebs_ObjectPtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  // object() loads a named, unread file first, so this assignment can read a file and throw.
  ptr(ptrA.object());
  return *this;
}

esm_InStream& ebs_ObjectPtr::load(esm_InStream& inA) {
  // A temporary file pointer does the header dispatch; this pointer then shares the result, and
  // the temporary's count is released when it goes out of scope.
  ebs_ObjectFRPtr loader;
  loader.load(inA);
  ptr(loader.ptr());
  return inA;
}

ebs_ObjectPtr& ebs_ObjectPtr::load(const char* fileA) {
  ebs_ObjectFRPtr loader(fileA);
  loader.load();
  ptr(loader.ptr());
  return *this;
}

ebs_ObjectPtr& ebs_ObjectPtr::create(const ebs_ClassId& classIdA) {
  // Refuses non-object classes before anything is created.
  if (!classIdA.is(objectRow())) {
    throw ert_Error(
        "ebs_ObjectPtr& ebs_ObjectPtr::create( const ebs_ClassId& classIdA ): '%s' is not "
        "derived from ebs_Object",
        classIdA.name());
  }
  adopt(classIdA.create());
  return *this;
}

// ---------------------------------------------------------------------------
// ebs_ObjectRef

ebs_ObjectRef::ebs_ObjectRef(const ebs_ObjectRef& refA) { *this = refA; }

ebs_ObjectRef::ebs_ObjectRef(const ebs_ObjectFRef& refA) { *this = refA; }

ebs_ObjectRef::ebs_ObjectRef(const ebs_Object& objectA) : ptrE(objectA.clone()) {}

ebs_ObjectRef::ebs_ObjectRef(const ebs_ClassId& classIdA) { ptrE.create(classIdA); }

ebs_ObjectRef& ebs_ObjectRef::operator=(const ebs_ObjectRef& refA) {
  // Returns early so that assigning a reference to itself keeps its object rather than replacing
  // it with a clone.
  if (this == &refA) return *this;
  if (refA.empty()) {
    free();
  } else {
    // A deep copy: each reference owns its own clone, so changing one never shows in the other.
    ptrE = refA.ptrE->clone();
  }
  return *this;
}

ebs_Object& ebs_ObjectRef::operator=(const ebs_Object& objectA) {
  ptrE = objectA.clone();
  return *ptrE;
}

ebs_ObjectRef& ebs_ObjectRef::operator=(const ebs_ObjectFRef& refA) {
  ebs_Object* object = refA.ptr();
  if (object == nullptr) {
    free();
  } else {
    // The file reference's name is not kept; this reference holds a private clone.
    ptrE = object->clone();
  }
  return *this;
}

bool ebs_ObjectRef::operator==(const ebs_ObjectRef& refA) const {
  // The same pointer, both null included, is equal; if exactly one is empty they differ; otherwise
  // the objects compare by value.
  if (ptr() == refA.ptr()) return true;
  if (empty() || refA.empty()) return false;
  return *ptrE == *refA.ptrE;
}

bool ebs_ObjectRef::operator==(const ebs_Object& objectA) const {
  return !empty() && *ptrE == objectA;
}

const ebs_Object& ebs_ObjectRef::object(const ebs_ClassId& classIdA) const {
  checkCast(ptr(), classIdA,
            "const ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA ) const");
  return *ptrE;
}

ebs_Object& ebs_ObjectRef::object(const ebs_ClassId& classIdA) {
  checkCast(ptr(), classIdA, "ebs_Object& ebs_ObjectRef::object( const ebs_ClassId& cidA )");
  return *ptrE;
}

esm_OutStream& ebs_ObjectRef::write(esm_OutStream& outA) const {
  // Text form is the header, "to ", then NULL or the object's record; binary is the header, a held
  // flag and the object when held. read below mirrors both.
  refRow().write(outA);
  if (outA.ascii()) {
    outA.write("to ");
    if (empty()) {
      outA.write("NULL ");
    } else {
      ptrE->write(outA);
    }
  } else {
    outA.write(!empty());
    if (!empty()) ptrE->write(outA);
  }
  return outA;
}

esm_InStream& ebs_ObjectRef::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the object builds counts as one read
  // The order of tests matters: a quoted name, then NULL, and only then a class header, which
  // could not be peeked from either of those.
  if (inA.ascii() && inA.match("\"")) {
    // The reference stands in the file of that name.
    ebs_String name;
    name.readBlock(inA);
    ebs_String path = ebs_composeDataPath(
        name.cStr(), inA.fileDir() != nullptr ? inA.fileDir() : "", "VORN_PATH", 4, nullptr);
    // The named file counts as one level of files while it loads, so files that name each other
    // stop.
    ebs_NestingGuard files(ebs_NestingGuard::FILES, name.cStr());
    ptrE = ebs_loadNamedFile("ebs_ObjectRef", path, name.cStr(), [&] {
      // The file is read as another ebs_ObjectRef, so it may hold any reference syntax, another
      // quoted name included.
      ebs_ObjectRef ref;
      ref.read(path.cStr());
      return ref.objectPtr();
    });
    return inA;
  }
  if (inA.ascii() && inA.take("NULL")) {
    free();
    return inA;
  }
  ebs_ClassId header;
  header.peek(inA);
  // The file reference is read fully, then its object is cloned into this reference and its name
  // dropped.
  if (header.id() == fileRefRow().id()) {
    ebs_ObjectFRef fileRef;
    fileRef.read(inA);
    *this = fileRef;
    return inA;
  }
  if (header.id() == refRow().id()) {
    // Emptied first, so a record holding NULL or a false flag leaves this reference empty.
    free();
    header.read(inA);
    bool held = true;
    if (inA.ascii()) {
      inA.check("to");
      held = !inA.take("NULL");
    } else {
      inA.read(held);
    }
    if (held) ptrE.load(inA);
    return inA;
  }
  // A zero id means no known header was seen; up to 64 bytes of what follows go into the parse
  // error.
  if (header.id() == 0) {
    NextBytes next(inA);
    inA.parseError(
        "ebs_ObjectRef& ebs_ObjectRef::read( esm_InStream& inA ):\nCould not detect class "
        "ID.\nUnknown data format.\n...reading:\n%s",
        next.text);
  }
  // Any other registered class: the record is read inline as that object.
  ptrE.load(inA);
  return inA;
}

void ebs_ObjectRef::read(const char* fileA) {
  ebs_ReadScope scope;
  ebs_readValueFile(*this, fileA);
}

void ebs_ObjectRef::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

// ---------------------------------------------------------------------------
// ebs_ObjectFRPtr

ebs_ObjectFRPtr::ebs_ObjectFRPtr(ebs_Object& objectA, const char* fileA) {
  // The object is stored as given, not cloned, and a name is set only when one is passed.
  objectE = &objectA;
  if (fileA != nullptr) file(fileA);
}

ebs_ObjectFRPtr::ebs_ObjectFRPtr(ebs_Object* objectA, const char* fileA) {
  objectE = objectA;
  if (fileA != nullptr) file(fileA);
}

ebs_ObjectFRPtr& ebs_ObjectFRPtr::create(const ebs_ClassId& classIdA) {
  if (!classIdA.is(objectRow())) {
    throw ert_Error(
        "ebs_ObjectFRPtr& ebs_ObjectFRPtr::create( const ebs_ClassId& classIdA ): '%s' is "
        "not derived from ebs_Object",
        classIdA.name());
  }
  objectE.adopt(classIdA.create());
  return *this;
}

esm_InStream& ebs_ObjectFRPtr::load(esm_InStream& inA) const {
  ebs_ClassId header;
  header.peek(inA);
  // Each object being loaded counts as one level of objects, under its class name.
  ebs_NestingGuard objects(ebs_NestingGuard::OBJECTS, header.name());
  if (header.id() == fileRefRow().id()) {
    ebs_ObjectFRef fileRef;
    fileRef.read(inA);
    // The object of the file reference is shared; its name is not kept in this pointer.
    objectE = fileRef.ptr();
    return inA;
  }
  if (header.id() != 0) {
    objectE.adopt(header.create());
    objectE->read(inA);
    return inA;
  }
  if (inA.ascii()) {
    // In text, up to 256 chars of the current line go into the message; binary errors only name
    // the file or say a stream.
    char line[256];
    inA.read(line, sizeof(line), '\n');
    if (inA.file() != nullptr) {
      throw ert_Error(
          "esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const: Could not detect "
          "format of ascii file '%s'\nCurrent line read:\n%s",
          inA.file(), line);
    }
    throw ert_Error(
        "esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const: Could not detect "
        "format of ascii stream\nCurrent line read:\n%s",
        line);
  }
  if (inA.file() != nullptr) {
    throw ert_Error(
        "esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const: could not detect "
        "format of binary file '%s'",
        inA.file());
  }
  throw ert_Error(
      "esm_InStream& ebs_ObjectFRPtr::load( esm_InStream& inA ) const: could not detect "
      "stream format");
}

void ebs_ObjectFRPtr::load(const char* fileA) {
  file(fileA);
  load();
}

void ebs_ObjectFRPtr::load() const {
  ebs_NestingGuard files(ebs_NestingGuard::FILES, fileE.cStr());
  // The name resolves against this pointer's base directory.
  ebs_String path = resolvedPath(baseDirE.cStr());
  objectE = ebs_loadNamedFile("ebs_ObjectFRPtr", path, fileE.cStr(), [&] {
    ebs_ObjectPtr loaded;
    // A known extension fixes the class and the object reads the file itself; otherwise the file
    // is opened with automatic format detection and its class header decides.
    if (const char* className = classOfExtension(path)) {
      loaded.create(ebs_classId(className));
      loaded->read(path.cStr());
      return loaded;
    }
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(path, esm_IO_AUTO);
    // An empty file holds no object.
    if (in->bytesLeft() == 0) return loaded;
    ebs_ObjectFRPtr reader;
    reader.load(*in);
    return ebs_ObjectPtr(reader.ptr());
  }).ptr();
  // Records that the file held no object, since a null result looks like nothing loaded.
  emptyFileE = objectE.null();
}

void ebs_ObjectFRPtr::dataFile(const ebs_String& fileA, const ebs_String& baseDirA) {
  // Only a non-empty name discards the current object; an empty name keeps it.
  if (fileA.length() > 0) objectE.free();
  setFile(fileA.cStr(), true);
  baseDirE = baseDirA;
  loadWhenReadAtOnce();
}

ebs_ClassId ebs_ObjectFRPtr::pid() const {
  ebs_ClassId result;
  // Avoids loading where it can: a loaded object's class, then the extension table, then no class
  // for an unnamed or already read pointer, and only last opening the file to peek its header.
  if (loaded()) return objectE->pid();
  if (const char* className = classOfExtension(fileE)) return ebs_classId(className);
  result.setToNoClass();
  if (!named() || fileRead()) return result;
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(resolvedPath(""), esm_IO_AUTO);
  result.peek(*in);
  return result;
}

bool ebs_ObjectFRPtr::accessible(int32 modeA) const {
  // A pointer whose file was read answers true without touching the file system.
  if (fileRead()) return true;
  if (!named()) return false;
  try {
    // resolvedPath can throw for a name that does not resolve.
    return esm_accessible(resolvedPath("").cStr(), modeA);
  } catch (const ert_Error&) {
    // A name that cannot resolve names nothing accessible.
    return false;
  }
}

bool ebs_ObjectFRPtr::operator==(const ebs_ObjectFRPtr& ptrA) const {
  bool sameName = named() && ptrA.named() && fileE == ptrA.fileE;
  // Two loaded pointers are equal when they share the object or the name, else their objects
  // compare.
  if (loaded() && ptrA.loaded()) {
    if (ptr() == ptrA.ptr() || sameName) return true;
    return *ptr() == *ptrA.ptr();
  }
  // The same name is equal without loading anything.
  if (sameName) return true;
  // When both files pass accessible(4), both are loaded and compared; two null objects are equal.
  if (accessible(4) && ptrA.accessible(4)) {
    // Loaded objects may hold this file again: the comparison counts as one
    // more level of files.
    ebs_NestingGuard files(ebs_NestingGuard::FILES, fileE.cStr());
    ebs_Object* mine = object();
    ebs_Object* other = ptrA.object();
    if (mine == nullptr || other == nullptr) return mine == other;
    return *mine == *other;
  }
  // Decides the cases left over: neither the same name nor both accessible.
  return !loaded() && !ptrA.loaded() && fileE == ptrA.fileE;
}

void ebs_ObjectFRPtr::collectivate() {
  // Nothing to do for a pointer that holds neither an object nor a name.
  if (!loaded() && !named()) return;
  // The loaded object may name this file again: the whole operation counts
  // as one more level of files.
  ebs_NestingGuard files(ebs_NestingGuard::FILES, fileE.cStr());
  // Loads the object, then drops the name so the object is held inline, then lets the object
  // collectivate its own contents.
  object();
  setFile("", false);
  if (loaded()) objectE->collectivate();
}

ebs_Object* ebs_ObjectFRPtr::object() const {
  // Loads on first access to a named, unread pointer; later calls return the stored object.
  if (!fileRead() && named()) load();
  return objectE.ptr();
}

// ---------------------------------------------------------------------------
// ebs_ObjectFRef

ebs_ObjectFRef& ebs_ObjectFRef::operator=(const ebs_ObjectFRef& refA) {
  if (this == &refA) return *this;
  const ebs_ObjectFRPtr& other = refA.ptrE;
  ebs_ObjectPtr copy;
  // An unloaded source leaves the copy null, so this reference stays named but unloaded and loads
  // on its own later.
  if (other.loaded()) copy = other.ptr()->clone();
  ptrE = other;          // the name and the shared object ...
  ptrE.ptr(copy.ptr());  // ... which is replaced by its clone
  // Set explicitly so that the copy resolves the name against the same base as the source.
  ptrE.baseDir(other.baseDir());
  return *this;
}

ebs_ObjectFRef& ebs_ObjectFRef::operator=(const ebs_Object& objectA) {
  ebs_ObjectPtr copy = objectA.clone();
  // The clone comes first; then the name is cleared, leaving an unnamed reference that holds a
  // private copy.
  ptrE.file("");
  ptrE.ptr(copy.ptr());
  return *this;
}

ebs_ObjectFRef& ebs_ObjectFRef::operator=(const ebs_ObjectRef& refA) {
  if (refA.empty()) {
    free();
    return *this;
  }
  return *this = *refA.ptr();
}

void ebs_ObjectFRef::objectFRPtr(const ebs_ObjectFRPtr& ptrA) {
  // This reference keeps its own base directory across taking the other pointer.
  ebs_String baseDir = ptrE.baseDir();
  ptrE = ptrA;
  ptrE.baseDir(baseDir);
}

void ebs_ObjectFRef::free() {
  // Clears both object and name, so no later access loads anything.
  ptrE.ptr(nullptr);
  ptrE.file("");
}

bool ebs_ObjectFRef::accessible(int32 modeA) const { return ptrE.accessible(modeA); }

bool ebs_ObjectFRef::operator==(const ebs_ObjectFRef& refA) const {
  // The pointer comparison may load files; empty references then differ from any non-empty one.
  if (ptrE == refA.ptrE) return true;
  if (empty() || refA.empty()) return false;
  // Loaded objects may name these files again: the comparison counts as one
  // more level of files.
  ebs_NestingGuard files(ebs_NestingGuard::FILES, ptrE.file().cStr());
  ebs_Object* mine = ptr();
  ebs_Object* other = refA.ptr();
  if (mine == nullptr || other == nullptr) return mine == other;
  return *mine == *other;
}

bool ebs_ObjectFRef::operator==(const ebs_Object& objectA) const {
  ebs_NestingGuard files(ebs_NestingGuard::FILES, ptrE.file().cStr());
  // An empty reference never equals any object.
  ebs_Object* mine = empty() ? nullptr : ptr();
  return mine != nullptr && *mine == objectA;
}

const ebs_Object& ebs_ObjectFRef::object(const ebs_ClassId& classIdA) const {
  const char* function =
      "const ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA ) const";
  // An empty reference passes null, so checkCast reports that no object is referenced.
  const ebs_Object* object = empty() ? nullptr : ptr();
  checkCast(object, classIdA, function);
  return *object;
}

ebs_Object& ebs_ObjectFRef::object(const ebs_ClassId& classIdA) {
  const char* function = "ebs_Object& ebs_ObjectFRef::object( const ebs_ClassId& cidA )";
  ebs_Object* object = empty() ? nullptr : ptr();
  checkCast(object, classIdA, function);
  return *object;
}

esm_OutStream& ebs_ObjectFRef::write(esm_OutStream& outA) const {
  fileRefRow().write(outA);
  if (outA.ascii()) {
    outA.write("to ");
    if (empty()) {
      // A named reference writes only its name, even when loaded; text and binary both follow that
      // rule.
      outA.write("NULL ");
    } else if (ptrE.named()) {
      ptrE.file().writeBlock(outA);
    } else {
      ptrE.ptr()->write(outA);
    }
    return outA;
  }
  outA.write(!empty());
  if (empty()) return outA;
  outA.write(ptrE.named());
  if (ptrE.named()) {
    ptrE.file().writeBlock(outA);
  } else {
    ptrE.ptr()->write(outA);
  }
  return outA;
}

namespace {

// A quoted name read from a text stream: kept, with the stream's file
// directory as the base of an explicitly local name (normalised or as the
// stream reports it).
void readQuotedName(esm_InStream& inA, ebs_ObjectFRPtr& ptrA, bool normaliseA) {
  ebs_String name;
  name.readBlock(inA);
  ebs_String base;
  // Only an explicitly local "./" name gets the stream's directory as its base, and only when the
  // stream has one.
  if (inA.fileDir() != nullptr && ebs_explicitLocalPath(name.cStr())) {
    base = inA.fileDir();
    if (normaliseA) base.normalizePath();
  }
  ptrA.dataFile(name, base);
}

}  // namespace

esm_InStream& ebs_ObjectFRef::read(esm_InStream& inA) {
  if (inA.ascii() && inA.match("\"")) {
    // A bare quoted name gets a normalised base; one inside a file-reference record keeps the
    // directory as the stream reports it.
    readQuotedName(inA, ptrE, true);
    return inA;
  }
  ebs_ClassId header;
  header.peek(inA);
  if (header.id() == refRow().id()) {
    ebs_ObjectRef ref;
    ref.read(inA);
    *this = ref;
    return inA;
  }
  if (header.id() == 0) {
    NextBytes next(inA);
    throw ert_Error(
        "ebs_ObjectFRef& ebs_ObjectFRef::read( esm_InStream& inA ): unknown file "
        "format\n...reading:\n%s",
        next.text);
  }
  // Emptied before every remaining branch, so NULL or a false content flag leaves this reference
  // empty.
  free();
  if (header.id() != fileRefRow().id()) {
    // Another class is read inline, unnamed.
    ptrE.load(inA);
    return inA;
  }
  header.read(inA);
  if (inA.ascii()) {
    inA.check("to");
    if (inA.match("\"")) {
      readQuotedName(inA, ptrE, false);
    } else if (!inA.take("NULL")) {
      ptrE.load(inA);
    }
    return inA;
  }
  bool content = false;
  inA.read(content);
  if (!content) return inA;
  bool named = false;
  inA.read(named);
  if (!named) {
    ptrE.load(inA);
    return inA;
  }
  ebs_String name;
  name.readBlock(inA);
  // A binary name gets no base directory.
  ptrE.dataFile(name, "");
  return inA;
}

void ebs_ObjectFRef::read(const char* fileA) {
  ebs_ReadScope scope;
  ebs_readValueFile(*this, fileA);
}

void ebs_ObjectFRef::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

// ---------------------------------------------------------------------------
// The older syntax

void ebs_read_deprecated(esm_InStream& inA, ebs_ObjectFRPtr* ptrA) {
  bool inlineObject = true;
  if (inA.ascii()) {
    // In text, "data:" or the absence of "file =" means an inline object; after "file =" the
    // pointer reads its own syntax.
    inlineObject = inA.take("data:") || !inA.take("file =");
  } else {
    inA.read(inlineObject);
  }
  if (inlineObject) {
    ptrA->load(inA);
    return;
  }
  ptrA->read(inA);
  // Forces the load at once, so file errors surface while reading.
  ptrA->object();
}

ebs_ObjectFRPtr ebs_read(esm_InStream& inA) {
  // The returned pointer holds whatever the older syntax read or loaded.
  ebs_ObjectFRPtr ptr;
  ebs_read_deprecated(inA, &ptr);
  return ptr;
}
