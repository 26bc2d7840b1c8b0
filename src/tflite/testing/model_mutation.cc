#include "tflite/testing/model_mutation.h"

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "tflite/schema/schema_generated.h"

namespace tflite {
namespace testing {
namespace {

// Byte ranges [first, second) of a model.
using Ranges = std::vector<std::pair<size_t, size_t>>;

template <typename T>
void AddVector(const uint8_t* base, const flatbuffers::Vector<T>* vector, Ranges* ranges) {
  if (vector == nullptr || vector->size() == 0) return;
  const auto* begin = reinterpret_cast<const uint8_t*>(vector->data());
  ranges->emplace_back(static_cast<size_t>(begin - base),
                       static_cast<size_t>(begin - base) + vector->size() * sizeof(T));
}

// The parts of [0, size) outside `taken`.
Ranges Outside(Ranges taken, size_t size) {
  std::sort(taken.begin(), taken.end());
  Ranges free;
  size_t at = 0;
  for (const auto& [begin, end] : taken) {
    if (begin > at) free.emplace_back(at, begin);
    at = std::max(at, end);
  }
  if (at < size) free.emplace_back(at, size);
  return free;
}

size_t Total(const Ranges& ranges) {
  size_t total = 0;
  for (const auto& [begin, end] : ranges) total += end - begin;
  return total;
}

// The offset of byte `pick` of `ranges` taken together.
size_t OffsetOf(const Ranges& ranges, size_t pick) {
  for (const auto& [begin, end] : ranges) {
    if (pick < end - begin) return begin + pick;
    pick -= end - begin;
  }
  return 0;
}

}  // namespace

std::string MutateModelStructure(const std::string& model, uint32_t seed) {
  const auto* base = reinterpret_cast<const uint8_t*>(model.data());
  const Model* parsed = GetModel(base);
  Ranges weights;
  if (parsed->buffers() != nullptr) {
    for (const Buffer* buffer : *parsed->buffers()) {
      AddVector(base, buffer->data(), &weights);
      if (buffer->offset() > 1 && buffer->offset() < model.size()) {
        weights.emplace_back(buffer->offset(),
                             std::min<uint64_t>(model.size(), buffer->offset() + buffer->size()));
      }
    }
  }
  // The quantisation vectors, one scale and zero point per channel of every
  // weight and bias, hold most of a quantised model's structure: they get a
  // quarter of the changes, the shapes, types, operators and the rest the
  // others.
  Ranges quantization;
  if (parsed->subgraphs() != nullptr) {
    for (const SubGraph* subgraph : *parsed->subgraphs()) {
      if (subgraph->tensors() == nullptr) continue;
      for (const Tensor* tensor : *subgraph->tensors()) {
        const QuantizationParameters* q = tensor->quantization();
        if (q == nullptr) continue;
        AddVector(base, q->min(), &quantization);
        AddVector(base, q->max(), &quantization);
        AddVector(base, q->scale(), &quantization);
        AddVector(base, q->zero_point(), &quantization);
      }
    }
  }
  Ranges taken = weights;
  taken.insert(taken.end(), quantization.begin(), quantization.end());
  const Ranges rest = Outside(taken, model.size());
  // Merged, as the parts outside the parts outside them.
  const Ranges quantization_only = Outside(Outside(quantization, model.size()), model.size());

  // mt19937 gives the same numbers everywhere; the distributions do not.
  std::mt19937 random(seed);
  const bool in_quantization = random() % 4 == 0 && Total(quantization_only) > 0;
  const Ranges& from = in_quantization || Total(rest) == 0 ? quantization_only : rest;
  const size_t offset = OffsetOf(from, random() % Total(from));
  std::string mutated = model;
  mutated[offset] = static_cast<char>(static_cast<uint8_t>(mutated[offset]) ^
                                      static_cast<uint8_t>(1 + random() % 255));
  return mutated;
}

}  // namespace testing
}  // namespace tflite
