// The keyed-set self-tests and the log of their base.
#include "vision/zendrik_legacy/ebs/SetTest.h"

#include <clocale>
#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace set_test_test {
namespace {

using ::testing::MatchesRegex;

class SetTestTest : public testing::Test {
 protected:
  // Initialises the module once for the suite, before any class ids are used.
  static void SetUpTestSuite() { ebs_init(); }
};

// One of the two keyed-set tests, made by the factory function.
struct Kind {
  const char* name;
  std::function<ebs_Test*()> create;
};

// Each test loops over both classes; the factories return new objects that adopt takes over.
const Kind kKinds[] = {
    {"ebs_ObjectISetTest", [] { return new ebs_ObjectISetTest(); }},
    {"ebs_ObjectSSetTest", [] { return new ebs_ObjectSSetTest(); }},
};

// The text eout receives while functionA runs.
std::string stdoutOf(const std::function<void()>& functionA) {
  // eout writes to the standard output, so capturing it collects what run and log print.
  testing::internal::CaptureStdout();
  functionA();
  return testing::internal::GetCapturedStdout();
}

TEST_F(SetTestTest, HandTypedQuietRecordsRunSilentlyAndRoundTrip) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    ebs_ObjectPtr test;
    test.adopt(kind.create());
    // Size 10 with verbose and remove test off, so run prints nothing.
    ebs_readText(*test, std::string(kind.name) +
                            " 1.00\n1.00\nsize =    10\nverbose = false\nremove test = false\n");
    ebs_Test& typed = static_cast<ebs_Test&>(*test);
    EXPECT_EQ(stdoutOf([&] { typed.run(); }), "");
    ebs_expectRoundTripWith(typed, kind.create, false);

    // The binary record: class header, the two versions, size and flags.
    uint32 id = typed.pid().id();
    ebs_ObjectPtr binary;
    binary.adopt(kind.create());
    // After the header and int32 fields, the two bytes are verbose false and remove test true,
    // which the text form at the next check shows.
    ebs_readRecord(*binary,
                   ebs_binaryHeader(id) + ebs_rawBytes<int32>(100) + ebs_rawBytes<int32>(10) +
                       std::string("\0\1", 2),
                   esm_IO_BINARY);
    EXPECT_EQ(ebs_recordOf(*binary, esm_IO_ASCII),
              std::string(kind.name) +
                  " 1.00\n1.00\nsize =    10\nverbose = false\nremove test = true\n");
    // The module's factory does not build the tests.
    EXPECT_EQ(ebs_errorOf([&] { delete ebs_create(id); }),
              std::string("ert_Error ebs_Object* ebs_create( uint32 classIdA ): creation of class "
                          "'") +
                  kind.name + "' is disabled or not implemented");
  }
}

TEST_F(SetTestTest, DefaultsFillTwentyThousandKeysAndPrintProgress) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    ebs_ObjectPtr test;
    test.adopt(kind.create());
    std::string printed = stdoutOf([&] { static_cast<ebs_Test&>(*test).run(); });
    // The defaults give 20000 keys, verbose output and the remove test, so all four lines appear;
    // the times are matched only as numbers.
    EXPECT_THAT(printed, MatchesRegex("Items      : 20000\n"
                                      "Fill time  : [0-9.e+-]+\n"
                                      "Access time: [0-9.e+-]+\n"
                                      "Remove time: [0-9.e+-]+\n"));
  }
}

TEST_F(SetTestTest, AssignmentTakesTestsOfItsOwnClass) {
  ebs_ObjectISetTest source;
  source.sizeE = 7;
  source.verboseE = false;
  // Construction from ebs_Object goes through the class-checked assignment; removeTestE keeps its
  // default of true.
  ebs_ObjectISetTest copy(static_cast<const ebs_Object&>(source));
  EXPECT_EQ(copy.sizeE, 7);
  EXPECT_FALSE(copy.verboseE);
  EXPECT_TRUE(copy.removeTestE);
  ebs_ObjectISetTest byTest;
  // Assigning through ebs_Test references still reaches the class check and copies the fields.
  static_cast<ebs_Test&>(byTest) = static_cast<const ebs_Test&>(source);
  EXPECT_EQ(byTest.sizeE, 7);

  // Any two tests compare equal, whatever their class and parameters.
  EXPECT_TRUE(copy == ebs_ObjectSSetTest());
  EXPECT_FALSE(copy == ebs_IntObj(7));

  ebs_ObjectSSetTest other;
  // A test of the other class is refused, and other keeps its default size, checked afterwards.
  EXPECT_EQ(ebs_errorOf([&] { other = static_cast<const ebs_Object&>(source); }),
            "ert_Error ebs_Object& ebs_ObjectSSetTest::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_ObjectISetTest&' into 'ebs_ObjectSSetTest&'");
  EXPECT_EQ(ebs_errorOf([&] { copy = ebs_IntObj(1); }),
            "ert_Error ebs_Object& ebs_ObjectISetTest::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'ebs_ObjectISetTest&'");
  EXPECT_EQ(other.sizeE, 20000);
}

TEST_F(SetTestTest, LogWritesToItsStreamOnly) {
  ebs_ObjectSSetTest test;
  // The log stream starts as eout; log formats its arguments printf-style.
  EXPECT_EQ(test.logStream(), &eout);
  EXPECT_EQ(stdoutOf([&] { test.log("%s %i\n", "step", 3); }), "step 3\n");

  esm_OutMemStream memory(esm_IO_ASCII);
  // Redirects log output into memory, which the truncation check then reads.
  test.logStream(&memory);
  test.log("%s", std::string(2000, 'x').c_str());
  // At most 1022 characters.
  EXPECT_EQ(ebs_bytesOf(memory), std::string(1022, 'x'));
  // A copy logs to the standard output again.
  EXPECT_EQ(ebs_ObjectSSetTest(test).logStream(), &eout);

  // A text the formatter refuses (a wide character the C locale cannot
  // convert) is not written at all.
  ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
  esm_OutMemStream refused(esm_IO_ASCII);
  test.logStream(&refused);
  test.log("%ls", L"\u00e9");
  EXPECT_EQ(refused.size(), 0);

  // With a null stream, log writes nothing.
  test.logStream(nullptr);
  EXPECT_EQ(stdoutOf([&] { test.log("nothing"); }), "");
}

}  // namespace
}  // namespace set_test_test
