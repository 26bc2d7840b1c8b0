// Jobs, job results and the thread objects of the clustering module.
#include "vision/zendrik_legacy/vcr/Job.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcr/TestCues.h"

namespace vcr_job_test {

using testing::HasSubstr;

// Test fixture whose suite setup calls vcr_testInit once, before any test of the suite runs.
class VcrJobTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcr_testInit(); }
};

// A working set of the set's records over the relator.
struct JobSet {
  // The relator is passed by address into the working set, and every test declares it before the
  // JobSet, so it outlives the set.
  JobSet(const std::vector<std::vector<float>>& vectorsA, const evc_Relator& relatorA)
      : setE(vectorsA) {
    baseE.relator(&relatorA);
  }
  // Creates the working set from the test set's records with vcr_ALL_IDS and returns it, so a test
  // can pass the result straight to a job; the seeds test calls it again on each pass to create
  // the set anew.
  vcr_CueInfoBase& build() {
    baseE.create(setE.infosE, vcr_ALL_IDS);
    return baseE;
  }
  vcr_TestSet setE;
  vcr_CueInfoBase baseE;
};

// nA vectors ((64 - i) / 64, i / 64): neighbours are similar, and every
// value prints exactly in text, so that a job read from text computes the
// same similarities.
std::vector<std::vector<float>> fan(int32 nA) {
  // For nA = 3 this gives (1, 0), (63/64, 1/64) and (62/64, 2/64); multiples of 1/64 are exact in
  // float and in the text records.
  std::vector<std::vector<float>> vectors;
  for (int32 i = 0; i < nA; ++i) {
    vectors.push_back({static_cast<float>(64 - i) / 64.0f, static_cast<float>(i) / 64.0f});
  }
  return vectors;
}

// The rows of a table as (index, similarity) pairs.
std::vector<std::vector<std::pair<int32, float>>> rowsOf(const vcr_ClustererCache& tableA) {
  // Only the first cachedRows() rows are collected; comparing two results then compares every
  // index and similarity exactly, with no tolerance.
  std::vector<std::vector<std::pair<int32, float>>> rows;
  for (int32 i = 0; i < tableA.cachedRows(); ++i) {
    rows.emplace_back();
    const vcr_IdxSimArr& row = *tableA.dataRow(i);
    for (int32 k = 0; k < row.size(); ++k) rows.back().emplace_back(row[k].indexE, row[k].simE);
  }
  return rows;
}

// Cost is records squared over parts: 100 records give 10000, and part 1 of 4 gives 2500; a job
// without a working set reports -1.
TEST_F(VcrJobTest, JobsSplitIntoPartsOfEqualCost) {
  emc_DotRelator relator;
  JobSet set(fan(100), relator);
  vcr_ThreadPool pool;
  vcr_DistributedClustererJob job(0.5f, set.build(), "createClusters", pool, 0);
  EXPECT_EQ(job.cost(), 10000.0);
  EXPECT_EQ(vcr_DistributedClustererJob().cost(), -1.0);
  vcr_DistributedClustererJob part;
  job.createPartialJob(1, 4, part);
  EXPECT_EQ(part.cost(), 2500.0);
  EXPECT_EQ(part.jobPart(), 1);
  EXPECT_EQ(part.jobParts(), 4);
  EXPECT_EQ(part.jobId(), job.jobId());
  // Splitting part p of n into m sub-parts gives part p * m + s of n * m: part 1 of 4 split in two
  // gives parts 2 and 3 of 8.
  for (int64 sub : {0, 1}) {
    vcr_DistributedClustererJob subPart;
    part.createPartialJob(sub, 2, subPart);
    EXPECT_EQ(subPart.jobPart(), 2 + sub);
    EXPECT_EQ(subPart.jobParts(), 8);
  }
  vcr_DistributedClustererJobResult result;
  EXPECT_THAT(ebs_errorOf([&] { job.createPartialResult(2, 2, result); }),
              HasSubstr("ebs_JobResult& resultA ) const:\npartA '2' out of range [0, 1]"));
  EXPECT_THAT(ebs_errorOf([&] { job.createPartialResult(0, 0, result); }),
              HasSubstr("partsA '0' <= 0"));
  EXPECT_THAT(ebs_errorOf([&] { job.createPartialJob(-1, 4, part); }),
              HasSubstr("partA '-1' out of range [0, 3]"));
  // 2^40 parts are accepted once, but splitting again would need 2^80 parts, which is refused.
  vcr_DistributedClustererJob huge;
  job.createPartialJob(0, int64(1) << 40, huge);
  EXPECT_THAT(ebs_errorOf([&] { huge.createPartialJob(0, int64(1) << 40, part); }),
              HasSubstr("exceeds the int64 range"));
  // The failed calls above left part as it was after the split into 4.
  EXPECT_EQ(part.jobParts(), 4);

  // The job is created with an operation name createResult refuses; the result still takes the
  // job's id before the refusal, as the next check shows.
  vcr_DistributedClustererJob wrong(0.5f, set.baseE, "sortClusters", pool, 0);
  EXPECT_THAT(ebs_errorOf([&] { wrong.createResult(result); }),
              HasSubstr("invalid cluster function (sortClusters)"));
  EXPECT_EQ(result.jobId(), wrong.jobId());
}

