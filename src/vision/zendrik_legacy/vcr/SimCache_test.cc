// Similarity tables: pairs, bounded buffers, the clusterer's cache and the
// distributed table in parts.
#include "vision/zendrik_legacy/vcr/SimCache.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcr/TestCues.h"

namespace vcr_sim_cache_test {

using testing::HasSubstr;

// vcr_testInit guards itself with a static flag, so running it for each suite registers the
// modules and the test library only once.
class VcrSimCacheTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcr_testInit(); }
};

vcr_IdxSim pair(int32 indexA, float simA) {
  vcr_IdxSim p;
  p.indexE = indexA;
  p.simE = simA;
  return p;
}

// The (index, similarity) pairs of an array.
std::vector<std::pair<int32, float>> pairsOf(const vcr_IdxSimArr& arrA) {
  std::vector<std::pair<int32, float>> pairs;
  for (int32 i = 0; i < arrA.size(); ++i) pairs.emplace_back(arrA[i].indexE, arrA[i].simE);
  return pairs;
}

// The pairs of row rA of the distributed table.
std::vector<std::pair<int32, float>> rowOf(const vcr_ClustererCache& tableA, int32 rA) {
  return pairsOf(*tableA.dataRow(rA));
}

// A working set of nA records over a table relator.
struct Working {
  // relatorE starts as an nA by nA table with 1 on the diagonal and 0 elsewhere; the cue of record
  // i holds the single value i, which the relator uses as its row and column.
  explicit Working(int32 nA) : setE(vcr_TestSet::indexed(nA)), relatorE(nA) {}
  vcr_CueInfoBase& build() {
    // The relator is attached before create, and build can run again after the set or relator
    // changes, rebuilding the same baseE in place.
    baseE.relator(&relatorE);
    baseE.create(setE.infosE, vcr_ALL_IDS);
    return baseE;
  }
  vcr_TestSet setE;
  emc_TableRelator relatorE;
  vcr_CueInfoBase baseE;
};

TEST_F(VcrSimCacheTest, BoundedBufferKeepsTheBestInAscendingOrder) {
  vcr_IdxSimArr buffer;
  // Keys are 3, 9 and 5; with room for 2 the 0.3 pair is pushed out once 0.5 arrives, and the
  // buffer stays ascending, smallest first.
  for (float s : {0.3f, 0.9f, 0.5f}) buffer.fillUpdateBuf(pair(static_cast<int32>(s * 10), s), 2);
  EXPECT_EQ(pairsOf(buffer), (std::vector<std::pair<int32, float>>{{5, 0.5f}, {9, 0.9f}}));
  // popBuf takes the last, largest entry, leaving only (5, 0.5).
  EXPECT_EQ(buffer.popBuf().simE, 0.9f);
  EXPECT_EQ(buffer.size(), 1);

  vcr_IdxSimArr b;
  // b holds (1, 0.1), (2, 0.2), (3, 0.3), (4, 0.4) in ascending order.
  for (int32 i = 1; i <= 4; ++i) b.fillUpdateBuf(pair(i, 0.1f * static_cast<float>(i)), 4);
  // Record 1 rises past two others; a pair not above the smallest is ignored.
  b.testUpdateIncreasedSimBuf(pair(1, 0.35f), 4);
  // Record 1 at 0.35 now sits between 3 (0.3) and 4 (0.4).
  EXPECT_EQ(b[0].indexE, 2);
  EXPECT_EQ(b[1].indexE, 3);
  EXPECT_EQ(b[2].indexE, 1);
  b.testUpdateIncreasedSimBuf(pair(7, 0.2f), 4);
  // 0.2 only equals the smallest entry, so 7 is not taken; firstIndexEqual returns the size, 4,
  // for an absent record.
  EXPECT_EQ(b.firstIndexEqual(7), 4);
  // Changes either way: down within the buffer, below it (removed), an
  // absent record above the smallest (offered).
  b.testUpdateChangedSimBuf(pair(4, 0.25f), 4);
  // Record 4 drops to 0.25: order 2, 4, 3, 1.
  EXPECT_EQ(b[1].indexE, 4);
  b.testUpdateChangedSimBuf(pair(1, 0.05f), 4);
  EXPECT_EQ(b.size(), 3);
  // Record 1 at 0.05 falls below the smallest entry (0.2) and is removed; absent, it is reported
  // at the new size 3.
  EXPECT_EQ(b.firstIndexEqual(1), 3);
  b.testUpdateChangedSimBuf(pair(8, 0.9f), 4);
  EXPECT_EQ(b.size(), 4);
  // With one free place, record 8 at 0.9 enters at the top end.
  EXPECT_EQ(b[3].indexE, 8);
  vcr_IdxSimArr empty;
  EXPECT_THAT(ebs_errorOf([&] { empty.popBuf(); }), HasSubstr("buffer is empty"));
}

