// Checks every compiled pipeline byte for byte against a scalar reference
// written here from the formulas, on random images of awkward sizes, and
// checks the refusals: their codes, and that nothing is written.
//
// Every pipeline is compiled for several targets, and the runtime runs the
// best one the CPU supports. With the environment variable PIPELINE_VARIANT
// set to "baseline" (SSE2) or "avx2", the tests run that variant instead;
// ctest runs the suite once per variant.

#include "image/pipelines/image_pipelines.h"

#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Declared with C linkage so the name binds to the runtime's own symbol; the affinity test reads
// through it the processor count that sizes the worker pool.
extern "C" int halide_host_cpu_count();

namespace {

using ::testing::HasSubstr;

// ---- Compiled variants ---------------------------------------------------------

// The target features a forced variant may use, one bit per feature.
uint64_t allowed_features[(halide_target_feature_end + 63) / 64] = {};
// Counts every call of RestrictedVariants, refused ones included, so a test can see whether the
// runtime consulted the hook during one pipeline call; atomic so concurrent calls cannot lose a
// count.
std::atomic<int> variant_queries{0};

// Sets bit f % 64 of word f / 64, the layout the runtime's feature arrays use; a feature numbered
// 70 would set bit 6 of word 1. Bits are only ever added, by SetUp, before the hook is installed.
void Allow(std::initializer_list<halide_target_feature_t> features) {
  for (halide_target_feature_t f : features) allowed_features[f / 64] |= uint64_t{1} << (f % 64);
}

// Asked before each call which variants may run: none that needs a feature
// outside the allowed ones.
int RestrictedVariants(int count, const uint64_t* features) {
  // Counted before any decision, so a query that ends in refusal still shows up in the count.
  ++variant_queries;
  for (int i = 0; i < count; ++i) {
    // A feature asked for in word i but clear in allowed_features[i] refuses the variant at once.
    // Under "baseline" no bit is allowed, so every variant that needs any feature at all is
    // refused.
    if (features[i] & ~allowed_features[i]) return 0;
  }
  // Passing the mask is not enough: the default test still decides whether this CPU can run the
  // variant, so a forced "avx2" is refused wherever the default test refuses it.
  return halide_default_can_use_target_features(count, features);
}

// Read fresh on each call; an unset variable gives null, which every caller takes as "no variant
// forced".
const char* ForcedVariant() { return std::getenv("PIPELINE_VARIANT"); }

// The variant test the program had before the tests changed anything.
halide_can_use_target_features_t program_variant_test = nullptr;

// Registered as a global environment, so its SetUp runs once before the first test and the hook it
// installs stays in place for the whole run.
class VariantEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The setter returns the hook it replaces and is the only way shown to read it: installing the
    // default for a moment yields the program's own test, and the next call puts that test
    // straight back unchanged.
    program_variant_test =
        halide_set_custom_can_use_target_features(halide_default_can_use_target_features);
    halide_set_custom_can_use_target_features(program_variant_test);
    // With nothing forced the program's own test stays installed, and every pipeline runs the
    // variant that test picks.
    const char* variant = ForcedVariant();
    if (variant == nullptr) return;
    // The avx2 variant may use SSE4.1, AVX, AVX2, FMA and F16C; "baseline" adds no bit and so
    // allows no feature.
    if (std::string(variant) == "avx2") {
      Allow({halide_target_feature_sse41, halide_target_feature_avx, halide_target_feature_avx2,
             halide_target_feature_fma, halide_target_feature_f16c});
    } else {
      // Any other value fails SetUp instead of running the best variant silently; the failed
      // ASSERT returns from SetUp, so RestrictedVariants is then never installed.
      ASSERT_EQ(std::string(variant), "baseline") << "unknown PIPELINE_VARIANT";
    }
    // Installed last, once allowed_features is complete, so no query can see a partly built mask.
    halide_set_custom_can_use_target_features(RestrictedVariants);
  }
};

::testing::Environment* const variant_environment =
    ::testing::AddGlobalTestEnvironment(new VariantEnvironment);

// Skipped when no variant is forced, because only then is RestrictedVariants, the hook that
// counts, installed.
TEST(VariantTest, ForcedVariantIsTheOneAskedFor) {
  if (ForcedVariant() == nullptr) GTEST_SKIP() << "no variant forced";
  uint8_t pixels[16] = {};
  // Dimension fields are min, extent, stride and flags: x steps by 1 byte, rows by 4, giving a 4 x
  // 4 plane over pixels.
  halide_dimension_t dims[2] = {{0, 4, 1, 0}, {0, 4, 4, 0}};
  halide_buffer_t plane = {};
  plane.host = pixels;
  plane.type = halide_type_t(halide_type_uint, 8, 1);
  plane.dimensions = 2;
  plane.dim = dims;
  int before = variant_queries;
  // The plane is both source and destination; only the return code and the query count are
  // checked, never the pixels.
  ASSERT_EQ(gray_flip_halide(&plane, false, &plane), 0);
  // Compared with the count read just before the call, so queries made during earlier tests cannot
  // make this pass.
  EXPECT_GT(variant_queries, before) << "the pipelines were built for one target only";
}

// The kit's own test lets a variant beyond the baseline run only where the
// CPU also has the scalar extensions its code uses and the operating system
// saves the AVX registers.
TEST(VariantTest, KitChecksWhatTheVariantsUse) {
  // SetUp recorded the hook installed before any test; it must exist and must not be the default,
  // so the program installed a test of its own.
  ASSERT_NE(program_variant_test, nullptr);
  EXPECT_NE(program_variant_test, halide_default_can_use_target_features);
  // Built in the same word layout as allowed_features: feature f is bit f % 64 of word f / 64.
  uint64_t avx2[(halide_target_feature_end + 63) / 64] = {};
  for (halide_target_feature_t f :
       {halide_target_feature_sse41, halide_target_feature_avx, halide_target_feature_avx2,
        halide_target_feature_fma, halide_target_feature_f16c}) {
    avx2[f / 64] |= uint64_t{1} << (f % 64);
  }
  // The expected answer is the conjunction of five CPU checks, so the program's test must refuse
  // the avx2 feature set on a CPU that lacks any one of them and accept it where all five hold.
  const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("popcnt");
  // The word count is the array length, so the hook sees every feature word; only whether it
  // returned nonzero is compared with usable.
  EXPECT_EQ(program_variant_test(sizeof(avx2) / sizeof(avx2[0]), avx2) != 0, usable);
}

// The worker pool of the parallel pipelines is sized by the processors the
// process may run on, not by the machine's.
TEST(VariantTest, WorkerCountFollowsTheProcessAffinity) {
  // The whole affinity mask is saved first, so the process gets every processor back however the
  // checks in between turn out.
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  // sched_getaffinity succeeded, so at least one processor is set and the scan ends; a mask of {2,
  // 3} gives first = 2.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  // With one allowed processor the runtime must report 1, which a count of the machine's
  // processors would not give on a multiprocessor host.
  EXPECT_EQ(halide_host_cpu_count(), 1);
  // Restored before the second check, which expects the saved mask's size, so the count must
  // follow the mask in both directions and cannot be read once and kept.
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(halide_host_cpu_count(), CPU_COUNT(&saved));
}

// ---- Test images -------------------------------------------------------------

// A buffer descriptor over its own bytes, with guard bytes before and after
// the addressed span so that stray writes show up in the byte comparison.
class TestBuffer {
 public:
  // Guard width on each side of the addressed span; a write that lands in a guard changes bytes
  // the comparisons cover.
  static constexpr int kGuard = 64;

  // Finds the lowest and highest byte offsets the dimensions reach: each adds (extent - 1) *
  // stride to high when positive and to low when negative, and an extent of zero or less adds
  // nothing. Plane(3, 2) has spans 2 and 3, so high = 5, low = 0, and 6 + 128 bytes are allocated.
  explicit TestBuffer(std::vector<halide_dimension_t> dims) : dims_(std::move(dims)) {
    int64_t low = 0, high = 0;
    for (const halide_dimension_t& d : dims_) {
      if (d.extent <= 0) continue;
      // Widened before the multiply, so a large stride times the extent cannot overflow int.
      int64_t span = int64_t{d.extent - 1} * d.stride;
      (span < 0 ? low : high) += span;
    }
    // high - low + 1 bytes of image and a guard on each side, all zero until Randomize runs.
    bytes_.assign(static_cast<size_t>(high - low + 1 + 2 * kGuard), 0);
    // The origin lies a guard's width past the start, plus -low, so the most negative offset still
    // lands just past the front guard; with low = -4 the origin is 68.
    origin_ = static_cast<size_t>(kGuard - low);
    buffer_.host = bytes_.data() + origin_;
    buffer_.type = halide_type_t(halide_type_uint, 8, 1);
    buffer_.dimensions = static_cast<int32_t>(dims_.size());
    // The descriptor's dim array is dims_ itself, so changes made through dim() show in raw(); the
    // refusal cases use this to alter min, extent or stride after allocation, leaving bytes_ at
    // its original size.
    buffer_.dim = dims_.data();
  }

  // Copying is deleted because host and dim point into this object's own vectors and a copy would
  // keep pointing at the original's; the factories still return by value through guaranteed copy
  // elision.
  TestBuffer(const TestBuffer&) = delete;
  TestBuffer& operator=(const TestBuffer&) = delete;

  // The row stride defaults to w, leaving no padding; a larger stride leaves padding bytes after
  // each row that the byte comparisons then cover.
  static TestBuffer Plane(int w, int h, int row_stride = 0) {
    return TestBuffer({{0, w, 1, 0}, {0, h, row_stride ? row_stride : w, 0}});
  }
  // Pixels interleaved: x steps by the channel count, rows by w * channels unless padded, channels
  // by 1, so Interleaved(2, 1, 3) lays out r g b r g b.
  static TestBuffer Interleaved(int w, int h, int channels, int row_stride = 0) {
    return TestBuffer({{0, w, channels, 0},
                       {0, h, row_stride ? row_stride : w * channels, 0},
                       {0, channels, 1, 0}});
  }
  // 4:2:0 chroma of a w x h luma plane, NV21-style pairs or two planes.
  static TestBuffer Chroma(int w, int h, bool planar) {
    // Rounded up, so an odd luma size still gets chroma for its last column or row: 5 x 3 gives 3
    // x 2.
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Planar: two cw x ch planes, channel 1 starting cw * ch bytes after channel 0.
    if (planar) return TestBuffer({{0, cw, 1, 0}, {0, ch, cw, 0}, {0, 2, cw * ch, 0}});
    // Interleaved: each pair holds channel 0 then channel 1; the tests store V in channel 0 and U
    // in channel 1.
    return TestBuffer({{0, cw, 2, 0}, {0, ch, 2 * cw, 0}, {0, 2, 1, 0}});
  }

