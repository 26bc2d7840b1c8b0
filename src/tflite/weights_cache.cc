/*
 * Implements the per-model cache. Covers checks a pointer range against the model's bytes, Find
 * returns or makes an entry under the mutex, and WeightsKey lays out the key that SharedWeights
 * passes to Find.
 */
#include "tflite/weights_cache.h"

TfLiteWeightsCache::TfLiteWeightsCache(const void* base, size_t bytes)
    : begin_(static_cast<const char*>(base)), bytes_(bytes) {}

TfLiteWeightsCache::~TfLiteWeightsCache() = default;

bool TfLiteWeightsCache::Covers(const void* data, size_t bytes) const {
  const auto* start = static_cast<const char*>(data);
  // Compared as integers: pointers into other objects do not compare.
  const auto at = reinterpret_cast<uintptr_t>(start);
  const auto begin = reinterpret_cast<uintptr_t>(begin_);
  // The second test runs only once the offset is at most bytes_, so the subtraction cannot wrap:
  // with 100 bytes, 10 bytes at offset 90 are covered and 11 are not. A null pointer is never
  // covered.
  return start != nullptr && begin_ != nullptr && at >= begin &&
         at - begin <= bytes_ && bytes <= bytes_ - (at - begin);
}

std::shared_ptr<const void> TfLiteWeightsCache::Find(
    const std::vector<uint64_t>& key,
    const std::function<std::shared_ptr<const void>()>& make) {
  // make runs while the lock is held, so it must not call back into this cache.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  std::shared_ptr<const void> made = make();
  // A null result is not kept, so a later Find for the same key calls make again.
  if (made != nullptr) entries_.emplace(key, made);
  return made;
}

size_t TfLiteWeightsCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

namespace tflite {

std::vector<uint64_t> WeightsKey(const void* kind, const TfLiteTensor& tensor,
                                 const std::vector<int64_t>& parameters) {
  // Kind, address, size and type come first, then the rank before the dimensions, so keys of
  // different ranks cannot run into the parameters. Dimensions are sign-extended through int64_t.
  // A 3x4 float32 tensor with one parameter gives a key of eight entries.
  std::vector<uint64_t> key = {
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(kind)),
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(tensor.data.raw)),
      tensor.bytes, static_cast<uint64_t>(tensor.type)};
  const int rank = tensor.dims != nullptr ? tensor.dims->size : 0;
  key.push_back(static_cast<uint64_t>(rank));
  for (int i = 0; i < rank; ++i) {
    key.push_back(static_cast<uint64_t>(int64_t{tensor.dims->data[i]}));
  }
  for (const int64_t p : parameters) key.push_back(static_cast<uint64_t>(p));
  return key;
}

}  // namespace tflite
