/*
 * Builds Gabor cue images from an image and reads jets back out of them. egc_APhHomTrf computes
 * one frequency spectrum per image and one raw response per kernel. Each response is upsampled to
 * full width with phase correction and written into the egc_APhHomCueImg jet array, which is then
 * handed to egc_arrangeAndNormalize. egc_APhPyrTrf instead keeps each kernel's subsampled response
 * as its own image in egc_APhPyrCueImg, corrects its phases in place and calls validate(). jet()
 * then interpolates every kernel at a pixel from its pyramid level. Both transforms prepare their
 * frequency state lazily, and gaborParam() clears it. A pyramid image needs init(), filled images
 * and validate(), in that order, before jet() works.
 */
#include "vision/zendrik_legacy/egc/APhCueImg.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Disp.h"

namespace {

// round(vA x 65536 / 2 pi) modulo 65536, ties to even (the product in
// double).
int64 phaseStepsOf(float vA) { return egc_phaseSteps(vA); }

// The 16-bit difference of two phases as a signed value, shifted
// arithmetically.
inline int32 shiftedDifference(int64 differenceA, int32 shiftA) {
  // The low 16 bits are read as int16, so a wrapped difference of 0xFFF0 becomes -16. The
  // arithmetic shift then divides by 2^shiftA, rounding down, so -16 >> 2 gives -4.
  return static_cast<int16>(static_cast<uint16>(differenceA & 0xFFFF)) >> shiftA;
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_APhHomCueImg

egc_APhHomCueImg::egc_APhHomCueImg(const egc_APhHomCueImg& imageA) : egc_APhHomCueImg() {
  *this = imageA;
}

egc_APhHomCueImg::egc_APhHomCueImg(const ebs_Object& objectA) : egc_APhHomCueImg() {
  *this = objectA;
}

ebs_Object& egc_APhHomCueImg::operator=(const ebs_Object& objectA) {
  // Assignment from any object goes through ebs_assignAs with this class's row, which decides
  // which classes convert.
  return ebs_assignAs(*this, objectA, aPhHomCueImgRow(),
                      "ebs_Object& egc_APhHomCueImg::operator=( const ebs_Object& objectA ) ");
}

evc_CueImage& egc_APhHomCueImg::operator=(const evc_CueImage& imageA) {
  // Cue-image assignment is routed through the class-checked object assignment above.
  operator=(static_cast<const ebs_Object&>(imageA));
  return *this;
}

egc_APhHomCueImg& egc_APhHomCueImg::operator=(const egc_APhHomCueImg& imageA) {
  if (this == &imageA) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  cueArrE = imageA.cueArrE;
  kArrE = imageA.kArrE;
  // resultE, the scratch jet for sub-pixel reads, is not copied from the source. It is resized to
  // the kernel count of the copied parameters.
  resultE.gaborParam(cueArrE.gaborParam());
  resultE.size(cueArrE.gaborParam().size());
  return *this;
}

const ebs_ClassId& egc_APhHomCueImg::pid() const { return aPhHomCueImgRow(); }

// Only class ids that are egc_APhCue are accepted as this image's cue class.
bool egc_APhHomCueImg::cue(const ebs_ClassId& classIdA) const { return classIdA.is(aPhCueRow()); }

const ebs_ClassId& egc_APhHomCueImg::cueCollectionPid() const { return aPhHomCueArrRow(); }

evc_CueCollection& egc_APhHomCueImg::extractCues(const ege_Cluster2D&, evc_CueCollection&) const {
  throw ert_NotImplementedError(
      "evc_CueCollection& egc_APhHomCueImg::extractCues( const ege_Cluster2D& clusterA, "
      "evc_CueCollection& outCueCollectionA ) const: function is not implemented");
}

void egc_APhHomCueImg::init(int32 widthA, int32 heightA, const egc_GaborParam& paramA) {
  // cueArrE holds width x height jets counted in int32, so negative sizes and products above
  // 2147483647 are refused; 50000 x 50000 is refused, for example.
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > 2147483647LL) {
    throw ert_RangeError("void egc_APhHomCueImg::init( int32 widthA, int32 heightA, const "
                         "egc_GaborParam& gaborParamA ): %i x %i",
                         widthA, heightA);
  }
  cueArrE.init(widthA * heightA, paramA);
  widthE = widthA;
  heightE = heightA;
  resultE.gaborParam(paramA);
  resultE.size(paramA.size());
  // kArrE holds one wave vector per kernel, which jet(float, float) uses to shift phases for
  // sub-pixel positions.
  kArrE = paramA.kArr();
}

int32 egc_APhHomCueImg::index(int32 xA, int32 yA) const {
  // Both coordinates pass through egc_wrap before the row-major index y x width + x is formed.
  return egc_wrap(yA, heightE) * widthE + egc_wrap(xA, widthE);
}

const egc_APhCue& egc_APhHomCueImg::jet(float xA, float yA) const {
  if (widthE <= 0 || heightE <= 0) {
    throw ert_Error("const evc_Cue& egc_APhHomCueImg::cue( float xA, float yA ) const: the image "
                    "is empty");
  }
  // The position is split by egc_roundPosition into a stored pixel and a remainder fx, fy.
  const int32 ix = egc_roundPosition(xA);
  const int32 iy = egc_roundPosition(yA);
  const float fx = xA - static_cast<float>(ix);
  const float fy = yA - static_cast<float>(iy);
  const egc_APhCue& stored = cueArrE.jet(index(ix, iy));
  // At an exact pixel the stored view is returned directly; it stays valid only until the next jet
  // call on cueArrE.
  if (fx == 0 && fy == 0) return stored;
  // Off the pixel grid the magnitudes are copied unchanged and each phase advances by kx fx - ky
  // fy. With k = (1, 0) and fx = 0.25, egc_phaseSteps(0.25) adds 2608 steps. The result lives in
  // resultE and is overwritten by the next call.
  const int32 n = std::min(resultE.size(), kArrE.size());
  for (int32 k = 0; k < n; ++k) {
    const ets_Float2DVec& kv = kArrE[k];
    resultE[k].absE = stored[k].absE;
    resultE[k].phaseE = stored[k].phaseE + ebs_Phase(egc_phaseSteps(kv.xE * fx - kv.yE * fy));
  }
  return resultE;
}

const evc_Cue& egc_APhHomCueImg::cue(float xA, float yA) const { return jet(xA, yA); }

esm_OutStream& egc_APhHomCueImg::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), egc_CUE_IMG_VERSION, false);
  ebs_writeField(outA, "width =   ", widthE);
  ebs_writeField(outA, "height =  ", heightE);
  ebs_writeField(outA, "cue arr = ", cueArrE);
  return outA;
}

