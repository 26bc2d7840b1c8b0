#ifndef TFLITE_WEIGHTS_CACHE_H_
#define TFLITE_WEIGHTS_CACHE_H_

// What kernels and delegates work out from a model's constant tensors alone
// (the sums of a filter's weights, a filter packed for the vector kernels),
// worked out once per loaded model and shared by every interpreter built
// from it, whatever input sizes they are prepared for. A FlatBufferModel
// owns one; the interpreters built from it reach it through
// TfLiteContext::weights_cache.
//
// An entry is named by its kind, the constant bytes it is worked out from
// (their address, size, type and shape) and the parameters of the kind. The
// cache serves only bytes that lie within the model's own, which stay
// unchanged while the model is loaded: an entry can never be taken for
// other weights. Safe to use from several threads: each entry is made once,
// under the cache's lock, and never changes after.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "tflite/c/common.h"

struct TfLiteWeightsCache {
 public:
  // A cache for constants within the `bytes` bytes at `base`.
  TfLiteWeightsCache(const void* base, size_t bytes);
  ~TfLiteWeightsCache();
  TfLiteWeightsCache(const TfLiteWeightsCache&) = delete;
  TfLiteWeightsCache& operator=(const TfLiteWeightsCache&) = delete;

  // Whether the `bytes` bytes at `data` lie within the model's.
  bool Covers(const void* data, size_t bytes) const;

  // The entry that `key` names, made by `make` when there is none yet. A
  // null result of `make` is not kept (the next call makes it again).
  // `key` must start with the kind and name the bytes, which Covers.
  std::shared_ptr<const void> Find(
      const std::vector<uint64_t>& key,
      const std::function<std::shared_ptr<const void>()>& make);

  // The number of entries kept.
  size_t size() const;

 private:
  const char* begin_;
  size_t bytes_;
  mutable std::mutex mutex_;
  std::map<std::vector<uint64_t>, std::shared_ptr<const void>> entries_;
};

namespace tflite {

using WeightsCache = TfLiteWeightsCache;

// A kind of entry, whose values are of type T; its address names it.
template <typename T>
struct WeightsKind {
  const char* name;
};

// The key of an entry of `kind` worked out from the data of `tensor` and
// `parameters`.
std::vector<uint64_t> WeightsKey(const void* kind, const TfLiteTensor& tensor,
                                 const std::vector<int64_t>& parameters);

// The entry of `kind` for constant `tensor` with `parameters`, shared
// through `cache` with every node that needs it; made by `make` (a
// std::shared_ptr<const T>, null on failure) for the caller alone when
// there is no cache or the tensor's data lies outside its model.
template <typename T, typename Make>
std::shared_ptr<const T> SharedWeights(WeightsCache* cache,
                                       const WeightsKind<T>& kind,
                                       const TfLiteTensor& tensor,
                                       const std::vector<int64_t>& parameters,
                                       Make make) {
  if (cache == nullptr || !cache->Covers(tensor.data.raw, tensor.bytes)) {
    return make();
  }
  return std::static_pointer_cast<const T>(
      cache->Find(WeightsKey(&kind, tensor, parameters),
                  [&make]() -> std::shared_ptr<const void> { return make(); }));
}

}  // namespace tflite

#endif  // TFLITE_WEIGHTS_CACHE_H_
