/*
 * Prepares a sparse cue image from an image and Gabor parameters, then convolves jets on demand at
 * single points. init builds a 4-level pyramid and a spatial transform, reusing either object only
 * when no copy also holds it. Every cue overload ends in one of two spcTrafo().cue calls, and both
 * go through pyramid(), so any request before init or after free raises ert_Error. extractCues
 * fills one of three collection classes jet by jet, in cluster order. egc_APhSpcTrf holds only
 * Gabor parameters, compares and records them, and its transform hands them to init on an
 * egc_APhSpcCueImg.
 */
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/CompactCueArr.h"
#include "vision/zendrik_legacy/egc/CueImgCommon.h"

namespace {

// Set on the pyramid before the image is assigned; init creates the transform for the last level
// index, 4 - 1 = 3.
constexpr int32 kPyramidDepth = 4;

// The object of ptrA when no one else holds it, else null.
template <class T>
T* unsharedAs(const ebs_ObjectPtr& ptrA, const ebs_ClassId& rowA) {
  // A count above 1 means a copy made by operator= shares the object, so null makes init build a
  // fresh one and the copy keeps its data.
  if (ptrA.null() || ptrA->refCounter() > 1) return nullptr;
  // A wrong class also yields null here, which init handles like an absent object.
  return ebs_objectAs<T>(*ptrA, rowA);
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_APhSpcCueImg

egc_APhSpcCueImg::egc_APhSpcCueImg(const egc_APhSpcCueImg& imageA) : egc_APhSpcCueImg() {
  *this = imageA;
}

egc_APhSpcCueImg::egc_APhSpcCueImg(const ebs_Object& objectA) : egc_APhSpcCueImg() {
  *this = objectA;
}

// ebs_assignAs accepts only this class id or derived ones; anything else raises, e.g. assigning an
// egc_APhCue reports "cannot convert class".
ebs_Object& egc_APhSpcCueImg::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhSpcCueImgRow(),
                      "ebs_Object& egc_APhSpcCueImg::operator=( const ebs_Object& objectA ) ");
}

evc_CueImage& egc_APhSpcCueImg::operator=(const evc_CueImage& imageA) {
  operator=(static_cast<const ebs_Object&>(imageA));
  return *this;
}

// Shares rather than copies: both images end up holding the same counted pyramid and kernels,
// which is what lets init later see the share through refCounter().
egc_APhSpcCueImg& egc_APhSpcCueImg::operator=(const egc_APhSpcCueImg& imageA) {
  if (this == &imageA) return *this;
  widthE = imageA.widthE;
  heightE = imageA.heightE;
  pyramidE.objectPtr(imageA.pyramidE.objectPtr());
  spcTrafoE = imageA.spcTrafoE;
  gaborParamE = imageA.gaborParamE;
  return *this;
}

const ebs_ClassId& egc_APhSpcCueImg::pid() const { return aPhSpcCueImgRow(); }

// gaborParamE is kept; with both pointers emptied, pyramid() throws on every later cue request.
void egc_APhSpcCueImg::free() {
  pyramidE.free();
  spcTrafoE.free();
  widthE = 0;
  heightE = 0;
}

bool egc_APhSpcCueImg::cue(const ebs_ClassId& classIdA) const { return classIdA.is(aPhCueRow()); }

const ebs_ClassId& egc_APhSpcCueImg::cueCollectionPid() const { return aPhHomCueArrRow(); }

