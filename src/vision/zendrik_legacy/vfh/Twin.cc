/*
 * Pairs two templates into one cue and compares such pairs. vfh_TwinConverter runs two held
 * converter modules one after the other on the carrier and stores the two cues they leave in a
 * vfh_TwinCue. vfh_TwinCue::sim averages the part similarities itself. vfh_TwinRelator and
 * vfh_TwinArrRelator instead compare the first parts with held relators, then hand that similarity
 * and a callback for the second one to vfh_TwinBounds::map. The packed form from exportArr holds a
 * byte length, the class id, each part (or one 0 word) and a check word, and the packed sim reads
 * that layout.
 */
#include "vision/zendrik_legacy/vfh/Twin.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfh/ModuleSteps.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"
#include "vision/zendrik_legacy/vfs/SimNormer.h"

namespace {

// Every class here writes this version and requires the same version back on read.
constexpr int32 kTwinVersion = 100;

// These signatures serve as the function names in error messages.
constexpr const char* kTwinCueSim = "float vfh_TwinCue::sim( const evc_Cue& cueA ) const";
constexpr const char* kTwinCueExport =
    "int32 vfh_TwinCue::exportArr( uint32* arrA, int32 arrSizeA ) const";
constexpr const char* kTwinCueRead = "esm_InStream& vfh_TwinCue::read( esm_InStream& inA )";
constexpr const char* kTwinConverterIn = "void vfh_TwinConverter::inProcess() const";
constexpr const char* kTwinRelatorSim =
    "float vfh_TwinRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
constexpr const char* kTwinRelatorPacked =
    "float vfh_TwinRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 "
    "arr2SizeA ) const";
constexpr const char* kTwinArrSim =
    "void vfh_TwinArrRelator::sim( const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA, "
    "ebs_FloatArr& simArrA ) const";
constexpr const char* kCue1Sim =
    "float vfh_TwinCue1Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
constexpr const char* kCue2Sim =
    "float vfh_TwinCue2Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";

// A held part must be a cue.
const evc_Cue* heldCue(const ebs_ObjectRef& refA, const char* functionA, const char* keyA) {
  // An empty reference gives null, while a held object of another class raises ert_Error.
  return vfs_heldAs<evc_Cue>(refA, vfh_cueRow(), functionA, keyA);
}

const vfh_TwinCue& twinArg(const evc_Cue& cueA, const char* functionA, const char* argA) {
  const vfh_TwinCue* twin = ebs_objectAs<vfh_TwinCue>(cueA, vfh_twinCueRow());
  if (twin == nullptr) {
    throw ert_Error("%s:\n%s (%s) must be vfh_TwinCue", functionA, argA, cueA.pid().name());
  }
  return *twin;
}

// The relator's sim of the two cues, or the first cue's own sim without one.
float partSim(const evc_Relator* relatorA, const evc_Cue& cue1A, const evc_Cue& cue2A) {
  return relatorA != nullptr ? relatorA->sim(cue1A, cue2A) : cue1A.sim(cue2A);
}

}  // namespace

// ---------------------------------------------------------------------------
// vfh_TwinBounds

void vfh_TwinBounds::write(esm_OutStream& outA, int32 widthA, int32 wgtWidthA) const {
  // Each bound is written under its key with widthA; only the two weights use wgtWidthA. read
  // expects the same twelve keys in this order.
  vfh_writeKeyed(outA, "ls 1 bound", widthA, ls1BoundE);
  vfh_writeKeyed(outA, "us 1 bound", widthA, us1BoundE);
  vfh_writeKeyed(outA, "ls 2 bound", widthA, ls2BoundE);
  vfh_writeKeyed(outA, "us 2 bound", widthA, us2BoundE);
  vfh_writeKeyed(outA, "ls 1 thr", widthA, ls1ThrE);
  vfh_writeKeyed(outA, "us 1 thr", widthA, us1ThrE);
  vfh_writeKeyed(outA, "min sim", widthA, minSimE);
  vfh_writeKeyed(outA, "lth sim", widthA, lthSimE);
  vfh_writeKeyed(outA, "uth sim", widthA, uthSimE);
  vfh_writeKeyed(outA, "max sim", widthA, maxSimE);
  vfh_writeKeyed(outA, "wgt 1", wgtWidthA, wgt1E);
  vfh_writeKeyed(outA, "wgt 2", wgtWidthA, wgt2E);
}

