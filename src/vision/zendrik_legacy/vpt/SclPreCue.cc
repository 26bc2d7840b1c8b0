/*
 * Builds and stores the scaled pre-cue. vpt_SclPreCueCreator::createPreCue fits its reference
 * graph to a face graph and derives a scale and a crop centre from the fit. It then produces a
 * grey crop in one of three ways: cut out at image resolution, reduced by an integer box mean, or
 * resampled through a warp, with the face graph moved into crop coordinates. The result is built
 * in a local pre-cue and assigned to the caller's target only after every check passes, after
 * which update() stamps it with the size and hash of its own binary record. Both classes read into
 * a temporary and assign only on success.
 */
#include "vision/zendrik_legacy/vpt/SclPreCue.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vpi/PreImageParts.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/GraphCodec.h"

namespace {

// Rows of the vpt class id table; pid(), preCueId() and the type checks in operator= and
// createPreCue all go through these two.
const ebs_ClassId& sclPreCueRow() { return vpt_classIdArrG[1]; }
const ebs_ClassId& sclPreCueCreatorRow() { return vpt_classIdArrG[2]; }

// Version written for new pre-cue records; 101 is also the first version whose fields sit in a
// checked payload (see read).
constexpr int32 kSclPreCueVersion = 101;
constexpr int32 kSclPreCueCreatorVersion = 100;
constexpr double kSclPi = 3.14159265358979323846;

// All bits set, passed wherever a node mask is taken so centre, moveXY, scale and transform apply
// to every node.
const ebs_BitField kEveryNode(0xFFFFFFFFu);

// Function names put in front of ert_Error messages; the tests expect them verbatim.
const char kSclPreCueRead[] = "esm_InStream& vpt_SclPreCue::read( esm_InStream& inA )";
const char kSclCreatePreCue[] =
    "void vpt_SclPreCueCreator::createPreCue( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, int32 idA, evc_PreCue& preCueA ) const";

// A float coordinate truncated toward zero and clipped to [0, limitA].
int32 clippedCoordinate(float valueA, int32 limitA) {
  // Written as a negated test so NaN, zero and negative values all give 0; e.g. 3.7 gives 3, -0.5
  // gives 0, and 250 with limit 200 gives 200.
  if (!(valueA > 0)) return 0;
  if (valueA >= static_cast<float>(limitA)) return limitA;
  return static_cast<int32>(valueA);
}

// The cut-out around the centre: corners centre -/+ size / 2, one added to
// the maxima, truncated and clipped to the image (maximum exclusive).
ets_IntRect cutOut(const ets_Float3DVec& centreA, float widthA, float heightA,
                   const eim_ByteImage& imageA) {
  // The +1 lets the exclusive maximum include the pixel under centre + size / 2; e.g. centre
  // (30.2, 40.6), size 10 x 15: x 25.2 to 36.2 gives 25..36, y 33.1 to 49.1 gives 33..49, an 11 x
  // 16 section.
  return ets_IntRect(clippedCoordinate(centreA.xE - widthA / 2, imageA.width()),
                     clippedCoordinate(centreA.yE - heightA / 2, imageA.height()),
                     clippedCoordinate(centreA.xE + widthA / 2 + 1, imageA.width()),
                     clippedCoordinate(centreA.yE + heightA / 2 + 1, imageA.height()));
}

// The mean of each factorA x factorA block of the section.
void boxMean(const eim_ByteImage& srcA, int32 xMinA, int32 yMinA, int32 widthA, int32 heightA,
             int32 factorA, eim_ByteImage& dstA) {
  // Reads srcA rows yMinA up to yMinA + heightA * factorA - 1 and the matching columns;
  // createPreCue trims its section to a multiple of factorA so these stay inside it.
  dstA.size(widthA, heightA);
  dstA.init(0);
  // Reciprocal of the block area, computed in double so factorA * factorA cannot overflow int32
  // when factor reaches its cap of 65536.
  const float scale = static_cast<float>(1.0 / (static_cast<double>(factorA) * factorA));
  uint8* out = dstA.pixels();
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      int64 sum = 0;
      for (int32 j = 0; j < factorA; ++j) {
        const uint8* row = srcA.pixels() +
                           static_cast<int64>(yMinA + y * factorA + j) * srcA.width() + xMinA +
                           static_cast<int64>(x) * factorA;
        for (int32 i = 0; i < factorA; ++i) sum += row[i];
      }
      // Rounded to nearest under the current rounding mode; e.g. a 3 x 3 block summing 1000 gives
      // 111.1, stored as 111. The clamp only guards the uint8 conversion.
      const float mean = std::nearbyint(static_cast<float>(sum) * scale);
      out[static_cast<int64>(y) * widthA + x] =
          static_cast<uint8>(mean < 0 ? 0 : (mean > 255 ? 255 : mean));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vpt_SclPreCue

vpt_SclPreCue::vpt_SclPreCue(const vpt_SclPreCue& preCueA) : ert_RefCounter(), evc_PreCue(preCueA) {
  *this = preCueA;
}

// Delegates to operator=(const ebs_Object&), so an object of another class is refused there.
vpt_SclPreCue::vpt_SclPreCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vpt_SclPreCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sclPreCueRow(),
                      "ebs_Object& vpt_SclPreCue::operator=( const ebs_Object& objectA ) ");
}

