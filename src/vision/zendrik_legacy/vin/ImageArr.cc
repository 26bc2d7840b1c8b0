/*
 * Serialization, assignment and extreme values for the float and int8 map arrays, done once in
 * templates and used by both classes. Each class's members forward to these with its own class row
 * and function name. assignArr copies an array of the same class whole and fills from any object
 * collection otherwise. The text reader first gathers its references into an object list and then
 * fills the array through the same collection path, so a NULL entry becomes an empty map in both
 * cases. extremeOver folds one value per map into a single float.
 */
#include "vision/zendrik_legacy/vin/ImageArr.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// The smallest binary map record: class header, version, width and height.
constexpr int64 kMinBinaryMap = 18;

// Element i from the collection's object i; an empty entry empties it.
template <class Arr>
void assignFromCollection(Arr& arrA, const ebs_ObjectCollection& collectionA) {
  // The array takes the collection's count first, so every index below is in range; an empty entry
  // frees the map at that index instead of leaving its earlier contents.
  arrA.size(collectionA.size(), false);
  for (int32 i = 0; i < collectionA.size(); ++i) {
    ebs_ObjectPtr object = collectionA.objectPtr(i);
    if (object.null()) {
      arrA[i].free();
    } else {
      // Which classes a map accepts is decided by the element's own converting assignment, not
      // here.
      arrA[i] = static_cast<const ebs_Object&>(*object);
    }
  }
}

// operator=(const ebs_Object&) of the arrays: another array of the class,
// or any collection.
template <class Arr>
Arr& assignArr(Arr& arrA, const ebs_Object& objectA, const ebs_ClassId& rowA,
               const char* functionA) {
  // The array's own class, as recognised through rowA, is copied whole; otherwise only an object
  // collection is taken, and any other class is refused through ebs_refuseConversion with
  // functionA and both class ids.
  if (const Arr* arr = ebs_objectAs<Arr>(objectA, rowA)) return arrA = *arr;
  const ebs_ObjectCollection* collection = dynamic_cast<const ebs_ObjectCollection*>(&objectA);
  if (collection == nullptr) ebs_refuseConversion(functionA, objectA.pid(), arrA.pid());
  assignFromCollection(arrA, *collection);
  return arrA;
}

template <class Arr>
void writeArr(esm_OutStream& outA, const Arr& arrA) {
  // Class header and version come first in both forms. Binary then holds an int64 count and the
  // element records back to back; text wraps one record per line in a block.
  arrA.ebs_Object::write(outA);
  ebs_version(outA, arrA.pid(), vin_RECORD_VERSION, true);
  if (!outA.ascii()) {
    outA.write(static_cast<int64>(arrA.size()));
    for (int32 i = 0; i < arrA.size(); ++i) arrA[i].write(outA);
    return;
  }
  ebs_beginBlock(outA);
  for (int32 i = 0; i < arrA.size(); ++i) {
    arrA[i].write(outA);
    outA.write('\n');
  }
  ebs_endBlock(outA);
}

template <class Arr>
void readArr(esm_InStream& inA, Arr& arrA) {
  arrA.ebs_Object::read(inA);
  ebs_version(inA, arrA.pid(), vin_RECORD_VERSION, true);
  if (!inA.ascii()) {
    int64 count = 0;
    inA.read(count);
    // The int64 count must fit int32 before the cast: a count of 3000000000, or any negative one,
    // stops with the parse error instead of wrapping.
    if (count < 0 || count > 2147483647LL) {
      inA.parseError("%s::read( esm_InStream& inA ): invalid map count %lli", arrA.pid().name(),
                     count);
    }
    // kMinBinaryMap, the smallest record a map can have, goes along with the count; the callback
    // reads the elements of each index range it is handed.
    esm_readSizedArr(inA, arrA, static_cast<int32>(count), kMinBinaryMap,
                     [&](int32 firstA, int32 countA) {
                       for (int32 i = firstA; i < firstA + countA; ++i) arrA[i].read(inA);
                     });
    return;
  }
  // Text is read as references up to the closing brace and then assigned like a collection, so
  // complete objects, file names and NULL all end in the same element assignment.
  inA.check("{");
  ebs_ObjectList references;
  vin_readReferencesToBrace(inA, references);
  assignFromCollection(arrA, references);
}

