// Test helper for the toolkit's calls: the message of the error they raise.
#ifndef VISION_ZENDRIK_LEGACY_VTK_ERROR_TEST_UTIL_H_
#define VISION_ZENDRIK_LEGACY_VTK_ERROR_TEST_UTIL_H_

#include <string>

#include "vision/zendrik_legacy/vtk/Error.h"

// The message of the vtk_Error that functionA raises, or "no error".
template <class F>
std::string vtk_errorOf(F functionA) {
  try {
    functionA();
  } catch (const vtk_Error& error) {
    return error.msg();
  }
  return "no error";
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_ERROR_TEST_UTIL_H_
