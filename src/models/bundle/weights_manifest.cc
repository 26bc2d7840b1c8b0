/*
 * Turns a weights manifest and its shard bytes into a map of float tensors by name.
 * ParseWeightsManifest walks the groups in order. It checks each shard path and appends that
 * shard's bytes to one buffer, while ParseEntry turns each weight entry into a checked Entry. Only
 * after every group is read does it lay the entries end to end over that buffer, decoding each
 * with DecodeEntry. ReadWeightsManifest only supplies file reading, with a reader that resolves
 * shard paths against the manifest's folder. Faults in the input go through Invalid; a reader's
 * own error is passed on unchanged.
 */
#include "models/bundle/weights_manifest.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "nlohmann/json.hpp"
#include "util/task/status_macros.h"
#include "vision/sarvell/utils/file_helpers.h"

namespace models {
namespace {

// The largest manifest or weights shard read: the trained network's weights
// take a few megabytes.
constexpr int64_t kMaxWeightsFileBytes = int64_t{256} << 20;

using nlohmann::json;

// Largest shard total accepted: byte offsets and element counts stay well
// inside every integer type used below.
constexpr uint64_t kMaxTotalBytes = uint64_t{1} << 31;

// Wraps `what` as INVALID_ARGUMENT with a common prefix, so every message names the manifest as
// its source.
util::Status Invalid(absl::string_view what) {
  return util::InvalidArgumentError(absl::StrCat("Weights manifest: ", what));
}

// A shard path must name a file below the manifest's folder.
util::Status CheckShardPath(const std::string& path) {
  // An empty path or one starting with '/' would not name a file below the folder once
  // ReadWeightsManifest prefixes that folder.
  if (path.empty() || path[0] == '/') {
    return Invalid(absl::StrCat("shard path \"", path,
                                "\" is not relative to the manifest."));
  }
  // Any component that is exactly ".." is refused wherever it stands: "sub/../w" fails like
  // "../w", while "sub/..w" passes because its component is "..w".
  for (absl::string_view part : absl::StrSplit(path, '/')) {
    if (part == "..") {
      return Invalid(absl::StrCat("shard path \"", path,
                                  "\" leaves the manifest's folder."));
    }
  }
  return util::OkStatus();
}

// One checked weight entry. `count` is the product of `shape`, 1 when the shape is empty. `int32`
// marks an int32 dtype, and `scale` and `min` mean something only when `quantized` is set. No
// offset is stored: an entry's place follows from the sizes of the entries before it.
struct Entry {
  std::string name;
  std::vector<int> shape;
  uint64_t count = 1;
  bool int32 = false;
  bool quantized = false;
  double scale = 0;
  double min = 0;
};

// Checks one JSON weight entry and returns it as an Entry. The first problem found ends it with
// INVALID_ARGUMENT, and once the name is known every message starts with it.
util::StatusOr<Entry> ParseEntry(const json& item) {
  Entry entry;
  if (!item.is_object()) return Invalid("a weight entry is not an object.");
  const auto name = item.find("name");
  if (name == item.end() || !name->is_string() ||
      name->get_ref<const std::string&>().empty()) {
    return Invalid("a weight entry has no name.");
  }
  entry.name = name->get<std::string>();
  const std::string where = absl::StrCat("weight \"", entry.name, "\" ");

  const auto dtype = item.find("dtype");
  if (dtype == item.end() || !dtype->is_string()) {
    return Invalid(where + "has no dtype.");
  }
  // Only "int32" and "float32" pass. Any other dtype, float16 included, is refused rather than
  // read with the wrong element width.
  if (*dtype == "int32") {
    entry.int32 = true;
  } else if (*dtype != "float32") {
    return Invalid(absl::StrCat(where, "has dtype ", dtype->dump(),
                                "; only float32 and int32 are read."));
  }

  const auto shape = item.find("shape");
  if (shape == item.end() || !shape->is_array()) {
    return Invalid(where + "has no shape.");
  }
  // Each dimension must be an integer in [0, INT_MAX], and a zero dimension makes count 0 so the
  // entry takes no bytes. Example: [2147483647, 2147483647, 8] passes the first dimension, making
  // count 2147483647. It fails on the second, since 2^31 / 2147483647 is 1.
  for (const json& dim : *shape) {
    if (!dim.is_number_integer() || dim.get<int64_t>() < 0 ||
        dim.get<int64_t>() > std::numeric_limits<int>::max()) {
      return Invalid(
          absl::StrCat(where, "has a bad dimension ", dim.dump(), "."));
    }
    const auto size = static_cast<uint64_t>(dim.get<int64_t>());
    // Checked before multiplying: the product stays below 2^62.
    if (size != 0 && entry.count > kMaxTotalBytes / size) {
      return Invalid(where + "is larger than any shard.");
    }
    entry.count *= size;
    entry.shape.push_back(static_cast<int>(size));
  }

  // A quantization object makes the entry one byte per element whatever its dtype. Only uint8 is
  // accepted, and scale and min must be numbers that are finite as doubles.
  const auto quantization = item.find("quantization");
  if (quantization != item.end()) {
    if (!quantization->is_object()) {
      return Invalid(where + "has a quantization that is not an object.");
    }
    const auto qtype = quantization->find("dtype");
    const auto scale = quantization->find("scale");
    const auto min = quantization->find("min");
    if (qtype == quantization->end() || *qtype != "uint8") {
      return Invalid(where + "is quantised other than to uint8.");
    }
    if (scale == quantization->end() || !scale->is_number() ||
        min == quantization->end() || !min->is_number()) {
      return Invalid(where + "has no numeric quantization scale and min.");
    }
    entry.quantized = true;
    entry.scale = scale->get<double>();
    entry.min = min->get<double>();
    if (!std::isfinite(entry.scale) || !std::isfinite(entry.min)) {
      return Invalid(where +
                     "has a quantization scale or min that is not finite.");
    }
  }
  return entry;
}

// Assembles four bytes least significant first, so the result does not depend on the host's byte
// order.
uint32_t LoadLittleEndian32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
         uint32_t{p[3]} << 24;
}

// The entry's values from `bytes`, which hold exactly its elements.
util::StatusOr<WeightTensor> DecodeEntry(const Entry& entry,
                                         const unsigned char* bytes) {
  // The caller has checked that `bytes` holds count bytes (quantised) or 4 * count bytes
  // (unquantised) from this point.
  WeightTensor tensor;
  tensor.shape = entry.shape;
  tensor.values.resize(static_cast<size_t>(entry.count));
  for (uint64_t i = 0; i < entry.count; ++i) {
    float value;
    // Quantised values are q * scale + min in double. An int32 entry rounds that to an integer
    // first; with scale 0.5 and min 0, q = 3 gives 1.5, which becomes 2 under the default
    // round-to-nearest-even mode.
    if (entry.quantized) {
      const double exact = bytes[i] * entry.scale + entry.min;
      value = static_cast<float>(entry.int32 ? std::nearbyint(exact) : exact);
    } else {
      // Unquantised values reinterpret the four bytes through memcpy, as a two's-complement int32
      // or as an IEEE float32.
      const uint32_t bits = LoadLittleEndian32(bytes + 4 * i);
      if (entry.int32) {
        int32_t integer;
        std::memcpy(&integer, &bits, sizeof(integer));
        value = static_cast<float>(integer);
      } else {
        std::memcpy(&value, &bits, sizeof(value));
      }
    }
    // Checked after the cast to float. A double such as 255 * 1e300 is finite but becomes infinity
    // as a float, and a float32 shard can hold NaN or infinity bit patterns. The index in the
    // message is the element's row-major position.
    if (!std::isfinite(value)) {
      return Invalid(absl::StrCat("weight \"", entry.name, "\" value ", i,
                                  " is not finite."));
    }
    tensor.values[static_cast<size_t>(i)] = value;
  }
  return tensor;
}

}  // namespace

