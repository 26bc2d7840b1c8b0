/*
 * Provides the default bodies for the cue, relator, collection and transform interfaces, and for
 * the three small relators. Class identity for pid(), the converting assignments and the typed
 * pointers comes from fixed rows of evc_classIdArrG. Similarity passes through a chain of
 * forwards: evc_Cue::sim with a relator calls the relator's sim, whose default calls the first
 * cue's one-argument sim, and the base cue throws there. So either a concrete cue or a concrete
 * relator must override that step. Collections average element-wise results over paired elements,
 * and the collection relators fill one float per element.
 */
#include "vision/zendrik_legacy/evc/Cue.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"
#include "vision/zendrik_legacy/evc/CueImage.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace {

// Reads the class id table directly by index with no bounds check, so every row constant below
// must be a valid index into evc_classIdArrG.
const ebs_ClassId& row(int32 indexA) { return evc_classIdArrG[indexA]; }

// Each class's pid(), its converting assignment and its typed pointer use the same row, so
// changing a row changes all three checks together.
constexpr int32 kCueRow = 1;
constexpr int32 kTrafoRow = 3;
constexpr int32 kRelatorRow = 4;
constexpr int32 kCollectionRow = 5;
constexpr int32 kCollectionRelatorRow = 10;
constexpr int32 kDispSimRelatorRow = 11;
constexpr int32 kArrRelatorRow = 19;

}  // namespace

// ---------------------------------------------------------------------------
// evc_Cue

ebs_Object& evc_Cue::operator=(const ebs_Object& objectA) {
  // Passes this class's row to evc_acceptClass; the string is only the function name that appears
  // in its error message.
  return evc_acceptClass(*this, objectA, row(kCueRow),
                         "ebs_Object& evc_Cue::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_Cue::pid() const { return row(kCueRow); }

evc_Cue& evc_Cue::operator=(const evc_Cue&) { return *this; }

uint32 evc_Cue::formatId() const { return 0xFFFFFFFFu; }

float evc_Cue::score() const { return -1.0f; }

void evc_Cue::score(float) {
  // pid() is virtual, so the message names the dynamic class of the object, not evc_Cue, as long
  // as the derived class overrides pid().
  throw ert_Error("%s:\nFunction is not available for %s.\n", "void evc_Cue::score( float scoreA )",
                  pid().name());
}

int32 evc_Cue::exportArrSize() const { return 0; }

int32 evc_Cue::exportArr(uint32*, int32) const {
  // Throws without reading the arguments; a cue whose exportArrSize() is non-zero must override
  // both exportArr and importArr.
  throw ert_NotImplementedError(
      "int32 evc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) const:\nFunction is not "
      "implemented in '%s'\n",
      pid().name());
}

int32 evc_Cue::importArr(const uint32*, int32) {
  throw ert_NotImplementedError(
      "int32 evc_Cue::importArr( const uint32* arrA, int32 arrSizeA ):\nFunction is not "
      "implemented in '%s'\n",
      pid().name());
}

float evc_Cue::sim(const evc_Cue& cueA) const {
  // This is where the relator chain ends for a cue that does not override it; the message names
  // both cues' classes to show which pairing failed.
  throw ert_NotImplementedError(
      "float evc_Cue::sim( const evc_Cue& cueA ) const: cue '%s' cannot compute similarity to "
      "'%s'; function is not implemented",
      pid().name(), cueA.pid().name());
}

float evc_Cue::sim(const evc_Cue& cueA, const evc_Relator& relatorA) const {
  // This does not recurse: the default relator calls back into the one-argument sim, not this
  // overload.
  return relatorA.sim(*this, cueA);
}

float evc_Cue::disp(const evc_Cue& cueA, ets_Float2DVec&) const {
  throw ert_NotImplementedError(
      "float evc_Cue::disp( const evc_Cue& cueA, ets_Float2DVec& vecA ) const: cue '%s' cannot "
      "compute disparity to '%s'; function is not implemented",
      pid().name(), cueA.pid().name());
}

void evc_Cue::vec(const evc_Cue& cueA, ets_FloatVec&) const {
  throw ert_NotImplementedError(
      "void evc_Cue::vec( const evc_Cue& cueA, ets_FloatVec& vecA ) const: cue '%s' cannot "
      "compute vector relation to '%s'; function is not implemented",
      pid().name(), cueA.pid().name());
}

// An empty pointer here means no transform, so callers must test the pointer before using it.
ebs_ObjectPtr evc_Cue::createTrafo(int32) const { return ebs_ObjectPtr(); }

evc_CuePtr& evc_CuePtr::create(const ebs_ClassId& classIdA) {
  // The check against the cue row rejects class ids of other kinds, using the message with the
  // offending id filled in.
  ebs_createTypedPtr(*this, classIdA, row(kCueRow),
            "evc_CuePtr& evc_CuePtr::create( const ebs_ClassId& classIdA ): classIdA '%s' is not "
            "a cue");
  return *this;
}

// ---------------------------------------------------------------------------
// evc_Relator

ebs_Object& evc_Relator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, row(kRelatorRow),
                         "ebs_Object& evc_Relator::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_Relator::pid() const { return row(kRelatorRow); }

evc_Relator& evc_Relator::operator=(const evc_Relator&) { return *this; }

// The test is is() against the cue row, so any class id that passes it counts, for both positions.
bool evc_Relator::cue1(const ebs_ClassId& classIdA) const { return classIdA.is(row(kCueRow)); }

bool evc_Relator::cue2(const ebs_ClassId& classIdA) const { return classIdA.is(row(kCueRow)); }

const evc_Clusterer* evc_Relator::clustererPtr() const { return nullptr; }

const evc_ClusterRelator* evc_Relator::clusterRelatorPtr() const { return nullptr; }

uint32 evc_Relator::cueFormatId() const { return 0xFFFFFFFFu; }

bool evc_Relator::simIsThreadSafe() const { return false; }

float evc_Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // A cue that does not override the one-argument sim makes this call throw
  // ert_NotImplementedError.
  return cue1A.sim(cue2A);
}

float evc_Relator::disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const {
  return cue1A.disp(cue2A, vecA);
}

float evc_Relator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                       int32 arr2SizeA) const {
  // Template comparison never builds cue objects; it goes straight to the word-level function.
  return evc_sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

void evc_Relator::vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const {
  cue1A.vec(cue2A, vecA);
}

uint32 evc_Relator::imageStamp(const evc_Cue&) const { return 0; }

uint32 evc_Relator::imageStamp(const uint32*, int32) const { return 0; }

int32 evc_Relator::repair(void* templatePtrA, int32) const {
  // The size argument is ignored and the template is only tested, never changed; 10 is the only
  // failure code produced here.
  return evc_consistent(templatePtrA) ? 0 : 10;
}

int32 evc_Relator::repair(void* templatePtrA) const {
  // The size is the template's first word, so a non-null pointer must point to at least one
  // readable word; a null pointer gives size 0.
  int32 size = templatePtrA == nullptr ? 0 : static_cast<int32>(*static_cast<uint32*>(templatePtrA));
  return repair(templatePtrA, size);
}

bool evc_Relator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  return evc_checkTemplate(templatePtrA, reportPtrA);
}

