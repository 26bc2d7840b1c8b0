/*
 * Implements the plug-in relator: assignment by class, a versioned record of its three references,
 * header flag and id mask, the connection to an owner, and similarity. A comparison of two cues
 * checks that both are exactly vcv_SdkCue and passes their word arrays to the word-array sim. That
 * overload checks both headers and sizes, hands the two bodies to the owner's similarity callback
 * and maps the answer through the optional scalar operator. The owner pointer and callbacks are
 * never written to or read from a record, so a relator that was only read has no connection until
 * init or setParent supplies one, and sim raises ert_Error until then.
 */
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"

namespace {

// Written and expected as the record's version header.
constexpr int32 kPluginRelatorVersion = 100;

// Prefix of every error the word-array sim raises; each format string below takes it as its first
// %s.
const char kWordSim[] =
    "virtual float vcv_RelatorPluginRelator::sim( const "
    "uint32* arr1A, int32 arr1SizeA, const "
    "uint32* arr2A, int32 arr2SizeA ) const";
const char kSizeMismatch[] = "%s:\nCorrupt cue data (size mismatch)";
const char kIdsDiffer[] = "%s:\nCues are not comparable. Cue IDs differ (%u vs. %u)";

// The class ids that the assignment, record and cue checks compare against; the fourth file row is
// the vcv_SdkCue row that cue1, cue2 and sim test for.
const ebs_ClassId& pluginRelatorRow() { return vcv_classIdArrG[0x0B]; }
const ebs_ClassId& sdkCueRowOfVcv() { return vcv_classIdArrG[0x08]; }
const ebs_ClassId& clustererRow() { return evc_classIdArrG[0x16]; }
const ebs_ClassId& clusterRelatorRow() { return evc_classIdArrG[0x17]; }
const ebs_ClassId& scalarOperatorRow() { return ets_classIdArrG[0x31]; }

// Refuses a reference read from a stream that holds an object of another
// class than the row's.
void checkReadRef(esm_InStream& inA, const ebs_ObjectRef& refA, const ebs_ClassId& rowA,
                  const char* keyA) {
  // An empty reference always passes; otherwise the held class must be the row's class or derived
  // from it, and anything else is reported through the stream's parseError.
  if (refA.empty() || refA.ptr()->pid().is(rowA)) return;
  inA.parseError(
      "esm_InStream& vcv_RelatorPluginRelator::read( esm_InStream& "
      "inA ): %s holds "
      "'%s', not '%s'",
      keyA, refA.ptr()->pid().name(), rowA.name());
}

}  // namespace

// The all-ones mask makes every bit of the two template ids count in sim, and the null owner makes
// needsParent true.
vcv_RelatorPluginRelator::vcv_RelatorPluginRelator()
    : compactHeaderE(false),
      idMaskE(0xFFFFFFFFu),
      parentE(nullptr),
      simCallbackE(nullptr),
      threadSafeCallbackE(nullptr) {}

// Delegating first makes the owner and callbacks null before the assignment copies every field.
vcv_RelatorPluginRelator::vcv_RelatorPluginRelator(const vcv_RelatorPluginRelator& relatorA)
    : vcv_RelatorPluginRelator() {
  *this = relatorA;
}

vcv_RelatorPluginRelator::vcv_RelatorPluginRelator(const ebs_Object& objectA)
    : vcv_RelatorPluginRelator() {
  *this = objectA;
}

ebs_Object& vcv_RelatorPluginRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcv_RelatorPluginRelator>(
      *this, objectA, pluginRelatorRow(),
      "ebs_Object& vcv_RelatorPluginRelator::operator=( const ebs_Object& "
      "objectA ) ");
}

