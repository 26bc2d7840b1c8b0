// Keyed object sets: ebs_ObjectISet (class id 41) keeps objects under unique
// int64 keys, ebs_ObjectSSet (class id 39) under unique string keys (which
// never hold a double quote). Modules keep id maps and named objects in
// them and read parameter files in their free text form.
//
// Both are object arrays with a parallel key array. The leading entries form
// a sorted block; new keys go to a sorted tail, merged into the block when it
// reaches the fill merge size (default 1024). Lookups are two binary
// searches. Many keys set at once go through a Fill, which costs O(n log n)
// for n keys in any order (the tail alone costs the square of its size when
// keys come in descending order).
//
// Stream form, after the class header and the version 1.00 (number only):
// text "fill merge size = ", "block size =    ", "size =          " lines and
// one "key = object" (or "key = NULL") line per entry in storage order;
// binary the three int32 values, then per entry the key and the reference;
// keys that do not ascend in the block and in the tail, or a key that comes
// twice, are refused where they come.
// Reading also takes a free form: "key = value" entries up to "end_of_list",
// or between braces, and with "interpret" before the brace plain numbers,
// quoted texts, true, false, braced lists and 'references' to other keys
// become number, string, bool and list objects and copies.
#ifndef VISION_ZENDRIK_LEGACY_EBS_KEYED_SET_H_
#define VISION_ZENDRIK_LEGACY_EBS_KEYED_SET_H_

#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/ebs/KeyOrder.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/StringList.h"

// The keys of ebs_ObjectISet: int64, in signed order.
struct ebs_Int64Keys {
  typedef int64 Key;
  typedef int64 KeyArg;
  typedef int64 Element;
  typedef ebs_Int64Arr Arr;
  static constexpr const char* CLASS_NAME = "ebs_ObjectISet";
  static constexpr const char* PARAM = "int64 idA";
  static constexpr const char* ARRAY = "idArrE";
  static constexpr const char* ELEMENT = "idArrE";
  static constexpr int64 MIN_BINARY_KEY = 8;

  static const int64& key(const int64& elementA) { return elementA; }
  static int64 element(int64 keyA) { return keyA; }
  static bool null(int64) { return false; }
  static void swap(int64& aA, int64& bA) {
    int64 a = aA;
    aA = bA;
    bA = a;
  }
  static bool less(int64 aA, int64 bA) { return aA < bA; }
  static void writeKey(esm_OutStream& outA, int64 keyA) { outA.write(keyA); }
  static void readKey(esm_InStream& inA, int64& keyA) { inA.read(keyA); }
  // The key in messages ("%lli") and in the undefined-identifier message
  // (printed with "%i", so passed as int32); shown() is the key in a read's
  // refusal.
  static ebs_String text(int64 keyA);
  static ebs_String shown(int64 keyA);
  static ebs_String identifierText(int64 keyA);
  // Any key is valid.
  static bool validKey(int64) { return true; }
  // The identifier after the opening "'" of a reference: an int64 and "'".
  static void readIdentifier(esm_InStream& inA, int64& keyA);
};

// The keys of ebs_ObjectSSet: strings in the legacy string order, each held
// by its own counted pointer.
struct ebs_StringKeys {
  typedef ebs_String Key;
  typedef const ebs_String& KeyArg;
  typedef ebs_StringPtr Element;
  typedef ert_TmplArr<ebs_StringPtr> Arr;
  static constexpr const char* CLASS_NAME = "ebs_ObjectSSet";
  static constexpr const char* PARAM = "const ebs_String& stringA";
  static constexpr const char* ARRAY = "stringPtrArrE";
  static constexpr const char* ELEMENT = "*stringPtrArrE";
  static constexpr int64 MIN_BINARY_KEY = 1;

  static const ebs_String& key(const ebs_StringPtr& elementA) { return *elementA; }
  static ebs_StringPtr element(const ebs_String& keyA);
  static bool null(const ebs_StringPtr& elementA) { return elementA.null(); }
  static void swap(ebs_StringPtr& aA, ebs_StringPtr& bA) { aA.swap(bA); }
  static bool less(const ebs_String& aA, const ebs_String& bA) { return aA < bA; }
  static void writeKey(esm_OutStream& outA, const ebs_String& keyA) { keyA.writeBlock(outA); }
  // A key read from a stream ends at a NUL, as its written form does (a text
  // block could carry one, a binary block cannot).
  static void readKey(esm_InStream& inA, ebs_String& keyA);
  static ebs_String text(const ebs_String& keyA) { return keyA; }
  // The key quoted, as a read's refusal shows it.
  static ebs_String shown(const ebs_String& keyA);
  static ebs_String identifierText(const ebs_String& keyA) { return keyA; }
  // A key must not hold a double quote.
  static bool validKey(const ebs_String& keyA);
  // The identifier after the opening "'": characters up to "'" (white space
  // and comments before each test of "'" are dropped).
  static void readIdentifier(esm_InStream& inA, ebs_String& keyA);
};

