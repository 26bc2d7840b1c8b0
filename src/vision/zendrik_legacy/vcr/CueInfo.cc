/*
 * Builds, checks and serialises the working set the clusterers run on. A vcr_CueInfo holds one
 * template's working state: its cluster index, density, best similarity and index, repel and
 * attract group, source index, confidence and cue pointer. vcr_CueInfoBase is an array of these
 * plus a frequency set of the source cluster ids. create selects records from an evc_CueInfoArr,
 * turns cluster, attract and repel ids into positions in sorted sets, and places each repel group
 * in one contiguous block, with ungrouped records last. repelRange and clusterRepelsIndexedInfo
 * depend on that order, and checkConsistency enforces it. The hashes chain one linear congruential
 * step over the info fields and the template words.
 */
#include "vision/zendrik_legacy/vcr/CueInfo.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/RecordKeys.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"

namespace {

// The version written and expected in the short header of both vcr_CueInfo and vcr_CueInfoBase
// records.
constexpr int32 kCueInfoVersion = 100;
// A binary vcr_CueInfo record: class header, version and nine 4-byte values.
constexpr int64 kMinBinaryCueInfo = 6 + 4 + 9 * 4;

// Each record type compares assignments and equality against its own class id.
const ebs_ClassId& cueInfoRow() { return vcr_classIdArrG[3]; }
const ebs_ClassId& cueInfoBaseRow() { return vcr_classIdArrG[4]; }
const ebs_ClassId& extCueRow() { return evc_classIdArrG[0x14]; }
const ebs_ClassId& extRelatorRow() { return evc_classIdArrG[0x15]; }

// Binary records carry no keys, so the order here, the order of write and the binary order in read
// must stay the same.
const vcr_KeyList kCueInfoKeys = {"id",         "density",      "pool to cluster sim",
                                  "best sim",   "best idx",     "repel id",
                                  "attract id", "source index", "confidence"};
const vcr_KeyList kCueInfoBaseKeys = {"src id frq", "size"};

// The id's count raised by one (an ebs_IntObj, created at 1).
void countId(ebs_ObjectISet& setA, int64 idA) {
  // A negative index means the id is not yet in the set.
  const int32 index = setA.index(idA);
  if (index < 0) {
    setA.setInt32(idA, 1);
    return;
  }
  setA.setInt32(idA, setA.indexedToInt32(index) + 1);
}

// The position of the key in a set whose keys are all in its sorted block,
// -1 for key 0 or an absent key.
int32 positionOf(const ebs_ObjectISet& setA, int64 idA) { return idA == 0 ? -1 : setA.index(idA); }

}  // namespace

// One linear congruential step in uint32, wrapping modulo 2^32; for example, hash 0 and value 0
// give 1013904223.
uint32 vcr_hashDigest(uint32 hashA, uint32 valueA) {
  return hashA * 1664525u + valueA + 1013904223u;
}

// Each character is sign-extended through signed char, so a byte such as 0xFF contributes
// 0xFFFFFFFF; empty text returns hashA unchanged.
uint32 vcr_hashDigest(uint32 hashA, const ebs_String& textA) {
  for (int32 i = 0; i < textA.length(); ++i) {
    const int32 character = static_cast<signed char>(textA[i]);
    hashA = vcr_hashDigest(hashA, static_cast<uint32>(character));
  }
  return hashA;
}

// ---------------------------------------------------------------------------
// vcr_CueInfo

ebs_Object& vcr_CueInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueInfoRow(),
                      "ebs_Object& vcr_CueInfo::operator=( const ebs_Object& objectA ) ");
}

bool vcr_CueInfo::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(cueInfoRow());
}

const ebs_ClassId& vcr_CueInfo::pid() const { return cueInfoRow(); }

// Copies the nine stored fields and the cue pointer; both records then point at the same cue.
vcr_CueInfo& vcr_CueInfo::operator=(const vcr_CueInfo& infoA) {
  idE = infoA.idE;
  densityE = infoA.densityE;
  poolToClusterSimE = infoA.poolToClusterSimE;
  bestSimE = infoA.bestSimE;
  bestIdxE = infoA.bestIdxE;
  repelIdE = infoA.repelIdE;
  attractIdE = infoA.attractIdE;
  sourceIndexE = infoA.sourceIndexE;
  confidenceE = infoA.confidenceE;
  cuePtrE = infoA.cuePtrE;
  return *this;
}

