/*
 * Implements the keyed-set self-tests. ebs_TmplSetTest<Keys> holds the size, verbose and
 * remove-test fields, writes and reads them after the base record, and runs the test: fill a set
 * with keys from a seeded random sequence, check each entry, round-trip the set through binary and
 * text memory streams, then optionally replay the sequence to remove every key. SetTestKind
 * specialisations supply what differs by key type: the set class, how a draw becomes a key, the
 * value stored, the check and the error texts. The two concrete classes add only assignment that
 * checks the class and their rows of ebs_classIdArrG.
 */
#include "vision/zendrik_legacy/ebs/SetTest.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

// Written as version "1.00" in text records.
constexpr int32 kSetTestVersion = 100;

// The rows for the string-keyed test (0x28) and the int-keyed test (0x2A), matching the ids given
// for them.
const ebs_ClassId& sSetTestRow() { return ebs_classIdArrG[0x28]; }
const ebs_ClassId& iSetTestRow() { return ebs_classIdArrG[0x2A]; }
const ebs_ClassId& intObjRow() { return ebs_classIdArrG[0x1A]; }
const ebs_ClassId& stringObjRow() { return ebs_classIdArrG[0x1B]; }

// What the two keyed-set tests do differently: the set, the key of a draw
// r, the value stored under it and the messages.
template <class Keys>
struct SetTestKind;

template <>
struct SetTestKind<ebs_Int64Keys> {
  typedef ebs_ObjectISet Set;
  static constexpr const char* RUN = "void ebs_ObjectISetTest::run() const";

  // Keys stay below 2^31, so the messages print them as int32.
  static int64 key(uint32 rA) { return static_cast<int32>(rA); }
  static void store(Set& setA, int64 keyA) {
    // set() returns the slot made with the value class; the value is then assigned into it.
    setA.set(keyA, intObjRow()) = ebs_IntObj(static_cast<int32>(keyA));
  }
  static void check(const Set& setA, int64 keyA) {
    // The stored int must equal the key; the message shows the expected value first.
    int32 stored = setA.toInt32(keyA);
    if (stored != static_cast<int32>(keyA)) {
      throw ert_Error("%s:\nmismatch: %i != %i", RUN, static_cast<int32>(keyA), stored);
    }
  }
  [[noreturn]] static void removeFailed(int64 keyA) {
    throw ert_Error("%s:\nremove failed: %i", RUN, static_cast<int32>(keyA));
  }
};

template <>
struct SetTestKind<ebs_StringKeys> {
  typedef ebs_ObjectSSet Set;
  static constexpr const char* RUN = "void ebs_ObjectSSetTest::run() const";

  // The draw printed as a zero-padded ten-digit int32, so a draw of 42 gives "0000000042".
  static ebs_String key(uint32 rA) { return ebs_sprintf("%010i", static_cast<int32>(rA)); }
  static void store(Set& setA, const ebs_String& keyA) {
    setA.set(keyA, stringObjRow()) = ebs_StringObj(keyA);
  }
  static void check(const Set& setA, const ebs_String& keyA) {
    const ebs_String& stored = setA.toString(keyA);
    if (strcmp(stored.cStr(), keyA.cStr()) != 0) {
      throw ert_Error("%s:\nmismatch: %s != %s", RUN, keyA.cStr(), stored.cStr());
    }
  }
  [[noreturn]] static void removeFailed(const ebs_String& keyA) {
    throw ert_Error("%s:\nremove failed: %s", RUN, keyA.cStr());
  }
};

// "<labelA>", the seconds since startA and a line end on eout.
void printElapsed(const char* labelA, const ebs_Time& startA) {
  eout.write(labelA);
  // ebs_Time() is the current time; the difference is printed.
  eout.write(ebs_Time() - startA);
  esm_endl(eout);
}

// Writes the set in ioTypeA into memory, reads it back into a new set and
// compares the two.
template <class Kind>
void checkRoundTrip(const typename Kind::Set& setA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  setA.write(out);
  // The reader works on the writer's buffer, which stays alive because out is still in scope.
  esm_InMemStream in(out.memPtr(), out.size(), ioTypeA);
  typename Kind::Set back;
  back.read(in);
  // The set read back must equal the original under the set's operator==.
  if (!(back == setA)) throw ert_Error("%s:\nI/O error", Kind::RUN);
}

}  // namespace

// ---------------------------------------------------------------------------
// ebs_TmplSetTest

template <class Keys>
void ebs_TmplSetTest<Keys>::rawInit() {
  // Defaults applied by every constructor before any copy.
  sizeE = 20000;
  verboseE = true;
  removeTestE = true;
}

template <class Keys>
void ebs_TmplSetTest<Keys>::assign(const ebs_TmplSetTest& testA) {
  sizeE = testA.sizeE;
  verboseE = testA.verboseE;
  removeTestE = testA.removeTestE;
}

