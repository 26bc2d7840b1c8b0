/*
 * Wraps a template kept as uint32 words, with word 0 its size in bytes, as a cue, and adds a
 * relator that hands all comparison work to a relator it holds by reference. vcv_SdkCue keeps
 * dataE (owned words) and dataPtrE in step: dataPtrE points into dataE, at a caller's borrowed
 * buffer, or is null, and owning() depends on dataE being non-empty. Every path that replaces
 * dataE also resets dataPtrE, through create, own or directly. Assignment turns a vcv_SdkCue, an
 * evc_ExtCue or any other cue into owned or borrowed words, and read and write stream only owned
 * words. vcv_SdkCueRelator accepts only non-empty cues of exactly class vcv_SdkCue, then passes
 * their word pointers and counts to the held relator.
 */
#include "vision/zendrik_legacy/vcv/SdkCue.h"

#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

// Record version for both classes, checked on read with the same short-header flag as on write;
// the text record shows it as "1.00".
constexpr int32 kSdkVersion = 100;
// Inclusive bounds for a template's size word in bytes, shared by create, own and read.
constexpr uint32 kMinBytes = 4;
constexpr uint32 kMaxBytes = 0x3FFFF;
// Full signatures used as error-message prefixes, so an error names the public method even when it
// is raised in a helper such as own.
constexpr const char* kCreate = "void vcv_SdkCue::create( const void* dataPtrA, bool copyA )";
constexpr const char* kCueAssign = "ebs_Object& vcv_SdkCue::operator=( const ebs_Object& objectA )";
constexpr const char* kRelatorAssign =
    "ebs_Object& vcv_SdkCueRelator::operator=( const ebs_Object& objectA )";

// Registry rows that identify these two classes and the evc classes they convert from; pid() and
// the ebs_objectAs matches in the conversions use them.
const ebs_ClassId& sdkCueRow() { return vcv_classIdArrG[8]; }
const ebs_ClassId& sdkRelatorRow() { return vcv_classIdArrG[9]; }
const ebs_ClassId& cueRowOfEvc() { return evc_classIdArrG[0x01]; }
const ebs_ClassId& relatorRowOfEvc() { return evc_classIdArrG[0x04]; }
const ebs_ClassId& extCueRow() { return evc_classIdArrG[0x14]; }
const ebs_ClassId& extRelatorRow() { return evc_classIdArrG[0x15]; }

// Both ends inclusive: 4 and 0x3FFFF pass, while 0, 3 and 0x40000 fail, as the tests check.
bool sizeWordFits(uint32 bytesA) { return bytesA >= kMinBytes && bytesA <= kMaxBytes; }

}  // namespace

// ---------------------------------------------------------------------------
// vcv_SdkCue

vcv_SdkCue::vcv_SdkCue(const void* dataA, bool copyA) { create(dataA, copyA); }

// The evc_Cue base is copied first, then operator= sets the words, so a borrowed source is
// verified and copied rather than shared.
vcv_SdkCue::vcv_SdkCue(const vcv_SdkCue& cueA) : ert_RefCounter(), evc_Cue(cueA) { *this = cueA; }

// Delegating to the default constructor leaves dataPtrE null before assignment, so a refused
// conversion leaves an empty cue.
vcv_SdkCue::vcv_SdkCue(const ebs_Object& objectA) : vcv_SdkCue() { *this = objectA; }

