/*
 * Builds cue images of magnitude jets from a frequency-domain Gabor transform and reads jets back
 * out of them. egc_AbsHomTrf::transform takes each kernel's raw response, passes it through
 * upsample into a per-pixel jet array, then arranges and normalises the whole array.
 * egc_AbsPyrTrf::transform instead stores each kernel's response at the resolution it was
 * delivered, and validate derives how many kernels sit at each level. The pyramid image then
 * interpolates a jet on request (jet or subPixelJet) into a mutable member that cue returns by
 * reference. Images and transforms copy, compare and serialize through the ebs object helpers, and
 * each read fills local values before assigning them.
 */
#include "vision/zendrik_legacy/egc/AbsCueImg.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"

namespace {

// Bilinear interpolation in a side x side response image between the cells
// (x0, y0) and (x1, y1), the lower row first.
inline float bilinear(const float* imageA, int32 sideA, int32 x0A, int32 y0A, int32 x1A, int32 y1A,
                      float fxA, float fyA) {
  // The int64 cast keeps row times side from overflowing int32 before the column is added.
  auto q = [&](int32 rowA, int32 colA) { return imageA[static_cast<int64>(rowA) * sideA + colA]; };
  // fyA weights row y1 and 1 - fyA weights row y0. For example, fx = 0.25 and fy = 0 give 0.75 *
  // q(y0,x0) + 0.25 * q(y0,x1).
  return (q(y1A, x0A) * (1 - fxA) + q(y1A, x1A) * fxA) * fyA +
         (q(y0A, x0A) * (1 - fxA) + q(y0A, x1A) * fxA) * (1 - fyA);
}

// Fills outA with copies of the image's jets at the cluster's points.
template <class Image>
evc_CueCollection& extractInto(const Image& imageA, const ege_Cluster2D& clusterA,
                               evc_CueCollection& outA, const egc_GaborParam& paramA) {
  // A null result means outA cannot be used as an egc_AbsHomCueArr, so nothing is written to it.
  auto* arr = ebs_objectAs<egc_AbsHomCueArr>(outA, absHomCueArrRow());
  if (arr == nullptr) {
    throw ert_Error(
        "evc_CueCollection& extractCues( const ege_Cluster2D& clusterA, evc_CueCollection& "
        "outCueCollectionA ) const: cannot store cues in '%s'",
        outA.pid().name());
  }
  // Sizes the collection to the cluster with the image's own parameters before any jet is stored.
  arr->init(clusterA.size(), paramA);
  for (int32 i = 0; i < clusterA.size(); ++i) {
    // The jet is copied because a pyramid image's cue() returns its single mutable jet, which the
    // next loop pass overwrites.
    const egc_AbsCue jet(static_cast<const egc_AbsCue&>(imageA.cue(clusterA[i])));
    arr->cue(i, jet);
  }
  return outA;
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_AbsHomCueImg

egc_AbsHomCueImg::egc_AbsHomCueImg(const egc_AbsHomCueImg& imageA) : egc_AbsHomCueImg() {
  *this = imageA;
}

// Goes through the ebs_Object assignment so the class of objectA is checked.
egc_AbsHomCueImg::egc_AbsHomCueImg(const ebs_Object& objectA) : egc_AbsHomCueImg() {
  *this = objectA;
}

// Class checking and copying are done by ebs_assignAs against this class's row; the text names
// this function.
ebs_Object& egc_AbsHomCueImg::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absHomCueImgRow(),
                      "ebs_Object& egc_AbsHomCueImg::operator=( const ebs_Object& objectA ) ");
}

evc_CueImage& egc_AbsHomCueImg::operator=(const evc_CueImage& imageA) {
  // Routes through the ebs_Object overload so both entry points share one class check.
  operator=(static_cast<const ebs_Object&>(imageA));
  return *this;
}

egc_AbsHomCueImg& egc_AbsHomCueImg::operator=(const egc_AbsHomCueImg& imageA) {
  // Self-assignment would otherwise copy the jet array onto itself.
  if (this == &imageA) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  cueArrE = imageA.cueArrE;
  return *this;
}

const ebs_ClassId& egc_AbsHomCueImg::pid() const { return absHomCueImgRow(); }

bool egc_AbsHomCueImg::cue(const ebs_ClassId& classIdA) const { return classIdA.is(absCueRow()); }