evc_Relator& vcv_RelatorPluginRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vcv_RelatorPluginRelator& vcv_RelatorPluginRelator::operator=(
    const vcv_RelatorPluginRelator& relatorA) {
  // Guards self-assignment before the references are replaced.
  if (this == &relatorA) return *this;
  clustererRefE = relatorA.clustererRefE;
  clusterRelatorRefE = relatorA.clusterRelatorRefE;
  simMapRefE = relatorA.simMapRefE;
  compactHeaderE = relatorA.compactHeaderE;
  idMaskE = relatorA.idMaskE;
  // The owner and callbacks are copied as plain pointers, so both relators call the same owner.
  parentE = relatorA.parentE;
  simCallbackE = relatorA.simCallbackE;
  threadSafeCallbackE = relatorA.threadSafeCallbackE;
  return *this;
}

const ebs_ClassId& vcv_RelatorPluginRelator::pid() const { return pluginRelatorRow(); }

esm_OutStream& vcv_RelatorPluginRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPluginRelatorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "clusterer ref =       ", clustererRefE);
  ebs_writeField(outA, "cluster relator ref = ", clusterRelatorRefE);
  ebs_writeField(outA, "sim map ref =         ", simMapRefE);
  ebs_writeField(outA, "compact header =      ", compactHeaderE);
  ebs_writeField(outA, "id mask =             ", idMaskE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcv_RelatorPluginRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPluginRelatorVersion, true);
  // Reading starts from the current values, so an entry a text record lacks keeps its value, and
  // the fields take the copies only after the class checks.
  ebs_ObjectRef clusterer = clustererRefE;
  ebs_ObjectRef clusterRelator = clusterRelatorRefE;
  ebs_ObjectRef simMap = simMapRefE;
  bool compact = compactHeaderE;
  uint32 mask = idMaskE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      // Text entries may come in any order; the binary branch reads the fixed order that write
      // produces.
      ebs_readBlockField(inA, "cluster relator ref", clusterRelator);
      ebs_readBlockField(inA, "clusterer ref", clusterer);
      ebs_readBlockField(inA, "sim map ref", simMap);
      ebs_readBlockField(inA, "compact header", compact);
      ebs_readBlockField(inA, "id mask", mask);
    });
  } else {
    clusterer.read(inA);
    clusterRelator.read(inA);
    simMap.read(inA);
    inA.read(compact);
    inA.read(mask);
  }
  // Each reference must be empty or hold its row's class before any field is replaced.
  checkReadRef(inA, clusterer, clustererRow(), "clusterer ref");
  checkReadRef(inA, clusterRelator, clusterRelatorRow(), "cluster relator ref");
  checkReadRef(inA, simMap, scalarOperatorRow(), "sim map ref");
  clustererRefE.swap(clusterer);
  clusterRelatorRefE.swap(clusterRelator);
  simMapRefE.swap(simMap);
  compactHeaderE = compact;
  idMaskE = mask;
  return inA;
}

void vcv_RelatorPluginRelator::init(void* parentA, vcv_SimCallback simCallbackA,
                                    vcv_ThreadSafeCallback threadSafeCallbackA) {
  parentE = parentA;
  simCallbackE = simCallbackA;
  threadSafeCallbackE = threadSafeCallbackA;
}

// is() also accepts classes derived from vcv_SdkCue.
bool vcv_RelatorPluginRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(sdkCueRowOfVcv());
}

bool vcv_RelatorPluginRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(sdkCueRowOfVcv());
}

const evc_Clusterer* vcv_RelatorPluginRelator::clustererPtr() const {
  return ebs_heldAs<evc_Clusterer>(clustererRefE, clustererRow());
}

const evc_ClusterRelator* vcv_RelatorPluginRelator::clusterRelatorPtr() const {
  return ebs_heldAs<evc_ClusterRelator>(clusterRelatorRefE, clusterRelatorRow());
}

uint32 vcv_RelatorPluginRelator::cueFormatId() const { return 0xFFFFFFFFu; }

bool vcv_RelatorPluginRelator::simIsThreadSafe() const {
  // Without a thread-safety callback the answer is false and nothing is called.
  return threadSafeCallbackE != nullptr && threadSafeCallbackE(parentE);
}

