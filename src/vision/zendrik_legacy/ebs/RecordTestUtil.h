// Test helpers for legacy object records: an object's record as bytes in a
// chosen encoding, an object read back from such bytes, and the round-trip
// check that every serialisable class's test runs; and a log of the warnings
// raised during a test.
#ifndef VISION_ZENDRIK_LEGACY_EBS_RECORD_TEST_UTIL_H_
#define VISION_ZENDRIK_LEGACY_EBS_RECORD_TEST_UTIL_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/ert/Error.h"

// The message of the ert_Error that functionA raises, or "no error".
template <class F>
std::string ebs_errorOf(F functionA) {
  try {
    functionA();
  } catch (const ert_Error& error) {
    return error.msg();
  }
  return "no error";
}

// The bytes written to the memory stream so far.
inline std::string ebs_bytesOf(esm_OutMemStream& outA) {
  return std::string(static_cast<const char*>(outA.memPtr()), static_cast<size_t>(outA.size()));
}

// The record of the object (class header and data) written in ioTypeA.
inline std::string ebs_recordOf(const ebs_Object& objectA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  objectA.write(out);
  return ebs_bytesOf(out);
}

// The text form of a value or object (anything with write(esm_OutStream&)).
template <class Value>
std::string ebs_textOf(const Value& valueA) {
  esm_OutMemStream out(esm_IO_ASCII);
  valueA.write(out);
  return ebs_bytesOf(out);
}

// valueA read from the text.
template <class Value>
void ebs_readText(Value& valueA, const std::string& textA) {
  esm_InMemStream in(textA.data(), static_cast<int64>(textA.size()), esm_IO_ASCII);
  valueA.read(in);
}

// The raw bytes of a value, as a binary stream holds it (host byte order).
template <class T>
std::string ebs_rawBytes(T valueA) {
  return std::string(reinterpret_cast<const char*>(&valueA), sizeof(T));
}

// The start of a binary record typed by hand: the class header of classIdA
// (the byte 0, the stream type, the uint32 id) and the int32 version.
inline std::string ebs_binaryHeader(uint32 classIdA, int32 versionA = 100) {
  std::string bytes(1, '\0');
  bytes += static_cast<char>(esm_IO_BINARY);
  return bytes + ebs_rawBytes(classIdA) + ebs_rawBytes(versionA);
}

// objectA read from the bytes as a stream of type ioTypeA; returns the
// stream's position after the read.
inline int64 ebs_readRecord(ebs_Object& objectA, const std::string& bytesA, esm_IOType ioTypeA) {
  esm_InMemStream in(bytesA.data(), static_cast<int64>(bytesA.size()), ioTypeA);
  objectA.read(in);
  return in.tellg();
}

// Collects the warnings raised while it lives (one log at a time).
class ebs_WarningLog {
 public:
  ebs_WarningLog() : previousE(ert_setWarningHandler(&collect)) { lines().clear(); }
  ~ebs_WarningLog() { ert_setWarningHandler(previousE); }
  ebs_WarningLog(const ebs_WarningLog&) = delete;
  ebs_WarningLog& operator=(const ebs_WarningLog&) = delete;

  static std::vector<std::string>& lines() {
    static std::vector<std::string> linesG;
    return linesG;
  }

 private:
  static void collect(const char* textA) { lines().push_back(textA); }
  ert_WarningFPtr previousE;
};

// With LEGACY_FUZZ_SEED_DIR set in the environment, stores the record there
// as a seed of the object-load fuzzer (named by its class and a hash of its
// bytes, so that the same record is stored once).
inline void ebs_storeSeed(const ebs_Object& objectA, const std::string& recordA,
                          esm_IOType ioTypeA) {
  const char* dir = getenv("LEGACY_FUZZ_SEED_DIR");
  if (dir == nullptr || dir[0] == 0) return;
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : recordA) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  snprintf(name, sizeof(name), "-%016llx.%s", static_cast<unsigned long long>(hash),
           ioTypeA == esm_IO_ASCII ? "txt" : "bin");
  std::ofstream(std::string(dir) + "/" + objectA.pid().name() + name, std::ios::binary) << recordA;
}

// Writes the object in text and in binary, reads each record into a new
// object made by createA, and expects the whole record consumed (but trailing
// white space in text) and the same record written again. Returns the object
// read from binary for further checks. Records of objects that hold classes
// of a test's own library are no fuzzer seeds (seedA false).
template <class Create>
ebs_ObjectPtr ebs_expectRoundTripWith(const ebs_Object& objectA, Create createA,
                                      bool seedA = true) {
  ebs_ObjectPtr back;
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    std::string record = ebs_recordOf(objectA, type);
    if (seedA) ebs_storeSeed(objectA, record, type);
    back.adopt(createA());
    int64 end = ebs_readRecord(*back, record, type);
    EXPECT_EQ(record.find_first_not_of(type == esm_IO_ASCII ? " \t\r\n" : "", end),
              std::string::npos)
        << objectA.pid().name() << " in " << (type == esm_IO_ASCII ? "text" : "binary")
        << " stopped at " << end << ":\n"
        << record;
    EXPECT_EQ(ebs_recordOf(*back, type), record) << objectA.pid().name();
  }
  return back;
}

// The round trip into a new object of the object's class, made through the
// class registry.
inline ebs_ObjectPtr ebs_expectRoundTrip(const ebs_Object& objectA, bool seedA = true) {
  return ebs_expectRoundTripWith(objectA, [&] { return objectA.pid().create(); }, seedA);
}

// One change to a valid record that makes it invalid: the first fromE is
// replaced by toE, and the refusal's message holds errorE.
struct ebs_RecordEdit {
  std::string fromE;
  std::string toE;
  std::string errorE;
};

// Reads the object's text record with each edit into a new object of its
// class: every read must fail with the edit's message and leave the new
// object as it was.
inline void ebs_expectEditsRefused(const ebs_Object& objectA,
                                   const std::vector<ebs_RecordEdit>& editsA) {
  const std::string record = ebs_recordOf(objectA, esm_IO_ASCII);
  for (const ebs_RecordEdit& edit : editsA) {
    size_t at = record.find(edit.fromE);
    ASSERT_NE(at, std::string::npos) << edit.fromE << " is not in\n" << record;
    std::string edited = record;
    edited.replace(at, edit.fromE.size(), edit.toE);
    ebs_ObjectPtr target;
    target.adopt(objectA.pid().create());
    const std::string before = ebs_recordOf(*target, esm_IO_ASCII);
    std::string message = ebs_errorOf([&] { ebs_readRecord(*target, edited, esm_IO_ASCII); });
    EXPECT_NE(message.find(edit.errorE), std::string::npos) << message << "\nreading\n" << edited;
    EXPECT_EQ(ebs_recordOf(*target, esm_IO_ASCII), before);
  }
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_RECORD_TEST_UTIL_H_
