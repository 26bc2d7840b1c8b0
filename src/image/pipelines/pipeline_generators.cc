// The image pipelines of the kit, compiled ahead of time at build time: flips,
// quarter-turn rotations and bilinear resizes of gray, RGB and YUV 4:2:0
// images, and the colour conversions between RGB, gray and YUV.
//
// Every pipeline works on 8-bit samples in pure integer arithmetic, so its
// bytes do not depend on the instruction set it is compiled for; the one
// float step (a scale turned into 16.16 fixed point) is exact and kept strict.
// The build compiles each pipeline for several x86-64 targets (baseline SSE2,
// AVX2, AVX-512) and the program picks one at run time; the schedules below
// take their vector widths from the target being compiled.
//
// Layouts: gray images and Y planes have pixel stride 1; RGB images are
// interleaved (pixel stride = channel count, channel stride 1); chroma planes
// have two channels, V in channel 0 and U in channel 1, with free strides so
// that interleaved (NV21) and planar (YV12) chroma both work. Buffer mins are 0.
//
// Fast paths are specialisations on what a call's arguments make known (the
// channel counts, the chroma layout, the rotation angle, an exact halving);
// inside them strides are constants and loads and stores are whole vectors.
// Every fast path has a general counterpart that computes the same bytes, for
// images too narrow for the vectors and for layouts without a fast path.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "Halide.h"
#include "image/pipelines/register_reads.h"

