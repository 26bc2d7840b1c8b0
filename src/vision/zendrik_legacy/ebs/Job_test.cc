// Commands, data carriers, jobs and processors, and the older object syntax.
#include "vision/zendrik_legacy/ebs/Job.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Command.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace job_test {
namespace {

using ::testing::ElementsAre;

class JobTest : public testing::Test {
 protected:
  // The class table is set up once for the whole suite, before any class id or stream lookup.
  static void SetUpTestSuite() { ebs_init(); }
};

// The command is taken by value, so advancing it does not move the caller's cursor. field(1) is
// the field at the cursor, so stepping with next until it fails collects every field.
std::vector<std::string> fieldsOf(ebs_Command commandA) {
  std::vector<std::string> result;
  // The do-while would push one empty field for a command without fields, so the empty case
  // returns first.
  if (commandA.fields() == 0) return result;
  do {
    result.push_back(commandA.field(1).cStr());
  } while (commandA.next());
  return result;
}

TEST_F(JobTest, CommandFields) {
  ebs_Command command(ebs_String("  set  x=3 # c"));
  // The cursor is the character offset of the current field: 'set' starts at 2, after the two
  // leading spaces. The comment after '#' is not a field, and field(2) is counted from the cursor.
  EXPECT_EQ(command.cursor(), 2);
  EXPECT_EQ(command.fields(), 4);
  EXPECT_EQ(command.field(2), "x");
  EXPECT_EQ(command.field(9), "");
  EXPECT_THAT(fieldsOf(command), ElementsAre("set", "x", "=", "3"));
  struct Case {
    const char* text;
    std::vector<std::string> fields;
  };
  // Operator characters run together ('=-'), a number glued to letters stays one field, quotes
  // keep their spaces and their quote marks, an unclosed quote runs to the end, and ';' stands
  // alone.
  const Case cases[] = {
      {"x=-1", {"x", "=-", "1"}},
      {"3.14x", {"3.14x"}},
      {"(a)", {"(", "a", ")"}},
      {"say \"a b\" \"open", {"say", "\"a b\"", "\"open"}},
      {"a_b`c{d}|e~f ;g", {"a_b`c{d}|e~f", ";", "g"}},
      {"", {}},
      {"# only a comment", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldsOf(ebs_Command(ebs_String(c.text))), c.fields) << c.text;
  }
  ebs_Command counter(ebs_String("a b c"));
  // Post-increment yields the current field 'a' and then advances to 'b'; pre-increment advances
  // to 'c' first and yields that.
  EXPECT_EQ(counter++, "a");
  EXPECT_EQ(++counter, "c");
  EXPECT_TRUE(counter == "c");
  EXPECT_FALSE(counter.next());
  // These cases separate the characters that count as control characters from those that do not,
  // including the punctuation that can appear inside a word field.
  EXPECT_TRUE(counter.control('!') && counter.control('/') && counter.control('@') &&
              counter.control('^'));
  EXPECT_FALSE(counter.control('_') || counter.control('`') || counter.control('{') ||
               counter.control('~') || counter.control('a'));
}

TEST_F(JobTest, CommandStreamForms) {
  ebs_Command command(ebs_String("go to 3"));
  command.next();
  // After one next the cursor sits on 'to', at offset 3 of 'go to 3'.
  EXPECT_EQ(ebs_textOf(command), "string = go to 3\nindex =  3\n");
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    command.write(out);
    esm_InMemStream in(out.memPtr(), out.size(), type);
    ebs_Command back;
    back.read(in);
    EXPECT_TRUE(back == command);
  }
  // A cursor outside the text is refused.
  ebs_Command bad;
  // Index 3 lies outside the two-character text 'ab', so the read throws and leaves the cursor of
  // the target at 0.
  EXPECT_THROW(ebs_readText(bad, "string = ab\nindex = 3\n"), ert_Error);
  EXPECT_EQ(bad.cursor(), 0);
}

TEST_F(JobTest, DataCarrierStatus) {
  ebs_DataCarrier carrier;
  // A fresh carrier stores 0, so the ready bit is clear and status() adds bit 30.
  EXPECT_EQ(carrier.status().bits(), 0x40000000u);
  EXPECT_FALSE(static_cast<bool>(carrier));
  carrier.status(ebs_BitField(0x80000005u));
  EXPECT_EQ(carrier.status().bits(), 0x80000005u);
  EXPECT_TRUE(static_cast<bool>(carrier));
  EXPECT_EQ(ebs_textOf(carrier), "ebs_DataCarrier status = 0X80000005\n");
  ebs_DataCarrier back;
  ebs_readText(back, "ebs_DataCarrier status = 0X80000005\n");
  EXPECT_EQ(back.status().bits(), 0x80000005u);
  EXPECT_EQ(ebs_errorOf([&] { ebs_DataCarrier copy(carrier); }),
            "ert_Error ebs_DataCarrier::ebs_DataCarrier( const ebs_DataCarrier& )  : should not be "
            "called expicitely");
  // An integer object fails the carrier's class check, so the assignment raises an error instead
  // of copying.
  EXPECT_THROW(back = static_cast<const ebs_Object&>(ebs_IntObj(1)), ert_Error);
}

// A job of the test's own: the sum of a range, in parts.
ebs_ClassId etj_classIdArrG[] = {
    ebs_ClassId(0x6000, "etj_NoClass", "etj_NoClass"),
    ebs_ClassId(0x6001, "etj_Sum", "ebs_Job"),
    ebs_ClassId(0x6002, "etj_Total", "ebs_JobResult"),
};

