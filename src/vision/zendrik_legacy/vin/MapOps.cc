/*
 * Raises the fit error that the window operations share, naming the refusing function, the offset,
 * the area and the image size.
 */
#include "vision/zendrik_legacy/vin/MapOps.h"

void vin_refuseWindow(const char* functionA, const vin_Offset& offsetA, const vin_ImageSize& areaA,
                      int32 widthA, int32 heightA) {
  throw ert_Error("%s:\noffset (%i,%i) and area (%i,%i) does not fit into image (%i,%i)",
                  functionA, offsetA.xE, offsetA.yE, areaA.wE, areaA.hE, widthA, heightA);
}
