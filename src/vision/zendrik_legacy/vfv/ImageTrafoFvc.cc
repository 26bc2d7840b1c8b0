/*
 * Builds feature vectors by sampling a cue model over a grey image: Gabor jets or warped patches,
 * at the model's cue positions (fixed kinds) or at positions warped from a scaled reference graph
 * onto the input graph (mapped kinds). process gets a byte image from workingImage; mapped kinds
 * then run mapOnto to fill warpE, and assemble calls the kind's sample per cue and applies the
 * local, confidence and global maps. Records are written and read by visiting one field list per
 * kind with writer or reader functors. A wrapper kind runs an image trafo, then hands over to
 * another creator.
 */
#include "vision/zendrik_legacy/vfv/ImageTrafoFvc.h"

#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"
#include "vision/zendrik_legacy/vfv/PatchFvc.h"

namespace {

// Version of the braced records, written by every kind except the fixed patch one.
constexpr int32 kTrafoFvcVersion = 100;
// The fixed patch record carries 101, and its binary reader still accepts older records that lack
// the symmetrize flag.
constexpr int32 kFixedPatchVersion = 101;
constexpr int32 kTrafoKeyWidth = 20;
constexpr double kTrafoPi = 3.14159265358979323846;

// Full method signatures, passed down as the leading line of error messages so a thrown ert_Error
// names the method it came from.
constexpr const char* kFixedGaborProcess =
    "float vfv_ImageTrafoFixedGaborFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kMappedGaborProcess =
    "float vfv_ImageTrafoMappedGaborFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kFixedPatchProcess =
    "float vfv_ImageTrafoFixedPatchFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kMappedPatchProcess =
    "float vfv_ImageTrafoMappedPatchFvc::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kFixedGaborGetJet =
    "void vfv_ImageTrafoFixedGaborFvc::getJet( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA ) const";
constexpr const char* kMappedGaborGetJet =
    "void vfv_ImageTrafoMappedGaborFvc::getJet( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, const vfv_Gabor& gaborA, ets_FloatVec& jetA ) const";
constexpr const char* kFixedGaborRead =
    "esm_InStream& vfv_ImageTrafoFixedGaborFvc::read( esm_InStream& inA )";
constexpr const char* kMappedGaborRead =
    "esm_InStream& vfv_ImageTrafoMappedGaborFvc::read( esm_InStream& inA )";
constexpr const char* kFixedPatchRead =
    "esm_InStream& vfv_ImageTrafoFixedPatchFvc::read( esm_InStream& inA )";
constexpr const char* kMappedPatchRead =
    "esm_InStream& vfv_ImageTrafoMappedPatchFvc::read( esm_InStream& inA )";
constexpr const char* kFixedPatchGetData =
    "void vfv_ImageTrafoFixedPatchFvc::getData( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, ets_FloatVec& vecA ) const";
constexpr const char* kMappedPatchGetData =
    "void vfv_ImageTrafoMappedPatchFvc::getData( const vfv_CueInfo& infoA, const eim_ByteImage& "
    "imageA, ets_FloatVec& vecA ) const";

// The fields of the records, in order: visitA(key, field).
template <class Creator, class Visit>
void modelFields(Creator& creatorA, Visit& visitA) {
  visitA("cue model", creatorA.cueModelE);
  visitA("symmetrize model", creatorA.symmetrizeModelE);
}

template <class Creator, class Visit>
void refFields(Creator& creatorA, Visit& visitA) {
  visitA("ref graph", creatorA.refGraphE);
  visitA("ref distance", creatorA.refDistanceE);
  visitA("origin id", creatorA.originIdE);
}

template <class Creator, class Visit>
void mapFields(Creator& creatorA, Visit& visitA) {
  visitA("local vector map", creatorA.localVectorMapE);
  visitA("conf map", creatorA.confMapE);
  visitA("global vector map", creatorA.globalVectorMapE);
}

// The full field lists take visitA by value so a temporary functor such as FieldWriter{outA} can
// be passed, and hand it by reference to the shared pieces; the visit order is the record order,
// which the binary reader follows, so reordering changes the record layout.
template <class Creator, class Visit>
void fixedGaborFields(Creator& creatorA, Visit visitA) {
  visitA("image trafo", creatorA.imageTrafoE);
  modelFields(creatorA, visitA);
  mapFields(creatorA, visitA);
}

template <class Creator, class Visit>
void mappedGaborFields(Creator& creatorA, Visit visitA) {
  visitA("image trafo", creatorA.imageTrafoE);
  refFields(creatorA, visitA);
  modelFields(creatorA, visitA);
  mapFields(creatorA, visitA);
}

template <class Creator, class Visit>
void fixedPatchFields(Creator& creatorA, Visit visitA) {
  visitA("image trafo", creatorA.imageTrafoE);
  modelFields(creatorA, visitA);
  // The patch kinds place the image vec map between the model fields and the vector maps.
  visitA("local img vec map", creatorA.localImgVecMapE);
  mapFields(creatorA, visitA);
}

template <class Creator, class Visit>
void mappedPatchFields(Creator& creatorA, Visit visitA) {
  visitA("image trafo", creatorA.imageTrafoE);
  refFields(creatorA, visitA);
  modelFields(creatorA, visitA);
  visitA("local img vec map", creatorA.localImgVecMapE);
  mapFields(creatorA, visitA);
}

// Writes one field: in text the key padded to 20 characters with " = ".
struct FieldWriter {
  template <class T>
  void operator()(const char* keyA, const T& valueA) const {
    ebs_writeField(outE, vfr_paddedKey((std::string(keyA) + " =").c_str(), kTrafoKeyWidth).c_str(),
                   valueA);
  }
  esm_OutStream& outE;
};

// Reads one field of a binary record.
struct BinaryFieldReader {
  template <class T>
  void operator()(const char* keyA, T& valueA) const {
    ebs_readField(inE, keyA, valueA);
  }
  esm_InStream& inE;
};

// Reads one field of a text record when its key follows.
struct TextFieldReader {
  template <class T>
  void operator()(const char* keyA, T& valueA) const {
    ebs_readBlockField(inE, keyA, valueA);
  }
  esm_InStream& inE;
};

// The braced record of a creator: writes the version and the block.
template <class Creator, class Fields>
void writeBlockRecord(const Creator& creatorA, esm_OutStream& outA, Fields fieldsA) {
  // Every kind written through this helper gets version 100 whatever its field list; the braces
  // come from ebs_beginBlock and ebs_endBlock.
  ebs_version(outA, creatorA.pid(), kTrafoFvcVersion, true);
  ebs_beginBlock(outA);
  fieldsA(creatorA, FieldWriter{outA});
  ebs_endBlock(outA);
}

// Reads the version and the fields of a braced record (binary: the fields
// alone) into creatorA.
template <class Creator, class Fields>
void readBlockRecord(Creator& creatorA, esm_InStream& inA, Fields fieldsA) {
  ebs_version(inA, creatorA.pid(), kTrafoFvcVersion, true);
  // A binary record has no block around its fields, so they are read straight in the visit order.
  if (!inA.ascii()) {
    fieldsA(creatorA, BinaryFieldReader{inA});
    return;
  }
  // Text fields are read inside ebs_readBlock, which takes care of the block around them.
  ebs_readBlock(inA, [&] { fieldsA(creatorA, TextFieldReader{inA}); });
}

// The reading checks of the patch creators' maps.
template <class Creator>
void checkPatchMaps(const Creator& creatorA, const char* functionA) {
  // Patch kinds check the three vector maps and in addition require the image vec map to match the
  // image-vec-map row.
  creatorA.checkMaps(functionA);
  vfv_checkRef<eim_ImageVecMap>(creatorA.localImgVecMapE, vfv_imageVecMapRow(), functionA,
                                "local img vec map");
}

vfv_JetRule trafoJetRule(const char* functionA) {
  // Both Gabor kinds use this same rule; only the function name carried into error messages
  // differs.
  vfv_JetRule rule;
  rule.functionE = functionA;
  rule.refuseZeroSigmaE = true;
  rule.clampAngleE = true;
  rule.normalizeE = true;
  rule.floatSpreadE = true;
  return rule;
}

// The jet of a cue at its pixel position, the surface correcting the wave
// vectors.
void pixelJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, const vfv_Gabor& gaborA,
              const char* functionA, ets_FloatVec& jetA) {
  // The 3D pose and the 2D placement are both identity transforms with zero offset.
  const ets_Float3DMat identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  const ets_Float3DAlt pose(ets_Float3DVec(), identity);
  const ets_Float2DAlt place(ets_Float2DVec(), ets_Float2DMat(1, 0, 0, 1));
  vfv_gaborJet(infoA, imageA, pose, place, gaborA, trafoJetRule(functionA), jetA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vfv_ImageTrafoFvc

vfv_ImageTrafoFvc::vfv_ImageTrafoFvc(const vfv_ImageTrafoFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA), symmetrizeModelE(false) {
  // symmetrizeModelE gets a defined value first; copySettings then overwrites it together with the
  // other five settings.
  copySettings(creatorA);
}

const vfv_CueModel& vfv_ImageTrafoFvc::cueModel() const {
  return vfv_modelOf(cueModelE, "const vfv_CueModel& vfv_ImageTrafoFvc::cueModel() const");
}

// Copies exactly the six settings shared by all four kinds; the subclass assignments call this and
// then add their own references.
void vfv_ImageTrafoFvc::copySettings(const vfv_ImageTrafoFvc& creatorA) {
  imageTrafoE = creatorA.imageTrafoE;
  cueModelE = creatorA.cueModelE;
  symmetrizeModelE = creatorA.symmetrizeModelE;
  localVectorMapE = creatorA.localVectorMapE;
  confMapE = creatorA.confMapE;
  globalVectorMapE = creatorA.globalVectorMapE;
}

// Each map reference is checked against its expected class row; functionA names the caller in the
// error.
void vfv_ImageTrafoFvc::checkMaps(const char* functionA) const {
  vfv_checkRef<ets_VectorMap>(localVectorMapE, vfv_vectorMapRow(), functionA, "local vector map");
  vfv_checkRef<ets_ScalarMap>(confMapE, vfv_scalarMapRow(), functionA, "conf map");
  vfv_checkRef<ets_VectorMap>(globalVectorMapE, vfv_vectorMapRow(), functionA, "global vector map");
}

const eim_ByteImage& vfv_ImageTrafoFvc::workingImage(const eim_Image& imageA,
                                                     const egp_SpatialGraph& graphA,
                                                     egp_SpatialGraph* outGraphA,
                                                     eim_ByteImage& bufA,
                                                     const char* functionA) const {
  // Without a trafo the input graph passes through unchanged, and an input that already is a byte
  // image is used in place, so the returned reference may be imageA itself; other image types are
  // converted into bufA.
  if (imageTrafoE.empty()) {
    if (outGraphA != nullptr) *outGraphA = graphA;
    const eim_ByteImage* gray = ebs_objectAs<eim_ByteImage>(imageA, vfr_byteImageRow());
    if (gray != nullptr) return *gray;
    bufA = imageA;
    return bufA;
  }
  const vde_ImageTrafo* trafo =
      ebs_objectAs<vde_ImageTrafo>(*imageTrafoE.ptr(), vfv_imageTrafoRow());
  // A trafo of any other class is refused, and the message names the class it does hold.
  if (trafo == nullptr) {
    throw ert_Error("%s:\nInvalid image trafo (%s). vde_ImageTrafo expected", functionA,
                    imageTrafoE.ptr()->pid().name());
  }
  // The graph-producing overload runs only when the caller asks for the transformed graph, which
  // the mapped kinds need for mapOnto.
  if (outGraphA == nullptr) {
    trafo->process(imageA, graphA, bufA);
  } else {
    trafo->process(imageA, graphA, bufA, *outGraphA);
  }
  // The result lives in bufA, which callers pass as their imageE, so it is overwritten by the next
  // process call on the same creator.
  return bufA;
}

float vfv_ImageTrafoFvc::assemble(const eim_ByteImage& imageA, float xCenterA,
                                  const ets_VectorMap2D* warpA, ets_FloatVec& vecA,
                                  const char* functionA) const {
  const vfv_CueModel& model = vfv_modelOf(cueModelE, functionA);
  // A symmetric view over the same base model, mirrored about xCenterA; it is built every time but
  // sampled only when symmetrizeModelE is set.
  vfv_SymCueModel sym;
  sym.shareBaseModel(cueModelE.objectPtr());
  sym.xCenterE = xCenterA;
  const vfv_CueModel& sampled = symmetrizeModelE ? static_cast<const vfv_CueModel&>(sym) : model;
  const int32 n = sampled.size();
  // In symmetric mode cues are taken in pairs (i, i + 1) and combined with add before the local
  // map, so i steps by 2; for example, 6 sampled cues give 3 combined vectors.
  const int32 step = symmetrizeModelE ? 2 : 1;

  ets_FloatVec acc;
  vfv_CueInfo cue;
  ets_FloatVec v, mirror;
  auto sampleCue = [&](int32 indexA, ets_FloatVec& outA) {
    sampled.getCueInfo(indexA, cue);
    // For the mapped kinds each cue's x and y go through the warp built by mapOnto and z is set to
    // 0; the fixed kinds pass no warp and keep the model positions.
    if (warpA != nullptr) {
      const ets_Float2DVec q = warpA->map(ets_Float2DVec(cue.positionE.xE, cue.positionE.yE));
      cue.positionE = ets_Float3DVec(q.xE, q.yE, 0.0f);
    }
    // sample is the kind's own hook: a Gabor jet for the Gabor kinds, a patch vector for the patch
    // kinds.
    sample(cue, imageA, outA);
  };
  for (int32 i = 0; i < n; i += step) {
    sampleCue(i, v);
    if (symmetrizeModelE) {
      sampleCue(i + 1, mirror);
      v.add(mirror);
    }
    // The local map applies to each cue's vector separately, before it goes into acc.
    vfr_mapVector(localVectorMapE, v);
    acc.add(v);
  }
  float confidence = 1.0f;
  // Confidence is read from the accumulated vector before the global map; without a conf map it
  // stays 1.
  if (!confMapE.empty()) {
    confidence = dynamic_cast<const ets_ScalarMap&>(confMapE.object(vfv_scalarMapRow())).map(acc);
  }
  // The global map acts last on the whole accumulated vector, and the result replaces vecA.
  vfr_mapVector(globalVectorMapE, acc);
  vecA = acc;
  return confidence;
}

// ---------------------------------------------------------------------------
// vfv_RefFrame

void vfv_RefFrame::copyRefFrame(const vfv_RefFrame& frameA) {
  // Copies the three reference-frame settings only; frameE and warpE are derived by mapOnto and
  // are not copied here.
  refGraphE = frameA.refGraphE;
  refDistanceE = frameA.refDistanceE;
  originIdE = frameA.originIdE;
}

void vfv_RefFrame::mapOnto(const egp_SpatialGraph& graphA, const char* functionA) const {
  // frameE and warpE are rebuilt from refGraphE on every call, so they always reflect the graph
  // most recently mapped onto.
  if (refGraphE.empty()) throw ert_Error("%s:\nref graph missing", functionA);
  frameE = dynamic_cast<const egp_SpatialGraph&>(refGraphE.object(vfr_spatialGraphRow()));
  const ebs_BitField all(vfr_ALL_BITS);
  const float d = refDistanceE.distance3D(frameE);
  // The error blames missing or coinciding nodes; the negated test also rejects a NaN distance.
  if (!(d > 0.0f)) {
    throw ert_Error("%s:\nref distance nodes (%i, %i) missing or coinciding in ref graph",
                    functionA, refDistanceE.id1E, refDistanceE.id2E);
  }
  // Scaling about the centre of all nodes makes the ref distance equal valueE; for example, d = 50
  // and valueE = 100 double every offset from the centre.
  frameE.scale(refDistanceE.valueE / d, frameE.center(all), all);
  // A negative originIdE leaves the frame where scaling put it; otherwise the first node with that
  // id and any of vfr_ALL_BITS in its group is moved to (0, 0, 0).
  if (originIdE >= 0) {
    int32 origin = -1;
    for (int32 i = 0; i < frameE.numberOfNodes() && origin < 0; ++i) {
      const egp_SpatialNode& node = *frameE.node(i);
      if (node.id() == originIdE && (node.groupBF().bits() & vfr_ALL_BITS) != 0) origin = i;
    }
    if (origin < 0) {
      throw ert_Error("%s:\norigin id %i is no node of the ref graph", functionA, originIdE);
    }
    const ets_Float3DVec p = frameE.position(origin);
    frameE.move(ets_Float3DVec(-p.xE, -p.yE, -p.zE), all);
  }
  // A linear RBF map from the normalised frame onto the input graph is stored in warpE, which
  // assemble then applies to the cue positions.
  egp_rbfMap2D(frameE, graphA, warpE, ets_LINEAR, ege_RBF_LINEAR);
}

// ---------------------------------------------------------------------------
// vfv_PatchSampler

void vfv_PatchSampler::patchVector(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                                   ets_FloatVec& vecA, const char* functionA) const {
  const int32 side = vfv_patchSide(cueA.radiusE, functionA);
  const ets_Float3DMat r = vfv_surfaceRotation(cueA.surfaceE, true);
  ets_Float2DMat turn;
  // angE in degrees becomes radians with its sign flipped; for example, angE 90 gives a rotation
  // of -pi/2.
  turn.setRotation(static_cast<float>(cueA.angE * kTrafoPi / -180.0));
  // The inverse of the surface rotation's upper-left 2x2 block acts first on a vector and the turn
  // second.
  const ets_Float2DMat map = turn * ets_Float2DMat(r.a11E, r.a12E, r.a21E, r.a22E).inverted();
  const ets_Float2DVec p(cueA.positionE.xE, cueA.positionE.yE);
  // The sign of the spin is passed to vfv_warpPatch as a flag; bufE and patchE are the sampler's
  // own buffers and are reused on every call.
  vfv_warpPatch(imageA, p, map, side, cueA.spinE < 0, bufE, patchE);
  // At most one image vec map may apply, either the creator's own or the cue's ivmap; setting both
  // is an error.
  if (!localImgVecMapE.empty() && !cueA.ivmapE.empty()) {
    throw ert_Error(
        "%s:\nthe local img vec map and the cue info's ivmap cannot both be specified at the same "
        "time",
        functionA);
  }
  const ebs_ObjectRef& imgVecMap = localImgVecMapE.empty() ? cueA.ivmapE : localImgVecMapE;
  // With neither map, the patch pixels become the vector through vfv_patchVector.
  if (imgVecMap.empty()) {
    vfv_patchVector(patchE, vecA);
  } else {
    const eim_ImageVecMap* map = dynamic_cast<const eim_ImageVecMap*>(imgVecMap.ptr());
    // A non-empty reference of any other class is refused, and the message names its class.
    if (map == nullptr) {
      throw ert_Error("%s:\ninvalid image vec map %s", functionA, imgVecMap.ptr()->pid().name());
    }
    map->map(patchE, vecA);
  }
  // The cue's own mapping is applied last, after any image vec map.
  vfv_mapByCue(cueA, vecA, functionA);
}

// ---------------------------------------------------------------------------
// vfv_ImageTrafoFixedGaborFvc

vfv_ImageTrafoFixedGaborFvc::vfv_ImageTrafoFixedGaborFvc(
    const vfv_ImageTrafoFixedGaborFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_ImageTrafoFvc(creatorA) {}

// Construction from a generic object goes through the class-checked assignment below.
vfv_ImageTrafoFixedGaborFvc::vfv_ImageTrafoFixedGaborFvc(const ebs_Object& objectA) {
  *this = objectA;
}

ebs_Object& vfv_ImageTrafoFixedGaborFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfv_classIdArrG[11],
      "ebs_Object& vfv_ImageTrafoFixedGaborFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_ImageTrafoFixedGaborFvc::operator=(const vfv_CueModelFvc& creatorA) {
  // Assignment through the vfv_CueModelFvc base is routed to the ebs_Object form, so it passes
  // through the same class check in ebs_assignAs.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_ImageTrafoFixedGaborFvc& vfv_ImageTrafoFixedGaborFvc::operator=(
    const vfv_ImageTrafoFixedGaborFvc& creatorA) {
  // Self-assignment is skipped; only the shared settings are copied, because this kind adds none
  // of its own.
  if (this != &creatorA) copySettings(creatorA);
  return *this;
}

const ebs_ClassId& vfv_ImageTrafoFixedGaborFvc::pid() const { return vfv_classIdArrG[11]; }

esm_OutStream& vfv_ImageTrafoFixedGaborFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The field list is wrapped in a generic lambda because a function template cannot be passed as
  // a value.
  writeBlockRecord(*this, outA, [](auto& creatorA, auto visitA) {
    fixedGaborFields(creatorA, visitA);
  });
  return outA;
}

esm_InStream& vfv_ImageTrafoFixedGaborFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Fields are read into a copy and checked before being assigned back, so a failing read or check
  // leaves the settings as they were; any field the reader leaves untouched keeps its current
  // value.
  vfv_ImageTrafoFixedGaborFvc in(*this);
  readBlockRecord(in, inA, [](auto& creatorA, auto visitA) { fixedGaborFields(creatorA, visitA); });
  in.checkMaps(kFixedGaborRead);
  *this = in;
  return inA;
}