ebs_Object& vcv_SdkCue::operator=(const ebs_Object& objectA) {
  // The exact class is tried first so that a vcv_SdkCue keeps its borrowed-or-owned handling
  // instead of being exported through the generic path below.
  if (const vcv_SdkCue* cue = ebs_objectAs<vcv_SdkCue>(objectA, sdkCueRow())) return *this = *cue;
  if (const evc_ExtCue* ext = ebs_objectAs<evc_ExtCue>(objectA, extCueRow())) {
    // The extension cue's template is copied and so must pass evc_consistent.
    create(ext->templatePtr(), true);
    return *this;
  }
  const evc_Cue* cue = ebs_objectAs<evc_Cue>(objectA, cueRowOfEvc());
  // The function name gets a trailing space, which shows in the refusal text as " : cannot
  // convert…".
  if (cue == nullptr) ebs_refuseConversion((std::string(kCueAssign) + " ").c_str(), objectA.pid(), pid());
  // The words come from the source cue's own export. A size of 0 leaves words empty, and own then
  // leaves the cue with a null pointer.
  ebs_IntArr words;
  const int32 size = cue->exportArrSize();
  if (size > 0) {
    words.size(size, false);
    cue->exportArr(reinterpret_cast<uint32*>(words.arrPtr()), size);
  }
  dataE = words;
  // Checks the exported size word against the number of words received before dataPtrE is trusted.
  own(kCueAssign);
  return *this;
}

