/*
 * Fuses several cues of one face into one. vfr_FusedConverter runs its modules one after another
 * on the output carrier and collects the main visual cue each leaves there as a part of a
 * vfr_FusedCue. It then stores that fused cue, wrapped in an evc_IdCue carrying the image id, as
 * the carrier's main visual cue. vfr_FusedCue compares itself part by part and exports a flat word
 * template: a header followed by each part's own template. vfr_FusedRelator holds one relator and
 * one weight per part and combines the part similarities, taken from cues or from exported
 * templates, through a scalar map or as a weighted mean. Each read parses into a local object and
 * checks element classes before it replaces the fields.
 */
#include "vision/zendrik_legacy/vfr/FusedCue.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"

namespace {

// Record versions written by the three write methods.
constexpr int32 kFusedConverterVersion = 100;
constexpr int32 kFusedCueVersion = 100;
constexpr int32 kFusedRelatorVersion = 103;
// The exported header: byte size, class id, zero, part count and a check word.
constexpr int32 kFusedHeaderWords = 5;

// Function signatures that prefix the errors and parse errors raised below.
const char kFusedConverterInProcess[] = "void vfr_FusedConverter::inProcess() const";
const char kFusedConverterRead[] = "esm_InStream& vfr_FusedConverter::read( esm_InStream& inA )";
const char kFusedCueRead[] = "esm_InStream& vfr_FusedCue::read( esm_InStream& inA )";
const char kFusedCuePart[] = "const evc_Cue& vfr_FusedCue::part( int32 indexA ) const";
const char kFusedCueExport[] =
    "int32 vfr_FusedCue::exportArr( uint32* arrA, int32 arrSizeA ) const";
const char kFusedCueSim[] = "float vfr_FusedCue::sim( const evc_Cue& cueA ) const";
const char kFusedRelatorRead[] = "esm_InStream& vfr_FusedRelator::read( esm_InStream& inA )";
const char kFusedRelatorAt[] = "const evc_Relator& vfr_FusedRelator::relator( int32 indexA ) const";
const char kFusedRelatorSim[] =
    "float vfr_FusedRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char kFusedRelatorVec[] =
    "float vfr_FusedRelator::vec( const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA "
    ") const";
const char kFusedRelatorArrSim[] =
    "virtual float vfr_FusedRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA ) const";

// Class-id table rows that the fused classes report and that elements are checked against.
const ebs_ClassId& fusedConverterRow() { return vfr_classIdArrG[0x1D]; }
const ebs_ClassId& fusedCueRow() { return vfr_classIdArrG[0x1E]; }
const ebs_ClassId& fusedRelatorRow() { return vfr_classIdArrG[0x1F]; }
const ebs_ClassId& scalarMapRow() { return ets_classIdArrG[0x2D]; }

// Every element of the collection holds an object of the class (else a
// parse error naming functionA and whatA).
void checkFusedElements(esm_InStream& inA, const ebs_ObjectCollection& collectionA,
                        const ebs_ClassId& rowA, const char* functionA, const char* whatA) {
  // Indices in the message count from 0, and a null element is reported as 'NULL'.
  for (int32 i = 0; i < collectionA.size(); ++i) {
    const ebs_ObjectPtr element = collectionA.objectPtr(i);
    if (element.null() || !element->pid().is(rowA)) {
      inA.parseError("%s: %s %i is '%s', not '%s'", functionA, whatA, i,
                     element.null() ? "NULL" : element->pid().name(), rowA.name());
    }
  }
}

// Callers test isFused first; otherwise the reference cast would throw std::bad_cast.
const vfr_FusedCue& fusedCue(const evc_Cue& cueA) {
  return dynamic_cast<const vfr_FusedCue&>(cueA);
}

bool isFused(const evc_Cue& cueA) { return cueA.pid().is(fusedCueRow()); }

// simsA[i] = relator i's similarity of parts i of two fused cues, over the
// parts both have that have a relator and a weight; other cues raise
// "Cannot compare" naming functionA.
void partSims(const vfr_FusedRelator& relatorA, const evc_Cue& cue1A, const evc_Cue& cue2A,
              const char* functionA, ebs_FloatArr& simsA) {
  // Only the shortest of the four lengths is compared. Cues of 3 and 2 parts with 3 relators and 2
  // weights give n = 2, and the extra parts are ignored.
  if (!isFused(cue1A) || !isFused(cue2A)) {
    throw ert_Error("%s:\nCannot compare %s with %s", functionA, cue1A.pid().name(),
                    cue2A.pid().name());
  }
  const vfr_FusedCue& fused1 = fusedCue(cue1A);
  const vfr_FusedCue& fused2 = fusedCue(cue2A);
  const int32 n = std::min(std::min(fused1.size(), fused2.size()),
                           std::min(relatorA.relatorArrE.size(), relatorA.weightArrE.size()));
  simsA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    simsA[i] = relatorA.relator(i).sim(fused1.part(i), fused2.part(i));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vfr_FusedConverter

vfr_FusedConverter::vfr_FusedConverter(const vfr_FusedConverter& moduleA) : vfr_FusedConverter() {
  *this = moduleA;
}

vfr_FusedConverter::vfr_FusedConverter(const ebs_Object& objectA) : vfr_FusedConverter() {
  *this = objectA;
}

// Assigns only objects whose class passes the fused converter's row check; otherwise the error
// names this signature.
ebs_Object& vfr_FusedConverter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_FusedConverter>(
      *this, objectA, fusedConverterRow(),
      "ebs_Object& vfr_FusedConverter::operator=( const ebs_Object& objectA ) ");
}

// Routes a module assignment through the checked object assignment, so a module of another class
// is refused instead of being copied in part.
epi_Module& vfr_FusedConverter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies the base module's settings, then the converter list.
vfr_FusedConverter& vfr_FusedConverter::operator=(const vfr_FusedConverter& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  converterListE = moduleA.converterListE;
  return *this;
}

const ebs_ClassId& vfr_FusedConverter::pid() const { return fusedConverterRow(); }

esm_OutStream& vfr_FusedConverter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kFusedConverterVersion, true);
  ebs_writeField(outA, "converter list = ", converterListE);
  return outA;
}

