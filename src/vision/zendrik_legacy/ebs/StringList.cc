/*
 * Implements ebs_StringList: conversion from string arrays, combining and removing, search and
 * sorting, slicing and splitting, and the two stream forms. Methods that take another list copy it
 * or their source first, so a list can be combined with, subtracted from or sliced out of itself.
 * writeBlock and readBlock handle the block form: quoted strings ending in end_of_list in text,
 * and a 0 marker plus a count in binary; readBlock also accepts "size =" and braces. write and
 * read handle the line form, one unquoted string per line, which the file overloads reach through
 * ebs_writeValueFile and ebs_readValueFile.
 */
#include "vision/zendrik_legacy/ebs/StringList.h"

#include "vision/zendrik_legacy/ebs/IndexArrTemplates.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"

ebs_StringList::ebs_StringList(const ebs_StringArr& arrA) { *this = arrA; }

ebs_StringList::ebs_StringList(const char* fileA) { read(fileA); }

ebs_StringList& ebs_StringList::operator=(const ebs_StringArr& arrA) {
  // Sizes the list first, then assigns each position, so the old elements are reused or dropped
  // and the list ends up with exactly the array's length.
  size(arrA.size());
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

ebs_StringList& ebs_StringList::add(const ebs_StringList& listA) {
  // Adding a list to itself goes through a copy; otherwise the loop would read listA.size() while
  // every add grows it, and it would never end.
  if (&listA == this) return add(ebs_StringList(listA));
  for (int32 i = 0; i < listA.size(); ++i) add(listA[i]);
  return *this;
}

ebs_StringList& ebs_StringList::add(const char* stringA) {
  add(ebs_String(stringA));
  return *this;
}

void ebs_StringList::remove(const ebs_String& stringA) {
  ebs_String value(stringA);  // stringA may be an element
  // Walks from the end, so removing position i shifts only positions already visited.
  for (int32 i = size() - 1; i >= 0; --i) {
    if ((*this)[i] == value) remove(i);
  }
}

ebs_StringList& ebs_StringList::operator-=(const ebs_StringList& listA) {
  // The argument is copied because listA may be this list; "l -= l" would otherwise shrink listA
  // while it is being iterated.
  ebs_StringList others(listA);
  for (int32 i = 0; i < others.size(); ++i) remove(others[i]);
  return *this;
}

bool ebs_StringList::operator==(const ebs_StringList& listA) const {
  if (size() != listA.size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (!((*this)[i] == listA[i])) return false;
  }
  return true;
}

int32 ebs_StringList::firstIndexEqual(const ebs_String& stringA) const {
  for (int32 i = 0; i < size(); ++i) {
    if ((*this)[i] == stringA) return i;
  }
  // A miss returns the size, for example 3 for a three-element list, never -1.
  return size();
}

ebs_IntArr ebs_StringList::indexArrSorted(ebs_SortDir dirA) const {
  // Sorts pointers instead of strings, so no string is copied; ebs_indexArrSortedOf turns the
  // sorted pointers back into positions.
  ert_TmplArr<const ebs_String*> pointers;
  pointers.size(size(), false);
  for (int32 i = 0; i < size(); ++i) pointers[i] = &(*this)[i];
  return ebs_indexArrSortedOf(pointers, dirA);
}

ebs_StringList& ebs_StringList::sort(ebs_SortDir dirA) {
  // An empty list returns early, because the bubble sort would get index2A = -1 and raise
  // ert_RangeError.
  if (size() == 0) return *this;
  if (dirA == ebs_ASCENDING) ebs_bubbleSortAscend(*this, 0, size() - 1);
  if (dirA == ebs_DESCENDING) ebs_bubbleSortDescend(*this, 0, size() - 1);
  return *this;
}

ebs_StringList& ebs_StringList::reorder(const ebs_StringList& sourceA, const ebs_IntArr& indexA) {
  // The index check runs before anything is changed, so a bad index raises and leaves this list as
  // it was.
  ebs_checkIndexArr(
      indexA, indexA.size(), sourceA.size(),
      "ebs_StringList& ebs_StringList::reorder( const ebs_StringList& stringListA, const "
      "ebs_IntArr& indexArrA )");
  // The source is copied because sourceA may be this list, which size() below would resize.
  ebs_StringList source(sourceA);
  size(indexA.size());
  for (int32 i = 0; i < indexA.size(); ++i) (*this)[i] = source[indexA[i]];
  return *this;
}

ebs_StringList& ebs_StringList::subList(const ebs_StringList& sourceA, const ebs_IntArr& indexA) {
  return reorder(sourceA, indexA);
}

ebs_StringList& ebs_StringList::subList(const ebs_StringList& sourceA, int32 firstA, int32 endA) {
  if (firstA < 0) {
    throw ert_RangeError(
        "ebs_StringList& ebs_StringList::subList( const ebs_StringList& stringListA, "
        "int32 firstA, int32 endA ): firstA = %i is smaller 0",
        firstA);
  }
  ebs_StringList source(sourceA);
  // The end is clamped to the source size; a first position past it gives an empty list, for
  // example first 5 and end 4 run no iterations.
  int32 end = endA < source.size() ? endA : source.size();
  size(0);
  for (int32 i = firstA; i < end; ++i) add(source[i]);
  return *this;
}

ebs_StringList& ebs_StringList::create(const ebs_String& textA, char separatorA) {
  ebs_String text(textA);
  size(0);
  ebs_String piece;
  // i runs up to and including the length, so the final piece is flushed; "a,,b," gives "a" and
  // "b", with the empty pieces dropped.
  for (int32 i = 0; i <= text.length(); ++i) {
    if (i < text.length() && text[i] != separatorA) {
      piece += text[i];
      continue;
    }
    if (piece.length() > 0) add(piece);
    piece = "";
  }
  return *this;
}

esm_OutStream& ebs_StringList::writeBlock(esm_OutStream& outA) const {
  if (outA.ascii()) {
    outA.write('\n');
    for (int32 i = 0; i < size(); ++i) {
      (*this)[i].writeBlock(outA);
      outA.write('\n');
    }
    outA.write("end_of_list\n");
    return outA;
  }
  // The leading int32 0 is the marker that readBlock checks to recognize the binary form.
  outA.write(int32(0));
  outA.write(size());
  for (int32 i = 0; i < size(); ++i) (*this)[i].writeBlock(outA);
  return outA;
}

namespace {

// Appends blocks until endA (taken) follows or the stream ends.
void readBlocksUntil(esm_InStream& inA, ebs_StringList& listA, const char* endA) {
  for (;;) {
    esm_cws(inA);
    // Either the end token or the end of the stream stops reading, so a text block without its
    // terminator reads to the end.
    if (inA._eof() || inA.take(endA)) return;
    listA.add().readBlock(inA);
  }
}

}  // namespace

esm_InStream& ebs_StringList::readBlock(esm_InStream& inA) {
  size(0);
  int32 count = 0;
  if (!inA.ascii()) {
    int32 marker = -1;
    inA.read(marker);
    // Any marker other than 0 means the data is not this binary form, so reading stops with an
    // error.
    if (marker != 0) {
      throw ert_Error(
          "esm_InStream& ebs_StringList::readBlock( esm_InStream& inA ): binary detection "
          "failed");
    }
    inA.read(count);
  } else if (inA.match("size =")) {
    inA.check("size =");
    inA.read(count);
  } else {
    if (inA.take("{")) {
      readBlocksUntil(inA, *this, "}");
    } else {
      readBlocksUntil(inA, *this, "end_of_list");
    }
    return inA;
  }
  // Every string takes at least one byte (its NUL or its quotes).
  esm_checkArrSize(inA, count, 1);
  // add() appends an empty element, and its readBlock fills that element in place.
  for (int32 i = 0; i < count; ++i) add().readBlock(inA);
  return inA;
}

esm_OutStream& ebs_StringList::write(esm_OutStream& outA) const {
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].write(outA);
    outA.write('\n');
  }
  return outA;
}

esm_InStream& ebs_StringList::read(esm_InStream& inA) {
  size(0);
  while (!inA._eof()) {
    ebs_String line;
    line.readLine(inA);
    // An empty line at the end of the stream is the remainder after the final newline, so
    // "a\n\nb\n" gives "a", "", "b" and no fourth element.
    if (line.length() == 0 && inA._eof()) break;
    add(line);
  }
  return inA;
}

void ebs_StringList::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_StringList::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

void ebs_sortAscend(ebs_StringList& listA) { listA.sort(ebs_ASCENDING); }

void ebs_sortDescend(ebs_StringList& listA) { listA.sort(ebs_DESCENDING); }
