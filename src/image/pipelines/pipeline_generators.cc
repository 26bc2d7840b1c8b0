// The image pipelines of the kit, compiled ahead of time at build time: flips,
// quarter-turn rotations and bilinear resizes of gray, RGB and YUV 4:2:0
// images, and the colour conversions between RGB, gray and YUV.
//
// Every pipeline works on 8-bit samples in pure integer arithmetic, so its
// bytes do not depend on the instruction set it is compiled for; the one
// float step (a scale turned into 16.16 fixed point) is exact and kept strict.
//
// Layouts: gray images and Y planes have pixel stride 1; RGB images are
// interleaved (pixel stride = channel count, channel stride 1); chroma planes
// have two channels, V in channel 0 and U in channel 1, with free strides so
// that interleaved (NV21) and planar (YV12) chroma both work. Buffer mins are 0.
//
// Vector paths are chosen by specialisation and always have a scalar
// counterpart for images too narrow or too short for them.

#include <cstdint>
#include <functional>

#include "Halide.h"

namespace {

using Halide::cast;
using Halide::clamp;
using Halide::Expr;
using Halide::Func;
using Halide::Generator;
using Halide::select;
using Halide::TailStrategy;
using Halide::Var;

template <typename T>
using Input = Halide::GeneratorInput<T>;
template <typename T>
using Output = Halide::GeneratorOutput<T>;
using Buffer8 = Halide::Buffer<uint8_t>;

constexpr int kVector = 16;

// One plane (or one channel of an image) as a function of x and y.
using Sampler = std::function<Expr(Expr, Expr)>;

Sampler PlaneOf(Input<Buffer8>& plane) {
  return [&plane](Expr x, Expr y) { return plane(x, y); };
}

Sampler ChannelOf(Input<Buffer8>& image, Expr c) {
  return [&image, c](Expr x, Expr y) { return image(x, y, c); };
}

// Every buffer is described to callers as starting at 0 in each dimension;
// sizes are not estimated, except where a dimension already has one (the two
// chroma channels).
template <typename B>
void EstimateMinsAtZero(B& buffer) {
  for (int d = 0; d < buffer.dimensions(); ++d) {
    buffer.dim(d).set_estimate(0, buffer.dim(d).extent_estimate());
  }
}

template <typename... B>
void EstimateMinsAtZero(B&... buffers) {
  (EstimateMinsAtZero(buffers), ...);
}

// Interleaved pixels: channels packed one after the other.
template <typename B>
void RequireInterleaved(B& image) {
  image.dim(0).set_stride(image.dim(2).extent());
  image.dim(2).set_stride(1);
}

// Chroma planes may be interleaved or planar.
template <typename B>
void AllowAnyChromaLayout(B& chroma) {
  chroma.dim(0).set_stride(Expr());
}

// The two chroma layouts with vector paths: NV21 pairs and planes.
template <typename B>
Expr IsNv21(B& chroma) {
  return chroma.dim(0).stride() == 2 && chroma.dim(2).stride() == 1;
}

template <typename B>
Expr IsPlanar(B& chroma) {
  return chroma.dim(0).stride() == 1;
}

// A 4:2:0 chroma plane of the given luma plane: half size rounded up, two
// channels, mins 0.
template <typename C, typename Y>
void RequireChromaOf(C& chroma, Y& luma) {
  AllowAnyChromaLayout(chroma);
  chroma.dim(0).set_bounds(0, (luma.dim(0).extent() + 1) / 2);
  chroma.dim(1).set_bounds(0, (luma.dim(1).extent() + 1) / 2);
  chroma.dim(2).set_bounds(0, 2);
  chroma.dim(2).set_estimate(0, 2);
}

// ---- Flip and rotation ----------------------------------------------------

// Mirror of a plane (or an image, per channel) of width w and height h.
Expr Flip(const Sampler& src, Expr flip_vertical, Expr x, Expr y, Expr w, Expr h) {
  return select(flip_vertical, src(x, h - 1 - y), src(w - 1 - x, y));
}

// Quarter-turn rotation, counter-clockwise for 90 degrees; any angle other
// than 90, 180 and 270 copies. w and h are the source's extents.
Expr Rotate(const Sampler& src, Expr angle, Expr x, Expr y, Expr w, Expr h) {
  return select(angle == 90, src(w - 1 - y, x),
                angle == 180, src(w - 1 - x, h - 1 - y),
                angle == 270, src(y, h - 1 - x),
                src(x, y));
}

// The destination region of a rotation starts at 0 in x and y.
void BoundToExtent(Func f, Var x, Var y, Expr w, Expr h) {
  f.bound(x, 0, w).bound(y, 0, h);
}

// Rotations move square tiles of pixels through registers: the source block
// of a tile is loaded row by row and turned by shuffles. Where tiles do not
// fit (or the layout has no tiled path) the rotation goes pixel by pixel.
// Every angle has a branch of its own, so that each reads exactly the source
// region its mapping needs. `block` is the wrapper of the source that `dst`
// reads through.
class RotationSchedule {
 public:
  RotationSchedule(Func dst, Func block, Expr angle, Var x, Var y)
      : dst_(dst), block_(block), angle_(angle), x_(x), y_(y) {}

