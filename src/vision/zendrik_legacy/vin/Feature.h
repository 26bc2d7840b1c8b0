// Network patch features: cascade features (vlf_Feature) that score a gray
// patch with a network instead of rectangle sums.
//
// - vin_Feature (class id 0x432011): a float network (vin_Net).
// - vin_Int8Feature (0x43201D): an int8 network (vin_Int8Net); a float
//   network read from its record is converted to its int8 twin.
//
// The patch's pixels become the network's input map, optionally normalised
// by the patch's mean and variance; the network's first result element times
// factor is the feature's activity. As a cascade stage the feature adds the
// activity to the opinion's running activity and rejects the patch when the
// sum does not exceed rej thr (equality rejects).
//
// Int8 input maps carry a power-of-two exponent. A normalised patch whose
// variance is not positive gives zeros at exponent -7; one whose variance is
// below 4 would need a positive exponent, which the int8 layers refuse, so
// its values are taken at exponent 0 (saturated).
//
// Record (both classes): class header, version "1.00" (number only), then in
// text "{", one line per field ("patch width =        " ... "classic
// confidence = ", keys in any order, each optional) and "}"; binary two
// int32, two floats, the specs, two floats, a bool, the network reference
// and a bool.
#ifndef VISION_ZENDRIK_LEGACY_VIN_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VIN_FEATURE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

// The fields that both network features have, in record order.
class vin_NetFeatureFields {
 public:
  vin_NetFeatureFields() { rawInit(); }

  // The defaults of every field but specs and net.
  void rawInit();

  // The cascade step with the feature's activity aA: the opinion's activity
  // grows by aA, stage and stages by 1; status 0 when the activity exceeds
  // rej thr, else -1; the confidence grows by the margin (classic) or by
  // 1 + margin / 1 / (1 - margin). Returns the status.
  int32 step(float aA, vlf_Opinion& opinionA) const;

  template <class Fields, class Field>
  static void fieldsOf(Fields& fieldsA, Field fieldA) {
    fieldA("patch width =        ", fieldsA.patchWidthE);
    fieldA("patch height =       ", fieldsA.patchHeightE);
    fieldA("ground variance =    ", fieldsA.groundVarianceE);
    fieldA("min variance =       ", fieldsA.minVarianceE);
    fieldA("specs =              ", fieldsA.specsE);
    fieldA("factor =             ", fieldsA.factorE);
    fieldA("rej thr =            ", fieldsA.rejThrE);
    fieldA("normalize variance = ", fieldsA.normalizeVarianceE);
    fieldA("net =                ", fieldsA.netE);
    fieldA("classic confidence = ", fieldsA.classicConfidenceE);
  }

  int32 patchWidthE;
  int32 patchHeightE;
  float groundVarianceE;
  float minVarianceE;
  vlf_Specs specsE;
  float factorE;
  float rejThrE;
  bool normalizeVarianceE;
  ebs_ObjectRef netE;
  bool classicConfidenceE;
};

class vin_Feature : public vlf_Feature, public vin_NetFeatureFields {
 public:
  vin_Feature() {}
  vin_Feature(const vin_Feature& featureA);
  explicit vin_Feature(const ebs_Object& objectA);
  ~vin_Feature() override {}

  // Accepts vin_Feature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the network.
  void free() override { netE.free(); }

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  int32 stages() const override { return 1; }
  int32 activeStages() const override { return 1; }
  using vlf_Feature::activeStages;
  const vlf_Specs& specs() const override { return specsE; }
  void specs(const vlf_Specs& specsA) override { specsE = specsA; }
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // The network is a vin_Net whose field area is the patch size and whose
  // result area is not empty; else ert_Error.
  void checkIntegrity() const override;
  // 0 without a network; a patch of another size raises ert_Error.
  float activity(const vlf_Patch& patchA) const override;
  using vlf_Feature::evaluate;
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  // Not available for network features (ert_Error).
  void roll(float angleA) override;
  void mirror(float angleA) override;

  // Copies every field (the network is cloned).
  virtual vin_Feature& operator=(const vin_Feature& featureA);

  // The network's input map of the patch (see the file comment).
  vin_Image& createImage(const vlf_Patch& patchA, vin_Image& mapA) const;

  // factor times the network's activity on the patch's input map.
  float netActivity(const vlf_Patch& patchA) const;
};

class vin_Int8Feature : public vlf_Feature, public vin_NetFeatureFields {
 public:
  vin_Int8Feature() {}
  vin_Int8Feature(const vin_Int8Feature& featureA);
  explicit vin_Int8Feature(const ebs_Object& objectA);
  ~vin_Int8Feature() override {}

  // Accepts vin_Int8Feature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A float network in the record becomes its int8 twin; another class of
  // network is refused and the feature is unchanged.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { netE.free(); }

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  int32 stages() const override { return 1; }
  int32 activeStages() const override { return 1; }
  using vlf_Feature::activeStages;
  const vlf_Specs& specs() const override { return specsE; }
  void specs(const vlf_Specs& specsA) override { specsE = specsA; }
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // As vin_Feature's, with a vin_Int8Net.
  void checkIntegrity() const override;
  float activity(const vlf_Patch& patchA) const override;
  using vlf_Feature::evaluate;
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  virtual vin_Int8Feature& operator=(const vin_Int8Feature& featureA);

  // The network's int8 input map of the patch (see the file comment).
  vin_Int8Image& createImage(const vlf_Patch& patchA, vin_Int8Image& mapA) const;

  // factor times the network's activity on the patch's input map.
  float netActivity(const vlf_Patch& patchA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_FEATURE_H_
