// Outside bytes that reach the status layer: error-space payloads, the two
// message forms of a status (whose payloads may carry any key, saved stack
// traces included) and the bounded varint parsers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/coding/two_values_varint.h"
#include "util/coding/varint.h"
#include "util/task/status.h"
#include "util/task/status_conversions.h"

// Every parser below gets the whole input, and each result is thrown away, so only a fault inside
// a parser is reported.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The payload parser sees the raw bytes before any protobuf check, so it also gets bytes that
  // are not a valid message.
  util::status_internal::ParseErrorSpacePayload(absl::Cord(bytes));

  util::StatusProto proto;
  // Only bytes that parse as a StatusProto build a status, which is printed both ways and saved
  // back into a fresh proto.
  if (proto.ParseFromString(bytes)) {
    const util::Status status = util::MakeStatusFromProto(proto);
    (void)util::StatusToString(status);
    (void)status.ToString();
    util::StatusProto saved;
    util::SaveStatusToProto(status, &saved);
  }
  quorvane::rpc::Status rpc;
  if (rpc.ParseFromString(bytes)) {
    const util::Status status = util::MakeStatusFromRpcStatus(rpc);
    (void)util::StatusToString(status);
    (void)status.ToString();
    (void)util::SetMessage(status, "m");
  }

  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  // A loop ends when the parser returns null or the pointer reaches end; any other return is the
  // next start.
  for (const char* p = begin; p != nullptr && p < end;) {
    std::uint64_t value;
    p = Varint::Parse64WithLimit(p, end, &value);
  }
  for (const char* p = begin; p != nullptr && p < end;) {
    std::uint64_t a, b;
    p = util::coding::TwoValuesVarint::Decode64WithLimit(p, end, &a, &b);
  }
  for (const char* p = begin; p != nullptr && p < end;) {
    std::uint32_t a, b;
    p = util::coding::TwoValuesVarint::Decode32WithLimit(p, end, &a, &b);
  }
  // The backward parser starts at end, so this loop runs while p stays above begin.
  for (const char* p = end; p != nullptr && p > begin;) {
    std::uint32_t value;
    p = Varint::Parse32BackwardSlow(p, begin, &value);
  }
  return 0;
}