  // A plane: tiles of 16 x 16 when `fast`.
  void Plane(Expr fast) {
    auto branches = [&](Halide::Stage s) {
      s.specialize(fast)
          .tile(x_, y_, xo_, yo_, xi_, yi_, kTile, kTile, TailStrategy::ShiftInwards)
          .vectorize(xi_)
          .unroll(yi_);
      s.tile(x_, y_, xo_, yo_, xi_, yi_, 1, 1);
    };
    ForEachAngle(branches);
    Var bx = block_.args()[0], by = block_.args()[1];
    block_.compute_at(dst_, xo_).store_in(Halide::MemoryType::Register).vectorize(bx).unroll(by);
  }

  // Interleaved channels: tiles of `tile` x `tile` pixels when `fast` and the
  // destination has one of the channel counts in `tiled`; otherwise one
  // channel after the other.
  void Channels(Var c, Expr fast, Expr dst_channels, std::initializer_list<int> tiled, int tile) {
    auto branches = [&](Halide::Stage s) {
      for (int n : tiled) {
        s.specialize(fast && dst_channels == n)
            .tile(x_, y_, xo_, yo_, xi_, yi_, tile, tile, TailStrategy::ShiftInwards)
            .reorder(c, xi_, yi_, xo_, yo_)
            .unroll(c)
            .vectorize(xi_)
            .unroll(yi_);
      }
      s.tile(x_, y_, xo_, yo_, xi_, yi_, 1, 1).reorder(xi_, yi_, xo_, yo_, c);
    };
    ForEachAngle(branches);
    Var bx = block_.args()[0], by = block_.args()[1], bc = block_.args()[2];
    block_.compute_at(dst_, xo_)
        .store_in(Halide::MemoryType::Register)
        .reorder(bc, bx, by)
        .unroll(bc)
        .vectorize(bx)
        .unroll(by);
  }

 private:
  static constexpr int kTile = 16;

  template <typename F>
  void ForEachAngle(F branches) {
    for (int turn : {90, 180, 270}) branches(dst_.specialize(angle_ == turn));
    branches(dst_);
  }

