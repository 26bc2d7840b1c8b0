/*
 * Tests the status type, StatusOr, the error-space registry and the payload that records a
 * status's space and code. Test spaces registered at start-up exercise a name clash, the name
 * "generic" and a space that maps a code to OK. WithSpacePayload builds statuses from hand-made
 * payload bytes so that damaged or unregistered payloads can be read back. Later tests check that
 * printers, edits and SetCanonicalCode keep or drop the space payload, stack traces and locations,
 * and that no error turns into OK.
 */
#include "util/task/status.h"

#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/errno_mapping.h"
#include "util/task/statusor.h"

namespace util {
namespace status_test {
namespace {

using status_internal::ErrorSpaceAndCode;
using status_internal::ErrorSpacePayload;
using status_internal::kErrorSpacePayloadKey;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Test spaces, registered at start-up like the kit's own.
struct DuplicateA {
  static absl::string_view space_name() { return "test::Duplicate"; }
  static std::string code_to_string(int code) { return absl::StrCat("a", code); }
  // Every code maps to ABORTED, and the derived test spaces inherit this mapping.
  static absl::StatusCode canonical_code(int) { return absl::StatusCode::kAborted; }
};
// Shares DuplicateA's name but has different code texts, so a lookup of "test::Duplicate" shows
// which registration won.
struct DuplicateB : DuplicateA {
  static std::string code_to_string(int code) { return absl::StrCat("b", code); }
};
// Registered at start-up under "generic", yet the registry test expects Find("generic") to still
// give CanonicalErrorSpace.
struct FakeGeneric : DuplicateA {
  static absl::string_view space_name() { return "generic"; }
};
// Maps code 7 to OK and everything else to NOT_FOUND.
struct OkMappingSpace {
  static absl::string_view space_name() { return "test::OkMapping"; }
  static std::string code_to_string(int code) { return absl::StrCat("c", code); }
  static absl::StatusCode canonical_code(int code) {
    // Code 7 gives OK, which lets tests build an error whose canonical code reads OK.
    return code == 7 ? absl::StatusCode::kOk : absl::StatusCode::kNotFound;
  }
};
// Left out of kRegistered, so the registry test can register it only after lookups have begun.
struct LateSpace : DuplicateA {
  static absl::string_view space_name() { return "test::Late"; }
};
// Each element instantiates a Registerer, which registers its space before main. DuplicateB is
// listed after DuplicateA, and the registry test expects the later one to win.
const bool kRegistered[] = {
    ErrorSpace::Registerer<DuplicateA>::register_token,
    ErrorSpace::Registerer<DuplicateB>::register_token,
    ErrorSpace::Registerer<FakeGeneric>::register_token,
    ErrorSpace::Registerer<OkMappingSpace>::register_token,
};

const ErrorSpace* OkMapping() { return ErrorSpace::GetBase<OkMappingSpace>(); }

// Builds raw bytes from small integers, so values above 0x7F and zero bytes need no escapes in
// string literals.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Makes an error of the given canonical code whose error-space payload is exactly `payload`. It
// skips MakeStatus so that damaged or unregistered encodings can be tested.
Status WithSpacePayload(absl::StatusCode code, const std::string& payload) {
  Status status(code, "m");
  status.SetPayload(kErrorSpacePayloadKey, absl::Cord(payload));
  return status;
}

TEST(StatusTest, TypeBasics) {
  EXPECT_TRUE(Status().ok());
  EXPECT_TRUE(OkStatus().ok());
  EXPECT_EQ(OkStatus().ToString(), "OK");
  // An OK status drops any message given to it.
  EXPECT_TRUE(Status(absl::StatusCode::kOk, "dropped").message().empty());

  Status status = NotFoundError("x");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.raw_code(), 5);
  EXPECT_EQ(status.message(), "x");
  EXPECT_TRUE(IsNotFound(status));
  EXPECT_FALSE(IsInternal(status));
  // The constructor records where the status was made, with the file path written without the src/
  // prefix.
  ASSERT_EQ(status.GetSourceLocations().size(), 1u);
  EXPECT_STREQ(status.GetSourceLocations()[0].file_name(),
               "util/task/status_test.cc");

