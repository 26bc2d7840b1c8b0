/*
 * Refines a landmark graph by scanning one cascade over a normalised work image at growing scales
 * and placing a reference graph at the vote-weighted window centre and size. process validates
 * every configured reference first, has the image trafo fill the source work image, then for each
 * scale calls setScale, which halves the source in place through downscale and resamples it with
 * createWorkImage and createIntImages. The source, scaled and integral images, the current scale
 * and the halvings count are mutable state that process resets and rebuilds on each call, so one
 * detector object serves one process call at a time.
 */
#include "vision/zendrik_legacy/vlf/SingleLocalDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphMerger.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

namespace {

const ebs_ClassId& singleDetectorRow() { return vlf_classIdArrG[0x017]; }

constexpr int32 kSingleDetectorVersion = 100;
// The prefix of every error message that process raises.
constexpr char kSingleDetectorProcess[] =
    "float vlf_SingleLocalDetector::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const )";

// The object a reference holds as a T, null when it is empty; another class
// raises errorA.
template <class T>
const T* configured(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* errorA,
                    bool requiredA) {
  const T* object = refA.empty() ? nullptr : ebs_objectAs<T>(*refA.ptr(), rowA);
  if ((object == nullptr && !refA.empty()) || (object == nullptr && requiredA)) {
    throw ert_Error(errorA, kSingleDetectorProcess);
  }
  return object;
}

// The votes of the windows at one scale.
struct ScaleVotes {
  double px = 0.0;
  double py = 0.0;
  double v = 0.0;
  int64 windows = 0;
};

}  // namespace

// A dense stage drop of -1 requests the ring only for windows where missing is at most -1.
vlf_SingleLocalDetector::vlf_SingleLocalDetector()
    : stageBaseE(0.0f),
      minScaleE(0.0f),
      maxScaleE(0.0f),
      scaleStepE(0.0f),
      strideE(0),
      denseStageDropE(-1),
      scaleE(1.0f),
      halvingsE(0) {}

// Starts from default-constructed state, so the scratch images and scale state are never copied.
vlf_SingleLocalDetector::vlf_SingleLocalDetector(const vlf_SingleLocalDetector& detectorA)
    : vlf_SingleLocalDetector() {
  *this = detectorA;
}

vlf_SingleLocalDetector::vlf_SingleLocalDetector(const ebs_Object& objectA)
    : vlf_SingleLocalDetector() {
  *this = objectA;
}

ebs_Object& vlf_SingleLocalDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_SingleLocalDetector>(
      *this, objectA, singleDetectorRow(),
      "ebs_Object& vlf_SingleLocalDetector::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vlf_SingleLocalDetector::operator=(const vde_LocalDetector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

// Copies only the configuration fields; the mutable scan state is not copied, because process
// rebuilds it.
vlf_SingleLocalDetector& vlf_SingleLocalDetector::operator=(
    const vlf_SingleLocalDetector& detectorA) {
  if (this == &detectorA) return *this;
  imageTrafoE = detectorA.imageTrafoE;
  featureE = detectorA.featureE;
  stageBaseE = detectorA.stageBaseE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  scaleStepE = detectorA.scaleStepE;
  strideE = detectorA.strideE;
  denseStageDropE = detectorA.denseStageDropE;
  refGraphE = detectorA.refGraphE;
  confMapE = detectorA.confMapE;
  graphMergerE = detectorA.graphMergerE;
  return *this;
}

bool vlf_SingleLocalDetector::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vlf_SingleLocalDetector::pid() const { return singleDetectorRow(); }

// The field order here must match the order in which read takes the fields.
esm_OutStream& vlf_SingleLocalDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSingleDetectorVersion, true);
  ebs_writeField(outA, "image trafo = ", imageTrafoE);
  ebs_writeField(outA, "feature =     ", featureE);
  ebs_writeField(outA, "stage base =  ", stageBaseE);
  ebs_writeField(outA, "min scale =   ", minScaleE);
  ebs_writeField(outA, "max scale =   ", maxScaleE);
  ebs_writeField(outA, "scale step =  ", scaleStepE);
  ebs_writeField(outA, "stride =      ", strideE);
  ebs_writeField(outA, "dense stage drop = ", denseStageDropE);
  ebs_writeField(outA, "ref graph =    ", refGraphE);
  ebs_writeField(outA, "graph merger = ", graphMergerE);
  ebs_writeField(outA, "conf map =     ", confMapE);
  return outA;
}