  Func dst_, block_;
  Expr angle_;
  Var x_, y_;
  Var xo_{"xo"}, yo_{"yo"}, xi_{"xi"}, yi_{"yi"};
};

void SchedulePlaneCopy(Func f, Var x, Expr width) {
  f.specialize(width >= kVector).vectorize(x, kVector, TailStrategy::ShiftInwards);
}

// Chroma: pairs of channels interleaved (x stride 2) or planes (x stride 1).
template <typename S, typename D>
void ScheduleChroma(Func f, S& src_uv, D& dst_uv, Var x, Var y, Var c) {
  Expr wide = dst_uv.dim(0).extent() >= kVector;
  f.specialize(wide && IsNv21(src_uv) && IsNv21(dst_uv))
      .reorder(c, x, y)
      .unroll(c)
      .vectorize(x, kVector, TailStrategy::ShiftInwards);
  f.specialize(wide && IsPlanar(src_uv) && IsPlanar(dst_uv))
      .vectorize(x, kVector, TailStrategy::ShiftInwards);
}

class GrayFlip : public Generator<GrayFlip> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<bool> flip_vertical{"flip_vertical", false};
  Output<Buffer8> dst_y{"dst_y", 2};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    dst_y(x, y) = Flip(PlaneOf(src_y), flip_vertical, x, y, w, h);
    dst_y.dim(0).set_bounds(0, w);
    dst_y.dim(1).set_bounds(0, h);
    dst_y.specialize(flip_vertical && w >= kVector)
        .vectorize(x, kVector, TailStrategy::ShiftInwards);
    SchedulePlaneCopy(dst_y, x, w);
    EstimateMinsAtZero(src_y, dst_y);
  }

 private:
  Var x{"x"}, y{"y"};
};

class RgbFlip : public Generator<RgbFlip> {
 public:
  Input<Buffer8> src_rgb{"src_rgb", 3};
  Input<bool> flip_vertical{"flip_vertical", false};
  Output<Buffer8> dst_rgb{"dst_rgb", 3};

  void generate() {
    Expr w = src_rgb.dim(0).extent(), h = src_rgb.dim(1).extent();
    Expr channels = src_rgb.dim(2).extent();
    dst_rgb(x, y, c) = Flip(ChannelOf(src_rgb, c), flip_vertical, x, y, w, h);
    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    dst_rgb.dim(0).set_bounds(0, w);
    dst_rgb.dim(1).set_bounds(0, h);
    dst_rgb.dim(2).set_bounds(0, channels);
    dst_rgb.reorder(c, x, y);
    for (int n : {3, 4}) {
      dst_rgb.specialize(channels == n && w >= kVector)
          .unroll(c)
          .vectorize(x, kVector, TailStrategy::ShiftInwards);
    }
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class YuvFlip : public Generator<YuvFlip> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<Buffer8> src_uv{"src_uv", 3};
  Input<bool> flip_vertical{"flip_vertical", false};
  Output<Buffer8> dst_y{"dst_y", 2};
  Output<Buffer8> dst_uv{"dst_uv", 3};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Expr cw = src_uv.dim(0).extent(), ch = src_uv.dim(1).extent();
    dst_y(x, y) = Flip(PlaneOf(src_y), flip_vertical, x, y, w, h);
    dst_uv(x, y, c) = Flip(ChannelOf(src_uv, c), flip_vertical, x, y, cw, ch);

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    dst_y.dim(0).set_bounds(0, w);
    dst_y.dim(1).set_bounds(0, h);
    SchedulePlaneCopy(dst_y, x, w);
    ScheduleChroma(dst_uv, src_uv, dst_uv, x, y, c);
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class GrayRotate : public Generator<GrayRotate> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<int32_t> rotation_angle{"rotation_angle", 0};
  Output<Buffer8> dst_y{"dst_y", 2};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    dst_y(x, y) = Rotate(PlaneOf(src_y), rotation_angle, x, y, w, h);
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    Expr dw = dst_y.dim(0).extent(), dh = dst_y.dim(1).extent();
    BoundToExtent(dst_y, x, y, dw, dh);
    RotationSchedule(dst_y, src_y.in(), rotation_angle, x, y).Plane(dw >= 16 && dh >= 16);
    EstimateMinsAtZero(src_y, dst_y);
  }

 private:
  Var x{"x"}, y{"y"};
};

class RgbRotate : public Generator<RgbRotate> {
 public:
  Input<Buffer8> src_rgb{"src_rgb", 3};
  Input<int32_t> rotation_angle{"rotation_angle", 0};
  Output<Buffer8> dst_rgb{"dst_rgb", 3};

