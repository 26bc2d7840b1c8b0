/*
 * Implements the array-backed object collection, an ert_TmplArr of ebs_ObjectRef elements reached
 * through the ebs_ObjectCollection interface. Assignment from a general object first checks the
 * source's class and accepts an array or a list; any other class is refused. The class-preserving
 * copy clones each element's object. Collection copies and the fill helpers either copy or share,
 * as ebs_CopyType selects. Element accessors check the position with ebs_checkPosition before
 * touching storage. Reading accepts the counted form that write produces and, in text, a brace- or
 * end_of_list-terminated reference list, which is gathered into a list and shared into the array.
 */
#include "vision/zendrik_legacy/ebs/ObjectArr.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

ebs_ObjectArr::ebs_ObjectArr(const ebs_ObjectArr& arrA)
    : ert_RefCounter(), ebs_ObjectCollection(arrA), ert_TmplArr<ebs_ObjectRef>(arrA) {}
// Goes through operator=(const ebs_ObjectList&), which sizes the array to the list and assigns
// each reference at the same position.
ebs_ObjectArr::ebs_ObjectArr(const ebs_ObjectList& listA) { *this = listA; }
// Goes through the class check in operator=(const ebs_Object&), so an object that is neither an
// array nor a list is refused here too.
ebs_ObjectArr::ebs_ObjectArr(const ebs_Object& objectA) { *this = objectA; }
// Copies or shares each element of any collection, as copyTypeA selects.
ebs_ObjectArr::ebs_ObjectArr(const ebs_ObjectCollection& collectionA, ebs_CopyType copyTypeA) {
  copy(collectionA, copyTypeA);
}

ebs_ObjectArr& ebs_ObjectArr::operator=(const ebs_ObjectArr& arrA) {
  ert_TmplArr<ebs_ObjectRef>::operator=(arrA);
  return *this;
}

ebs_ObjectArr& ebs_ObjectArr::operator=(const ebs_ObjectList& listA) {
  // The array is sized to the list first so that every position assigned in the loop exists.
  size(listA.size(), false);
  for (int32 i = 0; i < listA.size(); ++i) (*this)[i] = listA.objectRef(i);
  return *this;
}

ebs_Object& ebs_ObjectArr::operator=(const ebs_Object& objectA) {
  // The array case is tried before the list case; each ebs_objectAs yields null for a class it
  // does not match, so control falls through to the next case.
  if (const ebs_ObjectArr* arr = ebs_objectAs<ebs_ObjectArr>(objectA, arrRow()))
    return *this = *arr;
  if (const ebs_ObjectList* list = ebs_objectAs<ebs_ObjectList>(objectA, listRow())) {
    return *this = *list;
  }
  // Any other class is refused, naming the source's class and the array class.
  ebs_refuseConversion("ebs_Object& ebs_ObjectArr::operator=( const ebs_Object& objectA )",
                       objectA.pid(), arrRow());
}

ebs_ObjectCollection& ebs_ObjectArr::operator=(const ebs_ObjectCollection& collectionA) {
  *this = static_cast<const ebs_Object&>(collectionA);
  return *this;
}