// Writes the nine fields in key order inside one block; the cue pointer is not part of the record.
esm_OutStream& vcr_CueInfo::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCueInfoVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kCueInfoKeys.text(0), idE);
  ebs_writeField(outA, kCueInfoKeys.text(1), densityE);
  ebs_writeField(outA, kCueInfoKeys.text(2), poolToClusterSimE);
  ebs_writeField(outA, kCueInfoKeys.text(3), bestSimE);
  ebs_writeField(outA, kCueInfoKeys.text(4), bestIdxE);
  ebs_writeField(outA, kCueInfoKeys.text(5), repelIdE);
  ebs_writeField(outA, kCueInfoKeys.text(6), attractIdE);
  ebs_writeField(outA, kCueInfoKeys.text(7), sourceIndexE);
  ebs_writeField(outA, kCueInfoKeys.text(8), confidenceE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_CueInfo::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCueInfoVersion);
  // The record starts as a copy of *this, so the cue pointer, which records do not carry, survives
  // the read. *this changes only after all fields have been read.
  vcr_CueInfo record(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "id", record.idE);
      ebs_readBlockField(inA, "density", record.densityE);
      ebs_readBlockField(inA, "pool to cluster sim", record.poolToClusterSimE);
      ebs_readBlockField(inA, "best sim", record.bestSimE);
      ebs_readBlockField(inA, "best idx", record.bestIdxE);
      ebs_readBlockField(inA, "repel id", record.repelIdE);
      ebs_readBlockField(inA, "attract id", record.attractIdE);
      ebs_readBlockField(inA, "source index", record.sourceIndexE);
      ebs_readBlockField(inA, "confidence", record.confidenceE);
    });
  } else {
    // Binary fields come in write order, with no keys.
    inA.read(record.idE);
    inA.read(record.densityE);
    inA.read(record.poolToClusterSimE);
    inA.read(record.bestSimE);
    inA.read(record.bestIdxE);
    inA.read(record.repelIdE);
    inA.read(record.attractIdE);
    inA.read(record.sourceIndexE);
    inA.read(record.confidenceE);
  }
  *this = record;
  return inA;
}

// Clears only the per-run fields; bestIdx -1 means no best neighbour yet. Id, groups, source
// index, confidence and cue stay.
void vcr_CueInfo::reset() {
  densityE = 0.0f;
  poolToClusterSimE = 0.0f;
  bestSimE = 0.0f;
  bestIdxE = -1;
}

// Group ids of -1 mean no group. A shared attract group lifts the relator's similarity above 1
// (0.9 becomes 1.9) and is tested first, so it wins over a shared repel group, which otherwise
// forces 0.
float vcr_CueInfo::sim(const evc_Relator& relatorA, const vcr_CueInfo& otherA) const {
  if (attractIdE != -1 && attractIdE == otherA.attractIdE) {
    return relatorA.sim(*cuePtrE, *otherA.cuePtrE) + 1.0f;
  }
  if (repelIdE != -1 && repelIdE == otherA.repelIdE) return 0.0f;
  return relatorA.sim(*cuePtrE, *otherA.cuePtrE);
}

// Group ids of -1 enter as 0xFFFFFFFF; density, similarities and confidence do not take part.
uint32 vcr_CueInfo::infoHash() const {
  uint32 h = vcr_hashDigest(1234u, static_cast<uint32>(idE));
  h = vcr_hashDigest(h, static_cast<uint32>(repelIdE));
  h = vcr_hashDigest(h, static_cast<uint32>(attractIdE));
  return vcr_hashDigest(h, static_cast<uint32>(sourceIndexE));
}

// A null cue hashes to the seed 5678.
uint32 vcr_CueInfo::tmplHash() const {
  uint32 h = 5678u;
  if (cuePtrE == nullptr) return h;
  if (const evc_ExtCue* ext = ebs_objectAs<evc_ExtCue>(*cuePtrE, extCueRow())) {
    const uint32* words = ext->templatePtr();
    if (words == nullptr) {
      throw ert_Error("%s:\nevc_ExtCue::dataPtrE is NULL", "uint32 vcr_CueInfo::tmplHash() const");
    }
    // words[0] is the template's byte length, and the count includes that first word: a length of
    // 12 hashes words 0 to 2.
    const uint32 count = words[0] / 4;
    for (uint32 i = 0; i < count; ++i) h = vcr_hashDigest(h, words[i]);
    return h;
  }
  // A cue that cannot export itself has the digest of no words.
  const int32 count = cuePtrE->exportArrSize();
  if (count <= 0) return h;
  std::vector<uint32> words(static_cast<size_t>(count), 0u);
  cuePtrE->exportArr(words.data(), count);
  for (uint32 word : words) h = vcr_hashDigest(h, word);
  return h;
}