void vfv_ImageTrafoFixedGaborFvc::getJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA,
                                         const vfv_Gabor& gaborA, ets_FloatVec& jetA) const {
  // Both Gabor kinds compute the jet the same way; only the function name used in errors differs.
  pixelJet(infoA, imageA, gaborA, kFixedGaborGetJet, jetA);
}

void vfv_ImageTrafoFixedGaborFvc::sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                                         ets_FloatVec& vecA) const {
  // sample uses the creator's own tables, which process initialises before assemble runs.
  getJet(cueA, imageA, gaborE, vecA);
}

float vfv_ImageTrafoFixedGaborFvc::process(const eim_Image& imageA,
                                           const egp_SpatialGraph& graphA,
                                           ets_FloatVec& vecA) const {
  const eim_ByteImage& image = workingImage(imageA, graphA, nullptr, imageE, kFixedGaborProcess);
  // init runs before assemble because the jets need the tables, and the gaborE of a copied creator
  // starts out uninitialised.
  gaborE.init();
  // The symmetric model mirrors about the middle column; for example, a width of 64 gives x = 32.
  const float center = static_cast<float>(image.width() * 0.5);
  return assemble(image, center, nullptr, vecA, kFixedGaborProcess);
}

// ---------------------------------------------------------------------------
// vfv_ImageTrafoMappedGaborFvc

