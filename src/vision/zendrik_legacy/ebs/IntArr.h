// ebs_IntArr: the legacy array of int32 values (class id 10), and the index
// arrays built from it.
//
// Legacy modules keep identifiers, counts and above all index arrays in it:
// positions of selected elements, sorting permutations, random
// permutations, complements and inverses. Data part, after the class header:
// text "size = N ( e0, e1, ... )" (the reader also takes the open form
// "( e0 e1, e2 )"), binary the int32 count and the raw values.
//
// Index arrays handed to subArr and reorder are checked: an entry outside the
// source raises ert_RangeError and leaves the target unchanged.
#ifndef VISION_ZENDRIK_LEGACY_EBS_INT_ARR_H_
#define VISION_ZENDRIK_LEGACY_EBS_INT_ARR_H_

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"

class ebs_ByteArr;
class ebs_ShortArr;
class ebs_FloatArr;
class ebs_DoubleArr;
class ebs_ComplexArr;
class ebs_AbsPhaseArr;

class ebs_IntArr : public ebs_Object, public ert_TmplArr<int32> {
 public:
  ebs_IntArr() {}
  ebs_IntArr(const ebs_IntArr& arrA);
  // Conversions (see ebs_castElement): floating values truncated toward 0.
  ebs_IntArr(const ebs_ByteArr& arrA);
  ebs_IntArr(const ebs_ShortArr& arrA);
  ebs_IntArr(const ebs_FloatArr& arrA);
  ebs_IntArr(const ebs_DoubleArr& arrA);
  ebs_IntArr(const ebs_ComplexArr& arrA);
  ebs_IntArr(const ebs_AbsPhaseArr& arrA);
  explicit ebs_IntArr(const ebs_Object& objectA);
  ~ebs_IntArr() override {}

  ebs_IntArr& operator=(const ebs_IntArr& arrA);
  ebs_IntArr& operator=(const ebs_ByteArr& arrA);
  ebs_IntArr& operator=(const ebs_ShortArr& arrA);
  ebs_IntArr& operator=(const ebs_FloatArr& arrA);
  ebs_IntArr& operator=(const ebs_DoubleArr& arrA);
  ebs_IntArr& operator=(const ebs_ComplexArr& arrA);
  ebs_IntArr& operator=(const ebs_AbsPhaseArr& arrA);
  // Accepts, in this order, ebs_IntArr, ebs_Int64Arr (low 32 bits),
  // ebs_FloatArr, ebs_ByteArr, ebs_DoubleArr, ebs_ComplexArr and
  // ebs_AbsPhaseArr.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // False for another class, else the typed comparison.
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const ebs_IntArr& arrA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override;

  ebs_IntArr& init(int32 valueA);
  ebs_IntArr& add(int32 valueA);
  ebs_IntArr& add(const ebs_IntArr& arrA);

  // Statistics as ebs_ByteArr's, with the positions of the first smallest
  // and largest elements.
  int32 min() const;
  int32 max() const;
  int32 minIndex() const;
  int32 maxIndex() const;
  int32 sum() const;
  int32 sqrSum() const;
  float mean() const;
  float variance() const;
  int32 percentile(float percentA) const;

  // The array becomes the source's size and holds its elements converted by
  // convTypeA (ebs_ROUND: floor(x + 0.5) in double; ebs_FLOOR, ebs_CEIL in
  // the source's precision); another type raises ert_Error.
  ebs_IntArr& import(const ebs_FloatArr& floatArrA, ebs_FloatConvType convTypeA);
  ebs_IntArr& import(const ebs_DoubleArr& doubleArrA, ebs_FloatConvType convTypeA);

