/*
 * Implements the default behaviour of the clusterer, cluster-relator and searcher interfaces, and
 * the per-cue records a clusterer reads and fills. The collection-based createClusters and
 * assignClusters each wrap their inputs in an evc_CueInfoArr, shifting cluster ids up by one. They
 * then call the virtual record-based form and shift the results back into the caller's id array.
 * Records serialize as versioned blocks, and both read methods parse into a temporary that is
 * assigned only at the end. The base defaults either report minimal capabilities or throw
 * ert_Error.
 */
#include "vision/zendrik_legacy/evc/Clusterer.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"

namespace {

// Rows are taken by position in evc_classIdArrG, so these indices must follow that table's order.
const ebs_ClassId& clustererRow() { return evc_classIdArrG[22]; }
const ebs_ClassId& clusterRelatorRow() { return evc_classIdArrG[23]; }
const ebs_ClassId& searcherRow() { return evc_classIdArrG[24]; }
const ebs_ClassId& cueInfoRow() { return evc_classIdArrG[27]; }
const ebs_ClassId& cueInfoArrRow() { return evc_classIdArrG[28]; }

constexpr int32 kCueInfoVersion = 100;
// A binary record: class header (6 bytes), version, four int64 and a float.
constexpr int64 kMinBinaryCueInfo = 6 + 4 + 4 * 8 + 4;

const char* const kNewerModule =
    "%s:\nThis function is not supported by the current clusterer module (%s).\nYou might want "
    "to check for a newer module version.\n";
const char* const kNotImplemented = "%s:\nfunction is not implemented in %s";

// Each distinct value of the field, with the number of records holding it.
template <class Field>
ebs_ObjectISet frequencies(const evc_CueInfoArr& arrA, Field fieldA) {
  ebs_ObjectISet set;
  for (int32 i = 0; i < arrA.size(); ++i) {
    const int64 key = fieldA(arrA[i]);
    // A negative index means the key is new, so it gets a count of 1; otherwise its stored
    // ebs_IntObj is incremented. Example: in cluster ids {0, 3, 3} give {0: 1, 3: 2}.
    const int32 index = set.index(key);
    if (index < 0) {
      set.setInt32(key, 1);
    } else {
      auto& count = static_cast<ebs_IntObj&>(set.object(index));
      count.value(count.value() + 1);
    }
  }
  set.mergeBlocks();
  return set;
}

// The ascending indices of the records for which the test holds.
template <class Test>
void indicesOf(const evc_CueInfoArr& arrA, ebs_IntArr& idxArrA, Test testA) {
  // The array is sized for the case where every record matches. Matches fill the first n slots in
  // index order, and the final call cuts the array to n.
  idxArrA.size(arrA.size(), false);
  int32 n = 0;
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (testA(arrA[i])) idxArrA[n++] = i;
  }
  idxArrA.size(n, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// evc_Clusterer

ebs_Object& evc_Clusterer::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, clustererRow(),
                         "ebs_Object& evc_Clusterer::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_Clusterer::pid() const { return clustererRow(); }

evc_Clusterer& evc_Clusterer::operator=(const evc_Clusterer&) { return *this; }

bool evc_Clusterer::supportsNewInterface() const { return false; }

int32 evc_Clusterer::getThreads() const { return 1; }

int64 evc_Clusterer::getMemoryLimit() const { return -1; }

int64 evc_Clusterer::getMemoryUsed() const { return -1; }

float evc_Clusterer::getMinEfficiency() const { return 0.0f; }

float evc_Clusterer::getEfficiency() const { return -1.0f; }

void evc_Clusterer::getSensors(ebs_ObjectSSet&) const {}

void evc_Clusterer::setThreads(int32 threadsA) {
  // Any value below 2, zero and negatives included, is accepted silently because one thread is
  // what this base runs.
  if (threadsA < 2) return;
  throw ert_Error("%s:\nClusterer %s only supports one thread.\n",
                  "void evc_Clusterer::setThreads( int32 threadsA )", pid().name());
}

void evc_Clusterer::setMemoryLimit(int64 bytesA) {
  // Only -1, the value getMemoryLimit reports, passes; any real limit throws.
  if (bytesA == -1) return;
  throw ert_Error("%s:\nSpecifying a memory limit is not supported in %s.\n",
                  "void evc_Clusterer::setMemoryLimit( int64 bytesA )", pid().name());
}

void evc_Clusterer::setMinEfficiency(float) {
  throw ert_Error("%s:\nFunction is not supported in %s\n",
                  "void evc_Clusterer::setMinEfficiency( float efficiencyA )", pid().name());
}

bool evc_Clusterer::supportsProcessor() const { return false; }

void evc_Clusterer::setProcessor(ebs_Processor*) {
  throw ert_Error(
      "%s:\nThe current clusterer module (%s) does not support external processing.\nYou might "
      "want to check for a newer module version.\n",
      "virtual void evc_Clusterer::setProcessor( ebs_Processor* processorPtrA )", pid().name());
}

int32 evc_Clusterer::createClusters(const ebs_ObjectCollection& cueArrA,
                                    const evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA,
                                    int32 maxClusterSizeA) const {
  // A maximum size is rejected before any records are built, so idArrA stays untouched; the
  // default of -1 passes.
  if (maxClusterSizeA >= 0) {
    throw ert_Error("%s: maxClusterSizeA >= 0 is not supported in %s\n",
                    "int32 evc_Clusterer::createClusters( const ebs_ObjectCollection& cueArrA, "
                    "const evc_Relator& relatorA, ebs_IntArr& idArrA, float thrA = -1, int32 "
                    "maxClusterSizeA = -1 ) const",
                    pid().name());
  }
  // Example: input ids {-1, 4} become in cluster ids {0, 5}. Out ids {0, 5} then come back as {-1,
  // 4}. If the record-based form is not overridden it throws here, and idArrA is never rewritten.
  evc_CueInfoArr records(cueArrA, idArrA);
  const int32 result = createClusters(relatorA, thrA, records);
  records.convertOutClusterIdTo(idArrA);
  return result;
}

int32 evc_Clusterer::assignClusters(const ebs_ObjectCollection& cueArrA,
                                    const evc_Relator& relatorA, ebs_IntArr& idArrA,
                                    float thrA) const {
  evc_CueInfoArr records(cueArrA, idArrA);
  const int32 result = assignClusters(relatorA, thrA, records);
  records.convertOutClusterIdTo(idArrA);
  return result;
}

// These defaults match supportsNewInterface returning false. A module overriding them should
// report true.
int32 evc_Clusterer::createClusters(const evc_Relator&, float, evc_CueInfoArr&) const {
  throw ert_Error(kNewerModule,
                  "int32 evc_Clusterer::createClusters( const evc_Relator& relatorA, float thrA, "
                  "evc_CueInfoArr& cueInfoArrA ) const",
                  pid().name());
}

int32 evc_Clusterer::assignClusters(const evc_Relator&, float, evc_CueInfoArr&) const {
  throw ert_Error(kNewerModule,
                  "int32 evc_Clusterer::assignClusters( const evc_Relator& relatorA, float thrA, "
                  "evc_CueInfoArr& cueInfoArrA ) const",
                  pid().name());
}

int32 evc_Clusterer::mergeClusters(const evc_Relator&, float, evc_CueInfoArr&) const {
  throw ert_Error(kNewerModule,
                  "int32 evc_Clusterer::mergeClusters( const evc_Relator& relatorA, float thrA, "
                  "evc_CueInfoArr& cueInfoArrA ) const",
                  pid().name());
}

// ---------------------------------------------------------------------------
// evc_ClusterRelator

ebs_Object& evc_ClusterRelator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, clusterRelatorRow(),
                         "ebs_Object& evc_ClusterRelator::operator=( const ebs_Object& objectA ) ");
}

