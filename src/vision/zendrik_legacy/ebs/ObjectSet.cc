/*
 * Keeps object references under unique int32 ids, with idsE parallel to the element list so that
 * position i holds both the i-th id and the i-th element. Every insertion goes through addId or
 * placeId, which shift the ids and insert the element at the same position, so lookups
 * binary-search idsE and index Elements directly. A text read accepts ids in any order: it appends
 * each element, then sorts ids and elements together. A binary read requires strictly ascending
 * ids. The object stack uses the first sizeE slots, and pops leave objects behind for later pushes
 * of the same class to reuse.
 */
#include "vision/zendrik_legacy/ebs/ObjectSet.h"

#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/KeyOrder.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// Class ids of the two types, taken from the shared table; assignment, comparison, copy and pid()
// all check against these.
const ebs_ClassId& setRow() { return ebs_classIdArrG[32]; }
const ebs_ClassId& stackRow() { return ebs_classIdArrG[47]; }

// Raised by addId when the id is already present; insert and the binary read reach it through
// addId.
[[noreturn]] void refuseUsedId(int32 idA) {
  throw ert_Error("int32 ebs_ObjectSet::addId( int32 idA ): id = %i is already in use", idA);
}

// The ids of a set by position, for the key order of a read.
struct IdAt {
  // The key order sorts positions by the id stored there, compared as plain int32.
  typedef int32 Key;
  const int32& key(int32 positionA) const { return (*idsE)[positionA]; }
  static bool less(int32 aA, int32 bA) { return aA < bA; }
  // A pointer to the set's own idsE, so the order sees ids that placeId appends during the read.
  const ebs_IntArr* idsE;
};

}  // namespace

// ---------------------------------------------------------------------------
// ebs_ObjectSet

ebs_ObjectSet::ebs_ObjectSet() { idsE.exactSize(false); }

ebs_ObjectSet::ebs_ObjectSet(const ebs_ObjectSet& setA)
    : ert_RefCounter(), ebs_ObjectCollection(setA), Elements(setA), idsE(setA.idsE) {}

// Goes through operator=(const ebs_Object&), so the source's class is checked against the set
// class id by ebs_assignAs.
ebs_ObjectSet::ebs_ObjectSet(const ebs_Object& objectA) { *this = objectA; }

ebs_ObjectSet& ebs_ObjectSet::operator=(const ebs_ObjectSet& setA) {
  // Returns early when assigned to itself, so the list is never reassigned from itself.
  if (&setA == this) return *this;
  Elements::operator=(setA);
  idsE = setA.idsE;
  return *this;
}

ebs_Object& ebs_ObjectSet::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, setRow(),
                      "ebs_Object& ebs_ObjectSet::operator=( const ebs_Object& objectA )");
}

ebs_ObjectCollection& ebs_ObjectSet::operator=(const ebs_ObjectCollection& collectionA) {
  *this = static_cast<const ebs_Object&>(collectionA);
  return *this;
}

bool ebs_ObjectSet::operator==(const ebs_Object& objectA) const {
  const ebs_ObjectSet* other = ebs_objectAs<ebs_ObjectSet>(objectA, setRow());
  // Equal id arrays imply equal sizes, so the loop can index both sets by the same position.
  if (other == nullptr || !(idsE == other->idsE)) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (!(indexedObjectRef(i) == other->indexedObjectRef(i))) return false;
  }
  return true;
}

const ebs_ClassId& ebs_ObjectSet::pid() const { return setRow(); }

// An absent id raises ert_Error from objectRef.
ebs_ClassId ebs_ObjectSet::pid(int32 idA) const { return object(idA).pid(); }

esm_OutStream& ebs_ObjectSet::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Text form writes each id and its reference on separate lines, closed by end_of_list. Binary
  // writes positions in ascending id order, so read can append each one in turn.
  if (outA.ascii()) {
    for (int32 i = 0; i < size(); ++i) {
      outA.write("id = ");
      outA.write(idsE[i]);
      outA.write('\n');
      indexedObjectRef(i).write(outA);
      outA.write('\n');
    }
    outA.write("end_of_list\n");
    return outA;
  }
  idsE.write(outA);
  // The count repeats idsE.size(); read skips it and takes the count from the id array.
  if (outA.ioType() != esm_IO_BINARY2) outA.write(size());
  for (int32 i = 0; i < size(); ++i) indexedObjectRef(i).write(outA);
  return outA;
}