  halide_buffer_t* raw() { return &buffer_; }
  halide_dimension_t& dim(int i) { return dims_[i]; }
  int extent(int i) const { return dims_[i].extent; }

  // Byte index in bytes_ of sample (x, y, c), measured from the origin and ignoring each
  // dimension's min; the channel term is added only for three-dimensional buffers, so c has no
  // effect on a plane. Computed in 64 bits like the constructor's spans.
  size_t Offset(int x, int y, int c) const {
    int64_t offset = int64_t{x} * dims_[0].stride + int64_t{y} * dims_[1].stride;
    if (dims_.size() > 2) offset += int64_t{c} * dims_[2].stride;
    return static_cast<size_t>(static_cast<int64_t>(origin_) + offset);
  }
  uint8_t at(int x, int y, int c = 0) const { return bytes_[Offset(x, y, c)]; }
  uint8_t& at(int x, int y, int c = 0) { return bytes_[Offset(x, y, c)]; }

  // Fills every byte, guards and row padding included, so the bytes a pipeline must leave alone
  // hold random values and Expected copies those same values.
  void Randomize(std::mt19937& rng) {
    for (uint8_t& b : bytes_) b = static_cast<uint8_t>(rng());
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<halide_dimension_t> dims_;
  std::vector<uint8_t> bytes_;
  size_t origin_ = 0;
  halide_buffer_t buffer_ = {};
};

// The bytes a destination must hold afterwards: its old bytes, with the
// computed samples in place. Comparing whole byte arrays also proves that
// padding and guard bytes were left alone.
class Expected {
 public:
  // Copies the destination's bytes when built, so it must be made after the destination is
  // randomized and before the pipeline runs; it keeps a reference to dst and must not outlive it.
  explicit Expected(const TestBuffer& dst) : dst_(dst), bytes_(dst.bytes()) {}
  // Uses the destination's own offset rule, so each computed sample replaces exactly the byte the
  // pipeline should write and nothing else.
  void Set(int x, int y, int c, uint8_t v) { bytes_[dst_.Offset(x, y, c)] = v; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  const TestBuffer& dst_;
  std::vector<uint8_t> bytes_;
};

// Fills `expected` with f(x, y, c) over the destination's extents.
void ForEachSample(TestBuffer& dst, Expected& expected,
                   const std::function<uint8_t(int, int, int)>& f) {
  // A two-dimensional buffer counts as one channel, c = 0. Rows, then columns, then channels are
  // visited, and f is called once per sample.
  int channels = dst.raw()->dimensions > 2 ? dst.extent(2) : 1;
  for (int y = 0; y < dst.extent(1); ++y)
    for (int x = 0; x < dst.extent(0); ++x)
      for (int c = 0; c < channels; ++c) expected.Set(x, y, c, f(x, y, c));
}

// Captures the runtime's error messages instead of printing them, for the
// life of the object.
std::string last_error;
// Overwrites on each report, so only the most recent message is kept; the user-context pointer is
// ignored.
void CaptureError(void*, const char* message) { last_error = message; }
class ErrorCapture {
 public:
  // The setter returns the handler it replaces, which the destructor reinstates; clearing
  // last_error keeps a message from an earlier refusal from satisfying the next substring check.
  ErrorCapture() : previous_(halide_set_error_handler(CaptureError)) { last_error.clear(); }
  // Reinstates the previous handler, so capture ends with the object's scope and later tests get
  // the usual reporting.
  ~ErrorCapture() { halide_set_error_handler(previous_); }

 private:
  halide_error_handler_t previous_;
};

// ---- Scalar references, from the formulas -----------------------------------

uint8_t RefLuma(int r, int g, int b) {
  // The three weights sum to 65535, so gray v gives l = 65535 * v; the largest s, 257 * 65535 *
  // 255 + 32768 = 4294868993, still fits in 32 bits.
  uint32_t l = 19595u * r + 38469u * g + 7471u * b;
  uint32_t s = 257u * l + 32768u;
  // Adding s >> 24 before the final shift corrects the rounding. Red gives l = 19595 * 255 =
  // 4996725, s = 1284191093, s >> 24 = 76 and (s + 76) >> 24 = 76, the worked luma of red below.
  return static_cast<uint8_t>((s + (s >> 24)) >> 24);
}

uint8_t RefChromaValue(int32_t q) {
  // For 8-bit inputs q lies between -32767 * 255 and 32768 * 255, so the sum stays between 65535
  // and 4294901760 and the cast to 32 bits keeps its value.
  uint32_t b = static_cast<uint32_t>(int64_t{257} * q + 2147450880);
  // Same rounding as RefLuma. Black gives q = 0, b = 2147450880, b >> 24 = 127 and a result of
  // 127; white gives V with q = 255, b = 2147516415 and 128, the worked values below.
  return static_cast<uint8_t>((b + (b >> 24)) >> 24);
}
// Each weight set, here and in RefU, sums to 1, so gray v gives q = v: 127 and below come out as
// 127, 128 and above as 128, as the worked grays show.
uint8_t RefV(int r, int g, int b) { return RefChromaValue(32768 * r - 27459 * g - 5308 * b); }
uint8_t RefU(int r, int g, int b) { return RefChromaValue(-11075 * r - 21692 * g + 32768 * b); }

// floor(v / 65536), whatever the sign.
int32_t FloorShift16(int64_t v) { return static_cast<int32_t>(std::floor(v / 65536.0)); }

// Both bounds are applied before the narrowing cast, so no value wraps around.
uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct Rgb8 {
  uint8_t r, g, b;
};
// Each offset constant is its coefficient times 128, so u = v = 128 adds nothing and grays pass
// through. For y = 100 and u = v = 127 the shifts are floor(-1.40), floor(-1.06) and floor(-1.77),
// all -2, giving 98, 100 + 2 = 102 and 98. For y, u, v all 0 green gets 0 - floor(-135.44) = 136.
Rgb8 RefYuvToRgb(int y, int u, int v) {
  return {Clamp255(y + FloorShift16(91881 * v - 11760768)),
          Clamp255(y - FloorShift16(46802 * v + 22544 * u - 8876288)),
          Clamp255(y + FloorShift16(116130 * u - 14864640))};
}

// Truncates toward zero after the float multiply: 0.5f gives 32768, 2.0f gives 131072 and 2 / 3
// gives 43690. A step written as n / 65536.0f with n below 2^24 comes back as exactly n.
int32_t RefFixed(float scale) { return static_cast<int32_t>(scale * 65536.0f); }

// One bilinear sample of destination (x, y), steps 1 to 6 of the rule.
uint8_t RefBilinear(const std::function<int(int, int)>& src, int w, int h, int x, int y,
                    int32_t sx, int32_t sy) {
  // Source position in 16.16 fixed point, held in 64 bits; at scale 0.5 (sx = 32768) destination x
  // = 1 gives fx = 32768, so x0 = 0 with fraction 32768.
  int64_t fx = int64_t{x} * sx, fy = int64_t{y} * sy;
  int64_t x0 = fx >> 16, y0 = fy >> 16;
  // The 16-bit fraction becomes a weight from 0 to 255 by dividing by 257 (65535 / 257 = 255); a
  // fraction of 32768 gives 127.
  int wx = static_cast<int>(fx & 0xFFFF) / 257, wy = static_cast<int>(fy & 0xFFFF) / 257;
  // Both neighbours are clamped into the image, so the last column blends with itself and a zero
  // step reads column 0 for every x.
  auto clampi = [](int64_t v, int64_t hi) { return static_cast<int>(v < 0 ? 0 : v > hi ? hi : v); };
  int xa = clampi(x0, w - 1), xb = clampi(x0 + 1, w - 1);
  int ya = clampi(y0, h - 1), yb = clampi(y0 + 1, h - 1);
  // Each row pair is blended with +127 for rounding before the two rows are blended; for source
  // {0, 255} at x = 1, top = (128 * 0 + 127 * 255 + 127) / 255 = 127, the worked value.
  int top = ((255 - wx) * src(xa, ya) + wx * src(xb, ya) + 127) / 255;
  int bottom = ((255 - wx) * src(xa, yb) + wx * src(xb, yb) + 127) / 255;
  return static_cast<uint8_t>(((255 - wy) * top + wy * bottom + 127) / 255);
}

// Source coordinates of destination (x, y) for a rotation, from the mapping.
void RefRotate(int angle, int w, int h, int x, int y, int* sx, int* sy) {
  // Destination (x, y) reads the returned source position in a w x h source; at 90 degrees the
  // hand-worked 3 x 2 image gives destination (0, 0) from source (2, 0) = 3 and (1, 0) from (2, 1)
  // = 6. Any angle but 90, 180 and 270 copies, as 45, -90 and 360 do in the hand-worked cases.
  switch (angle) {
    case 90: *sx = w - 1 - y; *sy = x; break;
    case 180: *sx = w - 1 - x; *sy = h - 1 - y; break;
    case 270: *sx = y; *sy = h - 1 - x; break;
    default: *sx = x; *sy = y;
  }
}

// ---- Sizes --------------------------------------------------------------------

struct Size {
  int w, h;
};
// Odd and even dimensions from 1 x 1 upward; odd ones round the chroma extents up, so 17 x 3 has 9
// x 2 chroma.
const Size kSizes[] = {{1, 1},  {5, 3},   {15, 2},   {16, 5},
                       {17, 3}, {33, 7},  {40, 19},  {70, 37}, {131, 67}};

// ---- Flip and rotation ----------------------------------------------------------

TEST(FlipTest, HandWorkedGrayImage) {
  TestBuffer src = TestBuffer::Plane(3, 2);
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  // Row-major fill of values 1 to 6: i = 4 lands at (1, 1).
  for (int i = 0; i < 6; ++i) src.at(i % 3, i / 3) = pixels[i];
  struct Case {
    bool vertical;
    std::vector<uint8_t> rows;
  } cases[] = {{false, {3, 2, 1, 6, 5, 4}}, {true, {4, 5, 6, 1, 2, 3}}};
  for (const Case& c : cases) {
    TestBuffer dst = TestBuffer::Plane(3, 2);
    // A horizontal flip reverses each row; a vertical one swaps the two rows, as the two expected
    // lists show.
    ASSERT_EQ(gray_flip_halide(src.raw(), c.vertical, dst.raw()), 0);
    std::vector<uint8_t> got;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) got.push_back(dst.at(x, y));
    EXPECT_EQ(got, c.rows) << "vertical " << c.vertical;
  }
}

TEST(RotateTest, HandWorkedGrayImage) {
  TestBuffer src = TestBuffer::Plane(3, 2);
  for (int i = 0; i < 6; ++i) src.at(i % 3, i / 3) = static_cast<uint8_t>(i + 1);
  struct Case {
    int angle, w, h;
    std::vector<uint8_t> rows;
  } cases[] = {{90, 2, 3, {3, 6, 2, 5, 1, 4}},
               {270, 2, 3, {4, 1, 5, 2, 6, 3}},
               {180, 3, 2, {6, 5, 4, 3, 2, 1}},
               {45, 3, 2, {1, 2, 3, 4, 5, 6}},
               {-90, 3, 2, {1, 2, 3, 4, 5, 6}},
               {360, 3, 2, {1, 2, 3, 4, 5, 6}}};
  for (const Case& c : cases) {
    // The destination takes the rotated size per case, so 90 and 270 fill a 2 x 3 plane; the other
    // angles copy into 3 x 2 unchanged.
    TestBuffer dst = TestBuffer::Plane(c.w, c.h);
    ASSERT_EQ(gray_rotate_halide(src.raw(), c.angle, dst.raw()), 0) << c.angle;
    std::vector<uint8_t> got;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) got.push_back(dst.at(x, y));
    EXPECT_EQ(got, c.rows) << "angle " << c.angle;
  }
}