void vfh_TwinBounds::read(esm_InStream& inA) {
  vfh_readKeyed(inA, "ls 1 bound", ls1BoundE);
  vfh_readKeyed(inA, "us 1 bound", us1BoundE);
  vfh_readKeyed(inA, "ls 2 bound", ls2BoundE);
  vfh_readKeyed(inA, "us 2 bound", us2BoundE);
  vfh_readKeyed(inA, "ls 1 thr", ls1ThrE);
  vfh_readKeyed(inA, "us 1 thr", us1ThrE);
  vfh_readKeyed(inA, "min sim", minSimE);
  vfh_readKeyed(inA, "lth sim", lthSimE);
  vfh_readKeyed(inA, "uth sim", uthSimE);
  vfh_readKeyed(inA, "max sim", maxSimE);
  vfh_readKeyed(inA, "wgt 1", wgt1E);
  vfh_readKeyed(inA, "wgt 2", wgt2E);
}

// ---------------------------------------------------------------------------
// vfh_TwinCue

vfh_TwinCue::vfh_TwinCue(const vfh_TwinCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

// Builds from any ebs_Object through operator=(const ebs_Object&), which goes through ebs_assignAs
// with the twin-cue class row.
vfh_TwinCue::vfh_TwinCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vfh_TwinCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinCueRow(),
                      "ebs_Object& vfh_TwinCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& vfh_TwinCue::operator=(const evc_Cue& cueA) {
  // Assignment from a cue reference takes the same ebs_assignAs path as assignment from an object
  // reference.
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vfh_TwinCue& vfh_TwinCue::operator=(const vfh_TwinCue& cueA) {
  if (this == &cueA) return *this;
  cue1E = cueA.cue1E;
  cue2E = cueA.cue2E;
  return *this;
}

const ebs_ClassId& vfh_TwinCue::pid() const { return vfh_twinCueRow(); }

// The getters report errors under kTwinCueSim's signature, whatever the caller is.
const evc_Cue* vfh_TwinCue::cue1() const { return heldCue(cue1E, kTwinCueSim, "cue 1 ref"); }
const evc_Cue* vfh_TwinCue::cue2() const { return heldCue(cue2E, kTwinCueSim, "cue 2 ref"); }

void vfh_TwinCue::cue1(const evc_Cue* cueA) { vfs_holdClone(cue1E, cueA); }
void vfh_TwinCue::cue2(const evc_Cue* cueA) { vfs_holdClone(cue2E, cueA); }

esm_OutStream& vfh_TwinCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTwinVersion);
  ebs_writeField(outA, "cue 1 ref = ", cue1E);
  ebs_writeField(outA, "cue 2 ref = ", cue2E);
  return outA;
}

esm_InStream& vfh_TwinCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTwinVersion);
  // The parts are read into a temporary and checked to be empty or cues before *this is touched,
  // so a failing read leaves the cue as it was.
  vfh_TwinCue in;
  vfh_readKeyed(inA, "cue 1 ref", in.cue1E);
  vfh_readKeyed(inA, "cue 2 ref", in.cue2E);
  heldCue(in.cue1E, kTwinCueRead, "cue 1 ref");
  heldCue(in.cue2E, kTwinCueRead, "cue 2 ref");
  *this = in;
  return inA;
}

