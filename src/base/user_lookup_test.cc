// The database functions are replaced by a fake database through the
// linker's wrapping (see CMakeLists.txt), which counts the calls and the
// buffer sizes it is handed.
#include "base/user_lookup.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/log_directories.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// The uid also serves as the user's gid when an entry is filled.
struct FakeUser {
  const char* name;
  uint32_t uid;
  std::string gecos;
};

struct FakeDatabase {
  std::vector<FakeUser> users;
  int user_calls = 0;
  int group_calls = 0;
  // The size of every buffer handed to a user or group call, in call order, which shows how the
  // lookup grows its buffer.
  std::vector<size_t> buffer_sizes;
};

FakeDatabase* fake_database = nullptr;
absl::Time fake_now = absl::UnixEpoch();

absl::Time FakeNow() { return fake_now; }

// Copies `text` into the caller's buffer at `*used`; false when it does not
// fit.
bool Place(const std::string& text, char* buffer, size_t size, size_t* used,
           char** out) {
  // Each string takes its length plus one terminating byte, so "x" needs 2 bytes.
  if (*used + text.size() + 1 > size) return false;
  *out = buffer + *used;
  std::memcpy(*out, text.c_str(), text.size() + 1);
  *used += text.size() + 1;
  return true;
}

int FillUser(const FakeUser* user, passwd* entry, char* buffer, size_t size,
             passwd** result) {
  // The size is recorded even when the call then fails with ERANGE.
  fake_database->buffer_sizes.push_back(size);
  *result = nullptr;
  // An unknown user answers 0 with a null result; the lookup treats that as "no entry" and stops
  // instead of growing the buffer.
  if (user == nullptr) return 0;
  size_t used = 0;
  // For "wide" the strings need 5 + 2 + 2001 + 2 + 8 = 2018 bytes, more than a 1024-byte buffer
  // holds.
  if (!Place(user->name, buffer, size, &used, &entry->pw_name) ||
      !Place("x", buffer, size, &used, &entry->pw_passwd) ||
      !Place(user->gecos, buffer, size, &used, &entry->pw_gecos) ||
      !Place("/", buffer, size, &used, &entry->pw_dir) ||
      !Place("/bin/sh", buffer, size, &used, &entry->pw_shell)) {
    return ERANGE;
  }
  entry->pw_uid = user->uid;
  entry->pw_gid = user->uid;
  *result = entry;
  return 0;
}

// The one group of the fake database.
constexpr uint32_t kFakeGid = 77;
constexpr char kFakeGroup[] = "fake-staff";

int FillGroup(bool exists, group* entry, char* buffer, size_t size,
              group** result) {
  *result = nullptr;
  if (!exists) return 0;
  size_t used = 0;
  if (!Place(kFakeGroup, buffer, size, &used, &entry->gr_name) ||
      !Place("x", buffer, size, &used, &entry->gr_passwd) ||
      size - used < sizeof(char*)) {
    return ERANGE;
  }
  entry->gr_gid = kFakeGid;
  entry->gr_mem = nullptr;
  *result = entry;
  return 0;
}

}  // namespace

extern "C" {

int __wrap_getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size,
                      passwd** result) {
  ++fake_database->user_calls;
  const FakeUser* found = nullptr;
  for (const FakeUser& user : fake_database->users) {
    // If several users share a uid, the last one matching is returned.
    if (user.uid == uid) found = &user;
  }
  return FillUser(found, entry, buffer, size, result);
}

int __wrap_getpwnam_r(const char* name, passwd* entry, char* buffer,
                      size_t size, passwd** result) {
  ++fake_database->user_calls;
  const FakeUser* found = nullptr;
  for (const FakeUser& user : fake_database->users) {
    if (std::strcmp(user.name, name) == 0) found = &user;
  }
  return FillUser(found, entry, buffer, size, result);
}

int __wrap_getgrgid_r(gid_t gid, group* entry, char* buffer, size_t size,
                      group** result) {
  ++fake_database->group_calls;
  return FillGroup(gid == kFakeGid, entry, buffer, size, result);
}

int __wrap_getgrnam_r(const char* name, group* entry, char* buffer,
                      size_t size, group** result) {
  ++fake_database->group_calls;
  return FillGroup(std::strcmp(name, kFakeGroup) == 0, entry, buffer, size,
                   result);
}

}  // extern "C"

