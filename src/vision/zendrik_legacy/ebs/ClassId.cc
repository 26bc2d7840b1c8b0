/*
 * Maintains the three-level class registry of branches, libraries and class rows, and the class
 * header that object streams put before each object. Ids pack branch, library and index as bit
 * fields; rowOf decodes them and bounds-checks them against the registered tables, and the lookups
 * by id and the header reads go through it. Registration runs top down: ebs_registerBranch
 * installs a branch's library table, then ebs_LibId::init installs a class table and links each
 * row to its library and base. Reading a header resolves it to a registered row, and create then
 * builds an object through that row's library create function.
 */
#include "vision/zendrik_legacy/ebs/ClassId.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

// Ids hold the branch in bit 22 and up, so kMaxClassId caps the branch at 14 and keeps rowOf
// inside ebs_branchIdArrG.
constexpr int32 kNumberOfBranches = 15;
constexpr uint32 kMaxClassId = 0x3BFFFFF;

// A null name compares as the empty string instead of reaching strcmp as null.
bool sameName(const char* aA, const char* bA) {
  return strcmp(aA != nullptr ? aA : "", bA != nullptr ? bA : "") == 0;
}

// The row an id names, or null when the id is not valid.
const ebs_ClassId* rowOf(uint32 classIdA) {
  // Example: 0x00401003 decodes to branch 1, library 1, index 3; each part is checked against the
  // registered counts, so an unregistered library or class gives null rather than a read past a
  // table.
  if (classIdA > kMaxClassId) return nullptr;
  const ebs_BranchId& branch = ebs_branchIdArrG[classIdA >> 22];
  uint32 library = (classIdA >> 12) & 0x3FF;
  if (library >= static_cast<uint32>(branch.libCount())) return nullptr;
  const ebs_LibId& lib = branch.libTable()[library];
  uint32 index = classIdA & 0xFFF;
  if (index >= static_cast<uint32>(lib.classCount())) return nullptr;
  return &lib.classTable()[index];
}

// The branch whose code letter is the name's first letter, or null.
const ebs_BranchId* branchOfName(const char* nameA) {
  if (nameA == nullptr || nameA[0] == 0) return nullptr;
  for (int32 i = 0; i < kNumberOfBranches; ++i) {
    const char* code = ebs_branchIdArrG[i].code();
    // Only the first letter of each branch code is compared, and the first matching branch wins.
    if (code != nullptr && code[0] == nameA[0]) return &ebs_branchIdArrG[i];
  }
  return nullptr;
}

// The class id of an older binary header's branch, library and index, or
// an invalid id when the values cannot form one.
uint32 oldFormId(int16 branchA, int16 libraryA, int16 indexA) {
  // 0xFFFFFFFF lies above kMaxClassId, so rowOf and ebs_existing reject it like any other invalid
  // id.
  if (branchA < 0 || libraryA < 0 || indexA < 0 || branchA >= kNumberOfBranches ||
      libraryA > 0x3FF || indexA > 0xFFF) {
    return 0xFFFFFFFFu;
  }
  return static_cast<uint32>(branchA) << 22 | static_cast<uint32>(libraryA) << 12 |
         static_cast<uint32>(indexA);
}

}  // namespace

// ---------------------------------------------------------------------------
// ebs_ClassId

void ebs_ClassId::rawInit() {
  idE = 0;
  nameE = nullptr;
  baseNameE = nullptr;
  baseE = nullptr;
  libE = nullptr;
}

void ebs_ClassId::setToNoClass() {
  rawInit();
  nameE = "ebs_NoClass";
}

bool ebs_ClassId::operator==(const char* nameA) const { return sameName(nameE, nameA); }

bool ebs_ClassId::is(const ebs_ClassId& classIdA) const { return is(classIdA.idE); }

bool ebs_ClassId::is(uint32 classIdA) const {
  // Walks the chain of base links set at registration; a row that was never registered has no
  // base, so only its own id is checked.
  for (const ebs_ClassId* c = this; c != nullptr; c = c->baseE) {
    if (c->idE == classIdA) return true;
  }
  return false;
}