esm_InStream& vfr_FusedConverter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kFusedConverterVersion, true);
  // Reads into a local list and replaces converterListE only after every element has passed the
  // module check.
  ebs_ObjectList list;
  ebs_readField(inA, "converter list =", list);
  checkFusedElements(inA, list, vfr_moduleRow(), kFusedConverterRead, "converter");
  converterListE = list;
  return inA;
}

void vfr_FusedConverter::collectivate() { converterListE.collectivate(); }

void vfr_FusedConverter::free() {
  converterListE.free();
  epi_Module::free();
}

// Builds a holder cue tagged with the carrier's image id; the fused cue created in it gets one
// part for each converter.
void vfr_FusedConverter::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  ebs_ObjectPtr holderPtr;
  holderPtr.adopt(new evc_IdCue());
  evc_IdCue& holder = dynamic_cast<evc_IdCue&>(*holderPtr);
  holder.id(carrier.imageID());
  vfr_FusedCue& fused = dynamic_cast<vfr_FusedCue&>(holder.create(fusedCueRow()));
  const int32 n = converterListE.size();
  fused.parts().size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object& element = converterListE.object(i);
    const epi_Module* converter = ebs_objectAs<epi_Module>(element, vfr_moduleRow());
    if (converter == nullptr) {
      throw ert_Error("%s:\nconverter %i is '%s', not 'epi_Module'", kFusedConverterInProcess, i,
                      element.pid().name());
    }
    // Each converter runs on the carrier the previous one returned. The main visual cue it leaves
    // must be taken now, before the next converter overwrites it.
    outDcrE = converter->in(outDcrE).out();
    const ebs_Object* cue = &carrier.object(epi_MAIN_VISUAL_CUE);
    // A cue wrapped in an evc_IdCue is unwrapped, so each part holds the bare cue; an empty
    // wrapper is an error.
    if (const evc_IdCue* idCue = ebs_objectAs<evc_IdCue>(*cue, vfr_idCueRow())) {
      cue = idCue->cueRef().ptr();
      if (cue == nullptr) {
        throw ert_Error("%s:\nconverter %i stored an evc_IdCue without a cue",
                        kFusedConverterInProcess, i);
      }
    }
    if (!cue->pid().is(vfr_cueRow())) {
      throw ert_Error("%s:\nconverter %i stored a '%s', not a cue", kFusedConverterInProcess, i,
                      cue->pid().name());
    }
    fused.parts()[i] = *cue;
  }
  // The carrier's main visual cue becomes the holder only after every converter has succeeded.
  carrier.set(epi_MAIN_VISUAL_CUE).objectPtr(holderPtr);
}