int32 vfh_TwinCue::exportArrSize() const {
  // The size is two header words, plus each part's own size or 1 word for an empty part, plus one
  // check word. Parts of 10 and 6 words give 19.
  const evc_Cue* first = cue1();
  const evc_Cue* second = cue2();
  return 2 + (first != nullptr ? first->exportArrSize() : 1) +
         (second != nullptr ? second->exportArrSize() : 1) + 1;
}

int32 vfh_TwinCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 words = exportArrSize();
  // The full size is checked up front, before any part writes.
  if (arrSizeA < words) throw ert_Error("%s:\narrSizeA < exportArrSize()", kTwinCueExport);
  const evc_Cue* parts[2] = {cue1(), cue2()};
  // Parts are written from word 2 on. An empty part takes a single 0 word, which the packed
  // relator reads as empty.
  int32 position = 2;
  uint32 nonEmpty = 0;
  for (const evc_Cue* part : parts) {
    if (part == nullptr) {
      arrA[position++] = 0;
      continue;
    }
    const int32 written = part->exportArr(arrA + position, arrSizeA - position);
    // Each part must write at least one word and leave room for the check word. With arrSizeA 19
    // and position 12, a part may write 1 to 6 words.
    if (written < 1 || written > arrSizeA - position - 1) {
      throw ert_Error("%s:\na part wrote %i words", kTwinCueExport, written);
    }
    position += written;
    ++nonEmpty;
  }
  // Word 0 is the length in bytes, including the check word, so 19 words give 76.
  arrA[0] = static_cast<uint32>(position + 1) * 4u;
  arrA[1] = pid().id();
  // The check word is the complement of the byte length plus the class id minus the number of
  // non-empty parts.
  arrA[position] = ~(arrA[0] + arrA[1] - nonEmpty);
  return position + 1;
}

float vfh_TwinCue::sim(const evc_Cue& cueA) const {
  // Both first parts are required. The second parts count only when this cue has one, so the
  // result is not symmetric when only the other cue has a second part.
  const vfh_TwinCue* other = ebs_objectAs<vfh_TwinCue>(cueA, vfh_twinCueRow());
  if (other == nullptr) {
    throw ert_Error("%s:\ncueA (%s) must be %s", kTwinCueSim, cueA.pid().name(), pid().name());
  }
  const evc_Cue* mine1 = cue1();
  const evc_Cue* theirs1 = other->cue1();
  if (mine1 == nullptr || theirs1 == nullptr) {
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", kTwinCueSim);
  }
  const float s = mine1->sim(*theirs1);
  const evc_Cue* mine2 = cue2();
  if (mine2 == nullptr) return s;
  const evc_Cue* theirs2 = other->cue2();
  if (theirs2 == nullptr) throw ert_Error("%s:\ncue2 of cueA is empty", kTwinCueSim);
  // This is the plain mean of both part sims, so 0.8 and 0.6 give 0.7.
  return (s + mine2->sim(*theirs2)) * 0.5f;
}

// ---------------------------------------------------------------------------
// vfh_TwinConverter

vfh_TwinConverter::vfh_TwinConverter(const vfh_TwinConverter& converterA)
    : ert_RefCounter(), epi_Module() {
  *this = converterA;
}

ebs_Object& vfh_TwinConverter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinConverterRow(),
                      "ebs_Object& vfh_TwinConverter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfh_TwinConverter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfh_TwinConverter& vfh_TwinConverter::operator=(const vfh_TwinConverter& converterA) {
  if (this == &converterA) return *this;
  epi_Module::operator=(converterA);
  cnv1RefE = converterA.cnv1RefE;
  cnv2RefE = converterA.cnv2RefE;
  return *this;
}

const ebs_ClassId& vfh_TwinConverter::pid() const { return vfh_twinConverterRow(); }

esm_OutStream& vfh_TwinConverter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The module fields come first, then the version and both converter references; read follows the
  // same order.
  ebs_version(outA, pid(), kTwinVersion, true);
  ebs_writeField(outA, "cnv 1 ref = ", cnv1RefE);
  ebs_writeField(outA, "cnv 2 ref = ", cnv2RefE);
  return outA;
}

