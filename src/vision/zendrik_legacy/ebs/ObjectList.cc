/*
 * Implements two list collections: ebs_ObjectList holds object references, and ebs_ObjectFList
 * holds file references, each of which can name a file holding its object. Both write one shared
 * format through writeList and read it back through readListBody, which also accepts a "load"
 * directive naming a file that holds the whole list. In read, a header of another non-zero class
 * assigns the single object that follows. A zero id is read as a file list into ebs_ObjectList, or
 * as a list of names into ebs_ObjectFList. Assignments convert between the two lists, arrays and
 * string lists. Operations that may reach many element files open one ebs_ReadScope, and each file
 * visited is counted by an ebs_NestingGuard.
 */
#include "vision/zendrik_legacy/ebs/ObjectList.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

const ebs_ClassId& fileListRow() { return ebs_classIdArrG[30]; }
const ebs_ClassId& stringListRow() { return ebs_classIdArrG[28]; }

// Positions of a list access.
template <class List>
void checkPosition(const List& listA, int32 indexA, const char* functionA) {
  ebs_checkPosition(indexA, listA.size(), functionA);
}

// The written form shared by both lists: the class header, then per element
// a line feed and its reference in text ("end_of_list" last), or the count
// and the references in binary.
template <class Elements>
esm_OutStream& writeList(esm_OutStream& outA, const Elements& elementsA) {
  // In text, each reference is preceded by a line feed, and the list closes with end_of_list, the
  // terminator that readListBody looks for.
  if (outA.ascii()) {
    for (int32 i = 0; i < elementsA.size(); ++i) {
      outA.write('\n');
      elementsA[i].write(outA);
    }
    outA.write("\nend_of_list\n");
    return outA;
  }
  // Binary writes the count before the references, which readListBody checks before adding any
  // element.
  outA.write(elementsA.size());
  for (int32 i = 0; i < elementsA.size(); ++i) elementsA[i].write(outA);
  return outA;
}

// The body of a list record whose header is the list's own class: binary
// count and references; text "load" and a quoted name (the list stored in
// that file), braces where allowed, or references up to "end_of_list".
template <class List>
void readListBody(esm_InStream& inA, List& listA, bool bracesA) {
  // Works on the element base directly, where add() appends a new reference.
  typename List::Elements& elements = listA;
  if (!inA.ascii()) {
    int32 count = 0;
    inA.read(count);
    // The count is checked before the loop, so a bad count raises before any element is appended.
    esm_checkArrSize(inA, count, kMinBinaryReference);
    for (int32 i = 0; i < count; ++i) elements.add().read(inA);
    return;
  }
  // The block-read name is resolved with ebs_composeDataPath, using the VORN_PATH variable, and
  // one more level of file nesting is counted before loading.
  if (inA.take("load")) {
    ebs_String name;
    name.readBlock(inA);
    ebs_String path = ebs_composeDataPath(name.cStr(), "", "VORN_PATH", 4, nullptr);
    ebs_NestingGuard files(ebs_NestingGuard::FILES, name.cStr());
    // ebs_loadNamedFile either runs the lambda, which reads this list from the file and returns a
    // pointer to it, or returns what an earlier load of that file read.
    ebs_ObjectPtr read = ebs_loadNamedFile(listA.pid().name(), path, name.cStr(), [&] {
      listA.ebs_Object::read(path.cStr());
      return ebs_ObjectPtr(listA);
    });
    // A copy of what an earlier load of the file read.
    if (read.ptr() != &listA) listA = *read;
    return;
  }
  // Only the object list allows braces; the file list passes bracesA false, so its text form
  // always ends at end_of_list.
  ebs_readRefsUntil(inA, elements, bracesA && inA.take("{") ? "}" : "end_of_list");
}

