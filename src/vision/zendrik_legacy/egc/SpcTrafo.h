// Gabor jets at single image points, computed in the image domain.
//
// egc_SpcKernel (class id 0x16004) is one kernel of a Gabor parameter set as
// a small complex window quantised to 16-bit integers, applied on the
// coarsest level of an image pyramid at which its wave vector stays at most
// pi/2 a pixel (each level halves the resolution and doubles the wave vector
// a pixel). The window is the zero-mean Gabor wavelet
// (|k|^2 / sigma^2) exp(-|k|^2 |x|^2 / (2 sigma^2)) exp(i theta) with
// theta = k.y v - k.x u at window offset (u, v) (wave vectors count y
// upward, image rows downward). Two phase tables turn a response measured
// at a coarse pixel into the response at the level-0 pixel inside it.
//
// egc_SpcTrafo (class id 0x16002) holds one spatial kernel per Gabor kernel
// and evaluates them at points of an eim_PyramidalImage of byte images; the
// image is periodic, so positions outside it wrap and windows that cross an
// edge continue at the opposite one. Cache rows, one per moving point (for
// example per graph node), keep each kernel's last window position and raw
// response, so that a point that stays inside its coarse pixel costs only
// the phase correction. A jet returned by cue() belongs to the transform and
// is refilled by the next call.
//
// Neither class is stored: write and read raise ert_NotImplementedError
// after the class header. Kernels are rebuilt from the Gabor parameters.
#ifndef VISION_ZENDRIK_LEGACY_EGC_SPC_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_EGC_SPC_TRAFO_H_

#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/PyramidalImage.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"

class egc_SpcKernel : public ebs_Object {
 public:
  egc_SpcKernel();
  egc_SpcKernel(const egc_SpcKernel& kernelA);
  explicit egc_SpcKernel(const ebs_Object& objectA);
  ~egc_SpcKernel() override {}

  // Accepts egc_SpcKernel and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Wave vectors equal within the point tolerance, the other numbers
  // exactly.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the windows and tables and zeroes the numbers (k stays).
  void free() override;

  // The whole kernel.
  virtual egc_SpcKernel& operator=(const egc_SpcKernel& kernelA);

  // Builds the kernel for level-0 images of width widthA, at a pyramid
  // level up to maxLevelA; the same arguments again keep the built kernel.
  // A sigma or wave vector of about 0, a width <= 0, or a width with no
  // pixel left at the chosen level raise ert_RangeError; the kernel then
  // keeps the arguments and the level but its former windows.
  void create(const ets_Float2DVec& kA, float sigmaA, float precisionA, int32 widthA,
              int32 maxLevelA);

  const ets_Float2DVec& k() const { return kE; }
  float sigma() const { return sigmaE; }
  float precision() const { return precisionE; }
  int32 imageWidth() const { return imageWidthE; }
  int32 level() const { return levelE; }
  int32 maxLevel() const { return maxLevelE; }
  // Response = integer dot product x scale.
  float scale() const { return scaleE; }
  // The window side (odd), 0 before the first build.
  int32 side() const { return realE.width(); }
  const eim_ShortImage& real() const { return realE; }
  const eim_ShortImage& imaginary() const { return imaginaryE; }
  const ebs_ComplexArr& xPhaseArr() const { return xPhaseArrE; }
  const ebs_ComplexArr& yPhaseArr() const { return yPhaseArrE; }

 private:
  ets_Float2DVec kE;
  float sigmaE;
  float precisionE;
  int32 imageWidthE;
  int32 levelE;
  int32 maxLevelE;
  float scaleE;
  eim_ShortImage realE;
  eim_ShortImage imaginaryE;
  ebs_ComplexArr xPhaseArrE;
  ebs_ComplexArr yPhaseArrE;
};

class egc_SpcTrafo : public ebs_Object {
 public:
  egc_SpcTrafo();
  egc_SpcTrafo(const egc_SpcTrafo& trafoA);
  explicit egc_SpcTrafo(const ebs_Object& objectA);
  ~egc_SpcTrafo() override {}

  // Accepts egc_SpcTrafo and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class family and width.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the kernels and the cache rows; the width becomes 0.
  void free() override;

