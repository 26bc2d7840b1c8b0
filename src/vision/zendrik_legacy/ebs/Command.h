// ebs_Command: the tokenizer with which the converter modules walk a one-line
// text command field by field (class id 0x4 of the basic table; not an
// object).
//
// Fields: a quoted text (quotes kept); a number (digits, letters and "."); a
// single "(", ")" or ";"; a run of other punctuation; or a word of letters,
// digits, "_" and the like. Blanks and TABs separate fields, and a "#"
// starts a comment that ends the command.
#ifndef VISION_ZENDRIK_LEGACY_EBS_COMMAND_H_
#define VISION_ZENDRIK_LEGACY_EBS_COMMAND_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/RefCounter.h"

class ebs_Command : public ert_RefCounter {
 public:
  ebs_Command() : cursorE(0) {}
  ebs_Command(const ebs_Command& commandA)
      : ert_RefCounter(), textE(commandA.textE), cursorE(commandA.cursorE) {}
  explicit ebs_Command(const ebs_String& textA) : cursorE(0) { *this = textA; }
  ~ebs_Command() override {}

  virtual const ebs_ClassId& pid() const;

  // The text, the cursor on its first field.
  ebs_Command& operator=(const ebs_String& textA);
  ebs_Command& operator=(const ebs_Command& commandA);

  const ebs_String& text() const { return textE; }
  int32 cursor() const { return cursorE; }
  // The cursor on the first character that is neither blank nor TAB.
  void reset() { cursorE = begin(0); }
  // The first position at or after positionA that is neither blank nor TAB,
  // or the text's length.
  int32 begin(int32 positionA) const;
  // The position just after the field that starts at positionA.
  int32 end(int32 positionA) const;
  // Punctuation: 0x21 to 0x2F, 0x3A to 0x40 and 0x5B to 0x5E.
  bool control(char charA) const;
  // The n-th field from the cursor (n <= 1: the current one); empty past the
  // last field.
  ebs_String field(int32 nA) const;
  // The number of fields from the cursor up to the end or a "#" comment.
  int32 fields() const;
  // Moves to the next field; false when there is none.
  bool next();
  // next(), then the new current field.
  ebs_String operator++();
  // The current field, then next().
  ebs_String operator++(int);
  // Equal texts and cursors.
  bool operator==(const ebs_Command& commandA) const;
  // The current field equals the string.
  bool operator==(const char* stringA) const;

  // Text "string = <text>" and "index =  <cursor>" lines; binary the text and
  // a NUL, then the int32 cursor. A cursor outside the text is refused.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
  void free();

 private:
  ebs_String textE;
  int32 cursorE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_COMMAND_H_
