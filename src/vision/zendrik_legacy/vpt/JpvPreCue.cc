/*
 * Implements the Jpv pre-cue and the creator that fills it. createPreCue fits a scaled, re-centred
 * copy of the reference graph to the face graph and derives an image-to-crop map from the fit. It
 * then warps the grey plane and any chroma plane into crops, codes them with vpt_Jpv, codes the
 * crop-space graph, and copies the result into the target last. The pre-cue's getters decode those
 * byte arrays on request, using the settings and sizes stored beside them. Both classes read into
 * a fresh local object and assign it only once the whole record has been read, and both send
 * assignment from a base reference through ebs_assignAs with their own class row.
 */
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vpi/PreImageParts.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/GraphCodec.h"

namespace {

// Rows of the shared vpt class table; pid(), preCueId() and the type checks in assignment and
// createPreCue all take their row from here.
const ebs_ClassId& preCueRow() { return vpt_classIdArrG[5]; }
const ebs_ClassId& preCueCreatorRow() { return vpt_classIdArrG[6]; }

// Versions are kept in hundredths: 100 is written as 1.00 and 101 as 1.01 in the record header.
constexpr int32 kPreCueVersion = 100;
constexpr int32 kPreCueCreatorVersion = 101;
// Turns the roll angle from degrees into radians below.
constexpr double kPreCuePi = 3.14159265358979323846;

// Every bit is set, so scale, center and move act on all nodes of the reference graph.
const ebs_BitField kAllNodes(0xFFFFFFFFu);

// Signatures that prefix the error messages, so each failure names the method that raised it.
const char* const kPreCueRead = "esm_InStream& vpt_JpvPreCue::read( esm_InStream& inA )";
const char* const kCreatePreCue =
    "void vpt_JpvPreCueCreator::createPreCue( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, int32 idA, evc_PreCue& preCueA ) const";

}  // namespace

// ---------------------------------------------------------------------------
// vpt_JpvPreCue

vpt_JpvPreCue::vpt_JpvPreCue(const vpt_JpvPreCue& preCueA) : ert_RefCounter(), evc_PreCue(preCueA) {
  *this = preCueA;
}

// Goes through the checked ebs_Object overload, so an object of another class raises ert_Error
// instead of being copied.
vpt_JpvPreCue::vpt_JpvPreCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vpt_JpvPreCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, preCueRow(),
                      "ebs_Object& vpt_JpvPreCue::operator=( const ebs_Object& objectA ) ");
}

evc_PreCue& vpt_JpvPreCue::operator=(const evc_PreCue& preCueA) {
  // Forwards to the ebs_Object overload, so the class check also guards assignment from any other
  // evc_PreCue.
  operator=(static_cast<const ebs_Object&>(preCueA));
  return *this;
}

vpt_JpvPreCue& vpt_JpvPreCue::operator=(const vpt_JpvPreCue& preCueA) {
  // Self-assignment returns at once; otherwise each field is copied in turn, byte arrays and
  // coding settings included.
  if (this == &preCueA) return *this;
  idE = preCueA.idE;
  widthE = preCueA.widthE;
  heightE = preCueA.heightE;
  binarySizeE = preCueA.binarySizeE;
  yDataE = preCueA.yDataE;
  uvDataE = preCueA.uvDataE;
  graphDataE = preCueA.graphDataE;
  uvScaleE = preCueA.uvScaleE;
  yParamE = preCueA.yParamE;
  uvParamE = preCueA.uvParamE;
  return *this;
}

const ebs_ClassId& vpt_JpvPreCue::pid() const { return preCueRow(); }

// Used for both the text and the binary form through vpi_writeChecked; readFields parses the same
// fields in the same order, so a field added here must be added there too.
void vpt_JpvPreCue::writeFields(esm_OutStream& outA) const {
  ebs_writeField(outA, "id =          ", idE);
  ebs_writeField(outA, "width =       ", widthE);
  ebs_writeField(outA, "height =      ", heightE);
  ebs_writeField(outA, "binary size = ", binarySizeE);
  ebs_writeField(outA, "y data =      ", yDataE);
  ebs_writeField(outA, "uv data =     ", uvDataE);
  ebs_writeField(outA, "graph data =  ", graphDataE);
  ebs_writeField(outA, "uv scale =    ", uvScaleE);
  ebs_writeField(outA, "y param =     ", yParamE);
  ebs_writeField(outA, "uv param =    ", uvParamE);
}