esm_InStream& egc_APhHomCueImg::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), egc_CUE_IMG_VERSION, false);
  // Fields are read into a temporary, so *this is assigned only after every field has been read
  // and checked.
  egc_APhHomCueImg image;
  ebs_readField(inA, "width =", image.widthE);
  ebs_readField(inA, "height =", image.heightE);
  ebs_readField(inA, "cue arr =", image.cueArrE);
  // The jet count must equal width x height, computed in int64 so large sizes cannot overflow.
  if (image.widthE < 0 || image.heightE < 0 ||
      static_cast<int64>(image.widthE) * image.heightE != image.cueArrE.size()) {
    inA.parseError("esm_InStream& egc_APhHomCueImg::read( esm_InStream& inA ): %i jets for %i x "
                   "%i pixels",
                   image.cueArrE.size(), image.widthE, image.heightE);
  }
  // The wave vectors are not part of the record and are rebuilt from the read parameters.
  image.kArrE = image.cueArrE.gaborParam().kArr();
  *this = image;
  return inA;
}

// ---------------------------------------------------------------------------
// egc_APhPyrCueImg

egc_APhPyrCueImg::egc_APhPyrCueImg(const egc_APhPyrCueImg& imageA) : egc_APhPyrCueImg() {
  *this = imageA;
}