// A list assigned from the one object (or empty reference) that follows.
template <class List>
void assignBare(esm_InStream& inA, List& listA) {
  // An empty reference empties the list. Otherwise the list is assigned from the object through
  // its class check, so an unsupported class raises.
  ebs_ObjectRef bare;
  bare.read(inA);
  if (bare.empty()) {
    listA.free();
  } else {
    listA = *bare.ptr();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ebs_ObjectList

ebs_ObjectList::ebs_ObjectList(const ebs_ObjectList& listA)
    : ert_RefCounter(), ebs_ObjectCollection(listA), Elements(listA) {}
// Each file element is converted to an object reference, within one read scope.
ebs_ObjectList::ebs_ObjectList(const ebs_ObjectFList& listA) { *this = listA; }
ebs_ObjectList::ebs_ObjectList(const ebs_Object& objectA) { *this = objectA; }
ebs_ObjectList::ebs_ObjectList(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA) {
  copy(collectionA, copyTypeA);
}

ebs_ObjectList& ebs_ObjectList::operator=(const ebs_ObjectList& listA) {
  Elements::operator=(listA);
  return *this;
}

ebs_ObjectList& ebs_ObjectList::operator=(const ebs_ObjectFList& listA) {
  // The two list types are unrelated, so the addresses are compared as void*; a list that is its
  // own source is left unchanged.
  if (static_cast<const void*>(&listA) == this) return *this;
  ebs_ReadScope loads;  // one budget for the files of all elements
  // Emptied first so that the elements are appended in source order.
  size(0);
  for (int32 i = 0; i < listA.size(); ++i) Elements::add(ebs_ObjectRef(listA.objectFRef(i)));
  return *this;
}

ebs_Object& ebs_ObjectList::operator=(const ebs_Object& objectA) {
  if (&objectA == this) return *this;
  if (const ebs_ObjectList* list = ebs_objectAs<ebs_ObjectList>(objectA, listRow())) {
    return *this = *list;
  }
  if (const ebs_ObjectArr* arr = ebs_objectAs<ebs_ObjectArr>(objectA, arrRow())) {
    size(0);
    // An array's references are appended one by one, in order, after the list is emptied.
    for (int32 i = 0; i < arr->size(); ++i) Elements::add((*arr)[i]);
    return *this;
  }
  if (const ebs_ObjectFList* files = ebs_objectAs<ebs_ObjectFList>(objectA, fileListRow())) {
    return *this = *files;
  }
  // A string list is first turned into a file list of names, and the file-list assignment then
  // converts it element by element.
  if (const ebs_StringListObj* names = ebs_objectAs<ebs_StringListObj>(objectA, stringListRow())) {
    ebs_ObjectFList files;
    files = *names;
    return *this = files;
  }
  ebs_refuseConversion("ebs_Object& ebs_ObjectList::operator=( const ebs_Object& objectA )",
                       objectA.pid(), listRow());
}

ebs_ObjectCollection& ebs_ObjectList::operator=(const ebs_ObjectCollection& collectionA) {
  *this = static_cast<const ebs_Object&>(collectionA);
  return *this;
}

bool ebs_ObjectList::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectList* other = ebs_objectAs<ebs_ObjectList>(objectA, listRow());
  if (other == nullptr) return false;
  // As for the array, only this list's positions are compared, so a longer other list can still be
  // equal.
  for (int32 i = 0; i < size(); ++i) {
    if (i >= other->size() || !(objectRef(i) == other->objectRef(i))) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectList::pid() const { return listRow(); }

ebs_ClassId ebs_ObjectList::pid(int32 indexA) const {
  ebs_ClassId result;
  result.setToNoClass();
  // objectRef checks the position, so pid(i) raises ert_RangeError for a bad index.
  const ebs_ObjectRef& element = objectRef(indexA);
  if (!element.empty()) result = element.ptr()->pid();
  return result;
}

esm_OutStream& ebs_ObjectList::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeList(outA, elements());
}

esm_InStream& ebs_ObjectList::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the elements build counts as one read
  ebs_ClassId header;
  header.peek(inA);
  // Three header cases: this list's class (or a derived one) reads the list body; any other
  // non-zero id assigns the one object that follows; id 0 reads the stream as a file list and
  // converts it.
  if (header.is(listRow())) {
    // Emptied before reading because readListBody appends.
    size(0);
    ebs_Object::read(inA);
    readListBody(inA, *this, true);
  } else if (header.id() != 0) {
    assignBare(inA, *this);
  } else {
    ebs_ObjectFList files;
    files.read(inA);
    *this = files;
  }
  return inA;
}

ebs_Object& ebs_ObjectList::copy(const ebs_Object& objectA) {
  const ebs_ObjectList* source = ebs_objectAs<ebs_ObjectList>(objectA, listRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ebs_ObjectList::copy( const ebs_Object& objectA )",
                         objectA.pid(), listRow());
  }
  if (source == this) return *this;
  // The elements are rebuilt from nothing; an empty source element leaves the newly added element
  // empty.
  size(0);
  for (int32 i = 0; i < source->size(); ++i) {
    ebs_ObjectRef& element = Elements::add();
    const ebs_ObjectRef& from = source->objectRef(i);
    if (from.empty()) continue;
    ebs_ObjectPtr created;
    // Each element is cloned as its own class through a new object of that class.
    created.create(from.ptr()->pid());
    created->copy(*from.ptr());
    element.objectPtr(created);
  }
  return *this;
}

