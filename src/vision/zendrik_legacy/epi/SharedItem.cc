/*
 * Keeps named objects as items and an ordered list of those items in a manager, and reads and
 * writes both in the stream format. The manager finds an item by scanning for its exact name
 * through index(), which both shared() and insert() use. insert() replaces the item of that name
 * if there is one, otherwise it appends a new item. read() checks that every element of the list
 * it read is an item before copying that list into itemsE. insertTrainableData() walks a flat
 * object list of object, name and optional maintenance-name groups and inserts each group.
 */
#include "vision/zendrik_legacy/epi/SharedItem.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"

namespace {

// These are the class ids that pid() returns, and that assignment and comparison check objects
// against.
const ebs_ClassId& itemRow() { return epi_classIdArrG[0x022]; }
const ebs_ClassId& managerRow() { return epi_classIdArrG[0x023]; }
const ebs_ClassId& stringListObjRow() { return ebs_classIdArrG[0x1C]; }

// Item and manager write the same version number and accept the same one on read.
constexpr int32 kSharedItemVersion = 100;

// Prefix for every error that insertTrainableData raises.
const char kInsertTrainableData[] =
    "void epi_SharedItemManager::insertTrainableData( const ebs_ObjectList& trainableDataA )";

// The string of the element at a position, or null when the position is
// beyond the list or holds no string object.
const ebs_StringObj* stringAt(const ebs_ObjectList& listA, int32 positionA) {
  // Only the upper bound is checked, because callers only pass positions after a valid p.
  if (positionA >= listA.size()) return nullptr;
  const ebs_ObjectRef& element = listA.objectRef(positionA);
  return element.empty() ? nullptr : ebs_objectAs<ebs_StringObj>(*element.ptr(), stringObjRow());
}

bool isA(const ebs_ObjectRef& refA, const ebs_ClassId& classIdA) {
  // An empty reference is never treated as an object of any class.
  return !refA.empty() && refA.ptr()->pid().is(classIdA);
}

}  // namespace

// ---------------------------------------------------------------------------
// epi_SharedItem

epi_SharedItem::epi_SharedItem(const epi_SharedItem& itemA) : ert_RefCounter(), ebs_Object() {
  *this = itemA;
}

// Goes through the checked assignment below, so an object that is not an item is refused.
epi_SharedItem::epi_SharedItem(const ebs_Object& objectA) { *this = objectA; }

epi_SharedItem::epi_SharedItem(const ebs_String& nameA, const ebs_Object& objectA,
                               const ebs_String& maintenanceNameA)
    : nameE(nameA), maintenanceNameE(maintenanceNameA) {
  sharedRefE = objectA;
}

ebs_Object& epi_SharedItem::operator=(const ebs_Object& objectA) {
  // Accepts only objects of the item class; its own signature is passed along for the error
  // report.
  return ebs_assignAs(*this, objectA, itemRow(),
                      "ebs_Object& epi_SharedItem::operator=( const ebs_Object& objectA ) ");
}

epi_SharedItem& epi_SharedItem::operator=(const epi_SharedItem& itemA) {
  // Guards against self-assignment.
  if (this == &itemA) return *this;
  nameE = itemA.nameE;
  sharedRefE = itemA.sharedRefE;
  maintenanceNameE = itemA.maintenanceNameE;
  return *this;
}

bool epi_SharedItem::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<epi_SharedItem>(objectA, itemRow()) != nullptr;
}

const ebs_ClassId& epi_SharedItem::pid() const { return itemRow(); }

// The write order (base, version, name, maintenance name, reference) must match read(); the labels
// appear only in ASCII streams.
esm_OutStream& epi_SharedItem::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSharedItemVersion, false);
  if (outA.ascii()) outA.write("name = ");
  nameE.writeBlock(outA);
  if (outA.ascii()) outA.write("\nmaintenance name = ");
  maintenanceNameE.writeBlock(outA);
  if (outA.ascii()) outA.write("\nshared ref = ");
  sharedRefE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