// Reads into a copy and assigns it at the end, so this object changes only once every field has
// been read.
esm_InStream& vlf_SingleLocalDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSingleDetectorVersion, true);
  vlf_SingleLocalDetector in(*this);
  ebs_readField(inA, "image trafo =", in.imageTrafoE);
  ebs_readField(inA, "feature =", in.featureE);
  ebs_readField(inA, "stage base =", in.stageBaseE);
  ebs_readField(inA, "min scale =", in.minScaleE);
  ebs_readField(inA, "max scale =", in.maxScaleE);
  ebs_readField(inA, "scale step =", in.scaleStepE);
  ebs_readField(inA, "stride =", in.strideE);
  // In text the key is optional and the old value stays when the key is absent; binary always
  // carries the value.
  if (!inA.ascii() || inA.take("dense stage drop =")) inA.read(in.denseStageDropE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  if (!inA.ascii() || inA.take("graph merger =")) in.graphMergerE.read(inA);
  ebs_readField(inA, "conf map =", in.confMapE);
  *this = in;
  return inA;
}

// Averages 2 x 2 blocks with rounding, e.g. 4, 8, 4, 8 gives (24 + 2) >> 2 = 6. Writing in place
// is possible because output index y*w+x never passes the block being read. An odd last column or
// row is dropped.
void vlf_SingleLocalDetector::downscale() const {
  const int32 w = sourceE.width() / 2;
  const int32 h = sourceE.height() / 2;
  const int32 stride = sourceE.width();
  uint8* pixels = sourceE.arrPtr();
  for (int32 y = 0; y < h; ++y) {
    const uint8* row = pixels + static_cast<int64>(2 * y) * stride;
    for (int32 x = 0; x < w; ++x) {
      const uint32 sum = static_cast<uint32>(row[2 * x]) + row[2 * x + 1] + row[stride + 2 * x] +
                         row[stride + 2 * x + 1];
      pixels[static_cast<int64>(y) * w + x] = static_cast<uint8>((sum + 2) >> 2);
    }
  }
  sourceE.shrink(false);
  sourceE.size(w, h);
  ++halvingsE;
}

void vlf_SingleLocalDetector::createWorkImage() const {
  const uint32 w = static_cast<uint32>(sourceE.width());
  const uint32 h = static_cast<uint32>(sourceE.height());
  // The sampling step in 16.16 fixed point, the scale left after the halvings; e.g. scale 1.5
  // gives f = 98304, scale 2.25 after one halving gives 1.125, f = 73728.
  const uint32 f = static_cast<uint32>(
      static_cast<float>(scaleE * std::ldexp(1.0f, -halvingsE)) * 65536.0f);
  auto outSize = [f](uint32 sizeA) -> uint32 {
    const uint32 span = sizeA * 65536u;
    // ceil(size / step) - 1 samples, so the right neighbour c + 1 always exists; e.g. 64 columns
    // at step 1.5 gives 43 - 1 = 42.
    return span < f ? 0u : (span + f - 1u) / f - 1u;
  };
  const uint32 outWidth = outSize(w);
  const uint32 outHeight = outSize(h);
  scaledE.size(static_cast<int32>(outWidth), static_cast<int32>(outHeight));
  lineE.size(static_cast<int32>(w), false);
  const uint8* src = sourceE.arrPtr();
  uint8* out = scaledE.arrPtr();
  int16* line = lineE.arrPtr();
  for (uint32 i = 0; i < outHeight; ++i) {
    const uint32 r = (i * f) >> 16;
    const uint32 a = (i * f) & 0xFFFFu;
    const uint8* row0 = src + static_cast<uint64>(r) * w;
    const uint8* row1 = row0 + w;
    for (uint32 j = 0; j < w; ++j) {
      // Vertical blend kept at 6 extra bits (value x 64, at most 16320), which fits int16.
      line[j] = static_cast<int16>((row0[j] * (65536u - a) + row1[j] * a) >> 10);
    }
    for (uint32 k = 0; k < outWidth; ++k) {
      const uint32 c = (k * f) >> 16;
      const uint32 b = (k * f) & 0xFFFFu;
      out[static_cast<uint64>(i) * outWidth + k] = static_cast<uint8>(
          ((65536u - b) * static_cast<uint32>(line[c]) + b * static_cast<uint32>(line[c + 1])) >>
          22);
    }
  }
}