ebs_ObjectList& ebs_ObjectList::copy(const ebs_ObjectCollection& collectionA,
                                     ebs_CopyType copyTypeA) {
  if (&collectionA == this) return *this;
  // A fill with no explicit positions and restA true takes every source position in order.
  return fill(collectionA, ebs_IntArr(), true, copyTypeA,
              "ebs_ObjectList& ebs_ObjectList::copy( const ebs_ObjectCollection& collectionA, "
              "ebs_CopyType copyTypeA )");
}

void ebs_ObjectList::collectivate() { ebs_collectivateElements(*this, elements()); }

// Emptying the list is a resize to zero.
void ebs_ObjectList::free() { size(0); }

const ebs_Object& ebs_ObjectList::object(int32 indexA) const {
  return ebs_heldObject(objectRef(indexA), indexA,
                        "const ebs_Object& ebs_ObjectList::object( int32 indexA ) const");
}

ebs_Object& ebs_ObjectList::object(int32 indexA) {
  return ebs_heldObject(objectRef(indexA), indexA,
                        "ebs_Object& ebs_ObjectList::object( int32 indexA )");
}

const ebs_ObjectRef& ebs_ObjectList::objectRef(int32 indexA) const {
  checkPosition(*this, indexA,
                "const ebs_ObjectRef& ebs_ObjectList::objectRef( int32 indexA ) const");
  return Elements::operator[](indexA);
}

ebs_ObjectRef& ebs_ObjectList::objectRef(int32 indexA) {
  checkPosition(*this, indexA, "ebs_ObjectRef& ebs_ObjectList::objectRef( int32 indexA )");
  return Elements::operator[](indexA);
}

ebs_ObjectPtr ebs_ObjectList::objectPtr(int32 indexA) const {
  return objectRef(indexA).objectPtr();
}

ebs_Object& ebs_ObjectList::object(int32 indexA, const ebs_Object& objectA) {
  ebs_ObjectRef& element = objectRef(indexA);
  // An empty element receives objectA through the reference's own assignment; a held object is
  // assigned into, so its class handles the conversion.
  if (element.empty()) return element = objectA;
  return *element.ptr() = objectA;
}

int32 ebs_ObjectList::index(const ebs_ClassId& classIdA, int32 numberA) const {
  return ebs_indexOfClass(elements(), classIdA, numberA);
}

int32 ebs_ObjectList::index(const ebs_Object& objectA) const {
  for (int32 i = 0; i < size(); ++i) {
    // Matches by address, not by value, and returns size() when no element holds this very object.
    if (objectRef(i).ptr() == &objectA) return i;
  }
  return size();
}

int32 ebs_ObjectList::count(const ebs_ClassId& classIdA) const {
  return ebs_countOfClass(elements(), classIdA);
}