bool vcv_RelatorPluginRelator::needsParent() const { return parentE == nullptr; }

void vcv_RelatorPluginRelator::setParent(const ebs_Object* objectPtrA) {
  constexpr const char* kFunction =
      "void vcv_RelatorPluginRelator::setParent( "
      "const ebs_Object* objectPtrA )";
  if (objectPtrA == nullptr) throw ert_Error("%s:\nobjectPtrA == NULL", kFunction);
  // Null when the object is neither this class nor derived from it.
  const auto* other = ebs_objectAs<vcv_RelatorPluginRelator>(*objectPtrA, pluginRelatorRow());
  if (other == nullptr) {
    throw ert_Error("%s:\nobject is '%s' but must be 'vcv_RelatorPluginRelator'", kFunction,
                    objectPtrA->pid().name());
  }
  // Only the connection is taken; the references, header flag and mask stay this relator's own.
  parentE = other->parentE;
  simCallbackE = other->simCallbackE;
  threadSafeCallbackE = other->threadSafeCallbackE;
}

float vcv_RelatorPluginRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // The ids are compared exactly, so a class derived from vcv_SdkCue is refused here; the
  // dynamic_cast then gives the typed pointer.
  const uint32 sdkId = sdkCueRowOfVcv().id();
  const vcv_SdkCue* one =
      cue1A.pid().id() == sdkId ? dynamic_cast<const vcv_SdkCue*>(&cue1A) : nullptr;
  const vcv_SdkCue* two =
      cue2A.pid().id() == sdkId ? dynamic_cast<const vcv_SdkCue*>(&cue2A) : nullptr;
  if (one == nullptr || two == nullptr) {
    throw ert_Error("%s:\nincorrect cue (%s, %s)",
                    "float vcv_RelatorPluginRelator::sim( const evc_Cue& "
                    "cue1A, const evc_Cue& "
                    "cue2A ) const",
                    cue1A.pid().name(), cue2A.pid().name());
  }
  // Each cue's data is passed as its word array with its word count.
  return sim(one->dataPtr(), one->exportArrSize(), two->dataPtr(), two->exportArrSize());
}