bool evc_Relator::needsParent() const { return false; }

void evc_Relator::setParent(const ebs_Object*) {}

// ---------------------------------------------------------------------------
// evc_CueCollection

const ebs_ClassId& evc_CueCollection::pid() const { return row(kCollectionRow); }

evc_CueCollection& evc_CueCollection::operator=(const evc_CueCollection&) { return *this; }

namespace {

// The partner of own element i: the other collection's element i, or the
// other cue itself; the number of pairs.
const evc_CueCollection* asCollection(const evc_Cue& cueA) {
  // Returns null for a cue that is not a collection; callers then pair every own element with the
  // cue itself.
  return ebs_objectAs<evc_CueCollection>(cueA, evc_classIdArrG[kCollectionRow]);
}

// For example, 4 own cues against a collection of 6 gives 4 pairs, and against a plain cue it also
// gives 4.
int32 pairCount(const evc_CueCollection& ownA, const evc_CueCollection* otherA) {
  if (otherA == nullptr) return ownA.size();
  return ownA.size() < otherA->size() ? ownA.size() : otherA->size();
}

}  // namespace

float evc_CueCollection::sim(const evc_Cue& cueA) const {
  const evc_CueCollection* other = asCollection(cueA);
  int32 n = pairCount(*this, other);
  // Returning early for zero pairs avoids dividing by zero below.
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  // For example, with 3 own cues and another collection of 2, only elements 0 and 1 are compared
  // and the result is their sum divided by 2.
  for (int32 i = 0; i < n; ++i) sum += cue(i).sim(other != nullptr ? other->cue(i) : cueA);
  return sum / static_cast<float>(n);
}