const ebs_ClassId& egc_AbsHomCueImg::cueCollectionPid() const { return absHomCueArrRow(); }

void egc_AbsHomCueImg::init(int32 widthA, int32 heightA, const egc_GaborParam& paramA) {
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > 2147483647LL) {
    throw ert_RangeError("void egc_AbsHomCueImg::init( int32 widthA, int32 heightA, const "
                         "egc_GaborParam& gaborParamA ): %i x %i",
                         widthA, heightA);
  }
  // The array is sized before the dimensions change, so a throw from init leaves width and height
  // as they were.
  cueArrE.init(widthA * heightA, paramA);
  widthE = widthA;
  heightE = heightA;
}

int32 egc_AbsHomCueImg::index(float xA, float yA) const {
  // An empty image has no cell to wrap into.
  if (widthE <= 0 || heightE <= 0) {
    throw ert_Error("const evc_Cue& egc_AbsHomCueImg::cue( float xA, float yA ) const: the image "
                    "is empty");
  }
  // Row-major jet index after rounding and wrapping. With width and height 8, x = 9.4 and y = -0.6
  // round to 9 and -1, wrap to 1 and 7, and give index 7 * 8 + 1 = 57.
  return egc_wrap(egc_roundPosition(yA), heightE) * widthE +
         egc_wrap(egc_roundPosition(xA), widthE);
}

const evc_Cue& egc_AbsHomCueImg::cue(float xA, float yA) const {
  // Returns a reference into cueArrE; it stays valid until the array is re-initialised or
  // reassigned.
  return cueArrE.jet(index(xA, yA));
}

const evc_Cue& egc_AbsHomCueImg::cue(const ets_Float2DVec& posA) const {
  return cue(posA.xE, posA.yE);
}

evc_CueCollection& egc_AbsHomCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& collectionA) const {
  // Passes the image's own Gabor parameters so the collected jets match its kernels.
  return extractInto(*this, clusterA, collectionA, cueArrE.gaborParam());
}

esm_OutStream& egc_AbsHomCueImg::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version line follows the base object record; read expects the same order.
  ebs_version(outA, pid(), egc_CUE_IMG_VERSION, false);
  // The padded labels are part of the written record; read matches them without the padding.
  ebs_writeField(outA, "width =       ", widthE);
  ebs_writeField(outA, "height =      ", heightE);
  ebs_writeField(outA, "cue arr = ", cueArrE);
  return outA;
}

esm_InStream& egc_AbsHomCueImg::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), egc_CUE_IMG_VERSION, false);
  // Fields are parsed into a local image and copied into this one only at the end.
  egc_AbsHomCueImg image;
  ebs_readField(inA, "width =", image.widthE);
  ebs_readField(inA, "height =", image.heightE);
  ebs_readField(inA, "cue arr =", image.cueArrE);
  // The jet count must equal width times height. The int64 product avoids overflow, so a negative
  // or oversized pair cannot match by wrapping.
  if (image.widthE < 0 || image.heightE < 0 ||
      static_cast<int64>(image.widthE) * image.heightE != image.cueArrE.size()) {
    inA.parseError("esm_InStream& egc_AbsHomCueImg::read( esm_InStream& inA ): %i jets for %i x "
                   "%i pixels",
                   image.cueArrE.size(), image.widthE, image.heightE);
  }
  *this = image;
  // The copy at the line above goes through the self-assigning operator= of this class.
  return inA;
}

// ---------------------------------------------------------------------------
// egc_AbsPyrCueImg

egc_AbsPyrCueImg::egc_AbsPyrCueImg(const egc_AbsPyrCueImg& imageA) : egc_AbsPyrCueImg() {
  *this = imageA;
}

egc_AbsPyrCueImg::egc_AbsPyrCueImg(const ebs_Object& objectA) : egc_AbsPyrCueImg() {
  *this = objectA;
}

ebs_Object& egc_AbsPyrCueImg::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absPyrCueImgRow(),
                      "ebs_Object& egc_AbsPyrCueImg::operator=( const ebs_Object& objectA ) ");
}

evc_CueImage& egc_AbsPyrCueImg::operator=(const evc_CueImage& imageA) {
  operator=(static_cast<const ebs_Object&>(imageA));
  return *this;
}