TEST_F(VcrSimCacheTest, PairArraysHaveTheirRecord) {
  vcr_IdxSimArr arr;
  arr.add(pair(3, 0.5f));
  arr.add(pair(1, 0.25f));
  EXPECT_GE(arr.allocatedSize(), 2);
  // Text form: class name and version, then the size and each pair in stored order.
  EXPECT_EQ(ebs_textOf(arr), "vcr_IdxSimArr 1.00\n{\n\tsize = 2 ( 3, 0.5) ( 1, 0.25) \n}\n");
  // Binary form: the class's binary header, the count, then each index and float in order.
  EXPECT_EQ(ebs_recordOf(arr, esm_IO_BINARY), ebs_binaryHeader(0x431008) + ebs_rawBytes(int32(2)) +
                                                  ebs_rawBytes(int32(3)) + ebs_rawBytes(0.5f) +
                                                  ebs_rawBytes(int32(1)) + ebs_rawBytes(0.25f));
  ebs_expectRoundTrip(arr);
  vcr_IdxSimArr back;
  // The text reader also accepts pairs written without spaces.
  ebs_readText(back, "vcr_IdxSimArr 1.00 { size = 1 (7,0.125) }");
  EXPECT_EQ(pairsOf(back), (std::vector<std::pair<int32, float>>{{7, 0.125f}}));
}

// Four records: 0-1 0.9, 1-3 0.8, 2-3 0.6, and 0-2 exactly at the
// threshold 0.5.
void fourRecords(Working& wA) {
  // Every pair not set here keeps 0 from the relator's constructor.
  wA.relatorE.set(0, 1, 0.9f).set(1, 3, 0.8f).set(2, 3, 0.6f).set(0, 2, 0.5f);
}