// Compares classes only: true for any object whose class is or derives from evc_ClusterRelator,
// whatever its contents.
bool evc_ClusterRelator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(clusterRelatorRow());
}

const ebs_ClassId& evc_ClusterRelator::pid() const { return clusterRelatorRow(); }

evc_ClusterRelator& evc_ClusterRelator::operator=(const evc_ClusterRelator&) { return *this; }

// ---------------------------------------------------------------------------
// evc_CueInfo

evc_CueInfo::evc_CueInfo(const evc_CueInfo& infoA) : ert_RefCounter(), ebs_Object(infoA) {
  *this = infoA;
}

// Delegating to the default constructor zeroes every field before the class-checked assignment
// runs.
evc_CueInfo::evc_CueInfo(const ebs_Object& objectA) : evc_CueInfo() { *this = objectA; }

ebs_Object& evc_CueInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueInfoRow(),
                      "ebs_Object& evc_CueInfo::operator=( const ebs_Object& objectA ) ");
}

evc_CueInfo& evc_CueInfo::operator=(const evc_CueInfo& infoA) {
  // The cue pointer is copied as is, so both records refer to the same cue and neither owns it.
  cuePtrE = infoA.cuePtrE;
  inClusterIdE = infoA.inClusterIdE;
  inRepelIdE = infoA.inRepelIdE;
  inAttractIdE = infoA.inAttractIdE;
  outClusterIdE = infoA.outClusterIdE;
  outConfidenceE = infoA.outConfidenceE;
  return *this;
}

