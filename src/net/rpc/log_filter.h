// A process-wide registry of log filters of the RPC layer, one per message
// type: before a message of a registered type is logged, its filter decides
// whether it may be. Lookups take no lock; registering and erasing publish
// a new registry, so a filter may be looked up while another is changed.
#ifndef NET_RPC_LOG_FILTER_H_
#define NET_RPC_LOG_FILTER_H_

#include <typeindex>

namespace proto2 {
class Message;
}  // namespace proto2

namespace rpc {

// A filter: `function` is called with `arg` and the message; its answer is
// the filter's. The registrant keeps it alive while it is registered.
struct FilterCallbackCallerInternal {
  void* arg;
  bool (*function)(void* arg, const proto2::Message* message);
};

// Registers the filter of `type`; a type that has one stops the process.
void SetLogFilterInternal(std::type_index type,
                          FilterCallbackCallerInternal* filter);
// Removes the filter of `type`; a type without one stops the process.
void EraseFilterOrDieInternal(std::type_index type);
// The answer of the filter of `type` on `message`; false when `type` has no
// filter.
bool ApplyLogFilterInternal(std::type_index type,
                            const proto2::Message* message);
bool HasLogFilterInternal(std::type_index type);

}  // namespace rpc

#endif  // NET_RPC_LOG_FILTER_H_