bool ebs_ClassId::is(const char* nameA) const {
  for (const ebs_ClassId* c = this; c != nullptr; c = c->baseE) {
    if (sameName(c->nameE, nameA)) return true;
  }
  return false;
}

ebs_ClassId& ebs_ClassId::create(uint32 classIdA) {
  *this = ebs_classId(classIdA);
  return *this;
}

ebs_ClassId& ebs_ClassId::create(const char* nameA) {
  *this = ebs_classId(nameA);
  return *this;
}

ebs_Object* ebs_ClassId::create() const {
  ebs_ConfinedRead::checkClass(*this);
  // Every object a read creates by class passes here: the read's objects
  // are checked before one more is made.
  ert_ReadBudget::charge(0, "ebs_Object* ebs_ClassId::create() const");
  // libE is set only when the row's class table was registered through ebs_LibId::init, so an
  // unregistered class fails here, after the checks above.
  if (libE == nullptr || libE->createFunction() == nullptr) {
    throw ert_Error("ebs_Object* ebs_ClassId::create() const: library of class '%s' is not registered",
                    nameE != nullptr ? nameE : "");
  }
  return libE->createFunction()(idE);
}

esm_OutStream& ebs_ClassId::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    outA.write(nameE != nullptr ? nameE : "");
    outA.write(' ');
  } else {
    // Binary header: a zero form byte tells it apart from the older forms 1 to 3; the stream's io
    // type and the 32-bit id follow.
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<uint8>(outA.ioType()));
    outA.write(idE);
  }
  return outA;
}

esm_InStream& ebs_ClassId::read(esm_InStream& inA) {
  if (inA.ascii()) {
    // Text header: the name runs up to the next blank, tab or line break and is resolved by the
    // name lookup, whose errors propagate.
    char word[1024];
    esm_cws(inA);
    inA.read(word, sizeof(word), " \t\r\n");
    *this = ebs_classId(word);
    return inA;
  }
  uint8 form = 0;
  inA.read(form);
  if (form == 0) {
    uint8 writerType = 0;
    // The writer's type byte is read only to step past it.
    inA.read(writerType);
    uint32 id = 0;
    inA.read(id);
    const ebs_ClassId* row = rowOf(id);
    // Besides ids that rowOf rejects, a row whose id is 0 is refused.
    if (row == nullptr || row->idE == 0) {
      inA.parseError("esm_InStream& ebs_ClassId::read( esm_InStream& inA ): binary detection failed "
                     "(invalid id value)");
    }
    *this = *row;
  } else if (form <= 3) {
    // Older form: four int16 fields, namely branch, an unused field, library and index; they are
    // packed into a current id and validated the same way.
    int16 branch = 0;
    int16 ignored = 0;
    int16 library = 0;
    int16 index = 0;
    inA.read(branch);
    inA.read(ignored);
    inA.read(library);
    inA.read(index);
    const ebs_ClassId* row = rowOf(oldFormId(branch, library, index));
    if (row == nullptr) {
      inA.parseError("esm_InStream& ebs_ClassId::read( esm_InStream& inA ): binary detection failed "
                     "(invalid id value)");
    }
    *this = *row;
  } else {
    inA.parseError("esm_InStream& ebs_ClassId::read( esm_InStream& inA ): binary detection failed");
  }
  return inA;
}

esm_InStream& ebs_ClassId::peek(esm_InStream& inA) {
  // Starts as ebs_NoClass, so every early return and every caught error leave that result.
  setToNoClass();
  try {
    if (inA.ascii()) {
      char word[1024];
      esm_cws(inA);
      inA.peek(word, sizeof(word), " \t\r\n");
      uint32 id = 0;
      if (ebs_existing(word, &id)) *this = ebs_classId(id);
      return inA;
    }
    if (inA._eof()) return inA;
    // The bytes taken with get are put back in reverse order, the writer type before the form
    // byte, so the stream is left where it was.
    uint8 form = inA.get();
    uint32 id = 0xFFFFFFFFu;
    if (form == 0) {
      if (!inA._eof()) {
        uint8 writerType = inA.get();
        uint32 value = 0;
        if (inA.peek(&value, sizeof(value), 1) == sizeof(value)) id = value;
        inA.putBack(writerType);
      }
    } else {
      int16 values[4] = {0, 0, 0, 0};
      if (inA.peek(values, sizeof(values), 1) == sizeof(values)) {
        // Any nonzero form byte, even one that read would refuse, is taken as the older layout;
        // ebs_existing then filters out the invalid results.
        id = oldFormId(values[0], values[2], values[3]);
      }
    }
    inA.putBack(form);
    if (ebs_existing(id)) *this = ebs_classId(id);
  } catch (const ert_Error&) {
    // A stream that cannot be looked at holds no class header.
  }
  return inA;
}

