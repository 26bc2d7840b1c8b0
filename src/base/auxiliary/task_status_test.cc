/*
 * Tests the status file writer against a fresh directory under /tmp made for each test, with the
 * environment variable pointed at it or at a missing subdirectory. TearDown clears the variable
 * and removes every file a test may leave, then the directory itself. The tests check the return
 * value, that errno survives, that the temporary file is renamed away, that nothing is written
 * through a symbolic link, and the link text a registered hook produces.
 */
#include "base/auxiliary/task_status.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "absl/debugging/internal/examine_stack.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat rather than stat, so a dangling link still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

class TaskStatusTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/task_status_testXXXXXX";
    // mkdtemp replaces the six X's in place, so pattern then holds the directory's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    unsetenv("QUORVANE_STATUS_DIR");
    // target exists only after the link test.
    for (const char* name : {"STATUS", "STATUS.new", "target"}) {
      unlink((directory_ + "/" + name).c_str());
    }
    rmdir(directory_.c_str());
  }
  std::string directory_;
};

TEST_F(TaskStatusTest, WithoutTheVariableNothingIsWritten) {
  unsetenv("QUORVANE_STATUS_DIR");
  // A marker value, so the test can check that errno comes back unchanged.
  errno = 1234;
  EXPECT_TRUE(TaskStatus::CreateStatusFile("ok", false));
  EXPECT_EQ(errno, 1234);
}

TEST_F(TaskStatusTest, WritesAndRenames) {
  setenv("QUORVANE_STATUS_DIR", directory_.c_str(), 1);
  const std::string status(100000, 's');  // more than one pipe-sized write
  errno = 77;
  EXPECT_TRUE(TaskStatus::CreateStatusFile(status, true));
  EXPECT_EQ(errno, 77);
  EXPECT_EQ(ReadFile(directory_ + "/STATUS"), status);  // no hook: no link
  EXPECT_FALSE(Exists(directory_ + "/STATUS.new"));
}

TEST_F(TaskStatusTest, MissingDirectoryFails) {
  setenv("QUORVANE_STATUS_DIR", (directory_ + "/missing").c_str(), 1);
  errno = 5;
  EXPECT_FALSE(TaskStatus::CreateStatusFile("x", false));
  EXPECT_EQ(errno, 5);
}

TEST_F(TaskStatusTest, NeverFollowsALinkAtTheTemporaryName) {
  setenv("QUORVANE_STATUS_DIR", directory_.c_str(), 1);
  const std::string target = directory_ + "/target";
  std::ofstream(target) << "keep";
  // The link at STATUS.new must make the open fail instead of writing into target.
  ASSERT_EQ(symlink(target.c_str(), (directory_ + "/STATUS.new").c_str()), 0);
  EXPECT_FALSE(TaskStatus::CreateStatusFile("overwrite", false));
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_FALSE(Exists(directory_ + "/STATUS"));
}

void WriteLinkTarget(void* const*, int depth, void (*writer)(const char*, void*),
                     void* arg) {
  // Different text for an empty trace, so the expected link also shows that at least one frame was
  // captured.
  writer(depth > 0 ? "trace-link" : "empty", arg);
}

TEST_F(TaskStatusTest, SymbolizerLinkWrapsWhatTheHookWrites) {
  setenv("QUORVANE_STATUS_DIR", directory_.c_str(), 1);
  absl::debugging_internal::RegisterDebugStackTraceHook(WriteLinkTarget);
  const bool written = TaskStatus::CreateStatusFile("failed", true);
  // Unregistered before the assertions, so a failure leaves no hook behind for other tests.
  absl::debugging_internal::RegisterDebugStackTraceHook(nullptr);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadFile(directory_ + "/STATUS"),
            "failed <a href=\"trace-link\"><b>stack trace</b></a>");
}

}  // namespace
}  // namespace base