esm_InStream& ebs_ObjectSet::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the elements build counts as one read
  // Both arrays are emptied first, so after a failed read only the elements read so far remain.
  free();
  ebs_Object::read(inA);
  if (!inA.ascii()) {
    ebs_IntArr ids;
    ids.read(inA);
    // Binary ids must be strictly ascending, as in 2, 5, 9; a repeat (5 after 5) or a drop (4
    // after 5) is reported as a parse error.
    for (int32 i = 1; i < ids.size(); ++i) {
      if (ids[i] <= ids[i - 1]) {
        inA.parseError(
            "esm_InStream& ebs_ObjectSet::read( esm_InStream& inA ): ids are not strictly "
            "ascending (%i follows %i)",
            ids[i], ids[i - 1]);
      }
    }
    if (inA.ioType() != esm_IO_BINARY2) {
      int32 ignored = 0;
      inA.read(ignored);
    }
    // Checks the id count against the stream before any element is built.
    esm_checkArrSize(inA, ids.size(), kMinBinaryReference);
    // Since the ids ascend, each addId lands at the end and shifts no ids.
    for (int32 i = 0; i < ids.size(); ++i) addId(ids[i]).read(inA);
    return inA;
  }
  // An opening brace makes the closing brace the terminator; otherwise the keyword end_of_list
  // ends the list.
  const char* end = inA.take("{") ? "}" : "end_of_list";
  // Ids come in any order: each element is appended, and all go to their
  // places when the data ends (or fails), each moved once.
  ebs_TmplKeyOrder<IdAt> order(IdAt{&idsE});
  // elements[i] is the element at position i, beside idsE[i], so the swap callback can move both
  // together.
  std::vector<ebs_ObjectRef*> elements;
  // Marked noexcept, so a throw while sorting ends the program instead of replacing a pending read
  // error.
  auto sort = [&]() noexcept {
    order.sort([&](int32 aA, int32 bA) {
      // Swaps the ids and the held objects at both positions, keeping each id paired with its
      // object.
      std::swap(idsE[aA], idsE[bA]);
      elements[aA]->swap(*elements[bA]);
    });
  };
  try {
    for (;;) {
      esm_cws(inA);
      // End of stream also ends the list, so text cut off after a whole element still reads.
      if (inA._eof() || inA.take(end)) break;
      inA.check("id =");
      int32 id = 0;
      inA.read(id);
      // For ids 7, 3, 7, the second 7 is found here and raises ert_Error; the catch then sorts 3
      // and 7 into place.
      if (order.find(id) >= 0) {
        throw ert_Error("int32 ebs_ObjectSet::addId( int32 idA ): the id %i comes twice", id);
      }
      // placeId at size() appends without a search. order.add comes after it because the new
      // position's key is read from idsE.
      elements.push_back(&placeId(id, size()));
      order.add();
      elements.back()->read(inA);
    }
  } catch (...) {
    sort();
    throw;
  }
  sort();
  return inA;
}

ebs_Object& ebs_ObjectSet::copy(const ebs_Object& objectA) {
  const ebs_ObjectSet* source = ebs_objectAs<ebs_ObjectSet>(objectA, setRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ebs_ObjectSet::copy( const ebs_Object& objectA )",
                         objectA.pid(), setRow());
  }
  // Copying from itself does nothing.
  if (source == this) return *this;
  ebs_ObjectSet copied;
  for (int32 i = 0; i < source->size(); ++i) {
    ebs_ObjectRef& element = copied.Elements::add();
    const ebs_ObjectRef& from = source->indexedObjectRef(i);
    // An empty source element stays empty; every other element gets a new object of the source
    // element's class, filled by copy().
    if (from.empty()) continue;
    ebs_ObjectPtr created;
    created.create(from.ptr()->pid());
    created->copy(*from.ptr());
    element.objectPtr(created);
  }
  copied.idsE = source->idsE;
  // The result is built in a local set and assigned last, so a throw while cloning leaves this set
  // unchanged.
  return *this = copied;
}