esm_InStream& vfh_TwinConverter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kTwinVersion, true);
  vfh_readKeyed(inA, "cnv 1 ref", cnv1RefE);
  vfh_readKeyed(inA, "cnv 2 ref", cnv2RefE);
  return inA;
}

void vfh_TwinConverter::inProcess() const {
  // The carrier is outDcrE itself, so each held module's output replaces it in turn.
  epi_CommonDCR& carrier = outDcrE;
  vfh_TwinCue twin;
  carrier.imageID();
  // Both converters are required, so an empty reference raises ert_Error instead of being skipped.
  vfh_runHeldModule(cnv1RefE, carrier, true, kTwinConverterIn, "cnv 1 ref");
  // If the first converter leaves no cue, nothing is stored and the carrier stays as that module
  // left it.
  if (!carrier.contains(epi_MAIN_VISUAL_CUE)) return;
  twin.cue1(&vfh_slotCue(carrier, kTwinConverterIn));
  // The second converter runs on the carrier the first one produced. If it leaves no cue, the twin
  // keeps only its first part.
  vfh_runHeldModule(cnv2RefE, carrier, true, kTwinConverterIn, "cnv 2 ref");
  if (carrier.contains(epi_MAIN_VISUAL_CUE)) twin.cue2(&vfh_slotCue(carrier, kTwinConverterIn));
  // Overwrites the slot, including any cue from the second converter, with the twin wrapped with
  // the carrier's image id.
  vfh_storeCue(carrier, twin);
}

// ---------------------------------------------------------------------------
// vfh_TwinRelator

vfh_TwinRelator::vfh_TwinRelator(const vfh_TwinRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA) {
  *this = relatorA;
}

ebs_Object& vfh_TwinRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinRelatorRow(),
                      "ebs_Object& vfh_TwinRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfh_TwinRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfh_TwinRelator& vfh_TwinRelator::operator=(const vfh_TwinRelator& relatorA) {
  if (this == &relatorA) return *this;
  rel1RefE = relatorA.rel1RefE;
  rel2RefE = relatorA.rel2RefE;
  boundsE = relatorA.boundsE;
  return *this;
}

const ebs_ClassId& vfh_TwinRelator::pid() const { return vfh_twinRelatorRow(); }

esm_OutStream& vfh_TwinRelator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTwinVersion);
  // References are written with key width 13; the bounds use 13 for their values and 8 for the
  // weights.
  vfh_writeKeyed(outA, "rel 1 ref", 13, rel1RefE);
  vfh_writeKeyed(outA, "rel 2 ref", 13, rel2RefE);
  boundsE.write(outA, 13, 8);
  return outA;
}

esm_InStream& vfh_TwinRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTwinVersion);
  vfh_readKeyed(inA, "rel 1 ref", rel1RefE);
  vfh_readKeyed(inA, "rel 2 ref", rel2RefE);
  boundsE.read(inA);
  return inA;
}

float vfh_TwinRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // Both cues must be twins with first parts. An empty relator reference falls back, through
  // partSim, to the first cue's own sim.
  const vfh_TwinCue& twin1 = twinArg(cue1A, kTwinRelatorSim, "cue1A");
  const vfh_TwinCue& twin2 = twinArg(cue2A, kTwinRelatorSim, "cue2A");
  const evc_Cue* first1 = twin1.cue1();
  const evc_Cue* first2 = twin2.cue1();
  if (first1 == nullptr || first2 == nullptr) {
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", kTwinRelatorSim);
  }
  // An empty relator reference yields null here rather than an error.
  const evc_Relator* relator1 = vfs_heldAs<evc_Relator>(rel1RefE, vfh_relatorRow(), kTwinRelatorSim,
                                                       "rel 1 ref");
  const evc_Relator* relator2 = vfs_heldAs<evc_Relator>(rel2RefE, vfh_relatorRow(), kTwinRelatorSim,
                                                       "rel 2 ref");
  const float s1 = partSim(relator1, *first1, *first2);
  // The callback supplies the second similarity on demand and returns false when either twin lacks
  // a second part; what follows from that is left to vfh_TwinBounds::map.
  return boundsE.map(s1, [&](float& s2A) {
    const evc_Cue* second1 = twin1.cue2();
    const evc_Cue* second2 = twin2.cue2();
    if (second1 == nullptr || second2 == nullptr) return false;
    s2A = partSim(relator2, *second1, *second2);
    return true;
  });
}

