/*
 * Checks UserFacingFailure against hand-typed legacy messages, one table row per message shape.
 * The shapes are a file read, a memory buffer, a cause below its signature, nested modules with
 * and without signatures, a cause holding a call, and lines that do not end a sentence. Each row
 * gives the expected file, empty when no "Reading file" line appears, and the expected one-line
 * cause.
 */
#include "vision/human_sensing/face_detector/legacy_failure.h"

#include <string>

#include "gtest/gtest.h"

namespace human_sensing {
namespace {

// Messages as the legacy library composes them (each error's class, then
// its text), typed by hand.
TEST(LegacyFailureTest, KeepsTheFileAndTheCauseInOneLine) {
  // The name labels the row in a failure trace. The file and the cause are compared exactly, so
  // the separators " " and "; " must match too.
  const struct {
    const char* name;
    std::string message;
    std::string file;
    std::string cause;
  } cases[] = {
      {"a read in a file",
       "vtk_Error Error in function vtk_GeneralModule::read( fileA )\nReading file /m/joy.emd\n"
       "ert_Error esm_InStream& ebs_IntAssoc::read( esm_InStream& inA ): the key 0 comes twice",
       "/m/joy.emd", "the key 0 comes twice"},
      {"a parse error, bytes",
       "vtk_Error Error in function vtk_GeneralModule::read( bufA, sizeA )\nReading memory buffer\n"
       "esm_InStream parse error in line 1: Could not detect class ID.\nUnknown data format.",
       "", "parse error in line 1: Could not detect class ID. Unknown data format."},
      {"the cause below its signature",
       "ert_Error void vde_DownscaleImageTrafo::inProcess() const\nfactor 0 is below 1", "",
       "factor 0 is below 1"},
      {"the cause below a signature ending in a colon",
       "ert_Error const vde_Estimator& vde_Estimator::prepare() const:\n'graph' is empty", "",
       "'graph' is empty"},
      {"a module inside another",
       "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
       "module 'vcl_BinClassifierModule':\n-> ert_Error void ege_RbfWarp::solve( int32 nA ):\n"
       "206 points, more than the 128 a radial-basis warp solves for",
       "",
       "In module 'vcl_BinClassifierModule': 206 points, more than the 128 a radial-basis warp "
       "solves for"},
      {"a module inside another, its error without a signature",
       "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
       "module 'epi_ModuleList':\n-> ert_Error const epi_Module& epi_Module::in( const "
       "epi_CommonDCR& commonDCRA ) const: In module 'vde_DownscaleImageTrafo':\n-> ert_Error "
       "factor 0 is below 1",
       "", "In module 'epi_ModuleList': In module 'vde_DownscaleImageTrafo': factor 0 is below 1"},
      {"a cause that calls a function, alone on its line",
       "ert_Error void ets_Solver::solve():\nsqrt(x) of a negative x", "",
       "sqrt(x) of a negative x"},
      {"lines that do not end a sentence",
       "esm_Error void esm_InFStream::open( const ert_String& fileA, esm_IOType ioTypeA ): File "
       "not found\nsecond line",
       "", "File not found; second line"},
  };
  // In the first nested-module row, the first line loses its class and its signature through the
  // colon after "const", which leaves "In module '…':". The second line loses "-> ", its class and
  // a signature that leaves nothing, so it is skipped. The third line joins with " " because the
  // cause ends in ":".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LegacyFailure failure = UserFacingFailure(c.message);
    EXPECT_EQ(failure.file, c.file);
    EXPECT_EQ(failure.cause, c.cause);
  }
}

}  // namespace
}  // namespace human_sensing
