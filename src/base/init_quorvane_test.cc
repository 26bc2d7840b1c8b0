/*
 * Exercises process start-up, the guard against too-early calls, the allowlist lookup, the
 * working-directory helper and the root-and-user step. Start-up can run only once per process and
 * changes the user and memory limits, so every test that runs it does so inside a death-test
 * child. The child collects failed expectations in a string and ends through ExitWith, and the
 * parent checks only the exit status or the fatal message. Two module initialisers defined here
 * call the guard during start-up when a global switch asks them to.
 */
#include "base/init_quorvane.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/str_cat.h"
#include "base/initializer.h"
#include "base/resource_limits.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Declared so that the death test below can call Require on it directly.
DECLARE_MODULE_INITIALIZER(command_line_flags_parsed);

namespace init_quorvane_test {

// Module initialisers that call the guard during start-up when asked to:
// one that no allowlist covers, and one the allowlist tolerates.
bool call_guard_uncovered = false;
// Both switches are set only inside a child before start-up, which runs every module initialiser,
// these two included.
bool call_guard_tolerated = false;

REGISTER_MODULE_INITIALIZER(init_quorvane_test_guard_caller, {
  if (call_guard_uncovered) CheckInitQuorvaneIsDone("loading tables");
});
// Its name matches an allowlist entry for "loading tables" whose action only notes the call, so
// start-up goes on.
REGISTER_MODULE_INITIALIZER(init_quorvane_test_tolerated_module, {
  if (call_guard_tolerated) CheckInitQuorvaneIsDone("loading tables");
});

// Set by the function that start-up runs at its end.
bool phantom_ran = false;
void RecordPhantom() { phantom_ran = true; }

// Ends a child process: status 0 when `failures` is empty, else 1 after
// printing them.
[[noreturn]] void ExitWith(const std::string& failures) {
  // std::_Exit runs no static destructors or atexit handlers and need not flush streams, so the
  // text is flushed first. The status then depends only on `failures`.
  std::fputs(failures.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(failures.empty() ? 0 : 1);
}

// Records a failure instead of stopping, so one child reports all its failed expectations at once.
void Expect(bool ok, const std::string& what, std::string* failures) {
  if (!ok) absl::StrAppend(failures, "failed: ", what, "\n");
}

// Makes the calling process an ordinary user, so that nothing it locks is
// locked for real: without the right to lock memory and with no lockable
// bytes, every lock fails at once.
void BecomeUserThatCannotLock() {
  // Only root may switch users. Groups and group are changed first, because after setuid the
  // process may no longer change them.
  if (geteuid() == 0) {
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
  }
  // Soft and hard limit both zero, so the limit cannot be raised again.
  const rlimit none{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_MEMLOCK, &none), 0);
}

// Runs start-up with `arguments` after the program name.
void RunInitQuorvane(std::vector<std::string> arguments, bool change_user) {
  // Static, so the strings and the pointer array outlive this call, since start-up receives argv
  // by address and may rewrite it.
  static std::vector<std::string> storage;
  storage = std::move(arguments);
  storage.insert(storage.begin(), "init_quorvane_test");
  static std::vector<char*> pointers;
  pointers.clear();
  // No element is added after this, so the pointers into `storage` stay valid.
  for (std::string& argument : storage) pointers.push_back(argument.data());
  int argc = static_cast<int>(pointers.size());
  char** argv = pointers.data();
  if (change_user) {
    InitQuorvane("Tests start-up.", &argc, &argv, true);
  } else {
    InitQuorvaneExceptChangeRootAndUser("Tests start-up.", &argc, &argv, true);
  }
}

// Runs in the test process itself, where start-up never runs.
TEST(InitQuorvaneTest, StartTimeIsEmptyBeforeStartUp) {
  EXPECT_STREQ(GetStartTime(), "");
  EXPECT_FALSE(base::InitQuorvaneState::IsDone());
}

TEST(InitQuorvaneDeathTest, StartUpRunsOnceAndRecordsItsSettings) {
  // No --mlock_style is given, so the environment hint supplies it. --uid is empty, so the default
  // --gid of "=uid" resolves to the empty text. The tolerated initialiser's guard call during
  // start-up does not end the process, and the guard call made after start-up does nothing.
  EXPECT_EXIT(
      {
        BecomeUserThatCannotLock();
        setenv("QUORVANE_MLOCK_HINT", "startup", 1);
        call_guard_tolerated = true;
        HalvexletLibPhantomDetectionInit::Set(RecordPhantom);
        RunInitQuorvane({}, true);
        std::string failures;
        Expect(absl::GetFlag(FLAGS_mlock_style) == "startup", "mlock_style",
               &failures);
        Expect(absl::GetFlag(FLAGS_gid).empty(), "gid took uid", &failures);
        Expect(!absl::GetFlag(FLAGS_silent_init), "silent_init", &failures);
        Expect(base::InitQuorvaneState::IsDone(), "IsDone", &failures);
        base::InitQuorvaneState::Wait();
        Expect(phantom_ran, "phantom detection", &failures);
        const std::string start_time = GetStartTime();
        // "Thu Jan  1 00:00:00 1970": 24 characters, no newline.
        Expect(start_time.size() == 24 && start_time[3] == ' ' &&
                   start_time.back() != '\n',
               "start time '" + start_time + "'", &failures);
        CheckInitQuorvaneIsDone("after start-up");
        ExitWith(failures);
      },
      ::testing::ExitedWithCode(0), "");
  // A second start-up, even the form without the root-and-user step, fails the state check.
  EXPECT_DEATH(
      {
        BecomeUserThatCannotLock();
        RunInitQuorvane({}, true);
        RunInitQuorvane({}, false);
      },
      "previous_init_quorvane_state == BEFORE_INIT_QUORVANE");
}

TEST(InitQuorvaneDeathTest, StyleGivenIgnoresTheHintAndAnInvalidOneIsDropped) {
  // An explicit --mlock_style wins over the hint, and "ALL" is not accepted, so the flag ends
  // empty. The root-and-user step is skipped, so --gid keeps its unresolved default.
  EXPECT_EXIT(
      {
        BecomeUserThatCannotLock();
        setenv("QUORVANE_MLOCK_HINT", "startup", 1);
        RunInitQuorvane({"--mlock_style=ALL"}, false);
        std::string failures;
        Expect(absl::GetFlag(FLAGS_mlock_style).empty(), "mlock_style",
               &failures);
        Expect(absl::GetFlag(FLAGS_gid) == "=uid", "gid kept", &failures);
        ExitWith(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InitQuorvaneDeathTest, TheGuardEndsAnUncoveredCallDuringStartUp) {
  // The message lists the running module initialisers. Only this one's function is executing, so
  // the braces hold exactly its name.
  EXPECT_DEATH(
      {
        BecomeUserThatCannotLock();
        call_guard_uncovered = true;
        RunInitQuorvane({}, true);
      },
      "loading tables: InitQuorvane\\(\\) has not finished yet\\.  .*"
      "Initializers running: \\{ init_quorvane_test_guard_caller \\}   "
      "Stack trace:");
  // Requiring this initialiser by hand is refused.
  EXPECT_DEATH(REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed),
               "Check failed: after_command_line_flags_parsing Can't call "
               "REQUIRE_MODULE_INITIALIZED\\(command_line_flags_parsed\\): "
               "InitQuorvane does it for you\\.");
  // The second Set ends the process.
  EXPECT_DEATH(
      {
        HalvexletLibPhantomDetectionInit::Set(RecordPhantom);
        HalvexletLibPhantomDetectionInit::Set(RecordPhantom);
      },
      "HalvexletLibPhantomDetectionInit::Set\\(\\) called twice\\.");
}

// Kept out of line so that this function has its own stack frame. The lookup can then match it as
// a caller: "not_listed" alone yields -1 in the table below, yet this call yields 2.
ABSL_ATTRIBUTE_NOINLINE int InitQuorvaneTestAllowlistedCaller() {
  return base::internal::InitQuorvaneFindAllowlistEntryForTest(
      "loading tables", "not_listed");
}

TEST(InitQuorvaneTest, AllowlistsMatchRunningInitializersAndCallers) {
  struct Case {
    const char* what;
    const char* module;
    int action;
  };
  // An entry matches only when both `what` and the running module agree. One module may match
  // under several `what` texts, and a listed module gives -1 for a `what` it is not listed with.
  const Case cases[] = {
      {"RPC", "init_quorvane_test_rpc_module", 2},
      {"Frelmic", "init_quorvane_test_rpc_module", 2},
      {"RPC", "init_quorvane_test_tolerated_module", -1},
      {"loading tables", "init_quorvane_test_tolerated_module", 2},
      {"loading tables", "init_quorvane_test_silent_module", 0},
      {"loading tables", "init_quorvane_test_rpc_module", -1},
      {"loading tables", "not_listed", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::internal::InitQuorvaneFindAllowlistEntryForTest(c.what,
                                                                    c.module),
              c.action)
        << c.what << " / " << c.module;
  }
  EXPECT_EQ(InitQuorvaneTestAllowlistedCaller(), 2);
}

// The path starts at 29 characters and each round adds 25, so 11 rounds give 304 characters. That
// is more than a small fixed buffer would hold.
TEST(InitQuorvaneDeathTest, LongWorkingDirectoryComesBackWhole) {
  EXPECT_EXIT(
      {
        char base_dir[] = "/tmp/init_quorvane_cwd_XXXXXX";
        std::string path = mkdtemp(base_dir);
        while (path.size() <= 300) {
          path += "/directory_of_a_long_path";
          // Each level exists before the next is created inside it. A failure here shows up as a
          // failed chdir.
          mkdir(path.c_str(), 0700);
        }
        std::string failures;
        Expect(chdir(path.c_str()) == 0, "chdir", &failures);
        std::string dir = "untouched";
        Expect(base::GetCurrentWorkingDirectory(&dir) && dir == path,
               "working directory '" + dir + "'", &failures);
        chdir("/");
        std::system(("rm -rf " + std::string(base_dir)).c_str());
        ExitWith(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// FlagSaver restores the flags afterwards. With every flag at its default, --gid resolves from the
// empty --uid to "" and the ids stay as they were.
TEST(ChangeRootAndUserTest, NothingAskedChangesNothing) {
  absl::FlagSaver saver;
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  ChangeRootAndUser();
  EXPECT_EQ(absl::GetFlag(FLAGS_gid), "");
  EXPECT_EQ(getuid(), uid);
  EXPECT_EQ(getgid(), gid);
}

// setuid(0) failing shows that the real and saved user changed too. The new root is an empty
// directory, so "/tmp" cannot be found in it.
TEST(ChangeRootAndUserDeathTest, RootChangesRootGroupsGroupAndUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  EXPECT_EXIT(
      {
        char root[] = "/tmp/init_quorvane_root_XXXXXX";
        std::string failures;
        Expect(mkdtemp(root) != nullptr, "mkdtemp", &failures);
        absl::SetFlag(&FLAGS_chroot, root);
        absl::SetFlag(&FLAGS_uid, "65534");
        absl::SetFlag(&FLAGS_gid, "65533");
        ChangeRootAndUser();
        gid_t groups[4];
        const int count = getgroups(4, groups);
        Expect(count == 1 && groups[0] == 65533, "supplementary groups",
               &failures);
        Expect(getgid() == 65533 && getegid() == 65533, "group", &failures);
        Expect(getuid() == 65534 && geteuid() == 65534, "user", &failures);
        Expect(setuid(0) != 0, "root cannot come back", &failures);
        std::string dir;
        Expect(base::GetCurrentWorkingDirectory(&dir) && dir == "/",
               "working directory", &failures);
        struct stat status;
        Expect(stat("/tmp", &status) != 0, "root changed", &failures);
        ExitWith(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// A process that is not root is asked to become another user. Groups are set before the user, so
// the groups step is the one that fails and is named.
TEST(ChangeRootAndUserDeathTest, AFailingStepEndsStartUpNamingIt) {
  EXPECT_DEATH(
      {
        BecomeUserThatCannotLock();
        absl::SetFlag(&FLAGS_uid, absl::StrCat(getuid() + 1));
        ChangeRootAndUser();
      },
      "ChangeRootAndUser: cannot set the supplementary groups to group "
      "[0-9]+: Operation not permitted");
  // The unknown name ends the process during the lookup, before anything changes.
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_uid, "no_such_user_of_this_test");
        ChangeRootAndUser();
      },
      "ChangeRootAndUser: cannot find user 'no_such_user_of_this_test'");
}

}  // namespace init_quorvane_test