egc_APhPyrCueImg::egc_APhPyrCueImg(const ebs_Object& objectA) : egc_APhPyrCueImg() {
  *this = objectA;
}

ebs_Object& egc_APhPyrCueImg::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhPyrCueImgRow(),
                      "ebs_Object& egc_APhPyrCueImg::operator=( const ebs_Object& objectA ) ");
}

evc_CueImage& egc_APhPyrCueImg::operator=(const evc_CueImage& imageA) {
  operator=(static_cast<const ebs_Object&>(imageA));
  return *this;
}

egc_APhPyrCueImg& egc_APhPyrCueImg::operator=(const egc_APhPyrCueImg& imageA) {
  if (this == &imageA) return *this;
  // A copy re-runs init with the source's parameters and k offsets, copies each kernel image, then
  // re-validates to rebuild the level counts and phase-step offsets.
  init(imageA.widthE, imageA.heightE, imageA.resultE.gaborParam(), imageA.kOffsetArrE);
  for (int32 i = 0; i < imageArrE.size(); ++i) imageArrE[i] = imageA.imageArrE[i];
  validate();
  return *this;
}

const ebs_ClassId& egc_APhPyrCueImg::pid() const { return aPhPyrCueImgRow(); }

bool egc_APhPyrCueImg::cue(const ebs_ClassId& classIdA) const { return classIdA.is(aPhCueRow()); }

const ebs_ClassId& egc_APhPyrCueImg::cueCollectionPid() const { return aPhHomCueArrRow(); }

evc_CueCollection& egc_APhPyrCueImg::extractCues(const ege_Cluster2D&, evc_CueCollection&) const {
  throw ert_NotImplementedError(
      "evc_CueCollection& egc_APhPyrCueImg::extractCues( const ege_Cluster2D& clusterA, "
      "evc_CueCollection& outCueCollectionA ) const: function is not implemented");
}

void egc_APhPyrCueImg::init(int32 widthA, int32 heightA, const egc_GaborParam& paramA,
                            const ets_Float2DVecArr& kOffsetArrA) {
  const char* function =
      "void egc_APhPyrCueImg::init( int32 widthA, int32 heightA, const egc_GaborParam& "
      "gaborParamA )";
  // jet() reads kernels level by level as consecutive runs, so the parameters must be sorted.
  if (!paramA.sorted()) {
    throw ert_Error("%s: gabor parameters must be sorted for this cue image", function);
  }
  // There must be exactly one k offset per kernel.
  if (widthA < 0 || heightA < 0 || kOffsetArrA.size() != paramA.size()) {
    throw ert_RangeError("%s: %i x %i with %i k offsets for %i kernels", function, widthA, heightA,
                         kOffsetArrA.size(), paramA.size());
  }
  widthE = widthA;
  heightE = heightA;
  resultE.gaborParam(paramA);
  resultE.size(paramA.size());
  imageArrE.size(paramA.size(), false);
  kOffsetArrE = kOffsetArrA;
  // jet() wraps coordinates with & wrapMaskE, which equals wrapping modulo the width only when the
  // width is a power of two.
  wrapMaskE = widthA - 1;
  // Until validate() succeeds, jet() refuses to read.
  validE = false;
}

void egc_APhPyrCueImg::validate() {
  validE = false;
  // With no kernel images the image stays invalid.
  if (imageArrE.size() == 0) return;
  const char* function = "void egc_APhPyrCueImg::validate()";
  ebs_safeLog2(widthE);
  // egc_pyramidLevels fills levelCountsE, which jet() treats as the number of consecutive kernels
  // at each level l, whose images are widthE >> l wide.
  egc_pyramidLevels(widthE, imageArrE, levelCountsE, function);
  const int32 n = kOffsetArrE.size();
  kOffsetXE.size(n, false);
  kOffsetYE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // The k offsets are turned into phase steps once here, so jet() can work in integer phase
    // arithmetic.
    kOffsetXE[i] = egc_phaseSteps(kOffsetArrE[i].xE);
    kOffsetYE[i] = egc_phaseSteps(kOffsetArrE[i].yE);
  }
  validE = n == imageArrE.size();
}