  // Counting and selecting: the number of elements equal to, greater than,
  // smaller than x, or in [a, b]; and the ascending positions of those
  // elements, or of exactly the others (the Not forms).
  int32 countEqual(int32 valueA) const;
  int32 countLarger(int32 valueA) const;
  int32 countSmaller(int32 valueA) const;
  int32 countRange(int32 lowerA, int32 upperA) const;
  ebs_IntArr indexArrEqual(int32 valueA) const;
  ebs_IntArr indexArrNotEqual(int32 valueA) const;
  ebs_IntArr indexArrLarger(int32 valueA) const;
  ebs_IntArr indexArrNotLarger(int32 valueA) const;
  ebs_IntArr indexArrSmaller(int32 valueA) const;
  ebs_IntArr indexArrNotSmaller(int32 valueA) const;
  ebs_IntArr indexArrRange(int32 lowerA, int32 upperA) const;
  ebs_IntArr indexArrNotRange(int32 lowerA, int32 upperA) const;
  // The position of the first element equal to x, or the size.
  int32 firstIndexEqual(int32 valueA) const;
  bool contains(int32 valueA) const;
  // Every element equal to oldA becomes newA.
  ebs_IntArr& replace(int32 oldA, int32 newA);

  // Sub-arrays and reordering (the source may be the array itself): the
  // elements source[indexArr[i]]; the elements from positionA, at most
  // lengthA of them (a negative position or length raises ert_Error);
  // source[indexArr[i]] for the positions both arrays have and source[i]
  // after them.
  ebs_IntArr& subArr(const ebs_IntArr& intArrA, const ebs_IntArr& indexArrA);
  ebs_IntArr& subArr(const ebs_IntArr& intArrA, int32 positionA, int32 lengthA);
  ebs_IntArr& reorder(const ebs_IntArr& intArrA, const ebs_IntArr& indexArrA);
  ebs_IntArr subArr(const ebs_IntArr& indexArrA) const;
  ebs_IntArr subArr(int32 positionA, int32 lengthA) const;

  // A sorted copy of the source; sortIndex also returns the permutation P
  // with this[i] = source[P[i]]; indexArrSorted the permutation that sorts
  // this array, which stays unchanged. Another direction does not sort.
  ebs_IntArr& sort(const ebs_IntArr& intArrA, ebs_SortDir dirA);
  ebs_IntArr sortIndex(const ebs_IntArr& intArrA, ebs_SortDir dirA);
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;

  // 0, 1, ..., n - 1 or n - 1, ..., 0 in place (size unchanged).
  ebs_IntArr& init(ebs_SortDir dirA);
  // |b - a| + 1 elements a, a +- 1, ..., b.
  ebs_IntArr& create(int32 aA, int32 bA);
  // Element 0 is ebs_random(seedA), element i ebs_random of element i - 1.
  ebs_IntArr& randomInit(int32 seedA);
  // Permutes the elements by the sort of random float keys drawn with
  // ebs_random32 from seedA; returns the last value drawn (seedA when
  // empty) for chaining.
  double shuffle(double seedA);

  // The elements of this array (in order, with repetitions) that occur, or
  // do not occur, in otherA.
  ebs_IntArr intersection(const ebs_IntArr& otherA) const;
  ebs_IntArr separation(const ebs_IntArr& otherA) const;
  // The integers of [0, nA) that do not occur in this array, ascending.
  ebs_IntArr complementedIndexArr(int32 nA) const;
  // The inverse of a permutation of 0 .. n - 1; anything else raises
  // ert_Error.
  ebs_IntArr invertedIndexArr() const;
};

void ebs_sortAscend(ebs_IntArr& arrA);
void ebs_sortDescend(ebs_IntArr& arrA);
void ebs_sortAscend(ebs_IntArr& arrA, int32 index1A, int32 index2A);
void ebs_sortDescend(ebs_IntArr& arrA, int32 index1A, int32 index2A);
// The position of valueA in the sorted array (the last equal element, or
// where it would be inserted).
int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA);
// The same in the order arrA[indexArrA[0]], arrA[indexArrA[1]], ...
int32 ebs_binSearch(int32 valueA, const ebs_IntArr& arrA, const ebs_IntArr& indexArrA);

// An array of integer arrays (not an object, not streamed); new elements are
// empty arrays.
class ebs_IntArrArr : public ert_TmplArr<ebs_IntArr> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_INT_ARR_H_
