/*
 * Adapts other objects to the cue interface and streams them as versioned records. evc_IdCue pairs
 * an integer id with a held cue and forwards each comparison to it. evc_ObjectCue holds any object
 * by reference, and evc_ExtCue points at a caller's raw template. evc_ExtRelator compares two
 * external cues through a callback or an inner relator. The helpers in the anonymous namespace
 * share the record header and the template lookup between the classes.
 */
#include "vision/zendrik_legacy/evc/IdCue.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace {

// Registry rows for each class's pid(), and the rows that the conversion and read checks test
// against.
const ebs_ClassId& idCueRow() { return evc_classIdArrG[9]; }
const ebs_ClassId& objectCueRow() { return evc_classIdArrG[18]; }
const ebs_ClassId& extCueRow() { return evc_classIdArrG[20]; }
const ebs_ClassId& extRelatorRow() { return evc_classIdArrG[21]; }

// Version number written into every record header here, matching the "version 1.00" in the header
// comment.
constexpr int32 kIdCueVersion = 100;

// The class header and the version 1.00 of the records without fields.
void writeBareRecord(const ebs_Object& objectA, esm_OutStream& outA) {
  // Qualified call to the base write, so the derived class's virtual write is not re-entered,
  // which would recurse without end; the true flag on the next line marks the number-only header.
  objectA.ebs_Object::write(outA);
  ebs_version(outA, objectA.pid(), kIdCueVersion, true);
}

void readBareRecord(ebs_Object& objectA, esm_InStream& inA) {
  objectA.ebs_Object::read(inA);
  ebs_version(inA, objectA.pid(), kIdCueVersion, true);
}

// The template of an external cue (functionA names the caller).
const uint32* templateOf(const evc_Cue& cueA, const char* functionA) {
  const evc_ExtCue* cue = ebs_objectAs<evc_ExtCue>(cueA, extCueRow());
  if (cue == nullptr) {
    throw ert_Error("%s:\n cueA is '%s' but must be evc_ExtCue", functionA, cueA.pid().name());
  }
  if (cue->templatePtr() == nullptr) throw ert_Error("%s:\nthe cue points at no template", functionA);
  return cue->templatePtr();
}

// Divides the template's first word by 4 to get a word count for the relator calls; a first word
// of 400 gives 100.
int32 templateWords(const uint32* templateA) { return static_cast<int32>(templateA[0] / 4); }

}  // namespace

// ---------------------------------------------------------------------------
// evc_IdCue

evc_IdCue::evc_IdCue(const evc_IdCue& cueA) : ert_RefCounter(), evc_Cue(cueA), idE(0) {
  *this = cueA;
}

// Delegates to the default constructor so idE starts at 0 before the assignment.
evc_IdCue::evc_IdCue(const ebs_Object& objectA) : evc_IdCue() { *this = objectA; }

ebs_Object& evc_IdCue::operator=(const ebs_Object& objectA) {
  // An exact evc_IdCue brings its id and held cue.
  if (const evc_IdCue* cue = ebs_objectAs<evc_IdCue>(objectA, idCueRow())) return *this = *cue;
  // Any other cue becomes the held cue and the current id is kept.
  if (ebs_objectAs<evc_Cue>(objectA, cueRow()) != nullptr) {
    cueE = objectA;
    return *this;
  }
  // Anything that is no cue is refused and raises ert_Error.
  ebs_refuseConversion("ebs_Object& evc_IdCue::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), pid());
}

evc_Cue& evc_IdCue::operator=(const evc_Cue& cueA) {
  // Routed through the ebs_Object overload so the evc_IdCue or plain-cue choice above applies.
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

evc_IdCue& evc_IdCue::operator=(const evc_IdCue& cueA) {
  if (this == &cueA) return *this;
  idE = cueA.idE;
  cueE = cueA.cueE;
  return *this;
}

const ebs_ClassId& evc_IdCue::pid() const { return idCueRow(); }

esm_OutStream& evc_IdCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The false flag writes the full named header, unlike the number-only header of the bare
  // records.
  ebs_version(outA, pid(), kIdCueVersion, false);
  // In text mode labels precede each value; binary records hold the values only.
  bool text = outA.ascii();
  if (text) outA.write("id = ");
  outA.write(idE);
  if (text) outA.write("\ncue collection ref = ");
  cueE.write(outA);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& evc_IdCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kIdCueVersion, false);
  bool text = inA.ascii();
  if (text) inA.check("id =");
  inA.read(idE);
  if (text) inA.check("cue collection ref =");
  cueE.read(inA);
  // An empty reference is accepted, but a reference to a non-cue is a parse error, so that cue()
  // can later rely on the type.
  if (!cueE.empty() && ebs_objectAs<evc_Cue>(*cueE.ptr(), cueRow()) == nullptr) {
    inA.parseError("esm_InStream& evc_IdCue::read( esm_InStream& inA ): the reference holds a "
                   "'%s', not a cue",
                   cueE.ptr()->pid().name());
  }
  return inA;
}