// ---------------------------------------------------------------------------
// vfr_FusedCue

vfr_FusedCue::vfr_FusedCue(const vfr_FusedCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

vfr_FusedCue::vfr_FusedCue(const ebs_Object& objectA) : vfr_FusedCue() { *this = objectA; }

ebs_Object& vfr_FusedCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_FusedCue>(
      *this, objectA, fusedCueRow(),
      "ebs_Object& vfr_FusedCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& vfr_FusedCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vfr_FusedCue& vfr_FusedCue::operator=(const vfr_FusedCue& cueA) {
  // Only the parts are copied.
  if (this != &cueA) partsE = cueA.partsE;
  return *this;
}

const ebs_ClassId& vfr_FusedCue::pid() const { return fusedCueRow(); }

esm_OutStream& vfr_FusedCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFusedCueVersion, true);
  ebs_writeField(outA, "cue arr = ", partsE);
  return outA;
}

esm_InStream& vfr_FusedCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kFusedCueVersion, true);
  // Reads into a local array, so partsE changes only after every part has passed the cue check.
  ebs_ObjectArr parts;
  ebs_readField(inA, "cue arr =", parts);
  checkFusedElements(inA, parts, vfr_cueRow(), kFusedCueRead, "part");
  partsE = parts;
  return inA;
}

void vfr_FusedCue::collectivate() { partsE.collectivate(); }

void vfr_FusedCue::free() { partsE.free(); }

const evc_Cue& vfr_FusedCue::part(int32 indexA) const {
  return vfr_cueAt(partsE, indexA, kFusedCuePart);
}

// Five header words plus each part's own template size. Parts of 10 and 6 words give 21 words, and
// word 0 then holds 84 bytes.
int32 vfr_FusedCue::exportArrSize() const {
  int32 words = kFusedHeaderWords;
  for (int32 i = 0; i < size(); ++i) words += part(i).exportArrSize();
  return words;
}

int32 vfr_FusedCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 words = exportArrSize();
  // The capacity is checked in words, but the message reports bytes.
  if (arrSizeA < words) {
    throw ert_Error(
        "%s:\ninsufficient external cue-memory allocated\n%i bytes required\n%i bytes allocated\n",
        kFusedCueExport, 4 * words, 4 * arrSizeA);
  }
  // Zeroing first keeps the check word 4 at zero while the other words are written.
  std::fill(arrA, arrA + words, 0u);
  arrA[0] = 4u * static_cast<uint32>(words);
  arrA[1] = fusedCueRow().id();
  arrA[2] = 0;
  arrA[3] = static_cast<uint32>(size());
  int32 position = kFusedHeaderWords;
  for (int32 i = 0; i < size(); ++i) {
    const evc_Cue& cue = part(i);
    // Each part writes its template at the current position and is given only the words that
    // remain.
    cue.exportArr(arrA + position, arrSizeA - position);
    position += cue.exportArrSize();
  }
  // The check word is computed last, over the complete template, so it covers every part already
  // written.
  arrA[4] += ~evc_wordSum(arrA, words);
  return words;
}

float vfr_FusedCue::sim(const evc_Cue& cueA) const {
  if (!isFused(cueA)) {
    throw ert_Error("%s:\n cueA (%s) is not %s", kFusedCueSim, cueA.pid().name(), "vfr_FusedCue");
  }
  const vfr_FusedCue& other = fusedCue(cueA);
  // Returns the mean of the part similarities over the parts both cues have: similarities 0.8 and
  // 0.4 give 0.6. Without shared parts the result is 0.
  const int32 n = std::min(size(), other.size());
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += part(i).sim(other.part(i));
  return sum / static_cast<float>(n);
}

// ---------------------------------------------------------------------------
// vfr_FusedRelator

vfr_FusedRelator::vfr_FusedRelator(const vfr_FusedRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA) {
  *this = relatorA;
}

vfr_FusedRelator::vfr_FusedRelator(const ebs_Object& objectA) : vfr_FusedRelator() {
  *this = objectA;
}

