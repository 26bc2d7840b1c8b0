#include "vision/zendrik_legacy/ebs/IntAssoc.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/KeyOrder.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

const ebs_ClassId& assocRow() { return ebs_classIdArrG[16]; }

constexpr char kAddFunction[] = "void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA )";

[[noreturn]] void refuseAdd(const char* reasonA) { throw ert_Error("%s: %s", kAddFunction, reasonA); }

// Inside a read a string of the association's own is charged for its object
// besides its characters: an association of many short names builds four
// times what its characters and arrays alone would say, and reads
// accordingly long.
void chargeStringObject(const char* functionA) {
  ert_ReadBudget::charge(static_cast<int64>(sizeof(ebs_String)), functionA);
}

// A string of the association's own.
ert_TmplPtr<ebs_String> ownCopy(const ebs_String& stringA, const char* functionA) {
  chargeStringObject(functionA);
  ert_TmplPtr<ebs_String> copy;
  copy.adopt(new ebs_String(stringA));
  return copy;
}

// The name a string gives an association: its characters up to the first
// NUL (what follows a NUL would be lost when it is written), the string
// itself when it holds none, else cutA. A name that is empty or holds a line
// break is refused: the binary record ends each name at a line feed and
// drops carriage returns, so it could not be read back.
const ebs_String& checkedName(const ebs_String& stringA, ebs_String& cutA) {
  const char* name = stringA.cStr();
  if (name[0] == 0) refuseAdd("string is empty");
  if (strpbrk(name, "\r\n") != nullptr) refuseAdd("string holds a line break");
  if (strlen(name) == static_cast<size_t>(stringA.length())) return stringA;
  cutA = name;
  return cutA;
}

// The smallest binary association: a name character, the line feed and the
// key.
constexpr int64 kMinBinaryAssociation = 6;

// Inserts valueA at positionA of the first countA elements (the array holds
// room for one more).
template <class T>
void insertAt(ert_TmplArr<T>& arrA, int32 countA, int32 positionA, const T& valueA) {
  arrA.size(countA + 1, false);
  for (int32 i = countA; i > positionA; --i) arrA[i] = arrA[i - 1];
  arrA[positionA] = valueA;
}

template <class T>
void removeAt(ert_TmplArr<T>& arrA, int32 positionA) {
  for (int32 i = positionA; i + 1 < arrA.size(); ++i) arrA[i] = arrA[i + 1];
  arrA.size(arrA.size() - 1, false);
}

// A string over characters that a NameStore keeps for it.
class StoredName final : public ebs_String {
 public:
  StoredName(char* textA, int32 lengthA) : ebs_String(textA, lengthA, ViewTag()) {}
};

// Room for values of the trivial type T, handed out side by side in blocks
// that double up to 256 KiB (or hold one larger request) and are freed
// together. The room is not initialised: memory not yet handed out is never
// touched.
template <class T>
class Blocks {
 public:
  // Room for countA values, adjacent.
  T* take(size_t countA) {
    if (blocksE.empty() || countA > blocksE.back().sizeE - blocksE.back().usedE) {
      size_t size = blocksE.empty() ? kFirstSize : std::min(2 * blocksE.back().sizeE, kLargestSize);
      size = std::max(size, countA);
      std::unique_ptr<T[]> values(new T[size]);
      blocksE.push_back(Block{std::move(values), size, 0});
    }
    Block& block = blocksE.back();
    T* taken = block.valuesE.get() + block.usedE;
    block.usedE += countA;
    return taken;
  }
  // Calls visitA(T&) for every value handed out, in the order they were.
  template <class Visit>
  void forEach(Visit visitA) {
    for (Block& block : blocksE) {
      for (size_t i = 0; i < block.usedE; ++i) visitA(block.valuesE[i]);
    }
  }

