/*
 * Checks, evaluates and streams the anchor lists of the angle maps. checkAnchors guards both ways
 * in: the constructor and readAnchors call it before they store anything. map can therefore rely
 * on arrays of equal length, with src values that strictly ascend and are never 90. writeAnchors
 * and readAnchors handle the versioned record that follows the class header the map objects write
 * first.
 */
#include "vision/zendrik_legacy/vlf/AngleMap.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

constexpr int32 kAngleMapVersion = 100;

}  // namespace

const ebs_ClassId& vlf_AngleMapTypes::row() { return vlf_classIdArrG[14]; }

vlf_AngleAnchors::vlf_AngleAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA,
                                   const char* functionA) {
  checkAnchors(srcArrA, dstArrA, functionA);
  srcArrE = srcArrA;
  dstArrE = dstArrA;
}

void vlf_AngleAnchors::checkAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA,
                                    const char* functionA) {
  if (srcArrA.size() != dstArrA.size()) {
    throw ert_Error("%s:\n%i src anchors but %i dst anchors", functionA, srcArrA.size(),
                    dstArrA.size());
  }
  for (int32 k = 0; k < srcArrA.size(); ++k) {
    const float src = srcArrA[k];
    // The negated comparison also refuses a repeated value and any value that follows a NaN; isnan
    // catches a NaN at index 0.
    if (std::isnan(src) || (k > 0 && !(src > srcArrA[k - 1]))) {
      throw ert_Error("%s:\nsrc anchor %i (%g) does not ascend", functionA, k,
                      static_cast<double>(src));
    }
    if (src == 90.0f) throw ert_Error("%s:\nsrc anchor %i is 90", functionA, k);
  }
}

float vlf_AngleAnchors::map(float angleA) const {
  const int32 n = srcArrE.size();
  if (n == 0) return angleA;
  const float c = std::fabs(angleA);
  int32 k = 0;
  while (k < n && !(c < srcArrE[k])) ++k;
  // k is the first anchor above |angle|, or n when there is none. The segment then runs from the
  // previous anchor, or (0, 0), to that anchor, or (90, 90). Example: src {30}, dst {45} and angle
  // -60 give k = 1 and segment (30, 45)-(90, 90), so t = 0.5, m = 67.5 and the result is -67.5.
  const float x0 = k == 0 ? 0.0f : srcArrE[k - 1];
  const float y0 = k == 0 ? 0.0f : dstArrE[k - 1];
  const float x1 = k == n ? 90.0f : srcArrE[k];
  const float y1 = k == n ? 90.0f : dstArrE[k];
  const float t = (c - x0) / (x1 - x0);
  const float m = static_cast<float>((1.0 - static_cast<double>(t)) * static_cast<double>(y0) +
                                     static_cast<double>(y1 * t));
  return angleA > 0.0f ? m : -m;
}

void vlf_AngleAnchors::writeAnchors(esm_OutStream& outA, const ebs_ClassId& classIdA) const {
  ebs_version(outA, classIdA, kAngleMapVersion, true);
  ebs_writeField(outA, "src arr = ", srcArrE);
  ebs_writeField(outA, "dst arr = ", dstArrE);
}

void vlf_AngleAnchors::readAnchors(esm_InStream& inA, const ebs_ClassId& classIdA,
                                   const char* functionA) {
  ebs_version(inA, classIdA, kAngleMapVersion, true);
  ebs_FloatArr src;
  ebs_FloatArr dst;
  // The anchor-list form is tried only on text streams; otherwise, or when its key is absent, the
  // two array fields are read.
  if (inA.ascii() && inA.take("anchor list:")) {
    while (!inA.take("end_of_list")) {
      float from = 0.0f;
      float to = 0.0f;
      inA.read(from);
      inA.check("->");
      inA.read(to);
      src.add(from);
      dst.add(to);
    }
  } else {
    ebs_readField(inA, "src arr =", src);
    ebs_readField(inA, "dst arr =", dst);
  }
  checkAnchors(src, dst, functionA);
  srcArrE = src;
  dstArrE = dst;
}