TEST_F(VcrJobTest, JobIdsDigestTheTemplatesThresholdAndOperation) {
  emc_DotRelator relator;
  JobSet empty({}, relator);
  vcr_ThreadPool pool;
  vcr_DistributedClustererJob job(0.5f, empty.build(), "mergeClusters", pool, 0);
  // Worked out apart: the empty set's digest 1234, the threshold 0.5 as
  // 32768 / 65536, then the characters.
  uint32 h = 1234u * 1664525u + 32768u + 1013904223u;
  for (char c : std::string("mergeClusters")) {
    h = h * 1664525u + static_cast<uint32>(static_cast<int32>(c)) + 1013904223u;
  }
  EXPECT_EQ(job.jobId(), static_cast<int64>(h));

  JobSet set(fan(3), relator);
  vcr_CueInfoBase& base = set.build();
  const int64 id = vcr_DistributedClustererJob(0.5f, base, "mergeClusters", pool, 0).jobId();
  // The thread count does not enter the id; the threshold does, down to a step of 1/65536, and so
  // do the operation name and every record's repel id.
  EXPECT_EQ(vcr_DistributedClustererJob(0.5f, base, "mergeClusters", pool, 3).jobId(), id);
  EXPECT_NE(
      vcr_DistributedClustererJob(0.5f + 1.0f / 65536.0f, base, "mergeClusters", pool, 0).jobId(),
      id);
  EXPECT_NE(vcr_DistributedClustererJob(0.5f, base, "createClusters", pool, 0).jobId(), id);
  base[2].repelIdE = 0;
  EXPECT_NE(vcr_DistributedClustererJob(0.5f, base, "mergeClusters", pool, 0).jobId(), id);
}

TEST_F(VcrJobTest, PartialResultsMergeIntoTheWholeTable) {
  emc_DotRelator relator;
  JobSet set(fan(30), relator);
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.9f, set.build(), "createClusters", pool, 2);
  vcr_DistributedClustererJobResult whole;
  job.createResult(whole);
  EXPECT_TRUE(whole.complete());
  EXPECT_EQ(whole.functionName(), "createClusters");

  vcr_ClustererCache table;
  table.skipEqualClusterId(true);
  // The result is built on table itself, so the rows merged into total end up in table, which is
  // compared at the end.
  vcr_DistributedClustererJobResult total(table);
  // Part 0 is merged as a copy, and total, which has no job yet, takes its id and name. Parts 1
  // and 2 are migrated, which leaves each partial cleared: id 0, no name, no rows.
  for (int64 part = 0; part < 3; ++part) {
    vcr_DistributedClustererJob partJob;
    job.createPartialJob(part, 3, partJob);
    vcr_DistributedClustererJobResult partial;
    partJob.createResult(partial);
    EXPECT_EQ(partial.jobId(), job.jobId());
    if (part == 0) {
      partial.mergeTo(total);
      EXPECT_EQ(total.jobId(), job.jobId());
      EXPECT_EQ(total.functionName(), "createClusters");
      EXPECT_GT(partial.table().cachedRows(), 0);
    } else {
      partial.migrateTo(total);
      EXPECT_EQ(partial.jobId(), 0);
      EXPECT_EQ(partial.functionName(), "");
      EXPECT_EQ(partial.table().rows(), 0);
    }
  }
  EXPECT_TRUE(total.complete());
  EXPECT_EQ(rowsOf(table), rowsOf(whole.table()));

  vcr_DistributedClustererJobResult other;
  // Threshold 0.8 gives another id, so the merge is refused. Once the id matches, a differing
  // operation name is still refused.
  vcr_DistributedClustererJob(0.8f, set.baseE, "createClusters", pool, 0).createResult(other);
  EXPECT_THAT(ebs_errorOf([&] { other.mergeTo(total); }),
              HasSubstr("mergeTo( ebs_JobResult& resultA ) const:\njob ids differ ("));
  other.jobId(job.jobId());
  other.functionName("assignClusters");
  EXPECT_THAT(ebs_errorOf([&] { other.mergeTo(total); }),
              HasSubstr("function names differ (assignClusters vs. createClusters)"));
}

