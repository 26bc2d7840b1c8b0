#include "vision/zendrik_legacy/ebs/IntAssoc.h"

#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

const ebs_ClassId& assocRow() { return ebs_classIdArrG[16]; }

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

}  // namespace

ebs_IntAssoc::ebs_IntAssoc(const ebs_IntAssoc& assocA)
    : ert_RefCounter(), ebs_Object(assocA), countE(0) {
  *this = assocA;
}

ebs_IntAssoc& ebs_IntAssoc::operator=(const ebs_IntAssoc& assocA) {
  if (&assocA == this) return *this;
  stringsE.size(assocA.countE, false);
  for (int32 i = 0; i < assocA.countE; ++i) {
    ebs_StringPtr copy;
    *copy = *assocA.stringsE[i];
    stringsE[i] = copy;
  }
  keysE = assocA.keysE;
  indexE = assocA.indexE;
  countE = assocA.countE;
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

void ebs_IntAssoc::add(const ebs_String& stringA, int32 keyA) {
  const char* function = "void ebs_IntAssoc::add( const ebs_String& stringA, int32 keyA )";
  // Names are C strings: what follows a NUL would be lost when they are
  // written, so it is not kept.
  ebs_String name(stringA.cStr());
  if (name.length() == 0) throw ert_Error("%s: string is empty", function);
  // The binary record ends each name at a line feed and drops carriage
  // returns, so a name holding either could not be read back.
  if (strpbrk(name.cStr(), "\r\n") != nullptr) {
    throw ert_Error("%s: string holds a line break", function);
  }
  bool found = false;
  int32 position = stringPosition(name, &found);
  if (found) throw ert_Error("%s: stringA already contained", function);
  int32 rank = keyRank(keyA, &found);
  if (found) throw ert_Error("%s: keyA already contained", function);
  if (countE == keysE.allocatedSize()) {
    int32 grown = 2 * countE + 2;
    stringsE.size(grown, true);
    keysE.size(grown, true);
    indexE.size(grown, true);
  }
  ebs_StringPtr copy;
  *copy = name;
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

esm_InStream& ebs_IntAssoc::read(esm_InStream& inA) {
  free();
  ebs_Object::read(inA);
  int32 count = 0;
  if (!inA.ascii()) {
    inA.read(count);
    esm_checkArrSize(inA, count, kMinBinaryAssociation);
    for (int32 i = 0; i < count; ++i) {
      ebs_String name;
      name.readLine(inA);
      int32 key = 0;
      inA.read(key);
      add(name, key);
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
      ebs_String name;
      name.readLine(inA);
      add(name, key);
    }
    return inA;
  }
  readEntries(inA);
  return inA;
}

void ebs_IntAssoc::readEntries(esm_InStream& inA) {
  bool first = true;
  bool quoted = false;
  while (!inA.take("end_of_list")) {
    int32 key = 0;
    inA.read(key);
    inA.check("=");
    esm_cws(inA);
    if (first) quoted = inA._peek() == '"';
    first = false;
    ebs_String name;
    if (quoted) {
      name.readBlock(inA);
    } else {
      name.readLine(inA);
    }
    add(name, key);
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
    if (!result.contains(id)) {
      result.add(id);
      result.add(mirror);
    } else if (!result.contains(mirror)) {
      throw ert_Error("%s:\nid mismatch (%i, %i)", functionA, id, mirror);
    }
  }
  return result;
}
