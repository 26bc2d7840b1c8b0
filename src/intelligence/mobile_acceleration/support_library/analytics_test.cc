/*
 * Tests the analytics registry and adaptor from outside. Recording receivers registered per
 * namespace capture each started event's parameters, each ended event's results and each lifecycle
 * notification, and the tests read those records once the adaptors are out of scope. The fixture
 * clears the registry and resets the lifecycle state after every test, because both are
 * process-wide. Death tests cover the mini-benchmark factory lookup and the two misuses that stop
 * the process.
 */
#include "intelligence/mobile_acceleration/support_library/analytics.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/registration/registry.h"
#include "util/task/status_builder.h"

namespace acceleration {
namespace {

// What a recording receiver saw.
struct Record {
  // One entry per Start call, in call order; events of other namespaces never reach this record.
  std::vector<EventParams> started;
  std::vector<EventResults> ended;
  // Every state pushed to the receiver, including the one sent when it was registered.
  std::vector<bool> lifecycle;
};

class RecordingEvent : public StartedEvent {
 public:
  explicit RecordingEvent(Record* record) : record_(record) {}
  void End(const EventResults& results) override {
    record_->ended.push_back(results);
  }
  void Hang(bool, int) override {}

 private:
  Record* record_;
};

class RecordingReceiver : public AnalyticsReceiver {
 public:
  explicit RecordingReceiver(Record* record) : record_(record) {}
  std::unique_ptr<StartedEvent> Start(const Acceleration&,
                                      const EventParams& params) override {
    record_->started.push_back(params);
    // All events of a receiver write into the same record, so ended entries follow the order in
    // which adaptors end.
    return std::make_unique<RecordingEvent>(record_);
  }
  void NotifyProcessLifecycleState(bool in_background) override {
    record_->lifecycle.push_back(in_background);
  }
  void MissingEnd(const Acceleration&, const EventParams&) override {}
  void WholeEvent(const Acceleration&, const EventParams&,
                  const EventResults&, absl::Time, absl::Time) override {}
  bool ShouldDisableDueToCrashes(const Acceleration&) override { return true; }
  int32_t GetStartCount(const Acceleration&, EventType) override { return 0; }
  std::vector<ValidationTestResult> GetValidationTestResults(
      const Acceleration&) override {
    return {};
  }