 private:
  static constexpr size_t kFirstSize = (256 + sizeof(T) - 1) / sizeof(T);
  static constexpr size_t kLargestSize = (size_t{256} << 10) / sizeof(T);
  struct Block {
    std::unique_ptr<T[]> valuesE;
    size_t sizeE;
    size_t usedE;
  };
  std::vector<Block> blocksE;
};

}  // namespace

// The strings that reads make: their objects side by side in blocks, their
// characters in others, in place of an object and a character array each
// from the heap. A read of a million names made two million allocations, and
// freeing them in the names' order, not the order they were made, took as
// long again (the heap merges its freed chunks a cache miss at a time). A
// stored string keeps the count of 1 that its making gave it, so that the
// association's counted pointers never delete it; the store destroys all
// its strings at once, in the order they were made, once no pointer holds
// them.
class ebs_IntAssoc::NameStore {
 public:
  NameStore() = default;
  NameStore(const NameStore&) = delete;
  NameStore& operator=(const NameStore&) = delete;
  ~NameStore() {
    objectsE.forEach([](Slot& slotA) {
      std::launder(reinterpret_cast<StoredName*>(slotA.bytesE))->~StoredName();
    });
  }

  // A string holding the characters of nameA, which holds no NUL.
  ebs_String* make(const ebs_String& nameA) {
    int32 length = nameA.length();
    char* text = textE.take(static_cast<size_t>(length) + 1);
    memcpy(text, nameA.cStr(), static_cast<size_t>(length) + 1);
    return new (objectsE.take(1)->bytesE) StoredName(text, length);
  }

 private:
  struct Slot {
    alignas(StoredName) unsigned char bytesE[sizeof(StoredName)];
  };
  Blocks<char> textE;
  Blocks<Slot> objectsE;
};

ebs_IntAssoc::ebs_IntAssoc() : countE(0) {}

ebs_IntAssoc::ebs_IntAssoc(const ebs_IntAssoc& assocA)
    : ert_RefCounter(), ebs_Object(assocA), countE(0) {
  *this = assocA;
}

ebs_IntAssoc::~ebs_IntAssoc() {}

ebs_IntAssoc& ebs_IntAssoc::operator=(const ebs_IntAssoc& assocA) {
  if (&assocA == this) return *this;
  // Copied first: a copy refused by the read budget leaves this association
  // as it was.
  std::vector<ert_TmplPtr<ebs_String>> strings;
  for (int32 i = 0; i < assocA.countE; ++i) {
    strings.push_back(ownCopy(*assocA.stringsE[i],
                              "ebs_IntAssoc& ebs_IntAssoc::operator=( const ebs_IntAssoc& assocA )"));
  }
  stringsE.size(assocA.countE, false);
  for (int32 i = 0; i < assocA.countE; ++i) stringsE[i] = strings[i];
  keysE = assocA.keysE;
  indexE = assocA.indexE;
  countE = assocA.countE;
  if (storeE != nullptr) {
    // The storage beyond the count may still point to stored strings (a
    // removal leaves the last pointer there).
    for (int32 i = countE; i < stringsE.allocatedSize(); ++i) stringsE[i].free();
    storeE.reset();
  }
  return *this;
}

ebs_Object& ebs_IntAssoc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, assocRow(),
                      "ebs_Object& ebs_IntAssoc::operator=( const ebs_Object& objectA )");
}

bool ebs_IntAssoc::operator==(const ebs_IntAssoc& assocA) const {
  if (countE != assocA.countE) return false;
  for (int32 i = 0; i < countE; ++i) {
    if (!(*stringsE[i] == *assocA.stringsE[i]) || keysE[i] != assocA.keysE[i]) return false;
  }
  return true;
}

const ebs_ClassId& ebs_IntAssoc::pid() const { return assocRow(); }

void ebs_IntAssoc::free() {
  stringsE.free();
  storeE.reset();
  keysE.free();
  indexE.free();
  countE = 0;
}

