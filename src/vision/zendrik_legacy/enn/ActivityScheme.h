// enn_ActivityScheme (class id 0xD00B): five settings of the training
// patterns of a Gabor network (distances of positive and negative samples,
// the pattern type, the number of positions and the border distance). The
// library stores them and interprets none.
//
// Record after the class header: text "enn_ActivityScheme version = 1.00",
// then one "key = value" line per field; binary int32 100 and the values.
#ifndef VISION_ZENDRIK_LEGACY_ENN_ACTIVITY_SCHEME_H_
#define VISION_ZENDRIK_LEGACY_ENN_ACTIVITY_SCHEME_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class enn_ActivityScheme : public ebs_Object {
 public:
  // All fields 0.
  enn_ActivityScheme() { rawInit(); }
  enn_ActivityScheme(const enn_ActivityScheme& schemeA);
  explicit enn_ActivityScheme(const ebs_Object& objectA);
  ~enn_ActivityScheme() override {}

  void rawInit();
  virtual enn_ActivityScheme& operator=(const enn_ActivityScheme& schemeA);
  // Accepts enn_ActivityScheme and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // An enn_ActivityScheme (or derived) with all five fields equal (floats
  // compared exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  float posDistance() const { return posDistanceE; }
  float negDistance() const { return negDistanceE; }
  int32 patternType() const { return patternTypeE; }
  int32 positions() const { return positionsE; }
  float borderDistance() const { return borderDistanceE; }
  void posDistance(float valueA) { posDistanceE = valueA; }
  void negDistance(float valueA) { negDistanceE = valueA; }
  void patternType(int32 valueA) { patternTypeE = valueA; }
  void positions(int32 valueA) { positionsE = valueA; }
  void borderDistance(float valueA) { borderDistanceE = valueA; }

 private:
  float posDistanceE;
  float negDistanceE;
  int32 patternTypeE;
  int32 positionsE;
  float borderDistanceE;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_ACTIVITY_SCHEME_H_
