// The standard streams before and after the library is started. The tests
// run in order: the first one sees the library not yet started.
#include <clocale>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

TEST(StdStreamTest, UnattachedBeforeStartUp) {
  try {
    eout.put('x');
    FAIL();
  } catch (const esm_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "esm_Error bool esm_OutStreamRef::_put( uint8 byteA ): no output stream attached "
                 "(forgot to initialize library ?)");
  }
  try {
    ein.get();
    FAIL();
  } catch (const esm_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "esm_Error uint8 esm_InStreamRef::_get(): no output stream attached (forgot to "
                 "initialize library ?)");
  }
  EXPECT_FALSE(eout.open());
  esm_OutStreamRef plain;
  EXPECT_THROW(esm_flush(plain), esm_Error);
}

TEST(StdStreamTest, WriteToTheirDescriptorsOnceStarted) {
  esm_init();
  esm_init();
  EXPECT_TRUE(eout.open());
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // A failed write of an earlier test may have left the line started.
  eout.lineStart(true);
  testing::internal::CaptureStdout();
  esm_ind(eout);
  eout.write("a\nb");
  eout.write(L" \u00e9");
  esm_uind(eout);
  esm_endl(eout);
  elog.write("log");
  esm_endl(elog);
  std::thread([] {
    eout.write("thread");
    esm_endl(eout);
  }).join();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ta\n\tb \xc3\xa9\nlog\nthread\n");
  setlocale(LC_CTYPE, "C");
}

TEST(StdStreamTest, ReferencesShareTheirTarget) {
  esm_OutStreamRef first;
  first.handle(1);
  esm_OutStreamRef second(first);
  EXPECT_TRUE(second.open());
  testing::internal::CaptureStdout();
  first.write("one ");
  esm_OutStreamRef third;
  third = first;  // shares the target created by the first write
  third.write("two");
  esm_flush(first);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "one two");
}

}  // namespace