ebs_ObjectList& ebs_ObjectList::insertList(int32 positionA, const ebs_ObjectList& listA) {
  // Positions 0 to size() are accepted, where size() appends at the end.
  ebs_checkPosition(positionA, size() + 1,
                    "ebs_ObjectList& ebs_ObjectList::insertList( int32 positionA, const "
                    "ebs_ObjectList& listA )");
  // Inserts from a private copy, working backwards at one fixed position so that source order is
  // kept. Example: inserting [a,b] at 1 into [x,y] adds b and then a, giving [x,a,b,y].
  ebs_ObjectList inserted(listA);
  for (int32 i = inserted.size() - 1; i >= 0; --i)
    Elements::insert(positionA, inserted.objectRef(i));
  return *this;
}

ebs_ObjectList& ebs_ObjectList::init(const ebs_ClassId& classIdA) {
  for (int32 i = 0; i < size(); ++i) {
    ebs_ObjectPtr created;
    created.create(classIdA);
    objectRef(i).objectPtr(created);
  }
  return *this;
}

ebs_ObjectList& ebs_ObjectList::reorder(const ebs_IntArr& orderA) {
  // In-place reordering takes only the positions in orderA (restA false) and always shares, with
  // this list as both source and target.
  return fill(*this, orderA, false, ebs_SHARE,
              "ebs_ObjectList& ebs_ObjectList::reorder( const ebs_IntArr& indexArrA )");
}

ebs_ObjectList& ebs_ObjectList::reorder(const ebs_ObjectCollection& collectionA,
                                        const ebs_IntArr& orderA, ebs_CopyType copyTypeA) {
  // A list reordering itself takes the in-place path, which ignores copyTypeA.
  if (&collectionA == this) return reorder(orderA);
  return fill(collectionA, orderA, true, copyTypeA,
              "ebs_ObjectList& ebs_ObjectList::reorder( const ebs_ObjectCollection& collectionA, "
              "const ebs_IntArr& indexArrA, ebs_CopyType copyTypeA )");
}

ebs_ObjectList& ebs_ObjectList::subList(const ebs_ObjectCollection& collectionA,
                                        const ebs_IntArr& positionsA, ebs_CopyType copyTypeA) {
  return fill(collectionA, positionsA, false, copyTypeA,
              "ebs_ObjectList& ebs_ObjectList::subList( const ebs_ObjectCollection& collectionA, "
              "const ebs_IntArr& indexArrA, ebs_CopyType copyTypeA )");
}

ebs_ObjectList& ebs_ObjectList::subList(const ebs_ObjectCollection& collectionA, int32 startA,
                                        int32 countA, ebs_CopyType copyTypeA) {
  const char* function =
      "ebs_ObjectList& ebs_ObjectList::subList( const ebs_ObjectCollection& collectionA, int32 "
      "startA, int32 countA, ebs_CopyType copyTypeA )";
  // The start and count become an explicit list of source positions, checked against the source
  // size.
  return fill(collectionA, ebs_rangePositions(collectionA.size(), startA, countA, function), false,
              copyTypeA, function);
}

ebs_ObjectList& ebs_ObjectList::fill(const ebs_ObjectCollection& collectionA,
                                     const ebs_IntArr& positionsA, bool restA,
                                     ebs_CopyType copyTypeA, const char* functionA) {
  ebs_fillElements<Elements>(*this, *this, collectionA, positionsA, restA, copyTypeA, functionA);
  return *this;
}

// ---------------------------------------------------------------------------
// ebs_ObjectFList

ebs_ObjectFList::ebs_ObjectFList(const ebs_ObjectFList& listA)
    : ert_RefCounter(), ebs_ObjectCollection(listA), Elements(listA) {}
ebs_ObjectFList::ebs_ObjectFList(const ebs_ObjectList& listA) { *this = listA; }
ebs_ObjectFList::ebs_ObjectFList(const ebs_Object& objectA) { *this = objectA; }