evc_Cue& vcv_SdkCue::operator=(const evc_Cue& cueA) {
  // Routes through the ebs_Object overload so that all cue assignments share one dispatch.
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vcv_SdkCue& vcv_SdkCue::operator=(const vcv_SdkCue& cueA) {
  if (this == &cueA) return *this;
  // A borrowed source (pointer set, no owned words) is copied through create, so its template must
  // pass the consistency check. Assigning from a borrowed broken template throws.
  if (cueA.dataPtrE != nullptr && !cueA.owning()) {
    create(cueA.dataPtrE, true);
    return *this;
  }
  dataE = cueA.dataE;
  // The pointer is rebuilt from this object's dataE rather than taken from cueA. An empty source
  // gives null.
  dataPtrE = dataE.size() > 0 ? reinterpret_cast<const uint32*>(dataE.arrPtr()) : nullptr;
  return *this;
}

const ebs_ClassId& vcv_SdkCue::pid() const { return sdkCueRow(); }

// Points at the owned words after checking that their size word fits them.
void vcv_SdkCue::own(const char* functionA) {
  // No words means an empty cue. This is how a record from a borrowing cue reads back as empty.
  if (dataE.size() == 0) {
    dataPtrE = nullptr;
    return;
  }
  const uint32 bytes = static_cast<uint32>(dataE[0]);
  // Example: a size word of 40 bytes claims 10 words, so three words fail. dataE is emptied before
  // the throw so the cue never points at words that do not match their size.
  if (!sizeWordFits(bytes) || static_cast<int64>(bytes / 4) > dataE.size()) {
    const int32 words = dataE.size();
    dataE.size(0, false);
    dataPtrE = nullptr;
    throw ert_Error("%s:\ntemplate size word %u does not fit its %i words", functionA, bytes,
                    words);
  }
  dataPtrE = reinterpret_cast<const uint32*>(dataE.arrPtr());
}

void vcv_SdkCue::create(const void* dataPtrA, bool copyA) {
  const uint32* words = static_cast<const uint32*>(dataPtrA);
  if (copyA) {
    // Only the copying path runs evc_consistent. The borrowing path below checks just the size
    // word.
    if (!evc_consistent(words)) throw ert_Error("%s:\nconsistency check failed\n", kCreate);
    ebs_IntArr copy;
    // The word count is the size in bytes divided by 4, with the remainder dropped: 24 bytes give
    // 6 words.
    copy.size(static_cast<int32>(words[0] / 4), false);
    std::memcpy(copy.arrPtr(), words, static_cast<size_t>(copy.size()) * 4);
    dataE = copy;
    dataPtrE = reinterpret_cast<const uint32*>(dataE.arrPtr());
    return;
  }
  // A null buffer skips the check and leaves an empty cue.
  if (words != nullptr && !sizeWordFits(words[0])) {
    throw ert_Error("%s:\nsize word %u is outside 4 ... 0x3FFFF bytes\n", kCreate, words[0]);
  }
  // Emptying dataE makes owning() false, so write and operator= treat the cue as borrowing.
  dataE.size(0, false);
  dataPtrE = words;
}

uint32 vcv_SdkCue::formatId() const {
  // At least 4 words means a size word of 16 or more bytes. A borrowed one-word template of size 4
  // gives 1 word, so it returns 0xFFFFFFFF without reading word 3.
  return exportArrSize() >= 4 ? dataPtrE[3] : 0xFFFFFFFFu;
}

int32 vcv_SdkCue::exportArrSize() const {
  // Reads the size word through dataPtrE, so owned and borrowed templates report the same way. For
  // example, 24 bytes give 6.
  return dataPtrE == nullptr ? 0 : static_cast<int32>(dataPtrE[0] / 4);
}

int32 vcv_SdkCue::exportArr(uint32* arrA, int32 arrSizeA) const {
  const int32 size = exportArrSize();
  // The capacity check comes before any copy, so a short buffer is left untouched.
  if (size > arrSizeA) return -1;
  if (size > 0) std::memcpy(arrA, dataPtrE, static_cast<size_t>(size) * 4);
  return size;
}

int32 vcv_SdkCue::importArr(const uint32* arrA, int32 arrSizeA) {
  // Example: a size word of 24 needs capacity 6. With arrSizeA 5 it returns -1 and keeps the
  // previous words.
  if (arrA == nullptr || arrSizeA < 1 || arrA[0] < kMinBytes) return -1;
  const uint32 words = arrA[0] / 4;
  if (words > static_cast<uint32>(arrSizeA)) return -1;
  ebs_IntArr copy;
  copy.size(static_cast<int32>(words), false);
  std::memcpy(copy.arrPtr(), arrA, static_cast<size_t>(words) * 4);
  dataE = copy;
  dataPtrE = reinterpret_cast<const uint32*>(dataE.arrPtr());
  return static_cast<int32>(words);
}

esm_OutStream& vcv_SdkCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSdkVersion, true);
  ebs_beginBlock(outA);
  // A borrowing cue writes an empty array, so the borrowed buffer is never written into the
  // record.
  ebs_writeField(outA, "data = ", owning() ? dataE : ebs_IntArr());
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcv_SdkCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSdkVersion, true);
  // Starts from the owned words, or from an empty array when the cue borrows.
  ebs_IntArr words = owning() ? dataE : ebs_IntArr();
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "data", words); });
  } else {
    words.read(inA);
  }
  if (words.size() > 0) {
    const uint32 bytes = static_cast<uint32>(words[0]);
    // The same test as own, but run before dataE is replaced, so a refused record leaves the cue's
    // previous template in place.
    if (!sizeWordFits(bytes) || static_cast<int64>(bytes / 4) > words.size()) {
      inA.parseError("esm_InStream& vcv_SdkCue::read( esm_InStream& inA ): template size word %u "
                     "does not fit its %i words",
                     bytes, words.size());
    }
  }
  dataE = words;
  // Sets dataPtrE to the new words, or to null when the record held none.
  own("esm_InStream& vcv_SdkCue::read( esm_InStream& inA )");
  return inA;
}

// ---------------------------------------------------------------------------
// vcv_SdkCueRelator

vcv_SdkCueRelator::vcv_SdkCueRelator(const vcv_SdkCueRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA) {
  *this = relatorA;
}

vcv_SdkCueRelator::vcv_SdkCueRelator(const ebs_Object& objectA) : vcv_SdkCueRelator() {
  *this = objectA;
}

