/*
 * Exercises the host layer through its public calls: the analytics logger's throttling, per-key
 * aggregation, flush and send on destruction, the log sink, the error helpers, the detector
 * options, the default context, vision image wrapping, and the VNT resource lookup, pixel
 * conversions and logger observer. Each test that installs a process-wide transport, sink or
 * observer captures locals by reference. It resets that hook to null before those locals go, so
 * later calls never reach a dead frame.
 */
#include "platform/host/host.h"

#include <stdlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/host/vnt.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

using Key = TESSELOx_EBRXAggregatedOnDeviceFaceDetectionLogEvent::LogEventKey;

// Aggregates by error code; the duration is the event's.
class CodeProvider : public TSQAnalyticsLoggerAggregationProvider {
 public:
  // Keys each event by its face detection error code alone, so events that differ only in duration
  // fall into one aggregate.
  std::shared_ptr<const google::protobuf::MessageLite> aggregatedLogEventKeyFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) override {
    auto key = std::make_shared<Key>();
    key->set_error_code(
        event.on_device_face_detection_log_event().inference_common_log_event().error_code());
    return key;
  }
  // The cast assumes `key` is a Key, which is the only key type this provider produces.
  std::shared_ptr<TESSELOx_EBRXEmbrixMlSdkLogEvent> aggregatedLogEventFromLogEventKey(
      const google::protobuf::MessageLite& key, uint64_t count,
      const TESSELOx_EBRXDurationStats& stats) override {
    auto event = std::make_shared<TESSELOx_EBRXEmbrixMlSdkLogEvent>();
    auto* aggregated = event->mutable_aggregated_on_device_face_detection_log_event();
    *aggregated->mutable_log_event_key() = static_cast<const Key&>(key);
    aggregated->set_event_count(count);
    *aggregated->mutable_inference_duration_stats() = stats;
    return event;
  }
  // Every aggregate of this provider goes out under name 203, which the first test checks for each
  // aggregated send.
  int aggregationEventNameFromCommonLogEvent(const TESSELOx_EBRXEmbrixMlSdkLogEvent&) override {
    return 203;
  }
  // Always returns a duration, so every aggregated event adds to the min, max and average stats.
  std::optional<uint64_t> durationMsFromLogEvent(
      const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) override {
    return event.on_device_face_detection_log_event().inference_common_log_event().duration_ms();
  }
};

// Sets only the error code and duration, the two fields the provider reads.
TESSELOx_EBRXEmbrixMlSdkLogEvent Event(int code, uint64_t duration) {
  TESSELOx_EBRXEmbrixMlSdkLogEvent event;
  auto* common =
      event.mutable_on_device_face_detection_log_event()->mutable_inference_common_log_event();
  common->set_error_code(code);
  common->set_duration_ms(duration);
  return event;
}

