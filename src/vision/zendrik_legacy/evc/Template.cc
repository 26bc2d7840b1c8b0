/*
 * Validates and compares cue templates held as flat uint32 arrays without building cue objects.
 * The similarity and counting walks recurse through cue-array templates via forEachElement, which
 * bounds each element by the words left in its parent before anything reads it. Every recursive
 * step passes a depth that checkNesting caps. evc_reconstructCue is the one path that builds an
 * object: it checks the size and class id, then imports the array into a cue held by the caller's
 * reference.
 */
#include "vision/zendrik_legacy/evc/Template.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"

namespace {

constexpr const char* kSim =
    "float evc_sim( const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA )";
constexpr const char* kReconstruct =
    "evc_Cue& evc_reconstructCue( ebs_ObjectRef& refA, const uint32* arrA, int32 arrSizeA )";
// 262143 bytes, the largest size word evc_consistent and the void* evc_sim accept.
constexpr uint32 kMaxTemplateBytes = 0x3FFFF;

[[noreturn]] void refuseCorrupt(const char* functionA) {
  throw ert_Error("%s:\nCorrupt data", functionA);
}

void checkNesting(int32 depthA, const char* functionA) {
  if (depthA > evc_MAX_TEMPLATE_NESTING) {
    throw ert_Error("%s:\nCorrupt data (templates nested more than %i levels deep)", functionA,
                    evc_MAX_TEMPLATE_NESTING);
  }
}

// Calls elementA(element, remaining words) for every element of the
// cue-array template arrA of sizeA words, stepping by each element's own
// size word. Refuses an array too short for its header or its count and an
// element smaller than 4 words or larger than what remains.
template <class Element>
void forEachElement(const uint32* arrA, int32 sizeA, const char* functionA, Element elementA) {
  if (sizeA < kArrHeaderWords) refuseCorrupt(functionA);
  int32 count = static_cast<int32>(arrA[2]);
  if (count <= 0) return;
  int32 remaining = sizeA - kArrHeaderWords;
  // Each element takes at least a header's worth of words, so no more elements than that can fit:
  // with a 4-word header and sizeA 20, remaining is 16 and a count above 4 is refused before any
  // element is read.
  if (count > remaining / kArrHeaderWords) refuseCorrupt(functionA);
  const uint32* element = arrA + kArrHeaderWords;
  for (int32 k = 0; k < count; ++k) {
    if (remaining < kArrHeaderWords) refuseCorrupt(functionA);
    int32 words = static_cast<int32>(element[0] / 4);
    if (words < kArrHeaderWords || words > remaining) refuseCorrupt(functionA);
    // The element is bounded by all words still left in its parent rather than by its own size
    // word; the recursive call then checks its contents against that bound.
    elementA(element, remaining);
    element += words;
    remaining -= words;
  }
}

[[noreturn]] void refuseFormat() {
  throw ert_Error(
      "%s:\nCannot compare cues (unsupported format)\nPlease check if you loaded the correct "
      "relator module for this cue type\n",
      kSim);
}

float simAt(const uint32* arr1A, int32 size1A, const uint32* arr2A, int32 size2A, int32 depthA) {
  checkNesting(depthA, kSim);
  if (arr1A == nullptr || arr2A == nullptr || size1A < 2 || size2A < 2) refuseCorrupt(kSim);
  // Starting at 0 means an empty array, or elements that all score negative, give 0.
  float best = 0.0f;
  if (arr1A[1] == evc_COMPACT_CUE_ID) {
    if (arr2A[1] == evc_COMPACT_CUE_ID) {
      // Only a compact pair is scored directly; every other pairing recurses until both sides are
      // compact.
      return evc_CompactCueRelator::sim(arr1A, size1A, arr2A, size2A, evc_SM_STD_FERMI_SIM);
    }
    if (arr2A[1] != evc_CUE_ARR_ID) refuseFormat();
    // Compact against array: the compact cue is compared with each element of the second array.
    forEachElement(arr2A, size2A, kSim, [&](const uint32* elementA, int32 remainingA) {
      float sim = simAt(arr1A, size1A, elementA, remainingA, depthA + 1);
      if (sim > best) best = sim;
    });
    return best;
  }
  if (arr1A[1] != evc_CUE_ARR_ID) refuseFormat();
  // Array on the left: each element is compared with the whole right template, which may itself be
  // an array and so recurse again.
  forEachElement(arr1A, size1A, kSim, [&](const uint32* elementA, int32 remainingA) {
    float sim = simAt(elementA, remainingA, arr2A, size2A, depthA + 1);
    if (sim > best) best = sim;
  });
  return best;
}

int32 countAt(const uint32* arrA, int32 sizeA, int32 depthA) {
  checkNesting(depthA, kSim);
  if (arrA == nullptr || sizeA < 2) refuseCorrupt(kSim);
  // A compact cue counts as one, so the total is the number of compact leaves at any depth.
  if (arrA[1] == evc_COMPACT_CUE_ID) return 1;
  if (arrA[1] != evc_CUE_ARR_ID) throw ert_Error("%s:\n(unsupported format)", kSim);
  int32 count = 0;
  forEachElement(arrA, sizeA, kSim, [&](const uint32* elementA, int32 remainingA) {
    count += countAt(elementA, remainingA, depthA + 1);
  });
  return count;
}

}  // namespace

