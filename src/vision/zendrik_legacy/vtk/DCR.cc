// The carrier handle itself and the operations that put data in.
#include "vision/zendrik_legacy/vtk/DCR.h"

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vtk/Module.h"

// Each handle owns its own carrier, created here and deleted in the destructor. Copies and
// assignments copy the carrier's contents, never the pointer.
vtk_DCR::vtk_DCR() : dcrPtrE(new epi_CommonDCR()) {}

vtk_DCR::vtk_DCR(const vtk_DCR& dcrA) : dcrPtrE(new epi_CommonDCR()) { *dcrPtrE = *dcrA.dcrPtrE; }

vtk_DCR::vtk_DCR(const epi_CommonDCR& dcrA) : dcrPtrE(new epi_CommonDCR()) { *dcrPtrE = dcrA; }

vtk_DCR::~vtk_DCR() { delete dcrPtrE; }

vtk_DCR& vtk_DCR::operator=(const vtk_DCR& dcrA) {
  // Self-assignment is skipped; otherwise the other carrier's contents overwrite this handle's
  // carrier.
  if (this != &dcrA) *dcrPtrE = *dcrA.dcrPtrE;
  return *this;
}

vtk_DCR& vtk_DCR::operator=(const epi_CommonDCR& dcrA) {
  *dcrPtrE = dcrA;
  return *this;
}

// Copies this carrier into the target and returns the target, so the target can be used in a
// further expression.
vtk_DCR& vtk_DCR::operator>>(vtk_DCR& dcrA) const {
  dcrA = *this;
  return dcrA;
}

vtk_Module& vtk_DCR::operator>>(vtk_Module& moduleA) const {
  // Hands this carrier to the module's in() and returns the module, so its output can be passed on
  // with >>.
  moduleA.in(*this);
  return moduleA;
}

// Approval sets the carrier's ready flag, and unlike the setters below, no error conversion wraps
// it.
void vtk_DCR::approved(bool approvedA) { dcrPtrE->ready(approvedA); }

void vtk_DCR::imageID(int32 imageIDA) {
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::imageID( int32 imageIDA )",
                    [&] { dcrPtrE->imageID(imageIDA); });
}

void vtk_DCR::imageNr(int32 imageNrA) {
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::imageNr( int32 imageNrA )",
                    [&] { dcrPtrE->imageNr(imageNrA); });
}

void vtk_DCR::putImageTag(const char* imageTagA) {
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::putImageTag( const char* imageTagA )",
                    [&] { dcrPtrE->imageTag(ebs_String(imageTagA)); });
}

void vtk_DCR::confidence(float confidenceA) {
  vtk_convertErrors(vtk_PLAIN, "void vtk_DCR::confidence( float confidenceA )",
                    [&] { dcrPtrE->confidence(confidenceA); });
}

void vtk_DCR::setAcquisitionTime(double timeA) { dcrPtrE->acquisitionTime(timeA); }

void vtk_DCR::setFaceCoordinates(float xEyeLftA, float yEyeLftA, float xEyeRgtA, float yEyeRgtA,
                                 float xMouthCtrA, float yMouthCtrA) {
  static const char kSignature[] =
      "void vtk_DCR::setFaceCoordinates( float xEyeLftA, float yEyeLftA,  float xEyeRgtA, float "
      "yEyeRgtA, float xMouthCtrA, float yMouthCtrA )";
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    const struct {
      int32 id;
      float x;
      float y;
    } points[] = {{0, xEyeLftA, yEyeLftA}, {1, xEyeRgtA, yEyeRgtA}, {45, xMouthCtrA, yMouthCtrA}};
    egp_SpatialGraph graph;
    for (const auto& point : points) {
      // Larger values and NaN mark a point as absent.
      if (!(point.x <= 1e10f && point.y <= 1e10f)) continue;
      egp_SpatialNode& node = graph.addNode();
      node.id(point.id);
      node.position(ets_Float3DVec(point.x, point.y, 0));
    }
    // The count is taken after the filter, and the throw comes before the reset, so a refused call
    // leaves the carrier unchanged.
    if (graph.numberOfNodes() < 2) {
      throw vtk_Error(
          "%s:\nToo few face coordinates. At least two positions on the face must be specified.",
          kSignature);
    }
    epi_CommonDCR::detectionReset(dcrPtrE->slotSet());
    // The new graph is stored in the main spatial graph slot, after the reset.
    dcrPtrE->set(epi_MAIN_SPATIAL_GRAPH, graph);
  });
}
