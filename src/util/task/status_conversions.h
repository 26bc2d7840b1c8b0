// The message forms of a status, so that an error with its space, code,
// message and payloads survives serialisation: util.StatusProto (the kit's
// own form) and quorvane.rpc.Status (the form of remote-call statuses).
// Source locations and saved stack traces are not part of either form; a
// rebuilt status carries the location given to the Make function.
#ifndef UTIL_TASK_STATUS_CONVERSIONS_H_
#define UTIL_TASK_STATUS_CONVERSIONS_H_

#include "quorvane/rpc/status.pb.h"
#include "util/task/source_location.h"
#include "util/task/status.h"
#include "util/task/status.pb.h"

namespace util {

// Writes `status` into `proto` (cleared first): nothing for OK; else the
// space's code and name, the canonical code (for a non-generic space), the
// message, the payloads (in the util.NonMessageSetPayload extension of
// `message_set`) and the status's message-set payload merged into
// `message_set`. An error is never written in a form that reads back as OK.
void SaveStatusToProto(const Status& status, StatusProto* proto);
// The same without the message-set payload.
void InternalSaveStatusToProto(const Status& status, StatusProto* proto);
// The status that `proto` describes, made at `location`. A proto naming an
// unregistered space gives an error (UNKNOWN, or its canonical code) whose
// message reads "invalid status <space>::<code>: <message>".
Status MakeStatusFromProto(const StatusProto& proto,
                           SourceLocation location = SourceLocation::current());

// The canonical code, the message and every payload as a detail. An error is
// never written with code 0: one whose code reads OK is written as UNKNOWN.
quorvane::rpc::Status SaveStatusAsRpcStatus(const Status& status);
// The plain status of `rpc`'s code and message, with each detail as a payload.
Status MakeStatusFromRpcStatus(const quorvane::rpc::Status& rpc,
                               SourceLocation location = SourceLocation::current());

// Keeps util.ErrorSpacePayload linked; returns its default instance.
const ErrorSpacePayload& LinkErrorSpacePayloadReflection();

}  // namespace util

#endif  // UTIL_TASK_STATUS_CONVERSIONS_H_