uint32 vcr_CueInfo::hash() const { return vcr_hashDigest(infoHash(), tmplHash()); }

// Ext cues are wrapped as vcv_SdkCue so the reference can be streamed; other cues are stored as
// they are, and a null cue gives an empty reference.
ebs_ObjectRef vcr_CueInfo::streamableCue() const {
  ebs_ObjectRef ref;
  if (cuePtrE == nullptr) return ref;
  if (cuePtrE->pid().is(extCueRow())) {
    ref = vcv_SdkCue(*cuePtrE);
  } else {
    ref = *cuePtrE;
  }
  return ref;
}

// ---------------------------------------------------------------------------
// vcr_CueInfoBase

vcr_CueInfoBase::vcr_CueInfoBase(const vcr_CueInfoBase& baseA)
    : ert_RefCounter(), ert_TmplArr<vcr_CueInfo>(), ebs_Object(baseA) {
  *this = baseA;
}

ebs_Object& vcr_CueInfoBase::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, cueInfoBaseRow(),
                      "ebs_Object& vcr_CueInfoBase::operator=( const ebs_Object& objectA ) ");
}

bool vcr_CueInfoBase::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(cueInfoBaseRow());
}

const ebs_ClassId& vcr_CueInfoBase::pid() const { return cueInfoBaseRow(); }

// Frees only the records; the id frequencies and the relator pointer stay.
void vcr_CueInfoBase::free() { ert_TmplArr<vcr_CueInfo>::free(); }

// Copies the id frequencies, the records (cue pointers included) and the relator pointer.
vcr_CueInfoBase& vcr_CueInfoBase::operator=(const vcr_CueInfoBase& baseA) {
  if (this == &baseA) return *this;
  srcIdFrqE = baseA.srcIdFrqE;
  ert_TmplArr<vcr_CueInfo>::operator=(baseA);
  relatorPtrE = baseA.relatorPtrE;
  return *this;
}

// The relator and the records' cues are not written; in text each record ends on its own line.
esm_OutStream& vcr_CueInfoBase::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCueInfoVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kCueInfoBaseKeys.text(0), srcIdFrqE);
  ebs_writeField(outA, kCueInfoBaseKeys.text(1), size());
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_CueInfoBase::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCueInfoVersion);
  const bool text = inA.ascii();
  ebs_ObjectISet ids;
  // In text the src id frq field is optional and size is required; binary has no keys and reads
  // the id set directly.
  if (text) {
    inA.check("{");
    if (inA.take("src id frq")) {
      inA.check("=");
      ids.read(inA);
    }
    inA.check("size");
    inA.check("=");
  } else {
    ids.read(inA);
  }
  int32 n = 0;
  inA.read(n);
  ert_TmplArr<vcr_CueInfo> records;
  // Passes the smallest size a record can take, 46 bytes in binary (6 + 4 + 9 * 4) and 1 in text,
  // together with the count n.
  esm_readSizedArr(inA, records, n, text ? 1 : kMinBinaryCueInfo, [&](int32 firstA, int32 countA) {
    for (int32 i = firstA; i < firstA + countA; ++i) records[i].read(inA);
  });
  if (text) inA.check("}");
  // positionOf relies on every key being in the sorted block, so the blocks are merged before the
  // set is stored.
  ids.mergeBlocks();
  srcIdFrqE = ids;
  ert_TmplArr<vcr_CueInfo>::operator=(records);
  return inA;
}