TEST(AnalyticsLoggerTest, ThrottledEventsAreAggregatedByKey) {
  std::vector<std::pair<int, TESSELOx_EBRXEmbrixMlSdkLogEvent>> sent;
  TSQAnalyticsLogger::SetTransport(
      [&](int name, const TESSELOx_EBRXEmbrixMlSdkLogEvent& event) { sent.push_back({name, event}); });
  auto provider = std::make_shared<CodeProvider>();
  {
    TSQAnalyticsLogger logger(TSQContext::defaultContext(), "8.0.0", 6);
    // One hour keeps every later name-1 event within the interval of the first send for the rest
    // of the test.
    logger.setThrottleInterval(absl::Hours(1));
    // logEvent is not throttled, so this goes out at once under name 2.
    logger.logEvent(Event(0, 0), 2);
    logger.logThrottledEvent(Event(0, 5), 1, provider);  // sent
    // This and the next two events are counted rather than sent: two under code 0 (10 and 30 ms)
    // and one under code 9999.
    logger.logThrottledEvent(Event(0, 10), 1, provider);
    logger.logThrottledEvent(Event(0, 30), 1, provider);
    logger.logThrottledEvent(Event(9999, 7), 1, provider);
    ASSERT_EQ(sent.size(), 2u);
    // Sends one aggregated event per pending key (codes 0 and 9999) and empties them, so the
    // code-0 count starts again.
    logger.flush();
    ASSERT_EQ(sent.size(), 4u);
    // Still aggregated, as the three aggregated sends checked below show. It only goes out when
    // the logger is destroyed at the closing brace.
    logger.logThrottledEvent(Event(0, 1), 1, provider);
  }  // the last one is sent when the logger goes
  TSQAnalyticsLogger::SetTransport(nullptr);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].first, 2);
  EXPECT_EQ(sent[1].first, 1);
  std::vector<std::pair<int, uint64_t>> aggregates;  // code, count
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(sent[i].first, 203);
    const auto& aggregated = sent[i].second.aggregated_on_device_face_detection_log_event();
    aggregates.push_back({aggregated.log_event_key().error_code(), aggregated.event_count()});
    // Only the first code-0 aggregate holds two durations: min 10, max 30, average (10 + 30) / 2 =
    // 20. The 5 ms event was sent whole and is not in these stats.
    if (aggregated.log_event_key().error_code() == 0 && aggregated.event_count() == 2) {
      EXPECT_EQ(aggregated.inference_duration_stats().min_ms(), 10u);
      EXPECT_EQ(aggregated.inference_duration_stats().max_ms(), 30u);
      EXPECT_EQ(aggregated.inference_duration_stats().avg_ms(), 20u);
    }
  }
  EXPECT_THAT(aggregates, ElementsAre(Pair(0, 2), Pair(9999, 1), Pair(0, 1)));
}

// The first event is sent at once. The second waits in an aggregate that holds the provider only
// weakly, so after the reset flush drops it and the count stays 1.
TEST(AnalyticsLoggerTest, AggregatesOfAGoneProviderAreDropped) {
  int sent = 0;
  TSQAnalyticsLogger::SetTransport([&](int, const TESSELOx_EBRXEmbrixMlSdkLogEvent&) { ++sent; });
  TSQAnalyticsLogger logger(TSQContext::defaultContext(), "8.0.0", 6);
  logger.setThrottleInterval(absl::Hours(1));
  auto provider = std::make_shared<CodeProvider>();
  logger.logThrottledEvent(Event(0, 1), 1, provider);
  logger.logThrottledEvent(Event(0, 1), 1, provider);
  provider.reset();
  logger.flush();
  TSQAnalyticsLogger::SetTransport(nullptr);
  EXPECT_EQ(sent, 1);
}

TEST(HostTest, LogLinesErrorsAndOptions) {
  std::vector<std::pair<int, std::string>> lines;
  TSQSetLogSink([&](TSQLoggerLevel, int code, const std::string& message) {
    lines.push_back({code, message});
  });
  // An info line still reaches an installed sink, although by default only warning or worse is
  // printed.
  TSQLog(TSQLoggerLevelInfo, 9001, "hello");
  TSQSetLogSink(nullptr);
  EXPECT_THAT(lines, ElementsAre(Pair(9001, "hello")));

  platform::ErrorPtr error;
  tsq_saveInvalidArgumentMLErrorWithDescription("bad", &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, TSQErrorCodeInvalidArgument);
  EXPECT_EQ(error->description, "bad");
  // With a null out-parameter nothing is stored, so this call only has to return.
  tsq_saveUnknownMLErrorWithDescription("ignored", nullptr);

  const platform::Dictionary options = TSQVisionDetectorUtil::detectionOptionsForOrientation(6);
  EXPECT_EQ(options.at(TESSELOx_VNTDetectorImageOrientation).integerValue(), 6);
  EXPECT_EQ(TSQContext::defaultContext()->name(), "[DEFAULT]");
}

