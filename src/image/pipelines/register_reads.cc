#include "image/pipelines/register_reads.h"

#include <llvm-c/BitWriter.h>
#include <llvm-c/Core.h>
#include <llvm-c/IRReader.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace image_pipelines {
namespace {

using Halide::Expr;
using Halide::Internal::Allocate;
using Halide::Internal::Call;
using Halide::Internal::Load;
using Halide::Internal::Ramp;
using Halide::Internal::Shuffle;
using Halide::Internal::Stmt;

// ---- The lookup functions, in LLVM assembly -------------------------------------

// "<n x iB>"
std::string VectorType(int lanes, int bits) {
  return "<" + std::to_string(lanes) + " x i" + std::to_string(bits) + ">";
}

// A shufflevector mask picking lanes first .. first + count - 1.
std::string Lanes(int first, int count) {
  std::ostringstream mask;
  mask << "<" << count << " x i32> <";
  for (int i = 0; i < count; ++i) mask << (i ? ", " : "") << "i32 " << first + i;
  mask << ">";
  return mask.str();
}

// The two halves of %table, as %low and %high.
std::string SplitTable(int entries, int bits) {
  const std::string table = VectorType(entries, bits);
  return "  %low = shufflevector " + table + " %table, " + table + " undef, " +
         Lanes(0, entries / 2) + "\n  %high = shufflevector " + table + " %table, " + table +
         " undef, " + Lanes(entries / 2, entries / 2) + "\n";
}

// The lookup as LLVM assembly: a function named function + "x" + lanes, as
// Halide looks up the vector form of a function. It is inlined wherever it
// is called; the definition left over is hidden and may be dropped by the
// linker.
std::string LookupAssembly(const TableLookup& lookup) {
  const int bits = lookup.element.bits(), lanes = lookup.lanes, entries = lookup.entries;
  const std::string result = VectorType(lanes, bits), half = VectorType(entries / 2, bits);
  std::ostringstream ir;
  ir << "target datalayout = \"e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-"
        "S128\"\n"
     << "target triple = \"x86_64-unknown-linux-gnu\"\n";
  std::ostringstream body;
  if (bits == 16) {
    // vpermt2w: each lane picks from the 64 words of two registers.
    const std::string permute = "@llvm.x86.avx512.vpermi2var.hi.512";
    ir << "declare " << result << " " << permute << "(" << half << ", " << result << ", " << half
       << ")\n";
    body << SplitTable(entries, bits) << "  %pick = call " << result << " " << permute << "("
         << half << " %low, " << result << " %index, " << half << " %high)\n";
  } else {
    // pshufb picks from 16 bytes by the index's low four bits; a second one
    // and a blend cover the upper 16 entries.
    const std::string shuffle = "@llvm.x86.ssse3.pshuf.b.128";
    ir << "declare " << result << " " << shuffle << "(" << result << ", " << result << ")\n";
    body << SplitTable(entries, bits) << "  %from_low = call " << result << " " << shuffle << "("
         << result << " %low, " << result << " %index)\n"
         << "  %from_high = call " << result << " " << shuffle << "(" << result << " %high, "
         << result << " %index)\n"
         << "  %in_low = icmp ult " << result << " %index, <";
    for (int i = 0; i < lanes; ++i) body << (i ? ", " : "") << "i8 " << entries / 2;
    body << ">\n  %pick = select <" << lanes << " x i1> %in_low, " << result << " %from_low, "
         << result << " %from_high\n";
  }
  ir << "define weak_odr hidden " << result << " @" << lookup.function << "x" << lanes << "("
     << VectorType(entries, bits) << " %table, " << result << " %index) alwaysinline {\n"
     << body.str() << "  ret " << result << " %pick\n}\n";
  return ir.str();
}

std::vector<uint8_t> Bitcode(const std::string& assembly) {
  LLVMContextRef context = LLVMContextCreate();
  LLVMMemoryBufferRef text = LLVMCreateMemoryBufferWithMemoryRangeCopy(
      assembly.data(), assembly.size(), "table_lookup");
  LLVMModuleRef module = nullptr;
  char* message = nullptr;
  if (LLVMParseIRInContext(context, text, &module, &message)) {  // takes `text`
    std::string error = message ? message : "unknown error";
    LLVMDisposeMessage(message);
    LLVMContextDispose(context);
    throw std::runtime_error("table lookup does not assemble: " + error + "\n" + assembly);
  }
  LLVMMemoryBufferRef code = LLVMWriteBitcodeToMemoryBuffer(module);
  const auto* start = reinterpret_cast<const uint8_t*>(LLVMGetBufferStart(code));
  std::vector<uint8_t> bytes(start, start + LLVMGetBufferSize(code));
  LLVMDisposeMemoryBuffer(code);
  LLVMDisposeModule(module);
  LLVMContextDispose(context);
  return bytes;
}

// ---- The lowering pass ----------------------------------------------------------

// Gathers from register tables of the lookup's element type, of at most its
// entries, by at most its lanes, become lookups. Shorter tables and index
// vectors are padded (with entry 0) and the result cut back to the gather's
// lanes. Masked gathers are left alone.
class TableLookupPass : public Halide::Internal::IRMutator {
 public:
  explicit TableLookupPass(TableLookup lookup) : lookup_(std::move(lookup)) {}