bool ebs_ObjectArr::operator==(const ebs_Object& objectA) const {
  // Only arrays, or classes derived from the array row, can compare equal.
  const ebs_ObjectArr* other = ebs_objectAs<ebs_ObjectArr>(objectA, arrRow());
  if (other == nullptr) return false;
  // Only this array's positions are walked, so a longer other array can still be equal. Example:
  // [a,b] against [a,b,c] gives true, and [a,b,c] against [a,b] fails at position 2.
  for (int32 i = 0; i < size(); ++i) {
    if (i >= other->size() || !((*this)[i] == (*other)[i])) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectArr::pid() const { return arrRow(); }

ebs_ClassId ebs_ObjectArr::pid(int32 indexA) const {
  ebs_checkPosition(indexA, size(), "ebs_ClassId ebs_ObjectArr::pid( int32 indexA ) const");
  ebs_ClassId result;
  // Starts as the no-class id so that an empty element reports no class instead of dereferencing a
  // null pointer.
  result.setToNoClass();
  if (!(*this)[indexA].empty()) result = (*this)[indexA].ptr()->pid();
  return result;
}

esm_OutStream& ebs_ObjectArr::write(esm_OutStream& outA) const {
  // The class header comes first and the count follows, which is the order read expects.
  ebs_Object::write(outA);
  // Text labels the count and ends the line; binary writes the bare int32.
  if (outA.ascii()) {
    outA.write("size = ");
    outA.write(size());
    outA.write('\n');
  } else {
    outA.write(size());
  }
  // Each reference writes itself; in text every reference is followed by a line feed, which puts
  // one reference on each line.
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  return outA;
}

esm_InStream& ebs_ObjectArr::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the elements build counts as one read
  ebs_Object::read(inA);
  // Binary always carries a count. Text carries one only when "size =" follows the header;
  // otherwise the references form a list.
  bool counted = !inA.ascii() || inA.take("size =");
  if (!counted) {
    ebs_ObjectList list;
    // An opening brace is consumed when present and makes the closing brace the terminator;
    // otherwise reading stops at end_of_list.
    ebs_readRefsUntil(inA, list, inA.take("{") ? "}" : "end_of_list");
    // The objects just read are shared into the array rather than cloned a second time.
    copy(list, ebs_SHARE);
    return inA;
  }
  int32 count = 0;
  inA.read(count);
  // esm_readSizedArr takes the count and a per-element bound (1 in text, kMinBinaryReference in
  // binary). It calls the lambda with ranges of positions [firstA, firstA + countA), and each
  // position in a range is read in place.
  esm_readSizedArr(inA, *this, count, inA.ascii() ? 1 : kMinBinaryReference,
                   [&](int32 firstA, int32 countA) {
                     for (int32 i = firstA; i < firstA + countA; ++i) (*this)[i].read(inA);
                   });
  return inA;
}

ebs_Object& ebs_ObjectArr::copy(const ebs_Object& objectA) {
  // Copying into itself leaves the array unchanged.
  if (&objectA == this) return *this;
  const ebs_ObjectArr* source = ebs_objectAs<ebs_ObjectArr>(objectA, arrRow());
  // Only arrays are accepted here, while operator= also takes lists.
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ebs_ObjectArr::copy( const ebs_Object& objectA )",
                         objectA.pid(), arrRow());
  }
  size(source->size(), false);
  for (int32 i = 0; i < source->size(); ++i) {
    const ebs_ObjectRef& element = (*source)[i];
    // An empty source element leaves an empty element at the same position, so positions stay
    // aligned with the source.
    if (element.empty()) {
      (*this)[i].free();
      continue;
    }
    // A new object of the element's own class is created and filled by that class's copy, so each
    // element is cloned as its own class rather than as a base.
    ebs_ObjectPtr created;
    created.create(element.ptr()->pid());
    created->copy(*element.ptr());
    (*this)[i].objectPtr(created);
  }
  return *this;
}

ebs_ObjectArr& ebs_ObjectArr::copy(const ebs_ObjectCollection& collectionA,
                                   ebs_CopyType copyTypeA) {
  if (&collectionA == this) return *this;
  int32 count = collectionA.size();
  size(count, false);
  // ebs_takeElement copies or shares source position i into position i, as copyTypeA selects.
  for (int32 i = 0; i < count; ++i) ebs_takeElement((*this)[i], collectionA, i, copyTypeA);
  return *this;
}

// The array is passed both as the collection and as its element storage.
void ebs_ObjectArr::collectivate() { ebs_collectivateElements(*this, *this); }

void ebs_ObjectArr::free() { ert_TmplArr<ebs_ObjectRef>::free(); }

const ebs_Object& ebs_ObjectArr::object(int32 indexA) const {
  const char* function = "const ebs_Object& ebs_ObjectArr::object( int32 indexA ) const";
  ebs_checkPosition(indexA, size(), function);
  // After the position check, ebs_heldObject deals with an element that holds no object and
  // reports the position and the function name.
  return ebs_heldObject((*this)[indexA], indexA, function);
}

ebs_Object& ebs_ObjectArr::object(int32 indexA) {
  const char* function = "ebs_Object& ebs_ObjectArr::object( int32 indexA )";
  ebs_checkPosition(indexA, size(), function);
  return ebs_heldObject((*this)[indexA], indexA, function);
}

ebs_Object& ebs_ObjectArr::object(int32 indexA, const ebs_Object& objectA) {
  ebs_checkPosition(indexA, size(),
                    "ebs_Object& ebs_ObjectArr::object( int32 indexA, const ebs_Object& objectA )");
  // ebs_assignInto either assigns into the held object or gives the element a copy of objectA,
  // depending on whether the classes match.
  return ebs_assignInto((*this)[indexA], objectA);
}

