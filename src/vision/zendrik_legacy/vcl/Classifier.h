// Face-attribute classifiers as the rest of the legacy library sees them.
//
// A classifier looks at one face, given as an image and the face's landmark
// graph:
// - vcl_BinClassifier (class 0x42A001) answers one confidence for one
//   attribute (for instance whether an eye is closed) and names the tag under
//   which a module stores it ("" for none);
// - vcl_MultiClassifier (class 0x42A003) answers one score per class, the
//   best class and its score, and the confidence of that decision. A caller
//   presets the best index to -1 and the best score to -FLT_MAX and takes an
//   unchanged value as no decision.
// - vcl_Switch (class 0x42A005) answers which of a few values applies to a
//   face; vcl_BinSwitch (class 0x42A006) is the yes/no switch over another
//   switch (equal to the rounded decision) or over a binary classifier
//   (confidence at least the decision).
//
// The interfaces hold no data and equal any object of their interface.
// Record of vcl_BinSwitch after the class header: the version 1.00 alone,
// "processor = " and the reference, "decision =  " and the float (both
// required); binary the same values.
#ifndef VISION_ZENDRIK_LEGACY_VCL_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VCL_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"

class vcl_BinClassifier : public ebs_Object {
 public:
  vcl_BinClassifier() {}
  vcl_BinClassifier(const vcl_BinClassifier& classifierA)
      : ert_RefCounter(), ebs_Object(classifierA) {}
  ~vcl_BinClassifier() override {}

  // Accepts vcl_BinClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vcl_BinClassifier& operator=(const vcl_BinClassifier&) { return *this; }
  // The attribute tag of the result; "" stores nothing under a tag.
  virtual const char* classTag() const = 0;
  // The confidence for the face the graph locates in the image.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const = 0;
};

class vcl_MultiClassifier : public ebs_Object {
 public:
  vcl_MultiClassifier() {}
  vcl_MultiClassifier(const vcl_MultiClassifier& classifierA)
      : ert_RefCounter(), ebs_Object(classifierA) {}
  ~vcl_MultiClassifier() override {}

  // Accepts vcl_MultiClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vcl_MultiClassifier& operator=(const vcl_MultiClassifier&) { return *this; }
  virtual int classes() const = 0;
  // The tag of class indexA (0 to classes() - 1).
  virtual const char* classTag(int indexA) const = 0;
  // One score per class into scoresA, the best class and its score through
  // the pointers; returns the confidence of the decision.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        ebs_FloatArr& scoresA, int* bestIndexA, float* bestScoreA) const = 0;
};

class vcl_Switch : public ebs_Object {
 public:
  vcl_Switch() {}
  vcl_Switch(const vcl_Switch& switchA) : ert_RefCounter(), ebs_Object(switchA) {}
  ~vcl_Switch() override {}

  // Accepts vcl_Switch (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vcl_Switch& operator=(const vcl_Switch&) { return *this; }
  // The number of values; -1 (unknown) in the base.
  virtual int values() const { return -1; }
  // A display name of a value; "" in the base.
  virtual ebs_String name(int valueA) const;
  // The value for a face; the graph-only form is not available in the base,
  // the others ignore what they add and call the one before.
  virtual int process(const egp_SpatialGraph& graphA) const;
  virtual int process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const;
  virtual int process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                      float valueA) const;
};

class vcl_BinSwitch : public vcl_Switch {
 public:
  vcl_BinSwitch() : decisionE(0) {}
  vcl_BinSwitch(const vcl_BinSwitch& switchA);
  explicit vcl_BinSwitch(const ebs_Object& objectA);
  ~vcl_BinSwitch() override {}

  // Accepts vcl_BinSwitch (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcl_Switch& operator=(const vcl_Switch& switchA) override;
  virtual vcl_BinSwitch& operator=(const vcl_BinSwitch& switchA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int values() const override { return 2; }
  // Over a switch: 1 when its value equals the rounded decision (ties to
  // even). Over a classifier (image form only): 1 when its confidence is at
  // least the decision. Otherwise ert_Error.
  int process(const egp_SpatialGraph& graphA) const override;
  int process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;
  using vcl_Switch::process;

  ebs_ObjectRef processorE;
  float decisionE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCL_CLASSIFIER_H_
