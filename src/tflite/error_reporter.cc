#include "tflite/error_reporter.h"

#include <cstdio>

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

ErrorReporter* DefaultErrorReporter() {
  static StderrReporter* reporter = new StderrReporter;
  return reporter;
}

}  // namespace tflite
