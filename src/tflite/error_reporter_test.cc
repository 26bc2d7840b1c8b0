#include "tflite/error_reporter.h"

#include <cstdarg>
#include <string>

#include "gtest/gtest.h"
#include "tflite/c/common.h"

namespace tflite {
namespace {

// The context's report: to the reporter in impl_.
void ReportThroughContext(TfLiteContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  static_cast<ErrorReporter*>(context->impl_)->Report(format, args);
  va_end(args);
}

// What a kernel's failed check reports, through a context as kernels do.
TfLiteStatus FailedCheck(TfLiteContext* context) {
  TF_LITE_ENSURE(context, 1 + 1 == 3);
  return kTfLiteOk;
}

TfLiteStatus FailedComparison(TfLiteContext* context) {
  TF_LITE_ENSURE_EQ(context, 2, 3);
  return kTfLiteOk;
}

TEST(RecordingErrorReporterTest, ReasonsAreTheMessagesInWordsEachOnce) {
  RecordingErrorReporter reporter;
  TfLiteContext context = {};
  context.impl_ = &reporter;
  context.ReportError = ReportThroughContext;
  reporter.Report("Tensor %d has a zero point outside the 32-bit range.", 4);
  EXPECT_EQ(FailedCheck(&context), kTfLiteError);
  EXPECT_EQ(FailedComparison(&context), kTfLiteError);
  reporter.Report("Node number %d (%s) failed to prepare", 0, "CONV_2D");
  reporter.Report("Tensor %d has a zero point outside the 32-bit range.", 4);
  reporter.Report("two\nlines.");
  reporter.Report("%s", "");
  // Every message is kept; the reasons leave out the source checks and the
  // repeats, end each sentence and stay on one line.
  ASSERT_EQ(reporter.messages().size(), 7u);
  EXPECT_NE(reporter.messages()[1].find("1 + 1 == 3 was not true."), std::string::npos);
  EXPECT_NE(reporter.messages()[2].find("2 != 3 (2 != 3)"), std::string::npos);
  EXPECT_EQ(reporter.Reasons(),
            "Tensor 4 has a zero point outside the 32-bit range. Node number 0 (CONV_2D) "
            "failed to prepare. two lines.");
  reporter.Clear();
  EXPECT_EQ(reporter.Reasons(), "");
  // The oldest go first, with what was known of them.
  for (int i = 0; i < static_cast<int>(RecordingErrorReporter::kMaxMessages); ++i) {
    EXPECT_EQ(FailedCheck(&context), kTfLiteError);
  }
  reporter.Report("The last.");
  EXPECT_EQ(reporter.messages().size(), RecordingErrorReporter::kMaxMessages);
  EXPECT_EQ(reporter.Reasons(), "The last.");
}

}  // namespace
}  // namespace tflite
