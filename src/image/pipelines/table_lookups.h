// In-register table lookups for the image pipeline generators.
//
// Halide 14 compiles a vector load whose lanes read data-dependent positions
// (a gather) as one scalar load per lane. Where all the positions lie in a
// small table held in registers, one or two permute instructions can pick
// the lanes instead (pshufb on SSE4.1 and AVX2 targets, vpermt2w on AVX-512
// ones). A generator holds such a table as a Func stored in registers
// (`MemoryType::Register`) and reads it at computed positions; the lowering
// pass of UseTableLookups turns every such gather into a load of the whole
// table and a call of the target's lookup function, which the generator
// links into its pipeline as LLVM bitcode. The lanes and their values are
// those of the gather.

#ifndef IMAGE_PIPELINES_TABLE_LOOKUPS_H_
#define IMAGE_PIPELINES_TABLE_LOOKUPS_H_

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

}  // namespace image_pipelines

#endif  // IMAGE_PIPELINES_TABLE_LOOKUPS_H_
