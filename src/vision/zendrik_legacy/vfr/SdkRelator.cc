/*
 * Implements two relators that wrap other stream objects held by reference. vfr_SdkRelator
 * forwards each relator call to the object in relatorRefE through heldFor(), which raises
 * ert_Error naming the caller when nothing is held. Its clusterer and cluster relator references
 * are only looked up and handed out. vfr_ScalarMapRelator builds a raw score from its relator, or
 * from the first cue, optionally passes it through a scalar map, and then applies an offset and a
 * factor. Both read() methods fill locals, check the kind of every reference and swap into the
 * members only at the end, so a refused record leaves the object as it was.
 */
#include "vision/zendrik_legacy/vfr/SdkRelator.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// Written into every record's header; read() passes the same number to ebs_version.
constexpr int32 kSdkRelatorVersion = 100;
// Reading at 101 still accepts 100 records, which lack the offset and factor fields (see read()
// below).
constexpr int32 kScalarMapRelatorVersion = 101;

// Class rows fetched by fixed index from the libraries' class tables; pid() and the reference
// checks in read() compare against them.
const ebs_ClassId& sdkRelatorRow() { return vfr_classIdArrG[0x36]; }
const ebs_ClassId& scalarMapRelatorRow() { return vfr_classIdArrG[0x2A]; }
const ebs_ClassId& clustererRowOfEvc() { return evc_classIdArrG[0x16]; }
const ebs_ClassId& scalarMapRow() { return ets_classIdArrG[0x2D]; }

// Refuses a reference read from a stream that holds an object of another
// class than the row's.
void checkWrapped(esm_InStream& inA, const char* functionA, const char* keyA,
                  const ebs_ObjectRef& refA, const ebs_ClassId& rowA) {
  // An empty reference always passes; a held object passes when pid().is() accepts the row, so
  // only a mismatched class reaches the error.
  if (refA.empty() || refA.ptr()->pid().is(rowA)) return;
  // Names the field key, the class found and the class wanted, so one message tells which
  // reference of a record was wrong.
  inA.parseError("%s: %s holds '%s', not '%s'", functionA, keyA, refA.ptr()->pid().name(),
                 rowA.name());
}

}  // namespace

// ---------------------------------------------------------------------------
// vfr_SdkRelator

vfr_SdkRelator::vfr_SdkRelator(const vfr_SdkRelator& relatorA) : vfr_SdkRelator() {
  *this = relatorA;
}

// Goes through operator=(const ebs_Object&), so building from an object of another class raises
// ert_Error just as assigning it would.
vfr_SdkRelator::vfr_SdkRelator(const ebs_Object& objectA) : vfr_SdkRelator() { *this = objectA; }

ebs_Object& vfr_SdkRelator::operator=(const ebs_Object& objectA) {
  // ebs_assignAs refuses objects that are not this class or derived from it, with the "cannot
  // convert class" message, before any member changes.
  return ebs_assignAs<vfr_SdkRelator>(
      *this, objectA, sdkRelatorRow(),
      "ebs_Object& vfr_SdkRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_SdkRelator::operator=(const evc_Relator& relatorA) {
  // Routed through the ebs_Object overload so the class check also applies when the argument is
  // only known as a relator.
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_SdkRelator& vfr_SdkRelator::operator=(const vfr_SdkRelator& relatorA) {
  // Self-assignment returns early, so the references are never copied onto themselves.
  if (this == &relatorA) return *this;
  relatorRefE = relatorA.relatorRefE;
  clustererRefE = relatorA.clustererRefE;
  clusterRelatorRefE = relatorA.clusterRelatorRefE;
  return *this;
}

const ebs_ClassId& vfr_SdkRelator::pid() const { return sdkRelatorRow(); }

esm_OutStream& vfr_SdkRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSdkRelatorVersion, true);
  // The text keys are padded to one width so the values line up; read() matches the unpadded keys,
  // so hand-typed records need no padding.
  ebs_writeField(outA, "relator ref =         ", relatorRefE);
  ebs_writeField(outA, "clusterer ref =       ", clustererRefE);
  ebs_writeField(outA, "cluster relator ref = ", clusterRelatorRefE);
  return outA;
}

