// eim_BoundaryExtractor (class id 0x401C): traces the outline of the bright
// region of an image (typically a face mask) into a simplified pixel
// polygon.
//
// The edge pixels are those brighter than the mean of their eight
// neighbours (a periodic 3 x 3 convolution). The trace starts at the first
// edge pixel in raster order and steps to 4-neighbouring edge pixels,
// looking down, right, up and left in that order; where it can go more
// than one way it follows the way whose own trace (by the same rule) is the
// longest, the first of equal ones, and ends there. A way's trace is thus
// the longest path of distinct edge pixels from its first pixel (taking
// the first way of the longest at every branch), and is found as such: by
// a depth-first search without recursion that drops a way as soon as a
// bound (the checkerboard colours of the pixels it could still reach,
// block by block of the pixels no single pixel disconnects) shows it
// cannot be longer than one already found, keeps the length of a way under
// the region it can reach, and carries the path it found on to the
// following branch points. Longest paths are hard in general: a search
// that would exceed a fixed amount of work (some seconds) is refused with
// ert_Error rather than run for ever. The traced path is simplified with
// the max arc error.
//
// Record after the class header: text "eim_BoundaryExtractor version =
// 1.00 " and "max arc error = <float>"; binary int32 100 and the float. Only
// the max arc error is copied, compared (not even that: any extractor
// equals any other) and streamed.
#ifndef VISION_ZENDRIK_LEGACY_EIM_BOUNDARY_EXTRACTOR_H_
#define VISION_ZENDRIK_LEGACY_EIM_BOUNDARY_EXTRACTOR_H_

#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

class eim_BoundaryExtractor : public ebs_Object {
 public:
  eim_BoundaryExtractor() { rawInit(); }
  eim_BoundaryExtractor(const eim_BoundaryExtractor& extractorA);
  explicit eim_BoundaryExtractor(const ebs_Object& objectA);
  ~eim_BoundaryExtractor() override {}
  // Max arc error 2.0; the kernel: 1 at the centre, -0.125 around it.
  void rawInit();

  // Accepts eim_BoundaryExtractor (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Copies the max arc error.
  virtual eim_BoundaryExtractor& operator=(const eim_BoundaryExtractor& extractorA);
  // True for any extractor.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The simplified outline of the image's bright region (a gray image, or
  // any image that converts to one); empty for an image without edge
  // pixels or without pixels. An image narrower or lower than 3 pixels
  // raises the convolution's error with the outline emptied. The work
  // members change; the caller's image is not held beyond the call.
  void extract(const eim_Image& imageA, ets_IntPolygon& outlineA) const;

  // The steps of extract.
  // The work image: the image itself when it is a gray image, else a gray
  // conversion of it; the image rectangle its (0, 0)-(width, height).
  void prepareWorkImage(const eim_Image& imageA) const;
  // The first edge pixel in raster order; false when there is none.
  bool findOutlineVertex(const eim_FloatImage& edgeImageA, ets_Int2DVec& startA) const;
  static bool edgePixel(float valueA) { return valueA > 0.0f; }
  // Traces from the path's last point to its end, appending to the path
  // and zeroing the edge image at every point traced.
  void connectNeighborVertices(eim_FloatImage& edgeImageA,
                               ert_TmplList<ets_Int2DVec>& pathA) const;
  // One step of the trace; false when the trace has ended (at a point
  // without a way on, or after appending the longest of several ways).
  bool findNeighbor(eim_FloatImage& edgeImageA, ert_TmplList<ets_Int2DVec>& pathA) const;
  // The outline := the path's points in order.
  void copy(const ert_TmplList<ets_Int2DVec>& pathA, ets_IntPolygon& outlineA) const;
  using ebs_Object::copy;

  float maxArcErrorE;

 private:
  mutable eim_ImagePtr workImageE;
  mutable ets_IntRect imageRectE;
  eim_FloatImage kernelE;
  mutable eim_FloatImage edgeImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_BOUNDARY_EXTRACTOR_H_