TEST(HostTest, VisionImagesWrapMachineLearningImages) {
  // A 4 x 2 RGBA bitmap needs 4 * 2 * 4 = 32 bytes.
  auto bitmap = CGImage::CreateRGBA(4, 2, std::vector<uint8_t>(32));
  KRLImage ml_image(bitmap);
  ml_image.setOrientation(6);
  const auto image = TSQVisionImage::initWithMLImage(ml_image);
  EXPECT_EQ(image->image(), bitmap);
  EXPECT_EQ(image->orientation(), 6);
  EXPECT_EQ(image->imageInfoProto().width(), 4);
  EXPECT_EQ(image->imageInfoProto().image_format(), TESSELOx_EBRXImageInfo::BITMAP);
  // A BGRA pixel buffer takes the pixel buffer path; its height of 5 shows up in the image record.
  const auto pixels = TSQVisionImage::initWithMLImage(
      KRLImage(CVPixelBuffer::Create(3, 5, kCVPixelFormatType_32BGRA)));
  EXPECT_NE(pixels->pixelBuffer(), nullptr);
  EXPECT_EQ(pixels->imageInfoProto().height(), 5);
}

TEST(VntUtilityTest, ResourceDirectoriesFromCodeOrEnvironment) {
  // The name becomes the variable by putting an underscore before each capital that follows a
  // lowercase letter or digit, then uppercasing everything.
  const std::string bundle = "VantorFaceDetectorResources";
  EXPECT_EQ(TESSELOx_VNTUtility::resourceEnvironmentVariable(bundle),
            "VANTOR_FACE_DETECTOR_RESOURCES");
  unsetenv("VANTOR_FACE_DETECTOR_RESOURCES");
  EXPECT_TRUE(TESSELOx_VNTUtility::resourceSearchPaths(bundle).empty());
  setenv("VANTOR_FACE_DETECTOR_RESOURCES", "/from/env", 1);
  EXPECT_THAT(TESSELOx_VNTUtility::resourceSearchPaths(bundle), ElementsAre("/from/env"));
  // A directory set in code wins over the environment variable.
  TESSELOx_VNTUtility::setResourceDirectory(bundle, "/from/code");
  EXPECT_THAT(TESSELOx_VNTUtility::resourceSearchPaths(bundle), ElementsAre("/from/code"));
  // An empty directory removes the code setting; the variable is cleared too, so later tests see
  // neither.
  TESSELOx_VNTUtility::setResourceDirectory(bundle, "");
  unsetenv("VANTOR_FACE_DETECTOR_RESOURCES");
  // EXIF orientations 2, 4, 5 and 7 are the mirrored ones.
  for (int o = 1; o <= 8; ++o) {
    EXPECT_EQ(TESSELOx_VNTUtility::isHorizontallyFlipped(o), o == 2 || o == 4 || o == 5 || o == 7);
  }
}

