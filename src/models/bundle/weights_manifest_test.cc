/*
 * Tests ParseWeightsManifest against an in-memory ShardReader. It covers one manifest read across
 * three shards and two groups, the double-then-float dequantisation, and a table of bad manifests
 * and shards. Each bad case must fail with INVALID_ARGUMENT and a message naming the problem.
 * Manifests are raw-string JSON, and shards are byte strings whose lengths are given explicitly
 * because they contain zero bytes.
 */
#include "models/bundle/weights_manifest.h"

#include <map>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace models {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Shards by path; a missing path is NOT_FOUND.
ShardReader Shards(std::map<std::string, std::string> shards) {
  // The map is captured by value, so the reader outlives its argument. A path not in the map gives
  // NOT_FOUND, which ParseWeightsManifest passes on unchanged.
  return [shards](const std::string& path) -> util::StatusOr<std::string> {
    const auto it = shards.find(path);
    if (it == shards.end()) return util::NotFoundError("no shard " + path);
    return it->second;
  };
}

// Entries are laid out over the concatenation of a, b and c, whatever group or shard they start
// in.
TEST(WeightsManifestTest, ReadsEntriesInOrderAcrossShardsAndGroups) {
  // Group 1: a uint8 [2,2] entry (scale 0.5, min -1) and a float32 scalar;
  // group 2: an int32 [2] entry. The float32 1.5 and -2.25 straddle the
  // shard boundary of group 1.
  const std::string manifest = R"([
    {"paths": ["a.bin", "sub/b.bin"], "weights": [
      {"name": "q", "shape": [2, 2], "dtype": "float32",
       "quantization": {"dtype": "uint8", "scale": 0.5, "min": -1}},
      {"name": "f", "shape": [2], "dtype": "float32"}]},
    {"paths": ["c.bin"], "weights": [
      {"name": "i", "shape": [2], "dtype": "int32"},
      {"name": "s", "shape": [], "dtype": "float32",
       "quantization": {"dtype": "uint8", "scale": 0.25, "min": 2}}]}
  ])";
  // The three shards hold 21 bytes, matching the entries exactly. q takes the first 4 bytes of a.
  // f takes the last 2 bytes of a and all 6 of b. i takes the first 8 bytes of c, and s takes its
  // last byte.
  const std::string a("\x00\x01\x04\xff\x00\x00", 6);
  const std::string b("\xc0\x3f\x00\x00\x10\xc0", 6);
  const std::string c("\xfe\xff\xff\xff\x07\x00\x00\x00\x03", 9);
  const auto weights = ParseWeightsManifest(
      manifest, Shards({{"a.bin", a}, {"sub/b.bin", b}, {"c.bin", c}}));
  ASSERT_TRUE(weights.ok()) << weights.status();
  ASSERT_EQ(weights->size(), 4u);
  EXPECT_THAT(weights->at("q").shape, ElementsAre(2, 2));
  // Each expected value is q * 0.5 - 1 for the corresponding byte of a, worked out in double.
  EXPECT_THAT(weights->at("q").values, ElementsAre(-1.0f, -0.5f, 1.0f, 126.5f));
  EXPECT_THAT(weights->at("f").values, ElementsAre(1.5f, -2.25f));
  // i is not quantised, so its two little-endian four-byte integers become floats with their
  // values kept.
  EXPECT_THAT(weights->at("i").values, ElementsAre(-2.0f, 7.0f));
  // Shape [] is a scalar: an empty shape with one value, 2 + q * 0.25 for the last byte of c.
  EXPECT_TRUE(weights->at("s").shape.empty());
  EXPECT_THAT(weights->at("s").values, ElementsAre(2.75f));
}

TEST(WeightsManifestTest, DequantisesInDoubleThenRoundsToFloat) {
  // 255 * 0.1 - 25.4 is 0.10000000000000142 in double, 0.1f once rounded;
  // float arithmetic (0.1f * 255 - 25.4f) would give 0.10000038f.
  const std::string manifest = R"([{"paths": ["w"], "weights": [
      {"name": "w", "shape": [1], "dtype": "float32",
       "quantization": {"dtype": "uint8", "scale": 0.1, "min": -25.4}}]}])";
  // One byte for one quantised element, so the shard length matches count exactly.
  const auto weights = ParseWeightsManifest(manifest, Shards({{"w", "\xff"}}));
  ASSERT_TRUE(weights.ok()) << weights.status();
  // Compared exactly: float arithmetic in DecodeEntry would give a different float and fail here.
  EXPECT_EQ(weights->at("w").values[0], 0.1f);
}