vfv_ImageTrafoMappedGaborFvc::vfv_ImageTrafoMappedGaborFvc(
    const vfv_ImageTrafoMappedGaborFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_ImageTrafoFvc(creatorA), vfv_RefFrame(creatorA) {}

vfv_ImageTrafoMappedGaborFvc::vfv_ImageTrafoMappedGaborFvc(const ebs_Object& objectA) {
  *this = objectA;
}

ebs_Object& vfv_ImageTrafoMappedGaborFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfv_classIdArrG[13],
      "ebs_Object& vfv_ImageTrafoMappedGaborFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_ImageTrafoMappedGaborFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_ImageTrafoMappedGaborFvc& vfv_ImageTrafoMappedGaborFvc::operator=(
    const vfv_ImageTrafoMappedGaborFvc& creatorA) {
  if (this == &creatorA) return *this;
  copySettings(creatorA);
  copyRefFrame(creatorA);
  return *this;
}

const ebs_ClassId& vfv_ImageTrafoMappedGaborFvc::pid() const { return vfv_classIdArrG[13]; }

esm_OutStream& vfv_ImageTrafoMappedGaborFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeBlockRecord(*this, outA, [](auto& creatorA, auto visitA) {
    mappedGaborFields(creatorA, visitA);
  });
  return outA;
}