egc_AbsPyrCueImg& egc_AbsPyrCueImg::operator=(const egc_AbsPyrCueImg& imageA) {
  if (this == &imageA) return *this;
  // init resizes imageArrE to the source's kernel count and clears validE before the response
  // images are copied.
  init(imageA.widthE, imageA.heightE, imageA.jetE.gaborParam());
  subPixelPrecisionE = imageA.subPixelPrecisionE;
  for (int32 i = 0; i < imageArrE.size(); ++i) imageArrE[i] = imageA.imageArrE[i];
  // Must run after copying, because init left the image unvalidated and levelCountsE is rebuilt
  // from the copied images.
  validate();
  return *this;
}

const ebs_ClassId& egc_AbsPyrCueImg::pid() const { return absPyrCueImgRow(); }

bool egc_AbsPyrCueImg::cue(const ebs_ClassId& classIdA) const { return classIdA.is(absCueRow()); }

const ebs_ClassId& egc_AbsPyrCueImg::cueCollectionPid() const { return absHomCueArrRow(); }

void egc_AbsPyrCueImg::init(int32 widthA, int32 heightA, const egc_GaborParam& paramA) {
  const char* function =
      "void egc_AbsPyrCueImg::init( int32 widthA, int32 heightA, const egc_GaborParam& "
      "gaborParamA )";
  // Sorted parameters are required because the pyramid groups consecutive kernels by level.
  if (!paramA.sorted()) {
    throw ert_Error("%s: gabor parameters must be sorted for this cue image", function);
  }
  if (widthA < 0 || heightA < 0) throw ert_RangeError("%s: %i x %i", function, widthA, heightA);
  widthE = widthA;
  heightE = heightA;
  jetE.gaborParam(paramA);
  // jetE gets one slot per kernel; jet and subPixelJet overwrite every slot on each call.
  jetE.size(paramA.size());
  imageArrE.size(paramA.size(), false);
  // Used as an AND-mask for wrapping, which equals modulo only for power-of-two widths. With width
  // 64, x = -1 maps to 63 and x = 70 maps to 6.
  widthMaskE = widthA - 1;
  // The response image slots are empty until a transform or a read fills them.
  validE = false;
}

void egc_AbsPyrCueImg::validate() {
  validE = false;
  // With no kernels the image stays unvalidated, so cue() raises.
  if (imageArrE.size() == 0) return;
  ebs_safeLog2(widthE);
  // As used below, levelCountsE[l] is the number of consecutive kernels whose response image is
  // widthE >> l wide.
  egc_pyramidLevels(widthE, imageArrE, levelCountsE, "void egc_AbsPyrCueImg::validate()");
  validE = true;
}

void egc_AbsPyrCueImg::checkValid() const {
  if (!validE) {
    throw ert_Error("const evc_Cue& egc_AbsPyrCueImg::cue( float xA, float yA ) const: the image "
                    "holds no validated responses");
  }
}