void ebs_ObjectSet::collectivate() {
  ebs_collectivateElements(*this, static_cast<const Elements&>(*this));
}

void ebs_ObjectSet::free() {
  Elements::size(0);
  idsE.size(0, false);
}

// The result is where the id is or would go, so callers compare idsE at it, as contains does.
int32 ebs_ObjectSet::position(int32 idA) const { return ebs_binSearch(idA, idsE); }

bool ebs_ObjectSet::contains(int32 idA) const {
  int32 at = position(idA);
  return at < idsE.size() && idsE[at] == idA;
}

int32 ebs_ObjectSet::index(int32 idA) const { return contains(idA) ? position(idA) : size(); }

// Since ids ascend, the last id is the largest: ids {0, 4, 9} give 10. Gaps left by removed ids
// are not reused.
int32 ebs_ObjectSet::newId() const { return size() == 0 ? 0 : idsE[size() - 1] + 1; }

ebs_ObjectRef& ebs_ObjectSet::addId(int32 idA) {
  int32 at = position(idA);
  // For ids {2, 5, 9} and 6, the position is 2; placeId moves 9 up and puts 6 at index 2.
  if (at < idsE.size() && idsE[at] == idA) refuseUsedId(idA);
  return placeId(idA, at);
}

ebs_ObjectRef& ebs_ObjectSet::placeId(int32 idA, int32 atA) {
  int32 count = idsE.size();
  // With 10 ids in 10 slots, capacity becomes 74; with 100 in 100, it becomes 200. The size is
  // then set back to count.
  if (count == idsE.allocatedSize()) {
    // Doubling keeps the copies of a growing set linear in its size.
    idsE.size(count < 64 ? count + 64 : 2 * count, true);
    idsE.size(count, false);
  }
  idsE.size(count + 1, false);
  // Shifts ids from atA up by one so idsE stays parallel to Elements, which inserts at the same
  // position.
  for (int32 i = count; i > atA; --i) idsE[i] = idsE[i - 1];
  idsE[atA] = idA;
  return Elements::insert(atA);
}

ebs_ObjectRef& ebs_ObjectSet::insert(int32 idA) { return addId(idA); }

ebs_Object& ebs_ObjectSet::insert(int32 idA, const ebs_Object& objectA) {
  return addId(idA) = objectA;
}

ebs_ObjectRef& ebs_ObjectSet::set(int32 idA) {
  // An absent id gets a new empty element, so this never fails for a new id.
  return contains(idA) ? Elements::operator[](position(idA)) : addId(idA);
}

ebs_Object& ebs_ObjectSet::set(int32 idA, const ebs_Object& objectA) {
  ebs_ObjectRef& element = set(idA);
  // Assigning into the held object changes it for anyone else holding that object; otherwise the
  // reference takes objectA.
  if (!element.empty() && element.ptr()->pid().is(objectA.pid())) return *element.ptr() = objectA;
  return element = objectA;
}

ebs_Object& ebs_ObjectSet::set(int32 idA, const ebs_ClassId& classIdA) {
  ebs_ObjectRef& element = set(idA);
  // Keeps a held object of the requested class or a derived one; otherwise a new object replaces
  // it.
  if (element.empty() || !element.ptr()->pid().is(classIdA)) {
    ebs_ObjectPtr created;
    created.create(classIdA);
    element.objectPtr(created);
  }
  return *element.ptr();
}

int32 ebs_ObjectSet::remove(int32 idA) {
  int32 at = position(idA);
  // For ids {1, 3}, remove(2) changes nothing and returns 1, where 2 would go; remove(3) returns
  // the new size, also 1.
  if (!(at < idsE.size() && idsE[at] == idA)) return at;
  // Shifts later ids down, shrinks idsE, then removes the element at the same position, keeping
  // both arrays parallel.
  for (int32 i = at; i + 1 < idsE.size(); ++i) idsE[i] = idsE[i + 1];
  idsE.size(idsE.size() - 1, false);
  Elements::remove(at);
  return size();
}