  // The width and the kernels; the jet, the section and the cache are not
  // copied, so a copy needs create() before it computes jets.
  virtual egc_SpcTrafo& operator=(const egc_SpcTrafo& trafoA);

  // One spatial kernel per kernel of paramA for level-0 images of width
  // widthA and pyramid levels up to maxLevelA; the jet takes the parameters
  // and every cache row is reset. A kernel that cannot be built raises (as
  // egc_SpcKernel::create) and leaves the transform without a jet.
  void create(const egc_GaborParam& paramA, int32 widthA, int32 maxLevelA);

  // The jet of kernels firstA .. firstA + countA - 1 at the level-0 pixel
  // (xA, yA) of the pyramid (the others 0); rowA >= 0 works through that
  // cache row. The pyramid's levels must be byte images with pixels at every
  // kernel's level, the range inside the kernel list and the row below
  // numberOfCachedCues (else ert_Error or ert_RangeError); the transform
  // must have been created.
  const egc_APhCue& cue(int32 xA, int32 yA, const eim_PyramidalImage& pyramidA, int32 firstA,
                        int32 countA, int32 rowA) const;
  // The jet of every kernel at a sub-pixel position (phases shifted from
  // the nearest pixel), with unit-length magnitudes.
  const egc_APhCue& cue(float xA, float yA, const eim_PyramidalImage& pyramidA, int32 rowA) const;
  // The same for a kernel range, not normalised.
  const egc_APhCue& cue(float xA, float yA, const eim_PyramidalImage& pyramidA, int32 firstA,
                        int32 countA, int32 rowA) const;
  // The magnitudes of kernels firstA .. firstA + countA - 1 at the nearest
  // pixel into outA[0 .. countA - 1]; nothing for countA < 1.
  void getAbsValues(float* outA, const eim_PyramidalImage& pyramidA, float xA, float yA,
                    int32 firstA, int32 countA) const;
  // The section becomes the wA x hA window of the byte image srcA from
  // (x0A, y0A), continuing at column 0 and row 0 past the right and bottom
  // edges. A window larger than the image raises ert_Error.
  void copyImageSection(const eim_Image& srcA, int32 x0A, int32 y0A, int32 wA, int32 hA) const;
  // Whether the window position of kernel kernelA differs from the one row
  // rowA holds (it is then stored).
  bool evaluateCache(int32 kernelA, const ets_Int2DVec& posA, int32 rowA) const;
  // nA cache rows, all reset (nothing when the count is unchanged).
  void numberOfCachedCues(int32 nA);
  int32 numberOfCachedCues() const { return cachedPosArrE.size(); }
  // The row's kernels (or every row) are evaluated anew next time.
  void resetCache(int32 rowA) const;
  void resetCache() const;

  int32 width() const { return widthE; }
  int32 numberOfKernels() const { return kernelArrE.size(); }
  const egc_SpcKernel& kernel(int32 indexA) const { return kernelArrE[indexA]; }
  const eim_ShortImage& section() const { return sectionE; }

 private:
  // The window last copied into the section during the current call.
  struct SectionKey {
    int32 sideE;
    int32 xE;
    int32 yE;
    int32 levelE;
  };

  // Raises unless the call can be served: created, range, row and pyramid
  // size; starts a new call for the section.
  void checkCall(const eim_PyramidalImage& pyramidA, int32 firstA, int32 countA, int32 rowA,
                 const char* functionA) const;
  // The window origin of the kernel at its level for the level-0 pixel.
  ets_Int2DVec windowOrigin(const egc_SpcKernel& kernelA, int32 xA, int32 yA,
                            const eim_PyramidalImage& pyramidA) const;
  // The integer dot products of the kernel's window parts with the image
  // window at the origin.
  void windowSums(const egc_SpcKernel& kernelA, const ets_Int2DVec& originA,
                  const eim_PyramidalImage& pyramidA, int32& reA, int32& imA) const;

  int32 widthE;
  ert_TmplArr<egc_SpcKernel> kernelArrE;
  mutable egc_APhCue jetE;
  mutable eim_ShortImage sectionE;
  mutable SectionKey sectionKeyE;
  mutable ert_TmplArr<ets_Int2DVecArr> cachedPosArrE;
  mutable ert_TmplArr<ebs_ComplexArr> cachedValueArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_SPC_TRAFO_H_