ebs_ObjectFList& ebs_ObjectFList::operator=(const ebs_ObjectFList& listA) {
  Elements::operator=(listA);
  return *this;
}

ebs_ObjectFList& ebs_ObjectFList::operator=(const ebs_ObjectList& listA) {
  // Unrelated types, so the addresses are compared as void*.
  if (static_cast<const void*>(&listA) == this) return *this;
  Elements::size(0);
  // Each object reference is converted to a file reference and appended in order.
  for (int32 i = 0; i < listA.size(); ++i) Elements::add(ebs_ObjectFRef(listA.objectRef(i)));
  return *this;
}

ebs_Object& ebs_ObjectFList::operator=(const ebs_Object& objectA) {
  if (&objectA == this) return *this;
  if (const ebs_ObjectFList* files = ebs_objectAs<ebs_ObjectFList>(objectA, fileListRow())) {
    return *this = *files;
  }
  if (const ebs_ObjectList* list = ebs_objectAs<ebs_ObjectList>(objectA, listRow())) {
    return *this = *list;
  }
  if (const ebs_StringListObj* names = ebs_objectAs<ebs_StringListObj>(objectA, stringListRow())) {
    // Each name becomes a data-file reference (fromDataA true).
    this->names(names->list(), true);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ebs_ObjectFList::operator=( const ebs_Object& objectA )",
                       objectA.pid(), fileListRow());
}

ebs_ObjectCollection& ebs_ObjectFList::operator=(const ebs_ObjectCollection& collectionA) {
  *this = static_cast<const ebs_Object&>(collectionA);
  return *this;
}

bool ebs_ObjectFList::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectFList* other = ebs_objectAs<ebs_ObjectFList>(objectA, fileListRow());
  if (other == nullptr) return false;
  ebs_ReadScope loads;  // one budget for the files of all elements
  for (int32 i = 0; i < size(); ++i) {
    if (i >= other->size()) return false;
    // The objects loaded may name these files again: each comparison counts
    // as one more level of files.
    ebs_NestingGuard files(ebs_NestingGuard::FILES, objectFRef(i).objectFRPtr().file().cStr());
    const ebs_Object* mine = objectFRef(i).ptr();
    const ebs_Object* theirs = other->objectFRef(i).ptr();
    // A missing object on either side is equal only when both are missing; otherwise the objects
    // are compared by value.
    if (mine == nullptr || theirs == nullptr ? mine != theirs : !(*mine == *theirs)) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectFList::pid() const { return fileListRow(); }

ebs_ClassId ebs_ObjectFList::pid(int32 indexA) const {
  ebs_ClassId result;
  result.setToNoClass();
  // An element without an object reports the no-class id.
  const ebs_Object* object = objectFRef(indexA).ptr();
  if (object != nullptr) result = object->pid();
  return result;
}

esm_OutStream& ebs_ObjectFList::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeList(outA, elements());
}

esm_InStream& ebs_ObjectFList::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the elements build counts as one read
  ebs_ClassId header;
  header.peek(inA);
  // Same three header cases as the object list, except that id 0 reads a plain string list whose
  // names become data-file references.
  if (header.is(fileListRow())) {
    Elements::size(0);
    ebs_Object::read(inA);
    // No braces in the file-list body.
    readListBody(inA, *this, false);
  } else if (header.id() != 0) {
    assignBare(inA, *this);
  } else {
    ebs_StringList lines;
    lines.read(inA);
    names(lines, true);
  }
  return inA;
}