  // raw_code keeps a code outside the canonical range, but code() reads it as UNKNOWN.
  Status odd(static_cast<absl::StatusCode>(99), "odd");
  EXPECT_EQ(odd.raw_code(), 99);
  EXPECT_EQ(odd.code(), absl::StatusCode::kUnknown);

  Status from_absl = absl::DataLossError("lost");
  EXPECT_EQ(from_absl.code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(from_absl.message(), "lost");
}

TEST(StatusTest, PayloadsKeepOrderAndCopiesAreIndependent) {
  Status status = InternalError("m");
  status.SetPayload("k1", absl::Cord("a"));
  status.SetPayload("k2", absl::Cord("b"));
  // Setting k1 again replaces its value in place, so k1 stays first in the visiting order seen
  // below.
  status.SetPayload("k1", absl::Cord("c"));
  Status copy = status;
  copy.SetPayload("k3", absl::Cord("d"));
  EXPECT_FALSE(status.GetPayload("k3").has_value());
  std::vector<std::string> seen;
  copy.ForEachPayload([&seen](absl::string_view key, const absl::Cord& value) {
    seen.push_back(absl::StrCat(key, "=", std::string(value)));
  });
  EXPECT_THAT(seen, ElementsAre("k1=c", "k2=b", "k3=d"));
  // Adding k3 to the copy left the original unchanged, and erasing it restores equality.
  EXPECT_NE(copy, status);
  EXPECT_TRUE(copy.ErasePayload("k3"));
  EXPECT_EQ(copy, status);

  Status ok;
  ok.SetPayload("k", absl::Cord("v"));
  ok.AddSourceLocation(UTIL_LOC);
  // An OK status ignores SetPayload, so it stays plain OK.
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.GetPayload("k").has_value());
}

TEST(StatusTest, NonOkStatusWithOkCode) {
  // An internal way to make an error whose raw code is 0. Unlike statuses from the usual
  // constructors, it carries no source locations.
  Status status = status_internal::MakeNonOkStatusWithOkCode("m");
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.raw_code(), 0);
  EXPECT_EQ(status.code(), absl::StatusCode::kOk);
  EXPECT_EQ(status.message(), "m");
  EXPECT_TRUE(status.GetSourceLocations().empty());
}

TEST(StatusTest, SavedStackTracesAreLeftOutOfTheVisitButPrinted) {
  Status status = InternalError("m");
  SaveStackTraceToStatus(&status, 8, 0);
  EXPECT_TRUE(status.GetPayload(Status::kStackTracePayloadKey).has_value());
  int visited = 0;
  status.ForEachPayload([&](absl::string_view, const absl::Cord&) { ++visited; });
  // The stack-trace payload is stored under its own key, but ForEachPayload skips it while
  // ToString prints it under a heading.
  EXPECT_EQ(visited, 0);
  EXPECT_THAT(status.ToString(), HasSubstr("=== Stack Trace ==="));

  // Damaged trace bytes (they may arrive from outside) print nothing.
  Status damaged = InternalError("m");
  damaged.SetPayload(Status::kStackTracePayloadKey, absl::Cord("\xff\xff\xff\x7f"));
  EXPECT_EQ(damaged.StackTracesToString(), "");

  // While saving is on, a new error saves a trace when it is constructed. Saving is switched off
  // again at once so later tests make statuses without traces.
  Status::SetStackTraceSaving(true);
  Status saved = UnknownError("m");
  Status::SetStackTraceSaving(false);
  EXPECT_TRUE(saved.GetPayload(Status::kStackTracePayloadKey).has_value());
}

TEST(StatusTest, ToStringShowsEverything) {
  Status status(absl::StatusCode::kNotFound, "x",
                SourceLocation::DoNotInvokeDirectly(42, "a/b.cc"));
  status.SetPayload("k", absl::Cord("v\n"));
  // Gives the canonical name, the message, each payload in brackets with control characters
  // escaped, and then the location trace.
  EXPECT_EQ(status.ToString(),
            "NOT_FOUND: x [k='v\\n']\n=== Source Location Trace: ===\na/b.cc:42");
}

TEST(StatusOrTest, ValueOrError) {
  StatusOr<std::string> value = std::string("v");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "v");
  EXPECT_EQ(value->size(), 1u);
  EXPECT_EQ(value.value_or("w"), "v");