uint32 evc_wordSum(const uint32* arrA, int32 sizeA) {
  uint32 sum = 0;
  // Unsigned addition wraps, so the sum is taken modulo 2^32; a sizeA of zero or less gives 0.
  for (int32 i = 0; i < sizeA; ++i) sum += arrA[i];
  return sum;
}

bool evc_consistent(const void* templatePtrA) {
  if (templatePtrA == nullptr) return false;
  const uint32* words = static_cast<const uint32*>(templatePtrA);
  uint32 size = words[0];
  // A size word below 4 leaves no words to sum; a size that is not a multiple of 4 drops its
  // trailing bytes, because size / 4 truncates.
  if (size < 4 || size > kMaxTemplateBytes) return false;
  return evc_wordSum(words, static_cast<int32>(size / 4)) == 0xFFFFFFFFu;
}

float evc_sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA) {
  return simAt(arr1A, arr1SizeA, arr2A, arr2SizeA, 0);
}

float evc_sim(const void* template1A, const void* template2A) {
  const uint32* t1 = static_cast<const uint32*>(template1A);
  const uint32* t2 = static_cast<const uint32*>(template2A);
  // A size word beyond the largest template is no size to trust.
  if (t1 == nullptr || t2 == nullptr || t1[0] > kMaxTemplateBytes || t2[0] > kMaxTemplateBytes) {
    refuseCorrupt(kSim);
  }
  return evc_sim(t1, static_cast<int32>(t1[0] / 4), t2, static_cast<int32>(t2[0] / 4));
}

int32 evc_countCues(const uint32* arrA, int32 arrSizeA) { return countAt(arrA, arrSizeA, 0); }

evc_Cue& evc_reconstructCue(ebs_ObjectRef& refA, const uint32* arrA, int32 arrSizeA) {
  // The template's own size word must fit within arrSizeA; casting to int64 makes the comparison
  // signed instead of converting arrSizeA to unsigned.
  if (arrA == nullptr || arrSizeA < 2 || arrSizeA < static_cast<int64>(arrA[0] / 4)) {
    throw ert_Error("%s:\nsize mismatch - template is corrupt", kReconstruct);
  }
  uint32 classId = arrA[1];
  if (!ebs_validClassId(classId)) {
    throw ert_Error("%s:\ninvalid class id - template is corrupt", kReconstruct);
  }
  const ebs_ClassId& row = ebs_classId(classId);
  if (!row.is(evc_classIdArrG[1])) {
    throw ert_Error("%s:\ninvalid template object (%s) - template is corrupt", kReconstruct,
                    row.name());
  }
  // An object already held whose class id matches is reused; otherwise a new object of the
  // template's class is created, and refA takes it over through the adopting pointer.
  if (refA.empty() || refA.ptr()->pid().id() != classId) {
    ebs_ObjectPtr object;
    object.adopt(row.create());
    refA.objectPtr(object);
  }
  // The registry check alone does not prove the object is an evc_Cue, so the cast result is
  // checked before importArr.
  evc_Cue* cue = dynamic_cast<evc_Cue*>(refA.ptr());
  if (cue == nullptr) {
    throw ert_Error("%s:\ninvalid template object (%s) - template is corrupt", kReconstruct,
                    row.name());
  }
  cue->importArr(arrA, arrSizeA);
  return *cue;
}

bool evc_checkTemplate(const void* templatePtrA, ebs_String* reportPtrA) {
  if (templatePtrA == nullptr) {
    if (reportPtrA != nullptr) *reportPtrA = "Template pointer is NULL\n";
    return false;
  }
  uint32 size = *static_cast<const uint32*>(templatePtrA);
  // This range is narrower than evc_consistent's, and it is checked first so the report tells a
  // bad size apart from a bad checksum.
  if (size < 512 || size > 131075) {
    if (reportPtrA != nullptr) {
      *reportPtrA = "Suspect corruption: Template header contains incorrect size value.\n";
    }
    return false;
  }
  if (!evc_consistent(templatePtrA)) {
    if (reportPtrA != nullptr) *reportPtrA = "Suspect corruption: Checksum test failed\n";
    return false;
  }
  return true;
}