TEST_F(VcrSimCacheTest, ClustererCacheHoldsLeadingRowsWithinItsBudget) {
  Working w(4);
  fourRecords(w);
  vcr_CueInfoBase& base = w.build();
  vcr_SimCache cache;
  // Before createCache a record is still fully similar to itself, and any other pair reads -1,
  // meaning not cached.
  EXPECT_EQ(cache.sim(5, 5), 1.0f);
  EXPECT_EQ(cache.sim(0, 1), -1.0f);
  cache.createCache(0.5f, base);
  EXPECT_EQ(cache.cachedRows(), 4);
  // Three pairs lie above 0.5 (0-1, 1-3, 2-3), each stored in both of its rows: 6 entries at 8
  // bytes each.
  EXPECT_EQ(cache.cachedBytes(), 8 * 6);
  EXPECT_EQ(cache.sim(1, 0), 0.9f);
  EXPECT_EQ(cache.sim(3, 1), 0.8f);
  // Pairs inside cached rows but not stored read 0, unlike the -1 of an uncached row.
  EXPECT_EQ(cache.sim(2, 0), 0.0f);  // at the threshold: not stored
  // Row 3's neighbours are listed by ascending index.
  EXPECT_EQ(cache.indexRow(3)[0], 1);
  EXPECT_EQ(cache.indexRow(3)[1], 2);

  vcr_SimCache limited;
  limited.maxCacheBytes(0);
  limited.createCache(0.5f, base);
  // With a zero budget the first row is still held.
  EXPECT_EQ(limited.cachedRows(), 1);
  EXPECT_EQ(limited.sim(0, 1), 0.9f);
  // Neither row 1 nor row 3 is cached, so the pair reads -1.
  EXPECT_EQ(limited.sim(1, 3), -1.0f);
  // A first row without neighbours costs nothing, so the second is held too.
  w.relatorE.set(0, 1, 0.0f);
  // Row 0 now has no stored neighbour, since 0-2 sits at the threshold.
  limited.createCache(0.5f, base);
  EXPECT_EQ(limited.cachedRows(), 2);
  EXPECT_EQ(limited.sim(1, 3), 0.8f);

  // Filters: only the pair inside cluster 7 is kept.
  w.setE.clusters({7, 7, 8, 0});
  w.relatorE.set(0, 1, 0.9f);
  vcr_CueInfoBase& clustered = w.build();
  vcr_SimCache inside;
  inside.skipUnequalClusterId(true);
  inside.createCache(0.5f, clustered);
  // One pair in two rows: 2 entries at 8 bytes each.
  EXPECT_EQ(inside.cachedBytes(), 16);
  EXPECT_EQ(inside.sim(0, 1), 0.9f);
  EXPECT_EQ(inside.sim(1, 3), 0.0f);

  // Copies take the settings, never the table.
  vcr_SimCache copy(limited);
  EXPECT_EQ(copy.maxCacheBytes(), 0);
  EXPECT_EQ(copy.cachedRows(), 0);
  inside.maxCacheBytes(1234);
  // Round trip preserves both settings.
  ebs_ObjectPtr read = ebs_expectRoundTrip(inside);
  EXPECT_TRUE(dynamic_cast<vcr_SimCache&>(*read).skipUnequalClusterId());
  EXPECT_EQ(dynamic_cast<vcr_SimCache&>(*read).maxCacheBytes(), 1234);
}

// A table relator over nA records whose similarities come from a fixed
// linear congruential sequence.
void scramble(Working& wA, int32 nA) {
  uint32 x = 12345u;
  for (int32 i = 0; i < nA; ++i) {
    for (int32 j = i + 1; j < nA; ++j) {
      x = x * 1103515245u + 12345u;
      // Each pair i < j takes the next state of the sequence; 16 bits above the lowest 8, over
      // 65536, give a value in [0, 1).
      wA.relatorE.set(i, j, static_cast<float>((x >> 8) & 0xFFFF) / 65536.0f);
    }
  }
}