template <class Keys>
class ebs_TmplKeyedSet : public ebs_ObjectArr {
 public:
  typedef typename Keys::Key Key;
  typedef typename Keys::KeyArg KeyArg;

  ebs_TmplKeyedSet() : fillMergeSizeE(1024), blockSizeE(0) { keysE.exactSize(false); }
  ~ebs_TmplKeyedSet() override {}

  int32 size() const override { return ebs_ObjectArr::size(); }
  using ebs_ObjectArr::size;
  int32 fillMergeSize() const { return fillMergeSizeE; }
  void fillMergeSize(int32 sizeA) { fillMergeSizeE = sizeA; }
  int32 blockSize() const { return blockSizeE; }
  // The key at a storage position (0 to size() - 1, checked).
  const Key& key(int32 indexA) const;

  // The position of the key, -1 when absent.
  int32 index(KeyArg keyA) const;
  using ebs_ObjectArr::index;
  // The entry of the key; an absent key raises ert_Error.
  const ebs_ObjectRef& objectRef(KeyArg keyA) const;
  ebs_ObjectRef& objectRef(KeyArg keyA);
  // The entry of the key, inserted empty when absent.
  ebs_ObjectRef& set(KeyArg keyA);
  // A new object of the class unless the entry holds one of exactly that
  // class; returns the entry's object.
  ebs_Object& set(KeyArg keyA, const ebs_ClassId& classIdA);
  // set with the object's class, then the object assigned into it.
  ebs_Object& set(KeyArg keyA, const ebs_Object& objectA);
  // Removes the key and its entry; nothing for an absent key.
  void remove(KeyArg keyA);

  // The entry's object read as a value (number, bool or string objects
  // converted as their classes allow; another class raises ert_Error).
  double toDouble(KeyArg keyA) const;
  float toFloat(KeyArg keyA) const;
  bool toBool(KeyArg keyA) const;
  int64 toInt64(KeyArg keyA) const;
  int32 toInt32(KeyArg keyA) const;
  const ebs_String& toString(KeyArg keyA) const;
  // The same by storage position (checked).
  double indexedToDouble(int32 indexA) const;
  float indexedToFloat(int32 indexA) const;
  bool indexedToBool(int32 indexA) const;
  int64 indexedToInt64(int32 indexA) const;
  int32 indexedToInt32(int32 indexA) const;
  const ebs_String& indexedToString(int32 indexA) const;

  // Merges the tail into the sorted block.
  void mergeBlocks();

  // Fills the set with many keys in any order at the cost of a sort: the
  // fill empties the set, appends each new key as it comes and, when it
  // ends, puts every key into the sorted block, as set() calls followed by
  // mergeBlocks() leave it (the fill merge size stays for later set()
  // calls). While it is open the set is reached only through it, and
  // positions are those of the keys in the order they were set.
  class Fill {
   public:
    explicit Fill(ebs_TmplKeyedSet& setA);
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    // Sorts the keys also when an exception ends the fill.
    ~Fill();

    // As the set's functions of the same names.
    int32 index(KeyArg keyA) { return orderE.find(keyA); }
    ebs_ObjectRef& set(KeyArg keyA);
    ebs_Object& set(KeyArg keyA, const ebs_ClassId& classIdA);
    ebs_Object& set(KeyArg keyA, const ebs_Object& objectA);

   private:
    struct KeyAt {
      typedef typename Keys::Key Key;
      const Key& key(int32 indexA) const { return Keys::key((*keysE)[indexA]); }
      static bool less(const Key& aA, const Key& bA) { return Keys::less(aA, bA); }
      const typename Keys::Arr* keysE;
    };

    ebs_TmplKeyedSet& setE;
    ebs_TmplKeyOrder<KeyAt> orderE;
  };