 protected:
  using IRMutator::visit;

  Stmt visit(const Allocate* op) override {
    const int32_t size = op->constant_allocation_size();
    if (op->memory_type != Halide::MemoryType::Register || op->type != lookup_.element ||
        size <= 1 || size > lookup_.entries) {
      return IRMutator::visit(op);
    }
    sizes_[op->name] = size;
    Stmt table = IRMutator::visit(op);
    sizes_.erase(op->name);
    return table;
  }

  Expr visit(const Load* op) override {
    auto table = sizes_.find(op->name);
    const int lanes = op->type.lanes();
    if (table == sizes_.end() || lanes == 1 || lanes > lookup_.lanes || op->index.as<Ramp>() ||
        !Halide::Internal::is_const_one(op->predicate)) {
      return IRMutator::visit(op);
    }
    const int size = table->second;
    Expr whole = Load::make(op->type.with_lanes(size), op->name, Ramp::make(0, 1, size), op->image,
                            op->param, Halide::Internal::const_true(size),
                            Halide::Internal::ModulusRemainder());
    Expr index = Halide::cast(op->type, mutate(op->index));
    Expr pick = Call::make(op->type.with_lanes(lookup_.lanes), lookup_.function,
                           {Padded(whole, lookup_.entries), Padded(index, lookup_.lanes)},
                           Call::PureExtern);
    return lanes == lookup_.lanes ? pick : Shuffle::make_slice(pick, 0, 1, lanes);
  }

 private:
  // `v` widened to `lanes` lanes, the new ones repeating lane 0.
  static Expr Padded(Expr v, int lanes) {
    if (v.type().lanes() == lanes) return v;
    std::vector<int> indices(lanes, 0);
    for (int i = 0; i < v.type().lanes(); ++i) indices[i] = i;
    return Shuffle::make({v}, indices);
  }

  TableLookup lookup_;
  std::map<std::string, int> sizes_;
};

// ---- Channels of whole pixels ---------------------------------------------------

// Widened loads of stride 2, 4 or 8 from an 8-bit register block become
// fields of the block read as words of one pixel (of at most 32 bits); with
// `three_byte_pixels`, loads of stride 3 or 6 too, from words made of each
// 3-byte pixel by a byte shuffle.
class PixelFieldPass : public Halide::Internal::IRMutator {
 public:
  explicit PixelFieldPass(bool three_byte_pixels) : three_byte_pixels_(three_byte_pixels) {}

 protected:
  using IRMutator::visit;

  Stmt visit(const Allocate* op) override {
    const int32_t size = op->constant_allocation_size();
    if (op->memory_type != Halide::MemoryType::Register || op->type != Halide::UInt(8) ||
        size <= 1) {
      return IRMutator::visit(op);
    }
    sizes_[op->name] = size;
    Stmt block = IRMutator::visit(op);
    sizes_.erase(op->name);
    return block;
  }

  // Loads are often bound to names (common subexpressions) before use.
  Stmt visit(const Halide::Internal::LetStmt* op) override {
    return Bound(op, [&] { return IRMutator::visit(op); });
  }
  Expr visit(const Halide::Internal::Let* op) override {
    return Bound(op, [&] { return IRMutator::visit(op); });
  }

