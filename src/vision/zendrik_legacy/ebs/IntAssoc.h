// ebs_IntAssoc (class id 0x10): a one-to-one association between non-empty
// strings and int32 keys, with which the landmark and classifier modules
// name nodes and classes. Both directions are binary searches: the strings
// are kept sorted, and a key index lists the positions in key order.
//
// Stream form, after the class header: text a line feed, one "key = \"name\""
// line per association in string order and "end_of_list" (read also as
// "numberOfAssocs = N" followed by N "key = name" lines); binary the int32
// count and per association the name, a line feed byte and the int32 key.
// Every form reads n associations in any order in O(n log n).
#ifndef VISION_ZENDRIK_LEGACY_EBS_INT_ASSOC_H_
#define VISION_ZENDRIK_LEGACY_EBS_INT_ASSOC_H_

#include <memory>

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"

class ebs_IntAssoc : public ebs_Object {
 public:
  ebs_IntAssoc();
  ebs_IntAssoc(const ebs_IntAssoc& assocA);
  ~ebs_IntAssoc() override;

  // Copies of the other's strings, keys and index.
  ebs_IntAssoc& operator=(const ebs_IntAssoc& assocA);
  // Accepts ebs_IntAssoc (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::operator==;
  // The same associations.
  bool operator==(const ebs_IntAssoc& assocA) const;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  int32 size() const { return countE; }
  // The string and the key of the association at positionA in string order
  // (0 .. size() - 1; another position raises ert_RangeError).
  const ebs_String& string(int32 positionA) const;
  int32 key(int32 positionA) const;
  // An empty string, one holding a line break (the binary record could not
  // carry it), a string or a key already present raise ert_Error.
  void add(const ebs_String& stringA, int32 keyA);
  // An absent key raises ert_RangeError.
  void remove(int32 keyA);
  // Removes the key after checking its string.
  void remove(const ebs_String& stringA, int32 keyA);
  // The partner; an absent key or string raises ert_RangeError.
  const ebs_String& operator[](int32 keyA) const;
  int32 operator[](const ebs_String& stringA) const;
  bool contains(int32 keyA) const;
  bool contains(const ebs_String& stringA) const;
  // Also deliver the partner when present.
  bool contains(int32 keyA, ebs_String& stringA) const;
  bool contains(const ebs_String& stringA, int32& keyA) const;
  // The string at a storage position (0 to size() - 1, in string order);
  // another position raises ert_RangeError.
  const ebs_String& stringAt(int32 positionA) const;
  // A key not in use; false when every int32 is in use.
  bool getUnusedKey(int32& keyA) const;
  // Adds the other's associations; conflicting ones are skipped with a
  // warning.
  ebs_IntAssoc& operator+=(const ebs_IntAssoc& assocA);
  ebs_IntAssoc operator+(const ebs_IntAssoc& assocA) const;

  // The names of the set bits among the first numberOfBitsA, joined by
  // " | "; false for an empty association or a bit without a name.
  bool composeBFString(const ebs_BitField& bitsA, ebs_String& textA, int16 numberOfBitsA) const;
  // The bits (key mod 32) of the names in a text composeBFString wrote.
  bool resolveBFString(const ebs_String& textA, ebs_BitField& bitsA) const;

 private:
  // Takes in the associations a read appends.
  class Fill;
  // Keeps the strings that reads make.
  class NameStore;

  // Room for one more association (the storage doubles when full); the
  // sizes stay at the count.
  void growForOne();
  // The position of the string in string order (insertion position when
  // absent) and whether it is there.
  int32 stringPosition(const ebs_String& stringA, bool* foundA) const;
  // The same for a key in key order (a position of the key index).
  int32 keyRank(int32 keyA, bool* foundA) const;
  // Reads "key = name" entries up to "end_of_list": the names quoted when
  // the first one is, else each the rest of its line (read into nameA).
  void readEntries(esm_InStream& inA, Fill& fillA, ebs_String& nameA);

  // The strings of the last read, among stringsE (null before a read): it
  // outlives the pointers there, which do not own them.
  std::unique_ptr<NameStore> storeE;
  // Null beyond the count: growing the storage makes no strings.
  ert_TmplArr<ert_TmplPtr<ebs_String>> stringsE;
  ebs_IntArr keysE;
  ebs_IntArr indexE;
  int32 countE;
};

// The left/right correspondence of a node registry, from the names: a node
// whose name holds "Left" corresponds to the node named the same with
// "Left" and "Right" exchanged (case-sensitive).

// The name with every "Left" turned into "Right" and every "Right" into
// "Left" (through the placeholder "####").
ebs_String ebs_swappedSides(const ebs_String& nameA);
// The pairs (left id, right id) of the registry, flattened, in the order of
// the left names. A name with "Left" whose mirror name is absent is skipped;
// a pair contradicting one already listed raises "%s:\nid mismatch (%i, %i)"
// (functionA and the two ids), a visited name holding "####" the format
// placeholderErrorA with functionA.
ebs_IntArr ebs_leftRightPairs(const ebs_IntAssoc& assocA, const char* functionA,
                              const char* placeholderErrorA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_INT_ASSOC_H_