  void generate() {
    Expr w = src_rgb.dim(0).extent(), h = src_rgb.dim(1).extent();
    dst_rgb(x, y, c) = Rotate(ChannelOf(src_rgb, c), rotation_angle, x, y, w, h);
    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    src_rgb.dim(0).set_min(0);
    src_rgb.dim(1).set_min(0);
    src_rgb.dim(2).set_min(0);
    Expr dw = dst_rgb.dim(0).extent(), dh = dst_rgb.dim(1).extent();
    Expr channels = dst_rgb.dim(2).extent();
    BoundToExtent(dst_rgb, x, y, dw, dh);
    dst_rgb.bound(c, 0, channels);
    RotationSchedule(dst_rgb, src_rgb.in(), rotation_angle, x, y)
        .Channels(c, dw >= 8 && dh >= 8, channels, {3, 4}, 8);
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class YuvRotate : public Generator<YuvRotate> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<Buffer8> src_uv{"src_uv", 3};
  Input<int32_t> rotation_angle{"rotation_angle", 0};
  Output<Buffer8> dst_y{"dst_y", 2};
  Output<Buffer8> dst_uv{"dst_uv", 3};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Expr cw = src_uv.dim(0).extent(), ch = src_uv.dim(1).extent();
    dst_y(x, y) = Rotate(PlaneOf(src_y), rotation_angle, x, y, w, h);
    dst_uv(x, y, c) = Rotate(ChannelOf(src_uv, c), rotation_angle, x, y, cw, ch);

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    Expr dw = dst_y.dim(0).extent(), dh = dst_y.dim(1).extent();
    BoundToExtent(dst_y, x, y, dw, dh);
    RotationSchedule(dst_y, src_y.in(), rotation_angle, x, y).Plane(dw >= 16 && dh >= 16);
    // Tiled chroma for NV21 and planar layouts.
    Expr nv21 = IsNv21(src_uv) && IsNv21(dst_uv);
    Expr planar = IsPlanar(src_uv) && IsPlanar(dst_uv);
    Expr dcw = dst_uv.dim(0).extent(), dch = dst_uv.dim(1).extent();
    RotationSchedule(dst_uv, src_uv.in(), rotation_angle, x, y)
        .Channels(c, dcw >= 16 && dch >= 16 && (nv21 || planar), dst_uv.dim(2).extent(), {2}, 16);
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

// ---- Resize -----------------------------------------------------------------

// The range checks of float arguments are compiled as fast-math comparisons,
// under which a scale that is not a number would pass both. This pass turns
// each check into integer comparisons of the float's bits: NaN passes the
// upper bound and fails the lower one, which therefore reports it.
class NanSafeRangeChecks : public Halide::Internal::IRMutator {
 protected:
  using IRMutator::visit;

  Halide::Internal::Stmt visit(const Halide::Internal::AssertStmt* op) override {
    using Halide::Internal::AssertStmt;
    const auto* error = op->message.as<Halide::Internal::Call>();
    const auto* le = op->condition.as<Halide::Internal::LE>();
    if (!error || !le || !le->a.type().is_float()) return IRMutator::visit(op);
    if (error->name == "halide_error_param_too_small_f64") {
      // limit <= value, false for NaN
      return AssertStmt::make(!IsNan(le->b) && OrderKey(le->a) <= OrderKey(le->b), op->message);
    }
    if (error->name == "halide_error_param_too_large_f64") {
      // value <= limit, true for NaN
      return AssertStmt::make(IsNan(le->a) || OrderKey(le->a) <= OrderKey(le->b), op->message);
    }
    return IRMutator::visit(op);
  }

 private:
  static Expr Bits(Expr f) { return Halide::reinterpret(Halide::UInt(32), f); }

  static Expr IsNan(Expr f) {
    return (Bits(f) & cast<uint32_t>(0x7FFFFFFF)) > cast<uint32_t>(0x7F800000);
  }

  // An unsigned key that orders floats as their values do, with -0 = +0.
  static Expr OrderKey(Expr f) {
    Expr bits = Bits(f);
    Expr sign = cast<uint32_t>(1) << 31;
    Expr magnitude = bits & ~sign;
    return select(magnitude == cast<uint32_t>(0), sign,
                  (bits & sign) != cast<uint32_t>(0), ~bits, bits | sign);
  }
};

// Source pixels per destination pixel as a 16.16 fixed-point value. The scale
// is already known to lie in [0, 1024]; the clamp only tells the compiler so.
// Multiplying by 65536 is exact and the conversion truncates; the pipelines
// are compiled with strict IEEE floats, so no target may change this step.
Expr FixedPointScale(Expr scale) {
  return cast<int32_t>(clamp(scale, 0.0f, 1024.0f) * 65536.0f);
}

// The two source positions (clamped to the edge) and the 8-bit weight of the
// second one for destination coordinate d along one axis of a source of the
// given extent. The position d * scale is formed in 64 bits, so it cannot
// overflow however wide the image.
struct Tap {
  Expr first, second, weight;
};

Tap AxisTap(Expr d, Expr fixed_scale, Expr extent) {
  Expr position = cast<int64_t>(d) * cast<int64_t>(fixed_scale);
  Expr index = cast<int32_t>(clamp(position >> 16, cast<int64_t>(-1), cast<int64_t>(extent) - 1));
  Expr weight = cast<uint16_t>(position) / cast<uint16_t>(257);
  return {clamp(index, 0, extent - 1), clamp(index + 1, 0, extent - 1), weight};
}

// (255 - w) * a + w * b, rounded and divided by 255, in 16 bits.
Expr Blend(Expr a, Expr b, Expr weight) {
  Expr sum = (cast<uint16_t>(255) - weight) * cast<uint16_t>(a) +
             weight * cast<uint16_t>(b) + cast<uint16_t>(127);
  return cast<uint8_t>(sum / cast<uint16_t>(255));
}

// Bilinear sample of destination (x, y) from a source plane of w x h.
Expr Bilinear(const Sampler& src, Expr x, Expr y, Expr sx, Expr sy, Expr w, Expr h) {
  Tap tx = AxisTap(x, sx, w), ty = AxisTap(y, sy, h);
  Expr top = Blend(src(tx.first, ty.first), src(tx.second, ty.first), tx.weight);
  Expr bottom = Blend(src(tx.first, ty.second), src(tx.second, ty.second), tx.weight);
  return Blend(top, bottom, ty.weight);
}

// Vector steps with a masked last group, so that lanes past the end of a row
// neither read nor write.
void VectorizeMasked(Halide::Stage s, Var x) {
  s.vectorize(x, kVector, TailStrategy::GuardWithIf);
}

class GrayResize : public Generator<GrayResize> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<float> scale_x{"scale_x", 1.0f, 0.0f, 1024.0f};
  Input<float> scale_y{"scale_y", 1.0f, 0.0f, 1024.0f};
  Output<Buffer8> dst_y{"dst_y", 2};

  void generate() {
    Expr sx = FixedPointScale(scale_x), sy = FixedPointScale(scale_y);
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    dst_y(x, y) = Bilinear(PlaneOf(src_y), x, y, sx, sy, w, h);

    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    dst_y.dim(0).set_min(0);
    dst_y.dim(1).set_min(0);

    // Wide images run in strips of 8 rows, each strip as two tasks of 4
    // rows; a short last strip simply has fewer rows.
    Expr wide = w >= kVector && dst_y.dim(0).extent() >= kVector;
    Var strip{"strip"}, row{"row"}, half{"half"}, quarter{"quarter"};
    VectorizeMasked(dst_y.specialize(wide)
                        .split(y, strip, row, 8, TailStrategy::GuardWithIf)
                        .split(row, half, quarter, 4)
                        .parallel(strip)
                        .parallel(half),
                    x);
    EstimateMinsAtZero(src_y, dst_y);
  }

  void schedule() { get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks); }