  Expr visit(const Halide::Internal::Cast* op) override {
    using namespace Halide::Internal;
    const Load* load = op->value.as<Load>();
    if (const Variable* name = op->value.as<Variable>(); name && loads_.contains(name->name)) {
      load = loads_.get(name->name);
    }
    auto block = load ? sizes_.find(load->name) : sizes_.end();
    const Ramp* ramp = load ? load->index.as<Ramp>() : nullptr;
    if (block == sizes_.end() || !ramp || !is_const_one(load->predicate) ||
        !op->type.is_int_or_uint() || op->type.bits() <= 8) {
      return IRMutator::visit(op);
    }
    const int64_t* channel = as_const_int(ramp->base);
    const int64_t* stride = as_const_int(ramp->stride);
    const int lanes = ramp->lanes, size = block->second;
    const bool three = stride && *stride % 3 == 0;  // 3-byte pixels
    if (!channel || !stride || *channel < 0 || *channel >= *stride ||
        (three ? !three_byte_pixels_ || *stride > 6
               : *stride != 2 && *stride != 4 && *stride != 8)) {
      return IRMutator::visit(op);
    }
    const int pitch = static_cast<int>(*stride), at = static_cast<int>(*channel);
    Expr whole = Load::make(Halide::UInt(8, size), load->name, Ramp::make(0, 1, size), load->image,
                            load->param, const_true(size), ModulusRemainder());
    Expr field;
    int shift;
    if (three) {
      // Lane i's pixel, from byte pitch * i + at - at % 3, made a 32-bit word
      // (its last byte repeated) by a byte shuffle.
      const int start = at - at % 3;
      if (start + pitch * (lanes - 1) + 2 >= size) return IRMutator::visit(op);
      std::vector<int> bytes;
      for (int i = 0; i < lanes; ++i) {
        for (int k : {0, 1, 2, 2}) bytes.push_back(start + pitch * i + k);
      }
      field = Halide::reinterpret(Halide::UInt(32, lanes), Shuffle::make({whole}, bytes));
      shift = at % 3 * 8;
    } else {
      // Words of one pixel, at most 32 bits: a stride of 8 takes every other
      // word.
      const int word = std::min(pitch, 4);
      const int first = at / word, step = pitch / word;
      if (size % word != 0 || first + step * (lanes - 1) >= size / word) {
        return IRMutator::visit(op);
      }
      Expr words = Halide::reinterpret(Halide::UInt(word * 8, size / word), whole);
      field = step == 1 && size / word == lanes ? words
                                                : Shuffle::make_slice(words, first, step, lanes);
      shift = at % word * 8;
    }
    const Halide::Type type = field.type();
    if (shift > 0) field = field >> Halide::cast(type, shift);
    if (shift + 8 < type.bits()) field = field & Halide::cast(type, 255);
    return Halide::cast(op->type, field);
  }

 private:
  template <typename L, typename F>
  auto Bound(const L* op, F visit_let) -> decltype(visit_let()) {
    const auto* load = op->value.template as<Load>();
    if (!load) return visit_let();
    loads_.push(op->name, load);
    auto result = visit_let();
    loads_.pop(op->name);
    return result;
  }

  bool three_byte_pixels_;
  std::map<std::string, int> sizes_;
  Halide::Internal::Scope<const Load*> loads_;
};

}  // namespace

bool HasThreeBytePixelFields(const Halide::Target& target) {
  return target.has_feature(Halide::Target::AVX512_Skylake);
}

void UsePixelFields(const Halide::Target& target, Halide::Pipeline pipeline) {
  pipeline.add_custom_lowering_pass(new PixelFieldPass(HasThreeBytePixelFields(target)));
}

TableLookup TableLookupFor(const Halide::Target& target) {
  if (target.has_feature(Halide::Target::AVX512_Skylake)) {
    return {Halide::UInt(16), 64, 32, "fk_table_lookup_avx512_u16_64_"};
  }
  if (target.has_feature(Halide::Target::SSE41)) {
    const char* name = target.has_feature(Halide::Target::AVX2) ? "fk_table_lookup_avx2_u8_32_"
                                                                : "fk_table_lookup_sse41_u8_32_";
    return {Halide::UInt(8), 32, 16, name};
  }
  return {};
}

void UseTableLookups(const Halide::Target& target, Halide::GeneratorContext::ExternsMap& externs,
                     Halide::Pipeline pipeline) {
  const TableLookup lookup = TableLookupFor(target);
  if (!lookup.available()) return;
  const std::string name = "ombrel_vision.image_pipelines." + lookup.function;
  externs.insert(
      {name, Halide::ExternalCode::bitcode_wrapper(target, Bitcode(LookupAssembly(lookup)), name)});
  pipeline.add_custom_lowering_pass(new TableLookupPass(lookup));
}

}  // namespace image_pipelines
