/*
 * Tests that statuses survive a trip through util.StatusProto and quorvane.rpc.Status. The cases
 * cover an OK status writing nothing, generic and non-generic spaces keeping their codes, payloads
 * and message-set payloads coming back, unregistered spaces becoming UNKNOWN or their canonical
 * code, and no error reading back as OK. RoundTrip serialises and reparses the proto, so each
 * check covers the wire bytes as well as the in-memory message. kAt fixes the location that every
 * rebuilt status receives.
 */
#include "util/task/status_conversions.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"

namespace util {
namespace status_conversions_test {
namespace {

using status_internal::kMessageSetPayloadKey;

constexpr SourceLocation kAt = SourceLocation::DoNotInvokeDirectly(7, "x.cc");

// Maps every code to OK.
struct AllOkSpace {
  static absl::string_view space_name() { return "test::AllOk"; }
  static std::string code_to_string(int code) { return std::to_string(code); }
  // Every code maps to OK, so any error in this space has a canonical code that reads OK;
  // AnErrorNeverRebuildsAsOk depends on this.
  static absl::StatusCode canonical_code(int) { return absl::StatusCode::kOk; }
};
// Initialising this constant from register_token registers AllOkSpace at start-up, so
// MakeStatusFromProto can resolve "test::AllOk" by name.
const bool kRegistered = ErrorSpace::Registerer<AllOkSpace>::register_token;

Status RoundTrip(const Status& status) {
  StatusProto proto;
  SaveStatusToProto(status, &proto);
  StatusProto parsed;
  // Parsing into a fresh message makes the check cover the serialised form rather than the message
  // SaveStatusToProto filled.
  EXPECT_TRUE(parsed.ParseFromString(proto.SerializeAsString()));
  return MakeStatusFromProto(parsed, kAt);
}

TEST(StatusProtoTest, OkIsEmpty) {
  StatusProto proto;
  proto.set_code(3);
  // The proto starts with code 3 set, so an empty result shows that SaveStatusToProto clears it
  // before writing nothing for OK.
  SaveStatusToProto(OkStatus(), &proto);
  EXPECT_EQ(proto.ByteSizeLong(), 0u);
  EXPECT_TRUE(MakeStatusFromProto(proto).ok());
  const quorvane::rpc::Status rpc = SaveStatusAsRpcStatus(OkStatus());
  EXPECT_EQ(rpc.code(), 0);
  EXPECT_EQ(rpc.message(), "");
  EXPECT_EQ(rpc.details_size(), 0);
}

TEST(StatusProtoTest, GenericStatus) {
  StatusProto proto;
  SaveStatusToProto(NotFoundError("m"), &proto);
  EXPECT_EQ(proto.code(), 5);
  EXPECT_EQ(proto.space(), "generic");
  EXPECT_EQ(proto.message(), "m");
  // The generic space needs no separate canonical code, and a status without payloads leaves
  // message_set unset.
  EXPECT_FALSE(proto.has_canonical_code());
  EXPECT_FALSE(proto.has_message_set());
  // Written by hand: code 5, space "generic", message "m".
  EXPECT_EQ(proto.SerializeAsString(), std::string("\x08\x05\x12\x07generic\x1a\x01m", 14));
  Status rebuilt = MakeStatusFromProto(proto, kAt);
  EXPECT_EQ(rebuilt, NotFoundError("m"));
  EXPECT_EQ(rebuilt.GetSourceLocations().back().line(), 7u);
}

TEST(StatusProtoTest, PayloadsAndSpaceSurvive) {
  Status status = MakeStatus(PosixErrorSpace(), ENOENT, "m", kAt);
  status.SetPayload("k", absl::Cord(std::string("v\0w", 3)));
  // The round trip drops this extra location, yet the equality check below still holds, so Status
  // equality ignores source locations.
  status.AddSourceLocation(UTIL_LOC);
  StatusProto proto;
  SaveStatusToProto(status, &proto);
  // ENOENT maps to NOT_FOUND, and a non-generic space writes that canonical code, 5, alongside its
  // own code.
  EXPECT_EQ(proto.canonical_code(), 5);
  const auto& payloads =
      proto.message_set().GetExtension(NonMessageSetPayload::message_set_extension);
  ASSERT_EQ(payloads.payloads_size(), 1);
  EXPECT_EQ(payloads.payloads(0).type_url(), "k");

  Status rebuilt = RoundTrip(status);
  EXPECT_EQ(rebuilt, status);
  EXPECT_TRUE(HasErrorCode(rebuilt, PosixErrorSpace(), ENOENT));
  EXPECT_EQ(rebuilt.code(), absl::StatusCode::kNotFound);

  const quorvane::rpc::Status rpc = SaveStatusAsRpcStatus(status);
  EXPECT_EQ(rpc.code(), 5);
  ASSERT_EQ(rpc.details_size(), 2);  // the error-space payload and "k"
  quorvane::rpc::Status parsed;
  ASSERT_TRUE(parsed.ParseFromString(rpc.SerializeAsString()));
  // The rpc form holds only the canonical code, so the Posix space and ENOENT come back through
  // the error-space payload carried as a detail.
  EXPECT_EQ(MakeStatusFromRpcStatus(parsed), status);
}

TEST(StatusProtoTest, MessageSetPayloadSurvives) {
  proto2::bridge::MessageSet set;
  // Code 9 inside the nested StatusProto marks the message-set payload so it can be recognised
  // after the round trip.
  set.MutableExtension(StatusProto::message_set_extension)->set_code(9);
  Status status = MakeStatus(CanonicalErrorSpace(), 13, "m", &set, kAt);
  ASSERT_TRUE(HasPayload(status));
  Status rebuilt = RoundTrip(status);
  ASSERT_TRUE(HasPayload(rebuilt));
  EXPECT_EQ(MakePayloadsSet(rebuilt)
                .GetExtension(StatusProto::message_set_extension)
                .code(),
            9);
}

TEST(StatusProtoTest, UnregisteredSpace) {
  StatusProto proto;
  proto.set_space("S");
  proto.set_code(7);
  proto.set_message("m");
  Status status = MakeStatusFromProto(proto);
  // With no canonical code, an unregistered space becomes UNKNOWN, and the rebuilt status carries
  // no error-space payload naming "S".
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_EQ(status.message(), "invalid status S::7: m");
  EXPECT_FALSE(status.GetPayload(status_internal::kErrorSpacePayloadKey).has_value());
  proto.set_canonical_code(5);
  EXPECT_EQ(MakeStatusFromProto(proto).code(), absl::StatusCode::kNotFound);
  // A canonical code of 0 would read as OK, so the result falls back to UNKNOWN.
  proto.set_canonical_code(0);
  EXPECT_EQ(MakeStatusFromProto(proto).code(), absl::StatusCode::kUnknown);
}

TEST(StatusProtoTest, AnErrorNeverRebuildsAsOk) {
  // An error whose code reads OK, with and without a space.
  Status no_space = status_internal::MakeNonOkStatusWithOkCode("m");
  Status rebuilt = RoundTrip(no_space);
  EXPECT_FALSE(rebuilt.ok());
  EXPECT_EQ(rebuilt.message(), "m");
  EXPECT_FALSE(MakeStatusFromRpcStatus(SaveStatusAsRpcStatus(no_space)).ok());

  Status ok_code = MakeStatus(ErrorSpace::GetBase<AllOkSpace>(), 3, "m");
  ASSERT_FALSE(ok_code.ok());
  rebuilt = RoundTrip(ok_code);
  EXPECT_FALSE(rebuilt.ok());
  // AllOkSpace maps 3 to OK, so the raw code is 0, yet the status stays an error and keeps its
  // space and code through both forms.
  EXPECT_EQ(rebuilt.raw_code(), 0);
  EXPECT_TRUE(HasErrorCode(rebuilt, ErrorSpace::GetBase<AllOkSpace>(), 3));
  Status from_rpc = MakeStatusFromRpcStatus(SaveStatusAsRpcStatus(ok_code));
  EXPECT_FALSE(from_rpc.ok());
  EXPECT_TRUE(HasErrorCode(from_rpc, ErrorSpace::GetBase<AllOkSpace>(), 3));

  // A payload that names a space with code 0.
  Status zero = InternalError("m");
  zero.SetPayload(status_internal::kErrorSpacePayloadKey,
                  absl::Cord(std::string("\x08\x00\x12\x01S", 5)));
  rebuilt = RoundTrip(zero);
  // The rebuilt status keeps INTERNAL rather than reading as OK.
  EXPECT_EQ(rebuilt.code(), absl::StatusCode::kInternal);
}

TEST(RpcStatusTest, InvalidUtf8MessageIsRejectedOnParse) {
  // code 2, message "\xff".
  quorvane::rpc::Status rpc;
  // Because of this, an rpc status whose message is not UTF-8 never reaches
  // MakeStatusFromRpcStatus.
  EXPECT_FALSE(rpc.ParseFromString(std::string("\x08\x02\x12\x01\xff", 5)));
}

}  // namespace
}  // namespace status_conversions_test
}  // namespace util
