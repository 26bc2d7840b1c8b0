// vlf_Specs (class id 0x42500C): the head pose a cascade feature was
// trained for (tilt, pan and roll in degrees, roll kept in [-180, 180]), the
// deviations it tolerates, and the scale reference of the face graph that
// goes with it.
//
// Record (version 1.01, number only): text "tilt =      ", "pan =       ",
// "roll =      ", "tilt dev =  ", "pan dev =   ", "roll dev =  ",
// "trans dev = ", "scale dev = " (floats), then "ref distance = " and the
// vde_RefDistance record; binary the eight floats and the reference's
// record. Version 1.00 ends after "scale dev" (the reference keeps its
// default).
#ifndef VISION_ZENDRIK_LEGACY_VLF_SPECS_H_
#define VISION_ZENDRIK_LEGACY_VLF_SPECS_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"

// The pose part that the gray and the colour specs share: the three angles,
// their tolerated deviations, the tolerated translation and scale deviation,
// and the roll and mirror operations on them.
class vlf_Pose {
 public:
  explicit vlf_Pose(float scaleDevA)
      : tiltE(0.0f),
        panE(0.0f),
        rollE(0.0f),
        tiltDevE(0.0f),
        panDevE(0.0f),
        rollDevE(0.0f),
        transDevE(0.0f),
        scaleDevE(scaleDevA) {}

  // Length of the intersection of [roll, roll + range] (roll normalised)
  // with the feature's interval [roll - roll dev, roll + roll dev] (its start
  // normalised), compared as plain numbers; negative when they are disjoint.
  float rollOverlap(float rollA, float rangeA) const;
  // Whether each angle lies within its deviation plus the tolerance of the
  // feature's angle (plain differences).
  bool inside(float tiltA, float panA, float rollA, float toleranceA) const;
  // Adds the angle to roll and normalises it.
  void rotate(float angleA);
  // The pose of the left-right mirror image: pan and roll negated.
  void mirrorX();
  // The pose of the upside-down image: pan negated, roll = +-180 - roll.
  void mirrorY();

  // The eight fields as "tilt =      " to "scale dev = " lines (text) or
  // eight floats (binary).
  void writePose(esm_OutStream& outA) const;
  void readPose(esm_InStream& inA);

  float tiltE;
  float panE;
  float rollE;
  float tiltDevE;
  float panDevE;
  float rollDevE;
  float transDevE;
  float scaleDevE;
};

class vlf_Specs : public ebs_Object, public vlf_Pose {
 public:
  vlf_Specs() : vlf_Pose(-1.0f) {}
  vlf_Specs(const vlf_Specs& specsA);
  explicit vlf_Specs(const ebs_Object& objectA);
  ~vlf_Specs() override {}

  // Accepts vlf_Specs and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Specs; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vlf_Specs& operator=(const vlf_Specs& specsA);

  // 0 mirrors left-right, 90 upside-down; other angles raise ert_Error.
  void mirror(float angleA);

  vde_RefDistance refDistanceE;
};

// An angle in degrees brought into [-180, 180] by whole turns.
float vlf_normalizedAngle(float angleA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_SPECS_H_