int32 ebs_IntAssoc::stringPosition(const ebs_String& stringA, bool* foundA) const {
  int32 position = ebs_binPtrSearch(stringA, stringsE);
  *foundA = position < countE && *stringsE[position] == stringA;
  return position;
}

int32 ebs_IntAssoc::keyRank(int32 keyA, bool* foundA) const {
  int32 rank = ebs_binSearch(keyA, keysE, indexE);
  *foundA = rank < countE && keysE[indexE[rank]] == keyA;
  return rank;
}

void ebs_IntAssoc::growForOne() {
  if (countE < keysE.allocatedSize()) return;
  int32 grown = 2 * countE + 2;
  if (stringsE.allocatedSize() < grown) {
    // The strings move over by pointer: copies would count each one up and
    // down again, a cache miss each.
    ert_TmplArr<ert_TmplPtr<ebs_String>> strings;
    strings.size(grown, false);
    for (int32 i = 0; i < countE; ++i) strings[i].swap(stringsE[i]);
    stringsE.swap(strings);
  }
  stringsE.size(countE, false);
  keysE.size(grown, true);
  keysE.size(countE, false);
  indexE.size(grown, true);
  indexE.size(countE, false);
}

void ebs_IntAssoc::add(const ebs_String& stringA, int32 keyA) {
  ebs_String cut;
  const ebs_String& name = checkedName(stringA, cut);
  bool found = false;
  int32 position = stringPosition(name, &found);
  if (found) refuseAdd("stringA already contained");
  int32 rank = keyRank(keyA, &found);
  if (found) refuseAdd("keyA already contained");
  ert_TmplPtr<ebs_String> copy = ownCopy(name, kAddFunction);
  growForOne();
  insertAt(stringsE, countE, position, copy);
  insertAt(keysE, countE, position, keyA);
  for (int32 i = 0; i < countE; ++i) {
    if (indexE[i] >= position) ++indexE[i];
  }
  insertAt(indexE, countE, rank, position);
  ++countE;
}

void ebs_IntAssoc::remove(int32 keyA) {
  bool found = false;
  int32 rank = keyRank(keyA, &found);
  if (!found) throw ert_RangeError("void ebs_IntAssoc::remove( int32 keyA ): key not contained");
  int32 position = indexE[rank];
  for (int32 i = 0; i < countE; ++i) {
    if (indexE[i] > position) --indexE[i];
  }
  removeAt(indexE, rank);
  stringsE[position].free();
  removeAt(stringsE, position);
  removeAt(keysE, position);
  --countE;
}

void ebs_IntAssoc::remove(const ebs_String& stringA, int32 keyA) {
  if (!((*this)[keyA] == stringA)) {
    throw ert_Error(
        "void ebs_IntAssoc::remove( const ebs_String& stringA, int32 keyA ): string does "
        "not fit key");
  }
  remove(keyA);
}

const ebs_String& ebs_IntAssoc::string(int32 positionA) const {
  if (positionA < 0 || positionA >= countE) {
    throw ert_RangeError("const ebs_String& ebs_IntAssoc::string( int32 positionA ) const: "
                         "position %i outside 0 .. %i", positionA, countE - 1);
  }
  return *stringsE[positionA];
}

int32 ebs_IntAssoc::key(int32 positionA) const {
  if (positionA < 0 || positionA >= countE) {
    throw ert_RangeError("int32 ebs_IntAssoc::key( int32 positionA ) const: position %i "
                         "outside 0 .. %i", positionA, countE - 1);
  }
  return keysE[positionA];
}

const ebs_String& ebs_IntAssoc::operator[](int32 keyA) const {
  bool found = false;
  int32 rank = keyRank(keyA, &found);
  if (!found) {
    throw ert_RangeError(
        "const ebs_String& ebs_IntAssoc::operator[]( int32 keyA ) const: key not "
        "contained");
  }
  return *stringsE[indexE[rank]];
}