TEST(WeightsManifestTest, RefusesBadManifestsAndShards) {
  // Four bytes form one float32 element, so this shard fits a [1] float32 entry and most cases
  // fail on the manifest alone.
  const std::string one_float = std::string("\x00\x00\x80\x3f", 4);
  // Each case pairs a manifest with the single shard "w" and gives the substring its error message
  // must contain.
  const struct {
    const char* what;
    std::string manifest;
    std::string shard;
    const char* message;
  } cases[] = {
      {"not JSON", "[{", one_float, "not valid JSON"},
      {"not a list", R"({"paths": []})", one_float, "not a list"},
      {"no weights", R"([{"paths": ["w"]}])", one_float,
       "lacks its paths or weights"},
      {"no name",
       R"([{"paths": ["w"], "weights": [{"shape": [1], "dtype": "float32"}]}])",
       one_float, "has no name"},
      {"float16",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [1], "dtype": "float16"}]}])",
       one_float, "only float32 and int32"},
      {"negative dimension",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [-1], "dtype": "float32"}]}])",
       one_float, "bad dimension -1"},
      {"fractional dimension",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [1.5], "dtype": "float32"}]}])",
       one_float, "bad dimension"},
      {"huge shape",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [2147483647, 2147483647, 8], "dtype": "float32"}]}])",
       one_float, "larger than any shard"},
      {"uint16 quantization",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [4], "dtype": "float32",
            "quantization": {"dtype": "uint16", "scale": 1, "min": 0}}]}])",
       one_float, "other than to uint8"},
      {"scale missing",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [4], "dtype": "float32",
            "quantization": {"dtype": "uint8", "min": 0}}]}])",
       one_float, "no numeric quantization scale"},
      {"too few bytes",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [2], "dtype": "float32"}]}])",
       one_float, "\"x\" needs 8 bytes at byte 0 but the shards hold 4"},
      {"bytes left over",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [3], "dtype": "float32",
            "quantization": {"dtype": "uint8", "scale": 1, "min": 0}}]}])",
       one_float, "the entries use 3 bytes but the shards hold 4"},
      {"not finite",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [1], "dtype": "float32"}]}])",
       std::string("\x00\x00\xc0\x7f", 4), "\"x\" value 0 is not finite"},
      {"quantised overflow",
       R"([{"paths": ["w"], "weights": [{"name": "x", "shape": [4], "dtype": "float32",
            "quantization": {"dtype": "uint8", "scale": 1e300, "min": 0}}]}])",
       one_float, "\"x\" value 2 is not finite"},
      {"twice",
       R"([{"paths": ["w"], "weights": [
            {"name": "x", "shape": [2], "dtype": "float32", "quantization": {"dtype": "uint8", "scale": 1, "min": 0}},
            {"name": "x", "shape": [2], "dtype": "float32", "quantization": {"dtype": "uint8", "scale": 1, "min": 0}}]}])",
       one_float, "\"x\" appears twice"},
      {"parent folder", R"([{"paths": ["../w"], "weights": []}])", one_float,
       "leaves the manifest's folder"},
      {"absolute path", R"([{"paths": ["/etc/w"], "weights": []}])", one_float,
       "not relative to the manifest"},
  };
  // Each case must fail with INVALID_ARGUMENT and the expected text. The huge shape fails on its
  // second dimension, before any product could overflow. The quantised overflow is finite in
  // double and fails only once cast to float. The two path cases fail before the reader is asked
  // for anything.
  for (const auto& c : cases) {
    // Labels any failure with the case's name, since all cases share one loop.
    SCOPED_TRACE(c.what);
    const auto weights =
        ParseWeightsManifest(c.manifest, Shards({{"w", c.shard}}));
    ASSERT_FALSE(weights.ok());
    EXPECT_TRUE(util::IsInvalidArgument(weights.status())) << weights.status();
    EXPECT_THAT(std::string(weights.status().message()), HasSubstr(c.message));
  }
  // A shard that cannot be read stops the reading with its own status.
  const auto missing = ParseWeightsManifest(
      R"([{"paths": ["gone"], "weights": []}])", Shards({}));
  // Reader errors are not rewritten: Shards' NOT_FOUND comes back rather than INVALID_ARGUMENT.
  EXPECT_TRUE(util::IsNotFound(missing.status())) << missing.status();
}

}  // namespace
}  // namespace models
