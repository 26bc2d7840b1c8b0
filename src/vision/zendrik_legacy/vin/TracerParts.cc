/*
 * Binds tracers to their networks, cuts the image patch around a way point, turns bytes into
 * network values, checks output indices, and updates a way point's activity, status and
 * confidence. A vin_NetBinding keeps one pointer, netE. update sets it to a held network, while a
 * named network is bound only by registerShared and dropped by clearShared. vin_cutPatch picks one
 * of three sampling paths: a direct copy, a resampled section, or a warp. vin_patchToMap and
 * vin_clampedTile then give the network's input values.
 */
#include "vision/zendrik_legacy/vin/TracerParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vlf/TiledDetector.h"

// ---------------------------------------------------------------------------
// vin_NetBinding

bool vin_NetBinding::accepts(const ebs_Object& objectA) const {
  // A null row accepts an object of any class.
  return rowE == nullptr || objectA.pid().is(*rowE);
}

void vin_NetBinding::update(const ebs_ObjectRef& refA) {
  const ebs_Object* object = refA.ptr();
  // A name (ebs_StringObj) or an object of the wrong class leaves netE null, so a later evaluation
  // reports the network as missing until registerShared binds it.
  netE = object != nullptr && dynamic_cast<const ebs_StringObj*>(object) == nullptr &&
                 accepts(*object)
             ? object
             : nullptr;
}

const ebs_Object* vin_NetBinding::sharedNet(const ebs_ObjectRef& refA,
                                            const ebs_Object& sharedA) {
  const ebs_StringObj* name = dynamic_cast<const ebs_StringObj*>(refA.ptr());
  const ebs_ObjectSSet* set = dynamic_cast<const ebs_ObjectSSet*>(&sharedA);
  if (name == nullptr || set == nullptr) return nullptr;
  // A name the set does not hold gives null here, before objectRef is asked for it.
  const int32 index = set->index(name->value());
  if (index < 0) return nullptr;
  return set->objectRef(name->value()).ptr();
}

void vin_NetBinding::registerShared(const ebs_ObjectRef& refA, const ebs_Object& sharedA) {
  const ebs_Object* net = sharedNet(refA, sharedA);
  // A shared object of the wrong class leaves the earlier binding in place.
  if (net != nullptr && accepts(*net)) netE = net;
}

void vin_NetBinding::clearShared(const ebs_ObjectRef& refA, const ebs_Object& sharedA) {
  const ebs_Object* net = sharedNet(refA, sharedA);
  // The binding is dropped only when it points at this set's object, so clearing a different set
  // that holds the same name keeps it.
  if (net != nullptr && net == netE) netE = nullptr;
}

// ---------------------------------------------------------------------------
// Patches

namespace {

// (a11 x + tx) + a12 y maps image to patch coordinates: M rotates by -rollA
// degrees and scales by scaleA; t puts (px, py) on the patch centre.
ets_Float2DAlt patchAlt(const vlf_WayPoint& wayPointA, double scaleA, double rollA, int32 wA,
                        int32 hA) {
  // Negative roll in radians. For roll 90 the matrix is (0, s; -s, 0) for scale s.
  const double a = -rollA * M_PI / 180.0;
  const float m11 = static_cast<float>(std::cos(a) * scaleA);
  const float m12 = static_cast<float>(-std::sin(a) * scaleA);
  const float m21 = static_cast<float>(std::sin(a) * scaleA);
  const float m22 = static_cast<float>(std::cos(a) * scaleA);
  const float px = wayPointA.posE.xE;
  const float py = wayPointA.posE.yE;
  const float cx = static_cast<float>(wA * 0.5);
  const float cy = static_cast<float>(hA * 0.5);
  ets_Float2DAlt alt;
  alt.matE = ets_Float2DMat(m11, m12, m21, m22);
  // Chosen so that M·(px, py) + t = (cx, cy). For scale 1, roll 0, w = h = 4 and position (10,
  // 10), t = (-8, -8), and the way point maps to (2, 2).
  alt.vecE = ets_Float2DVec(cx - (m11 * px + m12 * py), cy - (m21 * px + m22 * py));
  return alt;
}

}  // namespace