evc_PreCue& vpt_SclPreCue::operator=(const evc_PreCue& preCueA) {
  operator=(static_cast<const ebs_Object&>(preCueA));
  return *this;
}

vpt_SclPreCue& vpt_SclPreCue::operator=(const vpt_SclPreCue& preCueA) {
  // Self-assignment guard; without it nothing breaks but the fields would be copied onto
  // themselves.
  if (this == &preCueA) return *this;
  idE = preCueA.idE;
  imageE = preCueA.imageE;
  graphE = preCueA.graphE;
  binarySizeE = preCueA.binarySizeE;
  hashE = preCueA.hashE;
  return *this;
}

const ebs_ClassId& vpt_SclPreCue::pid() const { return sclPreCueRow(); }

// Labels are padded for text output; readFields matches them without the padding.
void vpt_SclPreCue::writeFields(esm_OutStream& outA) const {
  ebs_writeField(outA, "id =    ", idE);
  ebs_writeField(outA, "image = ", imageE);
  ebs_writeField(outA, "graph = ", graphE);
  ebs_writeField(outA, "binary size = ", binarySizeE);
  ebs_writeField(outA, "hash =        ", hashE);
}

void vpt_SclPreCue::readFields(esm_InStream& inA) {
  ebs_readField(inA, "id =", idE);
  ebs_readField(inA, "image =", imageE);
  ebs_readField(inA, "graph =", graphE);
  ebs_readField(inA, "binary size =", binarySizeE);
  ebs_readField(inA, "hash =", hashE);
}

esm_OutStream& vpt_SclPreCue::write(esm_OutStream& outA) const {
  evc_PreCue::write(outA);
  // The base record comes first, then this class's version header, then the fields.
  ebs_version(outA, pid(), kSclPreCueVersion, true);
  // vpi_writeChecked wraps the fields as a payload with its length and byte sum, the layout read()
  // checks from version 101 on.
  vpi_writeChecked(outA, [this](esm_OutStream& fieldsA) { writeFields(fieldsA); });
  return outA;
}

esm_InStream& vpt_SclPreCue::read(esm_InStream& inA) {
  evc_PreCue::read(inA);
  const int32 version = ebs_version(inA, pid(), kSclPreCueVersion, true);
  // Fields go into a temporary so a bad length or sum throws before *this is touched.
  vpt_SclPreCue read;
  if (version >= 101) {
    vpi_readChecked(inA, kSclPreCueRead, [&](esm_InStream& fieldsA) { read.readFields(fieldsA); });
  } else {
    // Version 100 records hold the bare fields, with no length and no sum.
    read.readFields(inA);
  }
  *this = read;
  return inA;
}

