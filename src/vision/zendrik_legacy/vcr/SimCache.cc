/*
 * Builds and serves tables of pairwise record similarity for the clustering module, along with the
 * streamed form of each table and of its rows. vcr_SimCache computes its table in one pass over
 * the working set and answers sim() by binary search in the row of the smaller index.
 * vcr_ClustererCache computes lower-triangle rows, either whole or by row range, and refuses
 * inconsistent tables read from streams. It gathers parts through mergeFrom into a merging layout
 * indexed by absolute row, and symmetrize then appends the upper neighbours once every row is
 * present. vcr_IdxSimArr holds the rows and also serves as the sorted k-best buffer.
 */
#include "vision/zendrik_legacy/vcr/SimCache.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/BinSearch.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcr/RecordKeys.h"

namespace {

// The version written into, and required from, the short header of each of the three stored
// tables.
constexpr int32 kTableVersion = 100;
// A binary pair: int32 and float.
constexpr int64 kBinaryPair = 8;
// The most rows a table read from a stream may describe: merging its rows
// sizes a row array of that length, which its data does not bound.
constexpr int32 kMaxStreamRows = 1 << 22;

// Class ids of the stored types, taken by position from the module registry; pid, assignment,
// equality and the row type checks all go through these.
const ebs_ClassId& simCacheRow() { return vcr_classIdArrG[5]; }
const ebs_ClassId& idxSimArrRow() { return vcr_classIdArrG[8]; }
const ebs_ClassId& clustererCacheRow() { return vcr_classIdArrG[9]; }

// Write looks these texts up by position, so their order must match the text(i) indexes in write,
// while read names the keys literally. Each text is padded to the longest key plus three: "skip
// unequal cluster id" (23 characters) becomes 26 with one blank, and "max cache bytes =" gets nine
// blanks.
const vcr_KeyList kSimCacheKeys = {"max cache bytes", "skip both clustered",
                                   "skip equal cluster id", "skip unequal cluster id"};
// The same padding for the ten clusterer-table fields, in write order; the longest key is again
// "skip unequal cluster id".
const vcr_KeyList kClustererCacheKeys = {"skip both clustered",
                                         "skip equal cluster id",
                                         "skip unequal cluster id",
                                         "rows",
                                         "cached offset",
                                         "cached rows",
                                         "cached values",
                                         "merging",
                                         "symmetric",
                                         "data"};

// The function name placed at the head of each error that mergeFrom raises, including those from
// its checks.
const char* const kMergeFrom =
    "void vcr_ClustererCache::mergeFrom( vcr_ClustererCache& partialCacheA )";

// Resizes dataA to sizeA references, its own moved (not copied) to the
// positions from offsetA on (offsetA + dataA.size() <= sizeA); the others
// are empty.
void moveRows(ebs_ObjectArr& dataA, int32 sizeA, int32 offsetA) {
  // The staging array lets rows land at their new positions even when offsetA shifts them past
  // their old ones, and swapping moves references without copying rows.
  ebs_ObjectArr moved;
  moved.size(sizeA, false);
  for (int32 i = 0; i < dataA.size(); ++i) moved[offsetA + i].swap(dataA[i]);
  // dataA is emptied and resized, then each staged reference is swapped back. For example, 3 rows
  // with offset 5 and size 8 leave entries 5 to 7 filled and entries 0 to 4 empty.
  dataA.free();
  dataA.size(sizeA, false);
  for (int32 i = 0; i < sizeA; ++i) dataA[i].swap(moved[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// vcr_IdxSim

esm_OutStream& vcr_IdxSim::write(esm_OutStream& outA) const {
  // The text form brackets the pair and puts a comma between the fields; the binary form is the
  // two fields only, index first.
  if (outA.ascii()) outA.write("( ");
  outA.write(indexE);
  if (outA.ascii()) outA.write(", ");
  outA.write(simE);
  if (outA.ascii()) outA.write(") ");
  return outA;
}

esm_InStream& vcr_IdxSim::read(esm_InStream& inA) {
  // Mirrors write: in text each separator is checked in turn, so a missing bracket or comma fails
  // the read.
  if (inA.ascii()) inA.check("(");
  inA.read(indexE);
  if (inA.ascii()) inA.check(",");
  inA.read(simE);
  if (inA.ascii()) inA.check(")");
  return inA;
}

// ---------------------------------------------------------------------------
// vcr_IdxSimArr

vcr_IdxSimArr::vcr_IdxSimArr(const vcr_IdxSimArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), ert_TmplArr<vcr_IdxSim>() {
  *this = arrA;
}

ebs_Object& vcr_IdxSimArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, idxSimArrRow(),
                      "ebs_Object& vcr_IdxSimArr::operator=( const ebs_Object& objectA ) ");
}

bool vcr_IdxSimArr::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(idxSimArrRow());
}

const ebs_ClassId& vcr_IdxSimArr::pid() const { return idxSimArrRow(); }

vcr_IdxSimArr& vcr_IdxSimArr::operator=(const vcr_IdxSimArr& arrA) {
  ert_TmplArr<vcr_IdxSim>::operator=(arrA);
  return *this;
}

esm_OutStream& vcr_IdxSimArr::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTableVersion);
  ebs_beginBlock(outA);
  // The count precedes the pairs so that read can size its array before reading them.
  if (outA.ascii()) outA.write("size = ");
  outA.write(size());
  if (outA.ascii()) outA.write(' ');
  for (int32 i = 0; i < size(); ++i) (*this)[i].write(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_IdxSimArr::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTableVersion);
  const bool text = inA.ascii();
  if (text) {
    inA.check("{");
    inA.check("size");
    inA.check("=");
  }
  int32 n = 0;
  inA.read(n);
  // Pairs go into a local array and replace this one only after all are read, so a read that
  // throws leaves the pairs as they were.
  ert_TmplArr<vcr_IdxSim> pairs;
  // The sized reader gets the count and a per-pair byte figure (1 in text, kBinaryPair in binary)
  // and calls back with ranges of positions to fill.
  esm_readSizedArr(inA, pairs, n, text ? 1 : kBinaryPair, [&](int32 firstA, int32 countA) {
    for (int32 i = firstA; i < firstA + countA; ++i) pairs[i].read(inA);
  });
  if (text) inA.check("}");
  ert_TmplArr<vcr_IdxSim>::operator=(pairs);
  return inA;
}

