/*
 * Allocates and frees the storage behind WImage records for the default allocator. A record and
 * its pixel block are two separate allocations, made with non-throwing new and freed with plain
 * delete. TryAllocate checks the sizes, creates or re-shapes the record, and swaps in a larger
 * block only once that block has been obtained. Allocate turns a failure into a fatal check, and
 * Release frees both allocations. The templates are instantiated here only for
 * WImageDefaultAllocator.
 */
#include "image/wimage/wimage.h"

#include <cstdint>
#include <limits>
#include <new>

#include "base/logging.h"

void* WImageDefaultAllocator::Allocate(std::size_t bytes) {
  // Returns null rather than throwing, which lets TryAllocate report failure as false.
  return ::operator new(bytes, std::nothrow);
}

void WImageDefaultAllocator::Free(void* block, std::size_t) {
  ::operator delete(block);
}

template <typename Allocator>
bool WImageDataUtil::TryAllocate(int width, int height, int nchannels,
                                 int depth, WImageRecord** image_ptr) {
  // Negative depth is not tested here; it makes row_step negative and is refused below.
  if (width < 0 || height < 0 || nchannels < 0) return false;
  // Integer division, so a depth under 8 bits gives 0 bytes per value and a zero-sized block.
  const std::int64_t bytes_per_value = depth / 8;
  const std::int64_t row_step =
      static_cast<std::int64_t>(width) * nchannels * bytes_per_value;
  if (row_step < 0 || row_step >= std::numeric_limits<int>::max()) return false;
  // Both factors are below 2^31, so the total fits in int64.
  const std::int64_t total = static_cast<std::int64_t>(height) * row_step;

  WImageRecord* record = *image_ptr;
  const bool new_record = record == nullptr;
  if (new_record) {
    void* memory = Allocator::Allocate(sizeof(WImageRecord));
    if (memory == nullptr) return false;
    record = new (memory) WImageRecord();
  }
  // The new block is had before anything changes, so that a failure leaves
  // the image as it was.
  if (new_record || total > record->capacity) {
    void* block = Allocator::Allocate(static_cast<std::size_t>(total));
    if (block == nullptr) {
      if (new_record) {
        record->~WImageRecord();
        Allocator::Free(record, sizeof(WImageRecord));
      }
      return false;
    }
    // Only now, with the new block in hand, is the old one freed, using the capacity recorded with
    // it.
    if (record->imageData != nullptr) {
      Allocator::Free(record->imageData,
                      static_cast<std::size_t>(record->capacity));
    }
    record->imageData = static_cast<unsigned char*>(block);
    record->capacity = total;
  }
  record->width = width;
  record->height = height;
  record->nchannels = nchannels;
  // The row step is packed (no padding) and fits int because of the check above.
  record->rowStep = static_cast<int>(row_step);
  record->depth = depth;
  *image_ptr = record;
  return true;
}

template <typename Allocator>
void WImageDataUtil::Allocate(int width, int height, int nchannels, int depth,
                              WImageRecord** image_ptr) {
  CHECK(TryAllocate<Allocator>(width, height, nchannels, depth, image_ptr));
  // Holds even for a zero-byte image, because non-throwing new of 0 bytes returns a distinct
  // non-null pointer.
  CHECK((*image_ptr)->imageData);
}

template <typename Allocator>
void WImageDataUtil::Release(WImageRecord** image_ptr) {
  WImageRecord* record = *image_ptr;
  if (record == nullptr) return;
  if (record->imageData != nullptr) {
    Allocator::Free(record->imageData,
                    static_cast<std::size_t>(record->capacity));
  }
  record->~WImageRecord();
  // The record was built with placement new, so it is destroyed explicitly before its memory is
  // freed.
  Allocator::Free(record, sizeof(WImageRecord));
  *image_ptr = nullptr;
}

// These explicit instantiations are what the header's default template argument links against.
template bool WImageDataUtil::TryAllocate<WImageDefaultAllocator>(
    int, int, int, int, WImageRecord**);
template void WImageDataUtil::Allocate<WImageDefaultAllocator>(
    int, int, int, int, WImageRecord**);
template void WImageDataUtil::Release<WImageDefaultAllocator>(WImageRecord**);
