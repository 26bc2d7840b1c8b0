// What one read of outside data may build.
//
// Data read from a file can make the library build far more than its bytes
// suggest: a record of a dozen characters becomes an object of a hundred
// bytes, a count read from the data sizes an array, and a file named many
// times is handed out again as copies. While a read is open on a thread
// (ebs_ReadScope in ebs/ReadGuards.h opens it around everything that reads
// legacy data), every ebs_Object constructed counts as one object built, and
// the library's containers charge the storage they are about to allocate:
// arrays and strings their elements, lists the node of each element. Copies
// count like anything else built, and storage freed again is not given back,
// so the count bounds the work of the read as well as its memory. Reading
// text takes longer than building what it gives: every number read from a
// text stream is charged ert_TEXT_NUMBER_BYTES besides the storage it fills,
// so that a read of many small numbers ends as soon as one of large ones.
//
// A charge that finds the read past ert_MAX_READ_OBJECTS objects, or that
// would take it past ert_MAX_READ_BYTES bytes, raises ert_Error instead of
// allocating; so does a check before a copy that would. Nothing raises while
// an exception is already propagating: destructors that run then may still
// allocate.
//
// The limits hold for everything one read takes together, which a refusal
// says when it could be taken for a limit of one file: when the opener said
// what the read covers, or when the read has taken data from more than one
// file. It then names the files read so far (the first few and a count).
//
// What a read builds does not bound what it reads: white space, comments and
// digits that build nothing still take time to parse. So the streams also
// charge every byte they take from their sources, ert_MAX_READ_INPUT_BYTES at
// most: a file stream each window it loads from its file (again when it
// loads one again after a seek), a memory stream what it hands out, in steps
// of a file stream's window. A read that would pass the limit is refused
// before the bytes are taken.
#ifndef VISION_ZENDRIK_LEGACY_ERT_READ_BUDGET_H_
#define VISION_ZENDRIK_LEGACY_ERT_READ_BUDGET_H_

#include <string>

#include "vision/zendrik_legacy/ert/Types.h"

constexpr int64 ert_MAX_READ_OBJECTS = 1000000;
constexpr int64 ert_MAX_READ_BYTES = int64(128) << 20;
constexpr int64 ert_TEXT_NUMBER_BYTES = 8;
constexpr int64 ert_MAX_READ_INPUT_BYTES = int64(128) << 20;

class ert_ReadBudget {
 public:
  // Opens the read of this thread (nothing built yet) and closes it; reads do
  // not nest (the caller keeps the outermost scope). whatA, when not null,
  // says what the read covers for its refusals ("all of a detector's legacy
  // modules and the files they name").
  static void open(const char* whatA = nullptr);
  static void close();

  // What the open read has built so far; 0 when no read is open.
  static int64 objects();
  static int64 bytes();
  // The bytes the open read has taken from its sources; 0 when none is open.
  static int64 inputBytes();

  // Counts one object constructed in the open read; never raises.
  static void countObject();

  // Charges bytesA of storage that functionA is about to allocate. Raises
  // ert_Error "<functionA>: the data builds more than N objects" when the
  // read has built more than the objects allowed, or "... more than N bytes
  // of objects" when the bytes would pass their limit. Nothing happens
  // outside a read.
  static void charge(int64 bytesA, const char* functionA);

  // Raises as charge does, with " (loading '<nameA>')" appended, when
  // objectsA more objects or bytesA more bytes would take the open read past
  // a limit; charges nothing (what is then built charges itself).
  static void check(int64 objectsA, int64 bytesA, const char* functionA, const char* nameA);

  // Charges bytesA bytes that functionA is about to take from its source
  // (the file nameA, null for a block in memory). Raises ert_Error
  // "<functionA>: the read takes more than N bytes of data", with
  // " (reading '<nameA>')" appended for a file, when they would take the
  // open read past its limit of bytes read. Nothing happens outside a read.
  static void chargeInput(int64 bytesA, const char* functionA, const char* nameA);

  // What a refusal of the open read appends to say that its limits hold for
  // all the read takes together (above): ", a limit for <what the read
  // covers> together (2 files read so far: 'a.emd' and 'b.emd')"; empty
  // when there is nothing to say.
  static std::string limitNote();
};

// Lowers the limits of the reads of this thread while alive, for tests that
// show a limit without building up to the real one; restores the previous
// limits on destruction.
class ert_ScopedReadLimits {
 public:
  // Objects built, bytes of objects built and bytes read.
  ert_ScopedReadLimits(int64 objectsA, int64 bytesA, int64 inputBytesA);
  ert_ScopedReadLimits(const ert_ScopedReadLimits&) = delete;
  ert_ScopedReadLimits& operator=(const ert_ScopedReadLimits&) = delete;
  ~ert_ScopedReadLimits();

 private:
  int64 objectsE;
  int64 bytesE;
  int64 inputBytesE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERT_READ_BUDGET_H_