int32 ebs_IntAssoc::operator[](const ebs_String& stringA) const {
  bool found = false;
  int32 position = stringPosition(stringA, &found);
  if (!found) {
    throw ert_RangeError(
        "int32 ebs_IntAssoc::operator[]( const ebs_String& stringA ) const: string "
        "not contained");
  }
  return keysE[position];
}

bool ebs_IntAssoc::contains(int32 keyA) const {
  bool found = false;
  keyRank(keyA, &found);
  return found;
}

bool ebs_IntAssoc::contains(const ebs_String& stringA) const {
  bool found = false;
  stringPosition(stringA, &found);
  return found;
}

bool ebs_IntAssoc::contains(int32 keyA, ebs_String& stringA) const {
  bool found = false;
  int32 rank = keyRank(keyA, &found);
  if (found) stringA = *stringsE[indexE[rank]];
  return found;
}

bool ebs_IntAssoc::contains(const ebs_String& stringA, int32& keyA) const {
  bool found = false;
  int32 position = stringPosition(stringA, &found);
  if (found) keyA = keysE[position];
  return found;
}

bool ebs_IntAssoc::getUnusedKey(int32& keyA) const {
  if (countE == 0) {
    keyA = 1;
    return true;
  }
  int32 largest = keysE[indexE[countE - 1]];
  if (largest != 2147483647) {
    keyA = largest + 1;
    return true;
  }
  int32 smallest = keysE[indexE[0]];
  if (smallest != -2147483647 - 1) {
    keyA = smallest - 1;
    return true;
  }
  for (int32 i = 1; i < countE; ++i) {
    int64 candidate = static_cast<int64>(keysE[indexE[i - 1]]) + 1;
    if (candidate < keysE[indexE[i]]) {
      keyA = static_cast<int32>(candidate);
      return true;
    }
  }
  return false;
}

ebs_IntAssoc& ebs_IntAssoc::operator+=(const ebs_IntAssoc& assocA) {
  if (&assocA == this) return *this;
  for (int32 i = 0; i < assocA.countE; ++i) {
    const ebs_String& name = *assocA.stringsE[i];
    int32 key = assocA.keysE[i];
    ebs_String held;
    int32 heldKey = 0;
    if (contains(key, held)) {
      if (!(held == name)) {
        ert_warning(
            "ebs_IntAssoc& ebs_IntAssoc::operator+=( const ebs_IntAssoc& intAssocA ): found "
            "association %d -> %s in argument, conflicts with association %d -> %s already "
            "contained",
            key, name.cStr(), key, held.cStr());
      }
    } else if (contains(name, heldKey)) {
      ert_warning(
          "ebs_IntAssoc& ebs_IntAssoc::operator+=( const ebs_IntAssoc& intAssocA ): found "
          "association %d -> %s in argument, conflicts with association %d -> %s already "
          "contained",
          key, name.cStr(), heldKey, name.cStr());
    } else {
      add(name, key);
    }
  }
  return *this;
}

ebs_IntAssoc ebs_IntAssoc::operator+(const ebs_IntAssoc& assocA) const {
  ebs_IntAssoc sum(assocA);
  sum += *this;
  return sum;
}

bool ebs_IntAssoc::composeBFString(const ebs_BitField& bitsA, ebs_String& textA,
                                   int16 numberOfBitsA) const {
  if (countE == 0) return false;
  textA = "";
  for (int32 i = 0; i < numberOfBitsA; ++i) {
    if (!bitsA.bit(i)) continue;
    ebs_String name;
    if (!contains(i, name)) return false;
    if (textA.length() > 0) textA += " | ";
    textA += name;
  }
  return true;
}

bool ebs_IntAssoc::resolveBFString(const ebs_String& textA, ebs_BitField& bitsA) const {
  bitsA = ebs_BitField(0);
  if (textA.length() == 0) return true;
  if (countE == 0) return false;
  ebs_String rest(textA);
  for (;;) {
    int32 bar = 0;
    int32 key = 0;
    if (!rest.contains("|", bar, 0)) {
      if (!contains(rest, key)) return false;
      bitsA.setBit(key, true);
      return true;
    }
    // The blank before the bar ends the name; one more character follows it.
    if (!contains(rest.subString(0, bar - 1), key)) return false;
    bitsA.setBit(key, true);
    rest = rest.subString(bar + 2, rest.length());
  }
}

