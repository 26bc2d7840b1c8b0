#include "file/base/atomic_write.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "file/base/testing/temporary_directory.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace file {
namespace {

using ::testing::HasSubstr;

class AtomicWriteTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }

  std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The names in the directory: no temporary file may stay behind.
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  static mode_t Permissions(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  const file_testing::TemporaryDirectory temp_{"atomic_write"};
  const std::string dir_ = temp_.path();
};

TEST_F(AtomicWriteTest, MakesOrReplacesAFileWithTheModeItWouldHave) {
  const mode_t saved_umask = umask(027);
  const std::string made = dir_ + "/made";
  std::string error;
  const bool written = WriteFileAtomically(made, "new", &error);
  umask(saved_umask);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(Contents(made), "new");
  EXPECT_EQ(Permissions(made), 0640u) << "0666 less the umask, as a plain create";

  const std::string old = Write("old", "old contents, longer than the new");
  ASSERT_EQ(chmod(old.c_str(), 0604), 0);
  ASSERT_TRUE(WriteFileAtomically(old, "", &error)) << error;
  EXPECT_EQ(Contents(old), "");
  EXPECT_EQ(Permissions(old), 0604u) << "a replaced file keeps its permissions";
  EXPECT_EQ(Names(), (std::set<std::string>{"made", "old"}));
}

TEST_F(AtomicWriteTest, WritesThroughASymbolicLink) {
  const std::string file = Write("file", "old");
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  // A relative link to a link: each resolves from its own directory.
  ASSERT_EQ(symlink("../file", (dir_ + "/sub/inner").c_str()), 0);
  ASSERT_EQ(symlink("sub/inner", (dir_ + "/outer").c_str()), 0);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/outer", "new", &error)) << error;
  EXPECT_EQ(Contents(file), "new");
  struct stat info;
  ASSERT_EQ(lstat((dir_ + "/outer").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  EXPECT_EQ(Names(), (std::set<std::string>{"file", "outer", "sub"}));
}

// Each refusal says why in one line and changes nothing.
TEST_F(AtomicWriteTest, RefusesWhatItCannotReplace) {
  const std::string file = Write("file", "kept");
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("fifo", (dir_ + "/to_fifo").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling").c_str()), 0);
  const std::set<std::string> before = Names();
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {
      {dir_ + "/dir", "not a regular file"},
      {fifo, "not a regular file"},
      {dir_ + "/to_fifo", "not a regular file"},
      {dir_ + "/dangling", "a symbolic link to no file"},
      {file + "/x", "Not a directory"},
      {dir_ + "/no/x", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(c.path, "new", &error)) << c.path;
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.cause);
  }
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(Contents(file), "kept");
}

// A write that fails after the new file is made, here for the process's
// file size limit (which holds for root too): the old file stays and the
// new one goes.
TEST_F(AtomicWriteTest, AFailedWriteLeavesTheOldFile) {
  const std::string file = Write("file", "old");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written = WriteFileAtomically(file, std::string(5000, 'x'), &error);
    if (write(pipe_fds[1], error.data(), error.size()) < 0) _exit(2);
    _exit(written ? 0 : 1);
  }
  close(pipe_fds[1]);
  char buffer[256];
  const ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(std::string(buffer, got > 0 ? got : 0),
              HasSubstr("cannot write " + file + ": File too large"));
  EXPECT_EQ(Contents(file), "old");
  EXPECT_EQ(Names(), (std::set<std::string>{"file"}));
}

}  // namespace
}  // namespace file
