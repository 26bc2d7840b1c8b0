// Evaluates the input as an expression of the expression operator and reads
// it as the body of the operator's bare text block ("{" is put in front).
// Every failure must be an ert_Error; an expression read from a bare block
// holds no white space and no comment, and evaluates, writes and reads back
// unchanged in binary and, when it holds no double quote or line break, in
// text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ScriptSclOp.h"

namespace {

const float kInputs[] = {0.0f, 1.5f, -3.0f};

// The values at kInputs, with a failure counted as NaN with a marker bit.
void evaluate(const vop_ScriptSclOp& opA, uint32_t* bitsA) {
  for (int i = 0; i < 3; ++i) {
    try {
      float value = opA.map(kInputs[i]);
      memcpy(&bitsA[i], &value, sizeof(value));
    } catch (const ert_Error&) {
      bitsA[i] = 0xFFFFFFFFu;
    }
  }
}

void expectSameOperator(const vop_ScriptSclOp& opA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  opA.write(out);
  vop_ScriptSclOp back;
  try {
    esm_InMemStream in(out.memPtr(), out.size(), ioTypeA);
    back.read(in);
  } catch (const ert_Error& error) {
    fprintf(stderr, "expression '%s' does not read back: %s\n", opA.string().cStr(), error.msg());
    abort();
  }
  if (strcmp(back.string().cStr(), opA.string().cStr()) != 0) {
    fprintf(stderr, "expression '%s' reads back as '%s'\n", opA.string().cStr(),
            back.string().cStr());
    abort();
  }
  uint32_t before[3];
  uint32_t after[3];
  evaluate(opA, before);
  evaluate(back, after);
  if (memcmp(before, after, sizeof(before)) != 0) {
    fprintf(stderr, "expression '%s' changes its values when read back\n", opA.string().cStr());
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    egp_init();
    vop_init();
    return true;
  }();
  (void)ready;
  const std::string input(reinterpret_cast<const char*>(data), size);

  uint32_t values[3];
  evaluate(vop_ScriptSclOp(input.c_str()), values);

  const std::string record = "vop_ScriptSclOp 1.00\n{" + input;
  vop_ScriptSclOp op;
  try {
    esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_ASCII);
    op.read(in);
  } catch (const ert_Error&) {
    return 0;
  }
  // The keyed form keeps its string as written; only the bare form strips.
  const bool keyed = record.find("string") != std::string::npos;
  const char* expression = op.string().cStr();
  if (!keyed && strpbrk(expression, " \t\r\n#") != nullptr) {
    fprintf(stderr, "bare expression '%s' holds white space or a comment\n", expression);
    abort();
  }
  expectSameOperator(op, esm_IO_BINARY);
  // Text has no escapes, and a line break inside the quotes gains the
  // block's indentation.
  if (strpbrk(expression, "\"\n") == nullptr) expectSameOperator(op, esm_IO_ASCII);
  return 0;
}