TEST(FlipTest, MatchesReferenceOnEveryLayout) {
  std::mt19937 rng(1);
  for (Size s : kSizes) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " vertical " << vertical);
      // Maps destination to source within the w x h it is given, so the chroma can pass its own
      // extents.
      auto flip = [&](int x, int y, int w, int h, int* sx, int* sy) {
        *sx = vertical ? x : w - 1 - x;
        *sy = vertical ? h - 1 - y : y;
      };
      // Gray, with padded rows.
      TestBuffer src = TestBuffer::Plane(s.w, s.h, s.w + 3), dst = TestBuffer::Plane(s.w, s.h, s.w + 5);
      // Source and destination rows are padded by different amounts, 3 and 5 bytes, so strides
      // differ between the two, and the destination's padding must keep its random bytes.
      src.Randomize(rng);
      dst.Randomize(rng);
      Expected expected(dst);
      ForEachSample(dst, expected, [&](int x, int y, int) {
        int sx, sy;
        flip(x, y, s.w, s.h, &sx, &sy);
        return src.at(sx, sy);
      });
      ASSERT_EQ(gray_flip_halide(src.raw(), vertical, dst.raw()), 0);
      EXPECT_EQ(dst.bytes(), expected.bytes());

      // Each channel count flips into a destination padded by 2 bytes per row.
      for (int channels : {3, 4}) {
        TestBuffer rgb = TestBuffer::Interleaved(s.w, s.h, channels);
        TestBuffer out = TestBuffer::Interleaved(s.w, s.h, channels, s.w * channels + 2);
        rgb.Randomize(rng);
        out.Randomize(rng);
        Expected want(out);
        ForEachSample(out, want, [&](int x, int y, int c) {
          int sx, sy;
          flip(x, y, s.w, s.h, &sx, &sy);
          return rgb.at(sx, sy, c);
        });
        ASSERT_EQ(rgb_flip_halide(rgb.raw(), vertical, out.raw()), 0);
        EXPECT_EQ(out.bytes(), want.bytes()) << channels << " channels";
      }

      for (bool planar : {false, true}) {
        TestBuffer y_src = TestBuffer::Plane(s.w, s.h), uv_src = TestBuffer::Chroma(s.w, s.h, planar);
        // The destination chroma takes the opposite layout of the source, so every flip also
        // converts between interleaved and planar chroma.
        TestBuffer y_dst = TestBuffer::Plane(s.w, s.h), uv_dst = TestBuffer::Chroma(s.w, s.h, !planar);
        for (TestBuffer* b : {&y_src, &uv_src, &y_dst, &uv_dst}) b->Randomize(rng);
        Expected want_y(y_dst), want_uv(uv_dst);
        ForEachSample(y_dst, want_y, [&](int x, int y, int) {
          int sx, sy;
          flip(x, y, s.w, s.h, &sx, &sy);
          return y_src.at(sx, sy);
        });
        // The chroma is mirrored within its own extents.
        ForEachSample(uv_dst, want_uv, [&](int x, int y, int c) {
          int sx, sy;
          // For a 5-wide image the chroma is 3 wide, so a horizontal flip sends chroma column 0 to
          // column 2.
          flip(x, y, uv_src.extent(0), uv_src.extent(1), &sx, &sy);
          return uv_src.at(sx, sy, c);
        });
        ASSERT_EQ(yuv_flip_halide(y_src.raw(), uv_src.raw(), vertical, y_dst.raw(), uv_dst.raw()), 0);
        EXPECT_EQ(y_dst.bytes(), want_y.bytes());
        EXPECT_EQ(uv_dst.bytes(), want_uv.bytes()) << "planar source " << planar;
      }
    }
  }
}

TEST(RotateTest, MatchesReferenceOnEveryLayout) {
  std::mt19937 rng(2);
  for (Size s : kSizes) {
    for (int angle : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " angle " << angle);
      bool turn = angle == 90 || angle == 270;
      // 90 and 270 swap the destination's dimensions: a 5 x 3 source fills a 3 x 5 destination.
      int w = turn ? s.h : s.w, h = turn ? s.w : s.h;

      TestBuffer src = TestBuffer::Plane(s.w, s.h, s.w + 1), dst = TestBuffer::Plane(w, h, w + 2);
      src.Randomize(rng);
      dst.Randomize(rng);
      Expected expected(dst);
      ForEachSample(dst, expected, [&](int x, int y, int) {
        int sx, sy;
        RefRotate(angle, s.w, s.h, x, y, &sx, &sy);
        return src.at(sx, sy);
      });
      ASSERT_EQ(gray_rotate_halide(src.raw(), angle, dst.raw()), 0);
      EXPECT_EQ(dst.bytes(), expected.bytes());

      // RGBA into RGB drops alpha.
      for (int from : {3, 4}) {
        for (int to : {3, 4}) {
          // Only 3 into 3, 4 into 3 and 4 into 4 run; adding a channel is not a rotation case.
          if (to > from) continue;
          TestBuffer rgb = TestBuffer::Interleaved(s.w, s.h, from);
          TestBuffer out = TestBuffer::Interleaved(w, h, to);
          rgb.Randomize(rng);
          out.Randomize(rng);
          Expected want(out);
          ForEachSample(out, want, [&](int x, int y, int c) {
            int sx, sy;
            RefRotate(angle, s.w, s.h, x, y, &sx, &sy);
            return rgb.at(sx, sy, c);
          });
          ASSERT_EQ(rgb_rotate_halide(rgb.raw(), angle, out.raw()), 0);
          EXPECT_EQ(out.bytes(), want.bytes()) << from << " into " << to;
        }
      }

      for (bool planar : {false, true}) {
        TestBuffer y_src = TestBuffer::Plane(s.w, s.h), uv_src = TestBuffer::Chroma(s.w, s.h, planar);
        // Chroma sized from the rotated luma, with the same layout as the source's, unlike the
        // flip cases.
        TestBuffer y_dst = TestBuffer::Plane(w, h), uv_dst = TestBuffer::Chroma(w, h, planar);
        for (TestBuffer* b : {&y_src, &uv_src, &y_dst, &uv_dst}) b->Randomize(rng);
        Expected want_y(y_dst), want_uv(uv_dst);
        ForEachSample(y_dst, want_y, [&](int x, int y, int) {
          int sx, sy;
          RefRotate(angle, s.w, s.h, x, y, &sx, &sy);
          return y_src.at(sx, sy);
        });
        ForEachSample(uv_dst, want_uv, [&](int x, int y, int c) {
          int sx, sy;
          // Chroma turns within its own extents: a 5 x 3 image's 3 x 2 chroma at 90 degrees fills
          // 2 x 3.
          RefRotate(angle, uv_src.extent(0), uv_src.extent(1), x, y, &sx, &sy);
          return uv_src.at(sx, sy, c);
        });
        ASSERT_EQ(yuv_rotate_halide(y_src.raw(), uv_src.raw(), angle, y_dst.raw(), uv_dst.raw()), 0);
        EXPECT_EQ(y_dst.bytes(), want_y.bytes());
        EXPECT_EQ(uv_dst.bytes(), want_uv.bytes()) << "planar " << planar;
      }
    }
  }
}

TEST(RotateTest, DestinationMayTakePartOfTheRotatedImage) {
  std::mt19937 rng(3);
  TestBuffer src = TestBuffer::Plane(7, 5);
  src.Randomize(rng);
  // 90 degrees into 3 x 4: source columns 7 - 4 .. 6, rows 0 .. 2.
  TestBuffer dst = TestBuffer::Plane(3, 4);
  Expected expected(dst);
  // The 90-degree mapping with w = 7 gives sx = 6 - y and sy = x, so this 3 x 4 destination reads
  // only source columns 3 to 6 of rows 0 to 2.
  ForEachSample(dst, expected, [&](int x, int y, int) { return src.at(6 - y, x); });
  ASSERT_EQ(gray_rotate_halide(src.raw(), 90, dst.raw()), 0);
  EXPECT_EQ(dst.bytes(), expected.bytes());
}