TEST_F(VcrSimCacheTest, PartsOfEqualWorkMergeIntoTheWholeTable) {
  const int32 n = 100;
  Working w(n);
  scramble(w, n);
  vcr_CueInfoBase& base = w.build();
  vcr_ClustererCache merged;
  // Row i of a lower triangle has i candidates, so later parts hold fewer rows: 0-49 cover 1225
  // pairs, 50-69 1190, 70-85 1240 and 86-99 1295.
  const std::vector<std::pair<int32, int32>> ranges = {{0, 50}, {50, 70}, {70, 86}, {86, 100}};
  for (int32 part = 0; part < 4; ++part) {
    vcr_ClustererCache rows;
    rows.createPartialCache(0.75f, base, part, 4);
    EXPECT_EQ(rows.cachedOffset(), ranges[part].first);
    EXPECT_EQ(rows.cachedOffset() + rows.cachedRows(), ranges[part].second);
    // Each part reports the full record count, not its own row count.
    EXPECT_EQ(rows.rows(), n);
    merged.mergeFrom(rows);
    // mergeFrom empties the source part.
    EXPECT_EQ(rows.rows(), 0);
    // A cleared part adds nothing.
    merged.mergeFrom(rows);
  }
  EXPECT_TRUE(merged.merging());
  EXPECT_TRUE(merged.complete());
  // Parts hold lower-triangle rows; symmetrize gives each row its neighbours on both sides before
  // comparison.
  merged.symmetrize();

  vcr_ClustererCache whole;
  whole.createEntireCache(0.75f, base);
  whole.symmetrize();
  int64 stored = 0;
  for (int32 i = 0; i < n; ++i) {
    std::vector<std::pair<int32, float>> expected;
    for (int32 j = 0; j < n; ++j) {
      // Expected row: every other record strictly above 0.75, by ascending index.
      if (j != i && w.relatorE.tableE[i][j] > 0.75f)
        expected.emplace_back(j, w.relatorE.tableE[i][j]);
    }
    stored += static_cast<int64>(expected.size());
    EXPECT_EQ(rowOf(whole, i), expected) << i;
    EXPECT_EQ(rowOf(merged, i), expected) << i;
  }
  // cachedValues counts every stored entry of the symmetric rows.
  EXPECT_EQ(whole.cachedValues(), stored);
  EXPECT_EQ(merged.cachedValues(), stored);
  ebs_expectRoundTrip(merged);

  // A part that already holds rows keeps them in place while the others
  // arrive, in any order.
  vcr_ClustererCache held;
  // held starts with part 2's rows, and the remaining parts arrive out of order.
  held.createPartialCache(0.75f, base, 2, 4);
  for (int32 part : {3, 0, 1}) {
    vcr_ClustererCache rows;
    rows.createPartialCache(0.75f, base, part, 4);
    held.mergeFrom(rows);
  }
  ASSERT_TRUE(held.complete());
  held.symmetrize();
  for (int32 i = 0; i < n; ++i) EXPECT_EQ(rowOf(held, i), rowOf(whole, i)) << i;

  // A symmetrized table refuses to compute raw rows.
  EXPECT_THAT(ebs_errorOf([&] { whole.createRawCache(0.75f, base, 0, 1); }),
              HasSubstr("symmetricE == true"));
  vcr_ClustererCache part;
  // Part 1 of 4 holds rows 50-69.
  part.createPartialCache(0.75f, base, 1, 4);
  // Rows 90-109 run past the 100 records.
  EXPECT_THAT(ebs_errorOf([&] { part.createRawCache(0.75f, base, 90, 20); }),
              HasSubstr("row range outside source data range"));
  // Rows 40-59 start before the part's rows 50-69.
  EXPECT_THAT(ebs_errorOf([&] { part.createRawCache(0.75f, base, 40, 20); }),
              HasSubstr("row range outside target data range"));
  EXPECT_THAT(ebs_errorOf([&] { part.createPartialCache(0.75f, base, 4, 4); }),
              HasSubstr("partIndexA (4) >= partsA (4)"));
  // A single part is incomplete, so it cannot be symmetrized.
  EXPECT_THAT(ebs_errorOf([&] { part.symmetrize(); }), HasSubstr("cache is incomplete"));
}