void vin_cutPatch(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                  const vin_PatchCut& cutA, eim_ByteImage& patchA) {
  const int32 w = cutA.wE;
  const int32 h = cutA.hE;
  const int32 fw = cutA.fwE;
  const int32 fh = cutA.fhE;
  const bool resampled = fw != w || fh != h;
  // The rounded top-left of the sampled area. For x = 1 and fw = 4 this gives x0 = -1, so the
  // patch is not inside the image.
  const int32 x0 = static_cast<int32>(std::nearbyint(wayPointA.posE.xE - fw / 2.0));
  const int32 y0 = static_cast<int32>(std::nearbyint(wayPointA.posE.yE - fh / 2.0));
  // The sum is taken in int64 so that x0 + w cannot overflow.
  const bool inside = x0 >= 0 && y0 >= 0 && static_cast<int64>(x0) + w <= imageA.width() &&
                      static_cast<int64>(y0) + h <= imageA.height();
  if (!resampled && !cutA.warpInputE && inside) {
    patchA.size(w, h);
    for (int32 y = 0; y < h; ++y) {
      const uint8* row = imageA.pixels() + static_cast<int64>(y0 + y) * imageA.width() + x0;
      std::copy(row, row + w, patchA.pixels() + static_cast<int64>(y) * w);
    }
    return;
  }
  if (!cutA.warpInputE && resampled) {
    // The sampled area with edge replication beyond the image, scaled to the
    // patch size; the scaled image is cut (again with edge replication) to
    // exactly w x h.
    eim_ByteImage section;
    section.copy(imageA, ets_IntRect(x0, y0, x0 + fw, y0 + fh));
    eim_ByteImage scaled;
    // The factor fw / w, for example 8 / 4 = 2. Rounding in the scaler can give a size other than
    // w x h, which the else branch cuts to size.
    vlf_TiledDetector::scale(section, static_cast<double>(fw) / w, scaled);
    if (scaled.width() == w && scaled.height() == h) {
      patchA = scaled;
    } else {
      patchA.copy(scaled, ets_IntRect(0, 0, w, h));
    }
    return;
  }
  // This path is reached with warpInputE, or for an unresampled patch that crosses the image edge
  // (scale 1, roll 0). With w = fw and lScale 1 the scale is 0.1.
  const double scale =
      cutA.warpInputE ? static_cast<double>(w) / fw * std::pow(10.0, -wayPointA.lScaleE) : 1.0;
  const double roll = cutA.warpInputE ? wayPointA.rollE : 0.0;
  eim_filterWarp(patchA, imageA, patchAlt(wayPointA, scale, roll, w, h), w, h, 2.0f, true,
                 cutA.coordAdjustE);
}

void vin_patchToMap(const eim_ByteImage& patchA, vin_Image& mapA) {
  mapA.size(patchA.width(), patchA.height());
  std::transform(patchA.pixels(), patchA.pixels() + patchA.size(), mapA.pixels(),
                 [](uint8 bA) { return static_cast<float>(static_cast<int32>(bA) - 128) * 0.0078f; });
}

void vin_patchToMap(const eim_ByteImage& patchA, vin_Int8Image& mapA) {
  mapA.size(patchA.width(), patchA.height());
  // Values are b - 128 at 2^-7, so byte 255 stands for 127/128 ≈ 0.992.
  mapA.expE = -7;
  std::transform(patchA.pixels(), patchA.pixels() + patchA.size(), mapA.pixels(),
                 [](uint8 bA) { return static_cast<int8>(static_cast<int32>(bA) - 128); });
}

