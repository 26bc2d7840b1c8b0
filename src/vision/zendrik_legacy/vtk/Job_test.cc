// Jobs, results and the processor of the toolkit: serialised forms, borrowed
// and owned jobs, partial results and their merging, and what the
// processor's callback makes of an override's result.
#include "vision/zendrik_legacy/vtk/Job.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcr/Job.h"
#include "vision/zendrik_legacy/vtk/ClusterTestObjects.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/ModelManager.h"
#include "vision/zendrik_legacy/vtk/Processor.h"

namespace vtk_job_test {
namespace {

using ::testing::HasSubstr;

class ToolkitJobTest : public testing::Test {
 protected:
  // Runs once before the first test of this suite.
  static void SetUpTestSuite() { eau_init(); }
};

std::string bytesOf(const unsigned char* bufferA, int sizeA) {
  // The size is passed explicitly, so NUL bytes inside a binary record are kept.
  return std::string(reinterpret_cast<const char*>(bufferA), static_cast<size_t>(sizeA));
}

// The binary record of a reference holding the object: the reference's
// class header, the held flag and the object's record.
std::string binaryRefOf(const ebs_Object& objectA) {
  // The two-byte literal needs its length, because a plain string literal would end at its first
  // NUL.
  return std::string("\0\3", 2) + ebs_rawBytes<uint32>(0x17) + std::string(1, '\1') +
         ebs_recordOf(objectA, esm_IO_BINARY);
}

const eau_SumResult& sumOf(const vtk_Result& resultA) {
  // A dynamic_cast on a reference throws std::bad_cast when the result is not an eau_SumResult.
  return dynamic_cast<const eau_SumResult&>(resultA.jobResult());
}

TEST_F(ToolkitJobTest, AnEmptyJobHandleHasNoJob) {
  vtk_Job empty;
  EXPECT_EQ(empty.cost(), -1.0);
  EXPECT_EQ(vtk_errorOf([&] { empty.job(); }),
            "vtk_Error const ebs_Job& vtk_Job::job() const:\nJob not defined "
            "or invalid.\n");
  // Even when it only measures, write fails with job()'s text, because it asks for the job before
  // writing.
  EXPECT_EQ(vtk_errorOf([&] { empty.write(nullptr); }),
            "vtk_Error const ebs_Job& vtk_Job::job() const:\nJob not defined "
            "or invalid.\n");
  vtk_Result result;
  EXPECT_EQ(vtk_errorOf([&] { empty.createPartialResult(0, 1, &result); }),
            "vtk_Error void vtk_Job::createPartialResult( vtk_int64 partA, "
            "vtk_int64 partsA, "
            "vtk_Result* resultPtrA ) const:\nThis job is empty.\n");
  // The refusal comes before the result is touched, so the target handle stays empty.
  EXPECT_TRUE(result.ref()->empty());
  empty.setPlugin(nullptr);
  EXPECT_EQ(empty.cost(), -1.0);
}

TEST_F(ToolkitJobTest, AJobIsWrittenAsItsOwnBinaryRecordAndReadBack) {
  const eau_SumJob job(7, 10);
  const vtk_Job borrowed(&job);
  // A borrowed job is used in place: job() returns the caller's own object.
  EXPECT_EQ(&borrowed.job(), &job);
  EXPECT_EQ(borrowed.cost(), 10.0);

  // The job object itself, typed by hand: no reference around it.
  const std::string expected =
      ebs_binaryHeader(0x1A001) + ebs_rawBytes<int64>(7) + ebs_rawBytes<int64>(10);
  // A null pointer only measures; the size must equal the hand-built record's size.
  EXPECT_EQ(borrowed.write(nullptr), static_cast<int>(expected.size()));
  unsigned char* buffer = nullptr;
  ASSERT_EQ(borrowed.write(&buffer), static_cast<int>(expected.size()));
  EXPECT_EQ(bytesOf(buffer, static_cast<int>(expected.size())), expected);

  // The same job is read once from its binary record and once from its text record.
  for (const std::string& bytes : {expected, ebs_recordOf(job, esm_IO_ASCII)}) {
    vtk_Job owned;
    EXPECT_EQ(vtk_errorOf([&] { owned.read(bytes.data(), static_cast<vtk_int64>(bytes.size())); }),
              "no error");
    const auto& read = dynamic_cast<const eau_SumJob&>(owned.job());
    EXPECT_EQ(read.idE, 7);
    EXPECT_EQ(read.countE, 10);
    // An owned job lives in the handle's reference.
    EXPECT_EQ(owned.ref()->ptr(), &owned.job());
  }
  vtk_free(buffer);
}

TEST_F(ToolkitJobTest, ARefusedReadLeavesNoJob) {
  const eau_SumJob job(7, 10);
  const std::string jobBytes = ebs_recordOf(job, esm_IO_BINARY);
  const std::string relatorBytes = ebs_recordOf(eai_WordRelator(), esm_IO_BINARY);
  const std::string nullRef = "ebs_ObjectRef to NULL ";
  const std::string signature =
      "vtk_Error void vtk_Job::read( const void* "
      "bufferPtrA, vtk_int64 bufferSizeA ):\n";
  // The three refusals are an object of another class, a reference to nothing, and a binary record
  // cut 3 bytes short, which fails inside the reader.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {relatorBytes, signature + "Invalid object (eai_WordRelator)\n"},
      {nullRef, signature + "Invalid object\n"},
      {jobBytes.substr(0, jobBytes.size() - 3), signature + "ert_Error"},
  };
  for (const auto& refused : cases) {
    // A borrowing handle and an owning one.
    vtk_Job borrowing(&job);
    vtk_Job owning;
    owning.read(jobBytes.data(), static_cast<vtk_int64>(jobBytes.size()));
    for (vtk_Job* handle : {&borrowing, &owning}) {
      EXPECT_THAT(vtk_errorOf([&] {
                    handle->read(refused.bytes.data(),
                                 static_cast<vtk_int64>(refused.bytes.size()));
                  }),
                  ::testing::StartsWith(refused.message));
      // Whatever the handle held before, borrowed or owned, the refusal leaves no job and an empty
      // reference.
      EXPECT_EQ(handle->cost(), -1.0);
      EXPECT_THAT(vtk_errorOf([&] { handle->job(); }), HasSubstr("Job not defined or invalid."));
      EXPECT_TRUE(handle->ref()->empty());
    }
  }
  vtk_Job handle;
  EXPECT_THAT(vtk_errorOf([&] { handle.read(nullptr, 4); }), HasSubstr("blockA is NULL"));
}

TEST_F(ToolkitJobTest, ABorrowingHandleIgnoresPluginsAndItsCopiesOwnTheirJob) {
  eau_SumJob job(7, 10);
  vtk_Job borrowed(&job);
  eai_WordRelator plugin;
  borrowed.setPlugin(&plugin);
  // The borrowing handle left the caller's job without a plugin.
  EXPECT_EQ(job.pluginE, nullptr);

  vtk_Job copy(borrowed);
  EXPECT_NE(&copy.job(), &job);
  EXPECT_EQ(copy.ref()->ptr(), &copy.job());
  EXPECT_EQ(dynamic_cast<const eau_SumJob&>(copy.job()).countE, 10);
  copy.setPlugin(&plugin);
  // The copy owns a clone, so the plugin reaches the clone only, and the original still has none.
  EXPECT_EQ(dynamic_cast<const eau_SumJob&>(copy.job()).pluginE, &plugin);
  EXPECT_EQ(job.pluginE, nullptr);

  vtk_Job second;
  second = copy;
  EXPECT_NE(&second.job(), &copy.job());
  // Assigning an empty handle empties this one.
  second = vtk_Job();
  EXPECT_EQ(second.cost(), -1.0);
}

TEST_F(ToolkitJobTest, PartialResultsMergeIntoTheWhole) {
  const eau_SumJob job(7, 10);
  const vtk_Job handle(&job);
  vtk_Result whole;
  handle.createPartialResult(0, 1, &whole);
  EXPECT_STREQ(whole.jobResult().pid().name(), "eau_SumResult");
  // The sum over the whole job is 55, that is 1 through 10.
  EXPECT_EQ(sumOf(whole).sumE, 55);
  EXPECT_TRUE(whole.complete());
  EXPECT_EQ(whole.jobId(), 7);

  // Parts 0, 1 and 2 of 3: 3+6+9, 1+4+7+10, 2+5+8.
  vtk_Result parts[3];
  for (int part = 0; part < 3; ++part) handle.createPartialResult(part, 3, &parts[part]);
  // parts[2] sums to 15 and is not complete on its own.
  EXPECT_EQ(sumOf(parts[0]).sumE, 18);
  EXPECT_EQ(sumOf(parts[1]).sumE, 22);
  EXPECT_FALSE(parts[2].complete());
  vtk_Result merged;
  parts[0].mergeTo(&merged);
  parts[1].mergeTo(&merged);
  EXPECT_FALSE(merged.complete());
  // Migration completes the merged result. Afterwards parts[2] still holds an object, but an
  // emptied one, whose job id reads 0.
  parts[2].migrateTo(&merged);
  EXPECT_TRUE(merged.complete());
  EXPECT_EQ(sumOf(merged).sumE, 55);
  // mergeTo leaves its source unchanged.
  EXPECT_EQ(sumOf(parts[0]).sumE, 18);
  EXPECT_EQ(parts[2].jobId(), 0);
  EXPECT_FALSE(parts[2].ref()->empty());
  // Into itself, a migration keeps the content.
  merged.migrateTo(&merged);
  EXPECT_EQ(sumOf(merged).sumE, 55);

  const std::string signature =
      "vtk_Error void vtk_Job::createPartialResult( "
      "vtk_int64 partA, vtk_int64 partsA, "
      "vtk_Result* resultPtrA ) const:\n";
  EXPECT_EQ(vtk_errorOf([&] { handle.createPartialResult(0, 1, nullptr); }),
            signature + "resultPtrA == NULL\n");
  // Part 3 of 3 is out of range; the job's own error is wrapped after the signature.
  EXPECT_EQ(vtk_errorOf([&] { handle.createPartialResult(3, 3, &merged); }),
            signature + "ert_Error eau_SumJob: bad part");
  vtk_Result empty;
  EXPECT_EQ(vtk_errorOf([&] { empty.mergeTo(&merged); }),
            "vtk_Error void vtk_Result::mergeTo( vtk_Result* resultPtrA ) "
            "const:\nThis result is "
            "empty.\n");
  EXPECT_EQ(vtk_errorOf([&] { merged.migrateTo(nullptr); }),
            "vtk_Error void vtk_Result::migrateTo( vtk_Result* resultPtrA "
            "):\nresultPtrA == NULL\n");
  // A result of the other job's class cannot take the sum.
  vcr_DistributedClustererJobResult foreign;
  vtk_Result other(&foreign);
  // The target already holds a result of another class, so prepareTarget creates nothing and
  // eau_SumResult::mergeTo refuses it.
  EXPECT_THAT(vtk_errorOf([&] { merged.mergeTo(&other); }),
              HasSubstr("mergeTo( vtk_Result* resultPtrA ) const:\nert_Error "
                        "eau_SumResult::mergeTo"));
  EXPECT_THAT(vtk_errorOf([&] { handle.createPartialResult(0, 1, &other); }),
              HasSubstr("not a sum result"));
}

TEST_F(ToolkitJobTest, AResultSharesWhatItIsGivenAndCopiesClone) {
  eau_SumResult shared;
  {
    vtk_Result handle(&shared);
    EXPECT_EQ(&handle.jobResult(), &shared);
    // The object starts with one count on the stack; sharing it through the handle adds one.
    EXPECT_EQ(shared.refCounter(), 2);
    vtk_Result copy(handle);
    EXPECT_NE(&copy.jobResult(), &shared);
    // clear empties the shared object itself, not only this handle's view of it.
    handle.clear();
  }
  // Both handles are gone: the copy held a clone, and the sharing handle gave back its count.
  EXPECT_EQ(shared.refCounter(), 1);
  EXPECT_TRUE(vtk_Result(nullptr).ref()->empty());
  vtk_Result empty;
  empty.clear();
  EXPECT_TRUE(empty.ref()->empty());
  EXPECT_EQ(empty.jobId(), 0);
  EXPECT_FALSE(empty.complete());
  EXPECT_EQ(vtk_errorOf([&] { empty.jobResult(); }),
            "vtk_Error ebs_JobResult& vtk_Result::jobResult():\nResult not "
            "defined or invalid.\n");
}

TEST_F(ToolkitJobTest, ResultsGoToBlocksAndComeBack) {
  eau_SumResult sum;
  sum.idE = 3;
  sum.countE = 2;
  sum.sumE = 3;
  sum.valuesE = 2;
  const vtk_Result result(&sum);
  const std::string expected = binaryRefOf(sum);
  // The cast picks the allocating overload with a null pointer, which only measures.
  EXPECT_EQ(result.write(static_cast<unsigned char**>(nullptr)), static_cast<int>(expected.size()));
  unsigned char* allocated = nullptr;
  ASSERT_EQ(result.write(&allocated), static_cast<int>(expected.size()));
  EXPECT_EQ(bytesOf(allocated, static_cast<int>(expected.size())), expected);
  vtk_free(allocated);

  std::string block(expected.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(&block[0]);
  EXPECT_EQ(result.write(bytes, static_cast<vtk_int64>(block.size())),
            static_cast<vtk_int64>(expected.size()));
  EXPECT_EQ(block, expected);
  // One byte short is enough for the caller's block to be refused with esm_BoundsError.
  EXPECT_THAT(vtk_errorOf([&] { result.write(bytes, static_cast<vtk_int64>(block.size()) - 1); }),
              HasSubstr("vtk_int64 vtk_Result::write( unsigned char* bufferPtrA, vtk_int64 "
                        "bufferSizeA ) const:\nesm_BoundsError"));

  vtk_Result back;
  back.read(block.data(), static_cast<vtk_int64>(block.size()));
  EXPECT_TRUE(back.complete());
  EXPECT_EQ(back.jobId(), 3);
  // An empty handle writes the empty mark and reads back as empty.
  const vtk_Result empty;
  unsigned char emptyBlock[16];
  // An empty handle still writes a record, the empty mark, and emptySize is the number of bytes
  // that mark used.
  const vtk_int64 emptySize = empty.write(emptyBlock, sizeof(emptyBlock));
  back.read(emptyBlock, emptySize);
  EXPECT_TRUE(back.ref()->empty());

  const std::string job = ebs_recordOf(eau_SumJob(1, 2), esm_IO_BINARY);
  // The handle is filled again first, so the test shows that a refusal empties a handle that held
  // a result.
  back.read(block.data(), static_cast<vtk_int64>(block.size()));
  EXPECT_EQ(vtk_errorOf([&] { back.read(job.data(), static_cast<vtk_int64>(job.size())); }),
            "vtk_Error void vtk_Result::read( const void* bufferPtrA, "
            "vtk_int64 bufferSizeA ):\n"
            "Invalid object (eau_SumJob)\n");
  EXPECT_TRUE(back.ref()->empty());
}

TEST_F(ToolkitJobTest, ResultFilesAreTextReferences) {
  char name[] = "/tmp/vtk_result_XXXXXX";
  // mkstemp creates a unique file and opens it; the descriptor is closed because write and read
  // open the file again by name.
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  eau_SumResult sum;
  sum.idE = 9;
  vtk_Result(&sum).write(name);
  std::stringstream text;
  text << std::ifstream(name).rdbuf();
  // rfind(..., 0) == 0 tests that the text starts with the reference header.
  EXPECT_EQ(text.str().rfind("ebs_ObjectRef to eau_SumResult", 0), 0u) << text.str();
  vtk_Result back;
  back.read(name);
  EXPECT_EQ(back.jobId(), 9);

  // A file holding an empty reference reads as an empty result.
  std::ofstream(name) << "ebs_ObjectRef to NULL\n";
  back.read(name);
  EXPECT_TRUE(back.ref()->empty());
  EXPECT_EQ(back.jobId(), 0);
  EXPECT_FALSE(back.complete());

  std::ofstream(name) << ebs_textOf(eau_SumJob(1, 2));
  EXPECT_EQ(vtk_errorOf([&] { back.read(name); }),
            std::string("vtk_Error void vtk_Result::read( const char* fileA "
                        "):\nInvalid object "
                        "(eau_SumJob) in file '") +
                name + "'\n");
  remove(name);
  // Once the file is removed, the read fails, and the message still starts with the signature.
  EXPECT_THAT(vtk_errorOf([&] { back.read(name); }),
              ::testing::StartsWith("vtk_Error void vtk_Result::read( const char* fileA ):\n"));
}

// A processor whose process() does what the test chooses.
class ChosenProcessor : public vtk_Processor {
 public:
  enum Choice { DEFAULT, FROM_ELSEWHERE, EMPTIED, FOREIGN, DECLINED };
  explicit ChosenProcessor(Choice choiceA) : choiceE(choiceA) {}
  bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const override {
    // Counts the calls, so a test can see which processor object its plug reached.
    ++callsE;
    switch (choiceE) {
      case FROM_ELSEWHERE: {
        // The job written out, computed elsewhere and its result read back.
        unsigned char* bytes = nullptr;
        // The job goes out as an allocated binary block, is read back into an owning handle and
        // computed there, as another machine would do it.
        const int size = jobA.write(&bytes);
        vtk_Job remote;
        remote.read(bytes, size);
        vtk_free(bytes);
        vtk_Result computed;
        remote.createPartialResult(0, 1, &computed);
        *resultPtrA = computed;
        return true;
      }
      case EMPTIED:
        // Freeing the reference hands back an empty result; the cases below show that this clears
        // the framework's result, so a sum of 100 becomes 0.
        resultPtrA->ref()->free();
        return true;
      case FOREIGN: {
        vcr_DistributedClustererJobResult foreign;
        *resultPtrA = vtk_Result(&foreign);
        return true;
      }
      case DECLINED:
        // Returning false leaves the framework's result as it was, so the sum stays at 100.
        return false;
      default:
        return vtk_Processor::process(jobA, resultPtrA);
    }
  }
  Choice choiceE;
  // Mutable because process is const.
  mutable int callsE = 0;
};

TEST_F(ToolkitJobTest, TheCallbackBringsTheOverridesResultIntoTheFrameworks) {
  const eau_SumJob job(7, 10);
  const struct {
    ChosenProcessor::Choice choice;
    int64 initial;
    bool ok;
    int64 sum;
  } cases[] = {
      {ChosenProcessor::DEFAULT, 0, true, 55},
      {ChosenProcessor::FROM_ELSEWHERE, 0, true, 55},
      {ChosenProcessor::EMPTIED, 100, true, 0},
      {ChosenProcessor::DECLINED, 100, false, 100},
  };
  for (const auto& chosen : cases) {
    ChosenProcessor processor(chosen.choice);
    // The plug is the framework-side processor; calling its process runs the callback, which calls
    // this object's override.
    auto& plug = dynamic_cast<ebs_Processor&>(*processor.plug());
    eau_SumResult framework;
    framework.sumE = chosen.initial;
    EXPECT_EQ(plug.process(job, framework), chosen.ok);
    EXPECT_EQ(framework.sumE, chosen.sum) << chosen.choice;
    // After the callback the framework's result has one count again, so the handles used inside
    // kept no share of it.
    EXPECT_EQ(framework.refCounter(), 1);
  }

  ChosenProcessor foreign(ChosenProcessor::FOREIGN);
  eau_SumResult framework;
  EXPECT_EQ(
      ebs_errorOf([&] { dynamic_cast<ebs_Processor&>(*foreign.plug()).process(job, framework); }),
      "ert_Error bool vtk_processorProcessCallback( void* parentA, const "
      "ebs_Job& jobA, "
      "ebs_JobResult* resultPtrA ):\nResult class id mismatch "
      "(vcr_DistributedClustererJobResult "
      "(returned) vs. eau_SumResult (expected))\n");
  // A null result pointer is refused before any processor is called.
  EXPECT_THAT(ebs_errorOf([&] { vtk_processorProcessCallback(&foreign, job, nullptr); }),
              HasSubstr("resultPtrA == NULL"));
}

TEST_F(ToolkitJobTest, EachProcessorStaysConnectedToItself) {
  ChosenProcessor first(ChosenProcessor::DEFAULT);
  ChosenProcessor second(first);
  // Copy construction and assignment must not take the other processor's plug, so each object
  // keeps its own.
  second = first;
  EXPECT_NE(first.plug(), second.plug());
  const eau_SumJob job(7, 4);
  eau_SumResult framework;
  dynamic_cast<ebs_Processor&>(*second.plug()).process(job, framework);
  EXPECT_EQ(second.callsE, 1);
  EXPECT_EQ(first.callsE, 0);
  // Only the second processor was called; the sum 1+2+3+4 is 10 for a count of 4.
  EXPECT_EQ(framework.sumE, 10);
}

// With VTK_HANDLES_SEED_DIR set, writes the seeds of the toolkit handle
// fuzzer: a byte that chooses the handle (0 job, 1 result, 2 model, 3
// manager), then the block, in text and in binary. Jobs and results are the
// clustering module's over library cues and relator, so that the fuzzer
// needs no test classes.
TEST_F(ToolkitJobTest, WritesFuzzerSeedsOnRequest) {
  const char* dir = getenv("VTK_HANDLES_SEED_DIR");
  // The seeds are written only when the variable names a directory; otherwise the test is skipped.
  if (dir == nullptr || dir[0] == 0) GTEST_SKIP();
  const auto put = [&](const std::string& nameA, char handleA, const std::string& blockA) {
    // Binary mode keeps the block's bytes unchanged; the handle byte comes first, then the block.
    std::ofstream(std::string(dir) + "/" + nameA, std::ios::binary) << handleA << blockA;
  };
  evc_Relator relator;
  ebs_ObjectArr cues;
  for (int i = 0; i < 5; ++i) {
    evc_FloatCue cue;
    cue.vector().size(2, false);
    // Cue i gets the values (8-i)/8 and i/8; for example i=1 gives 0.875 and 0.125.
    cue.vector()[0] = static_cast<float>(8 - i) / 8.0f;
    cue.vector()[1] = static_cast<float>(i) / 8.0f;
    cues.add() = cue;
  }
  evc_CueInfoArr infos;
  infos.size(cues.size(), false);
  // The infos point at the cues in the array, so `cues` must outlive `base`.
  for (int32 i = 0; i < cues.size(); ++i) infos[i].cuePtr(&cues.object(i));
  infos[1].inRepelId(4);
  infos[3].inRepelId(4);
  vcr_CueInfoBase base;
  base.relator(&relator);
  base.create(infos, vcr_ALL_IDS);
  vcr_ThreadPool pool;
  const vcr_DistributedClustererJob job(0.5f, base, "createClusters", pool, 0);
  vcr_DistributedClustererJob part;
  // The seed uses part 1 of 2 of the job, and a result created for that part.
  job.createPartialJob(1, 2, part);
  vcr_DistributedClustererJobResult result;
  part.createResult(result);
  put("job.bin", 0, ebs_recordOf(part, esm_IO_BINARY));
  put("job.txt", 0, ebs_recordOf(part, esm_IO_ASCII));
  put("result.bin", 1, binaryRefOf(result));
  put("result.txt", 1, ebs_textOf(ebs_ObjectRef(result)));

  std::string record = eau_managerRecord(esm_IO_ASCII);
  vtk_ModelManager manager;
  // The manager reads its record in text form before it can accept templates.
  manager.read(record.data(), static_cast<unsigned int>(record.size()));
  vtk_Model model;
  std::vector<std::vector<uint32>> templates;
  for (uint32 value : {5u, 9u, 30u}) {
    // Template sizes are 8 + value % 4: 5 and 9 give 9, 30 gives 10. Each template must be
    // accepted into the model.
    templates.push_back(eai_template(8 + static_cast<int32>(value % 4), value));
    ASSERT_NE(manager.accept(templates.back().data(), model), nullptr);
  }
  unsigned char* bytes = nullptr;
  const int size = model.write(&bytes);
  put("model.bin", 2, bytesOf(bytes, size));
  vtk_free(bytes);
  const std::string file = std::string(dir) + "/model.txt.tmp";
  // The text form can only be written to a file, so it goes to a temporary file that is read back
  // and removed.
  model.write(file.c_str());
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  remove(file.c_str());
  put("model.txt", 2, text.str());

  vmm_WgtModelManager plain;
  plain.setRelator(vcv_SdkCueRelator(relator));
  // A manager built only with a relator is written as the manager seeds in both forms.
  put("manager.bin", 3, ebs_recordOf(plain, esm_IO_BINARY));
  put("manager.txt", 3, ebs_recordOf(plain, esm_IO_ASCII));
}

}  // namespace
}  // namespace vtk_job_test
