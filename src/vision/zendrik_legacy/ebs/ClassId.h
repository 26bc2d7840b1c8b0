// Class identities and the class registry of the legacy library.
//
// Every legacy class has a 32-bit class id (branch << 22 | library << 12 |
// class index) and a record, `ebs_ClassId`, naming the class, its base and
// its library. Object streams write the name (text) or the id (binary) in
// front of every object, so that a reader can create an object of the right
// class through its library's create function before the object reads itself.
//
// The registry has three levels of static tables: 15 branches, the libraries
// of branches 0 ("e") and 1 ("v"), and one class table per module. The tables
// are built by constant initialisation, with counts 0 and no links; each
// module's init function registers its class table once, which links every
// row to its library and its base. Afterwards the registry is read-only.
//
// Names follow the codes: the first letter names the branch, the next two the
// library ("ebs_Object": branch "e", library "bs").
#ifndef VISION_ZENDRIK_LEGACY_EBS_CLASS_ID_H_
#define VISION_ZENDRIK_LEGACY_EBS_CLASS_ID_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/esm/IOType.h"

class ebs_Object;
class ebs_LibId;
class ebs_BranchId;
class esm_InStream;
class esm_OutStream;

// A library's create function: a new default object of the class (count 1).
typedef ebs_Object* (*ebs_CreateFPtr)(uint32 classIdA);
typedef uint32 ebs_LibType;
typedef uint32 vbs_LibType;
typedef uint32 ebs_BranchType;

// The record of one class (a row of a class table, or a copy of one).
class ebs_ClassId {
 public:
  constexpr ebs_ClassId()
      : idE(0), nameE(nullptr), baseNameE(nullptr), baseE(nullptr), libE(nullptr) {}
  // A table row; base and library are linked at registration.
  constexpr ebs_ClassId(uint32 idA, const char* nameA, const char* baseNameA)
      : idE(idA), nameE(nameA), baseNameE(baseNameA), baseE(nullptr), libE(nullptr) {}

  uint32 id() const { return idE; }
  const char* name() const { return nameE; }
  const char* baseName() const { return baseNameE; }
  const ebs_ClassId* base() const { return baseE; }
  const ebs_LibId* lib() const { return libE; }

  // Id 0, all pointers null.
  void rawInit();
  // Id 0, name "ebs_NoClass", no base name, base or library.
  void setToNoClass();

  // Whether the name equals nameA exactly (a record without a name equals "").
  bool operator==(const char* nameA) const;
  // Whether this class, its base, its base's base ... has the id or name.
  bool is(const ebs_ClassId& classIdA) const;
  bool is(uint32 classIdA) const;
  bool is(const char* nameA) const;

  // *this becomes the registered record of the id (ert_RangeError for an
  // invalid id) or of the name (the lookup errors of ebs_classId).
  ebs_ClassId& create(uint32 classIdA);
  ebs_ClassId& create(const char* nameA);
  // A new object of this class from its library's create function; inside
  // a read that has built more objects than it may, the read's ert_Error
  // (ert/ReadBudget.h) instead.
  ebs_Object* create() const;

  // The class header: text the name and a blank; binary 0x00, the stream's
  // type byte and the id. Reading accepts the older binary form too and
  // validates every id before it is looked up.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  // The same header without consuming it (white space skipped in text stays
  // consumed); an unregistered class gives ebs_NoClass. Never raises.
  esm_InStream& peek(esm_InStream& inA);
  // The header alone, into or from a file.
  void write(const char* pathA, esm_IOType ioTypeA) const;
  void read(const char* pathA);

  // Registration of one row: links the library and resolves the base.
  const ebs_ClassId& init(const ebs_LibId* libIdA) const;

 private:
  uint32 idE;
  const char* nameE;
  const char* baseNameE;
  mutable const ebs_ClassId* baseE;
  mutable const ebs_LibId* libE;
};

// The record of one library (a row of a branch's library table).
class ebs_LibId {
 public:
  constexpr ebs_LibId()
      : idE(0), nameE(nullptr), codeE(nullptr), classCountE(0), classTableE(nullptr),
        createE(nullptr), branchE(nullptr) {}
  constexpr ebs_LibId(uint32 idA, const char* nameA, const char* codeA)
      : idE(idA), nameE(nameA), codeE(codeA), classCountE(0), classTableE(nullptr),
        createE(nullptr), branchE(nullptr) {}
  ebs_LibId(const ebs_LibId& libIdA) = default;
  ebs_LibId& operator=(const ebs_LibId& libIdA) = default;
  virtual ~ebs_LibId() {}