ebs_Object& ebs_ObjectFList::copy(const ebs_Object& objectA) {
  const ebs_ObjectFList* source = ebs_objectAs<ebs_ObjectFList>(objectA, fileListRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ebs_ObjectFList::copy( const ebs_Object& objectA )",
                         objectA.pid(), fileListRow());
  }
  if (source == this) return *this;
  ebs_ReadScope loads;  // one budget for the files of all elements
  while (size() > source->size()) Elements::remove();
  for (int32 i = 0; i < source->size(); ++i) {
    // The objects loaded may name these files again: each copy counts as one
    // more level of files.
    ebs_NestingGuard files(ebs_NestingGuard::FILES, source->objectFRef(i).objectFRPtr().file().cStr());
    const ebs_Object& from = source->object(i);
    if (i < size()) {
      // The existing object is copied into in place, so only its content changes.
      object(i).copy(from);
      continue;
    }
    // An element the source has beyond this list: a new object of its class.
    ebs_ObjectPtr created;
    created.create(from.pid());
    created->copy(from);
    // The clone is wrapped in a file pointer and appended as a new element.
    Elements::add().objectFRPtr(ebs_ObjectFRPtr(created));
  }
  return *this;
}

void ebs_ObjectFList::collectivate() {
  // The whole pass counts as one level of object nesting, named after this class.
  ebs_NestingGuard objects(ebs_NestingGuard::OBJECTS, pid().name());
  for (int32 i = 0; i < size(); ++i) objectFRef(i).objectFRPtr().collectivate();
}

void ebs_ObjectFList::free() { Elements::size(0); }

ebs_StringList ebs_ObjectFList::fileList() const {
  ebs_StringList result;
  // One file name per element, in list order.
  for (int32 i = 0; i < size(); ++i) result.add(objectFRef(i).objectFRPtr().file());
  return result;
}

// Names set this way become plain file references (fromDataA false).
void ebs_ObjectFList::fileList(const ebs_StringList& namesA) { names(namesA, false); }

void ebs_ObjectFList::names(const ebs_StringList& namesA, bool fromDataA) {
  // Empties the list and makes one element per name: with fromDataA the name is set as a data
  // file, otherwise as a file.
  ebs_StringList names(namesA);
  Elements::size(0);
  for (int32 i = 0; i < names.size(); ++i) {
    ebs_ObjectFRPtr& ptr = Elements::add().objectFRPtr();
    if (fromDataA) {
      ptr.dataFile(names[i], "");
    } else {
      ptr.file(names[i]);
    }
  }
}

ebs_ObjectFList& ebs_ObjectFList::reference(const ebs_ObjectFList& listA) {
  if (&listA == this) return *this;
  // Each position takes the other list's file pointer.
  Elements::size(listA.size());
  for (int32 i = 0; i < listA.size(); ++i) {
    objectFRef(i).objectFRPtr(listA.objectFRef(i).objectFRPtr());
  }
  return *this;
}

ebs_ObjectFList& ebs_ObjectFList::reference(const ebs_ObjectCollection& collectionA) {
  // Another file list keeps its file references; any other collection provides the objects of its
  // elements, wrapped in file pointers.
  if (const ebs_ObjectFList* files = ebs_objectAs<ebs_ObjectFList>(collectionA, fileListRow())) {
    return reference(*files);
  }
  int32 count = collectionA.size();
  ert_TmplArr<ebs_ObjectPtr> objects;
  objects.size(count, false);
  // All object pointers are collected before this list is resized.
  for (int32 i = 0; i < count; ++i) objects[i] = collectionA.objectPtr(i);
  Elements::size(count);
  for (int32 i = 0; i < count; ++i) objectFRef(i).objectFRPtr(ebs_ObjectFRPtr(objects[i]));
  return *this;
}

const ebs_Object& ebs_ObjectFList::object(int32 indexA) const {
  return ebs_heldObject(objectFRef(indexA), indexA,
                        "const ebs_Object& ebs_ObjectFList::object( int32 indexA ) const");
}

ebs_Object& ebs_ObjectFList::object(int32 indexA) {
  return ebs_heldObject(objectFRef(indexA), indexA,
                        "ebs_Object& ebs_ObjectFList::object( int32 indexA )");
}

const ebs_ObjectFRef& ebs_ObjectFList::objectFRef(int32 indexA) const {
  checkPosition(*this, indexA,
                "const ebs_ObjectFRef& ebs_ObjectFList::objectFRef( int32 indexA ) const");
  return Elements::operator[](indexA);
}