float vfh_TwinRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                           int32 arr2SizeA) const {
  // Word 2, the start of the first part, must be there to be read.
  if (arr1A == nullptr || arr2A == nullptr || arr1SizeA < 3 || arr2SizeA < 3) {
    throw ert_Error("%s:\ninconsistent cue data", kTwinRelatorPacked);
  }
  // Only the first array's class id is checked against the twin class; the second array's id must
  // then match it.
  if (arr1A[1] != vfh_twinCueRow().id()) {
    throw ert_Error("%s:\ncues have incorrect class id", kTwinRelatorPacked);
  }
  if (arr1A[1] != arr2A[1]) throw ert_Error("%s:\ncues have different class ids", kTwinRelatorPacked);
  // Word 2 is the first part's length word, and 0 is how exportArr marks an empty part.
  if (arr1A[2] == 0 || arr2A[2] == 0) {
    throw ert_Error("%s:\ncue1 of either twin cue is empty", kTwinRelatorPacked);
  }
  // The cue form falls back to a cue's own sim, but here both relators must be held.
  const evc_Relator* relator1 = vfs_heldAs<evc_Relator>(rel1RefE, vfh_relatorRow(),
                                                       kTwinRelatorPacked, "rel 1 ref");
  if (relator1 == nullptr) throw ert_Error("%s:\nno relator 1 assigned", kTwinRelatorPacked);
  const evc_Relator* relator2 = vfs_heldAs<evc_Relator>(rel2RefE, vfh_relatorRow(),
                                                       kTwinRelatorPacked, "rel 2 ref");
  if (relator2 == nullptr) throw ert_Error("%s:\nno relator 2 assigned", kTwinRelatorPacked);
  // The first part is passed from word 2 on, with the rest of the array as its size.
  const float s1 = relator1->sim(arr1A + 2, arr1SizeA - 2, arr2A + 2, arr2SizeA - 2);
  return boundsE.map(s1, [&](float& s2A) {
    // The second part follows the first, whose word 0 gives its length in
    // bytes; it must start inside the array.
    const int64 start1 = 2 + int64(arr1A[2] >> 2);
    // For example, a first part whose word 0 is 40 bytes spans 10 words, so the second part starts
    // at word 12 and needs an array of at least 13 words.
    const int64 start2 = 2 + int64(arr2A[2] >> 2);
    if (start1 >= arr1SizeA || start2 >= arr2SizeA) {
      throw ert_Error("%s:\nthe first part is longer than its array", kTwinRelatorPacked);
    }
    const uint32* second1 = arr1A + start1;
    const uint32* second2 = arr2A + start2;
    // A 0 word marks an empty second part, as exportArr writes it.
    if (second1[0] == 0 || second2[0] == 0) return false;
    s2A = relator2->sim(second1, static_cast<int32>(arr1SizeA - start1), second2,
                        static_cast<int32>(arr2SizeA - start2));
    return true;
  });
}

// ---------------------------------------------------------------------------
// vfh_TwinArrRelator

vfh_TwinArrRelator::vfh_TwinArrRelator(const vfh_TwinArrRelator& relatorA)
    : ert_RefCounter(), evc_ArrRelator(relatorA) {
  *this = relatorA;
}