const egc_AbsCue& egc_AbsPyrCueImg::jet(int32 xA, int32 yA) const {
  checkValid();
  // Whole-pixel positions wrap into the square image, which has width as its side.
  const int32 e = xA & widthMaskE;
  const int32 f = yA & widthMaskE;
  const int32 levels = levelCountsE.size();
  int32 kernel = 0;
  // Level-0 kernels are full resolution and are read directly, with no interpolation.
  for (; kernel < levelCountsE[0]; ++kernel) {
    jetE[kernel] = imageArrE[kernel].pixels()[static_cast<int64>(f) * widthE + e];
  }
  const int32 coarsest = levels - 1;
  const int32 lastCell = (widthE >> coarsest) - 1;
  // If the point lies in the last cell of the coarsest level, the +1 neighbour can fall off the
  // edge. Neighbours then wrap at every level. With width 64 and 3 levels, the coarsest side is
  // 16; e = 61 gives 61 >> 2 = 15, the last cell, so wraps is true.
  const bool wraps = (e >> coarsest) == lastCell || (f >> coarsest) == lastCell;
  for (int32 l = 1; l < levels; ++l) {
    const int32 side = widthE >> l;
    const int32 x0 = e >> l;
    const int32 y0 = f >> l;
    const int32 x1 = wraps ? (x0 + 1) & (side - 1) : x0 + 1;
    const int32 y1 = wraps ? (y0 + 1) & (side - 1) : y0 + 1;
    const float scale = 1.0f / static_cast<float>(1 << l);
    // This is the fraction within a cell that is 2^l pixels wide. For l = 2 and e = 13, x0 = 3 and
    // fx = (13 & 3) / 4 = 0.25.
    const float fx = static_cast<float>(e & ((1 << l) - 1)) * scale;
    const float fy = static_cast<float>(f & ((1 << l) - 1)) * scale;
    for (int32 end = kernel + levelCountsE[l]; kernel < end; ++kernel) {
      const float* image = imageArrE[kernel].pixels();
      // At level 1 the fractions are only 0 or 0.5, so the cases below use the same weights as
      // bilinear with fewer reads. v[1] and v[side] stay in range because wraps is false.
      if (wraps || l > 1) {
        jetE[kernel] = bilinear(image, side, x0, y0, x1, y1, fx, fy);
        continue;
      }
      // Level 1 inside the image: exact averages.
      const float* v = image + static_cast<int64>(y0) * side + x0;
      const bool oddX = (e & 1) != 0;
      const bool oddY = (f & 1) != 0;
      if (!oddX && !oddY) {
        jetE[kernel] = v[0];
      } else if (!oddY) {
        jetE[kernel] = (v[0] + v[1]) * 0.5f;
      } else if (!oddX) {
        jetE[kernel] = (v[0] + v[side]) * 0.5f;
      } else {
        jetE[kernel] = (v[0] + v[1] + v[side] + v[side + 1]) * 0.25f;
      }
    }
  }
  // The jet is normalised only after all kernels are filled. The returned reference is overwritten
  // by the next jet or subPixelJet call.
  jetE.normalize();
  return jetE;
}

const egc_AbsCue& egc_AbsPyrCueImg::subPixelJet(float xA, float yA) const {
  checkValid();
  // Positions become fixed point in 1/256 pixel, and the mask wraps them into the image. With
  // width 64 the mask is 16383, and xA = -0.5 gives -128 & 16383 = 16256, which is pixel 63.5.
  const int64 mask = static_cast<int64>(widthE) * 256 - 1;
  const int64 x = std::llrint(static_cast<double>(xA) * 256.0) & mask;
  const int64 y = std::llrint(static_cast<double>(yA) * 256.0) & mask;
  const int32 levels = levelCountsE.size();
  const int32 coarsest = levels - 1;
  const int64 lastCell = (widthE >> coarsest) - 1;
  // Same last-cell test as in jet, shifted past the 8 fractional bits.
  const bool wraps = (x >> (coarsest + 8)) == lastCell || (y >> (coarsest + 8)) == lastCell;
  int32 kernel = 0;
  // Unlike jet, level 0 is interpolated as well, because the position can fall between pixels.
  for (int32 l = 0; l < levels; ++l) {
    const int32 side = widthE >> l;
    const int32 x0 = static_cast<int32>(x >> (l + 8));
    const int32 y0 = static_cast<int32>(y >> (l + 8));
    const int32 x1 = wraps ? (x0 + 1) & (side - 1) : x0 + 1;
    const int32 y1 = wraps ? (y0 + 1) & (side - 1) : y0 + 1;
    // cell is the width of one level-l cell in 1/256 units. At l = 1 it is 512, and x = 16256
    // gives x0 = 31 and fx = 384 / 512 = 0.75, that is 31.75 at half resolution.
    const int64 cell = int64{256} << l;
    const float weight = static_cast<float>(1.0 / static_cast<double>(cell));
    const float fx = static_cast<float>(x & (cell - 1)) * weight;
    const float fy = static_cast<float>(y & (cell - 1)) * weight;
    for (int32 end = kernel + levelCountsE[l]; kernel < end; ++kernel) {
      jetE[kernel] = bilinear(imageArrE[kernel].pixels(), side, x0, y0, x1, y1, fx, fy);
    }
  }
  jetE.normalize();
  return jetE;
}

const evc_Cue& egc_AbsPyrCueImg::cue(float xA, float yA) const {
  // The flag chooses 1/256-pixel interpolation over rounding to the nearest pixel.
  if (subPixelPrecisionE) return subPixelJet(xA, yA);
  return jet(egc_roundPosition(xA), egc_roundPosition(yA));
}

const evc_Cue& egc_AbsPyrCueImg::cue(const ets_Float2DVec& posA) const {
  return cue(posA.xE, posA.yE);
}