void vcr_CueInfoBase::create(const evc_CueInfoArr& cueInfoArrA, vcr_IdInclusionMode modeA) {
  // Frequencies of the source cluster ids without 0, the unclustered id, so positionOf maps each
  // cluster id to its rank.
  srcIdFrqE = cueInfoArrA.inClusterIdFrq();
  srcIdFrqE.remove(0);
  srcIdFrqE.mergeBlocks();
  if (modeA != vcr_ALL_IDS && modeA != vcr_EMPTY_IDS && modeA != vcr_VALID_IDS) {
    throw ert_Error("%s:\ninvalid modeA",
                    "void vcr_CueInfoBase::create( const evc_CueInfoArr& cueInfoArrA, "
                    "vcr_IdInclusionMode modeA )");
  }
  std::vector<int32> selected;
  for (int32 i = 0; i < cueInfoArrA.size(); ++i) {
    const bool clustered = cueInfoArrA[i].inClusterId() != 0;
    // ALL takes every record, VALID_IDS only clustered ones and EMPTY_IDS only unclustered ones;
    // the mode check above makes the comparison cover all three.
    if (modeA == vcr_ALL_IDS || (modeA == vcr_VALID_IDS) == clustered) selected.push_back(i);
  }
  ebs_ObjectISet attractIds;
  ebs_ObjectISet repelIds;
  // Groups are counted among the selected records only. A group with a single member is dropped,
  // its records get position -1 and are treated as ungrouped.
  for (int32 entry : selected) {
    if (cueInfoArrA[entry].inAttractId() != 0)
      countId(attractIds, cueInfoArrA[entry].inAttractId());
    if (cueInfoArrA[entry].inRepelId() != 0) countId(repelIds, cueInfoArrA[entry].inRepelId());
  }
  removeSingleIds(attractIds);
  removeSingleIds(repelIds);

  // Block k of the records holds repel group k; the records without a group
  // come last.
  std::vector<int32> next(static_cast<size_t>(repelIds.size()) + 1, 0);
  int32 start = 0;
  // Prefix sums of the group sizes: counts {2, 3} give next = {0, 2, 5}, and ungrouped records
  // start at slot 5.
  for (int32 k = 0; k < repelIds.size(); ++k) {
    next[k] = start;
    start += repelIds.indexedToInt32(k);
  }
  next[repelIds.size()] = start;

  free();
  size(static_cast<int32>(selected.size()), false);
  for (int32 entry : selected) {
    const evc_CueInfo& info = cueInfoArrA[entry];
    const int32 repel = positionOf(repelIds, info.inRepelId());
    // The post-increment fills each block in selection order, so within a group records keep their
    // source order.
    vcr_CueInfo& record = (*this)[next[repel < 0 ? repelIds.size() : repel]++];
    record.reset();
    record.cuePtrE = info.cuePtr() != nullptr
                         ? ebs_objectAs<evc_Cue>(*info.cuePtr(), evc_classIdArrG[1])
                         : nullptr;
    record.sourceIndexE = entry;
    // Working ids are ranks in srcIdFrqE: with source ids {3, 7}, cluster 7 becomes 1, and
    // unclustered becomes -1.
    record.idE = positionOf(srcIdFrqE, info.inClusterId());
    record.attractIdE = positionOf(attractIds, info.inAttractId());
    record.repelIdE = repel;
    record.confidenceE = info.outConfidence();
  }
  // Throws unless relatorPtrE was set before create, and throws on any record left without a cue.
  checkConsistency();
}

void vcr_CueInfoBase::checkConsistency() const {
  const char* const function = "void vcr_CueInfoBase::checkConsistency() const";
  if (relatorPtrE == nullptr) throw ert_Error("%s:\nrelator not defined\n", function);
  int32 previous = 0;
  for (int32 i = 0; i < size(); ++i) {
    const vcr_CueInfo& record = (*this)[i];
    if (record.cuePtrE == nullptr) {
      throw ert_Error("%s:\ncue pointer is NULL at index position %i", function, i);
    }
    const int32 repel = record.repelIdE;
    // Grouped repel ids must not decrease and may not follow an ungrouped record. Starting
    // previous at 0 lets the first record be either: 0,0,1,-1 passes, while 1,0 and -1,0 throw.
    if ((previous == -1 && repel != -1) || (previous != -1 && repel != -1 && repel < previous)) {
      throw ert_Error("%s:\nincorrect repel id (%i) at position %i", function, repel, i);
    }
    previous = repel;
  }
}

