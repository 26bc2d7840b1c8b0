// What a legacy library error says to the user of a detector. The legacy
// library's messages carry its class names and the signatures of its
// functions, which mean nothing to that user, over several lines:
//   vtk_Error Error in function vtk_GeneralModule::read( fileA )
//   Reading file F
//   esm_Error void esm_InFStream::open( ... ): CAUSE
// A module that fails on a face wraps the error of the module inside it:
//   ert_Error const epi_Module& epi_Module::in( ... ) const: In module 'M':
//   -> ert_Error void f( ... ):
//   CAUSE
// UserFacingFailure keeps the file F and the cause, in one line.
#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_LEGACY_FAILURE_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_LEGACY_FAILURE_H_

#include <string>

#include "absl/strings/string_view.h"

namespace human_sensing {

// The file the error arose in, when the message names one ("Reading file
// F"; empty otherwise), and the cause: the message's lines without error
// classes, function signatures and the library's framing lines, joined by
// " " after a line that ends in ":" or "." and by "; " otherwise.
struct LegacyFailure {
  std::string file;
  std::string cause;
};

LegacyFailure UserFacingFailure(absl::string_view message);

}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_LEGACY_FAILURE_H_