bool evc_CueInfo::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(cueInfoRow());
}

const ebs_ClassId& evc_CueInfo::pid() const { return cueInfoRow(); }

esm_OutStream& evc_CueInfo::write(esm_OutStream& outA) const {
  // The cue pointer is not written, so a record read back has a null pointer unless it already
  // held one.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCueInfoVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "in cluster id =     ", inClusterIdE);
  ebs_writeField(outA, "in repel id =       ", inRepelIdE);
  ebs_writeField(outA, "in attract id =     ", inAttractIdE);
  ebs_writeField(outA, "out cluster id =    ", outClusterIdE);
  ebs_writeField(outA, "out confidence =    ", outConfidenceE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& evc_CueInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCueInfoVersion, true);
  // Parsing goes into a copy of *this. Fields a text block omits keep their current values, and
  // *this changes only after the whole read succeeds.
  evc_CueInfo record(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "in cluster id", record.inClusterIdE);
      ebs_readBlockField(inA, "in repel id", record.inRepelIdE);
      ebs_readBlockField(inA, "in attract id", record.inAttractIdE);
      ebs_readBlockField(inA, "out cluster id", record.outClusterIdE);
      ebs_readBlockField(inA, "out confidence", record.outConfidenceE);
    });
  } else {
    // Binary fields have no keys, so this order must match the order write emits.
    inA.read(record.inClusterIdE);
    inA.read(record.inRepelIdE);
    inA.read(record.inAttractIdE);
    inA.read(record.outClusterIdE);
    inA.read(record.outConfidenceE);
  }
  *this = record;
  return inA;
}

// ---------------------------------------------------------------------------
// evc_CueInfoArr

evc_CueInfoArr::evc_CueInfoArr(const evc_CueInfoArr& arrA)
    : ert_RefCounter(), ert_TmplArr<evc_CueInfo>(), ebs_Object(arrA) {
  *this = arrA;
}

evc_CueInfoArr::evc_CueInfoArr(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA) {
  init(cueArrA, idArrA);
}

evc_CueInfoArr::evc_CueInfoArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& evc_CueInfoArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueInfoArrRow(),
                      "ebs_Object& evc_CueInfoArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueInfoArr& evc_CueInfoArr::operator=(const evc_CueInfoArr& arrA) {
  // The guard keeps size() from resizing the array while it is also the source.
  if (this == &arrA) return *this;
  size(arrA.size(), false);
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

bool evc_CueInfoArr::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(cueInfoArrRow());
}

const ebs_ClassId& evc_CueInfoArr::pid() const { return cueInfoArrRow(); }

void evc_CueInfoArr::free() { ert_TmplArr<evc_CueInfo>::free(); }

// Each record writes its own version header and block inside the array's block.
esm_OutStream& evc_CueInfoArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCueInfoVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "size = ", size());
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& evc_CueInfoArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCueInfoVersion, true);
  // In text the size line is matched token by token; in binary the count is a bare int32.
  const bool text = inA.ascii();
  if (text) {
    inA.check("{");
    inA.check("size");
    inA.check("=");
  }
  int32 n = 0;
  inA.read(n);
  evc_CueInfoArr records;
  // Records are read in chunks [firstA, firstA + countA). Text allows 1 byte per record and binary
  // 46, the minimum per record passed to the reader.
  esm_readSizedArr(inA, records, n, text ? 1 : kMinBinaryCueInfo,
                   [&](int32 firstA, int32 countA) {
                     for (int32 i = firstA; i < firstA + countA; ++i) records[i].read(inA);
                   });
  if (text) inA.check("}");
  *this = records;
  return inA;
}

void evc_CueInfoArr::init(const ebs_ObjectCollection& cueArrA, const ebs_IntArr& idArrA) {
  // Sizing first lets the cue pointer conversion's size check pass. If idArrA has another length,
  // the next call throws after the records already hold the cue pointers.
  size(cueArrA.size(), false);
  convertCuePtrFrom(cueArrA);
  convertInClusterIdFrom(idArrA);
}

void evc_CueInfoArr::convertCuePtrFrom(const ebs_ObjectCollection& cueArrA) {
  if (cueArrA.size() != size()) {
    throw ert_Error("%s:\nsize mismatch",
                    "void evc_CueInfoArr::convertCuePtrFrom( const ebs_ObjectCollection& cueArrA )");
  }
  for (int32 i = 0; i < size(); ++i) (*this)[i].cuePtr(&cueArrA.object(i));
}