  StatusOr<std::string> error = NotFoundError("x");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(error.value_or("w"), "w");

  StatusOr<int> from_ok = OkStatus();
  // An OK status passed as the error becomes INTERNAL, because there is no value to go with it.
  EXPECT_EQ(from_ok.status().code(), absl::StatusCode::kInternal);

  StatusOr<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  // Dereferencing an rvalue StatusOr yields T&&, which lets a move-only value be taken out.
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 3);
}

TEST(StatusOrDeathTest, ValueOfAnErrorStopsTheProcess) {
  StatusOr<int> error = NotFoundError("gone");
  // value() on an error reaches DieOnValueAccess, which logs the status text fatally.
  EXPECT_DEATH((void)error.value(), "NOT_FOUND: gone");
}

TEST(ErrorSpaceTest, Registry) {
  EXPECT_EQ(ErrorSpace::Find("generic"), CanonicalErrorSpace());
  EXPECT_EQ(ErrorSpace::Find("util::PosixErrorSpace"), PosixErrorSpace());
  // UnknownErrorSpace is registered under its name, while Find gives null for a name that nobody
  // registered.
  EXPECT_NE(ErrorSpace::Find("UnknownErrorSpace"), nullptr);
  EXPECT_EQ(ErrorSpace::Find("no such space"), nullptr);
  // The later of two start-up registrations of one name wins.
  EXPECT_EQ(ErrorSpace::Find("test::Duplicate"), ErrorSpace::GetBase<DuplicateB>());
  // A dynamic registration never hides a start-up one, nor replaces generic.
  ErrorSpace::Register("test::Duplicate", ErrorSpace::GetBase<DuplicateA>());
  ErrorSpace::Register("generic", ErrorSpace::GetBase<DuplicateA>());
  EXPECT_EQ(ErrorSpace::Find("test::Duplicate"), ErrorSpace::GetBase<DuplicateB>());
  EXPECT_EQ(ErrorSpace::Find("generic"), CanonicalErrorSpace());
  // After the first lookup a registration lands among the dynamic spaces.
  EXPECT_TRUE(ErrorSpace::Register(&ErrorSpace::GetBase<LateSpace>));
  EXPECT_EQ(ErrorSpace::Find("test::Late"), ErrorSpace::GetBase<LateSpace>());
}

TEST(ErrorSpaceTest, SpaceTexts) {
  const ErrorSpace* generic = CanonicalErrorSpace();
  // Texts come from the generic space's names for codes. A code it does not name, such as 17 or
  // -1, prints as a plain number and maps to UNKNOWN.
  const std::pair<int, const char*> cases[] = {
      {0, "OK"},  {5, "not_found"}, {16, "unauthenticated"},
      {20, "unknown"}, {17, "17"}, {-1, "-1"}};
  for (const auto& c : cases) EXPECT_EQ(generic->String(c.first), c.second);
  EXPECT_EQ(generic->CanonicalCode(17), absl::StatusCode::kUnknown);
  EXPECT_EQ(generic->CanonicalCode(9), absl::StatusCode::kFailedPrecondition);

  const ErrorSpace* unknown =
      ErrorSpace::GetBase<status_internal::UnknownErrorSpace>();
  // Any nonzero code is described as UNKNOWN with its number, while 0 stays OK.
  EXPECT_EQ(unknown->String(7), "UNKNOWN (code=7)");
  EXPECT_EQ(unknown->CanonicalCode(7), absl::StatusCode::kUnknown);
  EXPECT_EQ(unknown->String(0), "OK");
  EXPECT_EQ(unknown->CanonicalCode(0), absl::StatusCode::kOk);

  EXPECT_EQ(PosixErrorSpace()->CanonicalCode(ENOENT), absl::StatusCode::kNotFound);
  // The Posix space prints the system's text for an errno value and maps it to a canonical code.
  EXPECT_EQ(PosixErrorSpace()->String(ENOENT), "No such file or directory");

  // Code_Name gives an empty string for a number with no enum value, and Code_Parse accepts only
  // the exact upper-case enum names.
  EXPECT_EQ(error::Code_Name(static_cast<error::Code>(17)), "");
  EXPECT_EQ(error::Code_Name(error::NOT_FOUND), "NOT_FOUND");
  error::Code code;
  ASSERT_TRUE(error::Code_Parse("NOT_FOUND", &code));
  EXPECT_EQ(code, error::NOT_FOUND);
  EXPECT_FALSE(error::Code_Parse("not_found", &code));
}