const evc_Cue& evc_IdCue::cue() const {
  // A held object that is not an evc_Cue raises ert_Error here; formatId, sim, disp and
  // createTrafo all go through this call.
  const evc_Cue* cue = dynamic_cast<const evc_Cue*>(&cueE.object(cueRow()));
  if (cue == nullptr) throw ert_Error("const evc_Cue& evc_IdCue::cue() const: no cue is held");
  return *cue;
}

uint32 evc_IdCue::formatId() const { return cue().formatId(); }

float evc_IdCue::sim(const evc_Cue& cueA) const { return cue().sim(cueA); }

float evc_IdCue::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  return cue().disp(cueA, vecA);
}

ebs_ObjectPtr evc_IdCue::createTrafo(int32 precisionA) const {
  return cue().createTrafo(precisionA);
}

evc_Cue& evc_IdCue::create(const ebs_ClassId& classIdA) {
  // classIdA must be evc_Cue or a class derived from it.
  if (!classIdA.is(cueRow())) {
    throw ert_Error("evc_Cue& evc_IdCue::create( const ebs_ClassId& pidA ): '%s' is not evc_Cue",
                    classIdA.name());
  }
  // Replaces any previously held cue with a new object of classIdA.
  cueE = ebs_ObjectRef(classIdA);
  // cue() is const, so the const is dropped to return the new cue for the caller to fill.
  return const_cast<evc_Cue&>(cue());
}

// ---------------------------------------------------------------------------
// evc_ObjectCue