void vin_clampedTile(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                     vin_Int8Image& mapA) {
  mapA.size(wA, hA);
  mapA.expE = -7;
  const int32 imageW = imageA.width();
  const int32 imageH = imageA.height();
  // An empty image gives an all-zero map that still has size wA x hA.
  if (imageW <= 0 || imageH <= 0) {
    mapA.init(0, -7);
    return;
  }
  for (int32 j = 0; j < hA; ++j) {
    // Clamping is done in int64, so yA = -3 gives row 0 and a large yA + j cannot overflow.
    const int64 y = std::clamp<int64>(static_cast<int64>(yA) + j, 0, imageH - 1);
    const uint8* row = imageA.pixels() + y * imageW;
    int8* out = mapA.pixels() + static_cast<int64>(j) * wA;
    for (int32 i = 0; i < wA; ++i) {
      const int64 x = std::clamp<int64>(static_cast<int64>(xA) + i, 0, imageW - 1);
      out[i] = static_cast<int8>(static_cast<int32>(row[x]) - 128);
    }
  }
}

void vin_mapToVec(const vin_Image& mapA, ets_FloatVec& vecA) { mapA.copyToVec(vecA); }

void vin_mapToVec(const vin_Int8Image& mapA, ets_FloatVec& vecA) { mapA.copyToVec(vecA); }

// ---------------------------------------------------------------------------
// Indices and the activity step

void vin_checkIndex(int32 indexA, const char* keyA, const char* functionA) {
  // -1 is allowed and marks an unused index.
  if (indexA < -1) throw ert_Error("%s:\n%s %i is invalid", functionA, keyA, indexA);
}

void vin_checkIndices(const int32* indicesA, int32 countA, const ets_FloatVec& vecA,
                      const char* functionA) {
  for (int32 k = 0; k < countA; ++k) {
    // Only the upper bound is tested here; vin_checkIndex covers the lower bound.
    if (indicesA[k] >= vecA.size()) {
      throw ert_Error("%s:\noutput index %i out of range (%i elements)", functionA, indicesA[k],
                      vecA.size());
    }
  }
}

void vin_activityStep(vlf_WayPoint& wayPointA, float valueA, float rejThrA) {
  wayPointA.activityE += valueA;
  // d is the margin over the threshold. With activity 0, value 0.5 and rej thr -10, d = 10.5, so
  // status is 0 and confidence grows by 11.5. With d = -1, status is -1 and confidence grows by
  // 0.5. d = 0 counts as rejected and adds 1.
  const float d = wayPointA.activityE - rejThrA;
  wayPointA.statusE = d > 0.0f ? 0 : -1;
  const double dd = d;
  wayPointA.confidenceE += static_cast<float>(d > 0.0f ? 1.0 + dd : 1.0 / (1.0 - dd));
}

// ---------------------------------------------------------------------------
// Vec maps

const ets_VectorMap* vin_vecMapOf(const ebs_ObjectRef& refA) {
  // Null both for an empty reference and for an object that is no ets_VectorMap.
  return dynamic_cast<const ets_VectorMap*>(refA.ptr());
}

void vin_checkVecMap(const ebs_ObjectRef& refA, const char* functionA) {
  // An empty reference passes, since a tracer need not hold a map.
  if (!refA.empty() && vin_vecMapOf(refA) == nullptr) {
    throw ert_Error("%s:\nvec map (%s) is no vector map", functionA, refA.ptr()->pid().name());
  }
}

const ets_FloatVec& vin_applyVecMap(const ebs_ObjectRef& refA, const ets_FloatVec& vecA,
                                    vlf_WayPointScratch& scratchA) {
  const ets_VectorMap* map = vin_vecMapOf(refA);
  if (map == nullptr) return vecA;
  // The mapped vector has vecA's class and lives in the scratch stack, so the returned reference
  // lasts as long as that entry.
  ets_FloatVec& mapped = dynamic_cast<ets_FloatVec&>(scratchA.push(vecA.pid()));
  map->map(vecA, mapped);
  return mapped;
}

void vin_copyHeld(const ebs_ObjectRef& refA, ebs_Object& targetA, const char* whatA,
                  const char* formA, const ebs_Object& tracerA) {
  if (refA.empty()) {
    char signature[256];
    // The signature is cut at 255 characters.
    std::snprintf(signature, sizeof(signature), formA, tracerA.pid().name());
    throw ert_Error("%s:\nno %s specified", signature, whatA);
  }
  // The copy goes through the target's assignment.
  targetA = *refA.ptr();
}