float evc_CueCollection::disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  // Resetting first gives the documented (0, 0) when there are no pairs, and it also starts the
  // sum below from zero.
  vecA = ets_Float2DVec(0.0f, 0.0f);
  const evc_CueCollection* other = asCollection(cueA);
  int32 n = pairCount(*this, other);
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    ets_Float2DVec d;
    // Each element writes its own displacement into d, which is then added to the running vector
    // sum.
    sum += cue(i).disp(other != nullptr ? other->cue(i) : cueA, d);
    vecA += d;
  }
  // n is at least 1 here. For example, displacements (2, 0) and (4, 2) add to (6, 2), and
  // multiplying by 0.5 gives (3, 1).
  vecA *= static_cast<float>(1.0 / n);
  return sum / static_cast<float>(n);
}

ebs_ObjectPtr evc_CueCollection::createTrafo(int32 precisionA) const {
  // Only element 0 decides the transform; the other elements are not consulted.
  if (size() == 0) return ebs_ObjectPtr();
  return cue(0).createTrafo(precisionA);
}

ets_Float2DVecArr& evc_CueCollection::dispArr(const evc_CueCollection& collectionA,
                                              ets_Float2DVecArr& vecArrA,
                                              ebs_FloatArr& simArrA) const {
  int32 n = size();
  // Only a shorter partner is rejected. A longer one is allowed, and its extra elements are
  // ignored; with 3 own cues and 5 others, 3 results are written.
  if (collectionA.size() < n) {
    throw ert_RangeError(
        "ets_Float2DVecArr& evc_CueCollection::dispArr( const evc_CueCollection& cueCollectionA, "
        "ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA ) const: the other collection holds "
        "%i cues, this one %i: sizes do not fit",
        collectionA.size(), n);
  }
  // Both outputs are resized to the own size before filling, so index i is valid in the loop.
  vecArrA.size(n, false);
  simArrA.size(n, false);
  // The similarity comes from disp's return value, and the displacement is written in place into
  // vecArrA[i].
  for (int32 i = 0; i < n; ++i) simArrA[i] = cue(i).disp(collectionA.cue(i), vecArrA[i]);
  return vecArrA;
}

evc_CueCollectionPtr& evc_CueCollectionPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The collection row restricts which objects may be shared, and the message reports the rejected
  // class.
  evc_sharePtr(*this, ptrA, row(kCollectionRow),
               "evc_CueCollectionPtr& evc_CueCollectionPtr::operator=( const ebs_ObjectPtr& "
               "objectPtrA ): cannot assign pointer to '%s'");
  return *this;
}

evc_CueCollectionPtr& evc_CueCollectionPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, row(kCollectionRow),
            "evc_CueCollectionPtr& evc_CueCollectionPtr::create( const ebs_ClassId& classIdA ): "
            "classIdA '%s' is not a cue collection");
  return *this;
}

// ---------------------------------------------------------------------------
// evc_Trafo

ebs_Object& evc_Trafo::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, row(kTrafoRow),
                         "ebs_Object& evc_Trafo::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_Trafo::pid() const { return row(kTrafoRow); }

evc_Trafo& evc_Trafo::operator=(const evc_Trafo&) { return *this; }

evc_CueImagePtr evc_Trafo::cueImagePtr(const eim_Image& imageA) const {
  // The cue image must be created with the transform's own cue-image class before transform fills
  // it.
  evc_CueImagePtr cueImage(cueImagePid());
  transform(imageA, *cueImage);
  return cueImage;
}

evc_TrafoPtr& evc_TrafoPtr::operator=(const ebs_ObjectPtr& ptrA) {
  evc_sharePtr(*this, ptrA, row(kTrafoRow),
               "evc_TrafoPtr& evc_TrafoPtr::operator=( const ebs_ObjectPtr& objectPtrA ): cannot "
               "assign pointer to '%s'");
  return *this;
}

evc_TrafoPtr& evc_TrafoPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, row(kTrafoRow),
            "evc_TrafoPtr& evc_TrafoPtr::create( const ebs_ClassId& classIdA ): classIdA '%s' is "
            "not a transform");
  return *this;
}

// ---------------------------------------------------------------------------
// evc_ArrRelator

ebs_Object& evc_ArrRelator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, row(kArrRelatorRow),
                         "ebs_Object& evc_ArrRelator::operator=( const ebs_Object& objectA ) ");
}

bool evc_ArrRelator::operator==(const ebs_Object& objectA) const {
  // Equality depends only on class: any object that passes is() against this row compares equal,
  // since the relator has no fields.
  return objectA.pid().is(row(kArrRelatorRow));
}