const egc_APhCue& egc_APhPyrCueImg::jet(int32 xA, int32 yA) const {
  if (!validE) {
    throw ert_Error("const evc_Cue& egc_APhPyrCueImg::cue( int32 xA, int32 yA ) const: the image "
                    "holds no validated responses");
  }
  // The coordinates are wrapped by the mask. Level-0 kernels are read straight from their
  // full-width images.
  const int32 x = xA & wrapMaskE;
  const int32 y = yA & wrapMaskE;
  int32 kernel = 0;
  for (; kernel < levelCountsE[0]; ++kernel) {
    resultE[kernel] = imageArrE[kernel].pixels()[static_cast<int64>(y) * widthE + x];
  }
  for (int32 l = 1; l < levelCountsE.size(); ++l) {
    if (levelCountsE[l] == 0) continue;
    // At level l one stored pixel spans n = 2^l full-resolution pixels. For n = 2 and x = 5: x0 =
    // 2, fxi = 1 and fx = 0.5, and the neighbours x1, y1 wrap within the level width w.
    const int32 n = 1 << l;
    const int32 w = widthE >> l;
    const int32 x0 = x >> l;
    const int32 y0 = y >> l;
    const int32 x1 = (x0 + 1) & (w - 1);
    const int32 y1 = (y0 + 1) & (w - 1);
    const int32 fxi = x & (n - 1);
    const int32 fyi = y & (n - 1);
    const float step = 1.0f / static_cast<float>(n);
    const float fx = static_cast<float>(fxi) * step;
    const float fy = static_cast<float>(fyi) * step;
    const int64 b = n - fyi;
    for (int32 end = kernel + levelCountsE[l]; kernel < end; ++kernel) {
      const ebs_AbsPhase* pixels = imageArrE[kernel].pixels();
      const ebs_AbsPhase& p00 = pixels[y0 * w + x0];
      const ebs_AbsPhase& p10 = pixels[y0 * w + x1];
      const ebs_AbsPhase& p01 = pixels[y1 * w + x0];
      const ebs_AbsPhase& p11 = pixels[y1 * w + x1];
      const int64 kx = kOffsetXE[kernel];
      const int64 ky = kOffsetYE[kernel];
      // The magnitude is bilinear in fx and fy.
      const float magnitude = (p00.absE * (1 - fx) + p10.absE * fx) * (1 - fy) +
                              (p01.absE * (1 - fx) + p11.absE * fx) * fy;
      // The phase is interpolated in y down the left (x0) and right (x1) columns and then in x.
      // Before each 16-bit difference is divided by n, the expected advance of ky (kx) steps per
      // full-resolution pixel is taken out and then added back per pixel. At fyi = 0 the walk goes
      // b = n steps back from p01 and lands, apart from rounding, on p00.
      const int64 left =
          p01.phaseE.phaseE +
          b * (ky + shiftedDifference(p00.phaseE.phaseE - p01.phaseE.phaseE - (ky << l), l));
      const int64 right =
          p11.phaseE.phaseE +
          b * (ky + shiftedDifference(p10.phaseE.phaseE - p11.phaseE.phaseE - (ky << l), l));
      const int64 phase = left + fxi * (kx + shiftedDifference(right - left - (kx << l), l));
      resultE[kernel] = ebs_AbsPhase(magnitude, ebs_Phase(static_cast<uint16>(phase & 0xFFFF)));
    }
  }
  // The interpolated jet is normalised in resultE, which the next call overwrites.
  resultE.normalize();
  return resultE;
}