// ---- Resize ----------------------------------------------------------------------

TEST(ResizeTest, WorkedValues) {
  struct Case {
    std::vector<uint8_t> src;
    float scale;
    std::vector<uint8_t> want;
  } cases[] = {
      {{0, 255}, 0.5f, {0, 127, 255, 255}},
      {{10, 20, 30, 40}, 1.0f, {10, 20, 30, 40}},
      {{10, 20, 30, 40}, 2.0f, {10, 30}},
      {{10, 20, 30, 40}, 0.0f, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    // The destination is as wide as the expected list: scale 0.5 turns 2 pixels into 4, scale 2
    // turns 4 into 2, and scale 0 turns 4 into 3 that all read pixel 0.
    int w = static_cast<int>(c.src.size()), dw = static_cast<int>(c.want.size());
    TestBuffer src = TestBuffer::Plane(w, 1), dst = TestBuffer::Plane(dw, 1);
    for (int x = 0; x < w; ++x) src.at(x, 0) = c.src[x];
    // One row with scale_y 1, so every sample comes from row 0 with a vertical weight of 0.
    ASSERT_EQ(gray_resize_halide(src.raw(), c.scale, 1.0f, dst.raw()), 0);
    std::vector<uint8_t> got;
    for (int x = 0; x < dw; ++x) got.push_back(dst.at(x, 0));
    EXPECT_EQ(got, c.want) << "scale " << c.scale;
  }

  // A 4 x 4 image at scale 2 keeps pixels (0, 0), (2, 0), (0, 2), (2, 2).
  TestBuffer src = TestBuffer::Plane(4, 4), dst = TestBuffer::Plane(2, 2);
  for (int i = 0; i < 16; ++i) src.at(i % 4, i / 4) = static_cast<uint8_t>(i * 10);
  ASSERT_EQ(gray_resize_halide(src.raw(), 2.0f, 2.0f, dst.raw()), 0);
  EXPECT_EQ(dst.at(0, 0), 0);
  EXPECT_EQ(dst.at(1, 0), 20);
  EXPECT_EQ(dst.at(0, 1), 80);
  EXPECT_EQ(dst.at(1, 1), 100);
}

// Scales are source / destination per axis, as the image buffers pass them,
// unless the case gives its own.
struct ResizeCase {
  Size src, dst;
  // Zero means the scale is derived from the sizes, so a zero scale cannot be given here; zero is
  // checked separately as a limit.
  float scale_x = 0, scale_y = 0;
};
// Each case runs in both directions of size; 1 x 1 into 5 x 3 reads pixel 0 for every sample, and
// 5 x 3 into 1 x 1 uses scales 5 and 3.
const ResizeCase kResizeCases[] = {
    {{1, 1}, {5, 3}},   {{5, 3}, {1, 1}},     {{17, 3}, {33, 7}}, {{33, 7}, {16, 5}},
    {{16, 9}, {15, 2}}, {{40, 19}, {17, 40}}, {{15, 8}, {16, 8}}, {{64, 33}, {21, 17}},
    // Wide rows: downscaling and enlarging.
    {{200, 150}, {140, 105}}, {{96, 50}, {150, 70}},
    // Exact halving (odd chroma sizes and chroma rows shorter than a vector
    // of pixels too), and scales of exactly 2 whose destination reaches past
    // half the source, clamped at the edges.
    {{128, 66}, {64, 33}}, {{130, 70}, {65, 35}}, {{80, 26}, {40, 13}},
    {{100, 40}, {70, 30}, 2.0f, 2.0f}, {{80, 42}, {40, 30}, 2.0f, 1.4f},
    // Source rows as wide as the vector paths' source windows (64, 32, 16
    // or 8 pixels, by target and layout), and one pixel narrower.
    {{64, 20}, {40, 12}}, {{63, 20}, {40, 12}}, {{32, 9}, {20, 6}}, {{31, 9}, {20, 6}},
    // The largest 16.16 source steps those windows hold, and one more.
    {{300, 12}, {165, 8}, 109226 / 65536.0f, 1.5f}, {{300, 12}, {165, 8}, 109227 / 65536.0f, 1.5f},
    {{300, 12}, {165, 8}, 121709 / 65536.0f, 1.5f}, {{300, 12}, {165, 8}, 121710 / 65536.0f, 1.5f},
    {{300, 12}, {165, 8}, 126702 / 65536.0f, 1.5f}, {{300, 12}, {165, 8}, 126703 / 65536.0f, 1.5f},
    {{300, 12}, {165, 8}, 128962 / 65536.0f, 1.5f}, {{300, 12}, {165, 8}, 128963 / 65536.0f, 1.5f},
};

// Float division, so 2 / 3 is not exact and RefFixed truncates it to 43690.
float ScaleOf(int from, int to) { return static_cast<float>(from) / static_cast<float>(to); }

TEST(ResizeTest, MatchesReferenceOnEveryLayout) {
  std::mt19937 rng(4);
  for (const ResizeCase& rc : kResizeCases) {
    SCOPED_TRACE(testing::Message() << rc.src.w << "x" << rc.src.h << " -> " << rc.dst.w << "x"
                                    << rc.dst.h);
    // Scales derived here are the same floats passed to the pipeline, and RefFixed turns them into
    // the 16.16 steps the reference uses.
    float scale_x = rc.scale_x ? rc.scale_x : ScaleOf(rc.src.w, rc.dst.w);
    float scale_y = rc.scale_y ? rc.scale_y : ScaleOf(rc.src.h, rc.dst.h);
    // Computed once per case and shared by every layout, the chroma included.
    int32_t sx = RefFixed(scale_x), sy = RefFixed(scale_y);

    // Source rows padded by 2 and destination rows by 1, so both strides differ from the widths.
    TestBuffer src = TestBuffer::Plane(rc.src.w, rc.src.h, rc.src.w + 2);
    TestBuffer dst = TestBuffer::Plane(rc.dst.w, rc.dst.h, rc.dst.w + 1);
    src.Randomize(rng);
    dst.Randomize(rng);
    Expected expected(dst);
    auto plane = [&](int x, int y) { return int{src.at(x, y)}; };
    ForEachSample(dst, expected, [&](int x, int y, int) {
      return RefBilinear(plane, rc.src.w, rc.src.h, x, y, sx, sy);
    });
    ASSERT_EQ(gray_resize_halide(src.raw(), scale_x, scale_y, dst.raw()), 0);
    EXPECT_EQ(dst.bytes(), expected.bytes());

    // Channels beyond the source's repeat its last one.
    for (int from : {3, 4}) {
      for (int to : {3, 4}) {
        TestBuffer rgb = TestBuffer::Interleaved(rc.src.w, rc.src.h, from);
        TestBuffer out = TestBuffer::Interleaved(rc.dst.w, rc.dst.h, to);
        rgb.Randomize(rng);
        out.Randomize(rng);
        Expected want(out);
        ForEachSample(out, want, [&](int x, int y, int c) {
          // A 3-channel source resized into 4 channels fills channel 3 from channel 2.
          int channel = std::min(c, from - 1);
          auto sample = [&](int px, int py) { return int{rgb.at(px, py, channel)}; };
          return RefBilinear(sample, rc.src.w, rc.src.h, x, y, sx, sy);
        });
        ASSERT_EQ(rgb_resize_halide(rgb.raw(), scale_x, scale_y, out.raw()), 0);
        EXPECT_EQ(out.bytes(), want.bytes()) << from << " into " << to;
      }
    }

    // Interleaved and planar chroma, also mixed; the chroma uses the luma's
    // scales with its own extents.
    for (int layout = 0; layout < 4; ++layout) {
      // Bit 0 picks the source chroma layout and bit 1 the destination's: 0 is interleaved to
      // interleaved, 3 planar to planar.
      bool src_planar = layout & 1, dst_planar = layout & 2;
      TestBuffer y_src = TestBuffer::Plane(rc.src.w, rc.src.h);
      TestBuffer uv_src = TestBuffer::Chroma(rc.src.w, rc.src.h, src_planar);
      TestBuffer y_dst = TestBuffer::Plane(rc.dst.w, rc.dst.h);
      TestBuffer uv_dst = TestBuffer::Chroma(rc.dst.w, rc.dst.h, dst_planar);
      for (TestBuffer* b : {&y_src, &uv_src, &y_dst, &uv_dst}) b->Randomize(rng);
      Expected want_y(y_dst), want_uv(uv_dst);
      auto luma = [&](int x, int y) { return int{y_src.at(x, y)}; };
      ForEachSample(y_dst, want_y, [&](int x, int y, int) {
        return RefBilinear(luma, rc.src.w, rc.src.h, x, y, sx, sy);
      });
      ForEachSample(uv_dst, want_uv, [&](int x, int y, int c) {
        auto chroma = [&](int px, int py) { return int{uv_src.at(px, py, c)}; };
        // A 17 x 3 source has 9 x 2 chroma and a 33 x 7 destination 17 x 4, yet the steps stay
        // those of 17 / 33 and 3 / 7.
        return RefBilinear(chroma, uv_src.extent(0), uv_src.extent(1), x, y, sx, sy);
      });
      ASSERT_EQ(yuv_resize_halide(y_src.raw(), uv_src.raw(), scale_x, scale_y, y_dst.raw(),
                                  uv_dst.raw()),
                0);
      EXPECT_EQ(y_dst.bytes(), want_y.bytes());
      EXPECT_EQ(uv_dst.bytes(), want_uv.bytes()) << "layout " << layout;
    }
  }
}

// Camera-sized frames run through the parallel strips.
TEST(ResizeTest, LargeGrayImageMatchesReference) {
  std::mt19937 rng(5);
  TestBuffer src = TestBuffer::Plane(640, 480), dst = TestBuffer::Plane(301, 203);
  src.Randomize(rng);
  // Non-integer scales in both axes, so every sample blends four pixels.
  float scale_x = ScaleOf(640, 301), scale_y = ScaleOf(480, 203);
  Expected expected(dst);
  auto plane = [&](int x, int y) { return int{src.at(x, y)}; };
  ForEachSample(dst, expected, [&](int x, int y, int) {
    // The same steps for every sample; only the call is repeated.
    return RefBilinear(plane, 640, 480, x, y, RefFixed(scale_x), RefFixed(scale_y));
  });
  ASSERT_EQ(gray_resize_halide(src.raw(), scale_x, scale_y, dst.raw()), 0);
  EXPECT_EQ(dst.bytes(), expected.bytes());
}

// Source positions beyond 32767 pixels need more than 32 bits in 16.16.
TEST(ResizeTest, VeryWideRowsKeepExactPositions) {
  std::mt19937 rng(6);
  const int kWide = 40000;
  // An 80000-pixel row, so the scale-1 destination is 80000 wide and the scale-2 one 40000.
  TestBuffer src = TestBuffer::Plane(2 * kWide, 1);
  src.Randomize(rng);
  for (float scale : {1.0f, 2.0f}) {
    int w = static_cast<int>(2 * kWide / scale);
    TestBuffer dst = TestBuffer::Plane(w, 1);
    ASSERT_EQ(gray_resize_halide(src.raw(), scale, 1.0f, dst.raw()), 0);
    int mismatches = 0;
    // Whole-number scales leave a fraction of 0 and a weight of 0, so each sample must equal
    // source x * scale exactly. At scale 2 destination x = 39999 reads 79998, whose 16.16 position
    // 39999 * 131072 = 5242748928 exceeds 2^32.
    for (int x = 0; x < w; ++x) mismatches += dst.at(x, 0) != src.at(static_cast<int>(x * scale), 0);
    EXPECT_EQ(mismatches, 0) << "scale " << scale;
  }
}

// ---- RGB conversions ----------------------------------------------------------------

TEST(RgbConversionTest, WorkedValues) {
  struct Case {
    Rgb8 rgb;
    uint8_t y, u, v;
  } cases[] = {{{0, 0, 0}, 0, 127, 127},     {{255, 255, 255}, 255, 128, 128},
               {{255, 0, 0}, 76, 84, 255},   {{0, 255, 0}, 150, 43, 20},
               {{0, 0, 255}, 29, 255, 107},  {{127, 127, 127}, 127, 127, 127},
               {{128, 128, 128}, 128, 128, 128}};
  for (const Case& c : cases) {
    TestBuffer rgb = TestBuffer::Interleaved(1, 1, 3);
    rgb.at(0, 0, 0) = c.rgb.r;
    rgb.at(0, 0, 1) = c.rgb.g;
    rgb.at(0, 0, 2) = c.rgb.b;
    TestBuffer gray = TestBuffer::Plane(1, 1), y = TestBuffer::Plane(1, 1);
    // A 1 x 1 image has 1 x 1 interleaved chroma.
    TestBuffer uv = TestBuffer::Chroma(1, 1, false);
    ASSERT_EQ(rgb_gray_halide(rgb.raw(), gray.raw()), 0);
    ASSERT_EQ(rgb_yuv_halide(rgb.raw(), y.raw(), uv.raw()), 0);
    EXPECT_EQ(gray.at(0, 0), c.y);
    EXPECT_EQ(y.at(0, 0), c.y);
    // Channel 1 holds U and channel 0 holds V, the order Chroma's interleaved layout stores.
    EXPECT_EQ(uv.at(0, 0, 1), c.u);
    EXPECT_EQ(uv.at(0, 0, 0), c.v);
  }
  // Every neutral gray keeps its value.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(RefLuma(v, v, v), v);
}

// Converts `rgb` into `gray` and checks every sample against the reference
// luma.
void ExpectGrayOf(TestBuffer& rgb, TestBuffer& gray) {
  Expected want(gray);
  // The reference covers only the gray plane's extents, so a source wider than it contributes just
  // its first columns.
  ForEachSample(gray, want, [&](int x, int y, int) {
    return RefLuma(rgb.at(x, y, 0), rgb.at(x, y, 1), rgb.at(x, y, 2));
  });
  ASSERT_EQ(rgb_gray_halide(rgb.raw(), gray.raw()), 0);
  EXPECT_EQ(gray.bytes(), want.bytes());
}

// Converts `rgb` into luma `y` and chroma `uv` and checks both against the
// references: each 2 x 2 block takes the chroma of its top-left pixel.
void ExpectYuvOf(TestBuffer& rgb, TestBuffer& y, TestBuffer& uv) {
  Expected want_y(y), want_uv(uv);
  ForEachSample(y, want_y, [&](int x, int yy, int) {
    return RefLuma(rgb.at(x, yy, 0), rgb.at(x, yy, 1), rgb.at(x, yy, 2));
  });
  ForEachSample(uv, want_uv, [&](int x, int yy, int c) {
    // The top-left pixel of block (x, yy) is (2x, 2yy); since chroma width is (w + 1) / 2, the
    // last block's column 2x is at most w - 1, so an odd width never reads past the image.
    int r = rgb.at(2 * x, 2 * yy, 0), g = rgb.at(2 * x, 2 * yy, 1), b = rgb.at(2 * x, 2 * yy, 2);
    return c == 0 ? RefV(r, g, b) : RefU(r, g, b);
  });
  ASSERT_EQ(rgb_yuv_halide(rgb.raw(), y.raw(), uv.raw()), 0);
  EXPECT_EQ(y.bytes(), want_y.bytes());
  EXPECT_EQ(uv.bytes(), want_uv.bytes());
}

TEST(RgbConversionTest, MatchesReference) {
  std::mt19937 rng(7);
  for (Size s : kSizes) {
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " channels " << channels);
      // Source rows padded by one byte, so the stride is not a multiple of the channel count.
      TestBuffer rgb = TestBuffer::Interleaved(s.w, s.h, channels, s.w * channels + 1);
      rgb.Randomize(rng);

      TestBuffer gray = TestBuffer::Plane(s.w, s.h, s.w + 3);
      gray.Randomize(rng);
      ExpectGrayOf(rgb, gray);

      for (int to : {1, 2, 3, 4, 5}) {
        TestBuffer out = TestBuffer::Interleaved(s.w, s.h, to);
        out.Randomize(rng);
        Expected want(out);
        ForEachSample(out, want, [&](int x, int y, int c) {
          // Channel 3 is always 255, even from a 4-channel source, and channel 4 repeats blue
          // through min(c, 2); one-channel outputs take red and two-channel outputs red and green.
          return c == 3 ? uint8_t{255} : rgb.at(x, y, std::min(c, 2));
        });
        ASSERT_EQ(rgb_rgb_halide(rgb.raw(), out.raw()), 0);
        EXPECT_EQ(out.bytes(), want.bytes()) << "into " << to;
      }

      for (bool planar : {false, true}) {
        // The luma plane is padded by one byte; the chroma is unpadded in both layouts.
        TestBuffer y = TestBuffer::Plane(s.w, s.h, s.w + 1), uv = TestBuffer::Chroma(s.w, s.h, planar);
        y.Randomize(rng);
        uv.Randomize(rng);
        SCOPED_TRACE(testing::Message() << "planar " << planar);
        ExpectYuvOf(rgb, y, uv);
      }
    }
  }
}