const ebs_ObjectRef& ebs_ObjectSet::objectRef(int32 idA) const {
  if (!contains(idA)) {
    throw ert_Error(
        "const ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ) const: id '%i' is not "
        "contained",
        idA);
  }
  return Elements::operator[](position(idA));
}

ebs_ObjectRef& ebs_ObjectSet::objectRef(int32 idA) {
  if (!contains(idA)) {
    throw ert_Error(
        "ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): id '%i' is not contained", idA);
  }
  return Elements::operator[](position(idA));
}

const ebs_Object& ebs_ObjectSet::object(int32 idA) const {
  return ebs_heldObject(objectRef(idA), idA,
                        "const ebs_Object& ebs_ObjectSet::object( int32 idA ) const");
}

ebs_Object& ebs_ObjectSet::object(int32 idA) {
  return ebs_heldObject(objectRef(idA), idA, "ebs_Object& ebs_ObjectSet::object( int32 idA )");
}

ebs_Object& ebs_ObjectSet::object(int32 idA, const ebs_Object& objectA) {
  return objectRef(idA) = objectA;
}

const ebs_Object& ebs_ObjectSet::indexedObject(int32 indexA) const {
  return ebs_heldObject(indexedObjectRef(indexA), indexA,
                        "const ebs_Object& ebs_ObjectSet::indexedObject( int32 indexA ) const");
}

const ebs_ObjectRef& ebs_ObjectSet::indexedObjectRef(int32 indexA) const {
  ebs_checkPosition(indexA, size(),
                    "const ebs_ObjectRef& ebs_ObjectSet::indexedObjectRef( int32 indexA ) const");
  return Elements::operator[](indexA);
}

ebs_ObjectRef& ebs_ObjectSet::indexedObjectRef(int32 indexA) {
  ebs_checkPosition(indexA, size(),
                    "ebs_ObjectRef& ebs_ObjectSet::indexedObjectRef( int32 indexA )");
  return Elements::operator[](indexA);
}

int32 ebs_ObjectSet::index(const ebs_ClassId& classIdA, int32 numberA) const {
  return ebs_indexOfClass(static_cast<const Elements&>(*this), classIdA, numberA);
}

int32 ebs_ObjectSet::id(const ebs_ClassId& classIdA, int32 numberA) const {
  int32 at = index(classIdA, numberA);
  // An index at or past size() means no element of the class has that order number.
  if (at >= size()) {
    throw ert_Error(
        "int32 ebs_ObjectSet::id( const ebs_ClassId& classIdA, int32 numberA ) const: could "
        "not find object with class id const ebs_ClassId& classIdA '%s' in order number "
        "'%i'",
        classIdA.name(), numberA);
  }
  return idsE[at];
}

int32 ebs_ObjectSet::count(const ebs_ClassId& classIdA) const {
  return ebs_countOfClass(static_cast<const Elements&>(*this), classIdA);
}

void ebs_ObjectSet::id(int32 indexA, int32 idA) {
  ebs_checkPosition(indexA, size(), "void ebs_ObjectSet::id( int32 indexA, int32 idA )");
  // Only checks: it returns when the id already stands at the index and raises ert_Error when
  // another element holds the id. In the remaining case idsE is left as it is.
  if (idsE[indexA] == idA) return;
  if (contains(idA)) {
    throw ert_Error(
        "void ebs_ObjectSet::id( int32 indexA, int32 idA ): cannot assign id '%i' to index "
        "'%i'; id exists already somewhere else",
        idA, indexA);
  }
}

ebs_ObjectSet& ebs_ObjectSet::reference(const ebs_ObjectSet& setA) {
  if (&setA == this) return *this;
  // Sizes the list to the other's, then points each element at the other's object, so both sets
  // share the objects.
  Elements::size(setA.size());
  for (int32 i = 0; i < setA.size(); ++i) {
    Elements::operator[](i).objectPtr(setA.indexedObjectRef(i).objectPtr());
  }
  idsE = setA.idsE;
  return *this;
}