namespace {

class UserLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first user has the effective uid, so MyUserName resolves through the fake database. The
    // 2000-byte gecos of "wide" overflows the first buffer.
    database_.users = {{"fake-me", static_cast<uint32_t>(geteuid()), "me"},
                       {"fake-other", 4242, "other"},
                       {"wide", 4343, std::string(2000, 'g')}};
    fake_database = &database_;
    // Whatever earlier tests left in the caches has expired.
    fake_now += absl::Hours(1);
    base::nss_internal::SetNowForTesting(FakeNow);
  }
  void TearDown() override {
    // Later tests get the real clock back.
    base::nss_internal::SetNowForTesting(nullptr);
    fake_database = nullptr;
  }

  FakeDatabase database_;
};

TEST_F(UserLookupTest, RootNeedsNoLookup) {
  EXPECT_EQ(UserName(0), "root");
  EXPECT_EQ(database_.user_calls, 0);
}

TEST_F(UserLookupTest, NamesAndIdsOfUsersAndGroups) {
  EXPECT_EQ(UserName(4242), "fake-other");
  EXPECT_EQ(UserName(4244), "");
  uint32_t id = 0;
  EXPECT_TRUE(LookupUIDByName("fake-other", &id));
  EXPECT_EQ(id, 4242u);
  std::string name;
  EXPECT_TRUE(LookupGroupNameByGID(kFakeGid, &name));
  EXPECT_EQ(name, kFakeGroup);
  EXPECT_TRUE(LookupGIDByGroupName(kFakeGroup, &id));
  EXPECT_EQ(id, kFakeGid);
  EXPECT_FALSE(LookupGIDByGroupName("no-group", &id));
  EXPECT_EQ(LookupGroupByGID(kFakeGid + 1), nullptr);
  const std::shared_ptr<const group> staff = LookupGroupByGroupName(kFakeGroup);
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->gr_gid, kFakeGid);
}

TEST_F(UserLookupTest, EffectiveUserNameIsKeptForTheProcess) {
  EXPECT_EQ(MyUserName(), "fake-me");
  // uid 0 is "root" whatever the database says.
  EXPECT_EQ(UserName(geteuid()), geteuid() == 0 ? "root" : "fake-me");
  const int calls = database_.user_calls;
  // One call at most: the effective-user cache is process-wide and may already hold the name from
  // an earlier test.
  EXPECT_LE(calls, 1);
  // This moves far past the 2-second lifetime of database answers, but the effective-user cache
  // has no expiry, so no new call is expected.
  fake_now += absl::Hours(1);
  EXPECT_EQ(MyUserName(), "fake-me");
  EXPECT_EQ(database_.user_calls, calls);
}

TEST_F(UserLookupTest, AnswersAreReusedForTheirLifetime) {
  uint32_t uid = 0;
  EXPECT_FALSE(LookupUIDByName("absent", &uid));
  fake_now += absl::Milliseconds(1999);
  EXPECT_FALSE(LookupUIDByName("absent", &uid));
  EXPECT_EQ(database_.user_calls, 1);
  // The expiry is start + 2 s and an answer is reused while the expiry is not before now, so at
  // exactly 2000 ms it still counts as fresh.
  fake_now += absl::Milliseconds(1);  // the answer expires after 2 s
  EXPECT_FALSE(LookupUIDByName("absent", &uid));
  EXPECT_EQ(database_.user_calls, 1);
  // At 2001 ms the expiry lies before now, so the record is erased and the database is asked
  // again.
  fake_now += absl::Milliseconds(1);
  EXPECT_FALSE(LookupUIDByName("absent", &uid));
  EXPECT_EQ(database_.user_calls, 2);

  // Found entries too.
  EXPECT_NE(LookupUserByUID(4242), nullptr);
  EXPECT_NE(LookupUserByUID(4242), nullptr);
  // One call for both lookups of uid 4242: the second is answered from the cache.
  EXPECT_EQ(database_.user_calls, 3);
}