void evc_CueInfoArr::convertInClusterIdFrom(const ebs_IntArr& idArrA) {
  if (idArrA.size() != size()) {
    throw ert_Error("%s:\nsize mismatch",
                    "void evc_CueInfoArr::convertInClusterIdFrom( const ebs_IntArr& idArrA )");
  }
  // Widening before adding 1 keeps the largest int32 from overflowing: 2147483647 becomes
  // 2147483648.
  for (int32 i = 0; i < size(); ++i) (*this)[i].inClusterId(static_cast<int64>(idArrA[i]) + 1);
}

void evc_CueInfoArr::convertOutClusterIdTo(ebs_IntArr& idArrA) const {
  idArrA.size(size(), false);
  for (int32 i = 0; i < size(); ++i) {
    // Subtracting in unsigned wraps out id 0 to 0xFFFFFFFF, which reads as -1 (no cluster). Out id
    // 5 gives 4, and out id 4294967296 also gives -1, since only its low 32 bits count.
    const uint32 low = static_cast<uint32>(static_cast<uint64>((*this)[i].outClusterId()));
    idArrA[i] = static_cast<int32>(low - 1u);
  }
}

int32 evc_CueInfoArr::assignedCues() const {
  int32 n = 0;
  for (int32 i = 0; i < size(); ++i) {
    // Counts cues that came in without a cluster (in id 0) and left with one (out id not 0).
    if ((*this)[i].inClusterId() == 0 && (*this)[i].outClusterId() != 0) ++n;
  }
  return n;
}

void evc_CueInfoArr::createIndexArrForValidInClusterId(ebs_IntArr& idxArrA) const {
  // The two index arrays split the records between them: each index lands in exactly one.
  indicesOf(*this, idxArrA, [](const evc_CueInfo& infoA) { return infoA.inClusterId() != 0; });
}

void evc_CueInfoArr::createIndexArrForEmptyInClusterId(ebs_IntArr& idxArrA) const {
  indicesOf(*this, idxArrA, [](const evc_CueInfo& infoA) { return infoA.inClusterId() == 0; });
}

ebs_ObjectISet evc_CueInfoArr::inClusterIdFrq() const {
  // Each getter feeds frequencies its own field; id 0 (none) is counted like any other value.
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inClusterId(); });
}

ebs_ObjectISet evc_CueInfoArr::inAttractIdFrq() const {
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inAttractId(); });
}

ebs_ObjectISet evc_CueInfoArr::inRepelIdFrq() const {
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inRepelId(); });
}

// ---------------------------------------------------------------------------
// evc_Searcher

ebs_Object& evc_Searcher::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, searcherRow(),
                         "ebs_Object& evc_Searcher::operator=( const ebs_Object& objectA ) ");
}

bool evc_Searcher::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(searcherRow());
}

const ebs_ClassId& evc_Searcher::pid() const { return searcherRow(); }

evc_Searcher& evc_Searcher::operator=(const evc_Searcher&) { return *this; }

void evc_Searcher::assign(const ebs_ObjectCollection&, const evc_Relator&) {
  throw ert_Error(kNotImplemented,
                  "void evc_Searcher::assign( const ebs_ObjectCollection& cueArrA, const "
                  "evc_Relator& relatorA )",
                  pid().name());
}

bool evc_Searcher::clusterStep(float* fractionPtrA) {
  // A null pointer is allowed and skips the fraction. Returning false tells the caller that no
  // steps remain.
  if (fractionPtrA != nullptr) *fractionPtrA = 1.0f;
  return false;
}

// Base searchers have no precomputed data, so saving and loading do nothing.
void evc_Searcher::saveClusterData(esm_OutStream&) const {}

void evc_Searcher::loadClusterData(esm_InStream&) {}

int32 evc_Searcher::search(const evc_Cue&, int32, ebs_IntArr&, ebs_FloatArr&) const {
  throw ert_Error(kNotImplemented,
                  "int32 evc_Searcher::search( const evc_Cue& probeA, int32 sizeA,\tebs_IntArr& "
                  "idxArrA, ebs_FloatArr& simArrA ) const",
                  pid().name());
}

void evc_Searcher::saveClusterData(const char* fileA, esm_IOType ioTypeA) const {
  // The file overloads only open a stream and call the stream overloads, so a derived class
  // overriding those gets file support as well.
  ert_TmplPtr<esm_OutStream> out = esm_outStreamOpen(fileA, ioTypeA, true);
  saveClusterData(*out);
}

void evc_Searcher::loadClusterData(const char* fileA) {
  // The stream type is detected when opened, so files written in any esm_IOType can be loaded.
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  loadClusterData(*in);
}