void vcr_IdxSimArr::add(const vcr_IdxSim& pairA) {
  const int32 n = size();
  // A full array doubles its capacity, starting from 1, so eight appends reallocate at sizes 1, 2,
  // 4 and 8 only.
  if (n == allocatedSize()) allocate(n > 0 ? 2 * n : 1);
  // The true flag keeps the existing pairs while the size grows by one.
  size(n + 1, true);
  (*this)[n] = pairA;
}

void vcr_IdxSimArr::allocate(int32 nA) {
  // Never shrinks: a capacity already at least nA returns at once.
  if (allocatedSize() >= nA) return;
  const int32 n = size();
  // Growing to nA and back to the old size is how the storage is raised; the true flag keeps the
  // held pairs.
  size(nA, true);
  size(n, true);
}

void vcr_IdxSimArr::swap(int32 iA, int32 jA) {
  const vcr_IdxSim pair = (*this)[iA];
  (*this)[iA] = (*this)[jA];
  (*this)[jA] = pair;
}

// A linear scan; returning the size for "not found" is what the buffer updates test against.
int32 vcr_IdxSimArr::firstIndexEqual(int32 indexA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i].indexE == indexA) return i;
  }
  return size();
}

void vcr_IdxSimArr::sinkBack(int32 iA) {
  // Stops at the first neighbour that is not smaller, so equal similarities keep their order.
  for (int32 i = iA; i + 1 < size() && (*this)[i + 1].simE < (*this)[i].simE; ++i) swap(i, i + 1);
}

void vcr_IdxSimArr::riseFront(int32 iA) {
  for (int32 i = iA; i > 0 && (*this)[i - 1].simE > (*this)[i].simE; --i) swapPrevious(i);
}

void vcr_IdxSimArr::removeAt(int32 iA) {
  // Shifts the later pairs one place forward, keeping their order; removing the last pair just
  // shrinks the array.
  for (int32 i = iA; i + 1 < size(); ++i) (*this)[i] = (*this)[i + 1];
  size(size() - 1, true);
}

void vcr_IdxSimArr::fillUpdateBuf(const vcr_IdxSim& pairA, int32 kA) {
  // Below kA the pair is appended and risen into place, e.g. sims [0.2, 0.5] offered 0.3 become
  // [0.2, 0.3, 0.5]. A full buffer overwrites position 0, its smallest, and sinks it. An empty
  // buffer with kA of 0 or less takes nothing.
  if (size() < kA) {
    add(pairA);
    riseFront(size() - 1);
  } else if (size() > 0 && pairA.simE > (*this)[0].simE) {
    (*this)[0] = pairA;
    sinkBack(0);
  }
}

void vcr_IdxSimArr::testUpdateIncreasedSimBuf(const vcr_IdxSim& pairA, int32 kA) {
  // Only a similarity above the current smallest passes, even while the buffer holds fewer than kA
  // pairs.
  if (size() == 0 || !((*this)[0].simE < pairA.simE)) return;
  const int32 held = firstIndexEqual(pairA.indexE);
  if (held == size()) {
    fillUpdateBuf(pairA, kA);
    return;
  }
  (*this)[held].simE = pairA.simE;
  sinkBack(held);
}

