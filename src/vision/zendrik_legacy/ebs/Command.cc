/*
 * Walks one text line field by field with a single cursor. end() finds where a field starting at a
 * position stops, begin() skips the blanks and TABs after it, and field, fields and next all step
 * with begin(end(p)). An end equal to its start means no field: past the text, on a blank, or at
 * "#", which stops counting and iteration. read() keeps the cursor within 0 to the text length.
 */
#include "vision/zendrik_legacy/ebs/Command.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Object.h"

namespace {

bool isBlank(char charA) { return charA == ' ' || charA == '\t'; }
bool isDigit(char charA) { return charA >= '0' && charA <= '9'; }

}  // namespace

const ebs_ClassId& ebs_Command::pid() const { return ebs_classIdArrG[4]; }

ebs_Command& ebs_Command::operator=(const ebs_String& textA) {
  textE = textA;
  reset();
  return *this;
}

ebs_Command& ebs_Command::operator=(const ebs_Command& commandA) {
  // Copies only the text and the cursor; the reference-count base part is left as it is.
  textE = commandA.textE;
  cursorE = commandA.cursorE;
  return *this;
}

int32 ebs_Command::begin(int32 positionA) const {
  int32 position = positionA < 0 ? 0 : positionA;
  while (position < textE.length() && isBlank(textE[position])) ++position;
  return position < textE.length() ? position : textE.length();
}

bool ebs_Command::control(char charA) const {
  return (charA >= 0x21 && charA <= 0x2F) || (charA >= 0x3A && charA <= 0x40) ||
         (charA >= 0x5B && charA <= 0x5E);
}

int32 ebs_Command::end(int32 positionA) const {
  int32 length = textE.length();
  // Returning positionA unchanged marks "no field" for callers that compare end(p) with p.
  if (positionA < 0 || positionA >= length || isBlank(textE[positionA])) return positionA;
  char first = textE[positionA];
  int32 position = positionA + 1;
  if (first == '"') {
    while (position < length && textE[position] != '"') ++position;
    // The closing quote belongs to the field, and an unclosed quote runs to the end; for the text
    // "ab" x, end(0) is 4.
    return position < length ? position + 1 : length;
  }
  if (first == '(' || first == ')' || first == ';') return position;
  if (first == '#') return positionA;
  // What continues the field after its first character.
  auto continues = [&](char charA) {
    // "#" is itself punctuation, so it is rejected first, or a run such as "=#" would swallow the
    // comment start.
    if (isBlank(charA) || charA == '#') return false;
    // Numbers take letters and ".", so 3.5e2 is one field while 12,5 splits at the comma.
    if (isDigit(first)) return !control(charA) || charA == '.';
    // Punctuation runs group, e.g. "<=" is one field; a bracket or ";" after the first character
    // joins the run.
    if (control(first)) return control(charA);
    return !control(charA);
  };
  while (position < length && continues(textE[position])) ++position;
  return position;
}

ebs_String ebs_Command::field(int32 nA) const {
  int32 start = cursorE;
  // With nA of 1 or less the loop is skipped; at the end of the text begin(end(start)) stops
  // advancing, so the substring is empty.
  for (int32 i = 1; i < nA; ++i) start = begin(end(start));
  return textE.subString(start, end(start) - start);
}

int32 ebs_Command::fields() const {
  int32 start = cursorE;
  int32 count = 0;
  while (end(start) > start) {
    ++count;
    start = begin(end(start));
  }
  return count;
}

bool ebs_Command::next() {
  cursorE = begin(end(cursorE));
  // The cursor moves even when false is returned, to the text length or onto the "#".
  return end(cursorE) > cursorE && textE[cursorE] != '#';
}

ebs_String ebs_Command::operator++() {
  next();
  return field(1);
}

ebs_String ebs_Command::operator++(int) {
  ebs_String current = field(1);
  next();
  return current;
}

bool ebs_Command::operator==(const ebs_Command& commandA) const {
  if (cursorE != commandA.cursorE || textE.length() != commandA.textE.length()) return false;
  for (int32 i = 0; i < textE.length(); ++i) {
    if (textE[i] != commandA.textE[i]) return false;
  }
  return true;
}

bool ebs_Command::operator==(const char* stringA) const { return field(1) == stringA; }

esm_OutStream& ebs_Command::write(esm_OutStream& outA) const {
  if (outA.ascii()) {
    outA.write("string = ");
    textE.write(outA);
    outA.write("\nindex =  ");
    outA.write(cursorE);
    outA.write('\n');
  } else {
    textE.writeBlock(outA);
    outA.write(cursorE);
  }
  return outA;
}

esm_InStream& ebs_Command::read(esm_InStream& inA) {
  // Cleared first so nothing of the previous text or cursor survives.
  free();
  int32 cursor = 0;
  if (inA.ascii()) {
    inA.check("string =");
    esm_spc(inA);
    textE.readLine(inA);
    inA.check("index =");
  } else {
    textE.readBlock(inA);
  }
  inA.read(cursor);
  // A cursor equal to the length is allowed, since next() leaves it there after the last field.
  if (cursor < 0 || cursor > textE.length()) {
    inA.parseError(
        "esm_InStream& ebs_Command::read( esm_InStream& inA ): index %i is outside the "
        "command of %i characters",
        cursor, textE.length());
  }
  cursorE = cursor;
  return inA;
}

void ebs_Command::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_Command::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

void ebs_Command::free() {
  textE = "";
  cursorE = 0;
}