esm_InStream& vfv_ImageTrafoMappedGaborFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vfv_ImageTrafoMappedGaborFvc in(*this);
  readBlockRecord(in, inA, [](auto& creatorA, auto visitA) { mappedGaborFields(creatorA, visitA); });
  in.checkMaps(kMappedGaborRead);
  *this = in;
  return inA;
}

void vfv_ImageTrafoMappedGaborFvc::getJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA,
                                          const vfv_Gabor& gaborA, ets_FloatVec& jetA) const {
  pixelJet(infoA, imageA, gaborA, kMappedGaborGetJet, jetA);
}

void vfv_ImageTrafoMappedGaborFvc::sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                                          ets_FloatVec& vecA) const {
  getJet(cueA, imageA, gaborE, vecA);
}

float vfv_ImageTrafoMappedGaborFvc::process(const eim_Image& imageA,
                                            const egp_SpatialGraph& graphA,
                                            ets_FloatVec& vecA) const {
  egp_SpatialGraph graph;
  // workingImage also returns the transformed graph, so that mapOnto warps the reference frame
  // onto the graph in the working image's coordinates.
  const eim_ByteImage& image = workingImage(imageA, graphA, &graph, imageE, kMappedGaborProcess);
  mapOnto(graph, kMappedGaborProcess);
  gaborE.init();
  // The centre is 0 and cue positions go through the warp built by mapOnto just above.
  return assemble(image, 0.0f, &warpE, vecA, kMappedGaborProcess);
}

