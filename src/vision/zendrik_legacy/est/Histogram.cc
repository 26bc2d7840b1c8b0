/*
 * Counts float values into equal-width bins and draws the counts as a bar chart on an egr_Graphics
 * target. est_Histogram is an ebs_IntArr whose element i is the count of bin i; assignment,
 * comparison, freeing and most of the record come from that base. analyze fills the counts, and
 * paint scales its bars by the largest count, drawing only the axes when there is no positive
 * count.
 */
#include "vision/zendrik_legacy/est/Histogram.h"

#include <cmath>

#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"

namespace {

// The class id that pid() reports for every histogram.
const ebs_ClassId& histogramRow() { return est_classIdArrG[0x2]; }

// The function text placed at the head of both range errors raised by analyze.
const char* const kCountFunction =
    "est_Histogram::analyze( const ebs_FloatArr& floatArrA, float minA, float maxA, int32 "
    "numberOfBinsA )";

}  // namespace

est_Histogram& est_Histogram::operator=(const est_Histogram& histogramA) {
  ebs_IntArr::operator=(histogramA);
  return *this;
}

est_Histogram& est_Histogram::operator=(const ebs_IntArr& arrA) {
  ebs_IntArr::operator=(arrA);
  return *this;
}

bool est_Histogram::operator==(const est_Histogram& histogramA) const {
  return ebs_IntArr::operator==(static_cast<const ebs_IntArr&>(histogramA));
}

const ebs_ClassId& est_Histogram::pid() const { return histogramRow(); }

esm_OutStream& est_Histogram::write(esm_OutStream& outA) const {
  // Binary records are preceded by two zero bytes and a zero int16, four zero bytes in all; text
  // records are the array's record alone.
  if (!outA.ascii()) {
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<uint8>(0));
    outA.write(static_cast<int16>(0));
  }
  return ebs_IntArr::write(outA);
}

esm_InStream& est_Histogram::read(esm_InStream&) {
  throw ert_NotImplementedError("read: not implemented");
}

void est_Histogram::free() { ebs_IntArr::free(); }

est_Histogram& est_Histogram::analyze(const ebs_FloatArr& floatArrA, float minA, float maxA,
                                      int32 numberOfBinsA) {
  // Both checks run before size() so that a refused call leaves the old counts in place.
  if (minA >= maxA) {
    throw ert_RangeError("%s: min ( %f ) has to be smaller than max ( %f )", kCountFunction,
                         static_cast<double>(minA), static_cast<double>(maxA));
  }
  if (numberOfBinsA < 1) {
    throw ert_RangeError("%s: number of bins ( %d ) has to be at least 1", kCountFunction,
                         numberOfBinsA);
  }
  size(numberOfBinsA, false);
  init(0);
  float bins = static_cast<float>(numberOfBinsA);
  // With min 0, max 1 and 4 bins, the width is 0.25, so 0.75 gives f = 3 and counts in bin 3.
  float width = (maxA - minA) / bins;
  for (int32 i = 0; i < floatArrA.size(); ++i) {
    float f = (floatArrA[i] - minA) / width;
    // Outside the range, or not a number.
    if (!(f >= 0.0f && f <= bins)) continue;
    // f equals bins exactly at maxA, and that would index one past the end. Example: 1.0 over [0,
    // 1] with 2 bins gives f = 2, which goes to bin 1.
    if (std::fabs(f - bins) <= bins * 1e-4f) {
      ++(*this)[numberOfBinsA - 1];
    } else {
      ++(*this)[static_cast<int32>(f)];
    }
  }
  return *this;
}

est_Histogram& est_Histogram::analyze(const ebs_FloatArr& floatArrA, int32 numberOfBinsA) {
  // An empty array or equal values give min == max and therefore raise the range error.
  return analyze(floatArrA, floatArrA.min(), floatArrA.max(), numberOfBinsA);
}

void est_Histogram::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                          int32 heightA) const {
  int32 baseline = yA + heightA - 20;
  graphicsA.drawLine(xA + 20, yA + 10, xA + 20, yA + heightA - 10);
  graphicsA.drawLine(xA + 10, baseline, xA + widthA - 10, baseline);
  // The size check keeps max() off an empty array. At height 140 the baseline is 120 and the scale
  // is (140 - 40) / 2 = 50 per count.
  int32 largest = size() > 0 ? max() : 0;
  float scale = largest > 0 ? static_cast<float>(heightA - 40) / static_cast<float>(largest) : 0.0f;
  if (largest > 0) {
    for (double quarter : {0.25, 0.5, 0.75}) {
      int32 t = static_cast<int32>(baseline - quarter * scale * largest);
      graphicsA.drawLine(xA + 15, t, xA + 20, t);
    }
    int32 top =
        static_cast<int32>(static_cast<float>(baseline) - static_cast<float>(largest) * scale);
    graphicsA.drawLine(xA + 15, top, xA + 20, top);
  }
  graphicsA.drawLine(xA + 15, yA + 15, xA + 20, yA + 10);
  graphicsA.drawLine(xA + 25, yA + 15, xA + 20, yA + 10);
  graphicsA.drawLine(xA + widthA - 15, yA + heightA - 15, xA + widthA - 10, baseline);
  graphicsA.drawLine(xA + widthA - 15, yA + heightA - 25, xA + widthA - 10, baseline);
  // Returning here also avoids dividing by a size of zero below.
  if (largest <= 0) return;

  float barWidth = static_cast<float>(widthA - 40) / static_cast<float>(size());
  for (int32 i = 0; i < size(); ++i) {
    int32 left = static_cast<int32>(static_cast<float>(i) * barWidth + xA + 20);
    int32 right = static_cast<int32>(static_cast<float>(i + 1) * barWidth + xA + 20);
    // Bar i spans from 20 + i·barWidth; with counts (1, 2) the first bar is drawn from y = 120 -
    // 50 = 70 down to the baseline.
    int32 top =
        static_cast<int32>(static_cast<float>(baseline) - static_cast<float>((*this)[i]) * scale);
    graphicsA.drawRect(left, top, right - left, baseline - top);
    graphicsA.drawLine(right, yA + heightA - 25, right, yA + heightA - 15);
  }
}