// A source wider than the destination converts its first columns, also
// where the destination is narrower than a vector step.
TEST(RgbConversionTest, WiderSourceConvertsItsFirstColumns) {
  std::mt19937 rng(8);
  for (int channels : {3, 4}) {
    // 80 x 5 source; destinations 10 and 40 wide take its first columns, and their chroma of 5 or
    // 20 by 3 reads source rows 0, 2 and 4.
    TestBuffer rgb = TestBuffer::Interleaved(80, 5, channels);
    rgb.Randomize(rng);
    for (int w : {10, 40}) {
      SCOPED_TRACE(testing::Message() << "channels " << channels << ", width " << w);
      TestBuffer gray = TestBuffer::Plane(w, 5);
      ExpectGrayOf(rgb, gray);
      TestBuffer y = TestBuffer::Plane(w, 5), uv = TestBuffer::Chroma(w, 5, false);
      ExpectYuvOf(rgb, y, uv);
    }
  }
}

TEST(RgbConversionTest, LargeImageToGrayMatchesReference) {
  std::mt19937 rng(8);
  // Four channels into a 333 x 101 plane, so the alpha byte of every pixel is skipped.
  TestBuffer rgb = TestBuffer::Interleaved(333, 101, 4), gray = TestBuffer::Plane(333, 101);
  rgb.Randomize(rng);
  ExpectGrayOf(rgb, gray);
}

// ---- YUV to RGB --------------------------------------------------------------------

TEST(YuvToRgbTest, WorkedValues) {
  struct Case {
    uint8_t y, u, v;
    Rgb8 want;
  } cases[] = {{0, 128, 128, {0, 0, 0}},       {255, 128, 128, {255, 255, 255}},
               {128, 128, 128, {128, 128, 128}}, {100, 127, 127, {98, 102, 98}},
               {76, 84, 255, {254, 1, 0}},     {150, 43, 20, {0, 255, 0}},
               {29, 255, 107, {0, 1, 254}},    {0, 0, 0, {0, 136, 0}},
               {255, 255, 255, {255, 121, 255}}};
  for (const Case& c : cases) {
    TestBuffer y = TestBuffer::Plane(1, 1), uv = TestBuffer::Chroma(1, 1, false);
    y.at(0, 0) = c.y;
    // Channel 0 is V and channel 1 is U, so u and v are written swapped relative to their order in
    // the case list.
    uv.at(0, 0, 0) = c.v;
    uv.at(0, 0, 1) = c.u;
    // Four output channels, so the alpha written as 255 is checked too.
    TestBuffer rgb = TestBuffer::Interleaved(1, 1, 4);
    ASSERT_EQ(yuv_rgb_halide(y.raw(), uv.raw(), false, rgb.raw()), 0);
    EXPECT_EQ(rgb.at(0, 0, 0), c.want.r) << int{c.y} << " " << int{c.u} << " " << int{c.v};
    EXPECT_EQ(rgb.at(0, 0, 1), c.want.g);
    EXPECT_EQ(rgb.at(0, 0, 2), c.want.b);
    EXPECT_EQ(rgb.at(0, 0, 3), 255);
  }
}

