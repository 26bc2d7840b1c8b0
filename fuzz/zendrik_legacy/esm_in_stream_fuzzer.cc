// Reads arbitrary bytes through the legacy input streams (memory and file)
// with a mix of typed reads, literal tests, arrays and string forms chosen by
// the first byte. Every failure must be an ert_Error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "io_type_plan.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/InFStream.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"

namespace {

// The value is left uninitialised and discarded, because only the read's effect on the stream
// matters.
template <class T>
void readValue(esm_InStream& in) {
  T value;
  in.read(value);
}

template <class T>
void readArray(esm_InStream& in) {
  ert_TmplArr<T> arr;
  esm_readArr(in, arr);
}

// op % 27 picks the action, and the bits from op >> 8 pick its argument: the literal, the request
// length or the seek offset.
void step(esm_InStream& in, uint32_t op) {
  static const char* const kLiterals[] = {"size =", "(", ")", "{", "}", ",", "version =", "\""};
  char buffer[64];
  ebs_String text;
  switch (op % 27) {
    case 0: readValue<bool>(in); break;
    case 1: readValue<uint8>(in); break;
    case 2: readValue<int8>(in); break;
    case 3: readValue<char>(in); break;
    case 4: readValue<uint16>(in); break;
    case 5: readValue<int16>(in); break;
    case 6: readValue<uint32>(in); break;
    case 7: readValue<int32>(in); break;
    case 8: readValue<long>(in); break;
    case 9: readValue<unsigned long>(in); break;
    case 10: readValue<uint64>(in); break;
    case 11: readValue<int64>(in); break;
    case 12: readValue<float>(in); break;
    case 13: readValue<double>(in); break;
    case 14: in.take(kLiterals[(op >> 8) % 8]); break;
    case 15: in.match(kLiterals[(op >> 8) % 8]); break;
    case 16: in.check(kLiterals[(op >> 8) % 8]); break;
    case 17: readArray<int32>(in); break;
    case 18: readArray<float>(in); break;
    case 19: readArray<uint8>(in); break;
    case 20: text.readBlock(in); break;
    case 21: text.readWord(in); break;
    case 22: text.readLine(in); break;
    // Lengths are taken modulo 64, so at most 63 bytes are asked for in the 64-byte buffer.
    case 23: in.read(buffer, static_cast<int32>((op >> 8) % sizeof(buffer)), ",;)"); break;
    case 24: in.peek(buffer, static_cast<int32>((op >> 8) % sizeof(buffer)), '\n'); break;
    case 25: {
      // Being static keeps the 20000-byte peek buffer off the stack.
      static uint8 block[20000];
      in._peek(block, (op >> 8) % sizeof(block));
      break;
    }
    case 26:
      in.putBack(0);
      in.seekg((op >> 8) % 7 - 3, 1);
      break;
  }
}

void exercise(esm_InStream& in, uint32_t seed) {
  // The seed is the plan byte, so the memory and file streams of one input replay the same
  // operations.
  uint32_t state = seed * 2654435761u + 1;
  int failures = 0;
  // There are at most 64 steps, and four errors in a row end the run. Any success resets the
  // count.
  for (int i = 0; i < 64 && failures < 4; ++i) {
    state = state * 1103515245u + 12345u;
    try {
      step(in, state >> 4);
      failures = 0;
    } catch (const ert_Error&) {
      // The stream stays usable after an error; stop when it keeps failing.
      ++failures;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks both the stream's IO type and the operation seed, and the remaining bytes
  // are the stream content.
  uint8_t plan = data[0];
  ++data;
  --size;
  try {
    esm_InMemStream memory(data, static_cast<int64>(size), fuzzIOType(plan));
    exercise(memory, plan);
  } catch (const ert_Error&) {
  }
  // With the top bit set, the same bytes are also written to a file and read through the file
  // stream.
  if (plan & 0x80) {
    // The path is built once per process, and the process id keeps parallel fuzzer processes
    // apart.
    static const std::string path = "/tmp/esm_in_stream_fuzzer_" + std::to_string(getpid()) + ".emd";
    FILE* out = fopen(path.c_str(), "wb");
    // If the file cannot be opened, the file pass is skipped.
    if (out == nullptr) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    try {
      esm_InFStream file(path.c_str(), fuzzIOType(plan));
      exercise(file, plan);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