void egc_APhSpcCueImg::init(const eim_Image& imageA, const egc_GaborParam& paramA) {
  // A pyramid or kernels shared with a copy are left to it.
  eim_PyramidalImage* pyramid =
      unsharedAs<eim_PyramidalImage>(pyramidE.objectPtr(), eim_PyramidalImage().pid());
  // Reached on the first init, or when a copy still holds the old pyramid; pyramidE now holds the
  // new object, so the raw pointer stays valid.
  if (pyramid == nullptr) {
    ebs_ObjectPtr created;
    created.adopt(new eim_PyramidalImage());
    pyramidE.objectPtr(created);
    pyramid = static_cast<eim_PyramidalImage*>(created.ptr());
  }
  // Same rule for the kernels: an unshared transform is rebuilt in place, a shared one is
  // replaced.
  egc_SpcTrafo* trafo = unsharedAs<egc_SpcTrafo>(spcTrafoE, spcTrafoRow());
  if (trafo == nullptr) {
    spcTrafoE.adopt(new egc_SpcTrafo());
    trafo = static_cast<egc_SpcTrafo*>(spcTrafoE.ptr());
  }
  // Zeroed first, so if a step below throws, width() and height() read 0 x 0 rather than the old
  // size.
  widthE = 0;
  heightE = 0;
  pyramid->depth(kPyramidDepth);
  *pyramid = imageA;
  gaborParamE = paramA;
  // The kernels are sized from the base width, e.g. a 64 x 64 image gives create(paramA, 64, 3)
  // and a size of 64 x 64.
  trafo->create(paramA, pyramid->width(), pyramid->depth() - 1);
  widthE = pyramid->width();
  heightE = pyramid->height();
}

const eim_PyramidalImage& egc_APhSpcCueImg::pyramid() const {
  // Both pointers must be set; a default-built or freed image has neither. The message names cue()
  // because this check guards every cue request.
  if (pyramidE.empty() || spcTrafoE.null()) {
    throw ert_Error("const egc_APhCue& egc_APhSpcCueImg::cue(): the cue image is not initialized");
  }
  return static_cast<const eim_PyramidalImage&>(*pyramidE.ptr());
}

egc_SpcTrafo& egc_APhSpcCueImg::spcTrafo() const {
  // Called only for its check; the result is discarded.
  pyramid();
  // The transform is handed out mutable from a const method so callers can size its per-slot
  // cache.
  return static_cast<egc_SpcTrafo&>(*spcTrafoE);
}

