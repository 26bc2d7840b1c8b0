/*
 * Converts statuses to and from two wire forms. A StatusProto keeps the error space, space code,
 * canonical code, message and payloads; an RPC status keeps only the canonical code, the message
 * and the payloads as details. Saving and loading StatusProto are paired: payloads other than the
 * two internal keys travel as Any entries in a message-set extension, and the rest of the message
 * set comes back under the message-set key.
 */
#include "util/task/status_conversions.h"

#include <string>

#include "absl/strings/str_cat.h"
#include "proto2/bridge/message_set.pb.h"

namespace util {
namespace {

using status_internal::ErrorSpaceAndCode;
using status_internal::kErrorSpacePayloadKey;
using status_internal::kMessageSetPayloadKey;

}  // namespace

void InternalSaveStatusToProto(const Status& status, StatusProto* proto) {
  // Cleared first, so an OK status leaves an empty proto, which loads back as OK because its code
  // is 0.
  proto->Clear();
  if (status.ok()) return;
  const ErrorSpaceAndCode space_and_code = status_internal::ErrorSpacePayload::Retrieve(status);
  if (space_and_code.code() == 0) {
    // Code 0 reads back as OK: save such an error in the generic space with
    // its canonical code, or UNKNOWN when that is OK too.
    const int canonical = static_cast<int>(status.code());
    proto->set_code(canonical != 0 ? canonical
                                   : static_cast<int>(absl::StatusCode::kUnknown));
    proto->set_space(std::string(GenericErrorSpace::space_name()));
  } else {
    proto->set_code(space_and_code.code());
    proto->set_space(std::string(space_and_code.GetErrorSpaceName()));
    // A canonical code is written only for non-canonical spaces; in the canonical space the code
    // already is one.
    if (space_and_code.GetErrorSpace() != CanonicalErrorSpace()) {
      proto->set_canonical_code(status.raw_code());
    }
  }
  if (!status.message().empty()) proto->set_message(std::string(status.message()));
  status.ForEachPayload([proto](absl::string_view key, const absl::Cord& value) {
    // These two keys carry the space and the message set, which are saved in their own fields, so
    // they are not repeated as payloads.
    if (key == kErrorSpacePayloadKey || key == kMessageSetPayloadKey) return;
    Any* payload = proto->mutable_message_set()
                       ->MutableExtension(NonMessageSetPayload::message_set_extension)
                       ->add_payloads();
    payload->set_type_url(std::string(key));
    payload->set_value(std::string(value));
  });
}

void SaveStatusToProto(const Status& status, StatusProto* proto) {
  InternalSaveStatusToProto(status, proto);
  if (HasPayload(status)) proto->mutable_message_set()->MergeFrom(MakePayloadsSet(status));
}

Status MakeStatusFromProto(const StatusProto& proto, SourceLocation location) {
  // Code 0 means OK, whatever the space, message or payloads hold.
  if (proto.code() == 0) return Status();
  const ErrorSpace* space = ErrorSpace::Find(proto.space());
  Status status;
  if (space == CanonicalErrorSpace()) {
    status = Status(static_cast<absl::StatusCode>(proto.code()), proto.message(),
                    location);
  } else if (space != nullptr) {
    const absl::StatusCode canonical =
        proto.has_canonical_code()
            ? static_cast<absl::StatusCode>(proto.canonical_code())
            : space->CanonicalCode(proto.code());
    // A space code whose canonical code is OK still loads as an error, through a status that is
    // non-OK despite its OK code.
    status = canonical == absl::StatusCode::kOk
                 ? status_internal::MakeNonOkStatusWithOkCode(proto.message())
                 : Status(canonical, proto.message(), location);
    status_internal::ErrorSpacePayload::Set(space, proto.code(), &status);
  } else {
    // An unknown space keeps its name and code only in the message: space "foo", code 5 and
    // message "m" give "invalid status foo::5: m". The code is the stored canonical one, or
    // UNKNOWN when it is absent or OK.
    absl::StatusCode canonical =
        proto.has_canonical_code()
            ? static_cast<absl::StatusCode>(proto.canonical_code())
            : absl::StatusCode::kUnknown;
    if (canonical == absl::StatusCode::kOk) canonical = absl::StatusCode::kUnknown;
    status = Status(canonical,
                    absl::StrCat("invalid status ", proto.space(), "::",
                                 proto.code(), ": ", proto.message()),
                    location);
  }
  if (proto.has_message_set()) {
    const auto& payloads =
        proto.message_set().GetExtension(NonMessageSetPayload::message_set_extension);
    for (const Any& payload : payloads.payloads()) {
      status.SetPayload(payload.type_url(), absl::Cord(payload.value()));
    }
    // Whatever remains of the message set after removing the payload extension is kept as
    // serialized bytes under the message-set key, which saving skips as a payload.
    proto2::bridge::MessageSet rest = proto.message_set();
    rest.ClearExtension(NonMessageSetPayload::message_set_extension);
    const std::string bytes = rest.SerializePartialAsString();
    if (!bytes.empty()) status.SetPayload(kMessageSetPayloadKey, absl::Cord(bytes));
  }
  return status;
}

quorvane::rpc::Status SaveStatusAsRpcStatus(const Status& status) {
  quorvane::rpc::Status rpc;
  int code = static_cast<int>(status.code());
  // A non-OK status with an OK canonical code would read back as OK, so it is sent as UNKNOWN.
  if (code == 0 && !status.ok()) code = static_cast<int>(absl::StatusCode::kUnknown);
  rpc.set_code(code);
  rpc.set_message(std::string(status.message()));
  // Every payload becomes a detail, including the internal space and message-set keys.
  status.ForEachPayload([&rpc](absl::string_view key, const absl::Cord& value) {
    Any* detail = rpc.add_details();
    detail->set_type_url(std::string(key));
    detail->set_value(std::string(value));
  });
  return rpc;
}

Status MakeStatusFromRpcStatus(const quorvane::rpc::Status& rpc,
                               SourceLocation location) {
  // The code alone decides: 0 gives OK and drops the message and the details.
  if (rpc.code() == 0) return Status();
  Status status(static_cast<absl::StatusCode>(rpc.code()), rpc.message(), location);
  for (const Any& detail : rpc.details()) {
    status.SetPayload(detail.type_url(), absl::Cord(detail.value()));
  }
  return status;
}

const ErrorSpacePayload& LinkErrorSpacePayloadReflection() {
  return ::util::ErrorSpacePayload::default_instance();
}

}  // namespace util