const evc_Cue& egc_APhPyrCueImg::cue(float xA, float yA) const {
  // Float positions are only rounded here; unlike egc_APhHomCueImg, no sub-pixel phase shift is
  // applied.
  return jet(egc_roundPosition(xA), egc_roundPosition(yA));
}

esm_OutStream& egc_APhPyrCueImg::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), egc_CUE_IMG_VERSION, false);
  ebs_writeField(outA, "width =  ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  ebs_writeField(outA, "gabor param = ", resultE.gaborParam());
  ebs_writeField(outA, "k offset arr:\n", kOffsetArrE);
  // The kernel images follow without field labels; only ASCII output gets the "float image arr:"
  // line.
  if (outA.ascii()) outA.write("float image arr:\n");
  for (int32 i = 0; i < imageArrE.size(); ++i) imageArrE[i].write(outA);
  return outA;
}

esm_InStream& egc_APhPyrCueImg::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), egc_CUE_IMG_VERSION, false);
  int32 width = 0;
  int32 height = 0;
  egc_GaborParam param;
  ets_Float2DVecArr kOffsets;
  ebs_readField(inA, "width =", width);
  ebs_readField(inA, "height =", height);
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "k offset arr:", kOffsets);
  egc_APhPyrCueImg image;
  // init applies the same checks as a direct call: sorted parameters and one k offset per kernel.
  // It also fixes how many kernel images are read.
  image.init(width, height, param, kOffsets);
  if (inA.ascii()) inA.check("float image arr:");
  for (int32 i = 0; i < image.imageArrE.size(); ++i) image.imageArrE[i].read(inA);
  // egc_checkReadPyramid checks the read images against the width before validate() derives the
  // level tables.
  egc_checkReadPyramid(inA, width, image.imageArrE,
                       "esm_InStream& egc_APhPyrCueImg::read( esm_InStream& inA )");
  image.validate();
  *this = image;
  return inA;
}

// ---------------------------------------------------------------------------
// egc_APhHomTrf

egc_APhHomTrf::egc_APhHomTrf(const egc_APhHomTrf& trafoA) : egc_APhHomTrf() { *this = trafoA; }

egc_APhHomTrf::egc_APhHomTrf(const ebs_Object& objectA) : egc_APhHomTrf() { *this = objectA; }

ebs_Object& egc_APhHomTrf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhHomTrfRow(),
                      "ebs_Object& egc_APhHomTrf::operator=( const ebs_Object& objectA ) ");
}