TEST_F(VcrJobTest, StreamedJobsKeepTheirIdAndComputeTheSameRows) {
  emc_DotRelator relator;
  JobSet set(fan(12), relator);
  // Cluster, repel and attract ids are set before build(), so they enter the working set, the id
  // digest and the text record.
  set.setE.clusters({0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .repels({0, 0, 0, 6, 6, 0, 0, 0, 0, 0, 0, 0})
      .attracts({0, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0, 0});
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.95f, set.build(), "assignClusters", pool, 0);
  vcr_DistributedClustererJobResult expected;
  job.createResult(expected);
  ebs_ObjectPtr read = ebs_expectRoundTrip(job, false);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vcr_DistributedClustererJob back;
    // Each read job owns its working set; the cue pointer check below shows its records point at
    // its own templates, not at the set's.
    ebs_readRecord(back, ebs_recordOf(job, type), type);
    EXPECT_EQ(back.jobId(), job.jobId());
    EXPECT_EQ(back.functionName(), "assignClusters");
    EXPECT_EQ(back.thr(), 0.95f);
    ASSERT_EQ(back.cueInfoBase().size(), 12);
    EXPECT_EQ(back.cueInfoBase()[1].repelIdE, 0);
    EXPECT_EQ(back.cueInfoBase()[2].repelIdE, -1);
    EXPECT_NE(back.cueInfoBase()[5].cuePtrE, set.baseE[5].cuePtrE);
    vcr_DistributedClustererJobResult result;
    back.createResult(result);
    EXPECT_EQ(result.jobId(), job.jobId());
    EXPECT_EQ(rowsOf(result.table()), rowsOf(expected.table()));
    // A copy owns its templates: it still computes once the original is gone.
    vcr_DistributedClustererJob copy(back);
    back.free();
    vcr_DistributedClustererJob().createPartialJob(0, 1, back);
    vcr_DistributedClustererJobResult fromCopy;
    copy.createResult(fromCopy);
    EXPECT_EQ(rowsOf(fromCopy.table()), rowsOf(expected.table()));
  }
  EXPECT_THAT(ebs_errorOf([] { vcr_DistributedClustererJob().cueInfoBase(); }),
              HasSubstr("cueInfoBaseRefE not defined"));
}

TEST_F(VcrJobTest, RelatorsThatNeedAParentRunOnceTheyHaveOne) {
  emc_ParentRelator relator;
  JobSet set(fan(5), relator);
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.9f, set.build(), "createClusters", pool, 0);
  vcr_DistributedClustererJob back;
  // The read job's relator has no parent yet, so computing fails. Once setPlugin supplies one (any
  // ebs_Object, here a pool), a part 0 of 1 split from it computes the same rows as the original.
  ebs_readRecord(back, ebs_recordOf(job, esm_IO_BINARY), esm_IO_BINARY);
  vcr_DistributedClustererJobResult result;
  EXPECT_THAT(ebs_errorOf([&] { back.createResult(result); }),
              HasSubstr("needs re-registration of a plugin"));
  vcr_ThreadPool plugin;
  back.setPlugin(&plugin);
  vcr_DistributedClustererJob part;
  back.createPartialJob(0, 1, part);
  EXPECT_NO_THROW(part.createResult(result));
  vcr_DistributedClustererJobResult expected;
  job.createResult(expected);
  EXPECT_EQ(rowsOf(result.table()), rowsOf(expected.table()));
}

TEST_F(VcrJobTest, ReadingRefusesJobsItCouldNotRun) {
  emc_DotRelator relator;
  JobSet set(fan(2), relator);
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.5f, set.build(), "createClusters", pool, 0);
  const std::string text = ebs_textOf(job);
  struct Edit {
    std::string from;
    std::string to;
    std::string error;
    bool last;
  };
  // The first record's template runs from "evc_FloatCue" up to the next object reference;
  // replacing it with NULL leaves record 0 without a cue.
  const size_t cue = text.find("evc_FloatCue");
  const size_t nextRef = text.find("ebs_ObjectRef", cue);
  ASSERT_NE(nextRef, std::string::npos);
  const std::string firstCue = text.substr(cue, nextRef - cue);
  // The "from" strings must match the writer's padding exactly; the ASSERT below prints the whole
  // text when one is not found. last picks the final occurrence, which belongs to the second
  // record.
  const std::vector<Edit> edits = {
      {firstCue, "NULL\n", "the template of record 0 is not an evc_Cue", false},
      {"emc_DotRelator 1.00", "vcr_ThreadPool 1.00 { }", "the relator is not an evc_Relator",
       false},
      {"job parts =     1", "job parts =     0", ":\njob parts 0 is below 1\n", false},
      {"job part =      0", "job part =      1", ":\njob part 1 is outside 0 .. 0\n", false},
      {"repel id =            -1", "repel id =            3",
       "incorrect repel id (3) at position 1", true},
  };
  for (const Edit& edit : edits) {
    std::string bad = text;
    const size_t at = edit.last ? bad.rfind(edit.from) : bad.find(edit.from);
    ASSERT_NE(at, std::string::npos) << edit.from << "\n" << text;
    bad.replace(at, edit.from.size(), edit.to);
    vcr_DistributedClustererJob refused;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(refused, bad); }), HasSubstr(edit.error));
    // A refused job works on nothing.
    EXPECT_EQ(refused.base(), nullptr);
    vcr_DistributedClustererJobResult result;
    EXPECT_THROW(refused.createResult(result), ert_Error);
  }
}

