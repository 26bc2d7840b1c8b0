/*
 * Messages reach a virtual Report taking a va_list: the variadic Report and ReportError forward to
 * it, and StderrReporter prints each one as a line on stderr. RecordingErrorReporter instead
 * formats each message into a string, keeps a parallel flag saying whether it is in words, and
 * builds Text and Reasons from both.
 */
#include "tflite/error_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tflite {
namespace {

class StderrReporter : public ErrorReporter {
 public:
  int Report(const char* format, va_list args) override {
    const int written = std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    return written;
  }
};

}  // namespace

int ErrorReporter::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = Report(format, args);
  va_end(args);
  return result;
}

int ErrorReporter::ReportError(void*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = Report(format, args);
  va_end(args);
  return result;
}

int RecordingErrorReporter::Report(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass measures on a copy because it consumes the arguments, which the second pass
  // still needs.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(message.data(), message.size() + 1, format, args);
  // Dropping the oldest entry from both vectors keeps messages and flags at matching indices.
  if (messages_.size() == kMaxMessages) {
    messages_.erase(messages_.begin());
    in_words_.erase(in_words_.begin());
  }
  messages_.push_back(std::move(message));
  // The kernels' checks (TF_LITE_ENSURE and its kind) start with the
  // source file and line.
  in_words_.push_back(std::strncmp(format, "%s:%d ", 6) != 0);
  return length;
}

std::string RecordingErrorReporter::Text() const {
  std::string text;
  for (const std::string& message : messages_) text += message + "\n";
  return text;
}

std::string RecordingErrorReporter::Reasons() const {
  std::string reasons;
  for (size_t i = 0; i < messages_.size(); ++i) {
    const std::string& message = messages_[i];
    // Skips source checks, empty messages and repeats, e.g. a message at index 3 equal to the one
    // at index 1.
    if (!in_words_[i] || message.empty() ||
        std::find(messages_.begin(), messages_.begin() + i, message) !=
            messages_.begin() + i) {
      continue;
    }
    if (!reasons.empty()) reasons += ' ';
    // One line of sentences, whatever a message holds.
    for (const char c : message) reasons += c == '\n' ? ' ' : c;
    // Each reason ends with a period unless it already ends in ".", "!" or "?".
    if (std::strchr(".!?", reasons.back()) == nullptr) reasons += '.';
  }
  return reasons;
}

ErrorReporter* DefaultErrorReporter() {
  // Created on the first call and never deleted.
  static StderrReporter* reporter = new StderrReporter;
  return reporter;
}

}  // namespace tflite