ebs_ObjectSet& ebs_ObjectSet::insertSet(const ebs_ObjectSet& setA) {
  // Works on a copy, so inserting a set into itself reads from the copy. An id already present
  // raises ert_Error from addId, with the larger ids already inserted.
  ebs_ObjectSet inserted(setA);
  for (int32 i = inserted.size() - 1; i >= 0; --i) {
    addId(inserted.idsE[i]) = inserted.indexedObjectRef(i);
  }
  return *this;
}

ebs_ObjectSet ebs_ObjectSet::subSet(const ebs_IntArr& idsA) const {
  ebs_ObjectSet result;
  for (int32 i = 0; i < idsA.size(); ++i) {
    // An id listed twice in idsA is already in result on its second turn, so addId raises
    // ert_Error.
    if (contains(idsA[i])) result.addId(idsA[i]) = objectRef(idsA[i]);
  }
  return result;
}

ebs_ObjectSetPtr& ebs_ObjectSetPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The pointed-to object is checked against the set class id by ebs_assignTypedPtr.
  ebs_assignTypedPtr(*this, ptrA, setRow(), "ebs_ObjectSetPtr");
  return *this;
}

// ---------------------------------------------------------------------------
// ebs_ObjectStack

ebs_ObjectStack::ebs_ObjectStack(const ebs_ObjectStack& stackA)
    : ert_RefCounter(),
      ebs_Object(stackA),
      slotsE(stackA.slotsE),
      sizeE(stackA.sizeE),
      stepsE(stackA.stepsE) {}

// stepsE starts at 8 before the assignment replaces the state with objectA's.
ebs_ObjectStack::ebs_ObjectStack(const ebs_Object& objectA) : sizeE(0), stepsE(8) {
  *this = objectA;
}

ebs_ObjectStack::~ebs_ObjectStack() {
  // Only sizeE counts: objects left in slots above the top give no warning.
  if (sizeE != 0) {
    ert_warning(
        "ebs_ObjectStack::~ebs_ObjectStack():\nStack is not empty at destruction.\nThis can be "
        "an indiaction for a stack leak.\nPlease check the code where this instance was "
        "used.\n");
  }
}

ebs_ObjectStack& ebs_ObjectStack::operator=(const ebs_ObjectStack& stackA) {
  if (&stackA == this) return *this;
  slotsE = stackA.slotsE;
  sizeE = stackA.sizeE;
  stepsE = stackA.stepsE;
  return *this;
}

ebs_Object& ebs_ObjectStack::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, stackRow(),
                      "ebs_Object& ebs_ObjectStack::operator=( const ebs_Object& objectA ) ");
}

bool ebs_ObjectStack::operator==(const ebs_Object& objectA) const {
  // Any object that converts to a stack compares equal; slots and sizes are not compared.
  return ebs_objectAs<ebs_ObjectStack>(objectA, stackRow()) != nullptr;
}

const ebs_ClassId& ebs_ObjectStack::pid() const { return stackRow(); }

esm_OutStream& ebs_ObjectStack::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version is written after the class header in both forms, and read checks the same version.
  ebs_version(outA, pid(), 100, true);
  if (!outA.ascii()) {
    slotsE.write(outA);
    outA.write(sizeE);
    outA.write(stepsE);
    return outA;
  }
  outA.write("{\n");
  esm_ind(outA);
  outA.write("arr =  ");
  slotsE.write(outA);
  outA.write("\nsize = ");
  outA.write(sizeE);
  outA.write("\nlook ahead steps = ");
  outA.write(stepsE);
  outA.write('\n');
  esm_uind(outA);
  outA.write("}\n");
  return outA;
}