ebs_Object& vcv_SdkCueRelator::operator=(const ebs_Object& objectA) {
  // An exact vcv_SdkCueRelator shares its reference through the copy assignment below.
  if (const auto* sdk = ebs_objectAs<vcv_SdkCueRelator>(objectA, sdkRelatorRow())) {
    return *this = *sdk;
  }
  if (const auto* ext = ebs_objectAs<evc_ExtRelator>(objectA, extRelatorRow())) {
    // An extension relator that holds nothing is refused with ert_Error rather than stored as an
    // empty reference.
    if (ext->relator() == nullptr) {
      throw ert_Error("%s:\n:converting const 'evc_ExtRelator' into '%s':evc_ExtRelator::relL."
                      "simRelatorPtrE == NULL\n",
                      kRelatorAssign, pid().name());
    }
    relatorRefE = *ext->relator();
    return *this;
  }
  // Any class whose id is the evc_Relator row (checked with is()) is accepted. A cue, for example,
  // is refused.
  if (!objectA.pid().is(relatorRowOfEvc())) {
    throw ert_Error("%s:\n:cannot convert class '%s&' into '%s&'", kRelatorAssign,
                    objectA.pid().name(), pid().name());
  }
  relatorRefE = objectA;
  return *this;
}

evc_Relator& vcv_SdkCueRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vcv_SdkCueRelator& vcv_SdkCueRelator::operator=(const vcv_SdkCueRelator& relatorA) {
  if (this != &relatorA) relatorRefE = relatorA.relatorRefE;
  return *this;
}

const ebs_ClassId& vcv_SdkCueRelator::pid() const { return sdkRelatorRow(); }

esm_OutStream& vcv_SdkCueRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSdkVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "relator ref = ", relatorRefE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcv_SdkCueRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSdkVersion, true);
  // Reads into a local reference and swaps only after the class test, so a refused record leaves
  // relatorRefE as it was.
  ebs_ObjectRef ref = relatorRefE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] { ebs_readBlockField(inA, "relator ref", ref); });
  } else {
    ref.read(inA);
  }
  // An empty reference is accepted and gives a relator that holds nothing.
  if (!ref.empty() && !ref.ptr()->pid().is(relatorRowOfEvc())) {
    inA.parseError("esm_InStream& vcv_SdkCueRelator::read( esm_InStream& inA ): relator ref "
                   "'%s' is no evc_Relator",
                   ref.ptr()->pid().name());
  }
  relatorRefE.swap(ref);
  return inA;
}

const evc_Relator* vcv_SdkCueRelator::held() const {
  // Gives null both for an empty reference and for a held object that does not match the
  // evc_Relator row.
  return relatorRefE.empty() ? nullptr
                             : ebs_objectAs<evc_Relator>(*relatorRefE.ptr(), relatorRowOfEvc());
}

// The caller's signature goes into the error, so a missing relator is reported under the
// forwarding method's name.
const evc_Relator& vcv_SdkCueRelator::heldFor(const char* functionA) const {
  const evc_Relator* relator = held();
  if (relator == nullptr) throw ert_Error("%s:\nno relator held", functionA);
  return *relator;
}

// Uses is() on the class id, while sim and imageStamp require the exact vcv_SdkCue id.
bool vcv_SdkCueRelator::cue1(const ebs_ClassId& classIdA) const { return classIdA.is(sdkCueRow()); }

bool vcv_SdkCueRelator::cue2(const ebs_ClassId& classIdA) const { return classIdA.is(sdkCueRow()); }

const evc_Clusterer* vcv_SdkCueRelator::clustererPtr() const {
  return heldFor("const evc_Clusterer* vcv_SdkCueRelator::clustererPtr() const").clustererPtr();
}

const evc_ClusterRelator* vcv_SdkCueRelator::clusterRelatorPtr() const {
  return heldFor("const evc_ClusterRelator* vcv_SdkCueRelator::clusterRelatorPtr() const")
      .clusterRelatorPtr();
}

bool vcv_SdkCueRelator::simIsThreadSafe() const {
  return heldFor("bool vcv_SdkCueRelator::simIsThreadSafe() const").simIsThreadSafe();
}

