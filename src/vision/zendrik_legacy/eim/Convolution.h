// eim_convolution: the periodic convolution with which the boundary
// extractor finds edge pixels; and eim_findCluster, the labelling of the
// 8-connected components of a mask.
#ifndef VISION_ZENDRIK_LEGACY_EIM_CONVOLUTION_H_
#define VISION_ZENDRIK_LEGACY_EIM_CONVOLUTION_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/TmplImage.h"

// outA (sized as inA) := inA convolved with kernelA, inA taken as periodic:
// out(x, y) = sum over the kernel rows r and columns c of
// in(x + c - (kw - 1) / 2, y + r - (kh - 1) / 2) x K(kw - 1 - c, kh - 1 - r)
// (the kernel turned by 180 degrees), accumulated in float rows first. A
// kernel wider or higher than the image raises ert_RangeError before outA
// changes. Built for float output, byte input and a float kernel.
template <class Out, class In, class Kernel>
void eim_convolution(eim_TmplImage<Out>& outA, const eim_TmplImage<In>& inA,
                     const eim_TmplImage<Kernel>& kernelA);

// Labels the 8-connected components of the mask's non-zero pixels 1 to K,
// numbered by their last pixel in raster order from the latest down (the
// component ending last is 1); background pixels are 0. sizesA gets K + 1
// counts: the background and each component. Returns K + 1. Masks of any
// size, a single column or no pixels included, are labelled alike.
template <class T>
int32 eim_findCluster(const eim_TmplImage<T>& maskA, eim_IntImage& labelsA, ebs_IntArr& sizesA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_CONVOLUTION_H_