TEST(ErrorSpaceTest, SpaceAndCodeByName) {
  // An unregistered name resolves to UnknownErrorSpace but keeps its own name for printing and
  // matching.
  ErrorSpaceAndCode unregistered("S", 7);
  EXPECT_EQ(unregistered.GetErrorSpace(),
            ErrorSpace::GetBase<status_internal::UnknownErrorSpace>());
  EXPECT_EQ(unregistered.GetErrorSpaceName(), "S");
  // Names are compared, whether the space was registered under it or not.
  EXPECT_TRUE(ErrorSpaceAndCode("test::Late", 1).MatchErrorSpace(
      ErrorSpace::GetBase<LateSpace>()));
  EXPECT_FALSE(unregistered.MatchErrorSpace(PosixErrorSpace()));
  // A null space is named "UnknownErrorSpace".
  EXPECT_EQ(ErrorSpaceAndCode(static_cast<const ErrorSpace*>(nullptr), 1)
                .GetErrorSpaceName(),
            "UnknownErrorSpace");
}

TEST(ErrorsSpacePayloadTest, ExactBytes) {
  // MakeStatus records a non-generic space as a payload holding the code and the space name.
  Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  EXPECT_EQ(std::string(*status.GetPayload(kErrorSpacePayloadKey)),
            Bytes({0x08, ENOENT, 0x12, 21}) + "util::PosixErrorSpace");
  // A negative code takes five bytes.
  Status negative = MakeStatus(OkMapping(), -1, "m");
  EXPECT_EQ(std::string(*negative.GetPayload(kErrorSpacePayloadKey)),
            Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x12, 15}) +
                "test::OkMapping");
  // Retrieve reads the negative code back and resolves the name to the registered space.
  const ErrorSpaceAndCode read = ErrorSpacePayload::Retrieve(negative);
  EXPECT_EQ(read.code(), -1);
  EXPECT_EQ(read.GetErrorSpace(), OkMapping());
}

TEST(ErrorSpacePayloadTest, DamagedPayloadsReadAsAbsent) {
  const std::string cases[] = {
      "",
      Bytes({0x10, 1}),                                  // unknown tag
      Bytes({0x12, 1}) + "S",                            // name only
      Bytes({0x08, 1}),                                  // code only
      Bytes({0x08, 1, 0x12, 5}) + "S",                   // name beyond the end
      Bytes({0x08, 0x80}),                               // varint runs out
      Bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
             0x12, 1}) + "S",                            // ten-byte varint
  };
  // A damaged payload is ignored as a whole, so the status reads as the generic space with its own
  // canonical code, ABORTED being 10.
  for (const std::string& payload : cases) {
    Status status = WithSpacePayload(absl::StatusCode::kAborted, payload);
    const ErrorSpaceAndCode read = ErrorSpacePayload::Retrieve(status);
    EXPECT_TRUE(read.MatchErrorSpace(CanonicalErrorSpace())) << payload.size();
    EXPECT_EQ(read.code(), 10);
  }
  // A later name replaces an earlier one.
  Status two_names = WithSpacePayload(absl::StatusCode::kAborted,
                                      Bytes({0x12, 1}) + "A" +
                                          Bytes({0x08, 3, 0x12, 1}) + "B");
  EXPECT_EQ(ErrorSpacePayload::Retrieve(two_names).GetErrorSpaceName(), "B");
}

