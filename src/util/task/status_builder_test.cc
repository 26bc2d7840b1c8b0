/*
 * Tests the builder's text joining, location bookkeeping, copying and conversion, the
 * per-call-site rate limiters used for logging, and the RETURN_IF_ERROR and ASSIGN_OR_RETURN
 * macros built on the builder. Locations come from a helper that fixes the file name, so
 * rate-limit keys and expected log prefixes are predictable.
 */
#include "util/task/status_builder.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/status_macros.h"
#include "util/task/statusor.h"

namespace util {
namespace {

using ::testing::HasSubstr;

// Locations made here differ only by line number; the file-name text is the same literal each
// time.
SourceLocation Loc(std::uint32_t line) {
  return SourceLocation::DoNotInvokeDirectly(line, "s.cc");
}

// Text streamed into an OK builder is discarded, and conversion yields OK. A default builder
// prints as "OK".
TEST(StatusBuilderTest, OkBuilderDropsTextAndAddsNoLocation) {
  StatusBuilder builder(OkStatus(), Loc(1));
  builder << "ignored";
  EXPECT_TRUE(builder.ok());
  Status status = std::move(builder);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(StatusBuilder().ToString(), "OK");
}

// With an empty message every style yields just the streamed text. With "a" the three styles give
// "a; b", "ab" and "ba". The code stays kNotFound in every case.
TEST(StatusBuilderTest, JoinStyles) {
  struct Case {
    const char* message;
    StatusBuilder::MessageJoinStyle style;
    const char* expected;
  };
  using Style = StatusBuilder::MessageJoinStyle;
  const Case cases[] = {
      {"a", Style::kAnnotate, "a; b"}, {"a", Style::kAppend, "ab"},
      {"a", Style::kPrepend, "ba"},    {"", Style::kAnnotate, "b"},
      {"", Style::kAppend, "b"},       {"", Style::kPrepend, "b"},
  };
  for (const Case& c : cases) {
    StatusBuilder builder(NotFoundError(c.message), Loc(1));
    if (c.style == Style::kAppend) builder.SetAppend();
    if (c.style == Style::kPrepend) builder.SetPrepend();
    Status status = std::move(builder << "b");
    EXPECT_EQ(status.message(), c.expected);
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  }
}

TEST(StatusBuilderTest, KeepsTheSpaceAndAppendsTheLocation) {
  Status original = MakeStatus(PosixErrorSpace(), ENOENT, "m", Loc(1));
  original.SetPayload("k", absl::Cord("v"));
  Status status = StatusBuilder(original, Loc(2)).SetAppend() << "!" << 3;
  EXPECT_EQ(status.message(), "m!3");
  EXPECT_TRUE(HasErrorCode(status, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.GetPayload("k"), absl::Cord("v"));
  ASSERT_EQ(status.GetSourceLocations().size(), 2u);
  EXPECT_EQ(status.GetSourceLocations()[1].line(), 2u);

  Status plain = StatusBuilder(NotFoundError("m"), Loc(9));
  EXPECT_EQ(plain.message(), "m");
  EXPECT_EQ(plain.GetSourceLocations().back().line(), 9u);
}

TEST(StatusBuilderTest, CodeBuilders) {
  Status status = NotFoundErrorBuilder(Loc(5)) << "x";
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "x");
  EXPECT_EQ(status.GetSourceLocations().back().line(), 5u);
  EXPECT_EQ(Status(UnauthenticatedErrorBuilder()).code(),
            absl::StatusCode::kUnauthenticated);
  EXPECT_EQ(Status(CancelledErrorBuilder()).code(), absl::StatusCode::kCancelled);
}

// ToString and streaming a const builder must not consume it; only the final rvalue conversion
// empties it.
TEST(StatusBuilderTest, ToStringAndStreamsLeaveTheBuilderAlone) {
  StatusBuilder builder(NotFoundError("a"), Loc(1));
  builder << "b";
  EXPECT_EQ(builder.ToString(), "generic::not_found: a; b");
  std::ostringstream out;
  out << builder;
  EXPECT_EQ(out.str(), "generic::not_found: a; b");
  EXPECT_FALSE(builder.ok());
  Status status = std::move(builder);
  EXPECT_EQ(status.message(), "a; b");
  EXPECT_TRUE(builder.ok());  // NOLINT: converting empties the builder
}

TEST(StatusBuilderTest, WithHandsTheStatusToThePolicy) {
  auto policy = [](Status status) { return std::string(status.message()); };
  EXPECT_EQ(StatusBuilder(InternalError("a"), Loc(1)).With(policy), "a");
  EXPECT_EQ((StatusBuilder(InternalError("a"), Loc(1)) << "b").With(policy),
            "a; b");
}

// With n = 3 the counter runs from 0 to 6 and passes where count % 3 is zero, which is calls 1, 4
// and 7.
TEST(StatusBuilderTest, RateLimitsPerCallSite) {
  const SourceLocation site = Loc(100);
  bool logged[7];
  for (bool& l : logged) l = status_builder_internal::LogEveryNAllows(site, 3);
  EXPECT_THAT(logged, ::testing::ElementsAre(true, false, false, true, false,
                                             false, true));
  // Sites are told apart by the address of the file-name text.
  static const char kOtherFile[] = "s.cc";
  // kOtherFile is a separate array, so this key is new. Its first call passes even though the line
  // and the text match the site above.
  EXPECT_TRUE(status_builder_internal::LogEveryNAllows(
      SourceLocation::DoNotInvokeDirectly(100, kOtherFile), 3));

  const SourceLocation period_site = Loc(200);
  // The first call for a fresh site passes because its slot starts at the epoch. The second call,
  // within the hour, is refused.
  EXPECT_TRUE(
      status_builder_internal::LogEveryPeriodAllows(period_site, absl::Hours(1)));
  EXPECT_FALSE(
      status_builder_internal::LogEveryPeriodAllows(period_site, absl::Hours(1)));
}

// An ERROR-level request with a stack trace still yields the error status, and nothing reaches the
// sink.
TEST(StatusBuilderTest, LoggingBelowFatalWritesNothing) {
  struct Sink : base::LogSink {
    void Send(const base::LogEntry&) override { ++sent; }
    int sent = 0;
  } sink;
  Status status = StatusBuilder(InternalError("a"), Loc(1))
                      .LogError()
                      .EmitStackTrace()
                      .OnlyOutputToSink(&sink);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(sink.sent, 0);
}

TEST(StatusBuilderDeathTest, FatalLoggingEndsTheProcess) {
  auto convert = [] {
    Status status = StatusBuilder(InternalError("boom"), Loc(1))
                        .Log(absl::LogSeverity::kFatal)
                        .EmitStackTrace();
    return status;
  };
  // The pattern expects the file:line prefix and the status text, then, after any number of lines,
  // the stack trace that EmitStackTrace appended.
  EXPECT_DEATH(convert(), "s.cc:1\\] INTERNAL: boom(.|\n)*Stack trace:");
}

// The macros.

Status Fails() { return NotFoundError("inner"); }
Status Succeeds() { return OkStatus(); }
StatusOr<int> Value(bool ok) {
  if (!ok) return NotFoundError("no value");
  return 7;
}

// reached counts the steps passed: 2 when nothing fails, and 1 when the second macro returns
// early.
Status UseReturnIfError(bool fail, int* reached) {
  RETURN_IF_ERROR(Succeeds());
  ++*reached;
  if (fail) {
    // The streamed text annotates the returned error, giving "inner; outer".
    RETURN_IF_ERROR(Fails()) << "outer";
  }
  ++*reached;
  return OkStatus();
}

StatusOr<int> UseAssignOrReturn(bool ok) {
  ASSIGN_OR_RETURN(int v, Value(ok));
  // The third argument edits the error through the builder named _. In the failing test it is
  // never reached, because the first assignment already returns.
  ASSIGN_OR_RETURN(const int w, Value(ok), _ << "second");
  return v + w;
}

StatusOr<int> ReturnBuilderFromStatusOr() {
  // The builder converts to Status, and from there into the error of the StatusOr.
  return InvalidArgumentErrorBuilder() << "bad";
}

TEST(StatusMacrosTest, ReturnIfError) {
  int reached = 0;
  EXPECT_TRUE(UseReturnIfError(false, &reached).ok());
  EXPECT_EQ(reached, 2);
  reached = 0;
  Status status = UseReturnIfError(true, &reached);
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "inner; outer");
  // Made in Fails(), passed on by UseReturnIfError.
  ASSERT_EQ(status.GetSourceLocations().size(), 2u);
  EXPECT_STREQ(status.GetSourceLocations()[1].file_name(),
               "util/task/status_builder_test.cc");
}

TEST(StatusMacrosTest, AssignOrReturn) {
  // Both lookups succeed, so the result is 7 + 7.
  EXPECT_EQ(*UseAssignOrReturn(true), 14);
  StatusOr<int> error = UseAssignOrReturn(false);
  // Only the first macro's error is seen, so the text the second would add never appears.
  EXPECT_EQ(error.status().message(), "no value");
  EXPECT_EQ(ReturnBuilderFromStatusOr().status().code(),
            absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace util