// Fields are read straight into the members, so an error partway through leaves the earlier fields
// already replaced.
esm_InStream& epi_SharedItem::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSharedItemVersion, false);
  if (inA.ascii()) inA.check("name =");
  nameE.readBlock(inA);
  if (inA.ascii()) inA.check("maintenance name =");
  maintenanceNameE.readBlock(inA);
  if (inA.ascii()) inA.check("shared ref =");
  sharedRefE.read(inA);
  return inA;
}

void epi_SharedItem::collectivate() {
  // Forwards to the held object only when there is one; an empty item does nothing.
  if (!sharedRefE.empty()) sharedRefE.ptr()->collectivate();
}

void epi_SharedItem::free() {
  nameE = "";
  maintenanceNameE = "";
  sharedRefE.free();
}

// ---------------------------------------------------------------------------
// epi_SharedItemManager

epi_SharedItemManager::epi_SharedItemManager(const epi_SharedItemManager& managerA)
    : ert_RefCounter(), ebs_Object() {
  *this = managerA;
}

epi_SharedItemManager::epi_SharedItemManager(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& epi_SharedItemManager::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, managerRow(),
                      "ebs_Object& epi_SharedItemManager::operator=( const ebs_Object& objectA ) ");
}

epi_SharedItemManager& epi_SharedItemManager::operator=(const epi_SharedItemManager& managerA) {
  // Only the item list is copied; the guard skips self-assignment.
  if (this != &managerA) itemsE = managerA.itemsE;
  return *this;
}

bool epi_SharedItemManager::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<epi_SharedItemManager>(objectA, managerRow()) != nullptr;
}

const ebs_ClassId& epi_SharedItemManager::pid() const { return managerRow(); }

esm_OutStream& epi_SharedItemManager::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSharedItemVersion, false);
  if (outA.ascii()) outA.write("shared item list = ");
  itemsE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& epi_SharedItemManager::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSharedItemVersion, false);
  if (inA.ascii()) inA.check("shared item list =");
  // Reads into a local list and checks each element, so itemsE changes only after the whole list
  // has been read and checked.
  ebs_ObjectList items;
  items.read(inA);
  for (int32 i = 0; i < items.size(); ++i) {
    const ebs_ObjectRef& element = items.objectRef(i);
    if (element.empty() || ebs_objectAs<epi_SharedItem>(*element.ptr(), itemRow()) == nullptr) {
      inA.parseError(
          "esm_InStream& epi_SharedItemManager::read( esm_InStream& inA ): element %i of the "
          "shared item list is '%s', not an epi_SharedItem",
          i, element.empty() ? "NULL" : element.ptr()->pid().name());
    }
  }
  itemsE.copy(items, ebs_SHARE);
  return inA;
}

void epi_SharedItemManager::collectivate() { itemsE.collectivate(); }

void epi_SharedItemManager::free() { itemsE.free(); }

// Linear scan that returns the first match. A list loaded by read() can hold duplicate names, and
// later duplicates are never found.
int32 epi_SharedItemManager::index(const ebs_String& nameA) const {
  for (int32 i = 0; i < itemsE.size(); ++i) {
    if (sharedItem(i).name() == nameA) return i;
  }
  return -1;
}

const epi_SharedItem& epi_SharedItemManager::sharedItem(int32 indexA) const {
  // On an empty list the message reads "[0,-1]".
  if (indexA < 0 || indexA >= itemsE.size()) {
    throw ert_RangeError(
        "const epi_SharedItem& epi_SharedItemManager::sharedItem( int32 indexA ) const: indexA = "
        "%i is out of range [0,%i]",
        indexA, itemsE.size() - 1);
  }
  // The downcast relies on every element being an item, which read() checks and insert() ensures.
  return static_cast<const epi_SharedItem&>(itemsE.object(indexA));
}

epi_SharedItem& epi_SharedItemManager::sharedItem(int32 indexA) {
  if (indexA < 0 || indexA >= itemsE.size()) {
    throw ert_RangeError(
        "epi_SharedItem& epi_SharedItemManager::sharedItem( int32 indexA ): indexA = %i is out of "
        "range [0,%i]",
        indexA, itemsE.size() - 1);
  }
  return static_cast<epi_SharedItem&>(itemsE.object(indexA));
}

