// Arrays of complex and polar values: ebs_ComplexArr (class id 5) and
// ebs_AbsPhaseArr (class id 1), the bases of the complex vectors of the
// mathematics module.
//
// Data part, after the class header: text "size = N ( e0, e1, ... )" with the
// elements in their text forms, binary the int32 count and each element's
// binary form (8 and 6 bytes). Equality allows 1e-4 of the larger magnitude
// per real component; polar phases may differ by up to 9 steps. Sorting
// orders complex values by re^2 + im^2 and polar values by magnitude.
#ifndef VISION_ZENDRIK_LEGACY_EBS_COMPLEX_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_COMPLEX_ARR_H_

#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_AbsPhaseArr;

// The element equality of the arrays: both parts within 1e-4 of the larger
// magnitude; for polar values the magnitudes so, and the phases at most 9
// steps apart the short way round (65535 and 3 are 4 steps apart).
bool ebs_nearlyEqual(const ebs_Complex& aA, const ebs_Complex& bA);
bool ebs_nearlyEqual(const ebs_AbsPhase& aA, const ebs_AbsPhase& bA);

class ebs_ComplexArr : public ert_TmplArr<ebs_Complex>, public ebs_Object {
 public:
  ebs_ComplexArr() {}
  explicit ebs_ComplexArr(int32 sizeA) { size(sizeA, false); }
  ebs_ComplexArr(const ebs_ComplexArr& arrA);
  // Every element converted from the polar form.
  ebs_ComplexArr(const ebs_AbsPhaseArr& arrA);
  explicit ebs_ComplexArr(const ebs_Object& objectA);
  ~ebs_ComplexArr() override {}

  ebs_ComplexArr& operator=(const ebs_ComplexArr& arrA);
  ebs_ComplexArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts ebs_ComplexArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_ComplexArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_ComplexArr& init(const ebs_Complex& valueA);

  // Float sums in index order: of the elements, of their complex squares
  // (re^2 - im^2, 2 re im), and the sum times 1 / n. An empty array warns
  // and gives (0, 0).
  ebs_Complex sum() const;
  ebs_Complex sqrSum() const;
  ebs_Complex mean() const;
};

class ebs_AbsPhaseArr : public ert_TmplArr<ebs_AbsPhase>, public ebs_Object {
 public:
  ebs_AbsPhaseArr() {}
  explicit ebs_AbsPhaseArr(int32 sizeA) { size(sizeA, false); }
  ebs_AbsPhaseArr(const ebs_AbsPhaseArr& arrA);
  // Every element converted to the polar form.
  ebs_AbsPhaseArr(const ebs_ComplexArr& arrA);
  explicit ebs_AbsPhaseArr(const ebs_Object& objectA);
  ~ebs_AbsPhaseArr() override {}

  ebs_AbsPhaseArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_AbsPhaseArr& operator=(const ebs_ComplexArr& arrA);
  // Accepts ebs_AbsPhaseArr (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  bool operator==(const ebs_AbsPhaseArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_AbsPhaseArr& init(const ebs_AbsPhase& valueA);
};

void ebs_sortAscend(ebs_ComplexArr& arrA);
void ebs_sortDescend(ebs_ComplexArr& arrA);
void ebs_sortAscend(ebs_ComplexArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_ComplexArr& arrA, int32 index1A, int32 index2A);
void ebs_sortAscend(ebs_AbsPhaseArr& arrA);
void ebs_sortDescend(ebs_AbsPhaseArr& arrA);
void ebs_sortAscend(ebs_AbsPhaseArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_AbsPhaseArr& arrA, int32 index1A, int32 index2A);

#endif  // VISION_ZENDRIK_LEGACY_EBS_COMPLEX_ARR_H_
