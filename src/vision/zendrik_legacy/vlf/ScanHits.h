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

// Settings and helpers that the scanning detectors share.
class egp_SpatialGraph;
class ebs_ObjectRef;
class ebs_ClassId;

// The region to scan: (0, 0, 0, 0), the whole picture, for a region of zero
// width or height; otherwise the region with its corners clamped into a
// picture of widthA x heightA. emptyA tells whether a region was given but
// clamps to an empty rectangle (it misses the picture).
ets_IntRect vlf_scanRegion(const ets_IntRect& regionA, int32 widthA, int32 heightA, bool* emptyA);

// Raises ert_Error naming functionA unless stepA is finite and above 1 (a
// smaller step never ends the scale walk).
void vlf_checkScaleStep(float stepA, const char* functionA);
// Raises ert_Error naming functionA when the reference holds an object of
// another class than rowA (or derived).
void vlf_checkRefClass(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA,
                       const char* functionA);
// The ranges of setRange and setRollRange: stored when a value moves by
// more than 0.1; true when they changed.
bool vlf_updateRange(float& minA, float& maxA, float newMinA, float newMaxA);
bool vlf_updateRollRange(float& minA, float& maxA, float startA, float rangeA);
// The sensitivity rounded to the nearest integer (ties to even) into
// valueA; true when it changed.
bool vlf_updateSensitivity(int32& valueA, float sensitivityA);
// The ref graph rotated to the detection's pose about the patch centre,
// scaled by its scale and moved onto its corner; principal matrix the pose.
void vlf_placeGraph(const egp_SpatialGraph& refA, const vde_DetInfo& infoA, int32 patchWidthA,
                    int32 patchHeightA, egp_SpatialGraph& graphA);
// Minimum cluster size for the summed sensitivity: 1 - s when at least 2,
// else 1.
inline int32 vlf_minClusterSize(int32 sensitivityA) {
  return 1 - sensitivityA >= 2 ? 1 - sensitivityA : 1;
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_SCAN_HITS_H_