void ebs_ClassId::write(const char* pathA, esm_IOType ioTypeA) const {
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(pathA, ioTypeA, true);
  write(*out);
}

void ebs_ClassId::read(const char* pathA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(pathA, esm_IO_AUTO);
  read(*in);
}

const ebs_ClassId& ebs_ClassId::init(const ebs_LibId* libIdA) const {
  // init is const because only the mutable links change; a library link that is already set marks
  // a row as registered.
  if (libE != nullptr) {
    throw ert_Error("ebs_ClassId& ebs_ClassId::init( const ebs_LibId* libIdPtrA ): attempt to "
                    "initialize class '%s' twice",
                    nameE);
  }
  libE = libIdA;
  uint32 baseId = 0;
  // ebs_existing searches the registered tables by name, so a base in another library resolves
  // only once that library is registered; a base in the same library resolves at any position,
  // because the table is installed before its rows are linked.
  if (ebs_existing(baseNameE, &baseId)) {
    baseE = &ebs_classId(baseId);
  } else if (baseNameE == nullptr || baseNameE[0] == 0) {
    baseE = nullptr;
  } else if (strlen(baseNameE) == 11 && strcmp(baseNameE + 4, "NoClass") == 0) {
    baseE = nullptr;
  } else {
    throw ert_Error("ebs_ClassId& ebs_ClassId::init( const ebs_LibId* libIdPtrA ): attempt to "
                    "initialize class '%s': could not find base class '%s'",
                    nameE, baseNameE);
  }
  return *this;
}

// ---------------------------------------------------------------------------
// ebs_LibId and ebs_BranchId

const ebs_ClassId& ebs_LibId::classId(const char* nameA) const {
  for (int32 i = 0; i < classCountE; ++i) {
    if (sameName(classTableE[i].name(), nameA)) return classTableE[i];
  }
  throw ert_Error("const ebs_ClassId& ebs_LibId::libId( const char* nameA ) const: could not find "
                  "class '%s' in library '%s'",
                  nameA != nullptr ? nameA : "", nameE);
}

ebs_LibId& ebs_LibId::init(int32 sizeA, const ebs_ClassId* tableA, ebs_CreateFPtr createA,
                           const ebs_BranchId* branchA) {
  if (branchE != nullptr) {
    throw ert_Error("ebs_LibId& ebs_LibId::init( int32 sizeA, const ebs_ClassId* classIdArrA, "
                    "ebs_CreateFPtr createFPtrA, const ebs_BranchId* branchIdPtrA ): attempt to "
                    "initialize library '%s' in branch '%s' twice",
                    nameE, branchE->name());
  }
  // A non-positive size registers an empty table.
  classCountE = sizeA > 0 ? sizeA : 0;
  classTableE = tableA;
  createE = createA;
  branchE = branchA;
  if (sizeA <= 0) return *this;
  for (int32 i = 0; i < sizeA; ++i) {
    // Each row's low 12 bits must equal its position, which lets rowOf index the table directly;
    // rows are linked only after every position matches.
    uint32 masked = tableA[i].id() & 0xFFF;
    if (masked != static_cast<uint32>(i)) {
      throw ert_Error("ebs_LibId& ebs_LibId::init( int32 sizeA, const ebs_ClassId* classIdArrA, "
                      "ebs_CreateFPtr createFPtrA, const ebs_BranchId* branchIdPtrA ): \n"
                      "initializing library '%s' in branch '%s':\nmasked class id number '%i' of "
                      "class '%s' and class registration position '%i' does not match",
                      nameE, branchA != nullptr ? branchA->name() : "", static_cast<int>(masked),
                      tableA[i].name(), i);
    }
  }
  for (int32 i = 0; i < sizeA; ++i) tableA[i].init(this);
  return *this;
}

