// The steps that the feature-vector creators share to bring a face into
// their normalised frame: the checks of their settings and inputs, the
// reference graph scaled to the eye distance, and the face warped into a
// square work image with the reference graph laid onto its landmarks.
#ifndef VISION_ZENDRIK_LEGACY_VFR_FACE_FRAME_H_
#define VISION_ZENDRIK_LEGACY_VFR_FACE_FRAME_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

// Every node that carries a group bit.
constexpr uint32 vfr_ALL_BITS = 0xFFFFFFFFu;

// imageA as a byte image, else "<functionA>:\nimageA must be eim_ByteImage".
const eim_ByteImage& vfr_byteImage(const eim_Image& imageA, const char* functionA);

// graphA becomes a copy of the referenced graph, scaled about the centre of
// its nodes so that its eyes (ids 0 and 1) lie eyeDistanceA apart. An empty
// reference and a graph without eye nodes raise ert_Error naming functionA.
void vfr_scaledRefGraph(const ebs_ObjectRef& refGraphA, float eyeDistanceA, const char* functionA,
                        egp_SpatialGraph& graphA);

// The nodes of graphA moved so that their centre lies at (xA, yA) (z kept).
void vfr_centreXY(egp_SpatialGraph& graphA, float xA, float yA);

// The vector replaced by the referenced map's image of it (nothing for an
// empty reference).
void vfr_mapVector(const ebs_ObjectRef& vectorMapA, ets_FloatVec& vecA);

// Reading checks: the reference is empty or holds an egp_SpatialGraph
// (ets_VectorMap), else ert_Error naming functionA and the field.
void vfr_checkGraphRef(const ebs_ObjectRef& refA, const char* functionA, const char* fieldA);
void vfr_checkMapRef(const ebs_ObjectRef& refA, const char* functionA, const char* fieldA);

// The face normalised to a reference graph in a square work image, as the
// Gabor and gradient-phase creators do it.
struct vfr_FaceFrame {
  // The input graph copied and aligned (rigid with mirror) onto the scaled
  // reference graph centred in a workWidthA square; the image warped by
  // that alignment; the reference graph mapped by a linear RBF onto the
  // aligned landmarks; then optionally the background toned down outside
  // the reference graph's hull and the image equalised over its box.
  void normalize(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                 const ebs_ObjectRef& refGraphA, float eyeDistanceA, int32 workWidthA,
                 bool backgroundSuppressionA, bool histEqualizationA, const char* functionA);

  // The same with refGraphE already placed in the work image's frame.
  void fit(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA, int32 workWidthA,
           bool backgroundSuppressionA, bool histEqualizationA);
  // The first steps of fit: the input graph copied and aligned onto
  // refGraphE, the image warped by that alignment into a workWidthA square.
  void align(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA, int32 workWidthA);
  // Then refGraphE laid onto the aligned input graph by a linear RBF.
  void layOn();

  egp_SpatialGraph inputGraphE;
  egp_SpatialGraph refGraphE;
  ege_RBFMap2D rbfE;
  eim_ByteImage workImageE;
  eim_HistEqualization histEqualizationE;
  eim_ToneDownBckSpp toneDownE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_FACE_FRAME_H_