ebs_Object& vfr_FusedRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_FusedRelator>(
      *this, objectA, fusedRelatorRow(),
      "ebs_Object& vfr_FusedRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_FusedRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

// Copies the relators, weights and scalar map; the work vector is not copied.
vfr_FusedRelator& vfr_FusedRelator::operator=(const vfr_FusedRelator& relatorA) {
  if (this == &relatorA) return *this;
  relatorArrE = relatorA.relatorArrE;
  weightArrE = relatorA.weightArrE;
  sclMapE = relatorA.sclMapE;
  return *this;
}

const ebs_ClassId& vfr_FusedRelator::pid() const { return fusedRelatorRow(); }

esm_OutStream& vfr_FusedRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFusedRelatorVersion, true);
  ebs_writeField(outA, "relator arr = ", relatorArrE);
  ebs_writeField(outA, "weight arr = ", weightArrE);
  ebs_writeField(outA, "scl map = ", sclMapE);
  return outA;
}

esm_InStream& vfr_FusedRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kFusedRelatorVersion, true);
  // Parses into a copy of this relator, so a refused record leaves it unchanged. A version 100
  // record has no scalar map and keeps the current one.
  vfr_FusedRelator in(*this);
  ebs_readField(inA, "relator arr =", in.relatorArrE);
  ebs_readField(inA, "weight arr =", in.weightArrE);
  if (version >= 101) ebs_readField(inA, "scl map =", in.sclMapE);
  // Version 102 carries thresholds, caps and two norms; they are read only to move past them and
  // are then dropped.
  if (version == 102) {
    float threshold = 0.0f;
    int32 cap = 0;
    ebs_readField(inA, "sim thr =", threshold);
    ebs_readField(inA, "max sim thr =", threshold);
    ebs_readField(inA, "fuse thr =", threshold);
    ebs_readField(inA, "create clusters pairs cap =", cap);
    ebs_readField(inA, "assign clusters pairs cap =", cap);
    ebs_readField(inA, "compare clusters pairs cap =", cap);
    for (const char* key : {"compare clusters norm =", "compare to cluster norm ="}) {
      vfr_SimNorm norm = vfr_SIM_NORM_MAX;
      // The norms are read by hand: ASCII checks the key first, while binary holds the value
      // alone.
      if (inA.ascii()) {
        inA.check(key);
        inA >> norm;
      } else {
        vfr_read(inA, norm);
      }
    }
  }
  // Relator classes and the scalar map's class are checked before anything is assigned; the weight
  // count is not checked against the relators here.
  checkFusedElements(inA, in.relatorArrE, vfr_relatorRow(), kFusedRelatorRead, "relator");
  if (!in.sclMapE.empty() && !in.sclMapE.ptr()->pid().is(scalarMapRow())) {
    inA.parseError("%s: scl map is '%s', not 'ets_ScalarMap'", kFusedRelatorRead,
                   in.sclMapE.ptr()->pid().name());
  }
  *this = in;
  return inA;
}

void vfr_FusedRelator::collectivate() { relatorArrE.collectivate(); }

void vfr_FusedRelator::free() {
  // Empties relators and weights; the scalar map stays.
  relatorArrE.free();
  weightArrE.size(0, false);
}

const evc_Relator& vfr_FusedRelator::relator(int32 indexA) const {
  const ebs_Object& element = relatorArrE.object(indexA);
  const evc_Relator* relator = ebs_objectAs<evc_Relator>(element, vfr_relatorRow());
  if (relator == nullptr) {
    throw ert_Error("%s:\nrelator %i is '%s', not a relator", kFusedRelatorAt, indexA,
                    element.pid().name());
  }
  return *relator;
}

// Returns null when no scalar map is set, so callers take the weighted mean; an object of another
// class raises an error.
const ets_ScalarMap* vfr_FusedRelator::scalarMap() const {
  if (sclMapE.empty()) return nullptr;
  const ets_ScalarMap* map = ebs_objectAs<ets_ScalarMap>(*sclMapE.ptr(), scalarMapRow());
  if (map == nullptr) {
    throw ert_Error("%s:\nscl map is '%s', not 'ets_ScalarMap'", kFusedRelatorSim,
                    sclMapE.ptr()->pid().name());
  }
  return map;
}