esm_OutStream& ebs_IntAssoc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (!outA.ascii()) {
    outA.write(countE);
    for (int32 i = 0; i < countE; ++i) {
      stringsE[i]->write(outA);
      outA.write('\n');
      outA.write(keysE[i]);
    }
    return outA;
  }
  outA.write('\n');
  for (int32 i = 0; i < countE; ++i) {
    outA.write(keysE[i]);
    outA.write(" = ");
    stringsE[i]->writeBlock(outA);
    outA.write('\n');
  }
  outA.write("end_of_list\n");
  return outA;
}

// The associations of a read, in the order of the data: add() refuses what
// ebs_IntAssoc::add refuses (a name or a key that comes twice named with
// both of its entries) and appends the rest, and the end of the fill
// (also by an exception) puts them into string order and builds the key
// index, as adding each at its place would have.
class ebs_IntAssoc::Fill {
 public:
  explicit Fill(ebs_IntAssoc& assocA)
      : assocE(assocA), namesE(NameAt{&assocA.stringsE}), keysE(KeyAt{&assocA.keysE}) {
    if (assocE.storeE == nullptr) assocE.storeE = std::make_unique<NameStore>();
  }
  Fill(const Fill&) = delete;
  Fill& operator=(const Fill&) = delete;

  ~Fill() {
    int32 count = assocE.countE;
    int32* byName = namesE.order();
    int32* byKey = keysE.order();
    // The index lists the positions that the entries in key order take in
    // string order; the index storage holds those new positions meanwhile.
    ert_TmplArr<int32>& index = assocE.indexE;
    for (int32 k = 0; k < count; ++k) index[byName[k]] = k;
    for (int32 r = 0; r < count; ++r) byKey[r] = index[byKey[r]];
    for (int32 r = 0; r < count; ++r) index[r] = byKey[r];
    ebs_permute(byName, count, [this](int32 aA, int32 bA) {
      assocE.stringsE[aA].swap(assocE.stringsE[bA]);
      std::swap(assocE.keysE[aA], assocE.keysE[bA]);
    });
  }

  void add(const ebs_String& stringA, int32 keyA) {
    ebs_String cut;
    const ebs_String& name = checkedName(stringA, cut);
    int32 before = namesE.find(name);
    if (before >= 0) {
      throw ert_Error("%s: the name '%s' comes twice, for the keys %i and %i", kAddFunction,
                      name.cStr(), assocE.keysE[before], keyA);
    }
    before = keysE.find(keyA);
    if (before >= 0) {
      throw ert_Error("%s: the key %i comes twice, for the names '%s' and '%s'", kAddFunction, keyA,
                      assocE.stringsE[before]->cStr(), name.cStr());
    }
    // Charged as a string of the association's own (ownCopy).
    chargeStringObject(kAddFunction);
    ert_TmplArr<char>::chargeStorage(name.length() + 1);
    ebs_String* held = assocE.storeE->make(name);
    assocE.growForOne();
    int32 count = assocE.countE;
    assocE.stringsE.size(count + 1, false);
    assocE.keysE.size(count + 1, false);
    assocE.indexE.size(count + 1, false);
    assocE.stringsE[count] = held;
    assocE.keysE[count] = keyA;
    namesE.add();
    keysE.add();
    ++assocE.countE;
  }

 private:
  struct NameAt {
    typedef ebs_String Key;
    const ebs_String& key(int32 positionA) const { return *(*stringsE)[positionA]; }
    static bool less(const ebs_String& aA, const ebs_String& bA) { return aA < bA; }
    const ert_TmplArr<ert_TmplPtr<ebs_String>>* stringsE;
  };
  struct KeyAt {
    typedef int32 Key;
    const int32& key(int32 positionA) const { return (*keysE)[positionA]; }
    static bool less(int32 aA, int32 bA) { return aA < bA; }
    const ebs_IntArr* keysE;
  };

