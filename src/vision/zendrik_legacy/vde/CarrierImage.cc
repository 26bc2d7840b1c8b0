/*
 * Picks the image a module works on from a slot set. When colour is asked for and a chrominance
 * slot exists, it wraps the byte image and the chrominance image in a new combined
 * luminance/chrominance image. Otherwise it returns the byte image itself, and throws ert_Error
 * when the assigned pointer is null.
 */
#include "vision/zendrik_legacy/vde/CarrierImage.h"

#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/epi/DCRID.h"

eim_ImagePtr vde_carrierImage(const ebs_ObjectSet& slotsA, bool colorA) {
  eim_ImagePtr image;
  const ebs_ObjectPtr& luminance = slotsA.objectRef(epi_MAIN_BYTE_IMAGE).objectPtr();
  if (colorA && slotsA.contains(epi_MAIN_UV_IMAGE)) {
    eim_SegmLCByteImage* combined = new eim_SegmLCByteImage();
    image.adopt(combined);
    combined->imagePtr(luminance, slotsA.objectRef(epi_MAIN_UV_IMAGE).objectPtr());
    return image;
  }
  image = luminance;
  if (image.null()) {
    throw ert_Error(
        "eim_ImagePtr vde_carrierImage( const ebs_ObjectSet& slotsA, bool colorA ):\n"
        "epi_MAIN_BYTE_IMAGE holds no image");
  }
  return image;
}