const ebs_LibId& ebs_BranchId::libId(const char* tagA) const {
  for (int32 i = 0; i < libCountE; ++i) {
    const char* code = libTableE[i].code();
    // Exactly two letters are compared; a one-letter tag has a zero second letter and matches only
    // a one-letter code.
    if (code != nullptr && tagA != nullptr && tagA[0] != 0 && code[0] == tagA[0] &&
        code[1] == tagA[1]) {
      return libTableE[i];
    }
  }
  throw ert_Error("const ebs_LibId& ebs_BranchId::libId( const char* tagA ) const: could not find "
                  "libary with tag '%s' in branch '%s'",
                  tagA != nullptr ? tagA : "", nameE);
}

const ebs_ClassId& ebs_BranchId::classId(const char* nameA) const {
  char tag[3] = {0, 0, 0};
  if (nameA != nullptr && nameA[0] != 0) {
    // "ebs_Object" gives the tag "bs"; the third letter is taken only when the second exists, so a
    // one-letter name is not read past its end.
    tag[0] = nameA[1];
    if (tag[0] != 0) tag[1] = nameA[2];
  }
  return libId(tag).classId(nameA);
}

ebs_BranchId& ebs_BranchId::init(int32 sizeA, const ebs_LibId* tableA) {
  if (libTableE != nullptr) {
    throw ert_Error("ebs_BranchId& ebs_BranchId::init( int32 sizeA, const ebs_LibId* libIdArrA ): "
                    "attempt to register branch '%s' twice",
                    nameE);
  }
  libCountE = sizeA > 0 ? sizeA : 0;
  libTableE = tableA;
  for (int32 i = 0; i < sizeA; ++i) {
    // Library ids carry their position in the low 10 bits, the same field rowOf extracts.
    uint32 masked = tableA[i].id() & 0x3FF;
    if (masked != static_cast<uint32>(i)) {
      throw ert_Error("ebs_BranchId& ebs_BranchId::init( int32 sizeA, const ebs_LibId* libIdArrA ): "
                      "initializing branch '%s':\nmasked library id number '%i' of library '%s' and "
                      "library registration position '%i' does not match",
                      nameE, static_cast<int>(masked), tableA[i].name(), i);
    }
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Lookups

int32 ebs_numberOfBranches() { return kNumberOfBranches; }

// These three lookups index the tables without any check; callers must pass the parts of a valid
// id.
const ebs_BranchId& ebs_branchId(uint32 branchA) { return ebs_branchIdArrG[branchA]; }

const ebs_LibId& ebs_libId(uint32 branchA, uint32 indexA) {
  return ebs_branchIdArrG[branchA].libTable()[indexA];
}

const ebs_ClassId& ebs_classId(uint32 branchA, uint32 libraryA, uint32 indexA) {
  return ebs_libId(branchA, libraryA).classTable()[indexA];
}

const ebs_ClassId& ebs_classId(uint32 classIdA) {
  const ebs_ClassId* row = rowOf(classIdA);
  if (row == nullptr) {
    throw ert_RangeError("const ebs_ClassId& ebs_classId( uint32 classIdA ): class id 0x%X is not "
                         "registered",
                         classIdA);
  }
  return *row;
}

const ebs_ClassId& ebs_classId(const char* classNameA) {
  const ebs_BranchId* branch = branchOfName(classNameA);
  if (branch == nullptr) {
    throw ert_Error("const ebs_ClassId& ebs_classId( const char* classNameA ): could not find branch "
                    "of class name %s",
                    classNameA != nullptr ? classNameA : "");
  }
  return branch->classId(classNameA);
}

bool ebs_validClassId(uint32 classIdA) { return rowOf(classIdA) != nullptr; }

bool ebs_existing(uint32 classIdA) {
  const ebs_ClassId* row = rowOf(classIdA);
  // A row at index 0 of its library counts as a placeholder and is reported as not existing.
  return row != nullptr && (row->id() & 0xFFF) != 0;
}

bool ebs_existing(const char* classNameA, uint32* classIdA) {
  const ebs_BranchId* branch = branchOfName(classNameA);
  // The name needs at least two letters here; its second and third letters are compared with the
  // library code, and the terminator of a two-letter name can match only a one-letter code.
  if (branch == nullptr || classNameA[1] == 0) return false;
  for (int32 l = 0; l < branch->libCount(); ++l) {
    const ebs_LibId& lib = branch->libTable()[l];
    const char* code = lib.code();
    if (code == nullptr || code[0] != classNameA[1] || code[1] != classNameA[2]) continue;
    for (int32 i = 0; i < lib.classCount(); ++i) {
      const ebs_ClassId& row = lib.classTable()[i];
      if (!sameName(row.name(), classNameA)) continue;
      if ((row.id() & 0xFFF) == 0) return false;
      if (classIdA != nullptr) *classIdA = row.id();
      return true;
    }
    // Only the first library whose code matches is searched; a name absent from it is not looked
    // for in later libraries.
    return false;
  }
  return false;
}

const char* ebs_name(ebs_BranchType branchA) { return ebs_branchIdArrG[branchA].name(); }

ebs_BranchType ebs_branchType(const char* branchNameA) {
  for (int32 i = 0; i < kNumberOfBranches; ++i) {
    if (sameName(ebs_branchIdArrG[i].name(), branchNameA)) return static_cast<ebs_BranchType>(i);
  }
  throw ert_Error("ebs_BranchType ebs_branchType( const char* branchNameA ): branch specifier '%s' is "
                  "not registered",
                  branchNameA != nullptr ? branchNameA : "");
}

int32 ebs_totalNumberOfLibraries() {
  int32 total = 0;
  for (int32 i = 0; i < kNumberOfBranches; ++i) total += ebs_branchIdArrG[i].libCount();
  return total;
}

int32 ebs_totalNumberOfClasses() {
  int32 total = 0;
  for (int32 b = 0; b < kNumberOfBranches; ++b) {
    const ebs_BranchId& branch = ebs_branchIdArrG[b];
    for (int32 l = 0; l < branch.libCount(); ++l) total += branch.libTable()[l].classCount();
  }
  return total;
}

void ebs_registerBranch(ebs_BranchType branchA, const ebs_LibId* tableA, int32 sizeA) {
  ebs_branchRegistryInit();
  // branchA is unsigned, so this one comparison rules out every number from 15 up.
  if (branchA >= static_cast<uint32>(kNumberOfBranches)) {
    throw ert_Error("void ebs_registerBranch( ebs_BranchType branchTypeA, const ebs_LibId* libIdArrA, "
                    "uint32 sizeA ): branch type number '%i' is out of range [0, %i]",
                    static_cast<int>(branchA), kNumberOfBranches - 1);
  }
  ebs_branchIdArrG[branchA].init(sizeA, tableA);
}

void ebs_refuseCreation(const char* functionA, const ebs_ClassId* tableA, int32 sizeA,
                        const uint16* notCreatableA, int32 notCreatableSizeA, uint32 classIdA,
                        bool signedNumberA) {
  // Always throws; the messages tell apart an index beyond the table, a refused row and a row not
  // yet built.
  uint32 index = classIdA & 0xFFF;
  if (index >= static_cast<uint32>(sizeA)) {
    if (signedNumberA) {
      throw ert_Error("%s: cannot create class of type number '%i' class is not registred", functionA,
                      static_cast<int>(classIdA));
    }
    throw ert_Error("%s: cannot create class of type number '%u' class is not registred", functionA,
                    classIdA);
  }
  // An id of another library names no class of this one, whatever its row.
  bool refused = (classIdA >> 12) != (tableA[0].id() >> 12);
  // The not-creatable list holds indices into this table and is compared with the low 12 bits of
  // the id.
  for (int32 i = 0; i < notCreatableSizeA && !refused; ++i) refused = notCreatableA[i] == index;
  if (refused) {
    throw ert_Error("%s: creation of class '%s' is disabled or not implemented", functionA,
                    tableA[index].name());
  }
  throw ert_Error("%s: class '%s' is not built into this library yet", functionA,
                  tableA[index].name());
}