const evc_Cue& egc_APhSpcCueImg::cue(float xA, float yA) const { return cue(xA, yA, -1); }

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA, int32 slotA) const {
  // The normalised path over all kernels.
  return spcTrafo().cue(xA, yA, pyramid(), slotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& posA) const {
  return cue(posA.xE, posA.yE, -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& posA, int32 slotA) const {
  return cue(posA.xE, posA.yE, slotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA, int32 firstA, int32 countA) const {
  return cue(xA, yA, firstA, countA, -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(float xA, float yA, int32 firstA, int32 countA,
                                        int32 slotA) const {
  // The range path: only kernels firstA .. firstA + countA - 1 are convolved, e.g. (4, 4) gives
  // kernels 4 .. 7, and the jet is not normalised.
  return spcTrafo().cue(xA, yA, pyramid(), firstA, countA, slotA);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& posA, int32 firstA,
                                        int32 countA) const {
  return cue(posA.xE, posA.yE, firstA, countA, -1);
}

const egc_APhCue& egc_APhSpcCueImg::cue(const ets_Float2DVec& posA, int32 firstA, int32 countA,
                                        int32 slotA) const {
  return cue(posA.xE, posA.yE, firstA, countA, slotA);
}

evc_CueCollection& egc_APhSpcCueImg::extractCues(const ege_Cluster2D& clusterA,
                                                 evc_CueCollection& collectionA) const {
  // n = 0 leaves a collection initialised to no jets.
  const int32 n = clusterA.size();
  // The collection's class decides the storage; each branch first calls init(n, gaborParamE),
  // which replaces the old contents, then fills slot i from cluster point i.
  if (auto* arr = ebs_objectAs<egc_APhHomCueArr>(collectionA, aPhHomCueArrRow())) {
    arr->init(n, gaborParamE);
    // On an image that is not initialised, the first cue call throws after init has already
    // resized the collection.
    for (int32 i = 0; i < n; ++i) arr->cue(i, cue(clusterA[i]));
  } else if (auto* compact =
                 ebs_objectAs<egc_APhCompactCueArr>(collectionA, aPhCompactCueArrRow())) {
    compact->init(n, gaborParamE);
    for (int32 i = 0; i < n; ++i) compact->cue(i, cue(clusterA[i]));
  } else if (auto* abs = ebs_objectAs<egc_AbsHomCueArr>(collectionA, absHomCueArrRow())) {
    abs->init(n, gaborParamE);
    // egc_AbsCue built from the jet keeps only its magnitudes.
    for (int32 i = 0; i < n; ++i) abs->cue(i, egc_AbsCue(cue(clusterA[i])));
  } else {
    // Thrown before the collection is touched, so a refused collection keeps its size.
    throw ert_Error(
        "evc_CueCollection& extractCues( const ege_Cluster2D& clusterA, evc_CueCollection& "
        "outCueCollectionA ) const: cannot store cues in '%s'",
        collectionA.pid().name());
  }
  return collectionA;
}

esm_OutStream& egc_APhSpcCueImg::write(esm_OutStream& outA) const {
  // Only the class header and version are written; pyramid, kernels, size and parameters are not
  // recorded.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), egc_CUE_IMG_VERSION, false);
  return outA;
}

esm_InStream& egc_APhSpcCueImg::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Checks the version only; nothing is restored, so a read cue image is not prepared.
  ebs_version(inA, pid(), egc_CUE_IMG_VERSION, false);
  return inA;
}

// ---------------------------------------------------------------------------
// egc_APhSpcTrf

egc_APhSpcTrf::egc_APhSpcTrf(const egc_APhSpcTrf& trafoA) : egc_APhSpcTrf() { *this = trafoA; }

egc_APhSpcTrf::egc_APhSpcTrf(const ebs_Object& objectA) : egc_APhSpcTrf() { *this = objectA; }

ebs_Object& egc_APhSpcTrf::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, aPhSpcTrfRow(),
                      "ebs_Object& egc_APhSpcTrf::operator=( const ebs_Object& objectA ) ");
}

evc_Trafo& egc_APhSpcTrf::operator=(const evc_Trafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

egc_APhSpcTrf& egc_APhSpcTrf::operator=(const egc_APhSpcTrf& trafoA) {
  // The parameters are the transform's only state.
  if (this != &trafoA) gaborParamE = trafoA.gaborParamE;
  return *this;
}

bool egc_APhSpcTrf::operator==(const ebs_Object& objectA) const {
  // Rejects other classes before the parameter comparison.
  const auto* trafo = ebs_objectAs<evc_Trafo>(objectA, aPhSpcTrfRow());
  return trafo != nullptr && *this == *trafo;
}

bool egc_APhSpcTrf::operator==(const evc_Trafo& trafoA) const {
  const auto* other = ebs_objectAs<egc_APhSpcTrf>(trafoA, aPhSpcTrfRow());
  return other != nullptr && gaborParamE == other->gaborParamE;
}

const ebs_ClassId& egc_APhSpcTrf::pid() const { return aPhSpcTrfRow(); }

const ebs_ClassId& egc_APhSpcTrf::cueImagePid() const { return aPhSpcCueImgRow(); }

esm_OutStream& egc_APhSpcTrf::write(esm_OutStream& outA) const {
  // egc_writeTrafo writes the header, "egc_APhSpcTrf version = 1.00" and "gabor param = " with the
  // parameters.
  egc_writeTrafo(outA, *this, gaborParamE);
  return outA;
}

esm_InStream& egc_APhSpcTrf::read(esm_InStream& inA) {
  // The parameters read replace the current ones.
  gaborParamE = egc_readTrafo(inA, *this);
  return inA;
}

void egc_APhSpcTrf::transform(const eim_Image& imageA, evc_CueImage& outA) const {
  // Checked before anything else, so a wrong output is left untouched.
  auto* out = ebs_objectAs<egc_APhSpcCueImg>(outA, aPhSpcCueImgRow());
  if (out == nullptr) {
    throw ert_Error(
        "evc_CueImage& egc_APhSpcTrf::transform( const eim_Image&, evc_CueImage& "
        "outCueImageA ) const: outCueImageA '%s' must be '%s'",
        outA.pid().name(), aPhSpcCueImgRow().name());
  }
  // No jet is computed here; jets come later from the cue calls.
  out->init(imageA, gaborParamE);
}
