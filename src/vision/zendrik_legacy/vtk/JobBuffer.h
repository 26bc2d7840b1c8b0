// Blocks that the toolkit's handles allocate for their callers: an object
// written in binary form into a block from vtk_malloc.
#ifndef VISION_ZENDRIK_LEGACY_VTK_JOB_BUFFER_H_
#define VISION_ZENDRIK_LEGACY_VTK_JOB_BUFFER_H_

#include <climits>
#include <cstring>

#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/Error.h"

// The allocator of the blocks the handles hand out: vtk_malloc, unless a
// test puts one in its place (and restores it).
extern void* (*vtk_blockAllocatorG)(vtk_int64 sizeA);

// Runs writeA(stream) on a binary memory stream that grows by itself and
// returns the number of bytes written. When bufferPtrPtrA is not null, a
// block of that size from vtk_malloc receives the bytes and its address is
// stored there (the caller frees it with vtk_free); a null pointer only
// measures. Internal errors become "%s:\n%s" with signatureA; a size beyond
// the int range, or a block vtk_malloc cannot give, raises vtk_Error and
// stores nothing.
template <class Writer>
int vtk_writeToNewBuffer(const char* signatureA, unsigned char** bufferPtrPtrA, Writer&& writeA) {
  esm_OutMemStream out(esm_IO_BINARY);
  vtk_convertErrors(vtk_PLAIN, signatureA, [&] { writeA(out); });
  const int64 size = out.size();
  if (size > INT_MAX) throw vtk_Error("%s:\n%lld bytes exceed the int range\n", signatureA, size);
  if (bufferPtrPtrA != nullptr) {
    void* block = vtk_blockAllocatorG(size);
    if (block == nullptr && size > 0) {
      throw vtk_Error("%s:\nvtk_malloc failed to allocate %lld bytes\n", signatureA, size);
    }
    if (size > 0) out.getData(static_cast<uint8*>(block), size);
    *bufferPtrPtrA = static_cast<unsigned char*>(block);
  }
  return static_cast<int>(size);
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_JOB_BUFFER_H_