const ebs_Object& epi_SharedItemManager::shared(const ebs_String& nameA) const {
  // A missing name and a name with no object raise separate errors.
  int32 at = index(nameA);
  if (at < 0) {
    throw ert_Error(
        "const epi_SharedItemManager::ebs_Object& shared( const ebs_String& nameA ) const:\nItem "
        "of name '%s' not found",
        nameA.cStr());
  }
  const ebs_ObjectRef& shared = sharedItem(at).sharedRef();
  if (shared.empty()) {
    throw ert_Error(
        "const epi_SharedItemManager::ebs_Object& shared( const ebs_String& nameA ) const:\nItem "
        "of name '%s' holds no object",
        nameA.cStr());
  }
  return *shared.ptr();
}

epi_SharedItem& epi_SharedItemManager::insert(const epi_SharedItem& itemA) {
  int32 at = index(itemA.name());
  // Same name, so the existing position is kept. Inserting "a" twice leaves size() unchanged and
  // only updates that item.
  if (at >= 0) return sharedItem(at) = itemA;
  // Appends a new element, assigns the item to it, and returns it from the last position.
  itemsE.Elements::add() = itemA;
  return sharedItem(itemsE.size() - 1);
}

epi_SharedItem& epi_SharedItemManager::insert(const ebs_String& nameA, const ebs_Object& objectA,
                                              const ebs_String& maintenanceNameA) {
  // Builds a temporary item and defers to the item overload, which owns the replace-or-append
  // rule.
  return insert(epi_SharedItem(nameA, objectA, maintenanceNameA));
}

void epi_SharedItemManager::insertTrainableData(const ebs_ObjectList& trainableDataA) {
  // Example: [stringList, G, "n1", "m1", O, "n2"]. p=0 is skipped. At p=1, G is inserted as "n1"
  // with "m1". O is not a string, so p=4. O is inserted as "n2" with an empty maintenance name
  // unless it is a spatial graph. p=6 ends the loop.
  int32 p = 0;
  while (p < trainableDataA.size()) {
    const ebs_ObjectRef& object = trainableDataA.objectRef(p);
    if (isA(object, stringListObjRow())) {
      ++p;
      continue;
    }
    // An object in the last position has no name after it.
    if (p == trainableDataA.size() - 1) {
      throw ert_Error("%s:\nIncorrect format of object list", kInsertTrainableData);
    }
    const ebs_StringObj* name = stringAt(trainableDataA, p + 1);
    if (name == nullptr) {
      const ebs_ObjectRef& next = trainableDataA.objectRef(p + 1);
      throw ert_Error("%s:\nIncorrect object '%s' at position '%i', ebs_StringObj expected",
                      kInsertTrainableData, next.empty() ? "NULL" : next.ptr()->pid().name(), p);
    }
    // Checked only after the name, so a missing name is reported before a null object.
    if (object.empty()) {
      throw ert_Error("%s:\nIncorrect object 'NULL' at position '%i'", kInsertTrainableData, p);
    }
    if (const ebs_StringObj* maintenance = stringAt(trainableDataA, p + 2)) {
      insert(name->value(), *object.ptr(), maintenance->value());
      // A string in a fourth position is passed over; otherwise the next group starts at p+3.
      p += stringAt(trainableDataA, p + 3) != nullptr ? 4 : 3;
      continue;
    }
    // Without a maintenance name, spatial graphs are skipped but still step past their name.
    if (!isA(object, spatialGraphRow())) insert(name->value(), *object.ptr(), ebs_String());
    p += 2;
  }
}

ebs_ObjectList epi_SharedItemManager::trainableData() const {
  // Always throws and never returns a list.
  throw ert_Error(
      "ebs_ObjectList epi_SharedItemManager::trainableData() const:\nFunction was disabled because "
      "of change in trainable data format");
}