void vcr_IdxSimArr::testUpdateChangedSimBuf(const vcr_IdxSim& pairA, int32 kA) {
  if (size() == 0) return;
  const int32 held = firstIndexEqual(pairA.indexE);
  if (held == size()) {
    // An absent record must beat the smallest before fillUpdateBuf sees it.
    if (pairA.simE > (*this)[0].simE) fillUpdateBuf(pairA, kA);
    return;
  }
  // An equal similarity changes nothing. A rise sinks the entry back, and a fall that stays at or
  // above the smallest moves it forward. A fall below the smallest removes it: [0.2, 0.4, 0.6]
  // with the 0.6 record dropping to 0.1 leaves [0.2, 0.4]. The entry at position 0 that falls is
  // always removed.
  if (pairA.simE > (*this)[held].simE) {
    (*this)[held].simE = pairA.simE;
    sinkBack(held);
  } else if (pairA.simE < (*this)[held].simE) {
    if (pairA.simE >= (*this)[0].simE) {
      (*this)[held].simE = pairA.simE;
      riseFront(held);
    } else {
      removeAt(held);
    }
  }
}

vcr_IdxSim vcr_IdxSimArr::popBuf() {
  // The pairs are ascending, so the last one is the largest.
  if (size() == 0) throw ert_Error("%s:\nbuffer is empty", "vcr_IdxSim vcr_IdxSimArr::popBuf()");
  const vcr_IdxSim pair = (*this)[size() - 1];
  size(size() - 1, true);
  return pair;
}

// ---------------------------------------------------------------------------
// vcr_SimCache

vcr_SimCache::vcr_SimCache(const vcr_SimCache& cacheA)
    : ert_RefCounter(), ebs_Object(cacheA), vcr_Callback() {
  *this = cacheA;
}

ebs_Object& vcr_SimCache::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, simCacheRow(),
                      "ebs_Object& vcr_SimCache::operator=( const ebs_Object& objectA ) ");
}

bool vcr_SimCache::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(simCacheRow());
}

const ebs_ClassId& vcr_SimCache::pid() const { return simCacheRow(); }

void vcr_SimCache::callback(int32, int32) {}

vcr_SimCache& vcr_SimCache::operator=(const vcr_SimCache& cacheA) {
  // Only the four settings are copied; the held rows and the byte count stay with the target.
  maxCacheBytesE = cacheA.maxCacheBytesE;
  skipBothClusteredE = cacheA.skipBothClusteredE;
  skipEqualClusterIdE = cacheA.skipEqualClusterIdE;
  skipUnequalClusterIdE = cacheA.skipUnequalClusterIdE;
  return *this;
}

esm_OutStream& vcr_SimCache::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTableVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kSimCacheKeys.text(0), maxCacheBytesE);
  ebs_writeField(outA, kSimCacheKeys.text(1), skipBothClusteredE);
  ebs_writeField(outA, kSimCacheKeys.text(2), skipEqualClusterIdE);
  ebs_writeField(outA, kSimCacheKeys.text(3), skipUnequalClusterIdE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_SimCache::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTableVersion);
  // Reads into a copy of the current settings, so a read that throws leaves them unchanged; the
  // copy constructor takes the settings only, so no rows are copied.
  vcr_SimCache settings(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "max cache bytes", settings.maxCacheBytesE);
      ebs_readBlockField(inA, "skip both clustered", settings.skipBothClusteredE);
      ebs_readBlockField(inA, "skip equal cluster id", settings.skipEqualClusterIdE);
      ebs_readBlockField(inA, "skip unequal cluster id", settings.skipUnequalClusterIdE);
    });
  } else {
    // Binary fields come in write order, without keys.
    inA.read(settings.maxCacheBytesE);
    inA.read(settings.skipBothClusteredE);
    inA.read(settings.skipEqualClusterIdE);
    inA.read(settings.skipUnequalClusterIdE);
  }
  *this = settings;
  return inA;
}

void vcr_SimCache::resetCache() {
  // With cachedRowsE at 0, sim reports -1 for every pair of distinct indexes until the next build.
  cachedRowsE = 0;
  cachedBytesE = 0;
  indexRowsE.free();
  simRowsE.free();
}