 private:
  Var x{"x"}, y{"y"};
};

class RgbResize : public Generator<RgbResize> {
 public:
  Input<Buffer8> src_rgb{"src_rgb", 3};
  Input<float> scale_x{"scale_x", 1.0f, 0.0f, 1024.0f};
  Input<float> scale_y{"scale_y", 1.0f, 0.0f, 1024.0f};
  Output<Buffer8> dst_rgb{"dst_rgb", 3};

  void generate() {
    Expr sx = FixedPointScale(scale_x), sy = FixedPointScale(scale_y);
    Expr w = src_rgb.dim(0).extent(), h = src_rgb.dim(1).extent();
    Expr src_channels = src_rgb.dim(2).extent();
    // A destination with more channels than the source repeats the last one.
    Expr channel = clamp(c, 0, src_channels - 1);
    dst_rgb(x, y, c) = Bilinear(ChannelOf(src_rgb, channel), x, y, sx, sy, w, h);

    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    src_rgb.dim(0).set_min(0);
    src_rgb.dim(1).set_min(0);
    src_rgb.dim(2).set_min(0);
    dst_rgb.dim(0).set_min(0);
    dst_rgb.dim(2).set_min(0);

    Expr dst_channels = dst_rgb.dim(2).extent();
    Expr wide = w >= kVector && dst_rgb.dim(0).extent() >= kVector;
    dst_rgb.reorder(c, x, y);
    for (int n : {3, 4}) {
      VectorizeMasked(dst_rgb.specialize(wide && src_channels == n && dst_channels == n).unroll(c), x);
    }
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }

