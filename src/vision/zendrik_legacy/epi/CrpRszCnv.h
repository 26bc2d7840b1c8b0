// epi_CrpRszCnv (class 0xB004): the converter that cuts the face region out
// of the carrier's image and resamples it to a fixed size, so that later
// modules work on a normalised face patch (converter conventions: CopyCnv.h).
//
// The region comes from the first usable source from the image section type
// on, in the order graph (epi_GRAPH_BOUNDING_BOX: the box of the nodes the
// group mask selects), point cluster (epi_POI_BOUNDING_BOX: the cluster's
// box), acquisition record (epi_BOUNDING_BOX: its box), whole image
// (epi_WHOLE_IMAGE); with epi_FALLBACK a missing or empty source passes on
// to the next, any other action type makes it an error. With src width and
// src height both positive a source gives instead a box of that fraction of
// the image around its centre. The sub bounding box then cuts the region
// relatively ((0, 0, 1, 1) keeps it), it is enlarged by 1 / object size
// ratio (not the whole image), brought to the output aspect ratio when the
// lock is set (it only grows), and the output image (8-bit gray) becomes
// the image's pixels inside it, resampled to width x height. Crop only cuts
// a window of exactly width x height pixels around the region's centre
// instead. Output pixels that came from outside the image are toned down
// towards the background. The crop rectangle (image coordinates) goes to
// epi_MAIN_ROI; the record, graph and cluster are mapped into the output's
// frame into their out slots (epi_UNUSED: not written). With the default
// slots the carrier's main image, record and graph are replaced in place.
//
// Record after the module base block: version 2.03; "action type =",
// "image section type =", "group id mask =", "sub bounding box:" (the
// rectangle on the next line), "width =", "height =", "object size ratio
// =", the eight slot ids, "lock aspect ratio =", "src width =", "src height
// =", "crop only =". Older records lack the cluster slots and crop only
// (before 2.02), the lock (before 2.01: true) and the source sizes (before
// 2.03).
#ifndef VISION_ZENDRIK_LEGACY_EPI_CRP_RSZ_CNV_H_
#define VISION_ZENDRIK_LEGACY_EPI_CRP_RSZ_CNV_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class epi_CrpRszCnv : public epi_Module {
 public:
  epi_CrpRszCnv();
  epi_CrpRszCnv(const epi_CrpRszCnv& cnvA);
  explicit epi_CrpRszCnv(const ebs_Object& objectA);
  ~epi_CrpRszCnv() override {}

  // Accepts epi_CrpRszCnv (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The base fields and all fields.
  epi_CrpRszCnv& operator=(const epi_CrpRszCnv& cnvA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A record whose width, height or object size ratio is not positive is
  // refused.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_PROCESS; }

  // The crop described above. The input image and record are held for the
  // whole run, so an output slot may be the input's.
  void inProcess() const override;

  float objectSizeRatio() const { return objectSizeRatioE; }
  // The region is enlarged by the inverse: a ratio that is not positive
  // raises ert_Error and keeps the old one.
  void objectSizeRatio(float ratioA);

  epi_ActionType actionTypeE;
  epi_ImageSectionType imageSectionTypeE;
  ebs_BitField groupIdMaskE;
  ets_FloatRect subBoundingBoxE;
  int32 widthE;
  int32 heightE;
  epi_DCRID inImageIdE;
  epi_DCRID inImageInfoIdE;
  epi_DCRID inGraphIdE;
  epi_DCRID inPoiClusterIdE;
  epi_DCRID outImageIdE;
  epi_DCRID outImageInfoIdE;
  epi_DCRID outGraphIdE;
  epi_DCRID outPoiClusterIdE;
  bool lockAspectRatioE;
  float srcWidthE;
  float srcHeightE;
  bool cropOnlyE;

 private:
  float objectSizeRatioE;
};

#endif  // VISION_ZENDRIK_LEGACY_EPI_CRP_RSZ_CNV_H_