esm_InStream& vfr_SdkRelator::read(esm_InStream& inA) {
  constexpr const char* kFunction = "esm_InStream& vfr_SdkRelator::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  // Checks the record's class and version against pid() and kSdkRelatorVersion before any field is
  // read.
  ebs_version(inA, pid(), kSdkRelatorVersion, true);
  // The fields are read into locals: a parse error or a failed kind check stops the read before
  // relatorRefE and the other members change.
  ebs_ObjectRef relator;
  ebs_ObjectRef clusterer;
  ebs_ObjectRef clusterRelator;
  ebs_readField(inA, "relator ref =", relator);
  ebs_readField(inA, "clusterer ref =", clusterer);
  ebs_readField(inA, "cluster relator ref =", clusterRelator);
  checkWrapped(inA, kFunction, "relator ref", relator, vfr_relatorRow());
  checkWrapped(inA, kFunction, "clusterer ref", clusterer, clustererRowOfEvc());
  checkWrapped(inA, kFunction, "cluster relator ref", clusterRelator, vfr_clusterRelatorRow());
  // Swapping only after all three checks commits the record all at once.
  relatorRefE.swap(relator);
  clustererRefE.swap(clusterer);
  clusterRelatorRefE.swap(clusterRelator);
  return inA;
}

evc_Relator* vfr_SdkRelator::held() const {
  // Null both when relatorRefE is empty and when ebs_heldAs does not return a relator for
  // vfr_relatorRow().
  return ebs_heldAs<evc_Relator>(relatorRefE, vfr_relatorRow());
}

const evc_Relator& vfr_SdkRelator::heldFor(const char* functionA) const {
  const evc_Relator* relator = held();
  // The full text becomes "<signature>:\nno relator held (relator ref is NULL)", which the tests
  // match exactly.
  if (relator == nullptr) throw ert_Error("%s:\nno relator held (relator ref is NULL)", functionA);
  return *relator;
}

bool vfr_SdkRelator::cue1(const ebs_ClassId& classIdA) const {
  // Every forwarder passes its own signature, so a missing relator is reported under the method
  // that the caller actually used.
  return heldFor("bool vfr_SdkRelator::cue1( const ebs_ClassId& classIdA ) const").cue1(classIdA);
}

bool vfr_SdkRelator::cue2(const ebs_ClassId& classIdA) const {
  return heldFor("bool vfr_SdkRelator::cue2( const ebs_ClassId& classIdA ) const").cue2(classIdA);
}

const evc_Clusterer* vfr_SdkRelator::clustererPtr() const {
  // Null when clustererRefE is empty; the SDK relator never calls the clusterer itself.
  return ebs_heldAs<const evc_Clusterer>(clustererRefE, clustererRowOfEvc());
}

const evc_ClusterRelator* vfr_SdkRelator::clusterRelatorPtr() const {
  return ebs_heldAs<const evc_ClusterRelator>(clusterRelatorRefE, vfr_clusterRelatorRow());
}

uint32 vfr_SdkRelator::cueFormatId() const {
  return heldFor("uint32 vfr_SdkRelator::cueFormatId() const").cueFormatId();
}

bool vfr_SdkRelator::simIsThreadSafe() const {
  // Unlike the forwarders that go through heldFor(), a missing relator answers false here instead
  // of raising an error.
  const evc_Relator* relator = held();
  return relator != nullptr && relator->simIsThreadSafe();
}

float vfr_SdkRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  return heldFor("float vfr_SdkRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const")
      .sim(cue1A, cue2A);
}

float vfr_SdkRelator::disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const {
  return heldFor(
             "float vfr_SdkRelator::disp( const evc_Cue& cue1A, const evc_Cue& cue2A, "
             "ets_Float2DVec& vecA ) const")
      .disp(cue1A, cue2A, vecA);
}

float vfr_SdkRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                          int32 arr2SizeA) const {
  return heldFor(
             "float vfr_SdkRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
             "arr2A, int32 arr2SizeA ) const")
      .sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

void vfr_SdkRelator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const {
  heldFor(
      "void vfr_SdkRelator::vec( const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& "
      "vecA ) const")
      .vec(cue1A, cue2A, vecA);
}

uint32 vfr_SdkRelator::imageStamp(const evc_Cue& cueA) const {
  return heldFor("uint32 vfr_SdkRelator::imageStamp( const evc_Cue& cueA ) const").imageStamp(cueA);
}

uint32 vfr_SdkRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return heldFor("uint32 vfr_SdkRelator::imageStamp( const uint32* arrA, int32 arrSizeA ) const")
      .imageStamp(arrA, arrSizeA);
}

bool vfr_SdkRelator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  return heldFor(
             "bool vfr_SdkRelator::isConsistent( const void* templatePtrA, ebs_String* "
             "reportPtrA ) const")
      .isConsistent(templatePtrA, reportPtrA);
}