 private:
  Record* record_;
};

// Only the model namespace is set, and it alone picks the receiver that gets the adaptor's event.
Acceleration InNamespace(const std::string& name) {
  Acceleration acceleration;
  acceleration.mutable_inference_to_use_for()->set_model_namespace(name);
  return acceleration;
}

class AnalyticsTest : public testing::Test {
 protected:
  // Clearing first means the reset below notifies no receiver; the next test starts with an empty
  // registry and the process in the foreground.
  ~AnalyticsTest() override {
    AnalyticsReceiver::ClearAllReceiversForTesting();
    AnalyticsReceiver::SetProcessLifecycleState(false);
  }
};

TEST_F(AnalyticsTest, EventsReachTheNamespacesReceiver) {
  Record record;
  AnalyticsReceiver::RegisterReceiver("faces", new RecordingReceiver(&record));
  {
    AnalyticsAdaptor compilation =
        AnalyticsAdaptor::StartCompilation(InNamespace("faces"));
    compilation(util::OkStatus());
    // "x" has no receiver, so this event goes to the no-op receiver and adds nothing to the
    // record, which is why two starts are expected below; it still has to be ended.
    AnalyticsAdaptor other = AnalyticsAdaptor::StartExecution(InNamespace("x"));
    other.EndEvent("");
    AnalyticsAdaptor execution =
        AnalyticsAdaptor::StartEvent(InNamespace("faces"), {FACE_DETECTION, 2, 7});
    execution.SetQuelnetError(5);
    execution.DisabledDueToCrashes();
    execution.EndEvent("done");
  }
  // All three adaptors were ended and destroyed at the closing brace, so the record is complete
  // here.
  ASSERT_EQ(record.started.size(), 2u);
  EXPECT_EQ(record.started[0].phase, 1);
  EXPECT_EQ(record.started[0].execution_index, -1);
  EXPECT_EQ(record.started[0].event_type, FACE_DETECTION);
  EXPECT_EQ(record.started[1].phase, 2);
  EXPECT_EQ(record.started[1].execution_index, 7);
  ASSERT_EQ(record.ended.size(), 2u);
  EXPECT_EQ(record.ended[0].error_code, 0);
  EXPECT_EQ(record.ended[0].message, "");
  EXPECT_EQ(record.ended[1].quelnet_error, 5);
  EXPECT_TRUE(record.ended[1].disabled_due_to_crashes);
  EXPECT_EQ(record.ended[1].message, "done");
}

TEST_F(AnalyticsTest, CodesBeforeAndAfterAFallback) {
  Record record;
  AnalyticsReceiver::RegisterReceiver("faces", new RecordingReceiver(&record));
  {
    AnalyticsAdaptor adaptor =
        AnalyticsAdaptor::StartCompilation(InNamespace("faces"));
    // InvalidArgument goes to error_code before the fallback is marked; the OK status below
    // records nothing, so error_code_after_fallback stays 0.
    adaptor.FallbackDidHappen(util::InvalidArgumentError("delegate"));
    EXPECT_TRUE(adaptor(util::OkStatus()).ok());
  }
  {
    AnalyticsAdaptor adaptor =
        AnalyticsAdaptor::StartCompilation(InNamespace("faces"));
    adaptor.FallbackDidHappen(util::InternalError(""));
    // A status builder finishes through the adaptor.
    const util::Status status =
        util::StatusBuilder(util::UnknownError("cpu"), UTIL_LOC).With(adaptor);
    EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  }
  ASSERT_EQ(record.ended.size(), 2u);
  EXPECT_TRUE(record.ended[0].fallback_happened);
  EXPECT_EQ(record.ended[0].error_code,
            static_cast<int>(absl::StatusCode::kInvalidArgument));
  EXPECT_EQ(record.ended[0].error_code_after_fallback, 0);
  EXPECT_EQ(record.ended[1].error_code,
            static_cast<int>(absl::StatusCode::kInternal));
  EXPECT_EQ(record.ended[1].error_code_after_fallback,
            static_cast<int>(absl::StatusCode::kUnknown));
}

TEST_F(AnalyticsTest, LifecycleStateIsToldOnChangesOnly) {
  Record record;
  AnalyticsReceiver::RegisterReceiver("a", new RecordingReceiver(&record));
  // Registration itself tells the receiver the current state, false after the fixture reset.
  EXPECT_EQ(record.lifecycle, std::vector<bool>{false});  // at registration
  AnalyticsReceiver::SetProcessLifecycleState(true);
  // The same state again is stored but not told, so only one more entry.
  AnalyticsReceiver::SetProcessLifecycleState(true);
  EXPECT_EQ(record.lifecycle, (std::vector<bool>{false, true}));
  EXPECT_TRUE(AnalyticsReceiver::IsProcessInBackground());
  Record late;
  // A receiver registered after the change learns the background state at once.
  AnalyticsReceiver::RegisterReceiver("b", new RecordingReceiver(&late));
  EXPECT_EQ(late.lifecycle, std::vector<bool>{true});
}

TEST_F(AnalyticsTest, UnknownNamespacesGetTheNoOpReceiver) {
  AnalyticsReceiver* receiver = AnalyticsReceiver::GetReceiver("nobody");
  // Every unregistered namespace gets one shared no-op receiver.
  EXPECT_EQ(AnalyticsReceiver::GetReceiver("nobody either"), receiver);
  EXPECT_FALSE(receiver->ShouldDisableDueToCrashes(Acceleration()));
  // The no-op receiver reports the largest int32_t as its start count and never asks for a crash
  // disable.
  EXPECT_EQ(receiver->GetStartCount(Acceleration(), FACE_DETECTION), 2147483647);
  EXPECT_TRUE(receiver->GetValidationTestResults(Acceleration()).empty());
}

TEST_F(AnalyticsTest, MiniBenchmarkWithoutAnImplementationDoesNothing) {
  std::unique_ptr<MiniBenchmark> benchmark(
      CreateMiniBenchmark(MinibenchmarkSettings(), "ns", "id"));
  // No factory is registered under "MiniBenchmarkImpl" in this process, so the do-nothing
  // benchmark answers.
  EXPECT_EQ(benchmark->NumRemainingAccelerationTests(), -1);
  EXPECT_FALSE(benchmark->GetBestAcceleration().has_tflite_settings());
}

class CountingMiniBenchmark : public MiniBenchmark {
 public:
  Acceleration GetBestAcceleration() override { return Acceleration(); }
  void TriggerMiniBenchmark() override {}
  void LogEvents(EventHandler*) override {}
  void SetEventTimeoutForTesting(int64_t) override {}
  int32_t NumRemainingAccelerationTests() override { return 7; }
};

int RemainingTestsOfARegisteredMiniBenchmark() {
  using Registerer = util_registration::FactoryRegisterer<
      MiniBenchmark*, const MinibenchmarkSettings&, const std::string&,
      const std::string&>;
  // Registers a factory with the signature CreateMiniBenchmark looks up, so the call below builds
  // a CountingMiniBenchmark.
  util_registration::internal::RegisterStatically<Registerer>(
      "MiniBenchmarkImpl", __FILE__,
      [](const MinibenchmarkSettings&, const std::string&,
         const std::string&) -> MiniBenchmark* {
        return new CountingMiniBenchmark();
      });
  std::unique_ptr<MiniBenchmark> benchmark(
      CreateMiniBenchmark(MinibenchmarkSettings(), "ns", "id"));
  // 7 here shows the registered factory was used; the death test checks it as the child's exit
  // code.
  return benchmark->NumRemainingAccelerationTests();
}

TEST(AnalyticsDeathTest, RegisteredMiniBenchmarkIsCreated) {
  // In a child process: the registration would outlive this test.
  EXPECT_EXIT(std::_Exit(RemainingTestsOfARegisteredMiniBenchmark()),
              testing::ExitedWithCode(7), "");
}

TEST(AnalyticsDeathTest, ProgrammingErrorsStop) {
  // Even an event of an empty Acceleration, routed to the no-op receiver, stops the process when
  // its adaptor is destroyed unended.
  EXPECT_DEATH(
      { AnalyticsAdaptor adaptor = AnalyticsAdaptor::StartCompilation({}); },
      "The started analytics event has not ended yet\\.");
  EXPECT_DEATH(
      {
        Record record;
        AnalyticsReceiver::RegisterReceiver("twice",
                                            new RecordingReceiver(&record));
        AnalyticsReceiver::RegisterReceiver("twice",
                                            new RecordingReceiver(&record));
      },
      "AnalyticsReceiver was already registered for namespace=twice");
}

}  // namespace
}  // namespace acceleration
