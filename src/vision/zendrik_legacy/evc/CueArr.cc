/*
 * Keeps a set of cues in an object array, one cue per reference, and moves it between three forms:
 * assignment, the stream record, and a flat template of 32-bit words. Export first sums the
 * element sizes through exportArrSize, writes a four-word header, then lets each cue write its own
 * template right after the previous one. Import reads the same layout back and checks every bound
 * against the caller's capacity. It creates each element from the class id in its template and
 * hands the rest of the words to that cue. Nested cue arrays recurse through importArr, and a
 * per-thread depth guard limits how deep that goes.
 */
#include "vision/zendrik_legacy/evc/CueArr.h"

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace {

// The class row of evc_CueArr itself; pid(), the converting assignment and the id check on import
// all use it.
const ebs_ClassId& arrRow() { return evc_classIdArrG[7]; }

// Function names that prefix the export and import errors.
constexpr const char* kArrExport =
    "int32 evc_CueArr::exportArr( uint32* arrA, int32 arrSizeA ) const";
constexpr const char* kArrImport =
    "int32 evc_CueArr::importArr( const uint32* arrA, int32 arrSizeA )";

// How deep cue-array templates are being imported on this thread.
thread_local int32 importDepthG = 0;

// Scoped guard that counts nested importArr calls on this thread. The constructor throws before
// incrementing, so a refused level leaves the count unchanged, and each accepted level is undone
// when the guard goes out of scope, even on an exception.
class ImportDepth {
 public:
  ImportDepth() {
    if (importDepthG >= evc_MAX_TEMPLATE_NESTING) {
      throw ert_Error("%s:\nData Corrupt (templates nested more than %i levels deep)\n", kArrImport,
                      evc_MAX_TEMPLATE_NESTING);
    }
    ++importDepthG;
  }
  ImportDepth(const ImportDepth&) = delete;
  ImportDepth& operator=(const ImportDepth&) = delete;
  ~ImportDepth() { --importDepthG; }
};

}  // namespace

// The collection base is copy-constructed first; the array is then taken over by the typed
// assignment below.
evc_CueArr::evc_CueArr(const evc_CueArr& arrA) : ert_RefCounter(), evc_CueCollection(arrA) {
  *this = arrA;
}

// Goes through the converting assignment, so an object of another class is refused.
evc_CueArr::evc_CueArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& evc_CueArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, arrRow(),
                      "ebs_Object& evc_CueArr::operator=( const ebs_Object& objectA ) ");
}

// Cue and collection assignment both route to the ebs_Object overload, so all three share one
// class check.
evc_Cue& evc_CueArr::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

evc_CueCollection& evc_CueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

// The guard keeps self-assignment from touching the array.
evc_CueArr& evc_CueArr::operator=(const evc_CueArr& arrA) {
  if (this != &arrA) arrE = arrA.arrE;
  return *this;
}

const ebs_ClassId& evc_CueArr::pid() const { return arrRow(); }

esm_OutStream& evc_CueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  arrE.write(outA);
  return outA;
}

// After the array record, every reference is checked: a null one or one whose object is not of the
// cue class is reported as a parse error with its index.
esm_InStream& evc_CueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  arrE.read(inA);
  for (int32 i = 0; i < arrE.size(); ++i) {
    const ebs_Object* object = arrE[i].ptr();
    if (object == nullptr || ebs_objectAs<evc_Cue>(*object, cueRow()) == nullptr) {
      inA.parseError("esm_InStream& evc_CueArr::read( esm_InStream& inA ): element %i holds "
                     "no cue",
                     i);
    }
  }
  return inA;
}

void evc_CueArr::collectivate() { arrE.collectivate(); }

void evc_CueArr::free() { arrE.free(); }

// Throws with the element's class name when the reference holds something other than a cue.
const evc_Cue& evc_CueArr::cue(int32 indexA) const {
  const evc_Cue* cue = ebs_objectAs<evc_Cue>(arrE.object(indexA), cueRow());
  if (cue == nullptr) {
    throw ert_Error("const evc_Cue& evc_CueArr::cue( int32 indexA ) const: element %i holds a "
                    "'%s', not a cue",
                    indexA, arrE.object(indexA).pid().name());
  }
  return *cue;
}

evc_CueArr& evc_CueArr::init(const ebs_ClassId& classIdA) {
  arrE.init(classIdA);
  return *this;
}