evc_Trafo& egc_APhHomTrf::operator=(const evc_Trafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

egc_APhHomTrf& egc_APhHomTrf::operator=(const egc_APhHomTrf& trafoA) {
  // Only the parameters are copied. gaborParam() clears the prepared frequency state, so the copy
  // rebuilds it on its first transform.
  if (this != &trafoA) gaborParam(trafoA.gaborParamE);
  return *this;
}

void egc_APhHomTrf::gaborParam(const egc_GaborParam& paramA) {
  gaborParamE = paramA;
  frqE.preparedE = false;
}

bool egc_APhHomTrf::operator==(const ebs_Object& objectA) const {
  const auto* trafo = ebs_objectAs<evc_Trafo>(objectA, aPhHomTrfRow());
  return trafo != nullptr && *this == *trafo;
}

bool egc_APhHomTrf::operator==(const evc_Trafo& trafoA) const {
  const auto* other = ebs_objectAs<egc_APhHomTrf>(trafoA, aPhHomTrfRow());
  return other != nullptr && gaborParamE == other->gaborParamE && !frqE.preparedApart(other->frqE);
}

const ebs_ClassId& egc_APhHomTrf::pid() const { return aPhHomTrfRow(); }

const ebs_ClassId& egc_APhHomTrf::cueImagePid() const { return aPhHomCueImgRow(); }

esm_OutStream& egc_APhHomTrf::write(esm_OutStream& outA) const {
  egc_writeTrafo(outA, *this, gaborParamE);
  return outA;
}

esm_InStream& egc_APhHomTrf::read(esm_InStream& inA) {
  gaborParam(egc_readTrafo(inA, *this));
  return inA;
}

// The output is taken through egc_transformOutput with this transform's cue-image row and sized to
// the input image. The spectrum is computed once, and each kernel's raw response is then upsampled
// into its plane of the jet data.
void egc_APhHomTrf::transform(const eim_Image& imageA, evc_CueImage& outA) const {
  const char* function =
      "evc_CueImage& egc_APhHomTrf::transform( const eim_Image& imageA, evc_CueImage& "
      "outCueImageA ) const";
  egc_APhHomCueImg* out = &egc_transformOutput<egc_APhHomCueImg>(imageA, outA, aPhHomCueImgRow(), function);
  const int32 width = imageA.width();
  out->init(width, imageA.height(), gaborParamE);
  frqE.prepare(gaborParamE, width);
  frqE.trafoE.createFrqImage(imageA, frqE.spectrumE);
  for (int32 i = 0; i < frqE.trafoE.numberOfKernels(); ++i) {
    frqE.trafoE.rawTransform(i, frqE.spectrumE, rawE);
    upsampleAndPhaseCorrection(i, rawE, frqE.trafoE.kernel(i).kOffset(), *out);
  }
  egc_APhHomCueArr& arr = out->cueArr();
  // The filled buffer goes to egc_arrangeAndNormalize, together with an accessor for the magnitude
  // and a scaler that keeps the phase.
  egc_arrangeAndNormalize(
      arr.data().arrPtr(), width, out->height(), arr.jetLength(), rowE,
      [](const ebs_AbsPhase& vA) { return vA.absE; },
      [](const ebs_AbsPhase& vA, float factorA) { return ebs_AbsPhase(vA.absE * factorA, vA.phaseE); });
}

void egc_APhHomTrf::upsampleAndPhaseCorrection(int32 kernelA, const eim_AbsPhaseImage& rawA,
                                               ets_Float2DVec kOffsetA,
                                               egc_APhHomCueImg& cueImgA) const {
  const char* function =
      "void egc_APhHomTrf::upsampleAlign( int32 kernelA, const eim_FloatImage& rawImageA, "
      "egc_APhHomCueImag& cueImgA )";
  const int32 w = cueImgA.width();
  const int32 wr = rawA.width();
  const int32 length = cueImgA.cueArr().jetLength();
  // The raw response may not exceed the cue image, and the kernel index must lie within the jet
  // length.
  if (wr > w) throw ert_RangeError("%s : rawImageA larger than cueImgA", function);
  if (kernelA >= length || kernelA < 0) {
    throw ert_RangeError("%s : kernelA >= cueImageA.cueSize()", function);
  }
  if (w < 1) return;
  // Both the raw response and the cue image must be square, and the response at least 1 pixel
  // wide.
  if (rawA.height() != wr || cueImgA.height() != w || wr < 1) {
    throw ert_RangeError("%s : a %i x %i response for a %i x %i image", function, wr,
                         rawA.height(), w, cueImgA.height());
  }
  ebs_AbsPhase* data = cueImgA.cueArr().data().arrPtr();
  const ebs_AbsPhase* raw = rawA.pixels();
  // During the transform each output row holds w x length values, with each kernel's w values
  // together.
  const int64 rowSize = static_cast<int64>(w) * length;
  // At full resolution the response is copied as it is, which is only allowed with a zero k
  // offset.
  if (wr == w) {
    if (kOffsetA.norm2() > 0) {
      throw ert_Error(
          "void egc_APhHomTrf::upsampleAnPhaseCorrection(): (file %s, line %i) no shrinking but "
          "kOffsetA != 0",
          "vision/zendrik_legacy/Kernel/common/src/GaborCue/APhHomTrf", 98);
    }
    for (int32 r = 0; r < w; ++r) {
      ebs_AbsPhase* plane = data + r * rowSize + static_cast<int64>(kernelA) * w;
      for (int32 x = 0; x < w; ++x) plane[x] = raw[static_cast<int64>(r) * wr + x];
    }
    return;
  }
  // n is the upsampling factor. Output row i interpolates raw rows q = i >> s and q2, the
  // following row, wrapping to 0 after the last, at fraction h x e. The phase moves by h times the
  // wrapped difference shifted by s.
  const int32 n = w / wr;
  const int32 s = egc_upsampleShift(n);
  const float e = 1.0f / static_cast<float>(1 << s);
  const int64 stepP = phaseStepsOf(kOffsetA.xE);
  const int64 stepF = phaseStepsOf(kOffsetA.xE / e);
  std::vector<float> magnitudes(wr);
  std::vector<int64> phases(wr);
  for (int32 i = 0; i < w; ++i) {
    const int32 q = i >> s;
    const int32 h = i & (n - 1);
    const int32 q2 = q == wr - 1 ? 0 : q + 1;
    // rowTerm adds the phase of (w - i) ky for the output row.
    const int64 rowTerm = phaseStepsOf(static_cast<float>(w - i) * kOffsetA.yE);
    const ebs_AbsPhase* upper = raw + static_cast<int64>(q) * wr;
    const ebs_AbsPhase* lower = raw + static_cast<int64>(q2) * wr;
    for (int32 c = 0; c < wr; ++c) {
      if (h == 0) {
        magnitudes[c] = upper[c].absE;
        phases[c] = upper[c].phaseE.phaseE;
      } else {
        const float m = static_cast<float>(h) * e;
        const float o = 1 - m;
        magnitudes[c] = upper[c].absE * o + lower[c].absE * m;
        phases[c] = upper[c].phaseE.phaseE +
                    h * shiftedDifference(lower[c].phaseE.phaseE - upper[c].phaseE.phaseE, s);
      }
    }
    ebs_AbsPhase* plane = data + i * rowSize + static_cast<int64>(kernelA) * w;
    for (int32 c = 0; c < wr; ++c) {
      const int32 c2 = c == wr - 1 ? 0 : c + 1;
      // Each raw column c fills n output pixels. The start phase adds c x stepF, the phase of n kx
      // per raw column, and every pixel then advances by the interpolated step plus stepP, the
      // phase of kx. The magnitude steps linearly toward the next column, which wraps to 0 at the
      // end.
      const int64 delta = shiftedDifference(phases[c2] - phases[c], s) + stepP;
      const float gradient = (magnitudes[c2] - magnitudes[c]) * e;
      const int64 start = phases[c] + rowTerm + c * stepF;
      float magnitude = magnitudes[c];
      for (int32 k = 0; k < n; ++k) {
        plane[c * n + k] =
            ebs_AbsPhase(magnitude, ebs_Phase(static_cast<uint16>((start + k * delta) & 0xFFFF)));
        magnitude += gradient;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// egc_APhPyrTrf

egc_APhPyrTrf::egc_APhPyrTrf(const egc_APhPyrTrf& trafoA) : egc_APhPyrTrf() { *this = trafoA; }

egc_APhPyrTrf::egc_APhPyrTrf(const ebs_Object& objectA) : egc_APhPyrTrf() { *this = objectA; }

ebs_Object& egc_APhPyrTrf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhPyrTrfRow(),
                      "ebs_Object& egc_APhPyrTrf::operator=( const ebs_Object& objectA ) ");
}

evc_Trafo& egc_APhPyrTrf::operator=(const evc_Trafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

egc_APhPyrTrf& egc_APhPyrTrf::operator=(const egc_APhPyrTrf& trafoA) {
  if (this != &trafoA) gaborParam(trafoA.gaborParamE);
  return *this;
}

void egc_APhPyrTrf::gaborParam(const egc_GaborParam& paramA) {
  gaborParamE = paramA;
  frqE.preparedE = false;
}

bool egc_APhPyrTrf::operator==(const ebs_Object& objectA) const {
  const auto* trafo = ebs_objectAs<evc_Trafo>(objectA, aPhPyrTrfRow());
  return trafo != nullptr && *this == *trafo;
}

bool egc_APhPyrTrf::operator==(const evc_Trafo& trafoA) const {
  const auto* other = ebs_objectAs<egc_APhPyrTrf>(trafoA, aPhPyrTrfRow());
  return other != nullptr && gaborParamE == other->gaborParamE && !frqE.preparedApart(other->frqE);
}

const ebs_ClassId& egc_APhPyrTrf::pid() const { return aPhPyrTrfRow(); }

const ebs_ClassId& egc_APhPyrTrf::cueImagePid() const { return aPhPyrCueImgRow(); }

esm_OutStream& egc_APhPyrTrf::write(esm_OutStream& outA) const {
  egc_writeTrafo(outA, *this, gaborParamE);
  return outA;
}

esm_InStream& egc_APhPyrTrf::read(esm_InStream& inA) {
  gaborParam(egc_readTrafo(inA, *this));
  return inA;
}

void egc_APhPyrTrf::transform(const eim_Image& imageA, evc_CueImage& outA) const {
  const char* function =
      "evc_CueImage& egc_APhPyrTrf::transform( const eim_Image& imageA, evc_CueImage& "
      "outCueImageA ) const";
  egc_APhPyrCueImg* out = &egc_transformOutput<egc_APhPyrCueImg>(imageA, outA, aPhPyrCueImgRow(), function);
  const int32 width = imageA.width();
  // The k offsets are re-read from the kernels only when prepare returns true; otherwise the
  // cached kOffsetArrE is reused.
  if (frqE.prepare(gaborParamE, width)) {
    kOffsetArrE.size(frqE.trafoE.numberOfKernels(), false);
    for (int32 i = 0; i < kOffsetArrE.size(); ++i) kOffsetArrE[i] = frqE.trafoE.kernel(i).kOffset();
  }
  out->init(width, imageA.height(), gaborParamE, kOffsetArrE);
  frqE.trafoE.createFrqImage(imageA, frqE.spectrumE);
  for (int32 i = 0; i < frqE.trafoE.numberOfKernels(); ++i) {
    // Each raw response goes straight into kernel image i of the output and has its phases
    // corrected in place.
    frqE.trafoE.rawTransform(i, frqE.spectrumE, out->image(i));
    phaseCorrection(out->image(i), kOffsetArrE[i], width);
  }
  // validate() is what makes the new responses readable through jet().
  out->validate();
}

void egc_APhPyrTrf::phaseCorrection(eim_AbsPhaseImage& imageA, const ets_Float2DVec& kOffsetA,
                                    int32 widthA) const {
  const int32 w = imageA.width();
  if (w == 0) {
    throw ert_RangeError(
        "egc_APhPyrTrf::phaseCorrection( eim_AbsPhaseImage&, const ets_Float2DVec&, int32 ): "
        "width of subsampled image is zero");
  }
  // A kernel with a zero k offset needs no correction.
  if (kOffsetA.xE == 0 && kOffsetA.yE == 0) return;
  // n is the subsampling factor of this level. Pixel (i, j) gains the phase of (w - i) n ky plus j
  // x stepP, the steps of n kx. stepP is rounded once and then multiplied by j.
  const int32 n = widthA / w;
  const int64 stepP = phaseStepsOf(kOffsetA.xE * static_cast<float>(n));
  const float rowOffset = kOffsetA.yE * static_cast<float>(n);
  // Only the first min(w, height) rows are corrected.
  const int32 rows = std::min(w, imageA.height());
  for (int32 i = 0; i < rows; ++i) {
    const int64 rowTerm = phaseStepsOf(static_cast<float>(w - i) * rowOffset);
    ebs_AbsPhase* row = imageA.pixels() + static_cast<int64>(i) * w;
    for (int32 j = 0; j < w; ++j) {
      row[j].phaseE.phaseE = static_cast<uint16>((row[j].phaseE.phaseE + rowTerm + j * stepP) & 0xFFFF);
    }
  }
}