ebs_ObjectFRef& ebs_ObjectFList::objectFRef(int32 indexA) {
  checkPosition(*this, indexA, "ebs_ObjectFRef& ebs_ObjectFList::objectFRef( int32 indexA )");
  return Elements::operator[](indexA);
}

ebs_ObjectPtr ebs_ObjectFList::objectPtr(int32 indexA) const {
  const ebs_ObjectFRPtr& element = objectFRef(indexA).objectFRPtr();
  // A loaded element is shared as it is. Otherwise a copy of the file pointer with the same base
  // directory produces the object, so the list's own element is not changed by this const call.
  if (element.loaded()) return ebs_ObjectPtr(element.ptr());
  ebs_ObjectFRPtr copy(element);
  copy.baseDir(element.baseDir());
  return ebs_ObjectPtr(copy.object());
}

ebs_Object& ebs_ObjectFList::object(int32 indexA, const ebs_Object& objectA) {
  ebs_ObjectFRef& element = objectFRef(indexA);
  // An element without an object receives objectA through the reference's assignment; one that
  // holds an object is assigned into.
  ebs_Object* object = element.empty() ? nullptr : element.ptr();
  if (object == nullptr) {
    element = objectA;
    return *element.ptr();
  }
  return *object = objectA;
}

int32 ebs_ObjectFList::index(const ebs_ClassId& classIdA, int32 numberA) const {
  ebs_ReadScope loads;  // one budget for the files of all elements
  return ebs_indexOfClass(elements(), classIdA, numberA);
}

int32 ebs_ObjectFList::count(const ebs_ClassId& classIdA) const {
  ebs_ReadScope loads;  // one budget for the files of all elements
  return ebs_countOfClass(elements(), classIdA);
}

void ebs_ObjectFList::unLoad(int32 indexA, bool recursiveA) const {
  const ebs_ObjectFRPtr& element = objectFRef(indexA).objectFRPtr();
  // A file-named element only drops its object; every other element follows the base rule for
  // nested collections.
  if (element.named()) {
    element.ptr(nullptr);
    return;
  }
  ebs_ObjectCollection::unLoad(indexA, recursiveA);
}

ebs_ObjectFList& ebs_ObjectFList::insertList(int32 positionA, const ebs_ObjectFList& listA) {
  ebs_checkPosition(positionA, size() + 1,
                    "ebs_ObjectFList& ebs_ObjectFList::insertList( int32 positionA, const "
                    "ebs_ObjectFList& listA )");
  ebs_ObjectFList inserted(listA);
  ebs_ReadScope loads;  // one budget for the files of all elements
  // Inserted backwards at one position to keep source order. Each new element is assigned from the
  // source's object, and an empty source element stays empty.
  for (int32 i = inserted.size() - 1; i >= 0; --i) {
    ebs_ObjectFRef element;
    if (!inserted.objectFRef(i).empty()) element = inserted.object(i);
    Elements::insert(positionA, element);
  }
  return *this;
}

ebs_ObjectFList ebs_ObjectFList::subList(int32 startA, int32 countA) const {
  ebs_IntArr positions = ebs_rangePositions(
      size(), startA, countA,
      "ebs_ObjectFList ebs_ObjectFList::subList( int32 startA, int32 countA ) const");
  ebs_ObjectFList result;
  // The chosen element references are appended in the order of the positions.
  for (int32 i = 0; i < positions.size(); ++i) result.Elements::add(objectFRef(positions[i]));
  return result;
}

ebs_ObjectListPtr& ebs_ObjectListPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Shares the pointee only when it is an object list; a null pointer empties this pointer.
  ebs_assignTypedPtr(*this, ptrA, listRow(), "ebs_ObjectListPtr");
  return *this;
}

ebs_ObjectFListPtr& ebs_ObjectFListPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Shares the pointee only when it is a file list; a null pointer empties this pointer.
  ebs_assignTypedPtr(*this, ptrA, fileListRow(), "ebs_ObjectFListPtr");
  return *this;
}