esm_InStream& ebs_ObjectStack::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  if (!inA.ascii()) {
    slotsE.read(inA);
    inA.read(sizeE);
    inA.read(stepsE);
  } else {
    inA.check("{");
    while (!inA.take("}")) {
      int64 start = inA.tellg();
      if (inA.take("arr")) {
        inA.check("=");
        slotsE.read(inA);
      }
      if (inA.take("size")) {
        inA.check("=");
        inA.read(sizeE);
      }
      if (inA.take("look ahead steps")) {
        inA.check("=");
        inA.read(stepsE);
      }
      // Each pass must take at least one of the three keys; an unmoved stream position means none
      // matched, so the loop reports an error instead of spinning.
      if (inA.tellg() == start) inA.parseError("'}' expected");
    }
  }
  // Both forms check the size against the slots read. An out-of-range size is set to 0 before the
  // error is reported, so it is never left outside the slots.
  if (sizeE < 0 || sizeE > slotsE.size()) {
    int32 size = sizeE;
    sizeE = 0;
    inA.parseError(
        "esm_InStream& ebs_ObjectStack::read( esm_InStream& inA ): size %i is outside [0, "
        "%i]",
        size, slotsE.size());
  }
  return inA;
}

void ebs_ObjectStack::collectivate() { slotsE.collectivate(); }

void ebs_ObjectStack::free() {
  slotsE.free();
  sizeE = 0;
}

ebs_ObjectRef& ebs_ObjectStack::push() {
  // A slot is added only when all are in use; otherwise the next slot comes back with whatever
  // object a pop left there.
  if (sizeE == slotsE.size()) slotsE.add();
  return slotsE[sizeE++];
}

ebs_Object& ebs_ObjectStack::push(const ebs_ClassId& classIdA) {
  ebs_ObjectRef& top = push();
  if (!top.empty() && top.ptr()->pid().is(classIdA)) return *top.ptr();
  // With 10 slots, size 4 after the push and 8 steps, 6 slots are free, and slots 4 through 9 are
  // searched.
  int32 free = slotsE.size() - sizeE;
  int32 looked = stepsE < free ? stepsE : free;
  for (int32 k = 0; k < looked; ++k) {
    ebs_ObjectRef& slot = slotsE[sizeE + k];
    if (!slot.empty() && slot.ptr()->pid().is(classIdA)) {
      // Swapping keeps the top's former object in the stack for later pushes.
      ebs_ObjectPtr found = slot.objectPtr();
      slot.objectPtr(top.objectPtr());
      top.objectPtr(found);
      return *top.ptr();
    }
  }
  // With no match, a new object replaces the top's former one.
  ebs_ObjectPtr created;
  created.create(classIdA);
  top.objectPtr(created);
  return *top.ptr();
}

ebs_Object& ebs_ObjectStack::push(const ebs_Object& objectA) {
  // Reuses a held object of objectA's class or a derived one, then assigns objectA into it.
  ebs_Object& top = push(objectA.pid());
  return top = objectA;
}

ebs_ObjectRef& ebs_ObjectStack::pop() {
  if (sizeE == 0) throw ert_Error("%s:\nStack is empty.", "ebs_ObjectRef& ebs_ObjectStack::pop()");
  // The slot keeps its object, which the next push to this height gets back.
  return slotsE[--sizeE];
}

ebs_Object& ebs_ObjectStack::pop(const ebs_ClassId& classIdA) {
  const char* function = "ebs_Object& ebs_ObjectStack::pop( const ebs_ClassId& cidA )";
  ebs_ObjectRef& slot = pop();
  // pop() has already lowered the size, so these errors leave the slot popped.
  if (slot.empty()) throw ert_Error("%s:\nObject at stack position is empty.", function);
  if (!slot.ptr()->pid().is(classIdA)) {
    throw ert_Error("%s:\nCannot cast object '%s' into '%s'.", function, slot.ptr()->pid().name(),
                    classIdA.name());
  }
  return *slot.ptr();
}

int32 ebs_ObjectStack::pop(int32 sizeA) {
  const char* function = "void ebs_ObjectStack::pop( int32 sizeA )";
  if (sizeA < 0) throw ert_RangeError("%s:\nsizeA (%i) is negative.", function, sizeA);
  if (sizeA > sizeE) {
    throw ert_Error("%s:\nStack size (%i) is smaller than sizeA (%i).", function, sizeE, sizeA);
  }
  // With size 5, pop(2) leaves 3; pop(6) raises ert_Error and changes nothing.
  sizeE -= sizeA;
  return sizeE;
}