TEST_F(VcrSimCacheTest, MergingRefusesPartsThatDoNotFit) {
  Working w(10);
  scramble(w, 10);
  vcr_CueInfoBase& base = w.build();
  vcr_ClustererCache target;
  vcr_ClustererCache empty;
  target.mergeFrom(empty);
  // Merging an empty table does not start a merge.
  EXPECT_FALSE(target.merging());

  vcr_ClustererCache first;
  first.createPartialCache(0.5f, base, 0, 2);
  target.mergeFrom(first);
  Working other(12);
  vcr_ClustererCache wrongSize;
  // Built over 12 records, unlike the target's 10.
  wrongSize.createPartialCache(0.5f, other.build(), 1, 2);
  EXPECT_THAT(ebs_errorOf([&] { target.mergeFrom(wrongSize); }),
              HasSubstr("Rows size mismatch (rowsE = 10, partialCacheA.rows() = 12)"));
  vcr_ClustererCache symmetric;
  symmetric.createEntireCache(0.5f, base);
  symmetric.symmetrize();
  const int64 valuesBefore = target.cachedValues();
  // The counts must differ, or the unchanged-count check below would prove nothing.
  ASSERT_NE(valuesBefore, symmetric.cachedValues());
  EXPECT_THAT(ebs_errorOf([&] { target.mergeFrom(symmetric); }),
              HasSubstr("symmetric and lower-triangle rows cannot be merged"));
  // The refused table leaves the target's count as it was.
  EXPECT_EQ(target.cachedValues(), valuesBefore);
  // A symmetric complete table merges into a fresh one as it is.
  vcr_ClustererCache fresh;
  const int64 symmetricValues = symmetric.cachedValues();
  fresh.mergeFrom(symmetric);
  EXPECT_TRUE(fresh.complete());
  EXPECT_TRUE(fresh.symmetric());
  EXPECT_EQ(fresh.cachedValues(), symmetricValues);
}

TEST_F(VcrSimCacheTest, ReadingRefusesTablesThatDoNotHoldTogether) {
  Working w(3);
  w.relatorE.set(0, 1, 0.9f).set(1, 2, 0.8f);
  vcr_ClustererCache table;
  // Rows list only lower indices: row 2 holds (1, 0.8) and row 1 holds (0, 0.9).
  table.createEntireCache(0.5f, w.build());
  const std::string text = ebs_textOf(table);
  // The key is padded, which the edits below must match exactly.
  EXPECT_THAT(text, HasSubstr("rows =                    3\n"));
  vcr_ClustererCache back;
  ebs_readText(back, text);
  EXPECT_EQ(rowOf(back, 2), (std::vector<std::pair<int32, float>>{{1, 0.8f}}));
  // Each edit breaks one rule: an index not below its row, a negative index, a cached-row count
  // that disagrees with the data, and a row count above the reader's limit.
  const std::vector<ebs_RecordEdit> edits = {
      {"( 1, 0.8)", "( 2, 0.8)", "row 2 lists index 2 out of order or out of range"},
      {"( 0, 0.9)", "( -1, 0.9)", "row 1 lists index -1 out of order or out of range"},
      {"cached rows =             3", "cached rows =             2",
       "row counts do not match the data"},
      {"rows =                    3", "rows =                    9999999",
       "rows (9999999) exceed the limit"},
  };
  for (const ebs_RecordEdit& edit : edits) {
    std::string bad = text;
    const size_t at = bad.find(edit.fromE);
    // Fails loudly if the text no longer contains the piece to edit, instead of testing an
    // unedited record.
    ASSERT_NE(at, std::string::npos) << edit.fromE << "\n" << text;
    bad.replace(at, edit.fromE.size(), edit.toE);
    vcr_ClustererCache refused;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(refused, bad); }), HasSubstr(edit.errorE));
    // A refused read leaves the table empty.
    EXPECT_EQ(refused.rows(), 0);
  }
  // Typed by hand: the keys in another order, rows as bare objects.
  const std::string head =
      "vcr_ClustererCache 1.00 { cached rows = 2 rows = 2 data = ebs_ObjectArr size = 2 ";
  // Keys in the other order are accepted; row 0 is empty and row 1 lists record 0.
  ebs_readText(back, head +
                         "vcr_IdxSimArr 1.00 { size = 0 } "
                         "vcr_IdxSimArr 1.00 { size = 1 ( 0, 0.5) } }");
  EXPECT_TRUE(back.complete());
  EXPECT_EQ(rowOf(back, 1), (std::vector<std::pair<int32, float>>{{0, 0.5f}}));
  // Any data entry that is not a row is refused by its position.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(back,
                             head + "vcr_ThreadPool 1.00 { } vcr_IdxSimArr 1.00 { size = 0 } }");
              }),
              HasSubstr("data entry 0 is not a vcr_IdxSimArr"));
}

}  // namespace vcr_sim_cache_test