TEST(MakeStatusTest, Shapes) {
  // Code 0 gives OK in any space, and the generic space needs no payload.
  EXPECT_TRUE(MakeStatus(PosixErrorSpace(), 0, "m").ok());
  Status generic = MakeStatus(CanonicalErrorSpace(), 5, "m");
  EXPECT_EQ(generic.code(), absl::StatusCode::kNotFound);
  EXPECT_FALSE(generic.GetPayload(kErrorSpacePayloadKey).has_value());

  // Code 7 maps to OK, so MakeStatus makes an error with raw code 0 that still records the space
  // and code.
  Status ok_code = MakeStatus(OkMapping(), 7, "m");
  EXPECT_FALSE(ok_code.ok());
  EXPECT_EQ(ok_code.raw_code(), 0);
  EXPECT_TRUE(HasErrorCode(ok_code, OkMapping(), 7));

  // OK matches code 0 of the Posix space, while a generic error does not match code 0.
  EXPECT_TRUE(HasErrorCode(OkStatus(), PosixErrorSpace(), 0));
  EXPECT_FALSE(HasErrorCode(generic, CanonicalErrorSpace(), 0));
  EXPECT_TRUE(HasErrorCode(generic, CanonicalErrorSpace(), 5));
  EXPECT_FALSE(HasErrorSpace(generic, PosixErrorSpace()));
  EXPECT_TRUE(HasErrorSpace(MakeStatus(PosixErrorSpace(), EIO, "m"),
                            PosixErrorSpace()));
}

TEST(StatusToStringTest, Forms) {
  EXPECT_EQ(StatusToString(OkStatus()), "OK");
  // StatusToString puts the space name and code text first. It leaves both the message-set payload
  // and the space payload out of the bracketed list.
  EXPECT_EQ(StatusToString(NotFoundError("x")), "generic::not_found: x");
  Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  status.SetPayload("k", absl::Cord("a\nb"));
  status.SetPayload(status_internal::kMessageSetPayloadKey, absl::Cord("zz"));
  EXPECT_EQ(StatusToString(status),
            "util::PosixErrorSpace::No such file or directory: m [k='a\\nb']");
  EXPECT_EQ(ErrorSpaceAndStatusToString(status),
            "util::PosixErrorSpace::No such file or directory");
  // The status type prints the error-space payload through the printer.
  EXPECT_THAT(status.ToString(),
              HasSubstr("='util::PosixErrorSpace::No such file or directory'"));

  // An unregistered name prints as UnknownErrorSpace with its code text, not as "S".
  Status unregistered = WithSpacePayload(absl::StatusCode::kUnknown,
                                         Bytes({0x08, 7, 0x12, 1}) + "S");
  EXPECT_EQ(StatusToString(unregistered), "UnknownErrorSpace::UNKNOWN (code=7): m");
}

TEST(StatusEditTest, Annotate) {
  // Annotate joins the texts with "; " and uses the new text alone when the message is empty. It
  // returns the status unchanged for empty text or OK.
  EXPECT_EQ(Annotate(NotFoundError("a"), "b").message(), "a; b");
  EXPECT_EQ(Annotate(NotFoundError(""), "b").message(), "b");
  Status unchanged = NotFoundError("a");
  EXPECT_EQ(Annotate(unchanged, ""), unchanged);
  EXPECT_TRUE(Annotate(OkStatus(), "b").ok());
}