TEST(VntUtilityTest, PixelConversions) {
  // Red, green, blue and white with alpha 7.
  const auto image = CGImage::CreateRGBA(
      2, 2, {255, 0, 0, 7, 0, 255, 0, 7, 0, 0, 255, 7, 255, 255, 255, 7});
  int width = 0, height = 0;
  // Dropping alpha leaves 3 bytes per pixel, 12 in all; keeping it gives 2 * 2 * 4 = 16.
  EXPECT_EQ(TESSELOx_VNTUtility::rgbPixelDataFromImage(*image, 1, &width, &height, true),
            (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(TESSELOx_VNTUtility::rgbPixelDataFromImage(*image, 1, &width, &height, false).size(),
            16u);
  // Gray is (299r + 587g + 114b + 500) / 1000: red gives (299 * 255 + 500) / 1000 = 76, green 150,
  // blue 29, white 255.
  EXPECT_EQ(TESSELOx_VNTUtility::grayPixelData(*image, 1, &width, &height),
            (std::vector<uint8_t>{76, 150, 29, 255}));
  // Only orientation 1 is accepted, so 3 yields nothing.
  EXPECT_TRUE(TESSELOx_VNTUtility::grayPixelData(*image, 3, &width, &height).empty());

  const auto bgra = CVPixelBuffer::Create(2, 1, kCVPixelFormatType_32BGRA);
  const uint8_t bgra_pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(bgra_pixels, bgra_pixels + 8, bgra->baseAddress());
  // Each pixel's first and third bytes swap: 1, 2, 3, 4 becomes 3, 2, 1, 4.
  EXPECT_EQ(TESSELOx_VNTUtility::pixelBuffer32BGRATo32RGBA(*bgra),
            (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));

  // Full-range red (Y 76, Cb 85, Cr 255) and video-range mid gray (Y 126,
  // neutral chroma) in a 2 x 1 frame each.
  const auto full = CVPixelBuffer::Create(2, 1, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
  full->baseAddressOfPlane(0)[0] = full->baseAddressOfPlane(0)[1] = 76;
  full->baseAddressOfPlane(1)[0] = 85;
  full->baseAddressOfPlane(1)[1] = 255;
  // Full range: r = 76 + 1.402 * (255 - 128) ≈ 254, g = 76 + 0.344 * 43 - 0.714 * 127 ≈ 0, and b =
  // 76 - 1.772 * 43 ≈ -0.2, clamped to 0.
  const std::vector<uint8_t> red = TESSELOx_VNTUtility::pixelBufferYCbCrTo32RGBA(*full);
  ASSERT_EQ(red.size(), 8u);
  EXPECT_NEAR(red[0], 254, 1);
  EXPECT_NEAR(red[1], 0, 1);
  EXPECT_NEAR(red[2], 0, 1);
  EXPECT_EQ(red[3], 255);
  // Gray from YCbCr copies the Y plane unchanged.
  EXPECT_EQ(TESSELOx_VNTUtility::grayPixelDataFromYCbCr(*full), (std::vector<uint8_t>{76, 76}));
  const auto video = CVPixelBuffer::Create(2, 1, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  video->baseAddressOfPlane(0)[0] = video->baseAddressOfPlane(0)[1] = 126;
  video->baseAddressOfPlane(1)[0] = video->baseAddressOfPlane(1)[1] = 128;
  EXPECT_EQ(TESSELOx_VNTUtility::pixelBufferYCbCrTo32RGBA(*video)[0], 128);  // (126-16)*255/219

  // The BGRA buffer takes the swap path, so the first byte is the blue-position value 3. The YCbCr
  // converter refuses that buffer with an empty result.
  const auto converted = TESSELOx_VNTUtility::pixelBufferTo32RGBA(*bgra);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->pixels()[0], 3);
  EXPECT_EQ(TESSELOx_VNTUtility::pixelBufferYCbCrTo32RGBA(*bgra).size(), 0u);
}

// Both calls reach the observer in call order, with every argument copied into the event.
TEST(VntLoggerTest, EventsReachTheObserver) {
  std::vector<TESSELOx_VNTLogEvent> events;
  TESSELOx_VNTLogger::SetObserver([&](const TESSELOx_VNTLogEvent& event) { events.push_back(event); });
  TESSELOx_VNTLogger logger;
  logger.logFaceInitializationEventWithInitializeTime(1.5, "boom", {{"k", platform::Number(1)}});
  logger.logFaceImageAnalysisEvent({4, 2}, 1, absl::UnixEpoch(), absl::UnixEpoch(), 3, "", false,
                                   CGRectMake(1, 2, 3, 4));
  TESSELOx_VNTLogger::SetObserver(nullptr);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].error_message, "boom");
  EXPECT_EQ(events[0].options.at("k").integerValue(), 1);
  EXPECT_EQ(events[1].result_count, 3u);
  EXPECT_EQ(events[1].face_rect.size.height, 4);
}

}  // namespace
