#ifndef TFLITE_ERROR_REPORTER_H_
#define TFLITE_ERROR_REPORTER_H_

// Where the runtime sends its error messages: model loading, interpreter
// building and kernels all report through an ErrorReporter, printf-style.

#include <cstdarg>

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

}  // namespace tflite

#endif  // TFLITE_ERROR_REPORTER_H_