ebs_Object& vfh_TwinArrRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinArrRelatorRow(),
                      "ebs_Object& vfh_TwinArrRelator::operator=( const ebs_Object& objectA ) ");
}

evc_ArrRelator& vfh_TwinArrRelator::operator=(const evc_ArrRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfh_TwinArrRelator& vfh_TwinArrRelator::operator=(const vfh_TwinArrRelator& relatorA) {
  if (this == &relatorA) return *this;
  // Unlike vfh_TwinRelator's copy, this one also copies the evc_ArrRelator base.
  evc_ArrRelator::operator=(relatorA);
  rel1RefE = relatorA.rel1RefE;
  simNormer1RefE = relatorA.simNormer1RefE;
  rel2RefE = relatorA.rel2RefE;
  simNormer2RefE = relatorA.simNormer2RefE;
  boundsE = relatorA.boundsE;
  return *this;
}

const ebs_ClassId& vfh_TwinArrRelator::pid() const { return vfh_twinArrRelatorRow(); }

esm_OutStream& vfh_TwinArrRelator::write(esm_OutStream& outA) const {
  // Base fields come first, then the version and the keyed fields with width 19; read mirrors this
  // order.
  evc_ArrRelator::write(outA);
  ebs_version(outA, pid(), kTwinVersion, true);
  vfh_writeKeyed(outA, "rel 1 ref", 19, rel1RefE);
  vfh_writeKeyed(outA, "sim normer 1 ref", 19, simNormer1RefE);
  vfh_writeKeyed(outA, "rel 2 ref", 19, rel2RefE);
  vfh_writeKeyed(outA, "sim normer 2 ref", 19, simNormer2RefE);
  boundsE.write(outA, 19, 19);
  return outA;
}

esm_InStream& vfh_TwinArrRelator::read(esm_InStream& inA) {
  evc_ArrRelator::read(inA);
  ebs_version(inA, pid(), kTwinVersion, true);
  vfh_readKeyed(inA, "rel 1 ref", rel1RefE);
  vfh_readKeyed(inA, "sim normer 1 ref", simNormer1RefE);
  vfh_readKeyed(inA, "rel 2 ref", rel2RefE);
  vfh_readKeyed(inA, "sim normer 2 ref", simNormer2RefE);
  boundsE.read(inA);
  return inA;
}

void vfh_TwinArrRelator::sim(const evc_Cue& cueA, const ebs_ObjectCollection& cueArrA,
                             ebs_FloatArr& simArrA) const {
  const int32 n = cueArrA.size();
  simArrA.size(n, false);
  // 'rel 1 ref' may hold a per-pair evc_Relator, called once for each cue, or an evc_ArrRelator
  // that fills simArrA in one call.
  const ebs_Object* held1 = rel1RefE.ptr();
  if (const evc_Relator* relator =
          held1 != nullptr ? ebs_objectAs<evc_Relator>(*held1, vfh_relatorRow()) : nullptr) {
    for (int32 i = 0; i < n; ++i) simArrA[i] = relator->sim(cueA, vfr_cueAt(cueArrA, i, kTwinArrSim));
  } else if (const evc_ArrRelator* arrRelator =
                 held1 != nullptr ? ebs_objectAs<evc_ArrRelator>(*held1, vfh_arrRelatorRow())
                                  : nullptr) {
    arrRelator->sim(cueA, cueArrA, simArrA);
    // An array relator that changes the number of values raises ert_Error.
    if (simArrA.size() != n) {
      throw ert_Error("%s:\nrelator 1 gave %i values for %i cues", kTwinArrSim, simArrA.size(), n);
    }
  } else {
    throw ert_Error(
        "%s:\n'rel 1 ref' is empty or holds neither an evc_Relator nor an evc_ArrRelator",
        kTwinArrSim);
  }
  // The first normaliser, when set, acts on the first-part sims before the bounds see them.
  if (!simNormer1RefE.empty()) vfs_heldNormer(simNormer1RefE, kTwinArrSim).normalize(simArrA);
  const ebs_Object* held2 = rel2RefE.ptr();
  const evc_Relator* relator2 =
      held2 != nullptr ? ebs_objectAs<evc_Relator>(*held2, vfh_relatorRow()) : nullptr;
  // The second relator must be a per-pair evc_Relator, even when the first one is an array
  // relator.
  if (relator2 == nullptr) {
    throw ert_Error("%s:\n'rel 2 ref' is empty or holds no evc_Relator", kTwinArrSim);
  }
  for (int32 i = 0; i < n; ++i) {
    simArrA[i] = boundsE.map(simArrA[i], [&](float& s2A) {
      s2A = relator2->sim(cueA, vfr_cueAt(cueArrA, i, kTwinArrSim));
      // A negative second sim counts as no second part. That is what vfh_TwinCue2Relator returns,
      // as -1, for a missing part.
      return s2A >= 0.0f;
    });
  }
  // The second normaliser, when set, acts on the combined values.
  if (!simNormer2RefE.empty()) vfs_heldNormer(simNormer2RefE, kTwinArrSim).normalize(simArrA);
}

// ---------------------------------------------------------------------------
// vfh_TwinCue1Relator, vfh_TwinCue2Relator

evc_Relator& vfh_TwinPartRelator::operator=(const evc_Relator& relatorA) {
  // Relator assignment goes through the ebs_Object assignment of this object.
  static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(relatorA);
  return *this;
}

esm_OutStream& vfh_TwinPartRelator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTwinVersion);
  ebs_writeField(outA, "relator = ", relatorE);
  return outA;
}