  void schedule() { get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks); }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class YuvResize : public Generator<YuvResize> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<Buffer8> src_uv{"src_uv", 3};
  Input<float> scale_x{"scale_x", 1.0f, 0.0f, 1024.0f};
  Input<float> scale_y{"scale_y", 1.0f, 0.0f, 1024.0f};
  Output<Buffer8> dst_y{"dst_y", 2};
  Output<Buffer8> dst_uv{"dst_uv", 3};

  void generate() {
    Expr sx = FixedPointScale(scale_x), sy = FixedPointScale(scale_y);
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Expr cw = src_uv.dim(0).extent(), ch = src_uv.dim(1).extent();
    dst_y(x, y) = Bilinear(PlaneOf(src_y), x, y, sx, sy, w, h);
    dst_uv(x, y, c) = Bilinear(ChannelOf(src_uv, c), x, y, sx, sy, cw, ch);

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    dst_y.dim(0).set_min(0);

    VectorizeMasked(dst_y.specialize(w >= kVector && dst_y.dim(0).extent() >= kVector), x);
    Expr chroma_wide = cw >= kVector && dst_uv.dim(0).extent() >= kVector;
    Expr nv21 = IsNv21(src_uv) && IsNv21(dst_uv);
    Expr planar = IsPlanar(src_uv) && IsPlanar(dst_uv);
    VectorizeMasked(dst_uv.specialize(chroma_wide && nv21).reorder(c, x, y).unroll(c), x);
    VectorizeMasked(dst_uv.specialize(chroma_wide && planar), x);
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }

  void schedule() { get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks); }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

// ---- Colour conversion ------------------------------------------------------

// Full-range BT.601 luma with 16-bit weights that sum to 65535; the input is
// widened to 16 bits (x 257) and the result rounded back to 8 bits.
Expr Luma(Expr r, Expr g, Expr b) {
  Expr l = cast<uint32_t>(r) * 19595 + cast<uint32_t>(g) * 38469 + cast<uint32_t>(b) * 7471;
  Expr s = l * 257 + 32768;
  return cast<uint8_t>((s + (s >> 24)) >> 24);
}

// One chroma value from its signed 16-bit-weighted sum q, centred on 128.
Expr ChromaValue(Expr q) {
  Expr biased = cast<uint32_t>(q * 257) + cast<uint32_t>(0x7FFF8000);
  return cast<uint8_t>((biased + (biased >> 24)) >> 24);
}

Expr ChromaV(Expr r, Expr g, Expr b) {
  return ChromaValue(cast<int32_t>(r) * 32768 - cast<int32_t>(g) * 27459 -
                     cast<int32_t>(b) * 5308);
}

Expr ChromaU(Expr r, Expr g, Expr b) {
  return ChromaValue(cast<int32_t>(b) * 32768 - cast<int32_t>(r) * 11075 -
                     cast<int32_t>(g) * 21692);
}