float vfr_FusedRelator::fuse(const ebs_FloatArr& simsA) const {
  const int32 n = simsA.size();
  if (const ets_ScalarMap* map = scalarMap()) {
    // With a scalar map, the weighted similarities form one vector that the map turns into the
    // result.
    workVecE.size(n, false);
    for (int32 i = 0; i < n; ++i) workVecE[i] = simsA[i] * weightArrE[i];
    return map->map(workVecE);
  }
  float numerator = 0.0f;
  float denominator = 0.0f;
  // Without a map, the result is a weighted mean over the non-negative similarities only.
  // Similarities 0.9, -1 and 0.5 with weights 2, 1 and 1 give (1.8 + 0.5) / 3, about 0.77. If no
  // weight counts, the result is 0.
  for (int32 i = 0; i < n; ++i) {
    if (simsA[i] >= 0.0f) {
      numerator += weightArrE[i] * simsA[i];
      denominator += weightArrE[i];
    }
  }
  return denominator > 0.0f ? numerator / denominator : 0.0f;
}

void vfr_FusedRelator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const {
  partSims(*this, cue1A, cue2A, kFusedRelatorVec, vecA);
  // Each similarity is scaled by its part's weight; partSims keeps n within the weight count.
  for (int32 i = 0; i < vecA.size(); ++i) vecA[i] *= weightArrE[i];
}

float vfr_FusedRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // With a map, the weighted vector from vec goes straight to the map; otherwise fuse takes the
  // weighted mean.
  if (const ets_ScalarMap* map = scalarMap()) {
    vec(cue1A, cue2A, workVecE);
    return map->map(workVecE);
  }
  ebs_FloatArr sims;
  partSims(*this, cue1A, cue2A, kFusedRelatorSim, sims);
  return fuse(sims);
}

float vfr_FusedRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                            int32 arr2SizeA) const {
  // Both templates must hold the whole header; each size word must lie
  // between the header and the words given.
  if (arr1SizeA < kFusedHeaderWords || arr2SizeA < kFusedHeaderWords) {
    throw ert_Error("%s:\nIncorrect cue formet", kFusedRelatorArrSim);
  }
  // Word 0 holds the byte size, which must cover the header and fit in the words given: a size
  // word of 84 in a 21-word array passes.
  const uint32 words1 = arr1A[0] / 4;
  const uint32 words2 = arr2A[0] / 4;
  if (words1 > static_cast<uint32>(arr1SizeA) || words2 > static_cast<uint32>(arr2SizeA) ||
      words1 < kFusedHeaderWords || words2 < kFusedHeaderWords) {
    throw ert_Error("%s:\nCorrupt cue data", kFusedRelatorArrSim);
  }
  // Both templates must be fused cues with the same number of parts, one weight per part and at
  // least as many relators as weights.
  if (arr1A[1] != fusedCueRow().id() || arr2A[1] != arr1A[1]) {
    throw ert_Error("%s:\nCue relates to different object", kFusedRelatorArrSim);
  }
  if (arr1A[3] != arr2A[3])
    throw ert_Error("%s:\nNumber of fused cues differ", kFusedRelatorArrSim);
  if (arr1A[3] != static_cast<uint32>(weightArrE.size())) {
    throw ert_Error("%s:\nImproper amount of weights", kFusedRelatorArrSim);
  }
  if (relatorArrE.size() < weightArrE.size()) {
    throw ert_Error("%s:\nImproper amount of relators", kFusedRelatorArrSim);
  }
  const int32 n = weightArrE.size();
  ebs_FloatArr sims;
  uint32 position1 = kFusedHeaderWords;
  uint32 position2 = kFusedHeaderWords;
  for (int32 i = 0; i < n; ++i) {
    // A part needs its size and class words and must end inside its
    // template.
    const uint32 part1 = position1 < words1 ? arr1A[position1] / 4 : 0;
    const uint32 part2 = position2 < words2 ? arr2A[position2] / 4 : 0;
    // Each part's first word holds its byte size. A part of fewer than 2 words, or one reaching
    // past its template's size, is refused. With 21 words, a part of 10 words at position 5 fits
    // (10 is at most 16) and leaves position 15 for the next part.
    if (part1 < 2 || part1 > words1 - position1 || part2 < 2 || part2 > words2 - position2) {
      throw ert_Error("%s:\nCorrupt cue data\npart %i exceeds its template", kFusedRelatorArrSim,
                      i);
    }
    sims.add(relator(i).sim(arr1A + position1, static_cast<int32>(part1), arr2A + position2,
                            static_cast<int32>(part2)));
    position1 += part1;
    position2 += part2;
  }
  // The part similarities are combined as for cues.
  return fuse(sims);
}
