/*
 * Each error owns a heap copy of its message, built by ert_newMessage from the virtual name() and
 * a printf-style format. Copies duplicate the text rather than share it, and every destruction
 * frees the text and clears the terminate buffer. vtk_throwConverted puts an internal message into
 * one of the family layouts and throws the result. vtk_malloc and vtk_free pair the C allocator
 * for buffers handed to callers.
 */
#include "vision/zendrik_legacy/vtk/Error.h"

#include <cstdlib>
#include <cstring>

vtk_Error::vtk_Error() : msgE(new char[1]) { msgE[0] = 0; }

// msgE starts null so that operator= can free it before installing the copy.
vtk_Error::vtk_Error(const vtk_Error& errorA) : msgE(nullptr) { *this = errorA; }

// The one-character empty message gives msg a valid buffer to free before it installs the
// formatted one.
vtk_Error::vtk_Error(const char* formatA, ...) : msgE(new char[1]) {
  msgE[0] = 0;
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
}

vtk_Error::~vtk_Error() {
  delete[] msgE;
  ert_terminateMessage("");
}

// The new text is copied before the old buffer is freed, so a failing new leaves the target's
// message intact. Self-assignment returns early, since freeing first would destroy the source.
vtk_Error& vtk_Error::operator=(const vtk_Error& errorA) {
  if (this == &errorA) return *this;
  size_t length = strlen(errorA.msgE);
  char* copy = new char[length + 1];
  memcpy(copy, errorA.msgE, length + 1);
  delete[] msgE;
  msgE = copy;
  return *this;
}

const char* vtk_Error::name() const { return "vtk_Error"; }

vtk_Error& vtk_Error::msg(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
  return *this;
}

// vtk_BoundsError calls this from its own constructor body, where name() already dispatches to the
// derived class, so its prefix is "vtk_BoundsError".
vtk_Error& vtk_Error::msg(const char* formatA, va_list argsA) {
  char* message = ert_newMessage(name(), formatA, argsA);
  delete[] msgE;
  msgE = message;
  return *this;
}

// The base default constructor first sets the empty message, which msg then replaces.
vtk_BoundsError::vtk_BoundsError(const char* formatA, ...) {
  va_list args;
  va_start(args, formatA);
  msg(formatA, args);
  va_end(args);
}

// Assignment through a base reference copies only the text; name(), and so the class, stays this
// object's own.
vtk_Error& vtk_BoundsError::operator=(const vtk_Error& errorA) {
  return vtk_Error::operator=(errorA);
}

vtk_BoundsError& vtk_BoundsError::operator=(const vtk_BoundsError& errorA) {
  vtk_Error::operator=(errorA);
  return *this;
}

const char* vtk_BoundsError::name() const { return "vtk_BoundsError"; }

// A negative size is refused before the cast to size_t, where -1 would otherwise become a huge
// request.
void* vtk_malloc(vtk_int64 sizeA) {
  if (sizeA < 0) return nullptr;
  return malloc(static_cast<size_t>(sizeA));
}

void vtk_free(void* ptrA) { free(ptrA); }

// For example, vtk_INTERNAL with "int f( int a )" and "ert_Error abc" gives "vtk_Error int f( int
// a ):\nInternal Error\nert_Error abc". A value outside the enum falls through to the plain layout
// after the switch.
void vtk_throwConverted(vtk_ErrorFamily familyA, const char* firstA,
                        const char* internalMessageA) {
  switch (familyA) {
    case vtk_PLAIN:
      throw vtk_Error("%s:\n%s", firstA, internalMessageA);
    case vtk_INTERNAL:
      throw vtk_Error("%s:\nInternal Error\n%s", firstA, internalMessageA);
    case vtk_TRAILING_NEWLINE:
      throw vtk_Error("%s:\n%s\n", firstA, internalMessageA);
    case vtk_FILE_READ:
      throw vtk_Error("Error in function vtk_GeneralModule::read( fileA )\nReading file %s\n%s",
                      firstA, internalMessageA);
    case vtk_BUFFER_READ:
      throw vtk_Error("Error in %s:\nReading memory buffer\n%s", firstA, internalMessageA);
  }
  throw vtk_Error("%s:\n%s", firstA, internalMessageA);
}