void vlf_SingleLocalDetector::createIntImages() const {
  // Summed-area images of the scaled image, read by the windows through vlf_Patch.
  vlf_createSatImages(scaledE, integralE, squaredE);
}

bool vlf_SingleLocalDetector::setScale(float scaleA, int32, int32) const {
  while (scaleA > std::ldexp(1.0f, halvingsE + 1)) downscale();
  scaleE = scaleA;
  createWorkImage();
  createIntImages();
  return true;
}

float vlf_SingleLocalDetector::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                       egp_SpatialGraph& outGraphA) const {
  const vde_ImageTrafo* trafo = configured<vde_ImageTrafo>(
      imageTrafoE, vde_classIdArrG[0x011], "%s:\nmissing or invalid image trafo", true);
  const vlf_Feature* cascade =
      configured<vlf_Feature>(featureE, vlf_featureRow(), "%s:\nmissing or invalid feature", true);
  const ets_ScalarOperator* confMap = configured<ets_ScalarOperator>(
      confMapE, ets_classIdArrG[0x031], "%s:\ninvalid confidence map", false);
  const egp_SpatialGraph* ref = configured<egp_SpatialGraph>(
      refGraphE, vlf_graphRow(), "%s:\nmissing or invalid reference graph", true);
  const egp_GraphMerger* merger = configured<egp_GraphMerger>(
      graphMergerE, egp_classIdArrG[0x016], "%s:\ninvalid graph merger", false);
  // Without a range there is no scan, so stride and step are checked only when scanning.
  const bool scanning = maxScaleE > minScaleE;
  if (scanning && strideE < 1) {
    throw ert_Error("%s:\nstride %i is below 1", kSingleDetectorProcess, strideE);
  }
  if (scanning && !(scaleStepE > 1.0f)) {
    throw ert_Error("%s:\nscale step %g does not grow the scale", kSingleDetectorProcess,
                    static_cast<double>(scaleStepE));
  }

  egp_SpatialGraph work;
  trafo->process(imageA, inGraphA, sourceE, work);
  // All configuration checks come before this trafo call, and outGraphA is written only at the
  // end.
  if (sourceE.width() > 32767 || sourceE.height() > 32767) {
    throw ert_Error("%s:\nthe %i x %i work image is too large to scan", kSingleDetectorProcess,
                    sourceE.width(), sourceE.height());
  }
  const ets_Float2DAlt back = egp_float2DAlt(work, inGraphA, ets_RIGID);
  // The source image is new, so the scale state has to start over.
  scaleE = 1.0f;
  halvingsE = 0;

  const int32 w = cascade->patchWidth();
  const int32 h = cascade->patchHeight();
  const int32 active = cascade->activeStages();
  // Margin of half a stride; with stride 2 or more it is at least 1, which leaves room for the
  // ring of neighbours. With stride 1, e is 0 and no ring is evaluated.
  const int32 e = strideE >> 1;
  const float hw = static_cast<float>(w) * 0.5f;
  const float hh = static_cast<float>(h) * 0.5f;
  double sumX = 0.0;
  double sumY = 0.0;
  double votes = 0.0;
  double logSum = 0.0;
  int64 windows = 0;
  vlf_Opinion opinion;

  // With no range the loop runs zero times: votes stay 0, k and size become 1, and the centre is
  // the origin.
  for (float s = std::max(minScaleE, 1.0f); scanning && s < maxScaleE; s *= scaleStepE) {
    setScale(s, 0, 0);
    const int32 width = scaledE.width();
    const int32 height = scaledE.height();
    const float l = logf(s);
    vlf_Patch window(w, h, width, height, integralE.width());
    ScaleVotes scale;
    auto vote = [&] {
      opinion.reset(-1);
      cascade->evaluate(window, opinion);
      // Example: 4 active stages, reached stage 2, stage base 0.5 gives confidence x 0.25.
      const int32 missing = active - static_cast<int32>(opinion.stageE);
      const double c = static_cast<double>(opinion.confidenceE) *
                       std::pow(static_cast<double>(stageBaseE), missing);
      // Window centre in scaled pixels times s, which is the position in source work-image
      // coordinates.
      scale.px += static_cast<double>((static_cast<float>(window.x()) + hw) * s) * c;
      scale.py += static_cast<double>((static_cast<float>(window.y()) + hh) * s) * c;
      scale.v += c;
      return missing;
    };
    for (int32 y = e; y <= height - (h + e); y += strideE) {
      for (int32 x = e; x <= width - (w + e); x += strideE) {
        // Pointers and position are reset for every coarse window, so the ring's relative moves
        // never build up across windows.
        window.pointers(scaledE.arrPtr(), reinterpret_cast<const uint32*>(integralE.arrPtr()),
                        reinterpret_cast<const uint32*>(squaredE.arrPtr()));
        window.position(0, 0);
        window.move(x, y);
        const int32 missing = vote();
        if (e > 0 && missing <= denseStageDropE) {
          // Steps to the top-left neighbour, then walks once around the coarse window through all
          // 8 neighbours.
          const int32 ring[8][2] = {{-1, -1}, {1, 0}, {1, 0}, {0, 1},
                                    {0, 1},   {-1, 0}, {-1, 0}, {0, -1}};
          for (const auto& step : ring) {
            window.move(step[0], step[1]);
            vote();
          }
          // Each ring window counts toward the mean vote, e.g. 9 windows for this coarse one.
          scale.windows += 8;
        }
        scale.windows += 1;
      }
    }
    sumX += scale.px;
    sumY += scale.py;
    votes += scale.v;
    // Weighted by log s so that exp(logSum / votes) is the vote-weighted geometric mean scale.
    logSum += static_cast<double>(l) * scale.v;
    windows += scale.windows;
  }

  const float k = votes > 0.0 ? static_cast<float>(1.0 / votes) : 1.0f;
  const float size = static_cast<float>(std::exp(static_cast<double>(k) * logSum));
  const ets_Float2DVec centre(static_cast<float>(sumX * k), static_cast<float>(sumY * k));
  egp_SpatialGraph placed(*ref);
  const ebs_BitField all(vde_ALL_BITS);
  // Scales about the origin, then shifts the reference window's corner so its centre lands on the
  // mean centre; e.g. with no votes, a node at (0, 0) in a 4 x 4 window goes to (-2, -2).
  placed.scale(size, ets_Float3DVec(0, 0, 0), all);
  placed.move(ets_Float3DVec(centre.xE - hw * size, centre.yE - hh * size, 0), all);
  // Maps back from work-image coordinates to image coordinates with the rigid fit computed before
  // the scan.
  placed.transformXY(back, all);
  // Mean vote over all evaluated windows; a count of 0 is replaced by 1, so no scan gives 0.
  float result = static_cast<float>(votes / static_cast<double>(windows > 0 ? windows : 1));
  if (confMap != nullptr) result = confMap->map(result);
  // Assigned last, after the merger has read inGraphA, so outGraphA may be the same graph as
  // inGraphA.
  if (merger != nullptr) {
    outGraphA = (*merger)(inGraphA, placed);
  } else {
    outGraphA = placed;
  }
  return result;
}