// Example: two cues of 10 words each give 4 + 20 = 24 words.
int32 evc_CueArr::exportArrSize() const {
  int32 words = kArrHeaderWords;
  for (int32 i = 0; i < size(); ++i) words += cue(i).exportArrSize();
  return words;
}

// The size is computed before anything is written, so a null or short buffer fails with nothing
// changed.
int32 evc_CueArr::exportArr(uint32* arrA, int32 arrSizeA) const {
  int32 words = exportArrSize();
  if (arrA == nullptr || words > arrSizeA) throw ert_Error("%s:\nbuffer too small", kArrExport);
  arrA[0] = static_cast<uint32>(4 * words);
  arrA[1] = evc_CUE_ARR_ID;
  arrA[2] = static_cast<uint32>(size());
  // Word 3 makes words 0, 1 and 3 sum to 0xFFFFFFFF modulo 2^32; the count in word 2 is not part
  // of that sum.
  arrA[3] = ~(arrA[0] + arrA[1]);
  int32 position = kArrHeaderWords;
  for (int32 i = 0; i < size(); ++i) {
    // Each cue writes at the running offset, is given the capacity left, and returns the words it
    // used.
    position += cue(i).exportArr(arrA + position, arrSizeA - position);
  }
  return words;
}

int32 evc_CueArr::importArr(const uint32* arrA, int32 arrSizeA) {
  ImportDepth depth;
  // Word 0 is read only after arrSizeA >= 1. Its byte size over 4 must fit the capacity; with 96
  // bytes that is 24 words. The int64 comparison keeps a large uint32 from wrapping.
  if (arrA == nullptr || arrSizeA < 1 || arrSizeA < static_cast<int64>(arrA[0] / 4)) {
    throw ert_Error("%s:\nBuffer too small\n", kArrImport);
  }
  int32 words = static_cast<int32>(arrA[0] / 4);
  // Two words are needed before word 1 is read as the class id, and four before word 2 is read.
  if (words < 2) throw ert_Error("%s:\nData Corrupt\n", kArrImport);
  if (arrA[1] != arrRow().id()) {
    throw ert_Error("%s:\nObject id mismatch (detected id is of object %s)\n", kArrImport,
                    ebs_validClassId(arrA[1]) ? ebs_classId(arrA[1]).name() : "unknown");
  }
  if (words < kArrHeaderWords) throw ert_Error("%s:\nData Corrupt\n", kArrImport);
  int32 count = static_cast<int32>(arrA[2]);
  // Each element template takes at least four words, which the loop enforces. So arrSizeA = 24
  // allows at most (24 - 4) / 4 = 5 elements, and the array is never sized beyond what the buffer
  // could hold.
  if (count < 0 || count > (arrSizeA - kArrHeaderWords) / kArrHeaderWords) {
    throw ert_Error("%s:\nData Corrupt\n", kArrImport);
  }
  arrE.size(count, false);
  int32 position = kArrHeaderWords;
  for (int32 i = 0; i < count; ++i) {
    int32 remaining = arrSizeA - position;
    const uint32* element = arrA + position;
    // An element needs four words left, a size between four words and what remains, and a
    // registered class id of the cue class or one derived from it.
    if (remaining < kArrHeaderWords || element[0] / 4 < static_cast<uint32>(kArrHeaderWords) ||
        element[0] / 4 > static_cast<uint32>(remaining) || !ebs_validClassId(element[1]) ||
        !ebs_classId(element[1]).is(cueRow())) {
      throw ert_Error("%s:\nData Corrupt\n", kArrImport);
    }
    ebs_ObjectPtr object;
    // The new object is created from the template's own class id, so derived cue classes come back
    // as themselves.
    object.adopt(ebs_classId(element[1]).create());
    evc_Cue* cue = dynamic_cast<evc_Cue*>(object.ptr());
    if (cue == nullptr) throw ert_Error("%s:\nData Corrupt\n", kArrImport);
    // The slot receives the object before the cue's importArr fills it in.
    arrE[i].objectPtr(object);
    // A nested evc_CueArr lands back in this function, where the depth guard counts it.
    int32 read = cue->importArr(element, remaining);
    // A count between 1 and the words remaining keeps the position moving forward and inside the
    // buffer.
    if (read < 1 || read > remaining) throw ert_Error("%s:\nData Corrupt\n", kArrImport);
    position += read;
  }
  // The return is the size from header word 0, not the position reached.
  return words;
}
