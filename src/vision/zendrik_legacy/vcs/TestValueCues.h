// A cue and a relator for search and person-model tests, in a library of
// their own (index 0x14): emc_ValueCue holds one float value (and an
// optional score), and emc_ValueRelator's similarity of two value cues is
// the product of their values, so that a probe of value 1 scores every
// gallery cue with the cue's own value. The relator counts its calls in a
// process-wide counter that tests read as a difference.
// emc_registerValueCues() plants the library once per test program.
#ifndef VISION_ZENDRIK_LEGACY_VCS_TEST_VALUE_CUES_H_
#define VISION_ZENDRIK_LEGACY_VCS_TEST_VALUE_CUES_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

inline ebs_ClassId* emc_classIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x14000, "emc_NoClass", "emc_NoClass"),
      ebs_ClassId(0x14001, "emc_ValueCue", "evc_Cue"),
      ebs_ClassId(0x14002, "emc_ValueRelator", "evc_Relator"),
  };
  return rowsG;
}

class emc_ValueCue : public evc_Cue {
 public:
  emc_ValueCue() {}
  explicit emc_ValueCue(float valueA, float scoreA = -1.0f) : valueE(valueA), scoreE(scoreA) {}
  const ebs_ClassId& pid() const override { return emc_classIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const emc_ValueCue&>(objectA);
    valueE = other.valueE;
    scoreE = other.scoreE;
    return *this;
  }
  using evc_Cue::operator=;
  float score() const override { return scoreE; }
  using evc_Cue::score;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "value = ", valueE);
    ebs_writeField(outA, "score = ", scoreE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "value =", valueE);
    ebs_readField(inA, "score =", scoreE);
    return inA;
  }

  float valueE = 0.0f;
  float scoreE = -1.0f;
};

inline int32& emc_relatorCalls() {
  static int32 callsG = 0;
  return callsG;
}

class emc_ValueRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return emc_classIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    ++emc_relatorCalls();
    return dynamic_cast<const emc_ValueCue&>(cue1A).valueE *
           dynamic_cast<const emc_ValueCue&>(cue2A).valueE;
  }
  using evc_Relator::sim;
};

inline ebs_Object* emc_create(uint32 classIdA) {
  if (classIdA == 0x14001) return new emc_ValueCue();
  if (classIdA == 0x14002) return new emc_ValueRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* emc_create( uint32 classIdA )", emc_classIdArr(), 3,
                     notCreatable, 1, classIdA);
}

inline void emc_registerValueCues() {
  static bool registeredG = false;
  if (registeredG) return;
  registeredG = true;
  ebs_registerLib(0x14, emc_classIdArr(), 3, &emc_create);
}

// A collection of value cues with the given values.
inline ebs_ObjectArr emc_valueCues(const std::vector<float>& valuesA) {
  emc_registerValueCues();
  ebs_ObjectArr cues;
  for (float value : valuesA) cues.add() = emc_ValueCue(value);
  return cues;
}

#endif  // VISION_ZENDRIK_LEGACY_VCS_TEST_VALUE_CUES_H_