void vcr_SimCache::createCache(float thrA, const vcr_CueInfoBase& baseA) {
  baseA.checkConsistency();
  const evc_Relator& relator = *baseA.relator();
  const int32 n = baseA.size();
  // Any earlier table is dropped first; the settings stay and steer the filters and the budget.
  resetCache();
  indexRowsE.size(n, false);
  simRowsE.size(n, false);
  // lower[j] counts the earlier rows that list j, which is the number of slots row j reserves at
  // its front for lower neighbours.
  std::vector<int32> lower(static_cast<size_t>(n), 0);
  std::vector<int32> upperIndex;
  std::vector<float> upperSim;
  int32 rows = 0;
  while (rows < n) {
    // The row count is raised before the row is built, so the row that breaks the budget still
    // counts as held.
    const int32 i = rows++;
    upperIndex.clear();
    upperSim.clear();
    for (int32 j = i + 1; j < n; ++j) {
      // Filtered pairs are skipped before any similarity is computed.
      if (vcr_skipPair(*this, baseA[i], baseA[j])) continue;
      const float s = baseA[i].sim(relator, baseA[j]);
      // The negated test also drops a NaN similarity; a similarity equal to the threshold is not
      // stored.
      if (!(s > thrA)) continue;
      upperIndex.push_back(j);
      upperSim.push_back(s);
      ++lower[j];
    }
    const int32 upper = static_cast<int32>(upperIndex.size());
    // Row i is laid out as lower[i] slots for earlier neighbours, then its upper neighbours in
    // ascending order; every lower slot gets an index below i, so the finished row is ascending.
    indexRowsE[i].size(lower[i] + upper, false);
    simRowsE[i].size(lower[i] + upper, false);
    for (int32 k = 0; k < upper; ++k) {
      indexRowsE[i][lower[i] + k] = upperIndex[k];
      simRowsE[i][lower[i] + k] = upperSim[k];
    }
    // Eight bytes for each pair in both halves: 2 lower and 3 upper neighbours add 40.
    cachedBytesE += 8 * static_cast<int64>(lower[i] + upper);
    // A budget of -1 means no limit; otherwise building stops after the row that pushes the total
    // past the budget, and the later rows are left unbuilt.
    if (maxCacheBytesE != -1 && cachedBytesE > maxCacheBytesE) break;
  }
  cachedRowsE = rows;
  // The lower halves of the held rows come from the upper halves of the
  // rows before them.
  std::vector<int32> filled(static_cast<size_t>(n), 0);
  // Rows are visited in ascending order, so each held row c receives its lower neighbours j in
  // ascending order. Every j below a held c is itself held, so filled[c] ends at lower[c].
  for (int32 j = 0; j < cachedRowsE; ++j) {
    for (int32 k = lower[j]; k < indexRowsE[j].size(); ++k) {
      const int32 c = indexRowsE[j][k];
      // The upper half is ascending, so the first index past the held rows ends the scan of this
      // row; rows that are not held get no lower half.
      if (c >= cachedRowsE) break;
      indexRowsE[c][filled[c]] = j;
      simRowsE[c][filled[c]] = simRowsE[j][k];
      ++filled[c];
    }
  }
}

void vcr_SimCache::createCache(vcr_ThreadPool&, int32, float thrA, const vcr_CueInfoBase& baseA) {
  createCache(thrA, baseA);
}

float vcr_SimCache::sim(int32 aA, int32 bA) const {
  if (aA == bA) return 1.0f;
  const int32 low = aA < bA ? aA : bA;
  const int32 high = aA < bA ? bA : aA;
  // A negative or unheld smaller index gives -1, meaning the table does not know the pair; this
  // differs from 0, which means a held row does not list it.
  if (low < 0 || low >= cachedRowsE) return -1.0f;
  const ebs_IntArr& row = indexRowsE[low];
  // The binary search relies on the ascending rows built above; the position counts only when it
  // lies inside the row and holds high.
  const int32 k = ebs_binSearch(high, static_cast<const ert_TmplArr<int32>&>(row));
  if (k < row.size() && row[k] == high) return simRowsE[low][k];
  return 0.0f;
}

// ---------------------------------------------------------------------------
// vcr_ClustererCache

vcr_ClustererCache::vcr_ClustererCache(const vcr_ClustererCache& cacheA)
    : ert_RefCounter(), ebs_Object(cacheA), vcr_Callback() {
  *this = cacheA;
}

ebs_Object& vcr_ClustererCache::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, clustererCacheRow(),
                      "ebs_Object& vcr_ClustererCache::operator=( const ebs_Object& objectA ) ");
}

bool vcr_ClustererCache::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(clustererCacheRow());
}

const ebs_ClassId& vcr_ClustererCache::pid() const { return clustererCacheRow(); }

void vcr_ClustererCache::callback(int32, int32) {}