evc_CueCollection& egc_AbsPyrCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& collectionA) const {
  return extractInto(*this, clusterA, collectionA, jetE.gaborParam());
}

esm_OutStream& egc_AbsPyrCueImg::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), egc_CUE_IMG_VERSION, false);
  ebs_writeField(outA, "width =  ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  // The image keeps its Gabor parameters only inside jetE, so they are written from there.
  ebs_writeField(outA, "gabor param = ", jetE.gaborParam());
  ebs_writeField(outA, "sub pixel precision = ", subPixelPrecisionE);
  // The section label appears only in text streams, and read checks it the same way.
  if (outA.ascii()) outA.write("float image arr:\n");
  for (int32 i = 0; i < imageArrE.size(); ++i) imageArrE[i].write(outA);
  return outA;
}

esm_InStream& egc_AbsPyrCueImg::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), egc_CUE_IMG_VERSION, false);
  int32 width = 0;
  int32 height = 0;
  egc_GaborParam param;
  bool subPixel = false;
  ebs_readField(inA, "width =", width);
  ebs_readField(inA, "height =", height);
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "sub pixel precision =", subPixel);
  egc_AbsPyrCueImg image;
  // init refuses unsorted parameters and sets the number of response images to read, one per
  // kernel.
  image.init(width, height, param);
  image.subPixelPrecisionE = subPixel;
  if (inA.ascii()) inA.check("float image arr:");
  for (int32 i = 0; i < image.imageArrE.size(); ++i) image.imageArrE[i].read(inA);
  egc_checkReadPyramid(inA, width, image.imageArrE,
                       "esm_InStream& egc_AbsPyrCueImg::read( esm_InStream& inA )");
  // Validated before the copy; the assignment re-initialises the image and validates it again.
  image.validate();
  *this = image;
  return inA;
}

// ---------------------------------------------------------------------------
// egc_AbsHomTrf

egc_AbsHomTrf::egc_AbsHomTrf(const egc_AbsHomTrf& trafoA) : egc_AbsHomTrf() { *this = trafoA; }

egc_AbsHomTrf::egc_AbsHomTrf(const ebs_Object& objectA) : egc_AbsHomTrf() { *this = objectA; }

ebs_Object& egc_AbsHomTrf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absHomTrfRow(),
                      "ebs_Object& egc_AbsHomTrf::operator=( const ebs_Object& objectA ) ");
}