TEST_F(VcrJobTest, ResultsAndThreadsHaveTheirRecords) {
  emc_DotRelator relator;
  JobSet set(fan(4), relator);
  vcr_ThreadPool pool;
  vcr_DistributedClustererJobResult result;
  vcr_DistributedClustererJob(0.9f, set.build(), "mergeClusters", pool, 0).createResult(result);
  ebs_ObjectPtr read = ebs_expectRoundTrip(result);
  const auto& back = dynamic_cast<const vcr_DistributedClustererJobResult&>(*read);
  EXPECT_EQ(back.jobId(), result.jobId());
  EXPECT_EQ(rowsOf(back.table()), rowsOf(result.table()));
  // The read table keeps the filter flag as written for this mergeClusters result.
  EXPECT_TRUE(back.table().skipUnequalClusterId());

  vcr_Thread thread;
  thread.id(3);
  thread.poolSize(8);
  EXPECT_EQ(ebs_textOf(thread), "vcr_Thread 1.00\n{\n\tid =        3\n\tpool size = 8\n}\n");
  ebs_expectRoundTrip(thread);
  EXPECT_EQ(ebs_textOf(pool), "vcr_ThreadPool 1.00\n{\n}\n");
  // The pool writes no fields, so its binary record is the class header alone.
  EXPECT_EQ(ebs_recordOf(pool, esm_IO_BINARY), ebs_binaryHeader(0x431002));
  ebs_expectRoundTrip(pool);

  struct Counter : vcr_Callback {
    void callback(int32 partA, int32 partsA) override { calls.emplace_back(partA, partsA); }
    std::vector<std::pair<int32, int32>> calls;
  } counter;
  // Whatever thread count is asked for, the callback runs once as part 0 of 1.
  pool.run(counter, 8);
  EXPECT_EQ(counter.calls, (std::vector<std::pair<int32, int32>>{{0, 1}}));
}

// With VCR_JOB_SEED_DIR set, writes the seeds of the job fuzzer: two bytes
// that choose the part it computes, then a job and a result of library
// classes (evc_Relator over evc_FloatCue templates), in text and in binary.
TEST_F(VcrJobTest, WritesFuzzerSeedsOnRequest) {
  const char* dir = getenv("VCR_JOB_SEED_DIR");
  // Without the variable, or with it empty, the test is skipped and writes nothing.
  if (dir == nullptr || dir[0] == 0) GTEST_SKIP();
  evc_Relator relator;
  JobSet set(fan(6), relator);
  set.setE.clusters({0, 3, 3, 0, 0, 0}).repels({2, 0, 0, 2, 0, 0});
  vcr_ThreadPool pool;
  const char* names[] = {"createClusters", "assignClusters", "mergeClusters"};
  // k = 0, 1, 2 give thresholds 0.2, 0.4 and 0.6, thread counts 0 to 2, and parts 0, 1 and 0 of 2.
  // build() recreates the working set on each pass.
  for (int32 k = 0; k < 3; ++k) {
    const vcr_DistributedClustererJob job(0.2f * static_cast<float>(k + 1), set.build(), names[k],
                                          pool, k);
    vcr_DistributedClustererJob part;
    job.createPartialJob(k % 2, 2, part);
    vcr_DistributedClustererJobResult result;
    part.createResult(result);
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      // Opened in binary mode so the two leading bytes (k + 1, then k) and the binary records are
      // written unchanged; each file holds the two bytes, the part record, then its result record.
      std::ofstream(std::string(dir) + "/" + names[k] + (type == esm_IO_ASCII ? ".txt" : ".bin"),
                    std::ios::binary)
          << static_cast<char>(k + 1) << static_cast<char>(k) << ebs_recordOf(part, type)
          << ebs_recordOf(result, type);
    }
  }
}

}  // namespace vcr_job_test
