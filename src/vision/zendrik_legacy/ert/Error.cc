/*
 * Error objects and the process-wide warning and termination hooks of the legacy runtime. Building
 * an ert_Error formats "class-name message" into a heap buffer and also saves it as the thread's
 * termination message. Destroying any ert_Error clears that message. ert_init installs
 * ert_terminateHandler, which hands the message to an external handler or prints it, then chains
 * to the previous terminate handler. Handlers sit in atomics and are swapped with exchange.
 */
#include "vision/zendrik_legacy/ert/Error.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

// One per thread, so the message printed at termination is the one from the thread that built the
// error.
thread_local char ert_terminateMessageG[ert_MESSAGE_BUFFER_SIZE] = {0};

namespace {

std::atomic<ert_WarningFPtr> ert_systemWarningHandlerG{&ert_defWarningHandler};
std::atomic<ert_TerminateFPtr> ert_externalTerminateHandlerG{nullptr};
std::atomic<std::terminate_handler> ert_systemTerminateHandlerG{nullptr};
std::once_flag ert_initFlagG;

// Copies at most limitA - 1 characters and always terminates; limitA must be at least 1.
void copyCut(char* targetA, const char* textA, size_t limitA) {
  size_t length = strlen(textA);
  if (length > limitA - 1) length = limitA - 1;
  memcpy(targetA, textA, length);
  targetA[length] = 0;
}

}  // namespace

bool ert_vformat(char* bufferA, int32 limitA, const char* formatA, va_list argsA) {
  // vsnprintf truncates to fit and fails only on an encoding error. In that case the raw format
  // text is copied in, cut to the limit, and false is returned.
  if (vsnprintf(bufferA, limitA, formatA, argsA) >= 0) return true;
  copyCut(bufferA, formatA, limitA);
  return false;
}

// The buffer holds the name, a space and the formatted text. The text starts at nameLength + 1
// with a limit of size - nameLength - 2, so it ends by index size - 2. With the cap nameLength =
// size - 3, that limit is 1, room for only the terminator.
char* ert_newMessage(const char* nameA, const char* formatA, va_list argsA) {
  char* message = new char[ert_MESSAGE_BUFFER_SIZE];
  int32 nameLength = static_cast<int32>(strlen(nameA));
  // A class name cannot fill the buffer, but never format with no room left.
  if (nameLength > ert_MESSAGE_BUFFER_SIZE - 3) nameLength = ert_MESSAGE_BUFFER_SIZE - 3;
  memcpy(message, nameA, nameLength);
  message[nameLength] = ' ';
  ert_vformat(message + nameLength + 1, ert_MESSAGE_BUFFER_SIZE - nameLength - 2, formatA, argsA);
  // Saved as this thread's termination message, so an error that is never caught can be reported
  // by ert_terminateHandler.
  ert_terminateMessage(message);
  return message;
}

// ---------------------------------------------------------------------------
// ert_Error

ert_Error::ert_Error() : msgE(new char[1]) { msgE[0] = 0; }

// msgE starts null, so msg() deletes nothing before storing the new message.
ert_Error::ert_Error(const char* formatA, ...) : msgE(nullptr) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
}

ert_Error::ert_Error(const ert_Error& errorA) : msgE(nullptr) { copyMsg(errorA.msgE); }

ert_Error::~ert_Error() {
  delete[] msgE;
  // Each destroyed error, including copies, clears the termination message, so only errors still
  // alive at termination are printed.
  ert_terminateMessageG[0] = 0;
}

ert_Error& ert_Error::operator=(const ert_Error& errorA) {
  if (this != &errorA) copyMsg(errorA.msgE);
  return *this;
}

const char* ert_Error::name() const { return "ert_Error"; }

ert_Error& ert_Error::msg(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
  return *this;
}

ert_Error& ert_Error::msg(const char* formatA, va_list argsA) {
  char* message = ert_newMessage(name(), formatA, argsA);
  delete[] msgE;
  msgE = message;
  return *this;
}

// The copy is made before the old text is deleted, so msgE is never left dangling.
void ert_Error::copyMsg(const char* textA) {
  size_t length = strlen(textA);
  char* copy = new char[length + 1];
  memcpy(copy, textA, length + 1);
  delete[] msgE;
  msgE = copy;
}

ERT_DEFINE_ERROR_CLASS(ert_RangeError)
ERT_DEFINE_ERROR_CLASS(ert_NotImplementedError)

// ---------------------------------------------------------------------------
// Handlers

void ert_init() {
  // Runs once per process. It keeps the terminate handler that was active before, so
  // ert_terminateHandler can chain to it.
  std::call_once(ert_initFlagG, [] {
    ert_systemTerminateHandlerG.store(std::set_terminate(&ert_terminateHandler));
    ert_systemWarningHandlerG.store(&ert_defWarningHandler);
  });
}

// The external handler receives the message even when it is empty. The default path prints only a
// non-empty one. The previous handler runs next, and abort() covers the case where it returns.
void ert_terminateHandler() {
  ert_TerminateFPtr external = ert_externalTerminateHandlerG.load();
  if (external != nullptr) {
    external(ert_terminateMessageG);
  } else if (ert_terminateMessageG[0] != 0) {
    fprintf(stderr, "TERMINATION\n%s\n", ert_terminateMessageG);
  }
  std::terminate_handler previous = ert_systemTerminateHandlerG.load();
  if (previous != nullptr) previous();
  abort();
}

void ert_terminateMessage(const char* textA) {
  copyCut(ert_terminateMessageG, textA, ert_MESSAGE_BUFFER_SIZE);
}

void ert_defWarningHandler(const char* textA) {
  fputs(textA, stderr);
}

void ert_vaWarning(const char* formatA, va_list argsA) {
  char buffer[ert_MESSAGE_BUFFER_SIZE];
  // Formatting with one byte less than the buffer keeps a spare byte past the terminator.
  ert_vformat(buffer, ert_MESSAGE_BUFFER_SIZE - 1, formatA, argsA);
  ert_systemWarningHandlerG.load()(buffer);
}

void ert_warning(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  ert_vaWarning(formatA, args);
  va_end(args);
}

void ert_message(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  ert_vaWarning(formatA, args);
  va_end(args);
}

void ert_vaMessage(const char* formatA, va_list argsA) {
  char buffer[ert_MESSAGE_BUFFER_SIZE];
  ert_vformat(buffer, ert_MESSAGE_BUFFER_SIZE - 1, formatA, argsA);
  // Writes straight to stdout; the warning handler is not used.
  fputs(buffer, stdout);
}

// Returns the handler it replaces, so the caller can restore it later.
ert_WarningFPtr ert_setWarningHandler(ert_WarningFPtr handlerA) {
  return ert_systemWarningHandlerG.exchange(handlerA);
}

ert_TerminateFPtr ert_setExternalTerminateHandler(ert_TerminateFPtr handlerA) {
  return ert_externalTerminateHandlerG.exchange(handlerA);
}

// Either pointer may be null to skip that part of the wall-clock time.
void ert_getSecUsec(uint64* secondsA, uint32* microsecondsA) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  if (secondsA != nullptr) *secondsA = static_cast<uint64>(now.tv_sec);
  if (microsecondsA != nullptr) *microsecondsA = static_cast<uint32>(now.tv_usec);
}