template <class Keys>
esm_OutStream& ebs_TmplSetTest<Keys>::write(esm_OutStream& outA) const {
  ebs_Test::write(outA);
  ebs_version(outA, pid(), kSetTestVersion, true);
  // Labels are padded when written so the values line up; read passes the labels without the
  // padding.
  ebs_writeField(outA, "size =    ", sizeE);
  ebs_writeField(outA, "verbose = ", verboseE);
  ebs_writeField(outA, "remove test = ", removeTestE);
  return outA;
}

template <class Keys>
esm_InStream& ebs_TmplSetTest<Keys>::read(esm_InStream& inA) {
  ebs_Test::read(inA);
  ebs_version(inA, pid(), kSetTestVersion, true);
  // Fields are read into locals and stored only after all three are read, so a failure partway
  // leaves the object unchanged.
  int32 size = 0;
  bool verbose = false;
  bool removeTest = false;
  ebs_readField(inA, "size =", size);
  ebs_readField(inA, "verbose =", verbose);
  ebs_readField(inA, "remove test =", removeTest);
  sizeE = size;
  verboseE = verbose;
  removeTestE = removeTest;
  return inA;
}

template <class Keys>
void ebs_TmplSetTest<Keys>::run() const {
  typedef SetTestKind<Keys> Kind;
  typename Kind::Set set;

  ebs_Time start;
  // Seeding from 0 fixes the key sequence; the remove loop reseeds from 0 to replay the same keys.
  uint32 r = ebs_random32(0u);
  for (int32 i = 0; i < sizeE; ++i) {
    r = ebs_random32(r);
    Kind::store(set, Kind::key(r));
  }
  if (verboseE) {
    eout.write("Items      : ");
    eout.write(sizeE);
    esm_endl(eout);
    printElapsed("Fill time  : ", start);
  }

  // Restarting the clock keeps the fill report out of the access time.
  start.set();
  set.checkConsistency();
  // Walks the set's own entries by index, so each stored key is checked once.
  for (int32 i = 0; i < set.size(); ++i) Kind::check(set, set.key(i));
  if (verboseE) printElapsed("Access time: ", start);

  set.checkConsistency();
  checkRoundTrip<Kind>(set, esm_IO_BINARY);
  checkRoundTrip<Kind>(set, esm_IO_ASCII);

  // Without the remove test, run ends after the round trips and prints no remove time.
  if (!removeTestE) return;
  start.set();
  r = ebs_random32(0u);
  for (int32 i = 0; i < sizeE; ++i) {
    r = ebs_random32(r);
    auto key = Kind::key(r);
    Kind::check(set, key);
    set.remove(key);
    // After remove the key may still map to an index; only a non-empty slot there counts as a
    // failure.
    int32 at = set.index(key);
    if (at >= 0 && !set[at].empty()) Kind::removeFailed(key);
  }
  // Every drawn key has been removed, so the set must be empty.
  if (set.size() != 0) throw ert_Error("%s:\nremove incomplete", Kind::RUN);
  if (verboseE) printElapsed("Remove time: ", start);
  set.checkConsistency();
}

// Member definitions live only in this file, so both key policies are instantiated here.
template class ebs_TmplSetTest<ebs_Int64Keys>;
template class ebs_TmplSetTest<ebs_StringKeys>;

// ---------------------------------------------------------------------------
// ebs_ObjectISetTest and ebs_ObjectSSetTest

ebs_Object& ebs_ObjectISetTest::operator=(const ebs_Object& objectA) {
  // Throws "cannot convert class" unless objectA is of this row's class or derived from it.
  return ebs_assignAs(*this, objectA, iSetTestRow(),
                      "ebs_Object& ebs_ObjectISetTest::operator=( const ebs_Object& objectA ) ");
}

ebs_Test& ebs_ObjectISetTest::operator=(const ebs_Test& testA) {
  // Routing through the object overload gives the ebs_Test form the same class check.
  operator=(static_cast<const ebs_Object&>(testA));
  return *this;
}

ebs_ObjectISetTest& ebs_ObjectISetTest::operator=(const ebs_ObjectISetTest& testA) {
  // Copies only the three test fields.
  if (this != &testA) assign(testA);
  return *this;
}

const ebs_ClassId& ebs_ObjectISetTest::pid() const { return iSetTestRow(); }

ebs_Object& ebs_ObjectSSetTest::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sSetTestRow(),
                      "ebs_Object& ebs_ObjectSSetTest::operator=( const ebs_Object& objectA ) ");
}

ebs_Test& ebs_ObjectSSetTest::operator=(const ebs_Test& testA) {
  operator=(static_cast<const ebs_Object&>(testA));
  return *this;
}

ebs_ObjectSSetTest& ebs_ObjectSSetTest::operator=(const ebs_ObjectSSetTest& testA) {
  if (this != &testA) assign(testA);
  return *this;
}

const ebs_ClassId& ebs_ObjectSSetTest::pid() const { return sSetTestRow(); }