evc_Trafo& egc_AbsHomTrf::operator=(const evc_Trafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

egc_AbsHomTrf& egc_AbsHomTrf::operator=(const egc_AbsHomTrf& trafoA) {
  // Only the parameters are copied. The setter marks this transform's cached frequency state as
  // unprepared instead of taking the source's state.
  if (this != &trafoA) gaborParam(trafoA.gaborParamE);
  return *this;
}

void egc_AbsHomTrf::gaborParam(const egc_GaborParam& paramA) {
  gaborParamE = paramA;
  // The cached frequency state is marked unprepared after the parameters change.
  frqE.preparedE = false;
}

bool egc_AbsHomTrf::operator==(const ebs_Object& objectA) const {
  const auto* trafo = ebs_objectAs<evc_Trafo>(objectA, absHomTrfRow());
  return trafo != nullptr && *this == *trafo;
}

bool egc_AbsHomTrf::operator==(const evc_Trafo& trafoA) const {
  const auto* other = ebs_objectAs<egc_AbsHomTrf>(trafoA, absHomTrfRow());
  // Besides equal parameters, equality also requires that the two cached frequency states are not
  // preparedApart.
  return other != nullptr && gaborParamE == other->gaborParamE && !frqE.preparedApart(other->frqE);
}

const ebs_ClassId& egc_AbsHomTrf::pid() const { return absHomTrfRow(); }

const ebs_ClassId& egc_AbsHomTrf::cueImagePid() const { return absHomCueImgRow(); }

esm_OutStream& egc_AbsHomTrf::write(esm_OutStream& outA) const {
  egc_writeTrafo(outA, *this, gaborParamE);
  return outA;
}

esm_InStream& egc_AbsHomTrf::read(esm_InStream& inA) {
  // Read goes through the setter so the cached frequency state is reset along with the parameters.
  gaborParam(egc_readTrafo(inA, *this));
  return inA;
}

void egc_AbsHomTrf::transform(const eim_Image& imageA, evc_CueImage& outA) const {
  const char* function =
      "evc_CueImage& egc_AbsHomTrf::transform( const eim_Image& imageA, evc_CueImage& "
      "outCueImageA ) const";
  // The output class and the image are checked here, before the output is changed.
  egc_AbsHomCueImg* out = &egc_transformOutput<egc_AbsHomCueImg>(imageA, outA, absHomCueImgRow(), function);
  const int32 width = imageA.width();
  // The output is initialised before prepare, so a width the frequency transform refuses fails
  // after the output was already resized.
  out->init(width, imageA.height(), gaborParamE);
  frqE.prepare(gaborParamE, width);
  // The spectrum is computed once, and every kernel's response is taken from it.
  frqE.trafoE.createFrqImage(imageA, frqE.spectrumE);
  for (int32 k = 0; k < frqE.trafoE.numberOfKernels(); ++k) {
    // rawE is a mutable buffer reused for every kernel.
    frqE.trafoE.rawTransform(k, frqE.spectrumE, rawE);
    upsample(k, rawE, *out);
  }
  egc_AbsHomCueArr& arr = out->cueArr();
  egc_arrangeAndNormalize(
      arr.data().arrPtr(), width, out->height(), arr.jetLength(), rowE,
      [](float vA) { return vA; }, [](float vA, float factorA) { return vA * factorA; });
}

void egc_AbsHomTrf::upsample(int32 kernelA, const eim_FloatImage& rawA,
                             egc_AbsHomCueImg& cueImgA) const {
  const char* function =
      "void egc_AbsHomTrf::upsampleAlign( int32 kernelA, const eim_FloatImage& rawImageA, "
      "egc_AbsHomCueImag& cueImgA )";
  const int32 w = cueImgA.width();
  const int32 wr = rawA.width();
  const int32 length = cueImgA.cueArr().jetLength();
  // The response may be smaller than the cue image, but never larger.
  if (wr > w) throw ert_RangeError("%s : rawImageA larger than cueImgA", function);
  if (kernelA >= length || kernelA < 0) {
    throw ert_RangeError("%s : kernelA >= cueImageA.cueSize()", function);
  }
  // A zero-width cue image has nothing to fill.
  if (w < 1) return;
  // Both the response and the cue image must be square.
  if (rawA.height() != wr || cueImgA.height() != w || wr < 1) {
    throw ert_RangeError("%s : a %i x %i response for a %i x %i image", function, wr,
                         rawA.height(), w, cueImgA.height());
  }
  float* data = cueImgA.cueArr().data().arrPtr();
  const float* raw = rawA.pixels();
  // Layout: each image row holds length kernel planes of w floats, so kernel k at row r, column x
  // is at r * rowSize + k * w + x.
  const int64 rowSize = static_cast<int64>(w) * length;
  // At equal size the response is copied straight into the kernel plane.
  if (wr == w) {
    for (int32 r = 0; r < w; ++r) {
      float* plane = data + r * rowSize + static_cast<int64>(kernelA) * w;
      for (int32 x = 0; x < w; ++x) plane[x] = raw[static_cast<int64>(r) * wr + x];
    }
    return;
  }
  // n is the upsampling factor, and c is used as the shift that divides by n.
  const int32 n = w / wr;
  const int32 c = egc_upsampleShift(n);
  const float e = 1.0f / static_cast<float>(1 << c);
  std::vector<float> v(wr);
  for (int32 i = 0; i < w; ++i) {
    const int32 r = i >> c;
    const int32 h = i & (n - 1);
    const float* upper = raw + static_cast<int64>(r) * wr;
    // The last response row blends toward row 0, matching the periodic image.
    const float* lower = raw + static_cast<int64>(r == wr - 1 ? 0 : r + 1) * wr;
    const float f = static_cast<float>(h) * e;
    // Vertical blend. With n = 4 and i = 6, r = 1 and h = 2, so f = 0.5, halfway between rows 1
    // and 2.
    for (int32 x = 0; x < wr; ++x) v[x] = h == 0 ? upper[x] : upper[x] * (1 - f) + lower[x] * f;
    float* plane = data + i * rowSize + static_cast<int64>(kernelA) * w;
    for (int32 x = 0; x < wr; ++x) {
      // Horizontal steps run toward the next column, and the last column wraps to column 0. With n
      // = 4, v[x] = 2 and v[x+1] = 6, step = 1 and the outputs are 2, 3, 4, 5.
      const float step = (v[x == wr - 1 ? 0 : x + 1] - v[x]) * e;
      float value = v[x];
      for (int32 k = 0; k < n; ++k) {
        plane[x * n + k] = value;
        value += step;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// egc_AbsPyrTrf

egc_AbsPyrTrf::egc_AbsPyrTrf(const egc_AbsPyrTrf& trafoA) : egc_AbsPyrTrf() { *this = trafoA; }

egc_AbsPyrTrf::egc_AbsPyrTrf(const ebs_Object& objectA) : egc_AbsPyrTrf() { *this = objectA; }

ebs_Object& egc_AbsPyrTrf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absPyrTrfRow(),
                      "ebs_Object& egc_AbsPyrTrf::operator=( const ebs_Object& objectA ) ");
}

evc_Trafo& egc_AbsPyrTrf::operator=(const evc_Trafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

egc_AbsPyrTrf& egc_AbsPyrTrf::operator=(const egc_AbsPyrTrf& trafoA) {
  if (this == &trafoA) return *this;
  gaborParam(trafoA.gaborParamE);
  // The sub-pixel flag is copied along with the parameters; the cached frequency state is not
  // copied.
  subPixelPrecisionE = trafoA.subPixelPrecisionE;
  return *this;
}

void egc_AbsPyrTrf::gaborParam(const egc_GaborParam& paramA) {
  gaborParamE = paramA;
  frqE.preparedE = false;
}

bool egc_AbsPyrTrf::operator==(const ebs_Object& objectA) const {
  const auto* trafo = ebs_objectAs<evc_Trafo>(objectA, absPyrTrfRow());
  return trafo != nullptr && *this == *trafo;
}

bool egc_AbsPyrTrf::operator==(const evc_Trafo& trafoA) const {
  const auto* other = ebs_objectAs<egc_AbsPyrTrf>(trafoA, absPyrTrfRow());
  return other != nullptr && gaborParamE == other->gaborParamE &&
         subPixelPrecisionE == other->subPixelPrecisionE && !frqE.preparedApart(other->frqE);
}

const ebs_ClassId& egc_AbsPyrTrf::pid() const { return absPyrTrfRow(); }

const ebs_ClassId& egc_AbsPyrTrf::cueImagePid() const { return absPyrCueImgRow(); }

esm_OutStream& egc_AbsPyrTrf::write(esm_OutStream& outA) const {
  egc_writeTrafo(outA, *this, gaborParamE);
  // The flag follows the common transform record.
  ebs_writeField(outA, "sub pixel precision = ", subPixelPrecisionE);
  return outA;
}

esm_InStream& egc_AbsPyrTrf::read(esm_InStream& inA) {
  // All fields are read before any member changes.
  const egc_GaborParam param = egc_readTrafo(inA, *this);
  bool subPixel = false;
  ebs_readField(inA, "sub pixel precision =", subPixel);
  gaborParam(param);
  subPixelPrecisionE = subPixel;
  return inA;
}

void egc_AbsPyrTrf::transform(const eim_Image& imageA, evc_CueImage& outA) const {
  const char* function =
      "evc_CueImage& egc_AbsPyrTrf::transform( const eim_Image& imageA, evc_CueImage& "
      "outCueImageA ) const";
  egc_AbsPyrCueImg* out = &egc_transformOutput<egc_AbsPyrCueImg>(imageA, outA, absPyrCueImgRow(), function);
  const int32 width = imageA.width();
  out->init(width, imageA.height(), gaborParamE);
  // The flag is passed to the image, where cue() uses it to choose its lookup.
  out->subPixelPrecision(subPixelPrecisionE);
  frqE.prepare(gaborParamE, width);
  frqE.trafoE.createFrqImage(imageA, frqE.spectrumE);
  for (int32 k = 0; k < frqE.trafoE.numberOfKernels(); ++k) {
    // Each kernel's response is written directly into its slot at the delivered resolution, with
    // no upsampling.
    frqE.trafoE.rawTransform(k, frqE.spectrumE, out->image(k));
  }
  // Run once every slot is filled; before this, cue() on the output raises.
  out->validate();
}
