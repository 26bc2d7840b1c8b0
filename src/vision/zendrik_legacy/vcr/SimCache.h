// Similarity tables of the clustering module: for every record of a working
// set, the records more similar to it than the clustering threshold.
//
// - vcr_IdxSim (row 0x431007, not a legacy object): a (record index,
//   similarity) pair. Text "( index, sim) ", binary int32 and float.
// - vcr_IdxSimArr (0x431008): an array of pairs; a table row, or a bounded
//   buffer of the k best candidates in ascending order of similarity.
// - vcr_SimCache (0x431005): the table of vcr_Clusterer, built in one pass
//   in row order within a byte budget (8 bytes a pair), so that only the
//   leading rows may be held; a held row lists all its neighbours in
//   ascending order. Only its settings are copied and stored.
// - vcr_ClustererCache (0x431009): the table of the distributed clusterer:
//   row r lists its neighbours below r until the table is made symmetric.
//   It is computed whole or in parts of equal work (row ranges), stored,
//   merged back and made symmetric.
//
// Pair filters (both tables): "skip both clustered" skips pairs of two
// records that both have a working cluster, "skip equal cluster id" and
// "skip unequal cluster id" pairs whose ids are equal (differ). A pair that
// passes is stored when its similarity is above the threshold.
//
// Records (short version header 1.00, text in "{" "}" with keys in any
// order): vcr_SimCache "max cache bytes" (int64) and the three filters
// (bool); vcr_ClustererCache the three filters, "rows", "cached offset",
// "cached rows" (int32), "cached values" (int64), "merging", "symmetric"
// (bool) and "data" (an ebs_ObjectArr of vcr_IdxSimArr rows, empty
// references for rows not received); vcr_IdxSimArr text "{", "size = " N
// and the pairs on one line, "}", binary N and the pairs. A table read from
// a stream must be consistent: the counts agree with the data, row r lists
// ascending indexes below r (below the row count once symmetric), and it
// describes at most 2^22 rows.
#ifndef VISION_ZENDRIK_LEGACY_VCR_SIM_CACHE_H_
#define VISION_ZENDRIK_LEGACY_VCR_SIM_CACHE_H_

#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vcr/CueInfo.h"

class vcr_ThreadPool;

struct vcr_IdxSim {
  int32 indexE = 0;
  float simE = 0.0f;