void vpt_JpvPreCue::readFields(esm_InStream& inA) {
  // Labels omit the padding that writeFields adds, but their order must match it.
  ebs_readField(inA, "id =", idE);
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  ebs_readField(inA, "binary size =", binarySizeE);
  ebs_readField(inA, "y data =", yDataE);
  ebs_readField(inA, "uv data =", uvDataE);
  ebs_readField(inA, "graph data =", graphDataE);
  ebs_readField(inA, "uv scale =", uvScaleE);
  ebs_readField(inA, "y param =", yParamE);
  ebs_readField(inA, "uv param =", uvParamE);
}

esm_OutStream& vpt_JpvPreCue::write(esm_OutStream& outA) const {
  // The base record comes first, then this class's version, then the checked fields; read expects
  // the same order.
  evc_PreCue::write(outA);
  ebs_version(outA, pid(), kPreCueVersion, true);
  vpi_writeChecked(outA, [this](esm_OutStream& fieldsA) { writeFields(fieldsA); });
  return outA;
}

esm_InStream& vpt_JpvPreCue::read(esm_InStream& inA) {
  evc_PreCue::read(inA);
  ebs_version(inA, pid(), kPreCueVersion, true);
  // Fields land in a fresh local, so a failed checksum or parse throws before *this changes.
  vpt_JpvPreCue read;
  vpi_readChecked(inA, kPreCueRead, [&](esm_InStream& fieldsA) { read.readFields(fieldsA); });
  *this = read;
  return inA;
}

void vpt_JpvPreCue::getByteImage(eim_ByteImage& imageA) const {
  // Decodes with the grey settings that createPreCue stored beside the data.
  vpi_jpvDecode(yParamE, vpt_JpvNames::CODEC, yDataE, imageA);
}

void vpt_JpvPreCue::getUVByteImage(eim_UVByteImage& imageA) const {
  // The chroma was stored at uvScaleE of the grey size; widthE and heightE let the decoder return
  // it at the grey crop's size, e.g. a 100 x 120 plane stored at 0.5 comes back as 200 x 240.
  vpi_decodeChroma(uvParamE, vpt_JpvNames::CODEC, uvDataE, uvScaleE, widthE, heightE, false,
                   "void vpt_JpvPreCue::getUVByteImage( eim_UVByteImage& imageA ) const", imageA);
}

void vpt_JpvPreCue::getGraph(egp_SpatialGraph& graphA) const {
  // graphDataE holds the crop-space graph that createPreCue coded with vpt_graphEncode.
  graphA = vpt_graphDecode(graphDataE);
}

void vpt_JpvPreCue::update() {
  // Cleared first so the size field inside the measured record does not carry a stale value; the
  // result is the length of the binary record.
  binarySizeE = 0;
  binarySizeE = vpi_binarySize(*this);
}

// ---------------------------------------------------------------------------
// vpt_JpvPreCueCreator

vpt_JpvPreCueCreator::vpt_JpvPreCueCreator() : refDistanceE(0, 1, 60), refCenterE(0, -24, 12) {}

// Copies the base part, then the fields through the typed assignment.
vpt_JpvPreCueCreator::vpt_JpvPreCueCreator(const vpt_JpvPreCueCreator& creatorA)
    : ert_RefCounter(), evc_PreCueCreator(creatorA) {
  *this = creatorA;
}

// Delegates to the default constructor so refDistanceE and refCenterE hold their defaults before
// objectA is assigned.
vpt_JpvPreCueCreator::vpt_JpvPreCueCreator(const ebs_Object& objectA) : vpt_JpvPreCueCreator() {
  *this = objectA;
}