void vpt_SclPreCue::getByteImage(eim_ByteImage& imageA) const { imageA = imageE; }

void vpt_SclPreCue::getGraph(egp_SpatialGraph& graphA) const { graphA = graphE; }

// Both are zeroed before writing so the record they describe does not depend on their earlier
// values; calling update() twice gives the same result.
void vpt_SclPreCue::update() {
  binarySizeE = 0;
  hashE = 0;
  esm_OutMemStream out(esm_IO_BINARY);
  write(out);
  const uint8* bytes = static_cast<const uint8*>(out.memPtr());
  const int64 size = out.size();
  uint32 hash = 0;
  // Byte i shifted left by i mod 4 and summed with uint32 wraparound; e.g. five bytes of 1 give 1
  // + 2 + 4 + 8 + 1 = 16.
  for (int64 i = 0; i < size; ++i) hash += static_cast<uint32>(bytes[i]) << (i & 3);
  binarySizeE = static_cast<int32>(size);
  hashE = hash;
}

// ---------------------------------------------------------------------------
// vpt_SclPreCueCreator

vpt_SclPreCueCreator::vpt_SclPreCueCreator(const vpt_SclPreCueCreator& creatorA)
    : ert_RefCounter(), evc_PreCueCreator(creatorA) {
  *this = creatorA;
}

// Delegates to operator=(const ebs_Object&), which accepts only this creator class.
vpt_SclPreCueCreator::vpt_SclPreCueCreator(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vpt_SclPreCueCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sclPreCueCreatorRow(),
                      "ebs_Object& vpt_SclPreCueCreator::operator=( const ebs_Object& objectA ) ");
}

