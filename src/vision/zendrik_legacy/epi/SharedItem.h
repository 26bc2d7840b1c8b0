// Named objects that the members of a module list share.
//
// - epi_SharedItem (class 0xB022): a name, a maintenance name (kept and
//   written, never looked up) and one object held by value.
// - epi_SharedItemManager (class 0xB023): the ordered items of one module
//   list; members find an item's object by its exact name (Module.h share).
//   Inserting under a name already present replaces that item's object in
//   place.
//
// Stream forms, after the class header: the version header 1.00; an item
// then "name = " and the quoted name, "maintenance name = " and the quoted
// name, "shared ref = " and the object reference; a manager "shared item list
// = " and an object list of items. Binary: the same fields in order (names
// NUL-terminated). A manager refuses a list whose elements are not items.
#ifndef VISION_ZENDRIK_LEGACY_EPI_SHARED_ITEM_H_
#define VISION_ZENDRIK_LEGACY_EPI_SHARED_ITEM_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"

class epi_SharedItem : public ebs_Object {
 public:
  epi_SharedItem() {}
  epi_SharedItem(const epi_SharedItem& itemA);
  explicit epi_SharedItem(const ebs_Object& objectA);
  // The names and a copy of the object.
  epi_SharedItem(const ebs_String& nameA, const ebs_Object& objectA,
                 const ebs_String& maintenanceNameA);
  ~epi_SharedItem() override {}

  // Accepts epi_SharedItem (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other item: names and objects are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // Empty names, no object.
  void free() override;
  // Copies the names and the object (the other's object is cloned).
  virtual epi_SharedItem& operator=(const epi_SharedItem& itemA);

  const ebs_String& name() const { return nameE; }
  const ebs_String& maintenanceName() const { return maintenanceNameE; }
  const ebs_ObjectRef& sharedRef() const { return sharedRefE; }
  ebs_ObjectRef& sharedRef() { return sharedRefE; }

 private:
  ebs_String nameE;
  ebs_String maintenanceNameE;
  ebs_ObjectRef sharedRefE;
};

class epi_SharedItemManager : public ebs_Object {
 public:
  epi_SharedItemManager() {}
  epi_SharedItemManager(const epi_SharedItemManager& managerA);
  explicit epi_SharedItemManager(const ebs_Object& objectA);
  ~epi_SharedItemManager() override {}

  // Accepts epi_SharedItemManager (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other manager.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // No items.
  void free() override;
  // Copies of the other's items.
  virtual epi_SharedItemManager& operator=(const epi_SharedItemManager& managerA);

  int32 size() const { return itemsE.size(); }
  // The position of the first item of exactly that name, or -1.
  int32 index(const ebs_String& nameA) const;
  // The item at a position (ert_RangeError outside 0 to size() - 1).
  const epi_SharedItem& sharedItem(int32 indexA) const;
  epi_SharedItem& sharedItem(int32 indexA);
  // The object of the item of that name; ert_Error when there is no such
  // item or it holds no object.
  const ebs_Object& shared(const ebs_String& nameA) const;
  // Replaces the object and maintenance name of the item of the same name,
  // else appends a copy of the item; returns the stored item.
  epi_SharedItem& insert(const epi_SharedItem& itemA);
  epi_SharedItem& insert(const ebs_String& nameA, const ebs_Object& objectA,
                         const ebs_String& maintenanceNameA);
  // Inserts the entries of a flat list: an object, its name and optionally
  // its maintenance name (and one more string that is passed over); string
  // lists between entries are skipped, spatial graphs without a maintenance
  // name are left out.
  void insertTrainableData(const ebs_ObjectList& trainableDataA);
  // Always raises ert_Error: the trainable data format changed.
  ebs_ObjectList trainableData() const;

 private:
  ebs_ObjectList itemsE;
};

#endif  // VISION_ZENDRIK_LEGACY_EPI_SHARED_ITEM_H_