// ---------------------------------------------------------------------------
// vfv_ImageTrafoFixedPatchFvc

vfv_ImageTrafoFixedPatchFvc::vfv_ImageTrafoFixedPatchFvc(
    const vfv_ImageTrafoFixedPatchFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_ImageTrafoFvc(creatorA),
      vfv_PatchSampler(creatorA) {}

vfv_ImageTrafoFixedPatchFvc::vfv_ImageTrafoFixedPatchFvc(const ebs_Object& objectA) {
  *this = objectA;
}

ebs_Object& vfv_ImageTrafoFixedPatchFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfv_classIdArrG[10],
      "ebs_Object& vfv_ImageTrafoFixedPatchFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_ImageTrafoFixedPatchFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_ImageTrafoFixedPatchFvc& vfv_ImageTrafoFixedPatchFvc::operator=(
    const vfv_ImageTrafoFixedPatchFvc& creatorA) {
  if (this == &creatorA) return *this;
  copySettings(creatorA);
  localImgVecMapE = creatorA.localImgVecMapE;
  return *this;
}

const ebs_ClassId& vfv_ImageTrafoFixedPatchFvc::pid() const { return vfv_classIdArrG[10]; }

esm_OutStream& vfv_ImageTrafoFixedPatchFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Unlike the other kinds, this record has no braces and carries version 101.
  ebs_version(outA, pid(), kFixedPatchVersion, true);
  fixedPatchFields(*this, FieldWriter{outA});
  return outA;
}

