/*
 * Tests the initializer registry, keyed by type and name. It covers run order within a type,
 * declared dependencies, and that each function runs at most once whether RunInitializers or
 * REQUIRE_INITIALIZED starts it. It also covers death on cycles, unregistered dependencies and
 * duplicate names, the report of running module functions, and one thread doing the work when two
 * start it together. Registered functions append to a shared log, and each test drains it first
 * with TakeLog so earlier runs cannot leak into its expectations.
 */
#include "base/initializer.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace initializer_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

absl::Mutex log_mutex;

std::vector<std::string>& Log() {
  // Built on first use and never destroyed, so it exists whatever order globals are constructed or
  // destroyed in.
  static auto* log = new std::vector<std::string>;
  return *log;
}

void Record(const std::string& entry) {
  absl::MutexLock lock(&log_mutex);
  Log().push_back(entry);
}

std::vector<std::string> TakeLog() {
  absl::MutexLock lock(&log_mutex);
  std::vector<std::string> log;
  // Swapping under the lock hands back everything logged and empties the log in one step.
  log.swap(Log());
  return log;
}

// Run in byte order, a after c, which it needs.
REGISTER_INITIALIZER(order, a, Record("a"));
REGISTER_INITIALIZER(order, B, Record("B"));
REGISTER_INITIALIZER(order, b, Record("b"));
REGISTER_INITIALIZER(order, c, Record("c"));
REGISTER_INITIALIZER_SEQUENCE(order, c, a);

TEST(QuorvaneInitializerTest, RunsInByteOrderWithDependenciesFirstAndOnce) {
  TakeLog();
  QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(), "order");
  // Byte order puts uppercase 'B' (0x42) before 'a', 'b' and 'c'; the sequence then moves c ahead
  // of a, giving B, c, a, b.
  EXPECT_THAT(TakeLog(), ElementsAre("B", "c", "a", "b"));
  QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(), "order");
  // A second run finds all four done and calls nothing.
  EXPECT_THAT(TakeLog(), IsEmpty());
  // A type with no registrations must return quietly; the test fails only if this call dies.
  QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(),
                                       "nobody_registered_this");
}

REGISTER_INITIALIZER(required, x, Record("x"));
REGISTER_INITIALIZER(required, y, Record("y"));

TEST(QuorvaneInitializerTest, RunAllSkipsWhatRequireRan) {
  TakeLog();
  REQUIRE_INITIALIZED(required, y);
  // The second require finds y done, so the log holds one y and the later run adds only x.
  REQUIRE_INITIALIZED(required, y);
  EXPECT_THAT(TakeLog(), ElementsAre("y"));
  QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(),
                                       "required");
  EXPECT_THAT(TakeLog(), ElementsAre("x"));
}

// A needs B and B needs A.
REGISTER_INITIALIZER(cycle, A, Record("A"));
REGISTER_INITIALIZER(cycle, B, Record("B"));
REGISTER_INITIALIZER_SEQUENCE(cycle, B, A);
REGISTER_INITIALIZER_SEQUENCE(cycle, A, B);

// Requires itself from its own function.
DECLARE_INITIALIZER(self, loop);
REGISTER_INITIALIZER(self, loop, REQUIRE_INITIALIZED(self, loop));

// Needs an initialiser whose object is never constructed.
alignas(QuorvaneInitializer) unsigned char ghost[sizeof(QuorvaneInitializer)];
REGISTER_INITIALIZER(haunted, needs_ghost, Record("needs_ghost"));
// Registers by hand that needs_ghost depends on an initializer named 'ghost' whose object is the
// raw bytes of ghost. No constructor ever runs on them, so running type haunted reaches an
// initializer that never registered itself.
QuorvaneInitializer::DependencyRegisterer needs_ghost_dependency(
    base::internal::LiteralTag(), "haunted", "needs_ghost",
    &quorvane_initializer_haunted_needs_ghost,
    QuorvaneInitializer::Dependency{
        "ghost", reinterpret_cast<QuorvaneInitializer*>(ghost)});

void DoNothing() {}

TEST(QuorvaneInitializerDeathTest, BrokenRegistriesEndTheProcess) {
  EXPECT_DEATH(QuorvaneInitializer::RunInitializers(
                   base::internal::LiteralTag(), "cycle"),
               "Check failed: !init->is_active_ : Cycle involving initializer "
               "'A'of type cycle");
  EXPECT_DEATH(REQUIRE_INITIALIZED(self, loop),
               "Cycle involving initializer 'loop'of type self");
  EXPECT_DEATH(QuorvaneInitializer::RunInitializers(
                   base::internal::LiteralTag(), "haunted"),
               "Wow! We've managed to attempt to run initializer 'ghost' of "
               "type haunted before it has been registered via its global "
               "QuorvaneInitializer object constructor execution.");
  // A second object named 'a' under type order, built inside the child, collides with the one
  // REGISTER_INITIALIZER made.
  EXPECT_DEATH(
      {
        static QuorvaneInitializer second_a(base::internal::LiteralTag(),
                                            "order", "a", DoNothing);
      },
      "There is more than one initializer with name 'a'");
}

std::set<absl::string_view> seen_running;

REGISTER_MODULE_INITIALIZER(initializer_test_probe,
                            QuorvaneInitializerGetModuleRunning(&seen_running));

TEST(QuorvaneInitializerTest, ReportsTheModuleFunctionsRunning) {
  std::set<absl::string_view> running = {"stale"};
  // The call replaces the set's contents, so the stale entry is gone while nothing runs.
  QuorvaneInitializerGetModuleRunning(&running);
  EXPECT_THAT(running, IsEmpty());
  REQUIRE_MODULE_INITIALIZED(initializer_test_probe);
  // While the probe ran, it saw only its own name.
  EXPECT_THAT(seen_running, ElementsAre("initializer_test_probe"));
  QuorvaneInitializerGetModuleRunning(&running);
  EXPECT_THAT(running, IsEmpty());
}

absl::Mutex threads_mutex;
std::vector<std::thread::id> runners;

void RecordRunner() {
  absl::MutexLock lock(&threads_mutex);
  runners.push_back(std::this_thread::get_id());
}

REGISTER_INITIALIZER(threads, first, RecordRunner());
REGISTER_INITIALIZER(threads, second, RecordRunner());
REGISTER_INITIALIZER(threads, third, RecordRunner());

TEST(QuorvaneInitializerTest, OneThreadRunsEachFunctionOnce) {
  auto run = [] {
    QuorvaneInitializer::RunInitializers(base::internal::LiteralTag(),
                                         "threads");
  };
  std::thread one(run);
  // Both threads start the same type at once. Three entries from a single thread id show that one
  // thread ran every function and none ran twice.
  std::thread two(run);
  one.join();
  two.join();
  absl::MutexLock lock(&threads_mutex);
  ASSERT_EQ(runners.size(), 3u);
  EXPECT_EQ(runners[0], runners[1]);
  EXPECT_EQ(runners[0], runners[2]);
}

}  // namespace initializer_test