const ebs_ClassId& evc_ArrRelator::pid() const { return row(kArrRelatorRow); }

esm_OutStream& evc_ArrRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Read mirrors this call with the same arguments after the base header; both sides must change
  // together, or streams written by one will not read back.
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& evc_ArrRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  return inA;
}

evc_ArrRelator& evc_ArrRelator::operator=(const evc_ArrRelator&) { return *this; }

void evc_ArrRelator::sim(const evc_Cue& cueA, const ebs_ObjectCollection& collectionA,
                         ebs_FloatArr& simArrA) const {
  int32 n = collectionA.size();
  // The output is resized to the collection size first, so an empty collection yields an empty
  // array.
  simArrA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object& object = collectionA.object(i);
    // Elements are held as plain objects, so each one is checked for the cue class before use.
    const evc_Cue* cue = ebs_objectAs<evc_Cue>(object, row(kCueRow));
    if (cue == nullptr) {
      // Entries before index i have already been written when this throws.
      throw ert_Error(
          "void evc_ArrRelator::sim( const evc_Cue& cueA, const ebs_ObjectCollection& "
          "collectionA, ebs_FloatArr& simArrA ) const: element %i is a '%s', not a cue",
          i, object.pid().name());
    }
    simArrA[i] = cueA.sim(*cue);
  }
}

// ---------------------------------------------------------------------------
// evc_CueCollectionRelator

ebs_Object& evc_CueCollectionRelator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(
      *this, objectA, row(kCollectionRelatorRow),
      "ebs_Object& evc_CueCollectionRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& evc_CueCollectionRelator::operator=(const evc_Relator& relatorA) {
  // Forwarding through the object overload applies the class check; the check's return value is
  // dropped and *this is returned as an evc_Relator.
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

const ebs_ClassId& evc_CueCollectionRelator::pid() const { return row(kCollectionRelatorRow); }

evc_CueCollectionRelator& evc_CueCollectionRelator::operator=(const evc_CueCollectionRelator&) {
  return *this;
}

ebs_FloatArr& evc_CueCollectionRelator::simArr(const evc_Cue& cueA,
                                               const evc_CueCollection& collectionA,
                                               ebs_FloatArr& simArrA) const {
  simArrA.size(collectionA.size(), false);
  // Each similarity is the cue's own one-argument sim; no relator override takes part.
  for (int32 i = 0; i < collectionA.size(); ++i) simArrA[i] = cueA.sim(collectionA.cue(i));
  return simArrA;
}

ebs_FloatArr& evc_CueCollectionRelator::simArr(const evc_Cue& cueA,
                                               const evc_CueCollection& collectionA,
                                               const evc_CueCollection&,
                                               ebs_FloatArr& simArrA) const {
  // The second collection is accepted only for interface compatibility and has no effect on the
  // result.
  return simArr(cueA, collectionA, simArrA);
}

ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(const evc_IdCue&, const evc_CueCollection&,
                                                       ebs_FloatArr&) const {
  // Throws naming the dynamic class, so derived relators that need this form must override it.
  throw ert_NotImplementedError(
      "ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(): not available in %s",
      pid().name());
}

ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(const evc_IdCue& cueA,
                                                       const evc_CueCollection& collectionA,
                                                       const evc_CueCollection&,
                                                       ebs_FloatArr& simArrA) const {
  // The id cue is passed on as a plain cue, and the second collection is unused.
  return simArr(cueA, collectionA, simArrA);
}

// ---------------------------------------------------------------------------
// evc_DispSimRelator

ebs_Object& evc_DispSimRelator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, row(kDispSimRelatorRow),
                         "ebs_Object& evc_DispSimRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& evc_DispSimRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

const ebs_ClassId& evc_DispSimRelator::pid() const { return row(kDispSimRelatorRow); }

float evc_DispSimRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  ets_Float2DVec displacement;
  // Calling the virtual disp means a subclass that overrides disp changes sim too; the
  // displacement is discarded.
  return disp(cue1A, cue2A, displacement);
}

float evc_DispSimRelator::disp(const evc_Cue& cue1A, const evc_Cue& cue2A,
                               ets_Float2DVec& vecA) const {
  // Gives the same result as the evc_Relator default, so the behaviour of sim depends only on what
  // the cue's disp returns.
  return cue1A.disp(cue2A, vecA);
}

evc_DispSimRelator& evc_DispSimRelator::operator=(const evc_DispSimRelator&) { return *this; }