esm_InStream& vfh_TwinPartRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTwinVersion);
  vfh_readKeyed(inA, "relator", relatorE);
  return inA;
}

float vfh_TwinPartRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // partE picks which part is compared and which signature names the errors.
  const char* function = partE == 1 ? kCue1Sim : kCue2Sim;
  const vfh_TwinCue& twin1 = twinArg(cue1A, function, "cue1A");
  const vfh_TwinCue& twin2 = twinArg(cue2A, function, "cue2A");
  const evc_Cue* part1 = partE == 1 ? twin1.cue1() : twin1.cue2();
  const evc_Cue* part2 = partE == 1 ? twin2.cue1() : twin2.cue2();
  if (part1 == nullptr || part2 == nullptr) {
    // A missing second part gives -1 instead of an error, which vfh_TwinArrRelator reads as
    // absent; a missing first part raises ert_Error.
    if (partE == 2) return -1.0f;
    throw ert_Error("%s:\ncue1 of either vfh_TwinCue is empty", function);
  }
  const evc_Relator* relator =
      vfs_heldAs<evc_Relator>(relatorE, vfh_relatorRow(), function, "relator");
  // With no held relator, the part's own sim is used.
  return partSim(relator, *part1, *part2);
}

// Each subclass binds the shared part relator to its own class row, for both the checked
// assignment and pid.
ebs_Object& vfh_TwinCue1Relator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinCue1RelatorRow(),
                      "ebs_Object& vfh_TwinCue1Relator::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vfh_TwinCue1Relator::pid() const { return vfh_twinCue1RelatorRow(); }

vfh_TwinCue1Relator& vfh_TwinCue1Relator::operator=(const vfh_TwinCue1Relator& relatorA) {
  copyFrom(relatorA);
  return *this;
}

// This works the same as vfh_TwinCue1Relator, with the second class row.
ebs_Object& vfh_TwinCue2Relator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_twinCue2RelatorRow(),
                      "ebs_Object& vfh_TwinCue2Relator::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& vfh_TwinCue2Relator::pid() const { return vfh_twinCue2RelatorRow(); }

vfh_TwinCue2Relator& vfh_TwinCue2Relator::operator=(const vfh_TwinCue2Relator& relatorA) {
  copyFrom(relatorA);
  return *this;
}