namespace {

using image_pipelines::TableLookup;
using image_pipelines::UsePixelFields;
using image_pipelines::TableLookupFor;
using image_pipelines::UseTableLookups;
using Halide::cast;
using Halide::clamp;
using Halide::Expr;
using Halide::Func;
using Halide::Generator;
using Halide::likely;
using Halide::select;
using Halide::TailStrategy;
using Halide::Var;

template <typename T>
using Input = Halide::GeneratorInput<T>;
template <typename T>
using Output = Halide::GeneratorOutput<T>;
using Buffer8 = Halide::Buffer<uint8_t>;

// One plane (or one channel of an image) as a function of x and y.
using Sampler = std::function<Expr(Expr, Expr)>;

Sampler PlaneOf(Input<Buffer8>& plane) {
  return [&plane](Expr x, Expr y) { return plane(x, y); };
}

Sampler ChannelOf(Input<Buffer8>& image, Expr c) {
  return [&image, c](Expr x, Expr y) { return image(x, y, c); };
}

// Defines `output` as `value` over `args`. The function behind an output is
// named exactly like it, because errors and the metadata report argument
// names; an ordinary Func would be renamed "dst_y$1", "dst_y$2", ... when the
// generator program compiles a pipeline for more than one target.
template <typename O>
void Define(O& output, const std::vector<Var>& args, const Expr& value) {
  Func f{Halide::Internal::Function(output.name())};
  f(args) = value;
  output = f;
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

// The two chroma layouts with fast paths: NV21 pairs and planes. Inside a
// specialisation on one of them the strides that matter are constants.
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

// ---- Loads in whole vectors ---------------------------------------------------

// A load of several samples from a caller's buffer reads exactly the span
// its samples cover. For a strided load that span is rarely a vector size
// (16 samples of stride 2 span 31 bytes), nor is the span of a group of
// pixels with their channels (16 RGB pixels of stride 6 span 93 bytes), and
// the code generator then assembles it piece by piece, byte by byte at the
// end. This pass reads such spans as whole vectors instead: pieces of a
// power-of-two width, the last one moved back to end where the span ends (so
// nothing outside the span is read), combined by one shuffle. Strided loads
// of one innermost loop that differ by a constant offset (the channels of the
// same pixels) read the union of their spans through the same pieces, which
// are then loaded once; every byte of that union lies between two bytes the
// loads need, so it lies inside the buffer. Loads that are masked, or whose
// span is shorter than one piece, are left alone.
class WholeVectorLoads : public Halide::Internal::IRMutator {
 public:
  // `widest`: the widest piece, in samples (the target's vector width).
  explicit WholeVectorLoads(int widest) : widest_(widest) {}

 protected:
  using IRMutator::visit;
  using Load = Halide::Internal::Load;

  Halide::Internal::Stmt visit(const Halide::Internal::For* op) override {
    if (!Innermost(op->body)) return IRMutator::visit(op);
    Reach(op->body);
    Halide::Internal::Stmt loop = IRMutator::visit(op);
    reach_.clear();
    return loop;
  }

  Expr visit(const Load* op) override {
    using namespace Halide::Internal;
    const Ramp* ramp = Candidate(op);
    if (!ramp) return IRMutator::visit(op);
    const int lanes = ramp->lanes;
    const int64_t step = *as_const_int(ramp->stride);
    // Offsets from the base: of this load's samples, and of the span read.
    int64_t low = std::min<int64_t>(0, step * (lanes - 1));
    int64_t high = std::max<int64_t>(0, step * (lanes - 1));
    if (auto group = reach_.find(op); group != reach_.end()) {
      low += group->second.first;
      high += group->second.second;
    }
    const int64_t span = high - low + 1;
    // Strided samples come out of 16-byte pieces, which one byte shuffle
    // each serves on every target; dense runs use the widest vectors.
    const int widest = std::abs(step) == 1 ? widest_ : std::min(widest_, 16);
    int piece = 1;
    while (piece * 2 <= span && piece * 2 <= widest) piece *= 2;
    if (piece < 16 || (std::abs(step) == 1 && span == lanes && lanes % piece == 0)) {
      return IRMutator::visit(op);
    }
    const int pieces = static_cast<int>((span + piece - 1) / piece);
    Expr first = simplify(ramp->base + cast(ramp->base.type(), Expr(low)));
    std::vector<Expr> loads;
    std::vector<int64_t> starts;
    for (int k = 0; k < pieces; ++k) {
      int64_t start = std::min<int64_t>(int64_t{k} * piece, span - piece);
      starts.push_back(start);
      Expr base = simplify(first + cast(first.type(), Expr(start)));
      loads.push_back(Load::make(op->type.with_lanes(piece), op->name,
                                 Ramp::make(base, make_one(base.type()), piece), op->image,
                                 op->param, const_true(piece), ModulusRemainder()));
    }
    std::vector<int> indices;
    for (int i = 0; i < lanes; ++i) {
      int64_t at = step * i - low;
      int k = static_cast<int>(std::min<int64_t>(at / piece, pieces - 1));
      indices.push_back(static_cast<int>(k * piece + (at - starts[k])));
    }
    return Shuffle::make(loads, indices);
  }

 private:
  // A vector load from a caller's buffer with a constant stride, unmasked.
  static const Halide::Internal::Ramp* Candidate(const Load* op) {
    using namespace Halide::Internal;
    const Ramp* ramp = op->index.as<Ramp>();
    const bool external = op->param.defined() || op->image.defined();
    if (!ramp || !external || !is_const_one(op->predicate) || ramp->base.type().is_vector()) {
      return nullptr;
    }
    const int64_t* stride = as_const_int(ramp->stride);
    if (!stride || *stride == 0 || *stride < -64 || *stride > 64) return nullptr;
    return ramp;
  }

  // The loops and loads of a statement.
  class Contents : public Halide::Internal::IRVisitor {
   public:
    bool loop = false;
    std::vector<const Load*> loads;

   protected:
    using IRVisitor::visit;
    void visit(const Halide::Internal::For* op) override {
      loop = true;
      IRVisitor::visit(op);
    }
    void visit(const Load* op) override {
      loads.push_back(op);
      IRVisitor::visit(op);
    }
  };

  static bool Innermost(const Halide::Internal::Stmt& body) {
    Contents contents;
    body.accept(&contents);
    return !contents.loop;
  }

  // For each strided load of `body`, how far below and above its base the
  // other loads of its group start (0 when it has no group).
  void Reach(const Halide::Internal::Stmt& body) {
    using namespace Halide::Internal;
    Contents contents;
    body.accept(&contents);
    std::vector<const Load*> loads;
    for (const Load* op : contents.loads) {
      if (Candidate(op) && std::abs(*as_const_int(op->index.as<Ramp>()->stride)) > 1) {
        loads.push_back(op);
      }
    }
    for (const Load* a : loads) {
      const Ramp* ra = a->index.as<Ramp>();
      int64_t below = 0, above = 0;
      for (const Load* b : loads) {
        const Ramp* rb = b->index.as<Ramp>();
        if (a->name != b->name || ra->lanes != rb->lanes || !equal(ra->stride, rb->stride)) {
          continue;
        }
        // as_const_int points into the expression: keep it alive.
        const Expr difference = simplify(rb->base - ra->base);
        const int64_t* offset = as_const_int(difference);
        if (!offset || std::abs(*offset) > 64) continue;
        below = std::min(below, *offset);
        above = std::max(above, *offset);
      }
      reach_[a] = {below, above};
    }
  }

  int widest_;
  std::map<const Load*, std::pair<int64_t, int64_t>> reach_;
};

void LoadWholeVectors(Halide::Pipeline pipeline, int lanes) {
  pipeline.add_custom_lowering_pass(new WholeVectorLoads(lanes));
}

// Interleaved stores of 8-bit channels (c unrolled, x vectorized) store the
// interleaving of two or four byte vectors, which the code generator builds
// with byte unpacks in 128-bit pieces. This pass pairs the bytes into 16-bit
// words first (a | b << 8, which is the two bytes in memory order), so that
// two channels need no shuffle at all and four interleave two vectors of
// words: the same bytes with far fewer shuffles.
class WordInterleaves : public Halide::Internal::IRMutator {
 protected:
  using IRMutator::visit;

  Expr visit(const Halide::Internal::Shuffle* op) override {
    using namespace Halide;
    const int n = static_cast<int>(op->vectors.size());
    if (!op->is_interleave() || (n != 2 && n != 4) || op->type.element_of() != UInt(8) ||
        op->vectors[0].type().lanes() < 16) {
      return IRMutator::visit(op);
    }
    const Type words = UInt(16, op->vectors[0].type().lanes());
    // A byte narrowed from a 16-bit value known to lie in 0..255 is that
    // value; the word is made from the value directly.
    auto word = [&](const Expr& byte) {
      const auto* narrowed = byte.as<Internal::Cast>();
      if (narrowed && narrowed->value.type().bits() == 16) {
        Internal::Interval range = Internal::bounds_of_expr_in_scope(
            narrowed->value, Internal::Scope<Internal::Interval>::empty_scope());
        if (range.is_bounded() && Internal::can_prove(range.min >= 0 && range.max <= 255)) {
          return cast(words, mutate(narrowed->value));
        }
      }
      return cast(words, mutate(byte));
    };
    std::vector<Expr> pairs;
    for (int i = 0; i < n; i += 2) {
      pairs.push_back(word(op->vectors[i]) | (word(op->vectors[i + 1]) << cast(words, 8)));
    }
    Expr paired = n == 2 ? pairs[0] : Internal::Shuffle::make_interleave(pairs);
    return reinterpret(op->type, paired);
  }
};

void InterleaveWords(Halide::Pipeline pipeline) {
  pipeline.add_custom_lowering_pass(new WordInterleaves);
}

// Rows of `f` a whole vector at a time; the last vector of a row is moved back
// to end at the row's end, so rows must be at least one vector wide.
void VectorRows(Halide::Stage s, Var x, int lanes) {
  s.vectorize(x, lanes, TailStrategy::ShiftInwards);
}

// Interleaved pixels a vector at a time: the channels of `pixels` pixels in
// one vector, in memory order, so that loads and stores are whole vectors
// and moving pixels is one shuffle. The channel count must be known.
void VectorPixels(Halide::Stage s, Var x, Var c, int pixels) {
  Var xo{"xo"}, xi{"xi"};
  s.split(x, xo, xi, pixels, TailStrategy::ShiftInwards)
      .reorder(c, xi, xo)
      .vectorize(c)
      .vectorize(xi);
}

// Rows whose samples are copied in order (possibly from another row): the
// channels and pixels of a row are one run of bytes, copied as such.
void VectorRuns(Halide::Stage s, Var x, Var c, int lanes) {
  Var run{"run"};
  s.fuse(c, x, run);
  VectorRows(s, run, lanes);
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


// A flip of a plane of width `width`: a vertical flip copies rows, a
// horizontal one reads each row backwards, a vector at a time.
void SchedulePlaneFlip(Halide::Stage s, Expr flip_vertical, Expr width, Var x, int lanes) {
  for (Expr vertical : {flip_vertical, !flip_vertical}) {
    VectorRows(s.specialize(width >= lanes && vertical), x, lanes);
  }
}

// A flip of interleaved pixels whose channel count `s` knows, with `c`
// innermost: a vertical flip copies rows as runs of bytes, a horizontal one
// reverses the order of whole pixels, half a vector's count of pixels a step
// (measured: a quarter, one vector of RGBA, is slower for RGB).
void SchedulePixelFlip(Halide::Stage s, Expr flip_vertical, Expr width, Var x, Var c,
                       int lanes) {
  VectorRuns(s.specialize(width >= lanes && flip_vertical), x, c, lanes);
  VectorPixels(s.specialize(width >= lanes / 2 && !flip_vertical), x, c, lanes / 2);
}

// Rotations move tiles of samples through registers: the source block of a
// tile is loaded row by row and turned by shuffles. A half turn and a copy go
// row by row, a vector at a time. Where none of these fits, the rotation goes
// sample by sample. Every angle has branches of its own, so that each reads
// exactly the source region its mapping needs. `block` is the wrapper of the
// source that `dst` reads through; it lives in registers, one tile or one row
// vector at a time.
//
// Tile shapes, destination width x height (measured): 8 x 16 samples for
// planes and two-channel pixels (the source block is then 8 rows of 16
// samples, one vector each), 32 x 4 for 3-channel pixels (32 source rows of
// 4 pixels: taller blocks spill to the stack and take twice as long), 4 x 8
// for 4-channel ones.
struct Layout {
  Expr when;   // the condition under which strides and channel counts are known
  int tile_w, tile_h;
};

class RotationSchedule {
 public:
  using Inner = std::function<void(Halide::Stage)>;
  static constexpr int kAngles[] = {90, 180, 270, 0};

  RotationSchedule(Func dst, Func block, Expr angle, Var x, Var y, int lanes)
      : dst_(dst), block_(block), angle_(angle), x_(x), y_(y), lanes_(lanes) {}

  // A plane, or planes one channel after the other.
  void Plane(Expr dw, Expr dh) {
    auto none = [](Halide::Stage) {};
    Fast({Halide::Internal::const_true(), 8, 16}, dw, dh, lanes_, none);
    Rest(none);
    Var bx = block_.args()[0], by = block_.args()[1];
    block_.compute_at(dst_, xo_).store_in(Halide::MemoryType::Register).vectorize(bx).unroll(by);
  }

  // Images with channels: under each of `interleaved` the channels of a
  // sample side by side; under each of `planar` one channel plane after the
  // other, turned as planes; otherwise sample by sample, one channel after
  // the other.
  void Channels(Var c, Expr dw, Expr dh, std::initializer_list<Layout> interleaved,
                std::initializer_list<Expr> planar = {}) {
    auto by_pixel = [&](Halide::Stage s) { s.reorder(c, xi_, yi_, xo_, yo_).vectorize(c); };
    auto by_plane = [&](Halide::Stage s) { s.reorder(xi_, yi_, xo_, yo_, c); };
    for (const Layout& layout : interleaved) Fast(layout, dw, dh, lanes_ / 4, by_pixel);
    for (const Expr& when : planar) Fast({when, 8, 16}, dw, dh, lanes_, by_plane);
    Rest(by_plane);
    // Blocks are stored as the images are, channels innermost.
    Var bx = block_.args()[0], by = block_.args()[1], bc = block_.args()[2];
    block_.compute_at(dst_, xo_)
        .store_in(Halide::MemoryType::Register)
        .reorder_storage(bc, bx, by)
        .reorder(bc, bx, by)
        .vectorize(bc)
        .vectorize(bx)
        .unroll(by);
  }

 private:
  // The fast branches of every angle while `layout.when` holds: tiles for
  // the quarter turns, rows of `row` samples for a half turn and a copy.
  // `inner` places the channel loop, if any, in each branch.
  void Fast(const Layout& layout, Expr dw, Expr dh, int row, const Inner& inner) {
    for (int turn : {90, 270}) {
      Halide::Stage s =
          Angle(turn).specialize(layout.when && dw >= layout.tile_w && dh >= layout.tile_h);
      s.tile(x_, y_, xo_, yo_, xi_, yi_, layout.tile_w, layout.tile_h, TailStrategy::ShiftInwards);
      inner(s);
      s.vectorize(xi_).unroll(yi_);
    }
    for (int turn : {180, 0}) {
      Halide::Stage s = Angle(turn).specialize(layout.when && dw >= row);
      s.tile(x_, y_, xo_, yo_, xi_, yi_, row, 1, TailStrategy::ShiftInwards);
      inner(s);
      s.vectorize(xi_);
    }
  }

  // Everything else, sample by sample; other angles than these four copy.
  void Rest(const Inner& inner) {
    for (int turn : kAngles) Single(Angle(turn), inner);
    Single(dst_, inner);
  }

  // The branch of one angle, in which the angle is a constant. (Asking again
  // for the same angle gives the same branch.)
  Halide::Stage Angle(int turn) { return dst_.specialize(angle_ == turn); }

  void Single(Halide::Stage s, const Inner& inner) {
    s.tile(x_, y_, xo_, yo_, xi_, yi_, 1, 1);
    inner(s);
  }

  Func dst_, block_;
  Expr angle_;
  Var x_, y_;
  int lanes_;
  Var xo_{"xo"}, yo_{"yo"}, xi_{"xi"}, yi_{"yi"};
};

class GrayFlip : public Generator<GrayFlip> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<bool> flip_vertical{"flip_vertical", false};
  Output<Buffer8> dst_y{"dst_y", 2};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Define(dst_y, {x, y}, Flip(PlaneOf(src_y), flip_vertical, x, y, w, h));
    dst_y.dim(0).set_bounds(0, w);
    dst_y.dim(1).set_bounds(0, h);
    SchedulePlaneFlip(dst_y, flip_vertical, w, x, natural_vector_size<uint8_t>());
    EstimateMinsAtZero(src_y, dst_y);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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
    Define(dst_rgb, {x, y, c}, Flip(ChannelOf(src_rgb, c), flip_vertical, x, y, w, h));
    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    dst_rgb.dim(0).set_bounds(0, w);
    dst_rgb.dim(1).set_bounds(0, h);
    dst_rgb.dim(2).set_bounds(0, channels);
    dst_rgb.reorder(c, x, y);
    for (int n : {3, 4}) {
      SchedulePixelFlip(dst_rgb.specialize(channels == n), flip_vertical, w, x, c,
                        natural_vector_size<uint8_t>());
    }
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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
    Define(dst_y, {x, y}, Flip(PlaneOf(src_y), flip_vertical, x, y, w, h));
    Define(dst_uv, {x, y, c}, Flip(ChannelOf(src_uv, c), flip_vertical, x, y, cw, ch));

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    dst_y.dim(0).set_bounds(0, w);
    dst_y.dim(1).set_bounds(0, h);
    const int lanes = natural_vector_size<uint8_t>();
    SchedulePlaneFlip(dst_y, flip_vertical, w, x, lanes);
    // Chroma pairs side by side (NV21), or one plane after the other.
    Halide::Stage nv21 = dst_uv.specialize(IsNv21(src_uv) && IsNv21(dst_uv));
    nv21.reorder(c, x, y);
    SchedulePixelFlip(nv21, flip_vertical, cw, x, c, lanes);
    SchedulePlaneFlip(dst_uv.specialize(IsPlanar(src_uv) && IsPlanar(dst_uv)), flip_vertical, cw,
                      x, lanes);
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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
    Define(dst_y, {x, y}, Rotate(PlaneOf(src_y), rotation_angle, x, y, w, h));
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    Expr dw = dst_y.dim(0).extent(), dh = dst_y.dim(1).extent();
    BoundToExtent(dst_y, x, y, dw, dh);
    const int lanes = natural_vector_size<uint8_t>();
    RotationSchedule(dst_y, src_y.in(), rotation_angle, x, y, lanes).Plane(dw, dh);
    EstimateMinsAtZero(src_y, dst_y);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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
    Define(dst_rgb, {x, y, c}, Rotate(ChannelOf(src_rgb, c), rotation_angle, x, y, w, h));
    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    src_rgb.dim(0).set_min(0);
    src_rgb.dim(1).set_min(0);
    src_rgb.dim(2).set_min(0);
    Expr dw = dst_rgb.dim(0).extent(), dh = dst_rgb.dim(1).extent();
    Expr from = src_rgb.dim(2).extent(), to = dst_rgb.dim(2).extent();
    BoundToExtent(dst_rgb, x, y, dw, dh);
    dst_rgb.bound(c, 0, to);
    const int lanes = natural_vector_size<uint8_t>();
    // RGB and RGBA as they are, and RGBA into RGB.
    RotationSchedule(dst_rgb, src_rgb.in(), rotation_angle, x, y, lanes)
        .Channels(c, dw, dh,
                  {{from == 3 && to == 3, 32, 4}, {from == 4 && to == 4, 4, 8},
                   {from == 4 && to == 3, 4, 8}});
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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
    Define(dst_y, {x, y}, Rotate(PlaneOf(src_y), rotation_angle, x, y, w, h));
    Define(dst_uv, {x, y, c}, Rotate(ChannelOf(src_uv, c), rotation_angle, x, y, cw, ch));

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    Expr dw = dst_y.dim(0).extent(), dh = dst_y.dim(1).extent();
    BoundToExtent(dst_y, x, y, dw, dh);
    const int lanes = natural_vector_size<uint8_t>();
    RotationSchedule(dst_y, src_y.in(), rotation_angle, x, y, lanes).Plane(dw, dh);
    // Chroma: V, U pairs turned together (NV21), or each plane on its own.
    Expr dcw = dst_uv.dim(0).extent(), dch = dst_uv.dim(1).extent();
    RotationSchedule(dst_uv, src_uv.in(), rotation_angle, x, y, lanes)
        .Channels(c, dcw, dch, {{IsNv21(src_uv) && IsNv21(dst_uv), 8, 16}},
                  {IsPlanar(src_uv) && IsPlanar(dst_uv)});
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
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

// The position's integer part, clamped to [-1, extent - 1], and the weight.
Expr TapIndex(Expr position, Expr extent) {
  return cast<int32_t>(clamp(position >> 16, cast<int64_t>(-1), cast<int64_t>(extent) - 1));
}

Expr TapWeight(Expr position) { return cast<uint16_t>(position) / cast<uint16_t>(257); }

Expr Position(Expr d, Expr fixed_scale) { return cast<int64_t>(d) * cast<int64_t>(fixed_scale); }

Tap TapFrom(Expr index, Expr weight, Expr extent) {
  return {clamp(index, 0, extent - 1), clamp(index + 1, 0, extent - 1), weight};
}

Tap AxisTap(Expr d, Expr fixed_scale, Expr extent) {
  Expr position = Position(d, fixed_scale);
  return TapFrom(TapIndex(position, extent), TapWeight(position), extent);
}

// The taps of every destination column, worked out once per call and shared
// by all rows (and channels): the 64-bit position arithmetic then runs once
// per column instead of once per sample.
class ColumnTaps {
 public:
  ColumnTaps(Expr fixed_scale, Expr extent) : scale_(fixed_scale), extent_(extent) {
    Expr position = Position(x_, fixed_scale);
    index_(x_) = TapIndex(position, extent);
    weight_(x_) = TapWeight(position);
  }

  // The taps of column x. The source positions come from the table; bounds
  // are worked out from the same formula, so the region read is the one the
  // formula gives.
  Tap At(Expr x) const {
    Tap exact = AxisTap(x, scale_, extent_);
    Tap table = TapFrom(index_(x), weight_(x), extent_);
    return {Halide::unsafe_promise_clamped(table.first, exact.first, exact.first),
            Halide::unsafe_promise_clamped(table.second, exact.second, exact.second),
            table.weight};
  }

  void ComputeOnce(int lanes) {
    for (Func f : {index_, weight_}) {
      f.compute_root().vectorize(x_, lanes, TailStrategy::RoundUp);
    }
  }

 private:
  Expr scale_, extent_;
  Var x_{"tap_x"};
  Func index_{"tap_index"}, weight_{"tap_weight"};
};

// Whether FixedPointScale(scale) < fixed, asked of the scale itself (a plain
// comparison that specialisations can decide): the 16.16 value truncates
// scale * 65536, and fixed / 65536 is exact in single precision.
Expr ScaleBelow(Expr scale, int fixed) {
  return scale < static_cast<float>(fixed) / 65536.0f;
}

// (255 - w) * a + w * b, rounded and divided by 255, in 16 bits.
Expr Blend(Expr a, Expr b, Expr weight) {
  Expr sum = (cast<uint16_t>(255) - weight) * cast<uint16_t>(a) +
             weight * cast<uint16_t>(b) + cast<uint16_t>(127);
  return cast<uint8_t>(sum / cast<uint16_t>(255));
}

// What a resize reads: `src(x, y, channel)`, where `channel` holds the
// source's channel coordinates after x and y (none for a plane).
using Source = std::function<Expr(Expr, Expr, const std::vector<Expr>&)>;

// The horizontal pass from windows of the source row, on targets with table
// lookups (register_reads.h), for a plane or interleaved pixels of
// `channels` channels. The destination columns go P at a time (a piece); the
// two source pixels of every column of a piece lie in the window of K source
// pixels that starts at the piece's first source pixel, moved back to end at
// the row's end when it would pass it. A piece of a row then needs one window
// load and two lookups instead of a load per lane and sample.
//
// The lanes of a piece are its samples in memory order (lane C * x + c for
// column x and channel c of C). Each lane's two places in its window and its
// weight are worked out once per call, lane by lane, so that a piece loads
// them as they are.
//
// A piece's columns reach at most (P - 1) * sx / 65536 + 2 pixels past its
// first one, so the window holds them while (P - 1) * sx <= (K - 3) * 65536;
// the window lies in the row while the row has K pixels. fits() is both.
//
// P and K follow from the lookup: P pixels of every channel fill its lanes
// and K pixels its table, three channels counted as four (so that P and K
// are powers of two).
class WindowRows {
 public:
  WindowRows(const TableLookup& lookup, int channels, const Source& src,
             const std::vector<Var>& channel, const ColumnTaps& columns, Expr scale_x, Expr w)
      : channels_(channels),
        piece_(lookup.lanes / (channels == 3 ? 4 : channels)),
        width_(lookup.entries / (channels == 3 ? 4 : channels)),
        fits_(ScaleBelow(scale_x, (width_ - 3) * 65536 / (piece_ - 1) + 1) && w >= width_) {
    base_(p_) = clamp(columns.At(p_ * piece_).first, 0, w - width_);
    // Lane f: column f / C, channel f % C.
    Expr x = f_ / channels, c = f_ % channels;
    Tap tx = columns.At(x);
    auto place = [&](Expr at) {
      return cast<uint8_t>(clamp(at - base_(x / piece_), 0, width_ - 1) * channels + c);
    };
    first_(f_) = place(tx.first);
    second_(f_) = place(tx.second);
    weight_(f_) = tx.weight;

    // Where the windows fit, they lie in the row; elsewhere they are not read.
    Expr column = Halide::unsafe_promise_clamped(base_(p_) + f_ / channels, 0, w - 1);
    window_(f_, p_, r_) = cast(lookup.element, src(column, r_, {f_ % channels}));

    std::vector<Var> row_args = {x_, r_};
    row_args.insert(row_args.end(), channel.begin(), channel.end());
    Expr lane = channels * x_ + (channel.empty() ? Expr(0) : Expr(channel[0]));
    auto sample = [&](Func place) {
      Expr at = Halide::unsafe_promise_clamped(cast<int32_t>(place(lane)), 0,
                                               channels * width_ - 1);
      return window_(at, x_ / piece_, r_);
    };
    rows_(row_args) = cast<uint16_t>(Blend(sample(first_), sample(second_), weight_(lane)));
  }

  Expr fits() const { return fits_; }

  // Interpolated sample (x, r) of channel `ch`, which is clamped to the
  // window's channels (the caller's may reach further in branches where the
  // window is not used).
  Expr operator()(Expr x, Expr r, const std::vector<Expr>& ch) const {
    std::vector<Expr> args = {x, r};
    for (const Expr& c : ch) args.push_back(clamp(c, 0, channels_ - 1));
    return rows_(args);
  }

  // The rows are made at `group` of `dst`, a piece at a time, channels
  // innermost as in the source; a piece's window lives in registers.
  void Schedule(Func dst, Var group) {
    Var xo{"xo"}, xi{"xi"};
    rows_.compute_at(dst, group).align_bounds(x_, piece_);
    rows_.split(x_, xo, xi, piece_, TailStrategy::RoundUp);
    if (channels_ > 1) {
      Var c = rows_.args()[2];
      rows_.bound(c, 0, channels_).reorder_storage(c, x_, r_).reorder(c, xi, xo, r_).vectorize(c);
    }
    rows_.vectorize(xi);
    window_.compute_at(rows_, xo).store_in(Halide::MemoryType::Register).vectorize(f_);
    base_.compute_root();
    for (Func f : {first_, second_, weight_}) {
      f.compute_root().vectorize(f_, 16, TailStrategy::RoundUp);
    }
  }

 private:
  int channels_, piece_, width_;
  Expr fits_;
  Var x_{"wx"}, r_{"wy"}, p_{"piece"}, f_{"lane"};
  Func base_{"window_base"}, first_{"window_first"}, second_{"window_second"};
  Func weight_{"window_weight"}, window_{"window"}, rows_{"window_rows"};
};

// A bilinear resize of one plane, or of each channel of an image, computed
// in two passes with the same bytes as the rule: first the horizontal
// interpolation of every source row a group of destination rows needs (each
// such row serves all the destination rows that sample them), then the
// vertical one. The two horizontal samples of a tap are adjacent, so each
// source row is first turned into 16-bit pairs (a sample and its right-hand
// neighbour, clamped at the edge) and a tap reads one pair. Where the target
// has table lookups, the first pass reads windows of the source instead
// (WindowRows) when they hold the taps: windows() lists the conditions, to
// specialise on.
//
// With both scales exactly 2 every weight is 0 and every first tap lies at
// twice the destination coordinate, so a sample is the source sample there
// (clamped to the edge): the same bytes without any arithmetic. That shortcut
// is taken inside a specialisation on `halves()`.
class Resampler {
 public:
  // `channel` holds the variables of the source's channels (none for a
  // plane). `windows` lists the layouts that read windows, if the target has
  // lookups: a channel count and the condition under which the source has it.
  Resampler(Source src, std::vector<Var> channel, Expr scale_x, Expr scale_y, Expr w, Expr h,
            const TableLookup& lookup = {}, std::vector<std::pair<int, Expr>> windows = {})
      : src_(src),
        halves_(scale_x == 2.0f && scale_y == 2.0f),
        sy_(FixedPointScale(scale_y)),
        w_(w),
        h_(h),
        columns_(FixedPointScale(scale_x), w) {
    std::vector<Var> args = {x_, r_};
    args.insert(args.end(), channel.begin(), channel.end());
    std::vector<Expr> ch(channel.begin(), channel.end());
    pairs_(args) = cast<uint16_t>(src(x_, r_, ch)) |
                   (cast<uint16_t>(src(Halide::min(likely(x_ + 1), w - 1), r_, ch)) << 8);
    Tap tx = columns_.At(x_);
    std::vector<Expr> at = {tx.first, r_};
    at.insert(at.end(), ch.begin(), ch.end());
    Expr pair = pairs_(at);
    rows_(args) = Blend(cast<uint8_t>(pair), cast<uint8_t>(pair >> 8), tx.weight);
    if (!lookup.available()) return;
    for (const auto& [channels, when] : windows) {
      windows_.emplace_back(lookup, channels, src, channel, columns_, scale_x, w);
      window_conditions_.push_back(when && windows_.back().fits());
    }
  }

  // Destination sample (x, y), from source channel `ch` (none for a plane).
  Expr Sample(Expr x, Expr y, const std::vector<Expr>& ch) const {
    Tap ty = AxisTap(y, sy_, h_);
    auto vertical = [&](const auto& rows) {
      return Blend(rows(x, ty.first, ch), rows(x, ty.second, ch), ty.weight);
    };
    Expr bilinear = vertical([&](Expr x, Expr r, const std::vector<Expr>& ch) {
      std::vector<Expr> args = {x, r};
      args.insert(args.end(), ch.begin(), ch.end());
      return rows_(args);
    });
    for (size_t i = windows_.size(); i-- > 0;) {
      bilinear = select(window_conditions_[i], vertical(windows_[i]), bilinear);
    }
    Expr halved =
        src_(Halide::min(likely(2 * x), w_ - 1), Halide::min(likely(2 * y), h_ - 1), ch);
    return select(halves_, halved, bilinear);
  }

  Expr halves() const { return halves_; }
  const std::vector<Expr>& windows() const { return window_conditions_; }

  // The pairs and interpolated rows are made for a group of destination
  // rows at a time, at `group` (a loop of the destination), a vector at a
  // time; the column taps once per call.
  void Schedule(Func dst, Var group, int lanes) {
    for (Func f : {pairs_, rows_}) {
      f.compute_at(dst, group).vectorize(x_, lanes, TailStrategy::GuardWithIf);
    }
    for (WindowRows& window : windows_) window.Schedule(dst, group);
    columns_.ComputeOnce(16);
  }

 private:
  Source src_;
  Expr halves_, sy_, w_, h_;
  ColumnTaps columns_;
  Var x_{"rx"}, r_{"ry"};
  Func pairs_{"pairs"}, rows_{"rows"};
  std::vector<WindowRows> windows_;
  std::vector<Expr> window_conditions_;
};

// Vector steps with a masked last group, so that lanes past the end of a row
// neither read nor write.
void VectorizeMasked(Halide::Stage s, Var x, int lanes) {
  s.vectorize(x, lanes, TailStrategy::GuardWithIf);
}

// Destination rows in groups of 8, the unit in which the resizes make their
// interpolated source rows.
constexpr int kGroupRows = 8;

class GrayResize : public Generator<GrayResize> {
 public:
  Input<Buffer8> src_y{"src_y", 2};
  Input<float> scale_x{"scale_x", 1.0f, 0.0f, 1024.0f};
  Input<float> scale_y{"scale_y", 1.0f, 0.0f, 1024.0f};
  Output<Buffer8> dst_y{"dst_y", 2};

  void generate() {
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Resampler resize([&](Expr x, Expr y, const std::vector<Expr>&) { return src_y(x, y); }, {},
                     scale_x, scale_y, w, h, TableLookupFor(get_target()),
                     {{1, Halide::Internal::const_true()}});
    Define(dst_y, {x, y}, resize.Sample(x, y, {}));

    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    dst_y.dim(0).set_min(0);
    dst_y.dim(1).set_min(0);

    // Strips of 8 rows; wide images run one task per strip, each strip as
    // two tasks of 4 rows. A short last strip simply has fewer rows.
    const int lanes = natural_vector_size<uint8_t>();
    Var strip{"strip"}, row{"row"}, half{"half"}, quarter{"quarter"};
    dst_y.split(y, strip, row, kGroupRows, TailStrategy::GuardWithIf)
        .split(row, half, quarter, 4);
    Halide::Stage wide = dst_y.specialize(w >= 16 && dst_y.dim(0).extent() >= 16);
    wide.parallel(strip).parallel(half);
    VectorizeMasked(wide.specialize(resize.halves()), x, lanes);
    for (Expr window : resize.windows()) VectorizeMasked(wide.specialize(window), x, lanes);
    VectorizeMasked(wide, x, lanes);
    resize.Schedule(dst_y, strip, lanes);
    EstimateMinsAtZero(src_y, dst_y);
  }

  void schedule() {
    get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks);
    UseTableLookups(get_target(), *get_externs_map(), get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
  }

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
    Expr w = src_rgb.dim(0).extent(), h = src_rgb.dim(1).extent();
    Expr src_channels = src_rgb.dim(2).extent();
    // A destination with more channels than the source repeats the last one.
    // The channel is clamped to the source's where a window of another
    // channel count could ask for more; such a window is never used.
    auto sample = [&](Expr x, Expr y, const std::vector<Expr>& ch) {
      return src_rgb(x, y, Halide::unsafe_promise_clamped(ch[0], 0, src_channels - 1));
    };
    Resampler resize(sample, {c},
        scale_x, scale_y, w, h, TableLookupFor(get_target()),
        {{3, src_channels == 3}, {4, src_channels == 4}});
    Define(dst_rgb, {x, y, c}, resize.Sample(x, y, {clamp(c, 0, src_channels - 1)}));

    RequireInterleaved(src_rgb);
    RequireInterleaved(dst_rgb);
    src_rgb.dim(0).set_min(0);
    src_rgb.dim(1).set_min(0);
    src_rgb.dim(2).set_min(0);
    dst_rgb.dim(0).set_min(0);
    dst_rgb.dim(2).set_min(0);

    const int lanes = natural_vector_size<uint8_t>();
    Expr dst_channels = dst_rgb.dim(2).extent();
    Expr wide = w >= 16 && dst_rgb.dim(0).extent() >= 16;
    Var group{"group"}, row{"row"};
    dst_rgb.reorder(c, x, y).split(y, group, row, kGroupRows, TailStrategy::GuardWithIf);
    for (int n : {3, 4}) {
      Halide::Stage s = dst_rgb.specialize(wide && src_channels == n && dst_channels == n);
      VectorPixels(s.specialize(resize.halves()), x, c, lanes / 4);
      // Rows of at least one vector of bytes, blended as runs of bytes.
      Expr runs = dst_rgb.dim(0).extent() * n >= lanes;
      for (Expr window : resize.windows()) VectorRuns(s.specialize(window && runs), x, c, lanes);
      s.unroll(c);
      VectorizeMasked(s, x, lanes);
    }
    resize.Schedule(dst_rgb, group, lanes);
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }

  void schedule() {
    get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks);
    UseTableLookups(get_target(), *get_externs_map(), get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
  }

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
    Expr w = src_y.dim(0).extent(), h = src_y.dim(1).extent();
    Expr cw = src_uv.dim(0).extent(), ch = src_uv.dim(1).extent();
    const TableLookup lookup = TableLookupFor(get_target());
    Resampler luma([&](Expr x, Expr y, const std::vector<Expr>&) { return src_y(x, y); }, {},
                   scale_x, scale_y, w, h, lookup, {{1, Halide::Internal::const_true()}});
    Resampler chroma(
        [&](Expr x, Expr y, const std::vector<Expr>& k) { return src_uv(x, y, k[0]); }, {c},
        scale_x, scale_y, cw, ch, lookup, {{2, IsNv21(src_uv)}});
    Define(dst_y, {x, y}, luma.Sample(x, y, {}));
    Define(dst_uv, {x, y, c}, chroma.Sample(x, y, {c}));

    RequireChromaOf(src_uv, src_y);
    RequireChromaOf(dst_uv, dst_y);
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    dst_y.dim(0).set_min(0);

    const int lanes = natural_vector_size<uint8_t>();
    Var group{"group"}, row{"row"};
    dst_y.split(y, group, row, kGroupRows, TailStrategy::GuardWithIf);
    Halide::Stage y_wide = dst_y.specialize(w >= 16 && dst_y.dim(0).extent() >= 16);
    VectorizeMasked(y_wide.specialize(luma.halves()), x, lanes);
    for (Expr window : luma.windows()) VectorizeMasked(y_wide.specialize(window), x, lanes);
    VectorizeMasked(y_wide, x, lanes);
    luma.Schedule(dst_y, group, lanes);

    Expr chroma_wide = cw >= 16 && dst_uv.dim(0).extent() >= 16;
    dst_uv.split(y, group, row, kGroupRows, TailStrategy::GuardWithIf);
    Halide::Stage nv21 = dst_uv.specialize(chroma_wide && IsNv21(src_uv) && IsNv21(dst_uv));
    nv21.reorder(c, x, row, group);
    // Whole vectors of pixels where rows have one.
    Expr pixels = dst_uv.dim(0).extent() >= lanes / 2;
    VectorPixels(nv21.specialize(chroma.halves() && pixels), x, c, lanes / 2);
    for (Expr window : chroma.windows()) {
      VectorPixels(nv21.specialize(window && pixels), x, c, lanes / 2);
    }
    nv21.unroll(c);
    VectorizeMasked(nv21, x, lanes);
    Halide::Stage planar = dst_uv.specialize(chroma_wide && IsPlanar(src_uv) && IsPlanar(dst_uv));
    VectorizeMasked(planar.specialize(chroma.halves()), x, lanes);
    VectorizeMasked(planar, x, lanes);
    chroma.Schedule(dst_uv, group, lanes);
    EstimateMinsAtZero(src_y, src_uv, dst_y, dst_uv);
  }

  void schedule() {
    get_pipeline().add_custom_lowering_pass(new NanSafeRangeChecks);
    UseTableLookups(get_target(), *get_externs_map(), get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
  }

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

// Interleaved inputs of three and four channels get their own vector paths,
// in which the input's strides are constants. Luma is worked out in 32-bit
// lanes; 16 pixels a step measured fastest on every target.
constexpr int kLumaPixels = 16;

// Interleaved sources read a vector step at a time as a block of whole
// pixels held in registers, whose channels are fields of 32-bit words
// (register_reads.h): a step of `lanes` results at x0 reads the pixels from
// `step` * x0 on, `span` of them. Blocks are read for the channel counts the
// target has them for (RGBA, and RGB where it reads 3-byte pixels as words),
// where the source has at least `span` pixels per row; the steps of a row
// move back to end at its end, or, in rows shorter than a step, leave the
// lanes past the end alone (the block still lies in the source).
//
// A block is computed at the step loop xo, which every branch of the Func
// that reads it must therefore have, also the branches in which no block is
// read (its realization there is skipped at run time).
class RgbReads {
 public:
  using Channels = std::function<Expr(int)>;
  using Value = std::function<Expr(const Channels&)>;

  template <typename B>
  RgbReads(B& rgb, const Halide::Target& target, int lanes, int step)
      : lanes_(lanes),
        span_(step * (lanes - 1) + 1),
        direct_([&rgb](Expr x, Expr y, int c) { return rgb(x, y, c); }) {
    Expr channels = rgb.dim(2).extent(), long_rows = rgb.dim(0).extent() >= span_;
    for (int n : {4, 3}) {
      if (n == 3 && !image_pipelines::HasThreeBytePixelFields(target)) continue;
      Func block{"pixel_block"};
      // The pixels lie in the source wherever the block is read.
      block(c_, x_, y_) = rgb(Halide::unsafe_promise_clamped(x_, 0, rgb.dim(0).extent() - 1), y_,
                              Halide::unsafe_promise_clamped(c_, 0, channels - 1));
      blocks_.push_back({n, channels == n && long_rows, block});
    }
  }

  // Whether sources of `channels` channels are read through blocks.
  bool Blocks(int channels) const {
    for (const Block& b : blocks_) {
      if (b.channels == channels) return true;
    }
    return false;
  }

  // `value` of the channels of source pixel (x, y).
  Expr operator()(Expr x, Expr y, const Value& value) const {
    Expr result = value([&](int c) { return direct_(x, y, c); });
    for (const Block& b : blocks_) {
      result = select(b.when, value([&](int c) { return b.block(c, x, y); }), result);
    }
    return result;
  }

  // The block branches of `s`, which computes `f` and whose rows are `width`
  // results wide, before any other: x split into xo and xi (the step), then
  // `inner` for the rest of each branch.
  void Schedule(Halide::Stage s, Func f, Var x, Var xo, Var xi, Expr width,
                const std::function<void(Halide::Stage)>& inner) {
    for (Block& b : blocks_) {
      for (bool wide : {true, false}) {
        Halide::Stage branch = s.specialize(wide ? b.when && width >= lanes_ : b.when);
        branch.split(x, xo, xi, lanes_, wide ? TailStrategy::ShiftInwards : TailStrategy::GuardWithIf)
            .vectorize(xi);
        inner(branch);
      }
      b.block.compute_at(f, xo)
          .store_in(Halide::MemoryType::Register)
          .bound(c_, 0, b.channels)
          .bound_extent(x_, span_)
          .vectorize(c_)
          .vectorize(x_);
    }
  }

 private:
  struct Block {
    int channels;
    Expr when;
    Func block;
  };

  int lanes_, span_;
  std::function<Expr(Expr, Expr, int)> direct_;
  Var c_{"bc"}, x_{"bx"}, y_{"by"};
  std::vector<Block> blocks_;
};

// Luma of an interleaved RGB or RGBA image, kLumaPixels a step.
class RgbLuma {
 public:
  template <typename B>
  RgbLuma(B& rgb, const Halide::Target& target)
      : channels_(rgb.dim(2).extent()), reads_(rgb, target, kLumaPixels, 1) {}

  Expr operator()(Expr x, Expr y) const {
    return reads_(x, y, [](const RgbReads::Channels& c) { return Luma(c(0), c(1), c(2)); });
  }

  // `s` computes `f`, luma at its own (x, y), in rows `width` wide.
  void Schedule(Halide::Stage s, Func f, Var x, Expr width) {
    const int lanes = kLumaPixels;
    Var xo{"xo"}, xi{"xi"};
    reads_.Schedule(s, f, x, xo, xi, width, [](Halide::Stage) {});
    Expr wide = width >= lanes;
    for (int n : {3, 4}) {
      if (reads_.Blocks(n)) continue;
      s.specialize(wide && channels_ == n)
          .split(x, xo, xi, lanes, TailStrategy::ShiftInwards)
          .vectorize(xi);
    }
    s.specialize(wide).split(x, xo, xi, lanes, TailStrategy::ShiftInwards).vectorize(xi);
    s.split(x, xo, xi, lanes, TailStrategy::GuardWithIf);
  }

 private:
  Expr channels_;
  RgbReads reads_;
};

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
    RgbLuma luma(rgb, get_target());
    Define(convert, {x, y}, luma(x, y));
    RequireRgbInput(rgb);
    convert.dim(0).set_min(0);
    convert.dim(1).set_min(0);
    // One task per strip of 8 rows; the last strip may be shorter.
    Var strip{"strip"}, row{"row"};
    convert.split(y, strip, row, 8, TailStrategy::GuardWithIf).parallel(strip);
    luma.Schedule(convert, convert, x, convert.dim(0).extent());
    EstimateMinsAtZero(rgb, convert);
  }

  void schedule() {
    UsePixelFields(get_target(), get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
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
    Define(dst_rgb, {x, y, c},
           select(c == 3, cast<uint8_t>(255), src_rgb(x, y, Halide::min(c, 2))));
    RequireRgbInput(src_rgb);
    RequireInterleaved(dst_rgb);
    Expr w = dst_rgb.dim(0).extent(), channels = dst_rgb.dim(2).extent();
    BoundToExtent(dst_rgb, x, y, w, dst_rgb.dim(1).extent());
    dst_rgb.bound(c, 0, channels);
    dst_rgb.reorder(c, x, y);
    const int lanes = natural_vector_size<uint8_t>();
    for (int from : {3, 4}) {
      for (int to : {3, 4}) {
        Halide::Stage s =
            dst_rgb.specialize(w >= lanes && src_rgb.dim(2).extent() == from && channels == to);
        // Same layouts copy runs of bytes (RGBA with its alpha made opaque).
        if (from == to) {
          VectorRuns(s, x, c, lanes);
        } else {
          VectorPixels(s, x, c, lanes / 4);
        }
      }
    }
    EstimateMinsAtZero(src_rgb, dst_rgb);
  }


  void schedule() { LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>()); }
 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

class RgbYuv : public Generator<RgbYuv> {
 public:
  Input<Buffer8> rgb{"rgb", 3};
  Output<Buffer8> dst_y{"dst_y", 2};
  Output<Buffer8> dst_uv{"dst_uv", 3};

  void generate() {
    const int lanes = natural_vector_size<uint8_t>();
    RgbLuma luma(rgb, get_target());
    Define(dst_y, {x, y}, luma(x, y));
    // Each 2 x 2 block takes the chroma of its top-left pixel; chroma is
    // worked out a vector of samples at a time.
    const int samples = lanes / 2;
    RgbReads top_left(rgb, get_target(), samples, 2);
    Define(dst_uv, {x, y, c}, top_left(2 * x, 2 * y, [&](const RgbReads::Channels& k) {
             return select(c == 0, ChromaV(k(0), k(1), k(2)), ChromaU(k(0), k(1), k(2)));
           }));

    RequireRgbInput(rgb);
    RequireChromaOf(dst_uv, dst_y);
    BoundToExtent(dst_y, x, y, dst_y.dim(0).extent(), dst_y.dim(1).extent());
    luma.Schedule(dst_y, dst_y, x, dst_y.dim(0).extent());
    // Chroma: NV21 pairs or planes, from 3 or 4 interleaved channels; V and
    // U each for a vector of samples (the NV21 paths store them
    // interleaved).
    Var xo{"xo"}, xi{"xi"};
    auto layouts = [&](Halide::Stage s) {
      for (Expr layout : {IsNv21(dst_uv), IsPlanar(dst_uv)}) {
        s.specialize(layout).reorder(xi, c, xo, y).unroll(c);
      }
    };
    Expr dcw = dst_uv.dim(0).extent();
    top_left.Schedule(dst_uv, dst_uv, x, xo, xi, dcw, layouts);
    if (!top_left.Blocks(3)) {
      Halide::Stage from_rgb = dst_uv.specialize(dcw >= samples && rgb.dim(2).extent() == 3);
      from_rgb.split(x, xo, xi, samples, TailStrategy::ShiftInwards).vectorize(xi);
      layouts(from_rgb);
    }
    dst_uv.split(x, xo, xi, samples, TailStrategy::GuardWithIf);
    EstimateMinsAtZero(rgb, dst_y, dst_uv);
  }

  void schedule() {
    UsePixelFields(get_target(), get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
  }
 private:
  Var x{"x"}, y{"y"}, c{"c"};
};

// Full-range BT.601 inverse in 16.16 fixed point; the shifts round towards
// minus infinity.
//
// The chroma terms of the three channels depend on the chroma sample alone.
// At full size one sample serves a 2 x 2 block of pixels, so the terms are
// worked out once per sample, for a chroma row at a time, and the two pixel
// rows of the block add them to their luma.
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
    // Each term lies in -227..226 and each channel before clamping in
    // -227..480, so 16 bits hold them exactly. Every subtracted constant is
    // 128 times its multipliers, so with dv = V - 128 and du = U - 128 the
    // terms are floor(91881 dv / 65536), floor((46802 dv + 22544 du) /
    // 65536) and floor(116130 du / 65536). Splitting off whole multiples of
    // 65536 (91881 = 65536 + 26345, 46802 = 65536 - 18734, 116130 = 131072 -
    // 14942) leaves the high halves of 16 x 16-bit products, and for the
    // green term of a sum of two, which is formed in 32 bits.
    Expr dv = cast<int16_t>(src_uv(cx, cy, 0)) - 128, du = cast<int16_t>(src_uv(cx, cy, 1)) - 128;
    auto high_half = [](Expr product) { return cast<int16_t>(product >> 16); };
    terms(cx, cy) = {dv + high_half(cast<int32_t>(dv) * 26345),
                     dv + high_half(cast<int32_t>(dv) * -18734 + cast<int32_t>(du) * 22544),
                     du * 2 + high_half(cast<int32_t>(du) * -14942)};
    Expr tx = select(halve, x, x / 2), ty = select(halve, y, y / 2);
    Expr l = cast<int16_t>(luma);
    Expr red = l + terms(tx, ty)[0];
    Expr green = l - terms(tx, ty)[1];
    Expr blue = l + terms(tx, ty)[2];
    auto to8 = [](Expr e) { return cast<uint8_t>(clamp(e, 0, 255)); };
    Define(rgb, {x, y, c},
           select(c == 0, to8(red), c == 1, to8(green), c == 2, to8(blue), cast<uint8_t>(255)));

    RequireInterleaved(rgb);
    rgb.dim(0).set_min(0);
    rgb.dim(2).set_min(0);
    rgb.bound(y, 0, rgb.dim(1).extent());
    src_y.dim(0).set_min(0);
    src_y.dim(1).set_min(0);
    RequireChromaOf(src_uv, src_y);

    const int lanes = natural_vector_size<uint8_t>();
    Expr channels = rgb.dim(2).extent();
    Expr wide = rgb.dim(0).extent() >= lanes;
    Expr nv21 = IsNv21(src_uv), planar = IsPlanar(src_uv);
    // Pixel rows in pairs, the chroma terms computed once per pair.
    Var pair{"pair"}, row{"row"};
    rgb.reorder(c, x, y).split(y, pair, row, 2, TailStrategy::GuardWithIf);
    // Half size first, so that the later branches know `halve` is false.
    for (Expr mode : {Expr(halve), Halide::Internal::const_true()}) {
      for (int n : {3, 4}) {
        for (Expr layout : {nv21, planar}) {
          Halide::Stage s = rgb.specialize(mode && wide && channels == n && layout);
          s.unroll(c);
          VectorRows(s, x, lanes);
        }
      }
      rgb.specialize(mode);
    }
    terms.compute_at(rgb, pair).vectorize(cx, lanes / 2, TailStrategy::GuardWithIf);
    EstimateMinsAtZero(src_y, src_uv, rgb);
  }


  void schedule() {
    InterleaveWords(get_pipeline());
    LoadWholeVectors(get_pipeline(), natural_vector_size<uint8_t>());
  }

 private:
  Var x{"x"}, y{"y"}, c{"c"}, cx{"cx"}, cy{"cy"};
  Func terms{"terms"};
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
