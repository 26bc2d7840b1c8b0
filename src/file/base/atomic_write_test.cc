#include "file/base/atomic_write.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
  std::set<std::string> Names() { return Names(dir_); }
  static std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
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

// Each refusal says why in one line and changes nothing; the check before
// a write refuses the same targets in the same words, and passes those a
// write can replace or make.
TEST_F(AtomicWriteTest, RefusesWhatItCannotReplace) {
  const std::string file = Write("file", "kept");
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink("fifo", (dir_ + "/to_fifo").c_str()), 0);
  ASSERT_EQ(symlink("missing", (dir_ + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir_ + "/to_file").c_str()), 0);
  // Root may write in any directory: the closed one shows the check only
  // for others.
  const std::string closed = dir_ + "/closed";
  ASSERT_EQ(mkdir(closed.c_str(), 0500), 0);
  const std::set<std::string> before = Names();
  std::vector<std::pair<std::string, std::string>> cases = {
      {dir_ + "/dir", "not a regular file"},
      {fifo, "not a regular file"},
      {dir_ + "/to_fifo", "not a regular file"},
      {dir_ + "/dangling", "a symbolic link to no file"},
      {file + "/x", "Not a directory"},
      {dir_ + "/no/x", "No such file or directory"},
  };
  if (geteuid() != 0) cases.push_back({closed + "/x", "Permission denied"});
  for (const auto& [path, cause] : cases) {
    std::string error, checked;
    EXPECT_FALSE(CanWriteFileAtomically(path, &checked)) << path;
    EXPECT_EQ(checked, "cannot write " + path + ": " + cause);
    EXPECT_FALSE(WriteFileAtomically(path, "new", &error)) << path;
    EXPECT_EQ(error, "cannot write " + path + ": " + cause);
  }
  for (const std::string& path : {file, dir_ + "/to_file", dir_ + "/new", dir_ + "/dir/new"}) {
    std::string error;
    EXPECT_TRUE(CanWriteFileAtomically(path, &error)) << error;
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

// What the test process does with the signal that cuts its writes short.
enum class SignalAction { kDefault, kIgnore, kHandle };
constexpr int kHandledStatus = 3;

// In a child process: sets `action` for `signal_number`, writes `bytes` zero
// bytes (a mapping that costs no memory) over each of `targets` at once, one
// thread each, and exits with 0 when every write succeeded and the signal's
// action is `action` again.
[[noreturn]] void WriteZerosAndExit(const std::vector<std::string>& targets, size_t bytes,
                                    int signal_number, SignalAction action) {
  void (*const handler)(int) = action == SignalAction::kDefault  ? SIG_DFL
                               : action == SignalAction::kIgnore ? SIG_IGN
                                                                 : [](int) { _exit(kHandledStatus); };
  signal(signal_number, handler);
  const void* zeros = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (zeros == MAP_FAILED) _exit(1);
  std::atomic<bool> failed{false};
  std::vector<std::thread> writers;
  for (const std::string& target : targets) {
    writers.emplace_back([&, target] {
      std::string error;
      if (!WriteFileAtomically(target, absl::string_view(static_cast<const char*>(zeros), bytes),
                               &error)) {
        failed = true;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  struct sigaction after;
  sigaction(signal_number, nullptr, &after);
  _exit(failed ? 1 : after.sa_handler != handler ? 2 : 0);
}

// Each write of a child process, one file or two on two threads, is cut
// short by a signal sent as soon as all of its new files exist. A signal
// left at its default action takes the new files along and ends the child
// as it would have; an ignored one lets the writes finish, and the
// application's own handler decides.
TEST_F(AtomicWriteTest, AnEndingSignalTakesTheNewFilesAlong) {
  const struct {
    const char* name;
    int signal_number;
    SignalAction action;
    int writers;
  } cases[] = {
      {"SIGTERM", SIGTERM, SignalAction::kDefault, 1},
      {"SIGINT", SIGINT, SignalAction::kDefault, 1},
      {"SIGHUP", SIGHUP, SignalAction::kDefault, 1},
      {"SIGTERM to two writing threads", SIGTERM, SignalAction::kDefault, 2},
      {"ignored SIGTERM", SIGTERM, SignalAction::kIgnore, 1},
      {"SIGTERM the application handles", SIGTERM, SignalAction::kHandle, 1},
  };
  // Between writes the process's own actions hold.
  struct sigaction before[std::size(cases)], after;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sigaction(cases[i].signal_number, nullptr, &before[i]);
  }
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(dir_ + "/small", "new", &error)) << error;
  for (size_t i = 0; i < std::size(cases); ++i) {
    sigaction(cases[i].signal_number, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << cases[i].name;
  }
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = std::to_string(number++);
    const std::string dir = dir_ + "/" + sub;
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::vector<std::string> targets;
    std::set<std::string> names;
    for (int i = 0; i < c.writers; ++i) {
      names.insert("target" + std::to_string(i));
      targets.push_back(dir + "/target" + std::to_string(i));
    }
    // A child that finished before the signal caught nothing: it gets more
    // to write, a load on the machine permitting.
    for (size_t bytes = size_t{32} << 20;; bytes *= 4) {
      for (const std::string& name : names) temp_.Write(sub + "/" + name, "old");
      const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
      const pid_t pid = fork();
      if (pid == 0) WriteZerosAndExit(targets, bytes, c.signal_number, c.action);
      ASSERT_GT(pid, 0);
      std::set<std::string> created;
      int status = 0;
      pid_t ended = 0;
      while (static_cast<int>(created.size()) < c.writers && ended == 0) {
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
          alignas(inotify_event) char events[4096];
          const ssize_t got = read(watch, events, sizeof(events));
          for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0) created.insert(event->name);
            at += sizeof(inotify_event) + event->len;
          }
        }
        ended = waitpid(pid, &status, WNOHANG);
      }
      close(watch);
      if (ended == 0) {
        kill(pid, c.signal_number);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
      }
      int replaced = 0;
      for (const std::string& target : targets) {
        if (std::filesystem::file_size(target) != 3 || Contents(target) != "old") ++replaced;
      }
      const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      const bool ended_by_signal = WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number;
      if (c.action == SignalAction::kHandle) {
        if (!finished) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHandledStatus) << status;
          break;
        }
      } else {
        EXPECT_EQ(Names(dir), names) << "no new file stays";
        if (c.action == SignalAction::kIgnore) {
          EXPECT_TRUE(finished) << status;
          EXPECT_EQ(replaced, c.writers);
          if (ended == 0) break;
        } else if (replaced == 0) {
          EXPECT_TRUE(ended_by_signal) << status;
          break;
        } else {
          EXPECT_TRUE(finished || ended_by_signal) << status;
        }
      }
      if (bytes >= size_t{512} << 20) {
        std::printf("%s: every write ended before the signal; nothing to check\n", c.name);
        break;
      }
    }
  }
}

}  // namespace
}  // namespace file
