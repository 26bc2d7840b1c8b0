/*
 * Brings a face into a normalised square frame for the feature-vector creators, and checks the
 * references they read. normalize requires a byte image, scales a copy of the reference graph to
 * the wanted eye distance and centres it in the work square, then calls fit. fit runs align and
 * then layOn: align moves a copy of the input graph and the image into the reference graph's
 * frame, and layOn bends refGraphE onto the aligned landmarks. Background suppression and
 * equalisation then work on workImageE over the laid-on refGraphE.
 */
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"

const eim_ByteImage& vfr_byteImage(const eim_Image& imageA, const char* functionA) {
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageA, vfr_byteImageRow());
  if (image == nullptr) throw ert_Error("%s:\nimageA must be eim_ByteImage", functionA);
  return *image;
}

void vfr_scaledRefGraph(const ebs_ObjectRef& refGraphA, float eyeDistanceA, const char* functionA,
                        egp_SpatialGraph& graphA) {
  if (refGraphA.empty()) throw ert_Error("%s:\nno reference graph", functionA);
  graphA = dynamic_cast<const egp_SpatialGraph&>(refGraphA.object(vfr_spatialGraphRow()));
  const float d = vfr_eyeDistance(graphA);
  if (d == -1.0f) throw ert_Error("%s:\nreference graph has no eye nodes", functionA);
  const ebs_BitField all(vfr_ALL_BITS);
  // The scale is about the centre of all nodes, so the centre stays put while the eye distance
  // becomes eyeDistanceA. For eyes 50 apart and eyeDistanceA 100, the factor is 2.
  graphA.scale(eyeDistanceA / d, graphA.center(all), all);
}

void vfr_centreXY(egp_SpatialGraph& graphA, float xA, float yA) {
  const ebs_BitField all(vfr_ALL_BITS);
  const ets_Float3DVec c = graphA.center(all);
  // Only x and y move, with a z offset of 0. Example: a centre at (10, 20) and a target of (64,
  // 64) shift every node by (54, 44).
  graphA.move(ets_Float3DVec(xA - c.xE, yA - c.yE, 0.0f), all);
}

void vfr_mapVector(const ebs_ObjectRef& vectorMapA, ets_FloatVec& vecA) {
  if (vectorMapA.empty()) return;
  vfr_checkMapRef(vectorMapA,
                  "void vfr_mapVector( const ebs_ObjectRef& vectorMapA, ets_FloatVec& vecA )",
                  "vector map");
  vecA = dynamic_cast<const ets_VectorMap&>(*vectorMapA.ptr()).map(vecA);
}

namespace {

// typeOkA: whether the object is of the C++ class that the row stands for.
void checkRef(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* functionA,
              const char* fieldA, bool typeOkA = true) {
  // The check passes for an empty reference, or when the class id matches the row and typeOkA
  // holds. Otherwise the message names both the held class and the expected one.
  if (refA.empty() || (refA.ptr()->pid().is(rowA) && typeOkA)) return;
  throw ert_Error("%s:\n%s holds '%s', not '%s'", functionA, fieldA, refA.ptr()->pid().name(),
                  rowA.name());
}

}  // namespace

void vfr_checkGraphRef(const ebs_ObjectRef& refA, const char* functionA, const char* fieldA) {
  checkRef(refA, vfr_spatialGraphRow(), functionA, fieldA);
}

void vfr_checkMapRef(const ebs_ObjectRef& refA, const char* functionA, const char* fieldA) {
  // Some tables file an image-to-vector map under the vector maps' row: only a
  // map that takes a vector can map one.
  checkRef(refA, vfr_vectorMapRow(), functionA, fieldA,
           dynamic_cast<const ets_VectorMap*>(refA.ptr()) != nullptr);
}

void vfr_FaceFrame::normalize(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                              const ebs_ObjectRef& refGraphA, float eyeDistanceA,
                              int32 workWidthA, bool backgroundSuppressionA,
                              bool histEqualizationA, const char* functionA) {
  const eim_ByteImage& image = vfr_byteImage(imageA, functionA);
  vfr_scaledRefGraph(refGraphA, eyeDistanceA, functionA, refGraphE);
  // Halving is integer, so a width of 128 centres at (64, 64) and a width of 127 at (63, 63).
  const float half = static_cast<float>(workWidthA >> 1);
  vfr_centreXY(refGraphE, half, half);
  fit(image, graphA, workWidthA, backgroundSuppressionA, histEqualizationA);
}

void vfr_FaceFrame::fit(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                        int32 workWidthA, bool backgroundSuppressionA, bool histEqualizationA) {
  // align must come first, because layOn reads inputGraphE in the work image's coordinates. The
  // optional steps then read the laid-on refGraphE.
  align(imageA, graphA, workWidthA);
  layOn();
  if (backgroundSuppressionA) {
    toneDownE.suppress(workImageE, ets_IntPolygon(refGraphE.boundingPolygonXY()));
  }
  if (histEqualizationA) {
    const ets_IntRect box(refGraphE.boundingBoxXY(ebs_BitField(vfr_ALL_BITS)));
    histEqualizationE.equalize(workImageE, box, workImageE);
  }
}

void vfr_FaceFrame::align(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                          int32 workWidthA) {
  inputGraphE = graphA;
  // One rigid-with-mirror transform takes the input graph onto the reference. It is applied to
  // both the image and the graph copy, so the two stay in register.
  const ets_Float2DAlt alt = egp_float2DAlt(inputGraphE, refGraphE, ets_RIGID_MIRROR);
  workImageE.warp(imageA, alt, workWidthA, workWidthA);
  inputGraphE.transformXY(alt, ebs_BitField(vfr_ALL_BITS));
}

void vfr_FaceFrame::layOn() {
  // A linear RBF is fitted between refGraphE and the aligned input graph, then applied to
  // refGraphE itself. Its nodes then follow this face's landmarks.
  egp_rbfMap2D(refGraphE, inputGraphE, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  refGraphE.transformXY(rbfE, ebs_BitField(vfr_ALL_BITS));
}
