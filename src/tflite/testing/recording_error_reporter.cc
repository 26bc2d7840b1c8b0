/*
 * Formats each report into its own string and keeps the strings in arrival order; Text joins them,
 * each followed by a newline.
 */
#include "tflite/testing/recording_error_reporter.h"

#include <cstdio>

namespace tflite {
namespace testing {

int RecordingErrorReporter::Report(const char* format, va_list args) {
  va_list copy;
  // args can be read only once, so a copy is used to measure the length before the real write.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error, which gives a negative length, records an empty message.
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // Passing size + 1 lets vsnprintf write its terminator into the string's own terminating slot.
  std::vsnprintf(message.data(), message.size() + 1, format, args);
  messages_.push_back(std::move(message));
  return length;
}

std::string RecordingErrorReporter::Text() const {
  std::string text;
  for (const std::string& message : messages_) text += message + "\n";
  return text;
}

}  // namespace testing
}  // namespace tflite