ebs_ObjectPtr ebs_ObjectArr::objectPtr(int32 indexA) const {
  ebs_checkPosition(indexA, size(), "ebs_ObjectPtr ebs_ObjectArr::objectPtr( int32 indexA ) const");
  // The returned counted pointer shares the element's object.
  return (*this)[indexA].objectPtr();
}

int32 ebs_ObjectArr::index(const ebs_ClassId& classIdA, int32 numberA) const {
  return ebs_indexOfClass(*this, classIdA, numberA);
}

int32 ebs_ObjectArr::count(const ebs_ClassId& classIdA) const {
  return ebs_countOfClass(*this, classIdA);
}

ebs_ObjectRef& ebs_ObjectArr::add() {
  exactSize(false);
  int32 count = size();
  // Grows only when every allocated slot is used. The count > 0 test keeps an empty array from
  // doubling zero, so it goes straight to size(1). Example: with 4 of 4 slots used, the array is
  // resized to 8 and then set to size 5.
  if (count > 0 && count == allocatedSize()) {
    // Growing keeps the elements' objects shared instead of cloning them.
    ert_TmplArr<ebs_ObjectPtr> objects;
    objects.size(count, false);
    for (int32 i = 0; i < count; ++i) objects[i] = (*this)[i].objectPtr();
    size(2 * count, false);
    for (int32 i = 0; i < count; ++i) (*this)[i].objectPtr(objects[i]);
  }
  size(count + 1, false);
  // Returns the newly appended last element by reference.
  return (*this)[count];
}

ebs_ObjectArr& ebs_ObjectArr::init(const ebs_ClassId& classIdA) {
  // Replaces whatever each element held with a new object of classIdA; the size does not change.
  for (int32 i = 0; i < size(); ++i) {
    ebs_ObjectPtr created;
    created.create(classIdA);
    (*this)[i].objectPtr(created);
  }
  return *this;
}

ebs_ObjectArr& ebs_ObjectArr::reorder(const ebs_ObjectCollection& collectionA,
                                      const ebs_IntArr& orderA, ebs_CopyType copyTypeA) {
  // With restA true, the positions after those named by orderA are taken from the same positions
  // of the source.
  return fill(
      collectionA, orderA, true, copyTypeA,
      "ebs_ObjectArr& ebs_ObjectArr::reorder( const ebs_ObjectCollection& collectionA, const "
      "ebs_IntArr& indexArrA, ebs_CopyType copyTypeA )");
}

ebs_ObjectArr& ebs_ObjectArr::subArr(const ebs_ObjectCollection& collectionA,
                                     const ebs_IntArr& positionsA, ebs_CopyType copyTypeA) {
  // With restA false, the result holds exactly the named positions, in the order given.
  return fill(
      collectionA, positionsA, false, copyTypeA,
      "ebs_ObjectArr& ebs_ObjectArr::subArr( const ebs_ObjectCollection& collectionA, const "
      "ebs_IntArr& indexArrA, ebs_CopyType copyTypeA )");
}

ebs_ObjectArr& ebs_ObjectArr::subArr(const ebs_ObjectCollection& collectionA, int32 firstA,
                                     int32 countA, ebs_CopyType copyTypeA) {
  const char* function =
      "ebs_ObjectArr& ebs_ObjectArr::subArr( const ebs_ObjectCollection& collectionA, int32 "
      "positionA, int32 lengthA, ebs_CopyType copyTypeA )";
  // ebs_rangePositions turns firstA and countA into an explicit list of source positions, checked
  // against the source size.
  return fill(collectionA, ebs_rangePositions(collectionA.size(), firstA, countA, function), false,
              copyTypeA, function);
}

ebs_ObjectArr& ebs_ObjectArr::fill(const ebs_ObjectCollection& collectionA,
                                   const ebs_IntArr& positionsA, bool restA, ebs_CopyType copyTypeA,
                                   const char* functionA) {
  // The array serves as both collection and element storage, as in collectivate.
  ebs_fillElements<ert_TmplArr<ebs_ObjectRef> >(*this, *this, collectionA, positionsA, restA,
                                                copyTypeA, functionA);
  return *this;
}

ebs_ObjectArrPtr& ebs_ObjectArrPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Shares the pointee only when it is an array; a null pointer empties this pointer.
  ebs_assignTypedPtr(*this, ptrA, arrRow(), "ebs_ObjectArrPtr");
  return *this;
}