bool vfr_SdkRelator::needsParent() const {
  const evc_Relator* relator = held();
  return relator != nullptr && relator->needsParent();
}

void vfr_SdkRelator::setParent(const ebs_Object* parentA) {
  // Without a held relator the parent is dropped silently.
  if (evc_Relator* relator = held()) relator->setParent(parentA);
}

// ---------------------------------------------------------------------------
// vfr_ScalarMapRelator

vfr_ScalarMapRelator::vfr_ScalarMapRelator(const vfr_ScalarMapRelator& relatorA)
    : vfr_ScalarMapRelator() {
  *this = relatorA;
}

vfr_ScalarMapRelator::vfr_ScalarMapRelator(const ebs_Object& objectA) : vfr_ScalarMapRelator() {
  *this = objectA;
}

ebs_Object& vfr_ScalarMapRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_ScalarMapRelator>(
      *this, objectA, scalarMapRelatorRow(),
      "ebs_Object& vfr_ScalarMapRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfr_ScalarMapRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_ScalarMapRelator& vfr_ScalarMapRelator::operator=(const vfr_ScalarMapRelator& relatorA) {
  if (this == &relatorA) return *this;
  relatorE = relatorA.relatorE;
  sclMapE = relatorA.sclMapE;
  simOffsetE = relatorA.simOffsetE;
  simFactorE = relatorA.simFactorE;
  return *this;
}

const ebs_ClassId& vfr_ScalarMapRelator::pid() const { return scalarMapRelatorRow(); }

esm_OutStream& vfr_ScalarMapRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kScalarMapRelatorVersion, true);
  ebs_writeField(outA, "relator = ", relatorE);
  ebs_writeField(outA, "scl map = ", sclMapE);
  ebs_writeField(outA, "sim offset = ", simOffsetE);
  ebs_writeField(outA, "sim factor = ", simFactorE);
  return outA;
}

esm_InStream& vfr_ScalarMapRelator::read(esm_InStream& inA) {
  constexpr const char* kFunction = "esm_InStream& vfr_ScalarMapRelator::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  // Keeps the version that was actually read, so older records can be told apart below.
  const int32 version = ebs_version(inA, pid(), kScalarMapRelatorVersion, true);
  ebs_ObjectRef relator;
  ebs_ObjectRef map;
  // Starting from the current values means a 1.00 record, which has no such fields, leaves offset
  // and factor untouched.
  float offset = simOffsetE;
  float factor = simFactorE;
  ebs_readField(inA, "relator =", relator);
  ebs_readField(inA, "scl map =", map);
  // Only records above 1.00 carry the offset and the factor, in this order.
  if (version > 100) {
    ebs_readField(inA, "sim offset =", offset);
    ebs_readField(inA, "sim factor =", factor);
  }
  checkWrapped(inA, kFunction, "relator", relator, vfr_relatorRow());
  checkWrapped(inA, kFunction, "scl map", map, scalarMapRow());
  relatorE.swap(relator);
  sclMapE.swap(map);
  // Assigned only after both reference checks have passed, so a refused record changes neither
  // number.
  simOffsetE = offset;
  simFactorE = factor;
  return inA;
}

float vfr_ScalarMapRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // Both references are looked up on every call; either may be empty, which gives the four cases
  // below.
  const evc_Relator* relator = ebs_heldAs<const evc_Relator>(relatorE, vfr_relatorRow());
  const ets_ScalarMap* map = ebs_heldAs<const ets_ScalarMap>(sclMapE, scalarMapRow());
  float raw = 0.0f;
  if (map != nullptr) {
    if (relator != nullptr) {
      // workVecE is a mutable member shared by every call, so concurrent sim() calls on one object
      // would overwrite each other's vector.
      relator->vec(cue1A, cue2A, workVecE);
    } else {
      cue1A.vec(cue2A, workVecE);
    }
    raw = map->map(workVecE);
  } else {
    // Without a map the raw value is a similarity: the relator's if one is held, else the first
    // cue's own comparison with the second.
    raw = relator != nullptr ? relator->sim(cue1A, cue2A) : cue1A.sim(cue2A);
  }
  // For example, raw 0.25 with offset 0.5 and factor 2 gives (0.25 + 0.5) x 2 = 1.5; the defaults
  // 0 and 1 return raw unchanged.
  return (raw + simOffsetE) * simFactorE;
}