vcr_ClustererCache& vcr_ClustererCache::operator=(const vcr_ClustererCache& cacheA) {
  // Self-assignment returns early, before dataE would be assigned from itself.
  if (this == &cacheA) return *this;
  skipBothClusteredE = cacheA.skipBothClusteredE;
  skipEqualClusterIdE = cacheA.skipEqualClusterIdE;
  skipUnequalClusterIdE = cacheA.skipUnequalClusterIdE;
  rowsE = cacheA.rowsE;
  cachedOffsetE = cacheA.cachedOffsetE;
  cachedRowsE = cacheA.cachedRowsE;
  cachedValuesE = cacheA.cachedValuesE;
  mergingE = cacheA.mergingE;
  symmetricE = cacheA.symmetricE;
  dataE = cacheA.dataE;
  return *this;
}

void vcr_ClustererCache::free() {
  clear();
  skipBothClusteredE = false;
  skipEqualClusterIdE = false;
  skipUnequalClusterIdE = false;
}

void vcr_ClustererCache::clear() {
  // The three filters are left untouched, so a rebuilt table uses the same pair filters.
  rowsE = 0;
  cachedOffsetE = 0;
  cachedRowsE = 0;
  cachedValuesE = 0;
  mergingE = false;
  symmetricE = false;
  dataE.free();
}

bool vcr_ClustererCache::complete() const {
  // A part or a partly merged table fails here: a nonzero offset, fewer held rows than rows, or a
  // data array of another length. Any empty reference also fails.
  if (cachedOffsetE != 0 || rowsE != cachedRowsE || rowsE != dataE.size()) return false;
  for (int32 i = 0; i < dataE.size(); ++i) {
    if (dataE[i].empty()) return false;
  }
  return true;
}

const vcr_IdxSimArr* vcr_ClustererCache::dataRow(int32 iA) const {
  // The cast assumes a vcr_IdxSimArr entry, which checkConsistency enforces for tables that are
  // read or merged.
  return static_cast<const vcr_IdxSimArr*>(dataE[iA].ptr());
}

esm_OutStream& vcr_ClustererCache::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kTableVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, kClustererCacheKeys.text(0), skipBothClusteredE);
  ebs_writeField(outA, kClustererCacheKeys.text(1), skipEqualClusterIdE);
  ebs_writeField(outA, kClustererCacheKeys.text(2), skipUnequalClusterIdE);
  ebs_writeField(outA, kClustererCacheKeys.text(3), rowsE);
  ebs_writeField(outA, kClustererCacheKeys.text(4), cachedOffsetE);
  ebs_writeField(outA, kClustererCacheKeys.text(5), cachedRowsE);
  ebs_writeField(outA, kClustererCacheKeys.text(6), cachedValuesE);
  ebs_writeField(outA, kClustererCacheKeys.text(7), mergingE);
  ebs_writeField(outA, kClustererCacheKeys.text(8), symmetricE);
  // The rows are written as one ebs_ObjectArr field, empty references included.
  ebs_writeField(outA, kClustererCacheKeys.text(9), dataE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcr_ClustererCache::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kTableVersion);
  // Fields go into a fresh local table. This one is cleared only after the row limit and the
  // consistency check pass, so a refused stream leaves it unchanged.
  vcr_ClustererCache table;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "skip both clustered", table.skipBothClusteredE);
      ebs_readBlockField(inA, "skip equal cluster id", table.skipEqualClusterIdE);
      ebs_readBlockField(inA, "skip unequal cluster id", table.skipUnequalClusterIdE);
      ebs_readBlockField(inA, "rows", table.rowsE);
      ebs_readBlockField(inA, "cached offset", table.cachedOffsetE);
      ebs_readBlockField(inA, "cached rows", table.cachedRowsE);
      ebs_readBlockField(inA, "cached values", table.cachedValuesE);
      ebs_readBlockField(inA, "merging", table.mergingE);
      ebs_readBlockField(inA, "symmetric", table.symmetricE);
      ebs_readBlockField(inA, "data", table.dataE);
    });
  } else {
    inA.read(table.skipBothClusteredE);
    inA.read(table.skipEqualClusterIdE);
    inA.read(table.skipUnequalClusterIdE);
    inA.read(table.rowsE);
    inA.read(table.cachedOffsetE);
    inA.read(table.cachedRowsE);
    inA.read(table.cachedValuesE);
    inA.read(table.mergingE);
    inA.read(table.symmetricE);
    // Binary data is read through the array's own read, after the nine scalars in write order.
    table.dataE.read(inA);
  }
  const char* const function = "esm_InStream& vcr_ClustererCache::read( esm_InStream& inA )";
  if (table.rowsE > kMaxStreamRows) {
    throw ert_Error("%s:\nrows (%i) exceed the limit of %i\n", function, table.rowsE,
                    kMaxStreamRows);
  }
  table.checkConsistency(function);
  clear();
  skipBothClusteredE = table.skipBothClusteredE;
  skipEqualClusterIdE = table.skipEqualClusterIdE;
  skipUnequalClusterIdE = table.skipUnequalClusterIdE;
  rowsE = table.rowsE;
  cachedOffsetE = table.cachedOffsetE;
  cachedRowsE = table.cachedRowsE;
  cachedValuesE = table.cachedValuesE;
  mergingE = table.mergingE;
  symmetricE = table.symmetricE;
  // Row references are swapped out of the local table rather than assigned, so no row is copied.
  dataE.size(table.dataE.size(), false);
  for (int32 i = 0; i < dataE.size(); ++i) dataE[i].swap(table.dataE[i]);
  return inA;
}