// The smallest (Largest: largest) of valueA over the maps, 0 when there is
// none; with skipEmptyA maps without elements are passed over.
template <bool Largest, class Arr, class Value>
float extremeOver(const Arr& arrA, Value valueA, bool skipEmptyA = false) {
  // found makes the first map considered the start value, so no sentinel is needed; with no map
  // considered the result stays 0. Example: minima 2, -1, 5 give -1.
  bool found = false;
  float result = 0.0f;
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (skipEmptyA && arrA[i].size() == 0) continue;
    const float value = static_cast<float>(valueA(arrA[i]));
    if (!found || (Largest ? value > result : value < result)) result = value;
    found = true;
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_ImageArr

vin_ImageArr::vin_ImageArr(const vin_ImageArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<vin_Image>(arrA) {}

vin_ImageArr::vin_ImageArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_ImageArr::operator=(const ebs_Object& objectA) {
  return assignArr(*this, objectA, vin_imageArrRow(),
                   "ebs_Object& vin_ImageArr::operator=( const ebs_Object& objectA ) ");
}

bool vin_ImageArr::operator==(const ebs_Object& objectA) const {
  // Only the other object's class is tested; two arrays holding different maps compare equal.
  return objectA.pid().is(vin_imageArrRow());
}

const ebs_ClassId& vin_ImageArr::pid() const { return vin_imageArrRow(); }

esm_OutStream& vin_ImageArr::write(esm_OutStream& outA) const {
  writeArr(outA, *this);
  return outA;
}

esm_InStream& vin_ImageArr::read(esm_InStream& inA) {
  readArr(inA, *this);
  return inA;
}

void vin_ImageArr::free() { ert_TmplArr<vin_Image>::free(); }

vin_ImageArr& vin_ImageArr::operator=(const vin_ImageArr& arrA) {
  ert_TmplArr<vin_Image>::operator=(arrA);
  return *this;
}

// No maps are skipped here, so an empty float map still contributes whatever its own min()
// returns.
float vin_ImageArr::min() const {
  return extremeOver<false>(*this, [](const vin_Image& mapA) { return mapA.min(); });
}

float vin_ImageArr::max() const {
  return extremeOver<true>(*this, [](const vin_Image& mapA) { return mapA.max(); });
}

// Stops at the first map that reports a NaN.
bool vin_ImageArr::hasNan() const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].hasNan()) return true;
  }
  return false;
}

void vin_ImageArr::convertTo(vin_Int8ImageArr& arrA) const {
  // The count is set first; each int8 map is then built by its create from the float map at the
  // same index.
  arrA.size(size(), false);
  for (int32 i = 0; i < size(); ++i) arrA[i].create((*this)[i]);
}

// ---------------------------------------------------------------------------
// vin_Int8ImageArr

vin_Int8ImageArr::vin_Int8ImageArr(const vin_Int8ImageArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<vin_Int8Image>(arrA) {}

vin_Int8ImageArr::vin_Int8ImageArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_Int8ImageArr::operator=(const ebs_Object& objectA) {
  return assignArr(*this, objectA, vin_int8ImageArrRow(),
                   "ebs_Object& vin_Int8ImageArr::operator=( const ebs_Object& objectA ) ");
}

bool vin_Int8ImageArr::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vin_int8ImageArrRow());
}

const ebs_ClassId& vin_Int8ImageArr::pid() const { return vin_int8ImageArrRow(); }

esm_OutStream& vin_Int8ImageArr::write(esm_OutStream& outA) const {
  writeArr(outA, *this);
  return outA;
}

esm_InStream& vin_Int8ImageArr::read(esm_InStream& inA) {
  readArr(inA, *this);
  return inA;
}

void vin_Int8ImageArr::free() { ert_TmplArr<vin_Int8Image>::free(); }

vin_Int8ImageArr& vin_Int8ImageArr::operator=(const vin_Int8ImageArr& arrA) {
  ert_TmplArr<vin_Int8Image>::operator=(arrA);
  return *this;
}

float vin_Int8ImageArr::min() const {
  // true passes over maps without elements, so an empty int8 map cannot pull the result toward its
  // own min() value.
  return extremeOver<false>(*this, [](const vin_Int8Image& mapA) { return mapA.min(); }, true);
}

float vin_Int8ImageArr::max() const {
  return extremeOver<true>(*this, [](const vin_Int8Image& mapA) { return mapA.max(); }, true);
}