// Interleaved inputs of three and four channels get their own vector paths.
template <typename B>
void ScheduleFromRgb(Func f, B& rgb, Var x, Expr width) {
  Expr channels = rgb.dim(2).extent();
  Expr wide = width >= kVector;
  f.specialize(wide && channels == 3).vectorize(x, kVector, TailStrategy::ShiftInwards);
  f.specialize(wide && channels == 4).vectorize(x, kVector, TailStrategy::ShiftInwards);
  f.specialize(wide).vectorize(x, kVector, TailStrategy::ShiftInwards);
}

template <typename B>
void RequireRgbInput(B& rgb) {
  RequireInterleaved(rgb);
  rgb.dim(0).set_min(0);
  rgb.dim(1).set_min(0);
  rgb.dim(2).set_min(0);
}

class RgbGray : public Generator<RgbGray> {
 public:
  Input<Buffer8> rgb{"rgb", 3};
  Output<Buffer8> convert{"convert", 2};

  void generate() {
    convert(x, y) = Luma(rgb(x, y, 0), rgb(x, y, 1), rgb(x, y, 2));
    RequireRgbInput(rgb);
    convert.dim(0).set_min(0);
    convert.dim(1).set_min(0);
    // One task per strip of 8 rows; the last strip may be shorter.
    Var strip{"strip"}, row{"row"};
    convert.split(y, strip, row, 8, TailStrategy::GuardWithIf).parallel(strip);
    ScheduleFromRgb(convert, rgb, x, convert.dim(0).extent());
    EstimateMinsAtZero(rgb, convert);
  }

 private:
  Var x{"x"}, y{"y"};
};

class RgbRgb : public Generator<RgbRgb> {
 public:
  Input<Buffer8> src_rgb{"src_rgb", 3};
  Output<Buffer8> dst_rgb{"dst_rgb", 3};

