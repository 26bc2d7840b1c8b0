#ifndef TFLITE_ERROR_REPORTER_H_
#define TFLITE_ERROR_REPORTER_H_

// Where the runtime sends its error messages: model loading, interpreter
// building and kernels all report through an ErrorReporter, printf-style.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace tflite {

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  // Receives one formatted message; the return value is the reporter's own.
  virtual int Report(const char* format, va_list args) = 0;
  int Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same, for callers that pass an unused context pointer first.
  int ReportError(void* unused, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
};

// A process-wide reporter that writes each message as one line on stderr.
ErrorReporter* DefaultErrorReporter();

// A reporter that keeps the messages instead, for callers that put the
// runtime's reasons into their own errors: the latest kMaxMessages of them.
// Not thread-safe.
class RecordingErrorReporter : public ErrorReporter {
 public:
  static constexpr size_t kMaxMessages = 64;

  using ErrorReporter::Report;
  int Report(const char* format, va_list args) override;

  // Oldest first.
  const std::vector<std::string>& messages() const { return messages_; }
  // All messages, one per line.
  std::string Text() const;
  // The reasons for a user: the messages in words, oldest first, each once,
  // joined with a blank, in one line. A kernel's failed source check (a
  // source file, a line and the expression that failed) is left out: the
  // node that failed is reported in words after it.
  std::string Reasons() const;
  void Clear() {
    messages_.clear();
    in_words_.clear();
  }

 private:
  std::vector<std::string> messages_;
  // Per message: not a source check.
  std::vector<bool> in_words_;
};

}  // namespace tflite

#endif  // TFLITE_ERROR_REPORTER_H_