  ebs_IntAssoc& assocE;
  ebs_TmplKeyOrder<NameAt> namesE;
  ebs_TmplKeyOrder<KeyAt> keysE;
};

esm_InStream& ebs_IntAssoc::read(esm_InStream& inA) {
  free();
  ebs_Object::read(inA);
  Fill fill(*this);
  int32 count = 0;
  // One string takes every name read, each copied to its association.
  ebs_String name;
  if (!inA.ascii()) {
    inA.read(count);
    esm_checkArrSize(inA, count, kMinBinaryAssociation);
    for (int32 i = 0; i < count; ++i) {
      name.readLine(inA);
      int32 key = 0;
      inA.read(key);
      fill.add(name, key);
    }
    return inA;
  }
  if (inA.take("numberOfAssocs =")) {
    inA.read(count);
    esm_checkArrSize(inA, count, 1);
    for (int32 i = 0; i < count; ++i) {
      int32 key = 0;
      inA.read(key);
      inA.check("=");
      esm_cws(inA);
      name.readLine(inA);
      fill.add(name, key);
    }
    return inA;
  }
  readEntries(inA, fill, name);
  return inA;
}

void ebs_IntAssoc::readEntries(esm_InStream& inA, Fill& fillA, ebs_String& nameA) {
  bool first = true;
  bool quoted = false;
  while (!inA.take("end_of_list")) {
    int32 key = 0;
    inA.read(key);
    inA.check("=");
    esm_cws(inA);
    if (first) quoted = inA._peek() == '"';
    first = false;
    if (quoted) {
      nameA.readBlock(inA);
    } else {
      nameA.readLine(inA);
    }
    fillA.add(nameA, key);
  }
}

const ebs_String& ebs_IntAssoc::stringAt(int32 positionA) const {
  if (positionA < 0 || positionA >= countE) {
    throw ert_RangeError("const ebs_String& ebs_IntAssoc::stringAt( int32 positionA ) const: "
                         "position %i is outside 0 .. %i",
                         positionA, countE - 1);
  }
  return *stringsE[positionA];
}

namespace {

// Every occurrence of fromA replaced by toA, scanning left to right and
// continuing after the inserted text.
void replaceAll(std::string& textA, const char* fromA, const char* toA) {
  std::string from(fromA);
  std::string to(toA);
  for (size_t at = textA.find(from); at != std::string::npos; at = textA.find(from, at)) {
    textA.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

ebs_String ebs_swappedSides(const ebs_String& nameA) {
  std::string name(nameA.cStr());
  replaceAll(name, "Left", "####");
  replaceAll(name, "Right", "Left");
  replaceAll(name, "####", "Right");
  return ebs_String(name.c_str());
}

ebs_IntArr ebs_leftRightPairs(const ebs_IntAssoc& assocA, const char* functionA,
                              const char* placeholderErrorA) {
  ebs_IntArr result;
  std::set<int32> listed;  // the ids of result
  for (int32 i = 0; i < assocA.size(); ++i) {
    const ebs_String& name = assocA.string(i);
    if (!name.contains("Left")) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (name.contains("####")) throw ert_Error(placeholderErrorA, functionA);
#pragma GCC diagnostic pop
    int32 id = assocA.key(i);
    int32 mirror = 0;
    if (!assocA.contains(ebs_swappedSides(name), mirror)) continue;
    if (listed.count(id) == 0) {
      result.add(id);
      result.add(mirror);
      listed.insert(id);
      listed.insert(mirror);
    } else if (listed.count(mirror) == 0) {
      throw ert_Error("%s:\nid mismatch (%i, %i)", functionA, id, mirror);
    }
  }
  return result;
}
