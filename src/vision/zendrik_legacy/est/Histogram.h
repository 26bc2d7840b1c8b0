// The histogram of the statistics module: est_Histogram (class row 0xC002)
// counts float values into equal-width bins and draws itself as a bar chart.
// It is an integer array whose element i is the count of bin i; storage and
// comparison are the array's. Its class row names no base, so the registry
// does not know it as an ebs_IntArr, and the statistics factory does not
// build it.
//
// Record: text the array's record; binary the bytes 0, 0, an int16 0 and
// the array's record. Reading is not supported.
#ifndef VISION_ZENDRIK_LEGACY_EST_HISTOGRAM_H_
#define VISION_ZENDRIK_LEGACY_EST_HISTOGRAM_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"

class egr_Graphics;

class est_Histogram : public ebs_IntArr {
 public:
  est_Histogram() {}
  est_Histogram(const est_Histogram& histogramA) : ert_RefCounter(), ebs_IntArr(histogramA) {}
  ~est_Histogram() override {}
  void rawInit() {}

  est_Histogram& operator=(const est_Histogram& histogramA);
  est_Histogram& operator=(const ebs_IntArr& arrA);
  using ebs_IntArr::operator=;
  bool operator==(const est_Histogram& histogramA) const;
  using ebs_IntArr::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Raises ert_NotImplementedError.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // Recounts the values into numberOfBinsA bins of equal width over
  // [minA, maxA]: a value counts in bin (int)((v - min) / width), a value
  // within 1e-4 bins of maxA in the last bin; values outside the range and
  // values that are not numbers are not counted. minA >= maxA and fewer than
  // one bin raise ert_RangeError and leave the histogram unchanged.
  est_Histogram& analyze(const ebs_FloatArr& floatArrA, float minA, float maxA,
                         int32 numberOfBinsA);
  // The same over the range of the values.
  est_Histogram& analyze(const ebs_FloatArr& floatArrA, int32 numberOfBinsA);

  // Draws the chart into the rectangle (xA, yA, widthA, heightA) of the
  // target: axes with arrow heads, marks at a quarter, half, three quarters
  // and all of the largest count, and one bar per bin. Without a positive
  // count only the axes are drawn.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA, int32 heightA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_HISTOGRAM_H_