void vcr_ClustererCache::checkRow(const vcr_IdxSimArr& pairsA, int32 rowA,
                                  const char* functionA) const {
  // Lower-triangle rows may list only indexes below the row; symmetric rows may list any index
  // below rowsE. Starting previous at -1 also refuses negative indexes. For example, row 3 passes
  // [0, 2] but fails [2, 1] or [3]; a symmetric row 3 of 5 rows also accepts [1, 4].
  const int32 end = symmetricE ? rowsE : rowA;
  int32 previous = -1;
  for (int32 k = 0; k < pairsA.size(); ++k) {
    const int32 index = pairsA[k].indexE;
    if (index <= previous || index >= end || index == rowA) {
      throw ert_Error("%s:\nrow %i lists index %i out of order or out of range\n", functionA, rowA,
                      index);
    }
    previous = index;
  }
}

void vcr_ClustererCache::checkConsistency(const char* functionA) const {
  int32 received = 0;
  // received counts the non-empty entries, which are the rows actually present.
  for (int32 i = 0; i < dataE.size(); ++i) received += dataE[i].empty() ? 0 : 1;
  // A merging table is indexed by absolute row from 0, may be shorter than rowsE, and counts
  // received rows in cachedRowsE. Otherwise the data holds exactly cachedRowsE entries from
  // cachedOffsetE, which must fit in rowsE; the sum is taken in int64 so it cannot overflow.
  const bool counts =
      rowsE >= 0 && cachedOffsetE >= 0 && cachedRowsE >= 0 &&
      (mergingE ? cachedOffsetE == 0 && dataE.size() <= rowsE && cachedRowsE == received
                : static_cast<int64>(cachedOffsetE) + cachedRowsE <= rowsE &&
                      dataE.size() == cachedRowsE);
  if (!counts) throw ert_Error("%s:\nrow counts do not match the data\n", functionA);
  int64 values = 0;
  for (int32 i = 0; i < dataE.size(); ++i) {
    if (dataE[i].empty()) continue;
    // Each present entry must be a row object before it is cast.
    if (!dataE[i].ptr()->pid().is(idxSimArrRow())) {
      throw ert_Error("%s:\ndata entry %i is not a vcr_IdxSimArr\n", functionA, i);
    }
    const vcr_IdxSimArr& pairs = *dataRow(i);
    // Data index i stands for absolute row i when merging, and for cachedOffsetE + i otherwise.
    checkRow(pairs, mergingE ? i : cachedOffsetE + i, functionA);
    values += pairs.size();
  }
  // The value count is compared only for symmetric tables, where symmetrize or the merge of a
  // whole table sets it.
  if (symmetricE && values != cachedValuesE) {
    throw ert_Error("%s:\ncached values (%lli) do not match the data (%lli)\n", functionA,
                    static_cast<long long>(cachedValuesE), static_cast<long long>(values));
  }
}

void vcr_ClustererCache::createEntireCache(float thrA, const vcr_CueInfoBase& baseA) {
  rowsE = baseA.size();
  cachedRowsE = rowsE;
  cachedOffsetE = 0;
  // Rows here are lower-triangle, and createRawCache refuses a symmetric table, so the flag is
  // cleared first.
  symmetricE = false;
  dataE.size(rowsE, false);
  dataE.init(idxSimArrRow());
  createRawCache(thrA, baseA, 0, rowsE);
}

void vcr_ClustererCache::createEntireCache(vcr_ThreadPool&, int32, float thrA,
                                           const vcr_CueInfoBase& baseA) {
  createEntireCache(thrA, baseA);
}

