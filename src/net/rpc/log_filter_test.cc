/*
 * Tests the process-wide log filter registry through its four functions. It covers lookups and
 * calls by type, the fatal errors for a second registration and for erasing an absent filter, and
 * registrations and erasures from many threads at once. Each test keys its filters on its own
 * MessageType numbers, so entries from one test do not reach another.
 */
#include "net/rpc/log_filter.h"

#include <thread>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace rpc {
namespace {

// A distinct empty type for each N, giving as many distinct type_index keys as a test needs.
template <int N>
struct MessageType {};

// Answers whether the message is the one it was made for, and counts calls.
struct ExpectedMessage {
  const proto2::Message* message;
  int calls = 0;

  // Counts every call before answering, so a test can tell whether the registry reached the filter
  // at all.
  static bool Check(void* arg, const proto2::Message* message) {
    auto* self = static_cast<ExpectedMessage*>(arg);
    ++self->calls;
    return message == self->message;
  }
};

// The filter only compares this pointer and never dereferences it, so any address serves as a
// message.
const proto2::Message* FakeMessage(const void* p) {
  return static_cast<const proto2::Message*>(p);
}

TEST(LogFilterTest, FiltersAnswerForTheirTypeOnly) {
  const int storage = 0;
  ExpectedMessage expected{FakeMessage(&storage)};
  FilterCallbackCallerInternal filter{&expected, ExpectedMessage::Check};
  const std::type_index type = typeid(MessageType<1>);
  const std::type_index other = typeid(MessageType<2>);
  EXPECT_FALSE(HasLogFilterInternal(type));
  EXPECT_FALSE(ApplyLogFilterInternal(type, expected.message));

  SetLogFilterInternal(type, &filter);
  EXPECT_TRUE(HasLogFilterInternal(type));
  EXPECT_FALSE(HasLogFilterInternal(other));
  EXPECT_TRUE(ApplyLogFilterInternal(type, expected.message));
  // This still calls the filter; null differs from the expected message, so the answer is false.
  EXPECT_FALSE(ApplyLogFilterInternal(type, nullptr));
  EXPECT_FALSE(ApplyLogFilterInternal(other, expected.message));
  // Two, not three: the lookup for `other` finds no filter and never calls Check.
  EXPECT_EQ(expected.calls, 2);

  EraseFilterOrDieInternal(type);
  EXPECT_FALSE(HasLogFilterInternal(type));
  EXPECT_FALSE(ApplyLogFilterInternal(type, expected.message));
  EXPECT_EQ(expected.calls, 2);
}

TEST(LogFilterDeathTest, OneFilterPerTypeAndOnlyRegisteredOnesErased) {
  FilterCallbackCallerInternal filter{nullptr, ExpectedMessage::Check};
  const std::type_index type = typeid(MessageType<3>);
  // EXPECT_DEATH runs the statement in a child process. The patterns require the tag and the
  // number each RawLog call passes, which tell the two fatal messages apart.
  EXPECT_DEATH(EraseFilterOrDieInternal(type),
               "rpc-filter-internal.*60.*Filter for .*MessageType.* is not "
               "currently registered\\.");
  // Both registrations happen in the child, so the parent's registry keeps no filter for
  // MessageType<3>.
  EXPECT_DEATH(
      {
        SetLogFilterInternal(type, &filter);
        SetLogFilterInternal(type, &filter);
      },
      "rpc-filter-internal.*70.*Filter for .*MessageType.* is already "
      "registered\\.");
}

template <int... N>
std::vector<std::type_index> Types(std::integer_sequence<int, N...>) {
  // Offset by 100 so these types differ from MessageType<1> to <3> used above.
  return {typeid(MessageType<100 + N>)...};
}

// Changes made at once from several threads are all published.
TEST(LogFilterTest, ConcurrentChangesAreAllKept) {
  const std::vector<std::type_index> types =
      Types(std::make_integer_sequence<int, 16>());
  FilterCallbackCallerInternal filter{nullptr, ExpectedMessage::Check};
  auto each_type = [&](auto change) {
    std::vector<std::thread> threads;
    for (const std::type_index& type : types) {
      // `change` is captured by reference, and every thread is joined before each_type returns.
      threads.emplace_back([&change, type] { change(type); });
    }
    for (std::thread& thread : threads) thread.join();
  };
  // Sixteen threads register at once. Losers of the compare-exchange retry from the newer
  // registry, so every registration must be present afterwards.
  each_type([&](std::type_index type) { SetLogFilterInternal(type, &filter); });
  for (const std::type_index& type : types) {
    EXPECT_TRUE(HasLogFilterInternal(type)) << type.name();
  }
  each_type([](std::type_index type) { EraseFilterOrDieInternal(type); });
  for (const std::type_index& type : types) {
    EXPECT_FALSE(HasLogFilterInternal(type)) << type.name();
  }
}

}  // namespace
}  // namespace rpc