esm_InStream& vfv_ImageTrafoFixedPatchFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kFixedPatchVersion, true);
  vfv_ImageTrafoFixedPatchFvc in(*this);
  if (inA.ascii()) {
    // Text input is accepted with or without braces; a closing brace is required only if an
    // opening one was taken.
    const bool braced = inA.take("{");
    fixedPatchFields(in, TextFieldReader{inA});
    if (braced) inA.check("}");
  } else {
    fixedPatchFields(in, [&](const char* keyA, auto& valueA) {
      // Records before 1.01 have no symmetrize flag.
      if (version < 101 && std::string(keyA) == "symmetrize model") return;
      ebs_readField(inA, keyA, valueA);
    });
  }
  // Besides the three vector maps, the patch kinds also check the image vec map before the
  // settings are taken over.
  checkPatchMaps(in, kFixedPatchRead);
  *this = in;
  return inA;
}

void vfv_ImageTrafoFixedPatchFvc::getData(const vfv_CueInfo& infoA, const eim_ByteImage& imageA,
                                          ets_FloatVec& vecA) const {
  patchVector(infoA, imageA, vecA, kFixedPatchGetData);
}

void vfv_ImageTrafoFixedPatchFvc::sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                                         ets_FloatVec& vecA) const {
  getData(cueA, imageA, vecA);
}

