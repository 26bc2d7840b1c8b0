// Reads trained weights stored as a weights manifest (a JSON list of groups,
// each naming its shard files and its ordered weight entries) with the
// shards it names, into dequantised float tensors by name.
//
// The shards of all groups, concatenated in manifest order, hold the entries
// one after the other, unaligned: an entry takes the product of its shape's
// dimensions (1 for a scalar) in elements of 1 byte when it is quantised to
// uint8, else of 4 little-endian bytes (float32 or int32). A quantised value
// is q * scale + min, worked out in double and then rounded to float; int32
// entries keep their integer values as floats.
//
// Manifests and shards are outside input: the JSON structure, names, shapes,
// byte counts (the entries must use the shard bytes exactly) and the
// finiteness of every value are checked, and a shard path must stay below the
// manifest's folder. Any fault is INVALID_ARGUMENT naming what is wrong.
#ifndef MODELS_BUNDLE_WEIGHTS_MANIFEST_H_
#define MODELS_BUNDLE_WEIGHTS_MANIFEST_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/task/statusor.h"

namespace models {

struct WeightTensor {
  std::vector<int> shape;
  // Row-major, last dimension fastest.
  std::vector<float> values;
};

using WeightMap = std::map<std::string, WeightTensor>;

// The bytes of one shard, by the path the manifest gives.
using ShardReader =
    std::function<util::StatusOr<std::string>(const std::string& path)>;

// Parses `manifest_text` and reads its shards through `read_shard`.
util::StatusOr<WeightMap> ParseWeightsManifest(absl::string_view manifest_text,
                                               const ShardReader& read_shard);

// Reads the manifest file at `manifest_path` and its shards, whose paths are
// relative to the manifest's folder.
util::StatusOr<WeightMap> ReadWeightsManifest(const std::string& manifest_path);

}  // namespace models

#endif  // MODELS_BUNDLE_WEIGHTS_MANIFEST_H_