// Walks the runs of equal repel id and, inside grouped runs, writes one line to eout for each
// cluster holding two or more members; it never throws.
void vcr_CueInfoBase::checkRepelConsistency() const {
  int32 start = 0;
  while (start < size()) {
    const int32 repel = (*this)[start].repelIdE;
    int32 end = start + 1;
    while (end < size() && (*this)[end].repelIdE == repel) ++end;
    if (repel >= 0) {
      std::vector<int32> seen;
      for (int32 i = start; i < end; ++i) {
        const int32 id = (*this)[i].idE;
        if (id < 0 || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        seen.push_back(id);
        int32 count = 0;
        for (int32 j = start; j < end; ++j) count += (*this)[j].idE == id ? 1 : 0;
        if (count < 2) continue;
        char line[256];
        snprintf(line, sizeof(line), "%s:\n%i cases of repel id %i in cluster %i",
                 "void vcr_CueInfoBase::checkRepelConsistency() const", count, repel, id);
        eout.write(line);
        esm_endl(eout);
      }
    }
    start = end;
  }
}

// True when another fixed member of the record's repel block already belongs to clusterA, unless
// the two share an attract group.
bool vcr_CueInfoBase::clusterRepelsIndexedInfo(int32 clusterA, int32 recordA) const {
  int32 start = 0;
  int32 count = 0;
  if (!repelRange(recordA, start, count)) return false;
  const int32 attract = (*this)[recordA].attractIdE;
  for (int32 j = start; j < start + count; ++j) {
    const vcr_CueInfo& other = (*this)[j];
    if (j != recordA && other.fixed() && other.idE == clusterA &&
        (other.attractIdE == -1 || other.attractIdE != attract)) {
      return true;
    }
  }
  return false;
}

// Walks outward from the record while the repel id matches, which finds the whole group only
// because create keeps groups contiguous; on -1 the outputs are left untouched.
bool vcr_CueInfoBase::repelRange(int32 recordA, int32& startA, int32& countA) const {
  const int32 repel = (*this)[recordA].repelIdE;
  if (repel == -1) return false;
  int32 first = recordA;
  while (first > 0 && (*this)[first - 1].repelIdE == repel) --first;
  int32 end = recordA + 1;
  while (end < size() && (*this)[end].repelIdE == repel) ++end;
  startA = first;
  countA = end - first;
  return true;
}

// -1 when the set is empty or nothing is clustered.
int32 vcr_CueInfoBase::maxId() const {
  int32 result = -1;
  for (int32 i = 0; i < size(); ++i) result = (*this)[i].idE > result ? (*this)[i].idE : result;
  return result;
}

// Counts distinct non-negative ids; unclustered records do not count.
int32 vcr_CueInfoBase::clusters() const {
  std::vector<int32> ids;
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].idE >= 0) ids.push_back((*this)[i].idE);
  }
  std::sort(ids.begin(), ids.end());
  return static_cast<int32>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

bool vcr_CueInfoBase::repelling() const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].repelIdE != -1) return true;
  }
  return false;
}

// Moves past ascending existing ids until one lies beyond maxIndexA + 1 + offset. Keys {1, 2, 3}
// with maxIndexA 0 give 4; key {10} gives 1, because 10 > 2.
int64 vcr_CueInfoBase::newIdOffset(int64 maxIndexA) const {
  int64 offset = 1;
  for (int32 k = 0; k < srcIdFrqE.size(); ++k) {
    const int64 id = srcIdFrqE.key(k);
    if (id > maxIndexA + 1 + offset) break;
    offset = id + 1;
  }
  return offset;
}

// Entry k is the source id of working id k, the inverse of the ranking in create.
void vcr_CueInfoBase::getIdMap(ebs_Int64Arr& mapA) const {
  mapA.size(srcIdFrqE.size(), false);
  for (int32 k = 0; k < srcIdFrqE.size(); ++k) mapA[k] = srcIdFrqE.key(k);
}

// An empty map skips the test; otherwise every id must be -1 or an index into the map, and a used
// entry may not be 0.
void vcr_CueInfoBase::testIdMap(const ebs_Int64Arr& mapA) const {
  if (mapA.size() == 0) return;
  const char* const function =
      "void vcr_CueInfoBase::testIdMap( const ebs_Int64Arr& idMapA ) const";
  for (int32 i = 0; i < size(); ++i) {
    const int32 id = (*this)[i].idE;
    if (id < -1 || id >= mapA.size()) throw ert_Error("%s:\nid %i is out of range\n", function, id);
    if (id >= 0 && mapA[id] == 0) throw ert_Error("%s:\nid %i is mapped to zero\n", function, id);
  }
}

// Chains the record hashes in array order, so reordering records changes the result.
uint32 vcr_CueInfoBase::hash() const {
  uint32 h = 1234u;
  for (int32 i = 0; i < size(); ++i) h = vcr_hashDigest(h, (*this)[i].hash());
  return h;
}

// Ext relators are wrapped as vcv_SdkCueRelator, just as streamableCue wraps ext cues.
ebs_ObjectRef vcr_CueInfoBase::streamableRelator() const {
  ebs_ObjectRef ref;
  if (relatorPtrE == nullptr) return ref;
  if (relatorPtrE->pid().is(extRelatorRow())) {
    ref = vcv_SdkCueRelator(*relatorPtrE);
  } else {
    ref = *relatorPtrE;
  }
  return ref;
}

// Keeps only counts above one and merges the blocks, so positionOf gives dense positions over the
// groups that remain.
void vcr_CueInfoBase::removeSingleIds(ebs_ObjectISet& setA) {
  ebs_ObjectISet kept;
  for (int32 k = 0; k < setA.size(); ++k) {
    const int32 count = setA.indexedToInt32(k);
    if (count > 1) kept.setInt32(setA.key(k), count);
  }
  kept.mergeBlocks();
  setA = kept;
}