float vfv_ImageTrafoFixedPatchFvc::process(const eim_Image& imageA,
                                           const egp_SpatialGraph& graphA,
                                           ets_FloatVec& vecA) const {
  const eim_ByteImage& image = workingImage(imageA, graphA, nullptr, imageE, kFixedPatchProcess);
  // The patch kinds use no Gabor tables, so no init is needed here.
  const float center = static_cast<float>(image.width() * 0.5);
  return assemble(image, center, nullptr, vecA, kFixedPatchProcess);
}

// ---------------------------------------------------------------------------
// vfv_ImageTrafoMappedPatchFvc

vfv_ImageTrafoMappedPatchFvc::vfv_ImageTrafoMappedPatchFvc(
    const vfv_ImageTrafoMappedPatchFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_ImageTrafoFvc(creatorA), vfv_RefFrame(creatorA),
      vfv_PatchSampler(creatorA) {}

vfv_ImageTrafoMappedPatchFvc::vfv_ImageTrafoMappedPatchFvc(const ebs_Object& objectA) {
  *this = objectA;
}

ebs_Object& vfv_ImageTrafoMappedPatchFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfv_classIdArrG[12],
      "ebs_Object& vfv_ImageTrafoMappedPatchFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_ImageTrafoMappedPatchFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_ImageTrafoMappedPatchFvc& vfv_ImageTrafoMappedPatchFvc::operator=(
    const vfv_ImageTrafoMappedPatchFvc& creatorA) {
  if (this == &creatorA) return *this;
  copySettings(creatorA);
  copyRefFrame(creatorA);
  localImgVecMapE = creatorA.localImgVecMapE;
  return *this;
}

const ebs_ClassId& vfv_ImageTrafoMappedPatchFvc::pid() const { return vfv_classIdArrG[12]; }

esm_OutStream& vfv_ImageTrafoMappedPatchFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Unlike the fixed patch kind, the mapped patch kind writes the braced version-100 record.
  writeBlockRecord(*this, outA, [](auto& creatorA, auto visitA) {
    mappedPatchFields(creatorA, visitA);
  });
  return outA;
}

esm_InStream& vfv_ImageTrafoMappedPatchFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vfv_ImageTrafoMappedPatchFvc in(*this);
  readBlockRecord(in, inA, [](auto& creatorA, auto visitA) { mappedPatchFields(creatorA, visitA); });
  checkPatchMaps(in, kMappedPatchRead);
  *this = in;
  return inA;
}

void vfv_ImageTrafoMappedPatchFvc::getData(const vfv_CueInfo& infoA, const eim_ByteImage& imageA,
                                           ets_FloatVec& vecA) const {
  patchVector(infoA, imageA, vecA, kMappedPatchGetData);
}

void vfv_ImageTrafoMappedPatchFvc::sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                                          ets_FloatVec& vecA) const {
  getData(cueA, imageA, vecA);
}

