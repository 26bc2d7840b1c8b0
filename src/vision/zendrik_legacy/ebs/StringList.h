// ebs_StringList: a plain list of legacy strings (not an object), wherever a
// class keeps a list of names (file lists, parameter names, keys).
//
// Two stream forms: the block form, text "\n" plus one quoted string per line
// and "end_of_list" (read also as "size = N" followed by N strings, or as
// strings between braces), binary the int32 0, the int32 count and the
// NUL-terminated strings; and the line form, one string per line without
// quotes, the form of the plain list files ("lst").
//
// The bubble sort of lists (stable; it relinks elements instead of copying
// them) lives here too.
#ifndef VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_
#define VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class ebs_IntArr;
class ebs_StringArr;

// Bubble sort of the positions index1A to index2A of a list: passes from the
// end toward the start move an element in front of its neighbour when it is
// strictly smaller (Descend: greater); equal elements never pass each other.
// Positions outside 0 <= index1A <= index2A < size raise ert_RangeError.
template <bool Descending, class Type>
void ebs_bubbleSort(ert_TmplList<Type>& listA, int32 index1A, int32 index2A) {
  if (index1A < 0 || index1A > index2A || index2A >= listA.size()) {
    throw ert_RangeError(
        "void %s( ert_TmplList<Type>& listA, int32 index1A, int32 index2A ): index "
        "invalid or out of range",
        Descending ? "ebs_bubbleSortDescend" : "ebs_bubbleSortAscend");
  }
  for (int32 pass = 0; pass < index2A - index1A; ++pass) {
    bool moved = false;
    for (int32 f = index2A; f > index1A; --f) {
      const Type& current = listA[f];
      const Type& previous = listA[f - 1];
      if (Descending ? current > previous : current < previous) {
        listA.moveFront(f);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

template <class Type>
void ebs_bubbleSortAscend(ert_TmplList<Type>& listA, int32 index1A, int32 index2A) {
  ebs_bubbleSort<false>(listA, index1A, index2A);
}

template <class Type>
void ebs_bubbleSortDescend(ert_TmplList<Type>& listA, int32 index1A, int32 index2A) {
  ebs_bubbleSort<true>(listA, index1A, index2A);
}

class ebs_StringList : public ert_TmplList<ebs_String> {
 public:
  ebs_StringList() {}
  ebs_StringList(const ebs_StringList& listA) : ert_TmplList<ebs_String>(listA) {}
  ebs_StringList(const ebs_StringArr& arrA);
  // The lines of the file (read with a file name).
  explicit ebs_StringList(const char* fileA);

  ebs_StringList& operator=(const ebs_StringList& listA) {
    ert_TmplList<ebs_String>::operator=(listA);
    return *this;
  }
  ebs_StringList& operator=(const ebs_StringArr& arrA);

  using ert_TmplList<ebs_String>::add;
  using ert_TmplList<ebs_String>::remove;
  ebs_StringList& add(const ebs_StringList& listA);
  ebs_StringList& add(const char* stringA);
  // Removes every element equal to the string.
  void remove(const ebs_String& stringA);
  ebs_StringList& operator-=(const ebs_StringList& listA);
  bool operator==(const ebs_StringList& listA) const;

  // The first position of an equal element, or the size.
  int32 firstIndexEqual(const ebs_String& stringA) const;
  // The positions of the strings in sorted order (empty for fewer than two).
  ebs_IntArr indexArrSorted(ebs_SortDir dirA) const;
  // The bubble sort of the whole list.
  ebs_StringList& sort(ebs_SortDir dirA);
  // This list becomes source[index[0]], source[index[1]], ...; an index
  // outside the source raises ert_RangeError and changes nothing.
  ebs_StringList& reorder(const ebs_StringList& sourceA, const ebs_IntArr& indexA);
  ebs_StringList& subList(const ebs_StringList& sourceA, const ebs_IntArr& indexA);
  // The source elements at positions firstA up to min(endA, size) - 1; a
  // negative first position raises ert_RangeError.
  ebs_StringList& subList(const ebs_StringList& sourceA, int32 firstA, int32 endA);
  // The non-empty pieces of the text between separators, in order.
  ebs_StringList& create(const ebs_String& textA, char separatorA);

  esm_OutStream& writeBlock(esm_OutStream& outA) const;
  esm_InStream& readBlock(esm_InStream& inA);
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
};

void ebs_sortAscend(ebs_StringList& listA);
void ebs_sortDescend(ebs_StringList& listA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_