  uint32 id() const { return idE; }
  const char* name() const { return nameE; }
  const char* code() const { return codeE; }
  int32 classCount() const { return classCountE; }
  const ebs_ClassId* classTable() const { return classTableE; }
  ebs_CreateFPtr createFunction() const { return createE; }
  const ebs_BranchId* branch() const { return branchE; }

  // The first row named nameA (placeholder rows included).
  const ebs_ClassId& classId(const char* nameA) const;
  // Registers the class table and links every row.
  ebs_LibId& init(int32 sizeA, const ebs_ClassId* tableA, ebs_CreateFPtr createA,
                  const ebs_BranchId* branchA);

 private:
  uint32 idE;
  const char* nameE;
  const char* codeE;
  int32 classCountE;
  const ebs_ClassId* classTableE;
  ebs_CreateFPtr createE;
  const ebs_BranchId* branchE;
};

// The record of one branch.
class ebs_BranchId {
 public:
  constexpr ebs_BranchId()
      : idE(0), nameE(nullptr), codeE(nullptr), libCountE(0), libTableE(nullptr) {}
  constexpr ebs_BranchId(uint32 idA, const char* nameA, const char* codeA)
      : idE(idA), nameE(nameA), codeE(codeA), libCountE(0), libTableE(nullptr) {}
  ebs_BranchId(const ebs_BranchId& branchIdA) = default;
  ebs_BranchId& operator=(const ebs_BranchId& branchIdA) = default;
  virtual ~ebs_BranchId() {}

  uint32 id() const { return idE; }
  const char* name() const { return nameE; }
  const char* code() const { return codeE; }
  int32 libCount() const { return libCountE; }
  const ebs_LibId* libTable() const { return libTableE; }

  // The first library whose code equals the two letters of tagA.
  const ebs_LibId& libId(const char* tagA) const;
  // The class of that name in the library its second and third letters name.
  const ebs_ClassId& classId(const char* nameA) const;
  // Registers the branch's library table.
  ebs_BranchId& init(int32 sizeA, const ebs_LibId* tableA);

 private:
  uint32 idE;
  const char* nameE;
  const char* codeE;
  int32 libCountE;
  const ebs_LibId* libTableE;
};

// The static tables.
extern ebs_BranchId ebs_branchIdArrG[];
extern ebs_LibId ebs_libIdArrG[];

// Lookups. The three by number assume a valid id; ebs_classId(uint32)
// refuses an invalid one with ert_RangeError.
int32 ebs_numberOfBranches();
const ebs_BranchId& ebs_branchId(uint32 branchA);
const ebs_LibId& ebs_libId(uint32 branchA, uint32 indexA);
const ebs_ClassId& ebs_classId(uint32 branchA, uint32 libraryA, uint32 indexA);
const ebs_ClassId& ebs_classId(uint32 classIdA);
const ebs_ClassId& ebs_classId(const char* classNameA);
// Whether the id lies in a registered class table.
bool ebs_validClassId(uint32 classIdA);
// Valid and not a library's placeholder row.
bool ebs_existing(uint32 classIdA);
// A registered class of that name that is no placeholder; its id is stored
// through classIdA when that is not null. Never raises.
bool ebs_existing(const char* classNameA, uint32* classIdA);
const char* ebs_name(ebs_BranchType branchA);
ebs_BranchType ebs_branchType(const char* branchNameA);
int32 ebs_totalNumberOfLibraries();
int32 ebs_totalNumberOfClasses();

// Registration.
void ebs_branchRegistryInit();
void ebs_registerBranch(ebs_BranchType branchA, const ebs_LibId* tableA, int32 sizeA);
void ebs_libRegistryInit();
int32 ebs_numberOfLibs();
void ebs_registerLib(ebs_LibType libTypeA, const ebs_ClassId* tableA, int32 sizeA,
                     ebs_CreateFPtr createA);

// The refusal of a create function for an id it does not build: a row the
// library never creates, or any row named by an id of another library
// ("creation of class '%s' is disabled or not implemented", the row chosen
// by the low 12 bits), a row whose class is not built yet, or an index beyond
// the table ("cannot create class of type number '%u' class is not registred";
// "%i" where signedNumberA). functionA is the create function's signature.
[[noreturn]] void ebs_refuseCreation(const char* functionA, const ebs_ClassId* tableA,
                                     int32 sizeA, const uint16* notCreatableA,
                                     int32 notCreatableSizeA, uint32 classIdA,
                                     bool signedNumberA = false);

#endif  // VISION_ZENDRIK_LEGACY_EBS_CLASS_ID_H_
