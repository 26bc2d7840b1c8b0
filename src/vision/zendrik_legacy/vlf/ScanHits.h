// What the scanning cascade detectors (gray and colour) share: the hit list
// of one scan with its best candidate, the averaging of a hit cluster into
// one detection, the activity transformation and the blind-region tests.
//
// A hit is one accepted window: upper-left corner and scale in input pixels,
// the channel's pose, the window's confidence as activity, the channel as
// gdx. The best candidate is the highest-confidence window of the scan,
// accepted or not; it is what a scan without detections reports. The scan
// stops at the hit limit (checked by the detector between sections or
// scales); the hit list itself stops growing at its cap, so that a permissive
// model cannot exhaust memory. Negative values mean no limit.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SCAN_HITS_H_
#define VISION_ZENDRIK_LEGACY_VLF_SCAN_HITS_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

class vlf_ScanHits {
 public:
  vlf_ScanHits() : limitE(-1), capE(-1) { start(-1, -1); }

  // Empties the hit list, resets the best candidate to a fresh record with
  // the lowest activity and sets the limit and the cap.
  void start(int32 limitA, int32 capA);
  // One evaluated window: rejected windows (status -1) only compete for the
  // best candidate; accepted ones are appended below the cap.
  void feed(const ets_Float3DVec& ulsA, const vlf_OpinionValues& opinionA, const vlf_Pose& poseA,
            int32 channelA, int32 hitA);
  // Whether the limit is reached.
  bool full() const { return limitE >= 0 && hitsE.size() >= limitE; }

  const vde_DetInfoArr& hits() const { return hitsE; }
  const vde_DetInfo& best() const { return bestE; }

 private:
  vde_DetInfoArr hitsE;
  vde_DetInfo bestE;
  int32 limitE;
  int32 capE;
};

// The outlier limits of cluster averaging.
struct vlf_OutlierDevs {
  float rollE;
  float logScaleE;
  float centerE;
};

// One cluster (hitsA[indicesA[offsetA]] .. hitsA[indicesA[offsetA + countA -
// 1]]) averaged around its highest-activity member: members farther than the
// limits from it are skipped; position, log scale and angles are weighted by
// activity, roll by wrapped differences; activity is the plain sum, gdx the
// most frequent channel. A range beyond the indices raises ert_Error naming
// functionA.
vde_DetInfo vlf_weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA,
                                int32 offsetA, int32 countA, float patchWidthA,
                                float patchHeightA, const vlf_OutlierDevs& devsA,
                                const char* functionA);

// A cluster's summed confidence as a detection activity: tanh(0.00005 t).
float vlf_detectionActivity(float sumA);

// Brings an angle into [-180, 180].
float vlf_wrapRoll(float angleA);

// The blind rectangles of one scan in work coordinates and the blind
// intervals of the current row.
class vlf_BlindRows {
 public:
  void clear() { rectsE.clear(); }
  void add(const ets_IntRect& rectA) { rectsE.push_back(rectA); }
  int32 size() const { return static_cast<int32>(rectsE.size()); }
  const ets_IntRect& rect(int32 indexA) const { return rectsE[indexA]; }
  // True, with the row's intervals replaced, when some rectangle covers row
  // yA; otherwise false and the intervals stay.
  bool row(int32 yA);
  // Whether xA lies in one of the row's intervals.
  bool position(int32 xA) const;

 private:
  std::vector<ets_IntRect> rectsE;
  std::vector<ets_Int2DVec> intervalsE;  // [x, y) pairs
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SCAN_HITS_H_