// mergeTo adds this total into the target, which the cast takes to be another etj_Total.
class etj_Total : public ebs_JobResult {
 public:
  const ebs_ClassId& pid() const override { return etj_classIdArrG[2]; }
  void clear() override { totalE = 0; }
  void mergeTo(ebs_JobResult& targetA) const override {
    static_cast<etj_Total&>(targetA).totalE += totalE;
  }
  int64 totalE = 0;
};

class etj_Sum : public ebs_Job {
 public:
  const ebs_ClassId& pid() const override { return etj_classIdArrG[1]; }
  ebs_ClassId resultPid() const override { return etj_classIdArrG[2]; }
  void createPartialResult(int64 partA, int64 partsA, ebs_JobResult& resultA) const override {
    int64 total = 0;
    // The range 0 to 9 is cut by integer division. Part 0 of 2 sums 0 to 4, giving 10, and part 1
    // of 2 sums 5 to 9, giving 35.
    for (int64 i = partA * 10 / partsA; i < (partA + 1) * 10 / partsA; ++i) total += i;
    static_cast<etj_Total&>(resultA).totalE = total;
  }
};

// Counts its calls through the user pointer. It computes the first half straight into the result
// and the second half into a local, then migrates that local, so 10 + 35 = 45.
bool sumInHalves(void* userA, const ebs_Job& jobA, ebs_JobResult* resultA) {
  ++*static_cast<int*>(userA);
  etj_Total half;
  jobA.createPartialResult(0, 2, *resultA);
  jobA.createPartialResult(1, 2, half);
  half.migrateTo(*resultA);
  return true;
}

TEST_F(JobTest, ProcessorsRunJobs) {
  etj_Sum job;
  etj_Total total;
  EXPECT_EQ(job.cost(), -1.0);
  EXPECT_TRUE(ebs_Processor().process(job, total));
  // 0 + 1 + ... + 9 = 45, computed as a single part by the plain processor.
  EXPECT_EQ(total.totalE, 45);
  EXPECT_EQ(ebs_errorOf([&] { job.createPartialJob(0, 2, job); }),
            "ert_Error void ebs_Job::createPartialJob( int64 partA, int64 partsA, ebs_Job& jobA ) "
            "const:\nThis function is not available in 'etj_Sum'");
  EXPECT_FALSE(total.complete());
  EXPECT_EQ(total.jobId(), 0);

  int calls = 0;
  ebs_CallbackProcessor callback;
  callback.init(&calls, &sumInHalves);
  etj_Total halves;
  EXPECT_TRUE(callback.process(job, halves));
  EXPECT_EQ(halves.totalE, 45);
  EXPECT_EQ(calls, 1);
  // Copies and assignments never take the callback.
  ebs_CallbackProcessor copy(callback);
  EXPECT_EQ(ebs_errorOf([&] { copy.process(job, halves); }),
            "ert_Error void ebs_CallbackProcessor::process( const ebs_Job& jobA, ebs_JobResult& "
            "resultA ) const:\nNo callback defined.");
  ebs_CallbackProcessor assigned;
  assigned = callback;
  EXPECT_THROW(assigned.process(job, halves), ert_Error);
  EXPECT_TRUE(ebs_Processor() == callback);
  EXPECT_FALSE(ebs_Processor() == ebs_IntObj(0));

  // The text record is the class name, the version 1.00 and the empty group; the callback is not
  // part of it.
  EXPECT_EQ(ebs_recordOf(callback, esm_IO_ASCII), "ebs_CallbackProcessor 1.00\n{\n}\n");
  ebs_expectRoundTrip(callback);
  ebs_expectRoundTrip(ebs_Processor());
  ebs_CallbackProcessor read;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, "ebs_CallbackProcessor 1.00 { x = 1 }", esm_IO_ASCII);
              }),
              ::testing::HasSubstr("'}' expected"));
  // The abstract classes are refused by id.
  EXPECT_THROW(ebs_classId("ebs_Job").create(), ert_Error);
  EXPECT_THROW(ebs_classId("ebs_JobResult").create(), ert_Error);
}

TEST_F(JobTest, OlderObjectSyntax) {
  // The 'data:' prefix is optional; both texts read the same integer object.
  const char* const texts[] = {"data: ebs_IntObj 4", "ebs_IntObj 4"};
  for (const char* text : texts) {
    esm_InMemStream in(text, strlen(text), esm_IO_ASCII);
    ebs_ObjectFRPtr ptr = ebs_read(in);
    ASSERT_TRUE(ptr.loaded()) << text;
    EXPECT_TRUE(*ptr.ptr() == ebs_IntObj(4));
  }
  const char binary[] = "\1\0\3\x1A\0\0\0\4\0\0\0";
  // The literal's trailing NUL is left out of the stream.
  esm_InMemStream in(binary, sizeof(binary) - 1, esm_IO_BINARY);
  EXPECT_TRUE(*ebs_read(in).ptr() == ebs_IntObj(4));
  // A file reference names a file read from data: it stays inside the data
  // directories.
  esm_InMemStream named("file = ../x.emd\n", 16, esm_IO_ASCII);
  EXPECT_THAT(ebs_errorOf([&] { ebs_read(named); }),
              ::testing::HasSubstr("leaves the data directories"));
}

}  // namespace
}  // namespace job_test