float vcv_RelatorPluginRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                                    int32 arr2SizeA) const {
  // The connection is checked before any word of either array is read.
  if (parentE == nullptr || simCallbackE == nullptr) {
    throw ert_Error("%s:\nThis plugin has no connection to a parent implementation.", kWordSim);
  }
  // Every header word read below lies within the counts checked here.
  const int32 headerWords =
      compactHeaderE ? vcv_PLUGIN_COMPACT_HEADER_WORDS : vcv_PLUGIN_NORMAL_HEADER_WORDS;
  // After this, words 0 up to the header length minus one exist in both arrays.
  if (arr1A == nullptr || arr2A == nullptr || arr1SizeA < headerWords || arr2SizeA < headerWords) {
    throw ert_Error("%s:\nIncorrect cue formet", kWordSim);
  }
  // Array sizes in bytes, computed in 64 bits so four times a large word count cannot overflow; 10
  // words give 40 bytes.
  const int64 capacity1 = 4 * static_cast<int64>(arr1SizeA);
  const int64 capacity2 = 4 * static_cast<int64>(arr2SizeA);
  uint32 id = 0;
  const void* body1 = nullptr;
  const void* body2 = nullptr;
  int32 bytes1 = 0;
  int32 bytes2 = 0;
  if (compactHeaderE) {
    // The body is word 0 - 12 bytes long, so word 0 must lie in 12 ... 4 x
    // count: a smaller one would give a negative size, a larger one read
    // past the array.
    if (arr1A[0] < 12 || arr2A[0] < 12 || arr1A[0] > capacity1 || arr2A[0] > capacity2 ||
        arr1A[0] - 12 > 0x7FFFFFFFu || arr2A[0] - 12 > 0x7FFFFFFFu) {
      throw ert_Error(kSizeMismatch, kWordSim);
    }
    // Only the bits set in the mask must agree: with mask 0xFFFF0000, ids 0x00010005 and
    // 0x00010007 pass.
    if (((arr1A[1] ^ arr2A[1]) & idMaskE) != 0) {
      throw ert_Error(kIdsDiffer, kWordSim, arr1A[1], arr2A[1]);
    }
    // A compact template whose id equals the normal-header marker is refused, since it cannot be
    // told from a normal header.
    if (arr1A[1] == vcv_PLUGIN_NORMAL_HEADER_ID) {
      throw ert_Error(
          "%s:\nTemplate id (%u) appears to be incorrect.\nThis "
          "error can also occur when the "
          "relator module expects a compact header but the "
          "template actually has a normal "
          "header.\nIf you believe both modules used a compact "
          "header, please avoid using this "
          "template id value.",
          kWordSim, arr1A[1]);
    }
    id = arr1A[1];
    body1 = arr1A + vcv_PLUGIN_COMPACT_HEADER_WORDS;
    body2 = arr2A + vcv_PLUGIN_COMPACT_HEADER_WORDS;
    bytes1 = static_cast<int32>(arr1A[0] - 12);
    bytes2 = static_cast<int32>(arr2A[0] - 12);
  } else {
    // The size word counts bytes and is compared in whole words: with 8 words, 35 passes (35 / 4 =
    // 8) and 36 is refused.
    if (arr1A[0] / 4 > static_cast<uint32>(arr1SizeA) ||
        arr2A[0] / 4 > static_cast<uint32>(arr2SizeA)) {
      throw ert_Error(kSizeMismatch, kWordSim);
    }
    // Both arrays must carry the normal-header marker in word 1.
    if (arr1A[1] != vcv_PLUGIN_NORMAL_HEADER_ID || arr2A[1] != arr1A[1]) {
      throw ert_Error(
          "%s:\nCue relates to different object (class id "
          "mismatch)\nThis error can also occur "
          "when the relator module expects a normal header but the "
          "template actually has a "
          "compact header.\n",
          kWordSim);
    }
    if (((arr1A[2] ^ arr2A[2]) & idMaskE) != 0) {
      throw ert_Error(kIdsDiffer, kWordSim, arr1A[2], arr2A[2]);
    }
    // Word 3 gives each body's size in bytes; a value above 0x7FFFFFFF turns negative in the cast
    // and is refused three checks below.
    bytes1 = static_cast<int32>(arr1A[3]);
    bytes2 = static_cast<int32>(arr2A[3]);
    // The body must fit after 20 bytes: with 10 words the capacity is 40 bytes, so at most 20 body
    // bytes are accepted.
    if (bytes1 > capacity1 - 20) {
      throw ert_Error("%s:cue 1 body size exceeds allocated size\n", kWordSim);
    }
    if (bytes2 > capacity2 - 20) {
      throw ert_Error("%s:cue 2 body size exceeds allocated size\n", kWordSim);
    }
    if (bytes1 < 0 || bytes2 < 0) throw ert_Error(kSizeMismatch, kWordSim);
    id = arr1A[2];
    body1 = arr1A + vcv_PLUGIN_NORMAL_HEADER_WORDS;
    body2 = arr2A + vcv_PLUGIN_NORMAL_HEADER_WORDS;
  }
  // The map is optional; an empty reference leaves the callback's answer as it is, while an object
  // of another class raises ert_Error.
  const ets_ScalarOperator* map = ebs_heldAs<ets_ScalarOperator>(simMapRefE, scalarOperatorRow());
  if (map == nullptr && !simMapRefE.empty()) {
    throw ert_Error("%s:\nsim map ref holds '%s', not 'ets_ScalarOperator'", kWordSim,
                    simMapRefE.ptr()->pid().name());
  }
  const float similarity =
      simCallbackE(parentE, static_cast<int32>(id), body1, bytes1, body2, bytes2);
  return map != nullptr ? map->map(similarity) : similarity;
}
