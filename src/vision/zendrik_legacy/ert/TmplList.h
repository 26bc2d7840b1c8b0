// Circular doubly linked list of the legacy library.
//
// The list remembers the element reached last (the cursor) and its index;
// every access by index walks from there, so sequential access in either
// direction costs one step per element. Because the list is circular, walking
// to index size() arrives at the head again.
#ifndef VISION_ZENDRIK_LEGACY_ERT_TMPL_LIST_H_
#define VISION_ZENDRIK_LEGACY_ERT_TMPL_LIST_H_

#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/ert/Types.h"

// One list element: the value, then the links. An element that belongs to no
// list links to itself; destroying an element unlinks it first.
template <class T>
class ert_TmplListElement {
 public:
  ert_TmplListElement() : valueE(), prevE(this), nextE(this) {}
  explicit ert_TmplListElement(const T& valueA) : valueE(valueA), prevE(this), nextE(this) {}
  ert_TmplListElement(const ert_TmplListElement&) = delete;
  ert_TmplListElement& operator=(const ert_TmplListElement&) = delete;
  ~ert_TmplListElement() { unlink(); }

  // Links listElementA in front of this element; it must belong to no list.
  void linkFront(ert_TmplListElement& listElementA) {
    if (listElementA.nextE != &listElementA) {
      throw ert_Error(
          "void ert_TmplListElement<Type>::linkFront( ert_TmplListElement<Type>& listElementA ): "
          "listElementA is already part of a list");
    }
    listElementA.prevE = prevE;
    listElementA.nextE = this;
    prevE->nextE = &listElementA;
    prevE = &listElementA;
  }

  // Joins the neighbours; the element then links to itself.
  void unlink() {
    prevE->nextE = nextE;
    nextE->prevE = prevE;
    prevE = this;
    nextE = this;
  }

  T& value() { return valueE; }
  const T& value() const { return valueE; }
  ert_TmplListElement* prev() const { return prevE; }
  ert_TmplListElement* next() const { return nextE; }

 private:
  T valueE;
  ert_TmplListElement* prevE;
  ert_TmplListElement* nextE;
};

template <class T>
class ert_TmplList {
 public:
  ert_TmplList() : headE(nullptr), cursorE(nullptr), cursorIndexE(0), sizeE(0) {}
  ert_TmplList(const ert_TmplList& listA) : ert_TmplList() { *this = listA; }
  ~ert_TmplList() {
    while (sizeE > 0) remove(0);
  }

  // Element-wise copy: assigns the common prefix, appends the rest of the
  // other list, then drops surplus elements from the end.
  ert_TmplList& operator=(const ert_TmplList& listA) {
    if (this == &listA) return *this;
    int32 common = sizeE < listA.sizeE ? sizeE : listA.sizeE;
    for (int32 i = 0; i < common; ++i) (*this)[i] = listA[i];
    for (int32 i = common; i < listA.sizeE; ++i) add(listA[i]);
    while (sizeE > listA.sizeE) remove();
    return *this;
  }

  int32 size() const { return sizeE; }
  // Appends default elements or removes elements from the end until the
  // count is sizeA.
  void size(int32 sizeA) {
    while (sizeE < sizeA) add();
    while (sizeE > sizeA && sizeE > 0) remove();
  }

  // Inserts an element so that it gets index positionA (0 to size());
  // returns the new element's value. Inside a read the element is charged to
  // the read first (ReadBudget.h).
  T& insert(int32 positionA) {
    chargeElement();
    return link(positionA, new ert_TmplListElement<T>());
  }
  T& insert(int32 positionA, const T& valueA) {
    chargeElement();
    return link(positionA, new ert_TmplListElement<T>(valueA));
  }
  T& add() { return insert(sizeE); }
  T& add(const T& valueA) { return insert(sizeE, valueA); }

  // Removes the element at indexA; an index outside [0, size()) is ignored.
  void remove(int32 indexA) {
    if (indexA < 0 || indexA >= sizeE) return;
    bool wasLast = indexA == sizeE - 1;
    moveCursor(indexA);
    cursorE = cursorE->next();
    ert_TmplListElement<T>* removed = cursorE->prev();
    delete removed;
    --sizeE;
    if (sizeE == 0) {
      headE = nullptr;
      cursorE = nullptr;
      cursorIndexE = 0;
      return;
    }
    if (indexA == 0) headE = cursorE;
    if (wasLast) cursorIndexE = 0;
  }
  // Removes the last element; nothing on an empty list.
  void remove() {
    if (sizeE > 0) remove(sizeE - 1);
  }

  // Element access by index, walking from the cursor.
  T& operator[](int32 indexA) {
    moveCursor(indexA);
    return cursorE->value();
  }
  const T& operator[](int32 indexA) const {
    const_cast<ert_TmplList*>(this)->moveCursor(indexA);
    return cursorE->value();
  }

  // Moves the element at indexA (1 to size() - 1) in front of its
  // predecessor by relinking the two elements; no value is copied. Other
  // indexes are ignored.
  void moveFront(int32 indexA) {
    if (indexA < 1 || indexA >= sizeE) return;
    moveCursor(indexA);
    ert_TmplListElement<T>* element = cursorE;
    ert_TmplListElement<T>* previous = element->prev();
    element->unlink();
    previous->linkFront(*element);
    if (previous == headE) headE = element;
    cursorIndexE = indexA - 1;
  }

  // The cursor's index (the element reached last).
  int32 cursorIndex() const { return cursorIndexE; }

 private:
  static void chargeElement() {
    ert_ReadBudget::charge(static_cast<int64>(sizeof(ert_TmplListElement<T>)),
                           "T& ert_TmplList<Type>::insert( int32 positionA )");
  }

  void moveCursor(int32 indexA) {
    while (cursorIndexE < indexA) {
      cursorE = cursorE->next();
      ++cursorIndexE;
    }
    while (cursorIndexE > indexA) {
      cursorE = cursorE->prev();
      --cursorIndexE;
    }
  }

  T& link(int32 positionA, ert_TmplListElement<T>* elementA) {
    if (sizeE == 0) {
      headE = elementA;
      cursorE = elementA;
      cursorIndexE = 0;
      sizeE = 1;
      return elementA->value();
    }
    moveCursor(positionA);
    cursorE->linkFront(*elementA);
    cursorE = elementA;
    if (positionA == 0) headE = elementA;
    ++sizeE;
    return elementA->value();
  }

  ert_TmplListElement<T>* headE;
  ert_TmplListElement<T>* cursorE;
  int32 cursorIndexE;
  int32 sizeE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERT_TMPL_LIST_H_