// Reads every shard of every group before laying out any entry, so group boundaries do not bound
// entries. An entry may run from one group's shards into the next group's, and only the total byte
// count must match.
util::StatusOr<WeightMap> ParseWeightsManifest(absl::string_view manifest_text,
                                               const ShardReader& read_shard) {
  const json manifest = json::parse(manifest_text.begin(), manifest_text.end(),
                                    nullptr, /*allow_exceptions=*/false);
  if (manifest.is_discarded()) return Invalid("not valid JSON.");
  if (!manifest.is_array()) return Invalid("not a list of weight groups.");

  std::string data;
  std::vector<Entry> entries;
  for (const json& group : manifest) {
    if (!group.is_object()) return Invalid("a weight group is not an object.");
    const auto paths = group.find("paths");
    const auto weights = group.find("weights");
    if (paths == group.end() || !paths->is_array() || weights == group.end() ||
        !weights->is_array()) {
      return Invalid("a weight group lacks its paths or weights list.");
    }
    for (const json& path : *paths) {
      if (!path.is_string()) return Invalid("a shard path is not a string.");
      const std::string& name = path.get_ref<const std::string&>();
      // The path is checked before the reader sees it, so the reader is only given relative paths
      // without ".." components.
      RETURN_IF_ERROR(CheckShardPath(name));
      // A reader's error is returned as it is, so a missing shard keeps its own status code.
      ASSIGN_OR_RETURN(const std::string shard, read_shard(name));
      // Keeps the running total at or below 2^31 bytes. With the per-entry bound, this keeps
      // offsets and sizes small in every integer type used.
      if (data.size() + shard.size() > kMaxTotalBytes) {
        return Invalid("the shards hold more than 2 GiB.");
      }
      data += shard;
    }
    for (const json& item : *weights) {
      ASSIGN_OR_RETURN(Entry entry, ParseEntry(item));
      entries.push_back(std::move(entry));
    }
  }

  WeightMap map;
  // Entries take the buffer's bytes in manifest order with no padding, so offset is the sum of the
  // sizes of the entries before.
  uint64_t offset = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (const Entry& entry : entries) {
    const uint64_t size = entry.count * (entry.quantized ? 1 : 4);
    // offset never exceeds data.size(), because every accepted entry fits, so the subtraction
    // cannot wrap. Example: a [2] float32 entry needs 8 bytes, so over a 4-byte shard it fails
    // here at byte 0.
    if (size > data.size() - offset) {
      return Invalid(absl::StrCat("weight \"", entry.name, "\" needs ", size,
                                  " bytes at byte ", offset,
                                  " but the shards hold ", data.size(), "."));
    }
    ASSIGN_OR_RETURN(WeightTensor tensor, DecodeEntry(entry, bytes + offset));
    // Names must be unique across all groups. The second entry with a name fails here, after it
    // has been decoded.
    if (!map.emplace(entry.name, std::move(tensor)).second) {
      return Invalid(
          absl::StrCat("weight \"", entry.name, "\" appears twice."));
    }
    offset += size;
  }
  // Unused bytes fail too: three uint8 elements over a 4-byte shard use 3 of the 4 bytes. An empty
  // manifest list reads no shards and yields an empty map.
  if (offset != data.size()) {
    return Invalid(absl::StrCat("the entries use ", offset,
                                " bytes but the shards hold ", data.size(),
                                "."));
  }
  return map;
}

// Shard paths are joined to the manifest's folder, slash included. For "models/w.json", shard
// "a.bin" is read from "models/a.bin"; with no slash in the path, shard paths are used as given.
// The lambda holds `folder` by reference, which holds because ParseWeightsManifest calls it only
// before returning.
util::StatusOr<WeightMap> ReadWeightsManifest(
    const std::string& manifest_path) {
  ASSIGN_OR_RETURN(const std::string text,
                   sarvell::ReadFileToString(manifest_path, kMaxWeightsFileBytes));
  const size_t slash = manifest_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : manifest_path.substr(0, slash + 1);
  return ParseWeightsManifest(text, [&folder](const std::string& path) {
    return sarvell::ReadFileToString(folder + path, kMaxWeightsFileBytes);
  });
}

}  // namespace models