ebs_Object& vpt_JpvPreCueCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, preCueCreatorRow(),
                      "ebs_Object& vpt_JpvPreCueCreator::operator=( const ebs_Object& objectA ) ");
}

evc_PreCueCreator& vpt_JpvPreCueCreator::operator=(const evc_PreCueCreator& creatorA) {
  // Forwards to the ebs_Object overload so the class check applies here too.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vpt_JpvPreCueCreator& vpt_JpvPreCueCreator::operator=(const vpt_JpvPreCueCreator& creatorA) {
  // Self-assignment returns at once; otherwise all fields, the reference graph included, are
  // copied in turn.
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  uprightE = creatorA.uprightE;
  allowColorE = creatorA.allowColorE;
  refDistanceE = creatorA.refDistanceE;
  refCenterE = creatorA.refCenterE;
  refWidthE = creatorA.refWidthE;
  refHeightE = creatorA.refHeightE;
  uvScaleE = creatorA.uvScaleE;
  yParamE = creatorA.yParamE;
  uvParamE = creatorA.uvParamE;
  yRefContrastE = creatorA.yRefContrastE;
  return *this;
}

const ebs_ClassId& vpt_JpvPreCueCreator::pid() const { return preCueCreatorRow(); }

// The row of vpt_JpvPreCue, the only target class that createPreCue accepts.
const ebs_ClassId& vpt_JpvPreCueCreator::preCueId() const { return preCueRow(); }

esm_OutStream& vpt_JpvPreCueCreator::write(esm_OutStream& outA) const {
  // Always writes version 1.01, with refDistanceE as a full record; read still accepts 1.00.
  evc_PreCueCreator::write(outA);
  ebs_version(outA, pid(), kPreCueCreatorVersion, true);
  ebs_writeField(outA, "ref graph =    ", refGraphE);
  ebs_writeField(outA, "upright =      ", uprightE);
  ebs_writeField(outA, "allow color =  ", allowColorE);
  ebs_writeField(outA, "ref distance = ", refDistanceE);
  ebs_writeField(outA, "ref center =   ", refCenterE);
  ebs_writeField(outA, "ref width =    ", refWidthE);
  ebs_writeField(outA, "ref height =   ", refHeightE);
  ebs_writeField(outA, "uv scale = ", uvScaleE);
  ebs_writeField(outA, "y param =  ", yParamE);
  ebs_writeField(outA, "uv param = ", uvParamE);
  ebs_writeField(outA, "y ref contrast = ", yRefContrastE);
  return outA;
}

esm_InStream& vpt_JpvPreCueCreator::read(esm_InStream& inA) {
  evc_PreCueCreator::read(inA);
  // The version read decides how the reference distance is parsed.
  const int32 version = ebs_version(inA, pid(), kPreCueCreatorVersion, true);
  vpt_JpvPreCueCreator read;
  ebs_readField(inA, "ref graph =", read.refGraphE);
  ebs_readField(inA, "upright =", read.uprightE);
  ebs_readField(inA, "allow color =", read.allowColorE);
  // From 1.01 on, the reference distance is a vde_RefDistance record with its own two node ids.
  if (version >= 101) {
    ebs_readField(inA, "ref distance =", read.refDistanceE);
  } else {
    // 1.00 holds only the value, which is bound to nodes 0 and 1: a stored 33 gives ids 0 and 1 at
    // 33.
    float value = 0;
    ebs_readField(inA, "ref distance =", value);
    read.refDistanceE.init(0, 1, value);
  }
  ebs_readField(inA, "ref center =", read.refCenterE);
  ebs_readField(inA, "ref width =", read.refWidthE);
  ebs_readField(inA, "ref height =", read.refHeightE);
  ebs_readField(inA, "uv scale =", read.uvScaleE);
  ebs_readField(inA, "y param =", read.yParamE);
  ebs_readField(inA, "uv param =", read.uvParamE);
  ebs_readField(inA, "y ref contrast =", read.yRefContrastE);
  *this = read;
  return inA;
}