  void generate() {
    // Alpha (channel 3) is opaque; further channels repeat blue.
    dst_rgb(x, y, c) = select(c == 3, cast<uint8_t>(255), src_rgb(x, y, Halide::min(c, 2)));
    RequireRgbInput(src_rgb);
    RequireInterleaved(dst_rgb);
    Expr w = dst_rgb.dim(0).extent(), channels = dst_rgb.dim(2).extent();
    BoundToExtent(dst_rgb, x, y, w, dst_rgb.dim(1).extent());
    dst_rgb.bound(c, 0, channels);
    dst_rgb.reorder(c, x, y);
    for (int from : {3, 4}) {
      for (int to : {3, 4}) {
        dst_rgb.specialize(w >= kVector && src_rgb.dim(2).extent() == from && channels == to)
            .unroll(c)
            .vectorize(x, kVector, TailStrategy::ShiftInwards);
      }
    }
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class RgbYuv : public Generator<RgbYuv> {
 public:
  Input<Buffer8> rgb{"rgb", 3};
  Output<Buffer8> dst_y{"dst_y", 2};
  Output<Buffer8> dst_uv{"dst_uv", 3};

  void generate() {
    dst_y(x, y) = Luma(rgb(x, y, 0), rgb(x, y, 1), rgb(x, y, 2));
    // Each 2 x 2 block takes the chroma of its top-left pixel.
    Expr r = rgb(2 * x, 2 * y, 0), g = rgb(2 * x, 2 * y, 1), b = rgb(2 * x, 2 * y, 2);
    dst_uv(x, y, c) = select(c == 0, ChromaV(r, g, b), ChromaU(r, g, b));

    RequireRgbInput(rgb);
    RequireChromaOf(dst_uv, dst_y);
    BoundToExtent(dst_y, x, y, dst_y.dim(0).extent(), dst_y.dim(1).extent());
    ScheduleFromRgb(dst_y, rgb, x, dst_y.dim(0).extent());
    // Chroma: NV21 pairs or planes, from 3 or 4 interleaved channels.
    Expr wide = dst_uv.dim(0).extent() >= kVector;
    Expr nv21 = IsNv21(dst_uv), planar = IsPlanar(dst_uv);
    for (int n : {3, 4}) {
      Expr from = wide && rgb.dim(2).extent() == n;
      dst_uv.specialize(from && nv21)
          .reorder(c, x, y)
          .unroll(c)
          .vectorize(x, kVector, TailStrategy::ShiftInwards);
      dst_uv.specialize(from && planar).vectorize(x, kVector, TailStrategy::ShiftInwards);
    }
    EstimateMinsAtZero(rgb, dst_y, dst_uv);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

// Full-range BT.601 inverse in 16.16 fixed point; the shifts round towards
// minus infinity.
class YuvRgb : public Generator<YuvRgb> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<Buffer8> src_uv{"src_uv", 3};
  Input<bool> halve{"halve", false};
  Output<Buffer8> rgb{"rgb", 3};

  void generate() {
    // With `halve` every output pixel takes the top-left luma sample of its
    // 2 x 2 block and its own chroma sample; without it one chroma sample
    // serves a 2 x 2 block.
    Expr luma = select(halve, src_y(2 * x, 2 * y), src_y(x, y));
    Expr v = select(halve, src_uv(x, y, 0), src_uv(x / 2, y / 2, 0));
    Expr u = select(halve, src_uv(x, y, 1), src_uv(x / 2, y / 2, 1));
    Expr l = cast<int32_t>(luma), vi = cast<int32_t>(v), ui = cast<int32_t>(u);
    Expr red = l + ((vi * 91881 - 11760768) >> 16);
    Expr green = l - ((vi * 46802 + ui * 22544 - 8876288) >> 16);
    Expr blue = l + ((ui * 116130 - 14864640) >> 16);
    auto to8 = [](Expr e) { return cast<uint8_t>(clamp(e, 0, 255)); };
    rgb(x, y, c) = select(c == 0, to8(red), c == 1, to8(green), c == 2, to8(blue),
                          cast<uint8_t>(255));

    RequireInterleaved(rgb);
    rgb.dim(0).set_min(0);
    rgb.dim(2).set_min(0);
    rgb.bound(y, 0, rgb.dim(1).extent());
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    RequireChromaOf(src_uv, src_y);

    Expr channels = rgb.dim(2).extent();
    Expr wide = rgb.dim(0).extent() >= kVector;
    Expr nv21 = IsNv21(src_uv), planar = IsPlanar(src_uv);
    rgb.reorder(c, x, y);
    // Half size first; the later branches then know `halve` is false.
    for (Expr mode : {Expr(halve), Halide::Internal::const_true()}) {
      for (int n : {3, 4}) {
        for (Expr layout : {nv21, planar, Halide::Internal::const_true()}) {
          rgb.specialize(mode && wide && channels == n && layout)
              .unroll(c)
              .vectorize(x, kVector, TailStrategy::ShiftInwards);
        }
      }
      rgb.specialize(mode);
    }
    EstimateMinsAtZero(src_y, src_uv, rgb);
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

}  // namespace

HALIDE_REGISTER_GENERATOR(GrayFlip, gray_flip)
HALIDE_REGISTER_GENERATOR(RgbFlip, rgb_flip)
HALIDE_REGISTER_GENERATOR(YuvFlip, yuv_flip)
HALIDE_REGISTER_GENERATOR(GrayRotate, gray_rotate)
HALIDE_REGISTER_GENERATOR(RgbRotate, rgb_rotate)
HALIDE_REGISTER_GENERATOR(YuvRotate, yuv_rotate)
HALIDE_REGISTER_GENERATOR(GrayResize, gray_resize)
HALIDE_REGISTER_GENERATOR(RgbResize, rgb_resize)
HALIDE_REGISTER_GENERATOR(YuvResize, yuv_resize)
HALIDE_REGISTER_GENERATOR(RgbGray, rgb_gray)
HALIDE_REGISTER_GENERATOR(RgbRgb, rgb_rgb)
HALIDE_REGISTER_GENERATOR(RgbYuv, rgb_yuv)
HALIDE_REGISTER_GENERATOR(YuvRgb, yuv_rgb)
