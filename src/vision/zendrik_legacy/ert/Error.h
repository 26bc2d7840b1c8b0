// Errors, warnings and messages of the legacy library.
//
// Every legacy function reports a failure by throwing an object of the
// `ert_Error` family by value. The message is a printf-style text that begins
// with the exception class's name and a blank; by convention the caller's
// format continues with the full signature of the failing function. Problems
// that are not fatal go to a replaceable warning handler. An error that
// escapes uncaught ends the process through `ert_terminateHandler`, which
// prints the message of the error still alive at that moment.
//
// The family is the legacy library's own: it does not derive from
// std::exception and is not the exception type of the kit's public layer.
//
// Process-wide state is safe to use from several threads: the terminate
// message buffer is kept per thread (each thread sees exactly what it would
// see alone) and the handlers are swapped atomically.
#ifndef VISION_ZENDRIK_LEGACY_ERT_ERROR_H_
#define VISION_ZENDRIK_LEGACY_ERT_ERROR_H_

#include <cstdarg>

#include "vision/zendrik_legacy/ert/Types.h"

#define ERT_PRINTF_FORMAT(formatIndex, firstArg) \
  __attribute__((format(printf, formatIndex, firstArg)))

// Size of every message buffer of this file (at most 1023 characters and a NUL).
constexpr int32 ert_MESSAGE_BUFFER_SIZE = 1024;

class ert_Error {
 public:
  // Empty message (a buffer holding only the NUL).
  ert_Error();
  // Message "<name()> <formatted text>", at most 1022 characters in all; a
  // longer text is cut. The message is also copied into the terminate buffer.
  explicit ert_Error(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  ert_Error(const ert_Error& errorA);
  // Frees the message and empties the terminate buffer.
  virtual ~ert_Error();

  // Copies the other's message text.
  virtual ert_Error& operator=(const ert_Error& errorA);
  // The class's own name ("ert_Error").
  virtual const char* name() const;

  // Replaces the message as the constructor builds it; returns *this.
  ert_Error& msg(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  ert_Error& msg(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(2, 0);
  // The whole message, class name included; never null.
  const char* msg() const { return msgE; }

 private:
  void copyMsg(const char* textA);

  char* msgE;
};

// Declares an error class that adds only its name and its typed assignment.
// The variadic constructor builds the message in the derived class's body, so
// `name()` already answers with the derived name.
#define ERT_DECLARE_ERROR_CLASS(ClassName, BaseName)                       \
  class ClassName : public BaseName {                                      \
   public:                                                                 \
    ClassName() : BaseName() {}                                            \
    explicit ClassName(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);  \
    ClassName(const ClassName& errorA) : BaseName(errorA) {}               \
    ClassName& operator=(const ClassName& errorA) {                        \
      BaseName::operator=(errorA);                                         \
      return *this;                                                        \
    }                                                                      \
    const char* name() const override;                                     \
  }

// Defines the two members that ERT_DECLARE_ERROR_CLASS leaves to a .cc file.
#define ERT_DEFINE_ERROR_CLASS(ClassName)                  \
  ClassName::ClassName(const char* formatA, ...) {         \
    va_list args;                                          \
    va_start(args, formatA);                               \
    msg(formatA, args);                                    \
    va_end(args);                                          \
  }                                                        \
  const char* ClassName::name() const { return #ClassName; }

ERT_DECLARE_ERROR_CLASS(ert_RangeError, ert_Error);
ERT_DECLARE_ERROR_CLASS(ert_NotImplementedError, ert_Error);

// Handler types.
typedef void (*ert_WarningFPtr)(const char* textA);
typedef void (*ert_TerminateFPtr)(const char* textA);

// Message of the most recently built error of the calling thread; emptied
// whenever an error of that thread is destroyed.
extern thread_local char ert_terminateMessageG[ert_MESSAGE_BUFFER_SIZE];

// Once per process: installs `ert_terminateHandler` as the runtime's
// terminate handler (keeping the previous one) and the default warning handler.
void ert_init();
// Runs the external terminate handler with the terminate buffer, or prints
// "TERMINATION\n<message>\n" to standard error when the buffer is not empty;
// then the previous terminate handler, or abort.
void ert_terminateHandler();
// Copies at most 1023 characters of the text into the terminate buffer.
void ert_terminateMessage(const char* textA);
// Writes the text to standard error unchanged.
void ert_defWarningHandler(const char* textA);
// Format at most 1022 characters and hand them to the warning handler.
void ert_warning(const char* formatA, ...) ERT_PRINTF_FORMAT(1, 2);
void ert_vaWarning(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(1, 0);
// As ert_warning.
void ert_message(const char* formatA, ...) ERT_PRINTF_FORMAT(1, 2);
// Formats the same way and writes the text to standard output.
void ert_vaMessage(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(1, 0);
// Install a handler; return the previous one.
ert_WarningFPtr ert_setWarningHandler(ert_WarningFPtr handlerA);
ert_TerminateFPtr ert_setExternalTerminateHandler(ert_TerminateFPtr handlerA);

// The wall clock: seconds and microseconds since the epoch, each stored where
// its pointer is not null.
void ert_getSecUsec(uint64* secondsA, uint32* microsecondsA);

// The message of an error class as every legacy and toolkit error builds it:
// a new buffer of ert_MESSAGE_BUFFER_SIZE bytes (release with delete[])
// holding nameA, one blank and the formatted text, at most 1022 characters in
// all (a longer text is cut; when the formatter fails, the format text takes
// its place). The message is also copied into the terminate buffer.
char* ert_newMessage(const char* nameA, const char* formatA, va_list argsA)
    ERT_PRINTF_FORMAT(2, 0);

// Formats with vsnprintf into bufferA under the size limit limitA (> 0,
// terminator included). When the formatter reports an error the buffer gets
// the format text itself, cut to the limit, so a message is never undefined.
// Returns false in that case.
bool ert_vformat(char* bufferA, int32 limitA, const char* formatA, va_list argsA)
    ERT_PRINTF_FORMAT(3, 0);

#endif  // VISION_ZENDRIK_LEGACY_ERT_ERROR_H_
