#include "net/rpc/log_filter.h"

#include <atomic>
#include <unordered_map>

#include "absl/base/internal/raw_logging.h"

namespace rpc {
namespace {

using FilterMap =
    std::unordered_map<std::type_index, FilterCallbackCallerInternal*>;

// A published registry never changes. One that a change replaces is never
// freed, because readers may still hold it: the new one keeps it.
struct Registry {
  FilterMap filters;
  const Registry* replaced;
};

std::atomic<const Registry*> current_registry{nullptr};

const Registry* CurrentRegistry() {
  const Registry* current = current_registry.load(std::memory_order_acquire);
  if (current != nullptr) return current;
  const Registry* empty = new Registry{FilterMap(), nullptr};
  if (current_registry.compare_exchange_strong(current, empty,
                                               std::memory_order_acq_rel)) {
    return empty;
  }
  delete empty;
  return current;
}

// Publishes `change` applied to a copy of the current registry, starting
// again from the newer registry when another change was published first.
template <typename Change>
void ChangeFilters(Change change) {
  const Registry* current = CurrentRegistry();
  for (;;) {
    auto* next = new Registry{current->filters, current};
    change(&next->filters);
    if (current_registry.compare_exchange_strong(current, next,
                                                 std::memory_order_acq_rel)) {
      return;
    }
    delete next;
  }
}

}  // namespace

void SetLogFilterInternal(std::type_index type,
                          FilterCallbackCallerInternal* filter) {
  ChangeFilters([&](FilterMap* filters) {
    if (!filters->emplace(type, filter).second) {
      absl::raw_logging_internal::RawLog(
          absl::LogSeverity::kFatal, "rpc-filter-internal", 70,
          "Filter for %s is already registered.", type.name());
    }
  });
}

void EraseFilterOrDieInternal(std::type_index type) {
  ChangeFilters([&](FilterMap* filters) {
    if (filters->erase(type) == 0) {
      absl::raw_logging_internal::RawLog(
          absl::LogSeverity::kFatal, "rpc-filter-internal", 60,
          "Filter for %s is not currently registered.", type.name());
    }
  });
}

bool ApplyLogFilterInternal(std::type_index type,
                            const proto2::Message* message) {
  const FilterMap& filters = CurrentRegistry()->filters;
  const auto found = filters.find(type);
  if (found == filters.end()) return false;
  return found->second->function(found->second->arg, message);
}

bool HasLogFilterInternal(std::type_index type) {
  return CurrentRegistry()->filters.count(type) != 0;
}

}  // namespace rpc