TEST(YuvToRgbTest, MatchesReferenceAtFullAndHalfSize) {
  std::mt19937 rng(9);
  for (Size s : kSizes) {
    for (bool halve : {false, true}) {
      for (bool planar : {false, true}) {
        // Halving outputs (w + 1) / 2 by (h + 1) / 2 pixels; k = 1 then doubles luma coordinates
        // and k = 0 halves chroma ones.
        int w = halve ? (s.w + 1) / 2 : s.w, h = halve ? (s.h + 1) / 2 : s.h;
        int k = halve ? 1 : 0;
        // Luma rows padded by 2 bytes; the output below is padded by 3.
        TestBuffer y = TestBuffer::Plane(s.w, s.h, s.w + 2), uv = TestBuffer::Chroma(s.w, s.h, planar);
        y.Randomize(rng);
        uv.Randomize(rng);
        // Narrow outputs of every channel count are computed too.
        for (int channels : {1, 2, 3, 4, 5}) {
          SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " halve " << halve << " planar "
                                          << planar << " channels " << channels);
          TestBuffer rgb = TestBuffer::Interleaved(w, h, channels, w * channels + 3);
          rgb.Randomize(rng);
          Expected want(rgb);
          ForEachSample(rgb, want, [&](int x, int yy, int c) {
            // At full size x = 5 reads luma column 5 and chroma column 2; halved, x = 5 reads luma
            // column 10 and chroma column 5.
            int cx = x >> (1 - k), cy = yy >> (1 - k);
            Rgb8 p = RefYuvToRgb(y.at(x << k, yy << k), uv.at(cx, cy, 1), uv.at(cx, cy, 0));
            // Every channel from 3 onward is 255, so 5-channel outputs end with two 255s.
            return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : uint8_t{255};
          });
          ASSERT_EQ(yuv_rgb_halide(y.raw(), uv.raw(), halve, rgb.raw()), 0);
          EXPECT_EQ(rgb.bytes(), want.bytes());
        }
      }
    }
  }
}

// Every chroma pair, each with luma 0, 255 and two random values in its
// 2 x 2 block, so that every term meets both clamps.
TEST(YuvToRgbTest, EveryChromaPairMatchesReference) {
  std::mt19937 rng(10);
  // 512 x 512 luma has 256 x 256 chroma, one block per chroma pair.
  TestBuffer y = TestBuffer::Plane(512, 512), uv = TestBuffer::Chroma(512, 512, false);
  for (int cy = 0; cy < 256; ++cy) {
    for (int cx = 0; cx < 256; ++cx) {
      // V takes the block's column and U its row, so the 65536 blocks cover every pair once.
      uv.at(cx, cy, 0) = static_cast<uint8_t>(cx);
      uv.at(cx, cy, 1) = static_cast<uint8_t>(cy);
      y.at(2 * cx, 2 * cy) = 0;
      y.at(2 * cx + 1, 2 * cy) = 255;
      y.at(2 * cx, 2 * cy + 1) = static_cast<uint8_t>(rng());
      y.at(2 * cx + 1, 2 * cy + 1) = static_cast<uint8_t>(rng());
    }
  }
  for (int channels : {3, 4}) {
    // Never randomized, so the output and Expected's copy start as zeros.
    TestBuffer rgb = TestBuffer::Interleaved(512, 512, channels);
    Expected want(rgb);
    ForEachSample(rgb, want, [&](int x, int yy, int c) {
      Rgb8 p = RefYuvToRgb(y.at(x, yy), uv.at(x / 2, yy / 2, 1), uv.at(x / 2, yy / 2, 0));
      return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : uint8_t{255};
    });
    ASSERT_EQ(yuv_rgb_halide(y.raw(), uv.raw(), false, rgb.raw()), 0);
    EXPECT_EQ(rgb.bytes(), want.bytes()) << channels << " channels";
  }
}

TEST(YuvToRgbTest, RgbRoundTripKeepsPrimaries) {
  // RGB -> YUV -> RGB on one 2 x 2 block whose top-left pixel is pure red
  // and whose others are blue: the chroma is red's.
  TestBuffer rgb = TestBuffer::Interleaved(2, 2, 3);
  for (int i = 0; i < 4; ++i) {
    rgb.at(i % 2, i / 2, 0) = i == 0 ? 255 : 0;
    rgb.at(i % 2, i / 2, 1) = 0;
    rgb.at(i % 2, i / 2, 2) = i == 0 ? 0 : 255;
  }
  TestBuffer y = TestBuffer::Plane(2, 2), uv = TestBuffer::Chroma(2, 2, false);
  ASSERT_EQ(rgb_yuv_halide(rgb.raw(), y.raw(), uv.raw()), 0);
  // The block's chroma is red's: V 255 and U 84, the worked values for red.
  EXPECT_EQ(uv.at(0, 0, 0), 255);
  EXPECT_EQ(uv.at(0, 0, 1), 84);
  TestBuffer back = TestBuffer::Interleaved(2, 2, 3);
  ASSERT_EQ(yuv_rgb_halide(y.raw(), uv.raw(), false, back.raw()), 0);
  // Top-left luma is red's 76, so the pixel converts as the worked case 76, 84, 255 does, to 254,
  // 1, 0.
  EXPECT_EQ(back.at(0, 0, 0), 254);
  EXPECT_EQ(back.at(0, 0, 1), 1);
  EXPECT_EQ(back.at(0, 0, 2), 0);
}

// ---- Refusals ----------------------------------------------------------------------

// One refused call: the pipeline must return `code` and name `message` in
// its report when given; `call` builds its buffers and checks with
// Untouched that its outputs keep their bytes.
struct Refusal {
  std::string name;
  int code;
  std::string message;
  std::function<int()> call;
};

// Each refused call runs inside its own capture and trace, so the report lands in last_error and a
// failure names its case.
void ExpectRefused(const Refusal& r) {
  SCOPED_TRACE(r.name);
  ErrorCapture capture;
  EXPECT_EQ(r.call(), r.code);
  // An empty message skips the report check; every case listed below gives one.
  if (!r.message.empty()) {
    EXPECT_THAT(last_error, HasSubstr(r.message));
  }
}

// Calls f with the buffers, recording the output bytes before the call and
// checking them after.
int Untouched(std::initializer_list<TestBuffer*> outputs, const std::function<int()>& f) {
  // Snapshots each output's whole array, guards included, before the call.
  std::vector<std::vector<uint8_t>> before;
  for (TestBuffer* b : outputs) before.push_back(b->bytes());
  int result = f();
  size_t i = 0;
  // A changed output fails the expectation, but the result is still returned so the code is
  // checked too.
  for (TestBuffer* b : outputs) EXPECT_EQ(b->bytes(), before[i++]) << "output written";
  return result;
}