void vpt_JpvPreCueCreator::createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                        int32 idA, evc_PreCue& preCueA) const {
  // Null unless preCueA is of the pre-cue row's class; this check runs before any work is done.
  vpt_JpvPreCue* target = ebs_objectAs<vpt_JpvPreCue>(preCueA, preCueRow());
  if (target == nullptr) {
    throw ert_Error("%s:\nincorrect preCueA (%s)", kCreatePreCue, preCueA.pid().name());
  }
  const eim_ByteImage* grey = nullptr;
  const eim_UVByteImage* chroma = nullptr;
  // On success grey holds the luminance plane, and chroma holds the chroma plane or stays null;
  // the chroma crop is skipped when it is null.
  if (!vpi_selectPlanes(imageA, allowColorE, kCreatePreCue, grey, chroma)) {
    throw ert_Error("%s:\nunsupported imageA (%s); must be eim_ByteImage or eim_SegmLCByteImage",
                    kCreatePreCue, imageA.pid().name());
  }

  // The reference graph, scaled to the reference distance and centred on
  // -refCenter, fitted to the face.
  const egp_SpatialGraph* refGraph =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), egp_classIdArrG[14]);
  // An unset ref graph, or one holding another class, is refused before any geometry is done.
  if (refGraph == nullptr)
    throw ert_Error("%s:\nref graph holds no egp_SpatialGraph", kCreatePreCue);
  egp_SpatialGraph reference(*refGraph);
  // Measured between the two nodes of the reference distance; when they are missing or coincide,
  // the value fails !(distance > 0), which also rejects NaN.
  const float distance = refDistanceE.distance3D(reference);
  if (!(distance > 0)) {
    throw ert_Error("%s:\nref graph lacks two distinct nodes of ids %i and %i", kCreatePreCue,
                    refDistanceE.id1E, refDistanceE.id2E);
  }
  // Scales about the origin so that the two nodes lie valueE apart: a reference with eyes 2 apart
  // and the default 60 gives a factor of 30.
  reference.scale(refDistanceE.valueE / distance, ets_Float3DVec(0, 0, 0), kAllNodes);
  const ets_Float3DVec centre = reference.center(kAllNodes);
  // Moves the centre of all nodes to -refCenterE; with the default (0, -24, 12) it lands at (0,
  // 24, -12).
  reference.move(ets_Float3DVec(-refCenterE.xE - centre.xE, -refCenterE.yE - centre.yE,
                                -refCenterE.zE - centre.zE),
                 kAllNodes);
  // The fit maps reference coordinates into image coordinates; both crop maps below are built as
  // its inverse.
  const ets_Float3DAlt fit = egp_rigidAlt2DFit(reference, graphA);
  // For a uniform scale s the determinant is s³, so the cube root recovers s: eyes 140 apart in
  // the image against 60 in the reference give det ≈ 12.7 and s ≈ 2.33.
  const float scale = static_cast<float>(std::cbrt(static_cast<double>(fit.matE.det())));
  // A zero, negative or non-finite scale means no usable fit, e.g. for a face graph that shares no
  // node ids with the reference.
  if (!(scale > 0 && std::isfinite(scale))) {
    throw ert_Error("%s:\nthe face graph does not fit the ref graph (scale %g)", kCreatePreCue,
                    static_cast<double>(scale));
  }

  // The map from image to crop coordinates and the crop size.
  ets_Float3DAlt crop;
  // Starting crop size, 200 x 240 by default; only the branch that is not upright changes it.
  float width = refWidthE;
  float height = refHeightE;
  // Upright: the fit's rigid vector, with entries 0 and 1 cleared, is turned back into a matrix
  // and inverted to give the image-to-crop map, and the crop keeps refWidth x refHeight.
  if (uprightE) {
    ets_FloatVec rigid = vde_rigidVec(fit.matE, vde_EULER_CONVENTION_1);
    rigid[0] = 0;
    rigid[1] = 0;
    crop = ets_Float3DAlt(fit.vecE, vde_rigidMat(rigid, vde_EULER_CONVENTION_1)).inverted();
    // Shifts the reference origin to the crop centre, so the moved reference centre (0, 24) lands
    // at (100, 144) in a 200 x 240 crop.
    crop.vecE.xE += refWidthE / 2;
    crop.vecE.yE += refHeightE / 2;
  } else {
    // The pose's z angle is taken as degrees and turned into radians.
    const double roll = vde_poseVec(fit.matE, vde_EULER_CONVENTION_1).zE * kPreCuePi / 180.0;
    const double cos2 = std::cos(roll) * std::cos(roll);
    const double sin2 = std::sin(roll) * std::sin(roll);
    // Blends the two sides by cos² and sin²: roll 0 keeps 200 x 240, roll 90 swaps them to 240 x
    // 200, and roll 45 gives 220 x 220.
    width = static_cast<float>(refWidthE * cos2 + refHeightE * sin2);
    height = static_cast<float>(refWidthE * sin2 + refHeightE * cos2);
    // Not upright, the map only undoes scale and translation, so the face keeps its roll in the
    // crop and the fit's translation lands on the crop centre.
    const float inverse = 1.0f / scale;
    crop = ets_Float3DAlt(ets_Float3DVec(width / 2 - fit.vecE.xE / scale,
                                         height / 2 - fit.vecE.yE / scale, -fit.vecE.zE / scale),
                          ets_Float3DMat(inverse, 0, 0, 0, inverse, 0, 0, 0, inverse));
  }

  vpt_JpvPreCue result;
  // The chroma crop is made only when a chroma plane was taken; hasUVByteImage later tests uvDataE
  // for exactly this.
  if (chroma != nullptr) {
    // Checked here, and only for colour input, since uvScaleE is not used for grey images.
    if (!(uvScaleE > 0)) {
      throw ert_Error("%s:\nuv scale %g is not above 0", kCreatePreCue,
                      static_cast<double>(uvScaleE));
    }
    eim_UVByteImage chromaCrop;
    // The crop map is combined with a scaling by uvScaleE, so the chroma crop covers the same face
    // region at uvScaleE of the size: 0.5 on a 200 x 240 crop gives 100 x 120.
    vpi_warpChroma(*chroma, vpi_scaling(uvScaleE) * crop.xy(),
                   vpi_cropSize(width * uvScaleE, kCreatePreCue),
                   vpi_cropSize(uvScaleE * height, kCreatePreCue), false, chromaCrop);
    // The uv settings are used as given, with no contrast scaling.
    vpt_Jpv(uvParamE).encode(chromaCrop, result.uvDataE);
  }
  eim_ByteImage greyCrop;
  eim_filterWarp(greyCrop, *grey, crop.xy(), vpi_cropSize(width, kCreatePreCue),
                 vpi_cropSize(height, kCreatePreCue), 3.0f, true, false);
  // Copied from the face graph so the node ids and their count stay the same; the loop then
  // replaces each position with its crop-space image.
  egp_SpatialGraph cropGraph(graphA);
  for (int32 i = 0; i < cropGraph.numberOfNodes(); ++i) {
    crop.map(graphA.position(i), cropGraph.position(i));
  }
  // The grey settings are scaled by the crop's contrast against yRefContrastE; the scaled settings
  // are used for coding and also stored, so decoding uses the same ones.
  result.yParamE = yParamE * vpi_contrastFactor(greyCrop, yParamE.radiusE, yRefContrastE);
  result.uvParamE = uvParamE;
  vpt_Jpv(result.yParamE).encode(greyCrop, result.yDataE);
  // Raises ert_Error for a graph with edges, which still happens before the target is touched.
  vpt_graphEncode(cropGraph, result.graphDataE);
  result.idE = idA;
  // Sizes come from the warped grey crop itself, not from the float width and height.
  result.widthE = greyCrop.width();
  result.heightE = greyCrop.height();
  result.uvScaleE = uvScaleE;
  *target = result;
  // Sets binarySizeE on the target now that its fields are final.
  target->update();
}