evc_PreCueCreator& vpt_SclPreCueCreator::operator=(const evc_PreCueCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vpt_SclPreCueCreator& vpt_SclPreCueCreator::operator=(const vpt_SclPreCueCreator& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  refDistanceE = creatorA.refDistanceE;
  refCenterE = creatorA.refCenterE;
  refWidthE = creatorA.refWidthE;
  refHeightE = creatorA.refHeightE;
  sclThrE = creatorA.sclThrE;
  return *this;
}

const ebs_ClassId& vpt_SclPreCueCreator::pid() const { return sclPreCueCreatorRow(); }

const ebs_ClassId& vpt_SclPreCueCreator::preCueId() const { return sclPreCueRow(); }

esm_OutStream& vpt_SclPreCueCreator::write(esm_OutStream& outA) const {
  evc_PreCueCreator::write(outA);
  ebs_version(outA, pid(), kSclPreCueCreatorVersion, true);
  ebs_writeField(outA, "ref graph =    ", refGraphE);
  ebs_writeField(outA, "ref distance = ", refDistanceE);
  ebs_writeField(outA, "ref center =   ", refCenterE);
  ebs_writeField(outA, "ref width =    ", refWidthE);
  ebs_writeField(outA, "ref height =   ", refHeightE);
  ebs_writeField(outA, "scl thr =      ", sclThrE);
  return outA;
}

esm_InStream& vpt_SclPreCueCreator::read(esm_InStream& inA) {
  // As in vpt_SclPreCue::read, fields go into a temporary and are assigned only after all of them
  // have been read; creator records have no checked payload.
  evc_PreCueCreator::read(inA);
  ebs_version(inA, pid(), kSclPreCueCreatorVersion, true);
  vpt_SclPreCueCreator read;
  ebs_readField(inA, "ref graph =", read.refGraphE);
  ebs_readField(inA, "ref distance =", read.refDistanceE);
  ebs_readField(inA, "ref center =", read.refCenterE);
  ebs_readField(inA, "ref width =", read.refWidthE);
  ebs_readField(inA, "ref height =", read.refHeightE);
  ebs_readField(inA, "scl thr =", read.sclThrE);
  *this = read;
  return inA;
}

void vpt_SclPreCueCreator::createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                        int32 idA, evc_PreCue& preCueA) const {
  // The target is converted first but written only at the end, so every throw below leaves it
  // unchanged.
  vpt_SclPreCue* target = ebs_objectAs<vpt_SclPreCue>(preCueA, sclPreCueRow());
  if (target == nullptr) {
    throw ert_Error("%s:\ninvalid preCueA (%s); must be vpt_SclPreCue", kSclCreatePreCue,
                    preCueA.pid().name());
  }
  const eim_ByteImage* grey = nullptr;
  const eim_UVByteImage* chroma = nullptr;
  // Selects the grey plane, which is the luminance for a segmented image; chroma is not used
  // further.
  if (!vpi_selectPlanes(imageA, false, kSclCreatePreCue, grey, chroma)) {
    throw ert_Error("%s:\nunsupported imageA (%s); must be eim_ByteImage or eim_SegmLCByteImage",
                    kSclCreatePreCue, imageA.pid().name());
  }

  // The reference graph's scale and centre in crop pixels, and its fit to
  // the face.
  const egp_SpatialGraph* refGraph =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), egp_classIdArrG[14]);
  // Null both when the reference is empty and when it holds another class.
  if (refGraph == nullptr) {
    throw ert_Error("%s:\nref graph holds no egp_SpatialGraph", kSclCreatePreCue);
  }
  // A result that is not above 0 (NaN included) is taken as missing or coincident nodes 0 and 1.
  const float distance = vpt_refDistance3D(*refGraph);
  if (!(distance > 0)) {
    throw ert_Error("%s:\nref graph lacks distinct nodes of ids 0 and 1", kSclCreatePreCue);
  }
  if (!(refDistanceE > 0)) {
    throw ert_Error("%s:\nref distance %g is not above 0", kSclCreatePreCue,
                    static_cast<double>(refDistanceE));
  }
  // k is reference-graph units per crop pixel; e.g. a node distance of 2 with ref distance 10
  // gives 0.2.
  const float k = distance / refDistanceE;
  const ets_Float3DVec refCentre = refGraph->center(kEveryNode);
  // m is the crop centre in reference-graph units: the reference centre offset by ref center,
  // which is given in crop pixels and is therefore scaled by k.
  const ets_Float3DVec m(refCentre.xE + k * refCenterE.xE, refCentre.yE + k * refCenterE.yE,
                         refCentre.zE + k * refCenterE.zE);
  // fit maps the reference graph onto the face graph, so mapping m gives the crop centre c in
  // image coordinates.
  const ets_Float3DAlt fit = egp_rigidAlt2DFit(*refGraph, graphA);
  ets_Float3DVec c;
  fit.map(m, c);
  // The cube root of the determinant is the fit's uniform scale; multiplied by k it gives image
  // pixels per crop pixel. E.g. a face 18.5 times the reference gives 18.5 * 0.2 = 3.7.
  const float scale =
      static_cast<float>(std::cbrt(static_cast<double>(fit.matE.det())) * static_cast<double>(k));
  // Refuses a degenerate fit: a scale that is not positive (a negative determinant included), NaN
  // or infinite, or a non-finite centre.
  if (!(scale > 0 && std::isfinite(scale) && std::isfinite(c.xE) && std::isfinite(c.yE) &&
        std::isfinite(c.zE))) {
    throw ert_Error("%s:\nthe face graph does not fit the ref graph (scale %g)", kSclCreatePreCue,
                    static_cast<double>(scale));
  }
  // The third Euler angle is taken as the roll in degrees and converted to radians.
  const double roll = vde_poseVec(fit.matE, vde_EULER_CONVENTION_1).zE * kSclPi / 180.0;
  const double cos2 = std::cos(roll) * std::cos(roll);
  const double sin2 = std::sin(roll) * std::sin(roll);
  // At a roll of 0 the sides are ref width and ref height; at 90 degrees they are exchanged; at 45
  // degrees both become the mean (20 and 30 give 25 each).
  const float width = static_cast<float>(refWidthE * cos2 + refHeightE * sin2);
  const float height = static_cast<float>(refWidthE * sin2 + refHeightE * cos2);

  vpt_SclPreCue result;
  result.graphE = graphA;
  // Cuts out when sclThrE is above the scale, or always when sclThrE is 2 or more; otherwise
  // warps. E.g. thr 1 with scale 0.5 cuts out, thr 2 with scale 3.7 box-means, and thr 0 always
  // warps.
  if (sclThrE > scale || sclThrE >= 2) {
    ets_IntRect section = cutOut(c, width * scale, height * scale, *grey);
    int32 factor = 1;
    // Reached only with scale at or above sclThrE, which is at least 2 here, so factor is at least
    // 2; the cap keeps the int32 conversion in range.
    if (sclThrE <= scale) {
      factor = scale >= 65536.0f ? 65536 : static_cast<int32>(scale);
      // Trims each side to a multiple of factor so the box mean never reads past the section; e.g.
      // y 34..146 (112 pixels) with factor 3 loses 1, leaving 111 pixels and 37 output rows.
      section.vecMaxE.xE -= (section.vecMaxE.xE - section.vecMinE.xE) % factor;
      section.vecMaxE.yE -= (section.vecMaxE.yE - section.vecMinE.yE) % factor;
    }
    // The section can be empty after clipping or trimming.
    if (section.vecMaxE.xE <= section.vecMinE.xE || section.vecMaxE.yE <= section.vecMinE.yE) {
      throw ert_Error("%s:\nthe face lies outside the image", kSclCreatePreCue);
    }
    const float xMin = static_cast<float>(section.vecMinE.xE);
    const float yMin = static_cast<float>(section.vecMinE.yE);
    // Shifts nodes by the section origin into crop coordinates; e.g. x 27.7 with the section
    // starting at 25 becomes 2.7.
    result.graphE.moveXY(ets_Float2DVec(-xMin, -yMin), kEveryNode);
    if (factor == 1) {
      result.imageE.copy(*grey, section);
    } else {
      boxMean(*grey, section.vecMinE.xE, section.vecMinE.yE,
              (section.vecMaxE.xE - section.vecMinE.xE) / factor,
              (section.vecMaxE.yE - section.vecMinE.yE) / factor, factor, result.imageE);
      // Scales positions about the crop origin by 1 / factor, z included, to match the reduced
      // image; e.g. x 100.3 - 63 = 37.3 becomes about 12.43.
      result.graphE.scale(1.0f / static_cast<float>(factor), ets_Float3DVec(0, 0, 0), kEveryNode);
    }
  } else {
    // crop maps image coordinates to crop coordinates: scale by 1 / scale, then place c at (width
    // / 2, height / 2) with z recentred to 0.
    const float inverse = 1.0f / scale;
    const ets_Float3DAlt crop(
        ets_Float3DVec(width / 2 - c.xE / scale, height / 2 - c.yE / scale, -c.zE / scale),
        ets_Float3DMat(inverse, 0, 0, 0, inverse, 0, 0, 0, inverse));
    // Resamples the grey image through the xy part of crop into the sizes vpi_cropSize derives
    // from width and height; the graph below gets the same transform so it stays aligned.
    eim_filterWarp(result.imageE, *grey, crop.xy(), vpi_cropSize(width, kSclCreatePreCue),
                   vpi_cropSize(height, kSclCreatePreCue), 3.0f, true, false);
    result.graphE.transform(crop, kEveryNode);
  }
  result.idE = idA;
  *target = result;
  // Must follow the assignment so binary size and hash describe the final contents of the target.
  target->update();
}