namespace {

// The template of a cue of exactly the class vcv_SdkCue (else the
// incorrect-cue error names the cues); an empty cue is refused.
const vcv_SdkCue* exactSdkCue(const evc_Cue& cueA) {
  // Compares ids exactly, so only this class passes and the dynamic_cast then gives a non-null
  // pointer.
  return cueA.pid().id() == sdkCueRow().id() ? dynamic_cast<const vcv_SdkCue*>(&cueA) : nullptr;
}

}  // namespace

float vcv_SdkCueRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  constexpr const char* kFunction =
      "float vcv_SdkCueRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
  const vcv_SdkCue* one = exactSdkCue(cue1A);
  const vcv_SdkCue* two = exactSdkCue(cue2A);
  // Both class names are reported, for example "(vcv_SdkCue, evc_ExtCue)".
  if (one == nullptr || two == nullptr) {
    throw ert_Error("%s:\nincorrect cue (%s, %s)", kFunction, cue1A.pid().name(),
                    cue2A.pid().name());
  }
  // An empty cue passes the class test, so null data is checked separately.
  if (one->dataPtr() == nullptr || two->dataPtr() == nullptr) {
    throw ert_Error("%s:\nempty cue", kFunction);
  }
  // Passes word pointers and word counts. A missing held relator is therefore reported under the
  // array overload's name.
  return sim(one->dataPtr(), one->exportArrSize(), two->dataPtr(), two->exportArrSize());
}

float vcv_SdkCueRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                             int32 arr2SizeA) const {
  // Example from the tests: a relator that sums words 2 and divides by 100 gives (30 + 12) / 100 =
  // 0.42.
  return heldFor("float vcv_SdkCueRelator::sim( const uint32* arr1A, int32 arr1SizeA, const "
                 "uint32* arr2A, int32 arr2SizeA ) const")
      .sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

uint32 vcv_SdkCueRelator::imageStamp(const evc_Cue& cueA) const {
  constexpr const char* kFunction = "uint32 vcv_SdkCueRelator::imageStamp( const evc_Cue& cueA ) const";
  const vcv_SdkCue* cue = exactSdkCue(cueA);
  if (cue == nullptr) throw ert_Error("%s:\nincorrect cue (%s)", kFunction, cueA.pid().name());
  if (cue->dataPtr() == nullptr) throw ert_Error("%s:\nempty cue", kFunction);
  return imageStamp(cue->dataPtr(), cue->exportArrSize());
}

uint32 vcv_SdkCueRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return heldFor("uint32 vcv_SdkCueRelator::imageStamp( const uint32* arrA, int32 arrSizeA ) "
                 "const")
      .imageStamp(arrA, arrSizeA);
}

int32 vcv_SdkCueRelator::repair(void* templatePtrA, int32 sizeA) const {
  return heldFor("int32 vcv_SdkCueRelator::repair( void* templatePtrA, int32 sizeA ) const")
      .repair(templatePtrA, sizeA);
}

int32 vcv_SdkCueRelator::repair(void* templatePtrA) const {
  return heldFor("int32 vcv_SdkCueRelator::repair( void* templatePtrA ) const").repair(templatePtrA);
}

bool vcv_SdkCueRelator::isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const {
  return heldFor("bool vcv_SdkCueRelator::isConsistent( const void* templatePtrA, ebs_String* "
                 "reportPtrA ) const")
      .isConsistent(templatePtrA, reportPtrA);
}

bool vcv_SdkCueRelator::needsParent() const {
  const evc_Relator* relator = held();
  // With nothing held there is no parent to need, so it answers false instead of throwing like the
  // forwarding methods.
  return relator != nullptr && relator->needsParent();
}

void vcv_SdkCueRelator::setParent(const ebs_Object* parentA) {
  if (relatorRefE.empty()) return;
  // Changes the held relator in place through the reference, so the parent reaches the held copy
  // and not the object it was cloned from.
  if (auto* relator = ebs_objectAs<evc_Relator>(*relatorRefE.ptr(), relatorRowOfEvc())) {
    relator->setParent(parentA);
  }
}