  // Verifies the invariants; ert_Error on the first violation.
  void checkConsistency() const;

  // The same class (or derived), the same number of entries, and every key
  // of the other set here with an equal entry.
  bool operator==(const ebs_Object& objectA) const override;
  ebs_Object& copy(const ebs_Object& objectA) override { return *this = objectA; }
  using ebs_ObjectArr::operator=;
  // Releases all entries and keys; the fill merge size stays.
  void free() override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

 protected:
  // The typed assignment: cloned entries, the other's sizes and keys.
  void assign(const ebs_TmplKeyedSet& setA);
  // free(), then the other's keys and block size with entries sharing the
  // other's objects.
  void referTo(const ebs_TmplKeyedSet& setA);
  // The other's entries under their keys (cloned).
  void insertAll(const ebs_TmplKeyedSet& setA);
  // free(), then the other's entries of the listed keys (cloned).
  template <class KeyList>
  void intersect(const ebs_TmplKeyedSet& setA, const KeyList& keysA);

 private:
  // "<result> <class>::<function>( <parameter> )[ const]".
  static ebs_String signature(const char* resultA, const char* functionA, bool indexedA,
                              bool constA);
  const ebs_Object* entryObject(int32 indexA) const;
  // The position of the key among the positions loA to hiA - 1, which hold
  // keys in order; -1 when absent.
  int32 indexIn(int32 loA, int32 hiA, KeyArg keyA) const;
  // Refuses the key that the written form gives at positionA (blockSizeE set
  // and the keys before it in place) when it does not ascend from the one
  // before it in its part (the block or the tail) or a key of the tail is
  // in the block.
  void checkReadKey(esm_InStream& inA, int32 positionA, KeyArg keyA) const;
  // Appends the key (which must be absent) with an empty entry; a key
  // holding a double quote raises set()'s ert_Error.
  void append(KeyArg keyA);
  // A new object of the class in the entry unless it holds one of exactly
  // that class; returns the entry's object.
  static ebs_Object& holdClass(ebs_ObjectRef& entryA, const ebs_ClassId& classIdA);
  // One free-form entry: the key, "=" and the value (interpreted or read as
  // a reference).
  void readFreeEntry(esm_InStream& inA, Fill& fillA, bool interpretA);
  void readInterpreted(esm_InStream& inA, Fill& fillA, KeyArg keyA);
  void swapEntries(int32 aA, int32 bA);

  int32 fillMergeSizeE;
  int32 blockSizeE;
  typename Keys::Arr keysE;
};

class ebs_ObjectISet : public ebs_TmplKeyedSet<ebs_Int64Keys> {
 public:
  ebs_ObjectISet() {}
  ebs_ObjectISet(const ebs_ObjectISet& setA);
  explicit ebs_ObjectISet(const ebs_Object& objectA) { *this = objectA; }
  ~ebs_ObjectISet() override {}

  virtual ebs_ObjectISet& operator=(const ebs_ObjectISet& setA);
  // Accepts ebs_ObjectISet, and ebs_ObjectSet (its elements set under their
  // ids, existing entries kept).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // set with an ebs_IntObj holding the value.
  ebs_Object& setInt32(int64 keyA, int32 valueA);
  ebs_ObjectISet& reference(const ebs_ObjectISet& setA);
  ebs_ObjectISet& insertSet(const ebs_ObjectISet& setA);
  void intersection(const ebs_ObjectISet& setA, const ebs_Int64Arr& keysA);
};

class ebs_ObjectSSet : public ebs_TmplKeyedSet<ebs_StringKeys> {
 public:
  ebs_ObjectSSet() {}
  ebs_ObjectSSet(const ebs_ObjectSSet& setA);
  explicit ebs_ObjectSSet(const ebs_Object& objectA) { *this = objectA; }
  ~ebs_ObjectSSet() override {}

  virtual ebs_ObjectSSet& operator=(const ebs_ObjectSSet& setA);
  // Accepts ebs_ObjectSSet (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // set with an ebs_FloatObj holding the value.
  ebs_Object& setFloat(const ebs_String& keyA, float valueA);
  ebs_ObjectSSet& reference(const ebs_ObjectSSet& setA);
  ebs_ObjectSSet& insertSet(const ebs_ObjectSSet& setA);
  void intersection(const ebs_ObjectSSet& setA, const ebs_StringList& keysA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_KEYED_SET_H_
