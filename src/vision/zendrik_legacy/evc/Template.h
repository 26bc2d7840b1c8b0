// Cue templates: cues exported into flat arrays of uint32 words (host byte
// order), which galleries store and relators compare without building
// objects.
//
// Every template starts with its size in bytes (word 0, a multiple of 4) and
// the class id of the cue class that wrote it (word 1: 0x15010 a compact
// cue, 0x15007 a cue array); the 32-bit sum of all its words is 0xFFFFFFFF.
// A compact-cue template has 10 header words and the packed data; a
// cue-array template has 4 header words (size, class id, element count N,
// checksum word) and N complete element templates back to back.
//
// Templates are outside input: every function checks sizes and counts
// before it reads. A nested template's elements must each take at least 4
// words and at most what remains of their parent, an array holds at most as
// many elements as fit, and arrays nest at most evc_MAX_TEMPLATE_NESTING
// levels deep; anything else is refused with ert_Error ("Corrupt data").
#ifndef VISION_ZENDRIK_LEGACY_EVC_TEMPLATE_H_
#define VISION_ZENDRIK_LEGACY_EVC_TEMPLATE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/evc/Cue.h"

constexpr uint32 evc_COMPACT_CUE_ID = 0x15010;
constexpr uint32 evc_CUE_ARR_ID = 0x15007;
constexpr int32 evc_MAX_TEMPLATE_NESTING = 32;

// True when the template's size word lies in 4 .. 262143 bytes and its words
// sum to 0xFFFFFFFF; false for a null pointer.
bool evc_consistent(const void* templatePtrA);

// The similarity of two templates given with their sizes in words: compact
// against compact under the standard logistic map; an array against anything
// (or anything against an array) the best of its elements, never below 0.
// Checksums are not tested. Unknown template classes raise "Cannot compare
// cues".
float evc_sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA);
// The same with each size taken from the template's own size word (a size
// word above 262143 bytes is refused as corrupt).
float evc_sim(const void* template1A, const void* template2A);

// The number of compact cues inside a template.
int32 evc_countCues(const uint32* arrA, int32 arrSizeA);

// The cue rebuilt from a template inside refA (an object of the template's
// class already held there is reused) and returned.
evc_Cue& evc_reconstructCue(ebs_ObjectRef& refA, const uint32* arrA, int32 arrSizeA);

// The template check of evc_Relator::isConsistent: a null pointer, a size
// word outside 512 .. 131075 bytes or a failing evc_consistent give false
// and, with a report string, its text.
bool evc_checkTemplate(const void* templatePtrA, ebs_String* reportPtrA);

// The 32-bit wrap-around sum of sizeA words.
uint32 evc_wordSum(const uint32* arrA, int32 sizeA);

#endif  // VISION_ZENDRIK_LEGACY_EVC_TEMPLATE_H_
