#ifndef TFLITE_TESTING_RECORDING_ERROR_REPORTER_H_
#define TFLITE_TESTING_RECORDING_ERROR_REPORTER_H_

// An error reporter that keeps every message, for tests that check them.

#include <string>
#include <vector>

#include "tflite/error_reporter.h"

namespace tflite {
namespace testing {

class RecordingErrorReporter : public ErrorReporter {
 public:
  using ErrorReporter::Report;
  int Report(const char* format, va_list args) override;

  const std::vector<std::string>& messages() const { return messages_; }
  // All messages, one per line.
  std::string Text() const;
  void Clear() { messages_.clear(); }

 private:
  std::vector<std::string> messages_;
};

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_RECORDING_ERROR_REPORTER_H_