TEST_F(UserLookupTest, LargeEntryArrivesAfterTheBufferGrows) {
  const std::shared_ptr<const passwd> wide = LookupUserByName("wide");
  ASSERT_NE(wide, nullptr);
  // The first call fails with ERANGE at 1024 bytes; 1024 is below the fast-growth limit, so the
  // buffer grows eightfold to 8192, which fits the 2018 bytes needed.
  EXPECT_THAT(database_.buffer_sizes, ::testing::ElementsAre(1024, 8192));
  EXPECT_EQ(wide->pw_uid, 4343u);
  EXPECT_EQ(std::string(wide->pw_gecos), std::string(2000, 'g'));
  // The entry outlives its cache record.
  fake_now += absl::Hours(1);
  // This lookup finds the old record expired and erases it from the cache; `wide` keeps that
  // record and its buffer alive.
  ASSERT_NE(LookupUserByName("wide"), nullptr);
  EXPECT_EQ(std::string(wide->pw_name), "wide");
  EXPECT_EQ(std::strlen(wide->pw_gecos), 2000u);
}

// Sets or unsets environment variables for a scope.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Restores in reverse order, so a variable set twice in one scope ends with the value it had
    // before the first Set.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->was_set) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(TempDirectoriesTest, ListsTheSetVariablesThenTmp) {
  ScopedEnv env;
  env.Set("TEST_TMPDIR", nullptr);
  env.Set("TMP", nullptr);
  env.Set("TMPDIR", "/var/tmp");
  // Only set variables are listed, each with a trailing slash added, followed by /tmp/.
  EXPECT_THAT(base::internal::TempDirectories(),
              ::testing::ElementsAre("/var/tmp/", "/tmp/"));

  env.Set("TEST_TMPDIR", "/no/such/directory/");
  env.Set("TMP", "");
  env.Set("TMPDIR", "/");
  // An empty TMP is skipped, and a value that already ends in a slash does not get a second one.
  EXPECT_THAT(base::internal::TempDirectories(),
              ::testing::ElementsAre("/no/such/directory/", "/", "/tmp/"));
  // A directory that does not exist is dropped from this list.
  EXPECT_THAT(base::internal::ExistingTempDirectories(),
              ::testing::ElementsAre("/", "/tmp/"));
}

TEST(LoggingDirectoriesTest, FixedAtTheFirstCall) {
  ScopedEnv env;
  env.Set("TEST_TMPDIR", nullptr);
  env.Set("TMPDIR", "/var/tmp");
  const std::string saved_log_dir = absl::GetFlag(FLAGS_log_dir);
  absl::SetFlag(&FLAGS_log_dir, "");
  const std::vector<std::string> first =
      base_logging::logging_internal::LoggingDirectories();
  // With an empty log_dir flag, the logging directories are the temporary directories.
  EXPECT_EQ(first, base::internal::TempDirectories());
  absl::SetFlag(&FLAGS_log_dir, "/var/log/kit");
  // The list is computed once, so a later change to the flag is not reflected.
  EXPECT_EQ(base_logging::logging_internal::LoggingDirectories(), first);
  absl::SetFlag(&FLAGS_log_dir, saved_log_dir);
}

// The flag's default is read from the environment at its first use, so each
// case runs in a fresh process that inherits the environment set here.
TEST(LogDirFlagDeathTest, DefaultComesFromTheEnvironment) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style runs each death test in a freshly executed process, where the flag's
  // default is read anew from the environment set below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* log_dir;
    const char* test_tmpdir;
    const char* expected;
  };
  // An empty log-directory variable falls back to TEST_TMPDIR; with neither variable set the
  // default is empty.
  const Case cases[] = {
      {"/q/logs", "/t", "/q/logs"},
      {"", "/t", "/t"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("QUORVANE_LOG_DIR", c.log_dir);
    env.Set("TEST_TMPDIR", c.test_tmpdir);
    // The child exits with 0 only when the flag matches; the expected value is streamed so a
    // failure names the case.
    EXPECT_EXIT(std::exit(absl::GetFlag(FLAGS_log_dir) == c.expected ? 0 : 1),
                ::testing::ExitedWithCode(0), "")
        << c.expected;
  }
  // Puts back the style the test found.
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(LogToFilesTest, OnAtStartAndSwitchable) {
  EXPECT_TRUE(base_logging::LogToFiles());
  base_logging::EnableLogToFiles(false);
  EXPECT_FALSE(base_logging::LogToFiles());
  // Leaves file logging on, as the test found it, for any later tests.
  base_logging::EnableLogToFiles(true);
  EXPECT_TRUE(base_logging::LogToFiles());
}

}  // namespace