std::vector<Refusal> Refusals() {
  auto gray = [](int w, int h) { return TestBuffer::Plane(w, h); };
  std::vector<Refusal> cases;
  // No Untouched wrapper, since no destination buffer exists to compare.
  cases.push_back({"null destination", -12, "dst_y", [=] {
                     TestBuffer src = gray(4, 4);
                     return gray_flip_halide(src.raw(), false, nullptr);
                   }});
  cases.push_back({"three-dimensional source", -43, "src_y", [=] {
                     TestBuffer src = TestBuffer::Interleaved(4, 4, 3), dst = gray(4, 4);
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  cases.push_back({"16-bit source", -3, "src_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     src.raw()->type.bits = 16;
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  // The source claims x from 1 to 4 while the destination covers 0 to 3.
  cases.push_back({"source min 1 in x, flip", -4, "src_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     src.dim(0).min = 1;
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  // An explicit descriptor with x min -1, extent 5 and rows 5 bytes apart.
  cases.push_back({"source min -1 in x, rotation", -8, "src_y.min.0", [=] {
                     TestBuffer src = TestBuffer({{-1, 5, 1, 0}, {0, 4, 5, 0}}), dst = gray(4, 4);
                     return Untouched({&dst}, [&] { return gray_rotate_halide(src.raw(), 0, dst.raw()); });
                   }});
  // Every other byte in x, rows 8 bytes apart; the report names the stride of dimension 0.
  cases.push_back({"source x stride 2", -8, "src_y.stride.0", [=] {
                     TestBuffer src = TestBuffer({{0, 4, 2, 0}, {0, 4, 8, 0}}), dst = gray(4, 4);
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), true, dst.raw()); });
                   }});
  // A flip needs equal extents; 5 wide from 4 wide is refused.
  cases.push_back({"flip destination of another size", -8, "dst_y.extent.0", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(5, 4);
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  cases.push_back({"nonzero destination min in a rotation", -4, "dst_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     dst.dim(1).min = 2;
                     return Untouched({&dst}, [&] { return gray_rotate_halide(src.raw(), 90, dst.raw()); });
                   }});
  // At 90 degrees a 4 x 3 destination reads source rows 0 to 3, but the source has only 3.
  cases.push_back({"rotation wider than the source is high", -4, "src_y", [=] {
                     TestBuffer src = gray(4, 3), dst = gray(4, 3);
                     return Untouched({&dst}, [&] { return gray_rotate_halide(src.raw(), 90, dst.raw()); });
                   }});
  // 360 copies, so a 4 x 4 destination needs 4 rows from a 3-row source.
  cases.push_back({"copy larger than the source", -4, "src_y", [=] {
                     TestBuffer src = gray(4, 3), dst = gray(4, 4);
                     return Untouched({&dst}, [&] { return gray_rotate_halide(src.raw(), 360, dst.raw()); });
                   }});
  // A flip keeps the channel count both ways: dropping alpha here is refused, while the rotation
  // cases above accept it.
  cases.push_back({"RGBA flipped into RGB", -4, "dst_rgb", [=] {
                     TestBuffer src = TestBuffer::Interleaved(4, 4, 4), dst = TestBuffer::Interleaved(4, 4, 3);
                     return Untouched({&dst}, [&] { return rgb_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  cases.push_back({"RGB flipped into RGBA", -8, "dst_rgb.extent.2", [=] {
                     TestBuffer src = TestBuffer::Interleaved(4, 4, 3), dst = TestBuffer::Interleaved(4, 4, 4);
                     return Untouched({&dst}, [&] { return rgb_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  // Chroma with three channels, strides 3, 6 and 1.
  cases.push_back({"three-channel chroma", -8, "src_uv.extent.2", [=] {
                     TestBuffer y = gray(4, 4), uv = TestBuffer({{0, 2, 3, 0}, {0, 2, 6, 0}, {0, 3, 1, 0}});
                     TestBuffer dy = gray(4, 4), duv = TestBuffer::Chroma(4, 4, false);
                     return Untouched({&dy, &duv}, [&] {
                       return yuv_flip_halide(y.raw(), uv.raw(), false, dy.raw(), duv.raw());
                     });
                   }});
  cases.push_back({"resize chroma of the wrong size", -8, "dst_uv.extent.0", [=] {
                     TestBuffer y = gray(8, 8), uv = TestBuffer::Chroma(8, 8, false);
                     // A 5 x 5 destination needs 3 x 3 chroma, but Chroma(8, 5) gives 4 x 3, so
                     // the x extent is reported.
                     TestBuffer dy = gray(5, 5), duv = TestBuffer::Chroma(8, 5, false);
                     return Untouched({&dy, &duv}, [&] {
                       return yuv_resize_halide(y.raw(), uv.raw(), 1.6f, 1.6f, dy.raw(), duv.raw());
                     });
                   }});
  // scale_y is checked before scale_x.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct ScaleCase {
    float x, y;
    int code;
    const char* reported;
  };
  // Above 1024, infinity included, returns -10, while negative and NaN return -9; with both scales
  // bad the scale_y failure is reported, so -1 with 2000 gives -10 and 2000 with -1 gives -9.
  for (ScaleCase sc : {ScaleCase{1024.5f, 1.0f, -10, "scale_x"}, ScaleCase{-0.5f, 1.0f, -9, "scale_x"},
                       ScaleCase{nan, 1.0f, -9, "scale_x"}, ScaleCase{inf, 1.0f, -10, "scale_x"},
                       ScaleCase{1.0f, 1024.001f, -10, "scale_y"}, ScaleCase{1.0f, nan, -9, "scale_y"},
                       ScaleCase{-1.0f, 2000.0f, -10, "scale_y"}, ScaleCase{2000.0f, -1.0f, -9, "scale_y"}}) {
    // The lambda copies sc, so each case keeps its own scales after the loop ends.
    cases.push_back({"scale " + std::to_string(sc.x) + " " + std::to_string(sc.y), sc.code,
                     sc.reported, [=] {
                       TestBuffer src = gray(4, 4), dst = gray(2, 2);
                       return Untouched({&dst}, [&] { return gray_resize_halide(src.raw(), sc.x, sc.y, dst.raw()); });
                     }});
  }
  // 5 x 3 RGB needs 3 x 2 chroma; 4 columns are refused with an extent report, and 2 columns in
  // the next case with a different code.
  cases.push_back({"rgb to yuv chroma too wide", -8, "dst_uv.extent.0", [=] {
                     TestBuffer rgb = TestBuffer::Interleaved(5, 3, 3), y = gray(5, 3);
                     TestBuffer uv = TestBuffer({{0, 4, 2, 0}, {0, 2, 8, 0}, {0, 2, 1, 0}});
                     return Untouched({&y, &uv}, [&] { return rgb_yuv_halide(rgb.raw(), y.raw(), uv.raw()); });
                   }});
  cases.push_back({"rgb to yuv chroma too narrow", -4, "dst_uv", [=] {
                     TestBuffer rgb = TestBuffer::Interleaved(5, 3, 3), y = gray(5, 3);
                     TestBuffer uv = TestBuffer({{0, 2, 2, 0}, {0, 2, 4, 0}, {0, 2, 1, 0}});
                     return Untouched({&y, &uv}, [&] { return rgb_yuv_halide(rgb.raw(), y.raw(), uv.raw()); });
                   }});
  // Gray conversion refuses a two-channel source, and so does the RGB copy below.
  cases.push_back({"two-channel input to gray", -4, "rgb", [=] {
                     TestBuffer rgb = TestBuffer::Interleaved(5, 3, 2), out = gray(5, 3);
                     return Untouched({&out}, [&] { return rgb_gray_halide(rgb.raw(), out.raw()); });
                   }});
  cases.push_back({"two channels into three", -4, "src_rgb", [=] {
                     TestBuffer src = TestBuffer::Interleaved(4, 4, 2), dst = TestBuffer::Interleaved(4, 4, 3);
                     return Untouched({&dst}, [&] { return rgb_rgb_halide(src.raw(), dst.raw()); });
                   }});
  cases.push_back({"yuv to rgb chroma too wide", -8, "src_uv.extent.0", [=] {
                     // 17 x 3 luma needs 9 x 2 chroma; this gives 10, the next case 8.
                     TestBuffer y = gray(17, 3), uv = TestBuffer({{0, 10, 2, 0}, {0, 2, 20, 0}, {0, 2, 1, 0}});
                     TestBuffer rgb = TestBuffer::Interleaved(17, 3, 3);
                     return Untouched({&rgb}, [&] { return yuv_rgb_halide(y.raw(), uv.raw(), false, rgb.raw()); });
                   }});
  cases.push_back({"yuv to rgb chroma too narrow", -4, "src_uv", [=] {
                     TestBuffer y = gray(17, 3), uv = TestBuffer({{0, 8, 2, 0}, {0, 2, 16, 0}, {0, 2, 1, 0}});
                     TestBuffer rgb = TestBuffer::Interleaved(17, 3, 3);
                     return Untouched({&rgb}, [&] { return yuv_rgb_halide(y.raw(), uv.raw(), false, rgb.raw()); });
                   }});
  // Halving 32 x 32 gives at most 16 x 16, so 17 columns are refused.
  cases.push_back({"half-size output too large", -4, "Input buffer src", [=] {
                     TestBuffer y = gray(32, 32), uv = TestBuffer::Chroma(32, 32, false);
                     TestBuffer rgb = TestBuffer::Interleaved(17, 16, 3);
                     return Untouched({&rgb}, [&] { return yuv_rgb_halide(y.raw(), uv.raw(), true, rgb.raw()); });
                   }});
  cases.push_back({"yuv to rgb output min 1 in y", -4, "rgb", [=] {
                     TestBuffer y = gray(16, 4), uv = TestBuffer::Chroma(16, 4, false);
                     TestBuffer rgb = TestBuffer::Interleaved(16, 3, 3);
                     // The output claims rows 1 to 3 where a min of 0 is required.
                     rgb.dim(1).min = 1;
                     return Untouched({&rgb}, [&] { return yuv_rgb_halide(y.raw(), uv.raw(), false, rgb.raw()); });
                   }});
  cases.push_back({"negative extent", -28, "dst_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     // Set after allocation, so the descriptor alone changes.
                     dst.dim(1).extent = -1;
                     return Untouched({&dst}, [&] { return gray_rotate_halide(src.raw(), 0, dst.raw()); });
                   }});
  cases.push_back({"row span beyond 2^31 - 1", -5, "dst_y", [=] {
                     TestBuffer src = gray(4, 3), dst = gray(4, 3);
                     // With extent 3, the row span is 2 * 2^30 = 2^31 bytes, beyond 2^31 - 1;
                     // bytes_ still covers only the 4 x 3 image.
                     dst.dim(1).stride = 1 << 30;
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  cases.push_back({"more than 2^31 - 1 samples", -6, "dst_y", [=] {
                     TestBuffer src = gray(4, 3), dst = TestBuffer({{0, 1, 1, 0}, {0, 1, 1, 0}});
                     // 65536 x 65536 is 2^32 samples, raised after a 1 x 1 allocation with strides
                     // 1 and 1; only the return code is checked.
                     dst.dim(0).extent = 65536;
                     dst.dim(1).extent = 65536;
                     return gray_resize_halide(src.raw(), 1.0f, 1.0f, dst.raw());
                   }});
  cases.push_back({"device-dirty source", -44, "src_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     // Flags set directly on the descriptor, leaving the host bytes as they were.
                     src.raw()->flags = 2;
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  cases.push_back({"source without host memory", -34, "src_y", [=] {
                     TestBuffer src = gray(4, 4), dst = gray(4, 4);
                     src.raw()->host = nullptr;
                     // No host memory, only a nonzero device handle.
                     src.raw()->device = 1;
                     return Untouched({&dst}, [&] { return gray_flip_halide(src.raw(), false, dst.raw()); });
                   }});
  return cases;
}

TEST(RefusalTest, EveryBadBufferIsRefusedWithItsCodeAndNothingWritten) {
  for (const Refusal& r : Refusals()) ExpectRefused(r);
}

// With no handler installed, a refusal is reported and returned; it never
// stops the process.
TEST(RefusalTest, DefaultReportingReturnsTheCode) {
  TestBuffer src = TestBuffer::Plane(4, 4);
  // No ErrorCapture, so whichever handler is installed reports, and only the return code is
  // checked.
  EXPECT_EQ(gray_flip_halide(src.raw(), false, nullptr), -12);
}

TEST(RefusalTest, ScaleLimitsAreInclusive) {
  // Both ends of the range are accepted: 1024 above and 0 below, where -0.0 compares equal to 0.
  // This matches the metadata's [0, 1024].
  for (float scale : {1024.0f, -0.0f, 0.0f}) {
    TestBuffer src = TestBuffer::Plane(4, 4), dst = TestBuffer::Plane(2, 2);
    EXPECT_EQ(gray_resize_halide(src.raw(), scale, scale, dst.raw()), 0) << scale;
  }
}

TEST(ShapeQueryTest, NullHostFillsInTheShape) {
  TestBuffer src = TestBuffer::Plane(6, 4);
  // Zeroed dimensions and a null host make the descriptor a shape query.
  halide_dimension_t dims[2] = {};
  halide_buffer_t query = {};
  query.dimensions = 2;
  query.dim = dims;
  query.type = halide_type_t(halide_type_uint, 8, 1);
  // A flip's output has the source's shape, so the query gets 6 x 4 with min 0, and no pixel is
  // written.
  ASSERT_EQ(gray_flip_halide(src.raw(), false, &query), 0);
  EXPECT_EQ(query.host, nullptr);
  EXPECT_EQ(dims[0].min, 0);
  EXPECT_EQ(dims[0].extent, 6);
  EXPECT_EQ(dims[1].extent, 4);
}

// ---- Entry points and metadata -------------------------------------------------------

TEST(EntryPointTest, ArgvFormsMatchDirectCalls) {
  std::mt19937 rng(11);
  TestBuffer src = TestBuffer::Plane(9, 7), a = TestBuffer::Plane(5, 4), b = TestBuffer::Plane(5, 4);
  src.Randomize(rng);
  float scale_x = 1.8f, scale_y = 1.75f;
  // Argument array in metadata order: buffers as descriptor pointers, scalars by address.
  void* args[] = {src.raw(), &scale_x, &scale_y, a.raw()};
  ASSERT_EQ(gray_resize_halide_argv(args), 0);
  ASSERT_EQ(gray_resize_halide(src.raw(), scale_x, scale_y, b.raw()), 0);
  EXPECT_EQ(a.bytes(), b.bytes());

  TestBuffer y = TestBuffer::Plane(8, 6), uv = TestBuffer::Chroma(8, 6, false);
  y.Randomize(rng);
  uv.Randomize(rng);
  TestBuffer rgb_a = TestBuffer::Interleaved(4, 3, 3), rgb_b = TestBuffer::Interleaved(4, 3, 3);
  // Passed by address as a bool, the one-bit scalar the metadata gives halve.
  bool halve = true;
  void* yuv_args[] = {y.raw(), uv.raw(), &halve, rgb_a.raw()};
  ASSERT_EQ(yuv_rgb_halide_argv(yuv_args), 0);
  ASSERT_EQ(yuv_rgb_halide(y.raw(), uv.raw(), true, rgb_b.raw()), 0);
  EXPECT_EQ(rgb_a.bytes(), rgb_b.bytes());

  TestBuffer r_a = TestBuffer::Plane(7, 9), r_b = TestBuffer::Plane(7, 9);
  // rotation_angle is a 32-bit int, so the argv form gets the address of an int32_t.
  int32_t angle = 270;
  // The 9 x 7 source turned 270 degrees fills the 7 x 9 destinations.
  void* rotate_args[] = {src.raw(), &angle, r_a.raw()};
  ASSERT_EQ(gray_rotate_halide_argv(rotate_args), 0);
  ASSERT_EQ(gray_rotate_halide(src.raw(), 270, r_b.raw()), 0);
  EXPECT_EQ(r_a.bytes(), r_b.bytes());
}

// Expected name and kind of one pipeline argument, with dimensions doubling as a type tag for
// scalars.
struct ArgumentSpec {
  const char* name;
  int kind;        // 0 scalar, 1 input buffer, 2 output buffer
  int dimensions;  // buffers; for scalars, the type: 1 bool, 2 float, 0 int32
};

struct PipelineSpec {
  // Returns the metadata the pipeline publishes about itself.
  const halide_filter_metadata_t* (*metadata)();
  const char* name;
  // Expected arguments, in the order the pipeline takes them.
  std::vector<ArgumentSpec> arguments;
};

TEST(MetadataTest, DescribesEveryArgument) {
  const PipelineSpec specs[] = {
      {gray_flip_halide_metadata, "gray_flip_halide", {{"src_y", 1, 2}, {"flip_vertical", 0, 1}, {"dst_y", 2, 2}}},
      {gray_resize_halide_metadata, "gray_resize_halide",
       {{"src_y", 1, 2}, {"scale_x", 0, 2}, {"scale_y", 0, 2}, {"dst_y", 2, 2}}},
      {gray_rotate_halide_metadata, "gray_rotate_halide",
       {{"src_y", 1, 2}, {"rotation_angle", 0, 0}, {"dst_y", 2, 2}}},
      {rgb_flip_halide_metadata, "rgb_flip_halide",
       {{"src_rgb", 1, 3}, {"flip_vertical", 0, 1}, {"dst_rgb", 2, 3}}},
      {rgb_resize_halide_metadata, "rgb_resize_halide",
       {{"src_rgb", 1, 3}, {"scale_x", 0, 2}, {"scale_y", 0, 2}, {"dst_rgb", 2, 3}}},
      {rgb_rotate_halide_metadata, "rgb_rotate_halide",
       {{"src_rgb", 1, 3}, {"rotation_angle", 0, 0}, {"dst_rgb", 2, 3}}},
      {rgb_gray_halide_metadata, "rgb_gray_halide", {{"rgb", 1, 3}, {"convert", 2, 2}}},
      {rgb_rgb_halide_metadata, "rgb_rgb_halide", {{"src_rgb", 1, 3}, {"dst_rgb", 2, 3}}},
      {rgb_yuv_halide_metadata, "rgb_yuv_halide", {{"rgb", 1, 3}, {"dst_y", 2, 2}, {"dst_uv", 2, 3}}},
      {yuv_flip_halide_metadata, "yuv_flip_halide",
       {{"src_y", 1, 2}, {"src_uv", 1, 3}, {"flip_vertical", 0, 1}, {"dst_y", 2, 2}, {"dst_uv", 2, 3}}},
      {yuv_resize_halide_metadata, "yuv_resize_halide",
       {{"src_y", 1, 2}, {"src_uv", 1, 3}, {"scale_x", 0, 2}, {"scale_y", 0, 2}, {"dst_y", 2, 2},
        {"dst_uv", 2, 3}}},
      {yuv_rgb_halide_metadata, "yuv_rgb_halide",
       {{"src_y", 1, 2}, {"src_uv", 1, 3}, {"halve", 0, 1}, {"rgb", 2, 3}}},
      {yuv_rotate_halide_metadata, "yuv_rotate_halide",
       {{"src_y", 1, 2}, {"src_uv", 1, 3}, {"rotation_angle", 0, 0}, {"dst_y", 2, 2},
        {"dst_uv", 2, 3}}},
  };
  for (const PipelineSpec& spec : specs) {
    SCOPED_TRACE(spec.name);
    const halide_filter_metadata_t* m = spec.metadata();
    EXPECT_EQ(m->version, 1);
    EXPECT_STREQ(m->name, spec.name);
    // ASSERT stops the pipeline's checks on a count mismatch before the loop indexes past either
    // list.
    ASSERT_EQ(m->num_arguments, static_cast<int>(spec.arguments.size()));
    for (int i = 0; i < m->num_arguments; ++i) {
      const halide_filter_argument_t& a = m->arguments[i];
      const ArgumentSpec& want = spec.arguments[i];
      SCOPED_TRACE(want.name);
      EXPECT_STREQ(a.name, want.name);
      EXPECT_EQ(a.kind, want.kind);
      // No argument carries a scalar estimate, buffers included.
      EXPECT_EQ(a.scalar_estimate, nullptr);
      if (want.kind == 0) {
        EXPECT_EQ(a.dimensions, 0);
        // Every scalar has a default, so scalar_def is dereferenced below.
        ASSERT_NE(a.scalar_def, nullptr);
        switch (want.dimensions) {
          case 1:  // bool, default false
            EXPECT_EQ(a.type.code, halide_type_uint);
            EXPECT_EQ(a.type.bits, 1);
            EXPECT_FALSE(a.scalar_def->u.b);
            break;
          case 2:  // scale: 1.0 in [0, 1024]
            EXPECT_EQ(a.type.code, halide_type_float);
            EXPECT_EQ(a.type.bits, 32);
            EXPECT_EQ(a.scalar_def->u.f32, 1.0f);
            ASSERT_NE(a.scalar_min, nullptr);
            ASSERT_NE(a.scalar_max, nullptr);
            EXPECT_EQ(a.scalar_min->u.f32, 0.0f);
            EXPECT_EQ(a.scalar_max->u.f32, 1024.0f);
            break;
          default:  // rotation angle, default 0
            EXPECT_EQ(a.type.code, halide_type_int);
            EXPECT_EQ(a.type.bits, 32);
            EXPECT_EQ(a.scalar_def->u.i32, 0);
        }
        // Only the float scales carry bounds; bools and angles have none.
        if (want.dimensions != 2) {
          EXPECT_EQ(a.scalar_min, nullptr);
          EXPECT_EQ(a.scalar_max, nullptr);
        }
      } else {
        EXPECT_EQ(a.dimensions, want.dimensions);
        EXPECT_EQ(a.type.code, halide_type_uint);
        EXPECT_EQ(a.type.bits, 8);
        EXPECT_EQ(a.type.lanes, 1);
        // Estimates: min 0 everywhere, an extent only for the two chroma
        // channels.
        ASSERT_NE(a.buffer_estimates, nullptr);
        // buffer_estimates holds two pointers per dimension, min then extent.
        for (int d = 0; d < a.dimensions; ++d) {
          ASSERT_NE(a.buffer_estimates[2 * d], nullptr);
          EXPECT_EQ(*a.buffer_estimates[2 * d], 0);
          // Found by name: only src_uv and dst_uv match, and only their dimension 2 carries an
          // extent estimate, of 2.
          bool chroma_channels = d == 2 && std::string(a.name).find("_uv") != std::string::npos;
          if (chroma_channels) {
            ASSERT_NE(a.buffer_estimates[2 * d + 1], nullptr);
            EXPECT_EQ(*a.buffer_estimates[2 * d + 1], 2);
          } else {
            EXPECT_EQ(a.buffer_estimates[2 * d + 1], nullptr) << "dimension " << d;
          }
        }
      }
    }
  }
}

}  // namespace
