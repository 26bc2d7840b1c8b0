// Reads from vectors held in registers, for the image pipeline generators.
//
// Table lookups. Halide 14 compiles a vector load whose lanes read data-dependent positions
// (a gather) as one scalar load per lane. Where all the positions lie in a
// small table held in registers, one or two permute instructions can pick
// the lanes instead (pshufb on SSE4.1 and AVX2 targets, vpermt2w on AVX-512
// ones). A generator holds such a table as a Func stored in registers
// (`MemoryType::Register`) and reads it at computed positions; the lowering
// pass of UseTableLookups turns every such gather into a load of the whole
// table and a call of the target's lookup function, which the generator
// links into its pipeline as LLVM bitcode. The lanes and their values are
// those of the gather.
//
// Channels of whole pixels. A block of interleaved 8-bit pixels held in
// registers (a Func stored in `MemoryType::Register`, channels innermost) is
// read a channel at a time by strided loads, which the code generator
// assembles with byte shuffles. Where such a load is widened (cast to a
// wider integer type), the lowering pass of UsePixelFields reads the block
// as words of one pixel each (of at most 32 bits) instead and takes the
// channel out by a shift and a mask: the same values in the same lanes.

#ifndef IMAGE_PIPELINES_REGISTER_READS_H_
#define IMAGE_PIPELINES_REGISTER_READS_H_

#include <string>

#include "Halide.h"

namespace image_pipelines {

// The lookup a target offers: up to `lanes` values of type `element` picked
// by index from a table of up to `entries` values. Targets without a byte
// shuffle (baseline x86-64) offer none.
struct TableLookup {
  Halide::Type element;
  int entries = 0;
  int lanes = 0;
  std::string function;  // the lookup's name, without its lane count

  bool available() const { return entries > 0; }
};

TableLookup TableLookupFor(const Halide::Target& target);

// Links the target's lookup into `pipeline` (through the generator's
// `externs`) and lowers the gathers from register tables of its element type
// into lookups. Call from the generator's schedule(). Does nothing on targets
// without a lookup.
void UseTableLookups(const Halide::Target& target, Halide::GeneratorContext::ExternsMap& externs,
                     Halide::Pipeline pipeline);

// Whether the target reads 3-byte pixels (stride 3 or 6) as words too: only
// where the code generator makes the words with few shuffles (AVX-512).
bool HasThreeBytePixelFields(const Halide::Target& target);

// Lowers the widened channel reads of pixel blocks in `pipeline` into shifts
// and masks of whole pixels. Call from the generator's schedule().
void UsePixelFields(const Halide::Target& target, Halide::Pipeline pipeline);

}  // namespace image_pipelines

#endif  // IMAGE_PIPELINES_REGISTER_READS_H_