float vfv_ImageTrafoMappedPatchFvc::process(const eim_Image& imageA,
                                            const egp_SpatialGraph& graphA,
                                            ets_FloatVec& vecA) const {
  egp_SpatialGraph graph;
  const eim_ByteImage& image = workingImage(imageA, graphA, &graph, imageE, kMappedPatchProcess);
  mapOnto(graph, kMappedPatchProcess);
  return assemble(image, 0.0f, &warpE, vecA, kMappedPatchProcess);
}

// ---------------------------------------------------------------------------
// vfv_ImageTrafoCueModelFvc

vfv_ImageTrafoCueModelFvc::vfv_ImageTrafoCueModelFvc(const vfv_ImageTrafoCueModelFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA) {
  *this = creatorA;
}

vfv_ImageTrafoCueModelFvc::vfv_ImageTrafoCueModelFvc(const ebs_Object& objectA) {
  *this = objectA;
}

ebs_Object& vfv_ImageTrafoCueModelFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfv_classIdArrG[14],
      "ebs_Object& vfv_ImageTrafoCueModelFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_ImageTrafoCueModelFvc& vfv_ImageTrafoCueModelFvc::operator=(
    const vfv_ImageTrafoCueModelFvc& creatorA) {
  if (this == &creatorA) return *this;
  // The wrapper holds only these two references; it shares none of the settings of the four kinds
  // above.
  imageTrafoE = creatorA.imageTrafoE;
  fvcE = creatorA.fvcE;
  return *this;
}

const ebs_ClassId& vfv_ImageTrafoCueModelFvc::pid() const { return vfv_classIdArrG[14]; }

const vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() const {
  const vfv_CueModelFvc* inner =
      fvcE.empty() ? nullptr : ebs_objectAs<vfv_CueModelFvc>(*fvcE.ptr(), vfv_cueModelFvcRow());
  if (inner == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect fvcE",
                    "const vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() const");
  }
  return *inner;
}

vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() {
  vfv_CueModelFvc* inner =
      fvcE.empty() ? nullptr : ebs_objectAs<vfv_CueModelFvc>(*fvcE.ptr(), vfv_cueModelFvcRow());
  if (inner == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect fvcE",
                    "vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc()");
  }
  return *inner;
}

esm_OutStream& vfv_ImageTrafoCueModelFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTrafoFvcVersion, true);
  ebs_beginBlock(outA);
  // The keys are padded by hand so the two values line up, instead of going through FieldWriter.
  ebs_writeField(outA, "image trafo = ", imageTrafoE);
  ebs_writeField(outA, "fvc =         ", fvcE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vfv_ImageTrafoCueModelFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTrafoFvcVersion, true);
  // A key missing from the block leaves its reference empty.
  vfv_ImageTrafoCueModelFvc in;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "image trafo", in.imageTrafoE);
      ebs_readBlockField(inA, "fvc", in.fvcE);
    });
  } else {
    // Binary records hold the two references without keys, in the order they were written.
    in.imageTrafoE.read(inA);
    in.fvcE.read(inA);
  }
  *this = in;
  return inA;
}

float vfv_ImageTrafoCueModelFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                         ets_FloatVec& vecA) const {
  const char* function =
      "float vfv_ImageTrafoCueModelFvc::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
  const vcv_FeatureVectorCreator* inner =
      fvcE.empty() ? nullptr
                   : ebs_objectAs<vcv_FeatureVectorCreator>(*fvcE.ptr(), vfr_vcvCreatorRow());
  // fvcE is checked before the trafo, so a missing inner creator is reported even when no trafo is
  // set.
  if (inner == nullptr) {
    throw ert_Error("%s\n'fvc' is empty or holds no vcv_FeatureVectorCreator", function);
  }
  // Without a trafo, the inner creator sees the original image and graph.
  if (imageTrafoE.empty()) return inner->process(imageA, graphA, vecA);
  const vde_ImageTrafo* trafo =
      ebs_objectAs<vde_ImageTrafo>(*imageTrafoE.ptr(), vfv_imageTrafoRow());
  if (trafo == nullptr) {
    throw ert_Error("%s\n'image trafo' holds class '%s', which is not a vde_ImageTrafo", function,
                    imageTrafoE.ptr()->pid().name());
  }
  eim_ByteImage image;
  egp_SpatialGraph graph;
  // The transformed image and graph go into locals, so unlike the four kinds above no member
  // buffer is overwritten.
  trafo->process(imageA, graphA, image, graph);
  return inner->process(image, graph, vecA);
}
