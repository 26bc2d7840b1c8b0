// The analytics events of the public face detector. Alone in its program:
// the first detection of the process is the cold one.
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "api/testing/api_test_support.h"
#include "api/tsq_face_detector.h"
#include "gtest/gtest.h"

namespace {

TEST(TSQFaceDetectorEventsTest, CreationDetectionAndAggregatedEvents) {
  api_testing::ScopedModelDirectory models;
  std::mutex mutex;
  // Each entry pairs the name the transport was called with and the event it was given; the
  // transport can be called from a thread other than the test's, so every push is taken under the
  // mutex.
  std::vector<std::pair<int, TESSELOx_EBRXEmbrixMlSdkLogEvent>> sent;
  TSQAnalyticsLogger::SetTransport([&](int name, const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back({name, event});
  });
  auto logger = std::make_shared<TSQAnalyticsLogger>(TSQContext::defaultContext(), "8.0.0", 6);
  // With an hour-long interval, events after the first are held and aggregated instead of sent
  // again, so they only reach the transport when flush() is called below.
  logger->setThrottleInterval(absl::Hours(1));
  TSQFaceDetectorOptions options;
  options.setMinFaceSize(0.05);
  // Creating the detector sends the first event (name 2), which records the options, so its min
  // face size of 0.05 can be checked.
  const std::shared_ptr<TSQFaceDetector> detector = TSQFaceDetector::initWithOptions(options, logger);
  const auto image = std::make_shared<TSQVisionImage>(api_testing::CellImage(640, 480, 320, 160));
  // resultsInImage refuses the main thread (see SynchronousCallsRefuseTheMainThread), so the three
  // requests run on their own thread.
  std::thread caller([&] {
    platform::ErrorPtr error;
    ASSERT_EQ(detector->resultsInImage(image, &error)->size(), 1u);  // sent at once, cold
    ASSERT_EQ(detector->resultsInImage(image, &error)->size(), 1u);  // aggregated
    EXPECT_FALSE(detector->resultsInImage(nullptr, &error).has_value());  // aggregated, 9999
  });
  caller.join();
  // flush() must run before the transport is cleared, or the two aggregated events would be lost
  // and the count would be 2 instead of 4.
  logger->flush();
  TSQAnalyticsLogger::SetTransport(nullptr);

  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].first, 2);
  EXPECT_EQ(sent[0].second.on_device_face_detection_log_event().detector_options().min_face_size(),
            0.05f);
  EXPECT_EQ(sent[1].first, 1);
  const TESSELOx_EBRXOnDeviceFaceDetectionLogEvent& first =
      sent[1].second.on_device_face_detection_log_event();
  EXPECT_EQ(first.inference_common_log_event().error_code(), 0);
  EXPECT_TRUE(first.inference_common_log_event().is_cold_call());
  EXPECT_EQ(first.non_contour_detected_faces(), 1u);
  EXPECT_EQ(first.contour_detected_faces(), 0u);
  EXPECT_EQ(first.image_info().width(), 640);
  std::vector<int> codes;
  // Entries 2 and 3 are the aggregated events, one per distinct error code, each with a count of 1
  // and a warm-call key.
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(sent[i].first, 203);
    EXPECT_EQ(sent[i].second.event_name(), 203);
    const auto& aggregated = sent[i].second.aggregated_on_device_face_detection_log_event();
    EXPECT_EQ(aggregated.event_count(), 1u);
    EXPECT_FALSE(aggregated.log_event_key().is_cold_call());
    codes.push_back(aggregated.log_event_key().error_code());
  }
  // Nothing here fixes the order of the two aggregated events, so their codes are sorted before
  // comparing.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 9999}));

  // What the provider makes of malformed events.
  EXPECT_EQ(detector->aggregatedLogEventKeyFromLogEvent(TESSELOx_EBRXEmbrixMlSdkLogEvent()),
            nullptr);
  // A default-constructed event carries no face detection event, so the provider has no duration
  // to read from it.
  EXPECT_FALSE(detector->durationMsFromLogEvent(TESSELOx_EBRXEmbrixMlSdkLogEvent()).has_value());
  EXPECT_EQ(detector->aggregatedLogEventFromLogEventKey(TESSELOx_EBRXDurationStats(), 1,
                                                        TESSELOx_EBRXDurationStats()),
            nullptr);
}

}  // namespace
