/*
 * Implements sorted keyed sets of objects with 64-bit integer keys or string keys. A key array
 * runs in parallel with the object array. The entries form a sorted block followed by a sorted
 * tail, and mergeBlocks folds the tail into the block once the tail reaches the fill merge size.
 * Lookups binary-search the block, then the tail. set appends and bubbles the new entry into place
 * within the tail, while Fill appends unsorted and sorts everything once, when it is destroyed.
 * Streams carry either the written block form, whose keys are checked one by one, or a free form
 * of 'key = value' entries read through Fill.
 */
#include "vision/zendrik_legacy/ebs/KeyedSet.h"

#include <cstdlib>

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/CollectionTemplates.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

namespace {

// The value readers: the entry's object tested against the accepted classes
// in a fixed order.
[[noreturn]] void cannotConvert(const ebs_String& signatureA, const ebs_Object* objectA,
                                const char* typeA) {
  // An empty entry is named 'NULL' in the message, so conversion errors also report missing
  // objects.
  throw ert_Error("%s:\ncannot convert '%s' to %s", signatureA.cStr(),
                  objectA != nullptr ? objectA->pid().name() : "NULL", typeA);
}

// Rows of the value classes in the basic class table.
constexpr int32 kFloatObjRow = 25;
constexpr int32 kIntObjRow = 26;
constexpr int32 kStringObjRow = 27;
constexpr int32 kBoolObjRow = 29;
constexpr int32 kDoubleObjRow = 31;
constexpr int32 kInt64ObjRow = 37;

// A null object, meaning an empty entry, yields null here instead of failing, so every reader
// falls through to cannotConvert.
template <class T>
const T* as(const ebs_Object* objectA, int32 rowA) {
  return objectA != nullptr ? ebs_objectAs<T>(*objectA, ebs_classIdArrG[rowA]) : nullptr;
}

// The order of the tests decides which conversion applies. A string goes through atof, so text
// that is not a number gives 0 instead of an error.
template <class Signature>
double doubleOf(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_DoubleObj>(objectA, kDoubleObjRow)) return v->value();
  if (auto v = as<ebs_FloatObj>(objectA, kFloatObjRow)) return v->value();
  if (auto v = as<ebs_IntObj>(objectA, kIntObjRow)) return v->value();
  if (auto v = as<ebs_Int64Obj>(objectA, kInt64ObjRow)) return static_cast<double>(v->value());
  if (auto v = as<ebs_StringObj>(objectA, kStringObjRow)) return atof(v->value().cStr());
  cannotConvert(signatureA(), objectA, "double");
}

// A double is narrowed to float. Strings are parsed as a double and then narrowed.
template <class Signature>
float floatOf(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_FloatObj>(objectA, kFloatObjRow)) return v->value();
  if (auto v = as<ebs_DoubleObj>(objectA, kDoubleObjRow)) return static_cast<float>(v->value());
  if (auto v = as<ebs_IntObj>(objectA, kIntObjRow)) return static_cast<float>(v->value());
  if (auto v = as<ebs_Int64Obj>(objectA, kInt64ObjRow)) return static_cast<float>(v->value());
  if (auto v = as<ebs_StringObj>(objectA, kStringObjRow)) {
    return static_cast<float>(atof(v->value().cStr()));
  }
  cannotConvert(signatureA(), objectA, "float");
}

// Only boolean and integer objects convert to bool: any nonzero integer is true. Floats and
// strings are refused.
template <class Signature>
bool boolOf(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_BoolObj>(objectA, kBoolObjRow)) return v->value();
  if (auto v = as<ebs_Int64Obj>(objectA, kInt64ObjRow)) return v->value() != 0;
  if (auto v = as<ebs_IntObj>(objectA, kIntObjRow)) return v->value() != 0;
  cannotConvert(signatureA(), objectA, "bool");
}

// Floating values are truncated through ebs_truncToInt64. Unlike int32Of, this reader refuses
// strings.
template <class Signature>
int64 int64Of(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_Int64Obj>(objectA, kInt64ObjRow)) return v->value();
  if (auto v = as<ebs_IntObj>(objectA, kIntObjRow)) return v->value();
  if (auto v = as<ebs_FloatObj>(objectA, kFloatObjRow)) return ebs_truncToInt64(v->value());
  if (auto v = as<ebs_DoubleObj>(objectA, kDoubleObjRow)) return ebs_truncToInt64(v->value());
  cannotConvert(signatureA(), objectA, "int64");
}

