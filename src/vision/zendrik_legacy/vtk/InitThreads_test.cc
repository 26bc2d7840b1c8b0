// Two detectors starting the toolkit on two threads at once (run alone, so
// that the start-up really happens concurrently; also under the thread
// sanitizer).
#include <thread>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace init_threads_test {
namespace {

TEST(ToolkitInitThreadsTest, BothThreadsSeeTheCompleteRegistry) {
  int32 classes[4] = {0, 0, 0, 0};
  std::thread threads[4];
  for (int i = 0; i < 4; ++i) {
    threads[i] = std::thread([&classes, i] {
      vtk_init();
      classes[i] = ebs_totalNumberOfClasses();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32 count : classes) EXPECT_EQ(count, 767);
}

}  // namespace
}  // namespace init_threads_test