  bool operator==(const vcr_IdxSim& otherA) const {
    return indexE == otherA.indexE && simE == otherA.simE;
  }
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

class vcr_IdxSimArr : public ebs_Object, public ert_TmplArr<vcr_IdxSim> {
 public:
  vcr_IdxSimArr() {}
  vcr_IdxSimArr(const vcr_IdxSimArr& arrA);
  explicit vcr_IdxSimArr(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_IdxSimArr() override {}

  // Accepts vcr_IdxSimArr only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_IdxSimArr.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { ert_TmplArr<vcr_IdxSim>::free(); }

  // Copies the pairs.
  virtual vcr_IdxSimArr& operator=(const vcr_IdxSimArr& arrA);

  using ert_TmplArr<vcr_IdxSim>::size;
  // Appends; a full array doubles its capacity (at least 1).
  void add(const vcr_IdxSim& pairA);
  // Raises the capacity to nA (size and pairs stay).
  void allocate(int32 nA);
  void swap(int32 iA, int32 jA);
  void swapPrevious(int32 iA) { swap(iA, iA - 1); }
  // The position of the first pair with that record index, or the size.
  int32 firstIndexEqual(int32 indexA) const;

  // The bounded buffer of at most kA pairs, smallest similarity first.
  // Offers a pair: taken while fewer than kA are held, else in place of the
  // smallest when it is larger.
  void fillUpdateBuf(const vcr_IdxSim& pairA, int32 kA);
  // A record's similarity rose: its entry moves up, or the pair is offered;
  // nothing when the buffer is empty or its smallest is not below.
  void testUpdateIncreasedSimBuf(const vcr_IdxSim& pairA, int32 kA);
  // A record's similarity changed either way: its entry moves, or leaves
  // the buffer when it falls below the smallest; an absent record is
  // offered when it beats the smallest.
  void testUpdateChangedSimBuf(const vcr_IdxSim& pairA, int32 kA);
  // Removes and returns the pair with the largest similarity (ert_Error
  // when empty).
  vcr_IdxSim popBuf();

 private:
  // Moves pair iA towards the back (front) past larger (smaller) neighbours.
  void sinkBack(int32 iA);
  void riseFront(int32 iA);
  void removeAt(int32 iA);
};

class vcr_SimCache : public ebs_Object, public vcr_Callback {
 public:
  vcr_SimCache() {}
  // Copies the settings only.
  vcr_SimCache(const vcr_SimCache& cacheA);
  explicit vcr_SimCache(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_SimCache() override {}

  // Accepts vcr_SimCache only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_SimCache.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the table; the settings stay.
  void free() override { resetCache(); }

  // Does nothing (the table is built on the caller's thread).
  void callback(int32 partA, int32 partsA) override;
  // Copies the four settings, never the table.
  virtual vcr_SimCache& operator=(const vcr_SimCache& cacheA);

  // Builds the table of the working set (see the header comment).
  void createCache(float thrA, const vcr_CueInfoBase& baseA);
  // The same; the pool and the thread count are not used.
  void createCache(vcr_ThreadPool& poolA, int32 threadsA, float thrA, const vcr_CueInfoBase& baseA);
  // 1 for aA == bA; -1 when the smaller index is not held; the stored
  // similarity, or 0 when the pair is not stored.
  float sim(int32 aA, int32 bA) const;
  void resetCache();

  int64 maxCacheBytes() const { return maxCacheBytesE; }
  void maxCacheBytes(int64 bytesA) { maxCacheBytesE = bytesA; }
  bool skipBothClustered() const { return skipBothClusteredE; }
  void skipBothClustered(bool skipA) { skipBothClusteredE = skipA; }
  bool skipEqualClusterId() const { return skipEqualClusterIdE; }
  void skipEqualClusterId(bool skipA) { skipEqualClusterIdE = skipA; }
  bool skipUnequalClusterId() const { return skipUnequalClusterIdE; }
  void skipUnequalClusterId(bool skipA) { skipUnequalClusterIdE = skipA; }
  int64 cachedBytes() const { return cachedBytesE; }
  // Rows 0 ... cachedRows() - 1 are held.
  int32 cachedRows() const { return cachedRowsE; }
  const ebs_IntArr& indexRow(int32 rowA) const { return indexRowsE[rowA]; }
  const ebs_FloatArr& simRow(int32 rowA) const { return simRowsE[rowA]; }

 private:
  int64 maxCacheBytesE = -1;
  bool skipBothClusteredE = false;
  bool skipEqualClusterIdE = false;
  bool skipUnequalClusterIdE = false;
  int64 cachedBytesE = 0;
  int32 cachedRowsE = 0;
  ebs_IntArrArr indexRowsE;
  ebs_FloatArrArr simRowsE;
};

class vcr_ClustererCache : public ebs_Object, public vcr_Callback {
 public:
  vcr_ClustererCache() {}
  vcr_ClustererCache(const vcr_ClustererCache& cacheA);
  explicit vcr_ClustererCache(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_ClustererCache() override {}

  // Accepts vcr_ClustererCache only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_ClustererCache.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Refuses an inconsistent table (parse error, nothing changed).
  esm_InStream& read(esm_InStream& inA) override;
  // Every field, the filters included, back to its default.
  void free() override;

  // Does nothing.
  void callback(int32 partA, int32 partsA) override;
  // Every field; the rows as deep copies.
  virtual vcr_ClustererCache& operator=(const vcr_ClustererCache& cacheA);
  // Every field but the filters back to its default.
  virtual void clear();
  // Offset 0, every row held and received.
  virtual bool complete() const;

  // All rows of the working set, lower neighbours only.
  void createEntireCache(float thrA, const vcr_CueInfoBase& baseA);
  void createEntireCache(vcr_ThreadPool& poolA, int32 threadsA, float thrA,
                         const vcr_CueInfoBase& baseA);
  // The rows of part partA of partsA (square-root split, so that parts
  // cost alike); a part outside 0 ... partsA - 1 raises ert_Error.
  void createPartialCache(float thrA, const vcr_CueInfoBase& baseA, int64 partA, int64 partsA);
  void createPartialCache(vcr_ThreadPool& poolA, int32 threadsA, float thrA,
                          const vcr_CueInfoBase& baseA, int64 partA, int64 partsA);
  // Computes rows rowOffsetA ... rowOffsetA + rowCountA - 1 into the held
  // rows; returns the number of pairs stored.
  int64 createRawCache(float thrA, const vcr_CueInfoBase& baseA, int32 rowOffsetA, int32 rowCountA);
  // Takes over the rows of a part of the same table (shared, not copied)
  // and clears the part; rows that do not fit this table raise ert_Error.
  void mergeFrom(vcr_ClustererCache& partA);
  // Appends to every row its upper neighbours; the table must be complete.
  void symmetrize();
  void reset() { clear(); }
  void resetCallback(float thrA, const vcr_CueInfoBase& baseA);

  bool skipBothClustered() const { return skipBothClusteredE; }
  void skipBothClustered(bool skipA) { skipBothClusteredE = skipA; }
  bool skipEqualClusterId() const { return skipEqualClusterIdE; }
  void skipEqualClusterId(bool skipA) { skipEqualClusterIdE = skipA; }
  bool skipUnequalClusterId() const { return skipUnequalClusterIdE; }
  void skipUnequalClusterId(bool skipA) { skipUnequalClusterIdE = skipA; }
  int32 rows() const { return rowsE; }
  int32 cachedOffset() const { return cachedOffsetE; }
  int32 cachedRows() const { return cachedRowsE; }
  int64 cachedValues() const { return cachedValuesE; }
  bool merging() const { return mergingE; }
  bool symmetric() const { return symmetricE; }
  // Data entry iA (held row cachedOffset() + iA), or null when not received.
  const vcr_IdxSimArr* dataRow(int32 iA) const;

 private:
  // Raises ert_Error (naming functionA) unless the pairs of a row that
  // stands for absolute row rowA are ascending and within the table.
  void checkRow(const vcr_IdxSimArr& pairsA, int32 rowA, const char* functionA) const;
  // Raises ert_Error unless the counts agree with the data and every row
  // passes checkRow.
  void checkConsistency(const char* functionA) const;
  vcr_IdxSimArr& row(int32 iA) { return static_cast<vcr_IdxSimArr&>(*dataE[iA].ptr()); }

  bool skipBothClusteredE = false;
  bool skipEqualClusterIdE = false;
  bool skipUnequalClusterIdE = false;
  int32 rowsE = 0;
  int32 cachedOffsetE = 0;
  int32 cachedRowsE = 0;
  int64 cachedValuesE = 0;
  bool mergingE = false;
  bool symmetricE = false;
  ebs_ObjectArr dataE;
};

// Whether the table's filters skip the pair of records aA and bA.
template <class Table>
bool vcr_skipPair(const Table& tableA, const vcr_CueInfo& aA, const vcr_CueInfo& bA) {
  return (tableA.skipEqualClusterId() && aA.idE == bA.idE) ||
         (tableA.skipUnequalClusterId() && aA.idE != bA.idE) ||
         (tableA.skipBothClustered() && aA.idE != -1 && bA.idE != -1);
}

#endif  // VISION_ZENDRIK_LEGACY_VCR_SIM_CACHE_H_