evc_ObjectCue::evc_ObjectCue(const evc_ObjectCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

evc_ObjectCue::evc_ObjectCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& evc_ObjectCue::operator=(const ebs_Object& objectA) {
  // Delegates to ebs_assignAs with the evc_ObjectCue row and the function name used in its error
  // message.
  return ebs_assignAs(*this, objectA, objectCueRow(),
                      "ebs_Object& evc_ObjectCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& evc_ObjectCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

evc_ObjectCue& evc_ObjectCue::operator=(const evc_ObjectCue& cueA) {
  if (this != &cueA) objE = cueA.objE;
  return *this;
}

const ebs_ClassId& evc_ObjectCue::pid() const { return objectCueRow(); }

esm_OutStream& evc_ObjectCue::write(esm_OutStream& outA) const {
  writeBareRecord(*this, outA);
  if (outA.ascii()) outA.write("obj ref = ");
  objE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& evc_ObjectCue::read(esm_InStream& inA) {
  readBareRecord(*this, inA);
  if (inA.ascii()) inA.check("obj ref =");
  // The reference is read without any type check, so an evc_ObjectCue can wrap any object.
  objE.read(inA);
  return inA;
}

// ---------------------------------------------------------------------------
// evc_ExtCue

evc_ExtCue::evc_ExtCue(const ebs_Object& objectA) : templateE(nullptr) { *this = objectA; }

ebs_Object& evc_ExtCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, extCueRow(),
                      "ebs_Object& evc_ExtCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& evc_ExtCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

// Copies nothing, so the template pointer is not passed on by assignment.
evc_ExtCue& evc_ExtCue::operator=(const evc_ExtCue&) { return *this; }

const ebs_ClassId& evc_ExtCue::pid() const { return extCueRow(); }

// Only the header is streamed; the template pointer is never written, and read leaves it as it is.
esm_OutStream& evc_ExtCue::write(esm_OutStream& outA) const {
  writeBareRecord(*this, outA);
  return outA;
}

esm_InStream& evc_ExtCue::read(esm_InStream& inA) {
  readBareRecord(*this, inA);
  return inA;
}

float evc_ExtCue::sim(const evc_Cue& cueA) const {
  const char* function = "float evc_ExtCue::sim( const evc_Cue& cueA ) const";
  // Both this cue and cueA must point at a template, otherwise ert_Error is raised.
  const uint32* own = templateOf(*this, function);
  return evc_sim(own, templateOf(cueA, function));
}

// ---------------------------------------------------------------------------
// evc_ExtRelator

evc_ExtRelator::evc_ExtRelator(const evc_ExtRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA), simCallbackE(relatorA.simCallbackE),
      contextE(relatorA.contextE), relatorE(relatorA.relatorE) {}

evc_ExtRelator::evc_ExtRelator(const ebs_Object& objectA) : evc_ExtRelator() { *this = objectA; }

ebs_Object& evc_ExtRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, extRelatorRow(),
                      "ebs_Object& evc_ExtRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& evc_ExtRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

// Copies only the pointers, because the callback context and the inner relator are not owned.
evc_ExtRelator& evc_ExtRelator::operator=(const evc_ExtRelator& relatorA) {
  simCallbackE = relatorA.simCallbackE;
  contextE = relatorA.contextE;
  relatorE = relatorA.relatorE;
  return *this;
}

const ebs_ClassId& evc_ExtRelator::pid() const { return extRelatorRow(); }

esm_OutStream& evc_ExtRelator::write(esm_OutStream& outA) const {
  writeBareRecord(*this, outA);
  return outA;
}

esm_InStream& evc_ExtRelator::read(esm_InStream& inA) {
  readBareRecord(*this, inA);
  return inA;
}

bool evc_ExtRelator::simIsThreadSafe() const {
  // Without an inner relator the answer is false, even when a callback is set.
  return relatorE != nullptr && relatorE->simIsThreadSafe();
}

float evc_ExtRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const char* function = "float evc_ExtRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
  // With neither a callback nor a relator, the first cue's own sim decides, so the cues need not
  // be external.
  if (simCallbackE == nullptr && relatorE == nullptr) return cue1A.sim(cue2A);
  const uint32* t1 = templateOf(cue1A, function);
  const uint32* t2 = templateOf(cue2A, function);
  // A callback takes precedence over the inner relator when both are set.
  if (simCallbackE != nullptr) return simCallbackE(contextE, t1, t2);
  return relatorE->sim(t1, templateWords(t1), t2, templateWords(t2));
}

uint32 evc_ExtRelator::imageStamp(const evc_Cue& cueA) const {
  // Returns 0 before looking at the cue, so without an inner relator any cue class is accepted.
  if (relatorE == nullptr) return 0;
  const uint32* t = templateOf(cueA, "uint32 evc_ExtRelator::imageStamp( const evc_Cue& cueA ) const");
  return relatorE->imageStamp(t, templateWords(t));
}

uint32 evc_ExtRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return relatorE == nullptr ? 0 : relatorE->imageStamp(arrA, arrSizeA);
}

bool evc_ExtRelator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  // Without an inner relator there is nothing to check, so the call is refused.
  if (relatorE == nullptr) {
    throw ert_Error("%s\n:deep consistency check not supported",
                    "bool evc_ExtRelator::isConsistent( const void* templatePtrA, ebs_String* "
                    "reportPtrA ) const;\t");
  }
  return relatorE->isConsistent(templatePtrA, reportPtrA);
}
