// The feature-space module's image projector and gray-value conversions.
//
// vfs_ImageProjector (0x413002) turns a face into a feature vector: it warps
// the face image so that the face's landmark graph lands on "graph" in a
// "width" x "height" crop (through all shared landmarks with a radial-basis
// warp when "normalize landmarks" is set, else by one rigid fit), converts
// the crop with vfs_convert and applies "vector map". Record (version 1.02,
// number only): "width = ", "height = ", "graph = ", "vector map = ",
// "normalize landmarks = "; binary the same values. Version 1.00 records
// start with "alt = " and an ets_FloatAlt, which becomes the vector map,
// and end after the graph; 1.01 records have no "normalize landmarks";
// older records hold width, height and graph only.
#ifndef VISION_ZENDRIK_LEGACY_VFS_IMAGE_PROJECTOR_H_
#define VISION_ZENDRIK_LEGACY_VFS_IMAGE_PROJECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfs_ImageProjector : public ebs_Object {
 public:
  vfs_ImageProjector() : widthE(64), heightE(64), normalizeLandmarksE(true) {}
  vfs_ImageProjector(const vfs_ImageProjector& projectorA)
      : ert_RefCounter(), ebs_Object(), widthE(64), heightE(64), normalizeLandmarksE(true) {
    *this = projectorA;
  }
  explicit vfs_ImageProjector(const ebs_Object& objectA) : vfs_ImageProjector() { *this = objectA; }
  ~vfs_ImageProjector() override {}

  // Copies all fields (the vector map deeply).
  vfs_ImageProjector& operator=(const vfs_ImageProjector& projectorA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vfs_ImageProjector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // outA: the feature vector of the face in imageA whose landmarks graphA
  // gives in image coordinates. A crop side outside 1 .. 32768, a vector map
  // that is missing or of another kind, and the errors of the alignment, the
  // warps and the map raise ert_Error.
  void project(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
               ets_FloatVec& outA) const;
  // The vector map becomes the linear map of the matrix (an ets_FloatAlt
  // with a zero offset).
  void mat(const ets_FloatMat& matA);

  void size(int32 widthA, int32 heightA) {
    widthE = widthA;
    heightE = heightA;
  }
  void graph(const egp_SpatialGraph& graphA) { graphE = graphA; }
  void vectorMap(const ets_VectorMap& mapA) { vectorMapE = mapA; }
  void normalizeLandmarks(bool normalizeA) { normalizeLandmarksE = normalizeA; }

 private:
  ebs_ObjectRef vectorMapE;
  int32 widthE;
  int32 heightE;
  egp_SpatialGraph graphE;
  bool normalizeLandmarksE;
};

// The gray values of the image in row order, less their mean, scaled to
// unit length (a constant image gives zeros, an empty one an empty vector).
ets_FloatVec vfs_convert(const eim_ByteImage& imageA);
// The vector as a widthA x (size / widthA) byte image, its range stretched
// onto 0 .. 255 (a constant vector gives zeros). widthA must be positive,
// else ert_Error.
eim_ByteImage vfs_convert(const ets_FloatVec& vecA, int32 widthA);

#endif  // VISION_ZENDRIK_LEGACY_VFS_IMAGE_PROJECTOR_H_