void vcr_ClustererCache::createPartialCache(float thrA, const vcr_CueInfoBase& baseA, int64 partA,
                                            int64 partsA) {
  const char* const function =
      "void vcr_ClustererCache::createPartialCache( float thrA, const vcr_CueInfoBase& baseA, "
      "int64 partIndexA, int64 partsA )";
  const int32 n = baseA.size();
  rowsE = n;
  dataE.free();
  if (partA >= partsA) {
    throw ert_Error("%s:\npartIndexA (%i) >= partsA (%i)\n", function, static_cast<int32>(partA),
                    static_cast<int32>(partsA));
  }
  if (partA < 0) throw ert_Error("%s:\npartIndexA (%i) < 0\n", function, static_cast<int32>(partA));
  // Row r costs r comparisons, so rows 0 to x cost about x²/2, and cutting at n·sqrt(p/parts)
  // gives parts of equal work. For example, n = 100 in 4 parts gives rows 0-49, 50-69, 70-85 and
  // 86-99, costing about 1225, 1190, 1240 and 1295 comparisons.
  const double parts = static_cast<double>(partsA);
  const int32 start =
      static_cast<int32>(std::floor(std::sqrt(static_cast<double>(partA) / parts) * n));
  // The last part ends at floor(1·n) = n, so together the parts cover every row; a part whose
  // start equals its end holds no rows.
  const int32 end =
      static_cast<int32>(std::floor(std::sqrt(static_cast<double>(partA + 1) / parts) * n));
  // The part's rows are held from start on, so its data index 0 is row start.
  cachedOffsetE = start;
  cachedRowsE = end - start;
  symmetricE = false;
  dataE.size(cachedRowsE, false);
  dataE.init(idxSimArrRow());
  createRawCache(thrA, baseA, start, end - start);
}

void vcr_ClustererCache::createPartialCache(vcr_ThreadPool&, int32, float thrA,
                                            const vcr_CueInfoBase& baseA, int64 partA,
                                            int64 partsA) {
  createPartialCache(thrA, baseA, partA, partsA);
}

int64 vcr_ClustererCache::createRawCache(float thrA, const vcr_CueInfoBase& baseA, int32 rowOffsetA,
                                         int32 rowCountA) {
  const char* const function =
      "void vcr_ClustererCache::createRawCache( const vcr_CueInfoBase& baseA, int32 rowOffsA, "
      "int32 rowsA )";
  const int64 end = static_cast<int64>(rowOffsetA) + rowCountA;
  // The end is taken in int64 so that offset plus count cannot overflow before it is compared.
  if (rowOffsetA < 0 || rowCountA < 0 || end > baseA.size()) {
    throw ert_Error("%s:\nrow range outside source data range\n", function);
  }
  // The range must also lie within the held rows and within the sized data.
  if (rowOffsetA < cachedOffsetE || end - cachedOffsetE > cachedRowsE ||
      end - cachedOffsetE > dataE.size()) {
    throw ert_Error("%s:\nrow range outside target data range\n", function);
  }
  if (symmetricE) throw ert_Error("%s:\nsymmetricE == true\n", function);
  baseA.checkConsistency();
  const evc_Relator& relator = *baseA.relator();
  // Each row reserves room for about a thousandth of the source, rounded: 12000 records reserve 12
  // pairs.
  const int32 reserve = static_cast<int32>(std::floor(0.001 * baseA.size() + 0.5));
  int64 stored = 0;
  for (int32 r = rowOffsetA; r < end; ++r) {
    ebs_ObjectPtr created;
    // The pointer owns the row from creation; the row is then handed to the data entry, replacing
    // what was there.
    created.adopt(new vcr_IdxSimArr());
    vcr_IdxSimArr& pairs = static_cast<vcr_IdxSimArr&>(*created);
    pairs.allocate(reserve);
    // Only earlier records are compared, so row r lists its lower neighbours in ascending j, as
    // checkRow demands.
    for (int32 j = 0; j < r; ++j) {
      if (vcr_skipPair(*this, baseA[r], baseA[j])) continue;
      vcr_IdxSim pair;
      pair.simE = baseA[r].sim(relator, baseA[j]);
      if (!(pair.simE > thrA)) continue;
      pair.indexE = j;
      pairs.add(pair);
    }
    stored += pairs.size();
    dataE[r - cachedOffsetE].objectPtr(created);
  }
  return stored;
}