TEST(StatusEditTest, EditsKeepSpacePayloadsTracesAndLocations) {
  Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m",
                             SourceLocation::DoNotInvokeDirectly(1, "a.cc"));
  status.SetPayload("k", absl::Cord("v"));
  status.AddSourceLocation(SourceLocation::DoNotInvokeDirectly(2, "b.cc"));
  SaveStackTraceToStatus(&status, 4, 0);

  // SetMessage keeps everything but the message, including the space, payloads, trace and both
  // locations.
  Status edited = SetMessage(status, "new");
  EXPECT_EQ(edited.message(), "new");
  EXPECT_EQ(edited.code(), absl::StatusCode::kNotFound);
  EXPECT_TRUE(HasErrorCode(edited, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(edited.GetPayload("k"), absl::Cord("v"));
  EXPECT_EQ(edited.GetPayload(Status::kStackTracePayloadKey),
            status.GetPayload(Status::kStackTracePayloadKey));
  ASSERT_EQ(edited.GetSourceLocations().size(), 2u);
  EXPECT_EQ(edited.GetSourceLocations()[1].line(), 2u);

  // StripMessage keeps only the space and code, so payloads and locations are dropped.
  Status stripped = StripMessage(status);
  EXPECT_EQ(stripped.message(), "");
  EXPECT_TRUE(HasErrorCode(stripped, PosixErrorSpace(), ENOENT));
  EXPECT_FALSE(stripped.GetPayload("k").has_value());
  EXPECT_TRUE(stripped.GetSourceLocations().empty());

  // The new space's mapping of 3, NOT_FOUND, becomes the canonical code, while the message and
  // payloads stay.
  Status respaced = SetErrorSpaceAndCode(status, OkMapping(), 3);
  EXPECT_TRUE(HasErrorCode(respaced, OkMapping(), 3));
  EXPECT_EQ(respaced.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(respaced.message(), "m");
  EXPECT_EQ(respaced.GetPayload("k"), absl::Cord("v"));
}

TEST(StatusEditTest, UnregisteredSpaceKeepsItsName) {
  const std::string payload = Bytes({0x08, 7, 0x12, 1}) + "S";
  Status status = WithSpacePayload(absl::StatusCode::kAborted, payload);
  // Each edit copies the payload bytes unchanged even though "S" cannot be resolved, and keeps
  // ABORTED.
  for (const Status& edited : {SetMessage(status, "n"), Annotate(status, "n"),
                               StripMessage(status)}) {
    EXPECT_EQ(edited.GetPayload(kErrorSpacePayloadKey), absl::Cord(payload));
    EXPECT_EQ(edited.code(), absl::StatusCode::kAborted);
  }
}

TEST(StatusEditTest, SetCanonicalCode) {
  Status generic = NotFoundError("m");
  // A generic status's canonical code is its own code, so the call leaves it at NOT_FOUND.
  SetCanonicalCode(absl::StatusCode::kAborted, &generic);
  EXPECT_EQ(generic.code(), absl::StatusCode::kNotFound);

  Status posix = MakeStatus(PosixErrorSpace(), ENOENT, "m");
  posix.SetPayload("k", absl::Cord("v"));
  // In a non-generic space the canonical code can be overridden while the space, code and payloads
  // stay.
  SetCanonicalCode(absl::StatusCode::kAborted, &posix);
  EXPECT_EQ(posix.code(), absl::StatusCode::kAborted);
  EXPECT_TRUE(HasErrorCode(posix, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(posix.GetPayload("k"), absl::Cord("v"));
  // Overriding with OK does not make the status OK; its code goes back to the space's mapping of
  // ENOENT, NOT_FOUND.
  SetCanonicalCode(absl::StatusCode::kOk, &posix);
  EXPECT_EQ(posix.code(), absl::StatusCode::kNotFound);

  // A space that maps the code to OK: the error stays an error.
  Status ok_mapped = SetErrorSpaceAndCode(InternalError("m"), OkMapping(), 1);
  ok_mapped = SetErrorSpaceAndCode(ok_mapped, OkMapping(), 1);
  ErrorSpacePayload::Set(OkMapping(), 7, &ok_mapped);
  // ok_mapped now records code 7, which maps to OK. SetCanonicalCode with OK still leaves an error
  // with raw code 0.
  SetCanonicalCode(absl::StatusCode::kOk, &ok_mapped);
  EXPECT_FALSE(ok_mapped.ok());
  EXPECT_EQ(ok_mapped.raw_code(), 0);
  EXPECT_TRUE(HasErrorCode(ok_mapped, OkMapping(), 7));
}

TEST(ErrnoMappingTest, Conversions) {
  EXPECT_EQ(ErrnoToCanonicalCode(ENOENT), absl::StatusCode::kNotFound);
  // The message is the given text, then ": ", then the system's text for the errno value.
  Status status = ErrnoToCanonicalStatus(EACCES, "open");
  EXPECT_EQ(status.code(), absl::StatusCode::kPermissionDenied);
  EXPECT_EQ(status.message(), "open: Permission denied");
}

}  // namespace
}  // namespace status_test
}  // namespace util