// An int64 is narrowed by a plain cast. Strings are parsed by strtol in base 10, which ignores
// trailing text, so '12ab' gives 12.
template <class Signature>
int32 int32Of(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_IntObj>(objectA, kIntObjRow)) return v->value();
  if (auto v = as<ebs_Int64Obj>(objectA, kInt64ObjRow)) return static_cast<int32>(v->value());
  if (auto v = as<ebs_FloatObj>(objectA, kFloatObjRow)) return ebs_truncToInt32(v->value());
  if (auto v = as<ebs_DoubleObj>(objectA, kDoubleObjRow)) return ebs_truncToInt32(v->value());
  if (auto v = as<ebs_StringObj>(objectA, kStringObjRow)) {
    return static_cast<int32>(strtol(v->value().cStr(), nullptr, 10));
  }
  cannotConvert(signatureA(), objectA, "int32");
}

// Returns a reference into the object held by the set, valid only while that entry keeps its
// object.
template <class Signature>
const ebs_String& stringOf(const ebs_Object* objectA, Signature signatureA) {
  if (auto v = as<ebs_StringObj>(objectA, kStringObjRow)) return v->value();
  cannotConvert(signatureA(), objectA, "const ebs_String&");
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

ebs_String ebs_Int64Keys::text(int64 keyA) { return ebs_sprintf("%lli", keyA); }

ebs_String ebs_Int64Keys::shown(int64 keyA) { return text(keyA); }

ebs_String ebs_Int64Keys::identifierText(int64 keyA) {
  return ebs_sprintf("%i", static_cast<int32>(keyA));
}

// The opening quote has already been taken by readInterpreted; this reads the number and requires
// the closing quote.
void ebs_Int64Keys::readIdentifier(esm_InStream& inA, int64& keyA) {
  inA.read(keyA);
  inA.check("'");
}

// Each stored key gets its own string pointer, so a key in the set never refers to the caller's
// string.
ebs_StringPtr ebs_StringKeys::element(const ebs_String& keyA) {
  ebs_StringPtr element;
  *element = keyA;
  return element;
}

ebs_String ebs_StringKeys::shown(const ebs_String& keyA) {
  return ebs_sprintf("'%s'", keyA.cStr());
}

// A key containing a double quote is refused here, and append raises ert_Error for it.
bool ebs_StringKeys::validKey(const ebs_String& keyA) {
  for (int32 i = 0; i < keyA.length(); ++i) {
    if (keyA[i] == '"') return false;
  }
  return true;
}

void ebs_StringKeys::readKey(esm_InStream& inA, ebs_String& keyA) {
  keyA.readBlock(inA);
  keyA = ebs_String(keyA.cStr());
}

// Collects characters up to the closing quote, which is consumed, or up to the end of the input.
void ebs_StringKeys::readIdentifier(esm_InStream& inA, ebs_String& keyA) {
  keyA = "";
  while (!inA.take("'") && !inA._eof()) keyA += static_cast<char>(inA.get());
  keyA = ebs_String(keyA.cStr());
}

// ---------------------------------------------------------------------------
// ebs_TmplKeyedSet

template <class Keys>
ebs_String ebs_TmplKeyedSet<Keys>::signature(const char* resultA, const char* functionA,
                                             bool indexedA, bool constA) {
  return ebs_sprintf("%s %s::%s( %s )%s", resultA, Keys::CLASS_NAME, functionA,
                     indexedA ? "int32 indexA" : Keys::PARAM, constA ? " const" : "");
}

template <class Keys>
const typename ebs_TmplKeyedSet<Keys>::Key& ebs_TmplKeyedSet<Keys>::key(int32 indexA) const {
  // Positions are checked against the key count, so an index outside the set raises an error
  // instead of reading past the array.
  ebs_checkPosition(indexA, keysE.size(), "const Key& ebs_TmplKeyedSet::key( int32 indexA ) const");
  return Keys::key(keysE[indexA]);
}

template <class Keys>
int32 ebs_TmplKeyedSet<Keys>::index(KeyArg keyA) const {
  int32 at = indexIn(0, blockSizeE, keyA);
  return at >= 0 ? at : indexIn(blockSizeE, keysE.size(), keyA);
}

template <class Keys>
int32 ebs_TmplKeyedSet<Keys>::indexIn(int32 loA, int32 hiA, KeyArg keyA) const {
  while (loA < hiA) {
    int32 mid = loA + (hiA - loA) / 2;
    if (Keys::less(Keys::key(keysE[mid]), keyA)) {
      loA = mid + 1;
    } else if (Keys::less(keyA, Keys::key(keysE[mid]))) {
      hiA = mid;
    } else {
      return mid;
    }
  }
  return -1;
}

template <class Keys>
const ebs_ObjectRef& ebs_TmplKeyedSet<Keys>::objectRef(KeyArg keyA) const {
  int32 at = index(keyA);
  if (at < 0) {
    throw ert_Error("%s:\n'%s' is not contained",
                    signature("const ebs_ObjectRef&", "objectRef", false, true).cStr(),
                    Keys::text(keyA).cStr());
  }
  return (*this)[at];
}

template <class Keys>
ebs_ObjectRef& ebs_TmplKeyedSet<Keys>::objectRef(KeyArg keyA) {
  int32 at = index(keyA);
  if (at < 0) {
    throw ert_Error("%s:\n'%s' is not contained",
                    signature("ebs_ObjectRef&", "objectRef", false, false).cStr(),
                    Keys::text(keyA).cStr());
  }
  return (*this)[at];
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::swapEntries(int32 aA, int32 bA) {
  Keys::swap(keysE[aA], keysE[bA]);
  (*this)[aA].swap((*this)[bA]);
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::append(KeyArg keyA) {
  // The key is validated and its element built before anything grows. A failure here leaves the
  // key and object arrays at one size.
  if (!Keys::validKey(keyA)) {
    throw ert_Error("%s:\nstringA contains '\"'",
                    signature("ebs_ObjectRef&", "set", false, false).cStr());
  }
  // What may fail comes first, so that the keys and the entries keep one
  // size.
  typename Keys::Element element = Keys::element(keyA);
  int32 count = size();
  // Room is doubled (0 to 1, 4 to 8) before the object array grows, so that the later resize to
  // count + 1 stays within the room already reserved.
  if (count == keysE.allocatedSize()) {
    keysE.size(count > 0 ? 2 * count : 1, true);
    keysE.size(count, false);
  }
  // The new entry starts without an object.
  add().free();
  keysE.size(count + 1, false);
  keysE[count] = element;
}

template <class Keys>
ebs_Object& ebs_TmplKeyedSet<Keys>::holdClass(ebs_ObjectRef& entryA, const ebs_ClassId& classIdA) {
  if (entryA.empty() || entryA.ptr()->pid().id() != classIdA.id()) {
    ebs_ObjectPtr created;
    created.create(classIdA);
    entryA.objectPtr(created);
  }
  return *entryA.ptr();
}

template <class Keys>
ebs_ObjectRef& ebs_TmplKeyedSet<Keys>::set(KeyArg keyA) {
  int32 at = index(keyA);
  if (at >= 0) return (*this)[at];
  append(keyA);
  for (int32 p = size() - 1;
       p > blockSizeE && !Keys::less(Keys::key(keysE[p - 1]), Keys::key(keysE[p])); --p) {
    swapEntries(p - 1, p);
  }
  // Once the tail holds the fill merge size in entries, it is merged into the block.
  if (size() - blockSizeE >= fillMergeSizeE) mergeBlocks();
  // The bubbling and the merge move the new entry, so it is looked up again instead of being taken
  // from the end.
  at = index(keyA);
  if (at < 0) {
    throw ert_Error("%s:\ninternal error - lookup failed",
                    signature("ebs_ObjectRef&", "set", false, false).cStr());
  }
  return (*this)[at];
}

template <class Keys>
ebs_Object& ebs_TmplKeyedSet<Keys>::set(KeyArg keyA, const ebs_ClassId& classIdA) {
  return holdClass(set(keyA), classIdA);
}

template <class Keys>
ebs_Object& ebs_TmplKeyedSet<Keys>::set(KeyArg keyA, const ebs_Object& objectA) {
  // The entry is first given an object of the same class, which then copies objectA through that
  // class's assignment.
  ebs_Object& held = set(keyA, objectA.pid());
  return held = objectA;
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::remove(KeyArg keyA) {
  int32 at = index(keyA);
  if (at < 0) return;
  int32 count = size();
  for (int32 i = at; i + 1 < count; ++i) {
    keysE[i] = keysE[i + 1];
    (*this)[i].objectPtr((*this)[i + 1].objectPtr());
  }
  (*this)[count - 1].free();
  keysE.size(count - 1, false);
  ebs_ObjectArr::size(count - 1, false);
  // A removed block entry shrinks the block, so the tail still starts right after it.
  if (at < blockSizeE) --blockSizeE;
}

template <class Keys>
const ebs_Object* ebs_TmplKeyedSet<Keys>::entryObject(int32 indexA) const {
  ebs_checkPosition(indexA, size(),
                    "const ebs_Object* ebs_TmplKeyedSet::entryObject( int32 indexA ) const");
  return (*this)[indexA].ptr();
}

// The key readers and the position readers, each naming itself in its
// conversion error.
#define EBS_KEYED_READER(Result, Name, IndexedName, Reader)                                      \
  template <class Keys>                                                                          \
  Result ebs_TmplKeyedSet<Keys>::Name(KeyArg keyA) const {                                       \
    return Reader(objectRef(keyA).ptr(), [] { return signature(#Result, #Name, false, true); }); \
  }                                                                                              \
  template <class Keys>                                                                          \
  Result ebs_TmplKeyedSet<Keys>::IndexedName(int32 indexA) const {                               \
    return Reader(entryObject(indexA),                                                           \
                  [] { return signature(#Result, #IndexedName, true, true); });                  \
  }

// Each line defines a keyed reader and a positional reader. The signature lambda runs only when a
// conversion fails, so the message is built only then.
EBS_KEYED_READER(double, toDouble, indexedToDouble, doubleOf)
EBS_KEYED_READER(float, toFloat, indexedToFloat, floatOf)
EBS_KEYED_READER(bool, toBool, indexedToBool, boolOf)
EBS_KEYED_READER(int64, toInt64, indexedToInt64, int64Of)
EBS_KEYED_READER(int32, toInt32, indexedToInt32, int32Of)

#undef EBS_KEYED_READER

template <class Keys>
const ebs_String& ebs_TmplKeyedSet<Keys>::toString(KeyArg keyA) const {
  return stringOf(objectRef(keyA).ptr(),
                  [] { return signature("const ebs_String&", "toString", false, true); });
}

template <class Keys>
const ebs_String& ebs_TmplKeyedSet<Keys>::indexedToString(int32 indexA) const {
  return stringOf(entryObject(indexA),
                  [] { return signature("const ebs_String&", "indexedToString", true, true); });
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::mergeBlocks() {
  int32 count = size();
  if (blockSizeE > count) {
    throw ert_Error("%s:\ninternal error blockSizeE > size()",
                    signature("void", "mergeBlocks", false, false).cStr());
  }
  if (blockSizeE == count) return;
  // With an empty block, the sorted tail already forms the whole order and simply becomes the
  // block.
  if (blockSizeE == 0) {
    blockSizeE = count;
    return;
  }
  // Only the tail is copied out. Writing from the highest position down fills slots whose previous
  // values are either already copied or already moved.
  int32 tail = count - blockSizeE;
  ert_TmplArr<typename Keys::Element> tailKeys;
  ert_TmplArr<ebs_ObjectPtr> tailObjects;
  tailKeys.size(tail, false);
  tailObjects.size(tail, false);
  for (int32 j = 0; j < tail; ++j) {
    tailKeys[j] = keysE[blockSizeE + j];
    tailObjects[j] = (*this)[blockSizeE + j].objectPtr();
  }
  int32 block = blockSizeE - 1;
  for (int32 j = tail - 1, position = count - 1; j >= 0; --position) {
    // Example: block [1, 5, 9] and tail [2, 4]. Positions 4 and 3 take 9 and 5 from the block,
    // position 2 takes 4, position 1 takes 2, and position 0 keeps 1.
    if (block >= 0 && Keys::less(Keys::key(tailKeys[j]), Keys::key(keysE[block]))) {
      keysE[position] = keysE[block];
      (*this)[position].objectPtr((*this)[block].objectPtr());
      --block;
    } else {
      keysE[position] = tailKeys[j];
      (*this)[position].objectPtr(tailObjects[j]);
      --j;
    }
  }
  blockSizeE = count;
}

template <class Keys>
ebs_TmplKeyedSet<Keys>::Fill::Fill(ebs_TmplKeyedSet& setA) : setE(setA), orderE(KeyAt{&setA.keysE}) {
  setE.free();
}

template <class Keys>
ebs_TmplKeyedSet<Keys>::Fill::~Fill() {
  int32 count = orderE.size();
  // The key order moves each entry at most once into key order, and the whole set then counts as
  // one sorted block.
  orderE.sort([this](int32 aA, int32 bA) { setE.swapEntries(aA, bA); });
  setE.blockSizeE = count;
}

template <class Keys>
ebs_ObjectRef& ebs_TmplKeyedSet<Keys>::Fill::set(KeyArg keyA) {
  // A key already filled returns its existing entry, so a later value for the same key replaces
  // the earlier one.
  int32 at = index(keyA);
  if (at >= 0) return setE[at];
  setE.append(keyA);
  // The order takes in the entry just appended at position size() - 1, whose key it has not seen
  // yet.
  orderE.add();
  return setE[orderE.size() - 1];
}

template <class Keys>
ebs_Object& ebs_TmplKeyedSet<Keys>::Fill::set(KeyArg keyA, const ebs_ClassId& classIdA) {
  return holdClass(set(keyA), classIdA);
}

template <class Keys>
ebs_Object& ebs_TmplKeyedSet<Keys>::Fill::set(KeyArg keyA, const ebs_Object& objectA) {
  ebs_Object& held = set(keyA, objectA.pid());
  return held = objectA;
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::checkConsistency() const {
  ebs_String function = ebs_sprintf("void %s::checkConsistency() const", Keys::CLASS_NAME);
  if (keysE.size() != size()) {
    throw ert_Error("%s:\nsize mismatch: %s.size() = %i, ebs_ObjectArr::size() = %i",
                    function.cStr(), Keys::ARRAY, keysE.size(), size());
  }
  for (int32 i = 0; i < size(); ++i) {
    if (Keys::null(keysE[i])) {
      throw ert_Error("%s:\nNULL pointer: %s[ %i ] = NULL", function.cStr(), Keys::ARRAY, i);
    }
  }
  for (int32 i = 1; i < size(); ++i) {
    // The first tail key may be less than the last block key, so that boundary is not compared.
    if (i == blockSizeE) continue;
    if (Keys::less(Keys::key(keysE[i - 1]), Keys::key(keysE[i]))) continue;
    throw ert_Error("%s:\norder error: %s[ %i ] = %s, %s[ %i ] = %s", function.cStr(),
                    Keys::ELEMENT, i, Keys::text(Keys::key(keysE[i])).cStr(), Keys::ELEMENT, i - 1,
                    Keys::text(Keys::key(keysE[i - 1])).cStr());
  }
}

template <class Keys>
bool ebs_TmplKeyedSet<Keys>::operator==(const ebs_Object& objectA) const {
  const ebs_TmplKeyedSet* other = ebs_objectAs<ebs_TmplKeyedSet>(objectA, pid());
  if (other == nullptr || other->size() != size()) return false;
  for (int32 i = 0; i < other->size(); ++i) {
    int32 at = index(Keys::key(other->keysE[i]));
    if (at < 0 || !((*this)[at] == (*other)[i])) return false;
  }
  return true;
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::free() {
  ebs_ObjectArr::free();
  // Keys and block size are reset together with the objects, so the parallel arrays keep one size.
  keysE.size(0, false);
  blockSizeE = 0;
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::assign(const ebs_TmplKeyedSet& setA) {
  if (&setA == this) return;
  ebs_ObjectArr::operator=(static_cast<const ebs_ObjectArr&>(setA));
  fillMergeSizeE = setA.fillMergeSizeE;
  blockSizeE = setA.blockSizeE;
  keysE.size(setA.keysE.size(), false);
  for (int32 i = 0; i < setA.keysE.size(); ++i) keysE[i] = Keys::element(Keys::key(setA.keysE[i]));
  mergeBlocks();
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::referTo(const ebs_TmplKeyedSet& setA) {
  if (&setA == this) return;
  free();
  ebs_ObjectArr::copy(setA, ebs_SHARE);
  blockSizeE = setA.blockSizeE;
  keysE.size(setA.keysE.size(), false);
  for (int32 i = 0; i < setA.keysE.size(); ++i) keysE[i] = Keys::element(Keys::key(setA.keysE[i]));
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::insertAll(const ebs_TmplKeyedSet& setA) {
  mergeBlocks();
  if (&setA == this) return;
  for (int32 i = 0; i < setA.size(); ++i) set(Keys::key(setA.keysE[i])) = setA[i];
}

template <class Keys>
template <class KeyList>
void ebs_TmplKeyedSet<Keys>::intersect(const ebs_TmplKeyedSet& setA, const KeyList& keysA) {
  // The source is copied first when it is this set, because free() would otherwise empty it before
  // it is read.
  if (&setA == this) {
    ebs_TmplKeyedSet copy;
    copy.assign(setA);
    intersect(copy, keysA);
    return;
  }
  free();
  // Keys of keysA that setA lacks are skipped. The result holds copies of the matching entries in
  // key order.
  for (int32 i = 0; i < keysA.size(); ++i) {
    int32 at = setA.index(keysA[i]);
    if (at >= 0) set(keysA[i]) = setA[at];
  }
}

template <class Keys>
esm_OutStream& ebs_TmplKeyedSet<Keys>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  // The binary form holds the fill merge size, the block size and the count, then key and object
  // pairs in stored order.
  if (!outA.ascii()) {
    outA.write(fillMergeSizeE);
    outA.write(blockSizeE);
    outA.write(size());
    for (int32 i = 0; i < size(); ++i) {
      Keys::writeKey(outA, Keys::key(keysE[i]));
      (*this)[i].write(outA);
    }
    return outA;
  }
  outA.write("fill merge size = ");
  outA.write(fillMergeSizeE);
  outA.write("\nblock size =    ");
  outA.write(blockSizeE);
  outA.write("\nsize =          ");
  outA.write(size());
  outA.write('\n');
  // Each text line reads 'key = object', with 'NULL' marking an entry without an object.
  for (int32 i = 0; i < size(); ++i) {
    Keys::writeKey(outA, Keys::key(keysE[i]));
    outA.write(" = ");
    if ((*this)[i].empty()) {
      outA.write("NULL");
    } else {
      (*this)[i].ptr()->write(outA);
    }
    outA.write('\n');
  }
  return outA;
}

template <class Keys>
esm_InStream& ebs_TmplKeyedSet<Keys>::read(esm_InStream& inA) {
  ebs_ReadScope scope;  // what the elements build counts as one read
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  // The binary form is always written. The text form is written only when a 'block size =' line
  // follows, and otherwise it is the free form.
  bool written = !inA.ascii();
  if (inA.ascii()) {
    if (inA.take("fill merge size =")) inA.read(fillMergeSizeE);
    written = inA.take("block size =");
  }
  if (written) {
    int32 block = 0;
    int32 count = 0;
    if (!inA.ascii()) inA.read(fillMergeSizeE);
    inA.read(block);
    if (inA.ascii()) inA.check("size =");
    inA.read(count);
    // The count and the block are checked against the data before anything
    // is sized.
    esm_checkArrSize(inA, count, inA.ascii() ? 1 : Keys::MIN_BINARY_KEY + kMinBinaryReference);
    if (block < 0 || block > count) {
      inA.parseError(
          "esm_InStream& %s::read( esm_InStream& inA ): block size %i is outside [0, %i]",
          Keys::CLASS_NAME, block, count);
    }
    free();
    keysE.size(count, false);
    ebs_ObjectArr::size(count, false);
    blockSizeE = block;
    // Every key is checked against what has already been read before it is stored, so a bad stream
    // fails at the first bad key.
    for (int32 i = 0; i < count; ++i) {
      Key key;
      Keys::readKey(inA, key);
      checkReadKey(inA, i, key);
      keysE[i] = Keys::element(key);
      if (inA.ascii()) inA.check("=");
      (*this)[i].read(inA);
    }
  } else {
    // Keys come in any order, and a fill merge size of 1 would merge the
    // block at every one of them.
    Fill fill(*this);
    // 'interpret' makes values read as literals and references, and it requires the braced form.
    bool interpret = inA.take("interpret");
    if (inA.take("{")) {
      while (!inA.take("}")) readFreeEntry(inA, fill, interpret);
    } else if (interpret) {
      inA.parseError("Interpretable content must be enclosed in brackets '{ ... }'");
    } else {
      while (!inA.take("end_of_list")) readFreeEntry(inA, fill, false);
    }
  }
  // This folds in the tail of the written form. After Fill the whole set is one block, so nothing
  // is left to merge.
  mergeBlocks();
  return inA;
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::checkReadKey(esm_InStream& inA, int32 positionA, KeyArg keyA) const {
  // Each key ascends from the one before it in its part, the block or the
  // tail, and a key of the tail is not in the block: the merge then keeps
  // every key once and in order.
  int32 first = positionA >= blockSizeE ? indexIn(0, blockSizeE, keyA) : -1;
  // The first key of each part has nothing before it in that part. Example: a tail of [4, 3] fails
  // because 3 is less than 4.
  if (first < 0 && positionA > 0 && positionA != blockSizeE) {
    const Key& before = Keys::key(keysE[positionA - 1]);
    if (Keys::less(keyA, before)) {
      inA.parseError(
          "esm_InStream& %s::read( esm_InStream& inA ): the keys are out of order: %s (entry %i) "
          "comes before %s (entry %i)",
          Keys::CLASS_NAME, Keys::shown(before).cStr(), positionA - 1, Keys::shown(keyA).cStr(),
          positionA);
    }
    // A key equal to the one before it is a duplicate of that entry.
    if (!Keys::less(before, keyA)) first = positionA - 1;
  }
  if (first >= 0) {
    inA.parseError(
        "esm_InStream& %s::read( esm_InStream& inA ): the key %s comes twice (entries %i and %i)",
        Keys::CLASS_NAME, Keys::shown(keyA).cStr(), first, positionA);
  }
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::readFreeEntry(esm_InStream& inA, Fill& fillA, bool interpretA) {
  Key key;
  Keys::readKey(inA, key);
  inA.check("=");
  // Without interpretation the value is read as an object into the key's entry.
  if (interpretA) {
    readInterpreted(inA, fillA, key);
  } else {
    fillA.set(key).read(inA);
  }
}

template <class Keys>
void ebs_TmplKeyedSet<Keys>::readInterpreted(esm_InStream& inA, Fill& fillA, KeyArg keyA) {
  esm_cws(inA);
  char next = inA._eof() ? 0 : static_cast<char>(inA._peek());
  if (next == '"') {
    ebs_StringObj text;
    ebs_String value;
    value.readBlock(inA);
    text.value(value);
    fillA.set(keyA) = text;
  } else if (next == '+' || next == '-' || next == '.' || (next >= '0' && next <= '9')) {
    double value = 0;
    inA.read(value);
    fillA.set(keyA) = ebs_DoubleObj(value);
  } else if (next == '\'') {
    inA.take("'");
    Key identifier;
    Keys::readIdentifier(inA, identifier);
    int32 at = fillA.index(identifier);
    // A referenced identifier must name an earlier entry that holds an object; referring forward
    // is a parse error.
    if (at < 0 || (*this)[at].empty()) {
      inA.parseError("Identifier '%s' was not defined.", Keys::identifierText(identifier).cStr());
    }
    // The object is held by its own pointer, so it stays reachable while set appends the new
    // entry.
    ebs_ObjectPtr referenced = (*this)[at].objectPtr();
    fillA.set(keyA, referenced->pid()) = *referenced;
  } else if (next == '\\') {
    inA.take("\\");
    fillA.set(keyA).read(inA);
  } else if ((next == 'f' && inA.take("false")) || (next == 't' && inA.take("true"))) {
    fillA.set(keyA, ebs_BoolObj(next == 't'));
  } else if (next == '{') {
    inA.take("{");
    ebs_ObjectList list;
    for (;;) {
      esm_cws(inA);
      // End of input also closes the list without an error, and commas between the elements are
      // optional.
      if (inA._eof() || inA.take("}")) break;
      list.ebs_ObjectList::Elements::add().read(inA);
      inA.take(",");
    }
    fillA.set(keyA) = list;
  } else {
    fillA.set(keyA).read(inA);
  }
}

// These explicit instantiations compile the template members here for the two key kinds.
template class ebs_TmplKeyedSet<ebs_Int64Keys>;
template class ebs_TmplKeyedSet<ebs_StringKeys>;

// ---------------------------------------------------------------------------
// ebs_ObjectISet and ebs_ObjectSSet

ebs_ObjectISet::ebs_ObjectISet(const ebs_ObjectISet& setA)
    : ert_RefCounter(), ebs_TmplKeyedSet<ebs_Int64Keys>() {
  *this = setA;
}

ebs_ObjectISet& ebs_ObjectISet::operator=(const ebs_ObjectISet& setA) {
  assign(setA);
  return *this;
}

ebs_Object& ebs_ObjectISet::operator=(const ebs_Object& objectA) {
  // Besides another integer-keyed set, an id set is accepted. Its entries are added to the current
  // content without clearing it first.
  if (const ebs_ObjectISet* set = ebs_objectAs<ebs_ObjectISet>(objectA, ebs_classIdArrG[41])) {
    return *this = *set;
  }
  if (const ebs_ObjectSet* ids = ebs_objectAs<ebs_ObjectSet>(objectA, ebs_classIdArrG[32])) {
    for (int32 i = 0; i < ids->size(); ++i) set(ids->ids()[i]) = ids->indexedObjectRef(i);
    return *this;
  }
  ebs_refuseConversion("ebs_Object& ebs_ObjectISet::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

const ebs_ClassId& ebs_ObjectISet::pid() const { return ebs_classIdArrG[41]; }

// The entry holds an integer object after this; an entry of another class is replaced.
ebs_Object& ebs_ObjectISet::setInt32(int64 keyA, int32 valueA) {
  return set(keyA, ebs_IntObj(valueA));
}

ebs_ObjectISet& ebs_ObjectISet::reference(const ebs_ObjectISet& setA) {
  referTo(setA);
  return *this;
}

ebs_ObjectISet& ebs_ObjectISet::insertSet(const ebs_ObjectISet& setA) {
  insertAll(setA);
  return *this;
}

void ebs_ObjectISet::intersection(const ebs_ObjectISet& setA, const ebs_Int64Arr& keysA) {
  intersect(setA, keysA);
}

ebs_ObjectSSet::ebs_ObjectSSet(const ebs_ObjectSSet& setA)
    : ert_RefCounter(), ebs_TmplKeyedSet<ebs_StringKeys>() {
  *this = setA;
}

ebs_ObjectSSet& ebs_ObjectSSet::operator=(const ebs_ObjectSSet& setA) {
  assign(setA);
  return *this;
}

ebs_Object& ebs_ObjectSSet::operator=(const ebs_Object& objectA) {
  // Only string-keyed sets, or classes derived from them, are accepted; other classes raise an
  // error.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[39],
                      "ebs_Object& ebs_ObjectSSet::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ebs_ObjectSSet::pid() const { return ebs_classIdArrG[39]; }

// The entry holds a float object after this; an entry of another class is replaced.
ebs_Object& ebs_ObjectSSet::setFloat(const ebs_String& keyA, float valueA) {
  return set(keyA, ebs_FloatObj(valueA));
}

ebs_ObjectSSet& ebs_ObjectSSet::reference(const ebs_ObjectSSet& setA) {
  referTo(setA);
  return *this;
}

ebs_ObjectSSet& ebs_ObjectSSet::insertSet(const ebs_ObjectSSet& setA) {
  insertAll(setA);
  return *this;
}

void ebs_ObjectSSet::intersection(const ebs_ObjectSSet& setA, const ebs_StringList& keysA) {
  intersect(setA, keysA);
}