void vcr_ClustererCache::mergeFrom(vcr_ClustererCache& partA) {
  // An empty part, or the table itself, makes the call a no-op.
  if (partA.rowsE == 0 || &partA == this) return;
  if (partA.symmetricE) {
    // A symmetric part can only be a whole table, since symmetrize needs every row.
    if (!partA.complete())
      throw ert_Error("%s:\npartialCacheA is symmetric but not complete", kMergeFrom);
  }
  partA.checkConsistency(kMergeFrom);
  // The first merge switches this table to the merging layout, indexed by absolute row from 0.
  if (!mergingE) {
    if (cachedRowsE < 1) {
      // With nothing held, the table takes the part's row count and starts empty.
      cachedOffsetE = 0;
      rowsE = partA.rowsE;
      dataE.free();
    } else {
      // The held rows must fit the non-merging layout before moveRows shifts them to their
      // absolute positions: rows 50-69 go to indexes 50-69 of a 70-entry array, with 0-49 empty.
      if (dataE.size() != cachedRowsE || static_cast<int64>(cachedOffsetE) + cachedRowsE > rowsE) {
        throw ert_Error("%s:\ndata size mismatch\n", kMergeFrom);
      }
      moveRows(dataE, cachedOffsetE + cachedRowsE, cachedOffsetE);
      cachedOffsetE = 0;
    }
    mergingE = true;
    // The first part decides whether the table is symmetric, and the check below holds later parts
    // to that choice.
    symmetricE = partA.symmetricE;
  }
  if (rowsE != partA.rowsE) {
    throw ert_Error("%s:\nRows size mismatch (rowsE = %i, partialCacheA.rows() = %i)\n", kMergeFrom,
                    rowsE, partA.rowsE);
  }
  if (symmetricE != partA.symmetricE) {
    throw ert_Error("%s:\nsymmetric and lower-triangle rows cannot be merged\n", kMergeFrom);
  }
  // Every incoming row is checked before the first one is placed.
  const int32 offset = partA.mergingE ? 0 : partA.cachedOffsetE;
  // offset maps the part's data index to the absolute row: 0 for a merging part, and its
  // cachedOffsetE otherwise. last ends as the highest absolute row received.
  int32 last = -1;
  for (int32 i = 0; i < partA.dataE.size(); ++i) {
    if (partA.dataE[i].empty()) continue;
    const int64 target = static_cast<int64>(offset) + i;
    if (target < 0 || target >= rowsE) {
      throw ert_Error("%s:\nRow index (%i) out of range [0, %i]\n", kMergeFrom,
                      static_cast<int32>(target), rowsE - 1);
    }
    checkRow(*partA.dataRow(i), static_cast<int32>(target), kMergeFrom);
    last = static_cast<int32>(target);
  }
  // The data grows only as far as rows have arrived.
  if (last >= dataE.size()) moveRows(dataE, last + 1, 0);
  // A target that is already filled is replaced but not counted again, so merging the same rows
  // twice leaves cachedRowsE unchanged. For example, parts 0-49 and then 70-85 into 100 rows give
  // 86 entries and 66 rows received.
  for (int32 i = 0; i < partA.dataE.size(); ++i) {
    if (partA.dataE[i].empty()) continue;
    ebs_ObjectRef& target = dataE[offset + i];
    if (target.empty()) ++cachedRowsE;
    // The part's row object is shared, not copied.
    target.objectPtr(partA.dataE[i].objectPtr());
  }
  // A symmetric part is a whole table: its value count comes with it, and only
  // once the part has been accepted.
  if (partA.symmetricE) cachedValuesE = partA.cachedValuesE;
  // The cleared part has rowsE 0, so a second mergeFrom of it returns at once.
  partA.clear();
}

void vcr_ClustererCache::symmetrize() {
  // An already symmetric table returns at once, so a second call adds nothing.
  if (symmetricE) return;
  if (!complete())
    throw ert_Error("%s:\ncache is incomplete", "void vcr_ClustererCache::symmetrize()");
  // length keeps each row's count of lower neighbours; count[j] is how many later rows list j,
  // which is the number of upper neighbours j will gain.
  std::vector<int32> length(static_cast<size_t>(rowsE), 0);
  std::vector<int32> count(static_cast<size_t>(rowsE), 0);
  for (int32 k = 0; k < rowsE; ++k) {
    const vcr_IdxSimArr& pairs = row(k);
    length[k] = pairs.size();
    for (int32 p = 0; p < pairs.size(); ++p) ++count[pairs[p].indexE];
  }
  cachedValuesE = 0;
  for (int32 r = 0; r < rowsE; ++r) {
    // Rows grow in place and keep their lower pairs; cachedValuesE becomes the total pair count.
    row(r).size(length[r] + count[r], true);
    cachedValuesE += length[r] + count[r];
  }
  // Appending starts after each row's lower pairs, so the loop below reads only original pairs.
  // For example, rows [], [0], [0, 1] become [1, 2], [0, 2], [0, 1], with cachedValuesE of 6.
  std::vector<int32> next(length);
  // Rows k are visited in ascending order, so each row's appended upper neighbours are ascending
  // and above its lower ones, keeping the row sorted for checkRow.
  for (int32 k = 0; k < rowsE; ++k) {
    vcr_IdxSimArr& pairs = row(k);
    for (int32 p = 0; p < length[k]; ++p) {
      const int32 j = pairs[p].indexE;
      vcr_IdxSimArr& other = row(j);
      other[next[j]].indexE = k;
      other[next[j]].simE = pairs[p].simE;
      ++next[j];
    }
  }
  symmetricE = true;
}

void vcr_ClustererCache::resetCallback(float, const vcr_CueInfoBase&) {}
