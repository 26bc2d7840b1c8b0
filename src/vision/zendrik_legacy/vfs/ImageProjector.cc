/*
 * Turns a face image into a feature vector and converts between byte images and float vectors.
 * project first checks the crop size and the held vector map, then warps imageA so that graphA
 * lands on the stored graph, turns the crop into a zero-mean unit vector with vfs_convert and maps
 * that vector. write and read keep one field order, and read accepts versions 1.00 to 1.02. mat
 * replaces whatever vector map is held with a linear one.
 */
#include "vision/zendrik_legacy/vfs/ImageProjector.h"

#include "vision/zendrik_legacy/ebs/AssignOwn.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"

namespace {

// Written into every record and used as the highest version read accepts.
constexpr int32 kProjectorVersion = 102;
// Largest crop side project accepts; 0 or anything above this raises before any warp is done.
constexpr int32 kMaxCropSide = 32768;

}  // namespace

// The vector map is copied with the ebs_ObjectRef assignment, so it goes with the projector to
// copies made by the copy constructor.
vfs_ImageProjector& vfs_ImageProjector::operator=(const vfs_ImageProjector& projectorA) {
  vectorMapE = projectorA.vectorMapE;
  widthE = projectorA.widthE;
  heightE = projectorA.heightE;
  graphE = projectorA.graphE;
  normalizeLandmarksE = projectorA.normalizeLandmarksE;
  return *this;
}

ebs_Object& vfs_ImageProjector::operator=(const ebs_Object& objectA) {
  return ebs_assignOwn(*this, objectA);
}

bool vfs_ImageProjector::operator==(const ebs_Object& objectA) const {
  // Only the classes are compared, so the test expects a default projector to equal a fully
  // configured one.
  return objectA.pid().is(pid());
}

const ebs_ClassId& vfs_ImageProjector::pid() const { return vfs_classIdArrG[0x02]; }

esm_OutStream& vfs_ImageProjector::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kProjectorVersion);
  ebs_writeField(outA, "width = ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  ebs_writeField(outA, "graph = ", graphE);
  ebs_writeField(outA, "vector map = ", vectorMapE);
  ebs_writeField(outA, "normalize landmarks = ", normalizeLandmarksE);
  return outA;
}

esm_InStream& vfs_ImageProjector::read(esm_InStream& inA) {
  // Fields missing from an older record are not set here, so they keep the values the object
  // already had.
  int32 version = ebs_readShortHeader(inA, *this, kProjectorVersion);
  if (version == 100) {
    ets_FloatAlt alt;
    ebs_readField(inA, "alt =", alt);
    // A 1.00 record stores the map as an ets_FloatAlt, and it becomes the held vector map.
    vectorMapE = alt;
  }
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  ebs_readField(inA, "graph =", graphE);
  if (version >= 101) ebs_readField(inA, "vector map =", vectorMapE);
  if (version >= 102) ebs_readField(inA, "normalize landmarks =", normalizeLandmarksE);
  return inA;
}

void vfs_ImageProjector::project(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                                 ets_FloatVec& outA) const {
  const char* function =
      "void vfs_ImageProjector::project( const eim_ByteImage& imageA, const egp_SpatialGraph& "
      "graphA, ets_FloatVec& vecA ) const";
  // The size is checked before the map, so a projector with both faults reports the crop size.
  if (widthE < 1 || heightE < 1 || widthE > kMaxCropSide || heightE > kMaxCropSide) {
    throw ert_Error("%s:\ninvalid crop size %i x %i", function, widthE, heightE);
  }
  const ets_VectorMap& vectorMap =
      vfs_requiredAs<ets_VectorMap>(vectorMapE, vfs_vectorMapRow(), function, "vector map");
  eim_ByteImage crop;
  // The radial-basis branch goes from the stored graph to graphA and inverse-warps; the rigid
  // branch fits graphA onto the stored graph and warps forward.
  if (normalizeLandmarksE) {
    ege_RBFMap2D warp = egp_rbfMap2D(graphE, graphA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    crop.warpInverse(imageA, warp, widthE, heightE);
  } else {
    crop.warp(imageA, egp_float2DAlt(graphA, graphE, ets_RIGID_MIRROR), widthE, heightE);
  }
  outA = vectorMap.map(vfs_convert(crop));
}

void vfs_ImageProjector::mat(const ets_FloatMat& matA) {
  ets_FloatVec offset;
  // The offset has matA.size() entries, all set to zero, so the map is purely linear.
  offset.size(matA.size(), false);
  offset.init(0.0f);
  vectorMapE = ets_FloatAlt(offset, matA);
}

ets_FloatVec vfs_convert(const eim_ByteImage& imageA) {
  const int32 count = imageA.size();
  ets_FloatVec result;
  result.size(count, false);
  const uint8* pixels = imageA.pixels();
  // Example: pixels 10 and 30 give mean 20, then -10 and 10, and after normalising -0.7071 and
  // 0.7071.
  for (int32 i = 0; i < count; ++i) result[i] = pixels[i];
  const float mean = result.mean();
  for (int32 i = 0; i < count; ++i) result[i] -= mean;
  result.normalize();
  return result;
}

eim_ByteImage vfs_convert(const ets_FloatVec& vecA, int32 widthA) {
  if (widthA <= 0) {
    throw ert_Error("%s:\nwidth %i is not positive",
                    "eim_ByteImage vfs_convert( const ets_FloatVec& vecA, int32 widthA )", widthA);
  }
  // Integer division drops the tail: 4 values at width 3 give a 3 x 1 image.
  eim_ByteImage image(widthA, vecA.size() / widthA, false);
  const int32 count = image.size();
  if (count == 0) return image;
  const float high = vecA.max();
  const float low = vecA.min();
  // Low and high come from the whole vector, also from the values left out of the image. For {1,
  // 2, 3, 4} the scale is 85, giving 0, 85, 170 and 255; a constant vector gives scale 0 and all
  // zeros.
  const float scale = low < high ? 255.0f / (high - low) : 0.0f;
  uint8* pixels = image.pixels();
  for (int32 i = 0; i < count; ++i) {
    float value = (vecA[i] - low) * scale;
    // NaN gives 0; rounding cannot lift a value past 255.
    pixels[i] =
        value >= 1.0f ? static_cast<uint8>(value < 255.0f ? static_cast<int32>(value) : 255) : 0;
  }
  return image;
}
