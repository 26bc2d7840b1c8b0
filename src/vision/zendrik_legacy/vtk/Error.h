// Errors and allocation of the legacy toolkit's public handles.
//
// Every public toolkit operation that calls into the legacy library turns an
// internal ert_Error into a vtk_Error whose text is the operation's
// signature, a colon, a line break and the internal message (which begins
// with the internal class's name), in one of a few fixed layouts
// (vtk_ErrorFamily). Failures the toolkit detects itself are thrown as
// vtk_Error directly; vtk_Error does not derive from ert_Error, so such an
// error passes the operation's handler unchanged and is never wrapped twice.
//
// A message is built as ert_Error builds its own: the class name, a blank and
// the formatted text, at most 1022 characters in all (a longer text is cut),
// and copied into the terminate buffer, so that a terminate handler can show
// an error that nobody caught.
//
// Buffers a toolkit operation allocates for its caller come from vtk_malloc
// and go back with vtk_free.
#ifndef VISION_ZENDRIK_LEGACY_VTK_ERROR_H_
#define VISION_ZENDRIK_LEGACY_VTK_ERROR_H_

#include <cstdarg>

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/Types.h"

typedef long long vtk_int64;

class vtk_Error {
 public:
  // The empty message "" (without the class name).
  vtk_Error();
  vtk_Error(const vtk_Error& errorA);
  // Message "<name()> <formatted text>".
  explicit vtk_Error(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  // Frees the message and empties the terminate buffer.
  virtual ~vtk_Error();

  // Copies the other's message text (nothing for itself).
  virtual vtk_Error& operator=(const vtk_Error& errorA);
  // "vtk_Error"; the first word of every message.
  virtual const char* name() const;

  // Replaces the message as the constructor builds it; returns *this.
  vtk_Error& msg(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  vtk_Error& msg(const char* formatA, va_list argsA) ERT_PRINTF_FORMAT(2, 0);
  // The whole message; never null.
  const char* msg() const { return msgE; }

 private:
  char* msgE;
};

// An index or size out of range.
class vtk_BoundsError : public vtk_Error {
 public:
  vtk_BoundsError() {}
  vtk_BoundsError(const vtk_BoundsError& errorA) : vtk_Error(errorA) {}
  // Message "vtk_BoundsError <formatted text>".
  explicit vtk_BoundsError(const char* formatA, ...) ERT_PRINTF_FORMAT(2, 3);
  ~vtk_BoundsError() override {}

  vtk_Error& operator=(const vtk_Error& errorA) override;
  vtk_BoundsError& operator=(const vtk_BoundsError& errorA);
  const char* name() const override;
};

// A block of sizeA bytes from the C allocator; null when it fails (or for a
// negative size).
void* vtk_malloc(vtk_int64 sizeA);
// Releases a block of vtk_malloc; null is ignored.
void vtk_free(void* ptrA);

// The layouts in which a toolkit operation reports an internal error; the
// first argument is the operation's signature text (the file name as the
// caller passed it for vtk_FILE_READ), the second the internal message.
enum vtk_ErrorFamily {
  vtk_PLAIN,            // "%s:\n%s"
  vtk_INTERNAL,         // "%s:\nInternal Error\n%s"
  vtk_TRAILING_NEWLINE, // "%s:\n%s\n"
  vtk_FILE_READ,        // "Error in function vtk_GeneralModule::read( fileA )\nReading file %s\n%s"
  vtk_BUFFER_READ,      // "Error in %s:\nReading memory buffer\n%s"
};

// Throws the vtk_Error of the family for an internal message.
[[noreturn]] void vtk_throwConverted(vtk_ErrorFamily familyA, const char* firstA,
                                     const char* internalMessageA);

// Runs workA; an ert_Error it raises becomes the family's vtk_Error.
template <class Work>
auto vtk_convertErrors(vtk_ErrorFamily familyA, const char* firstA, Work&& workA)
    -> decltype(workA()) {
  try {
    return workA();
  } catch (const ert_Error& errorA) {
    vtk_throwConverted(familyA, firstA, errorA.msg());
  }
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_ERROR_H_
