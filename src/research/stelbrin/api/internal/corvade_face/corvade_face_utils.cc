/*
 * Lays out the anchor boxes of a multi-layer detector output and picks a model input size for a
 * frame. CountAnchors checks an AnchorsConfig and sizes the layout. GenerateAnchors relies on it
 * both to refuse a config before reading any list and to reserve exactly the anchors it then
 * appends, so the two must walk layers, grid cells and per-cell anchors with the same counts.
 * GetBestInputTensorWidthAndHeight CHECKs HasUsableInputSize first, and both share IsUsable to
 * pass over sizes with a side outside 1 to kMaxInputSide.
 */
#include "research/stelbrin/api/internal/corvade_face/corvade_face_utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "base/logging.h"

namespace research {
namespace stelbrin {
namespace api {
namespace internal {
namespace {

// Number of layers the config describes: min(num_layers, num_scales).
int32_t LayerCount(const fb::AnchorsConfig& config) {
  return std::max(0, std::min(config.num_layers(), config.num_scales()));
}

// Grid rows for `size` pixels at `stride`, rounded up in single precision.
int64_t Cells(int32_t size, int32_t stride) {
  // The float division truncates toward zero, so adding stride - 1 first gives the ceiling for
  // positive values: 640 at stride 16 is 655 / 16 = 40.94, so 40; 100 at stride 8 is 107 / 8 =
  // 13.4, so 13 rows covering 104 pixels.
  return static_cast<int64_t>(static_cast<float>(int64_t{size} + stride - 1) /
                              static_cast<float>(stride));
}

}  // namespace

int64_t CountAnchors(int32_t width, int32_t height, const fb::AnchorsConfig* config) {
  if (width <= 0 || height <= 0 || config == nullptr || config->scales() == nullptr ||
      config->aspect_ratios() == nullptr || config->strides() == nullptr ||
      config->offsets() == nullptr) {
    return -1;
  }
  const int32_t layers = LayerCount(*config);
  // The last layer reads the next scale unless it is the one paired with 1.0.
  const int64_t scales_read = layers == config->num_scales() ? layers : int64_t{layers} + 1;
  if (layers > 0 && (config->scales()->size() < scales_read ||
                     config->strides()->size() < static_cast<uint32_t>(layers) ||
                     config->offsets()->size() < static_cast<uint32_t>(layers))) {
    return -1;
  }
  // Sizes, strides and list lengths come from outside: count without overflow
  // and saturate.
  __int128 count = 0;
  for (int32_t i = 0; i < layers; ++i) {
    const int32_t stride = config->strides()->Get(i);
    if (stride <= 0) return -1;
    // With 640 x 640, strides 16 and 32 and two aspect ratios: 40 * 40 * 3 + 20 * 20 * 3 = 6000
    // anchors.
    const int64_t per_cell = i == 0 ? 3 : int64_t{config->aspect_ratios()->size()} + 1;
    // Each Cells value is at most about 2^31, so their product fits int64; the multiplication by
    // per_cell is done in 128 bits, and checking after every layer keeps the sum far from that
    // limit.
    count += static_cast<__int128>(Cells(height, stride) * Cells(width, stride)) * per_cell;
    if (count > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(count);
}

bool GenerateAnchors(int32_t width, int32_t height, const fb::AnchorsConfig* config,
                     std::vector<Anchor>* anchors) {
  anchors->clear();
  const int64_t count = CountAnchors(width, height, config);
  if (count < 0) return false;
  anchors->reserve(count);

  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float base_width = config->base_anchor_width() / w;
  const float base_height = config->base_anchor_height() / h;
  std::vector<float> aspect_roots;
  // Scaling width by sqrt(r) and height by 1 / sqrt(r) keeps the area and gives width / height =
  // r; r = 2 makes a box 1.414 times as wide and 1 / 1.414 as tall.
  for (float aspect_ratio : *config->aspect_ratios()) aspect_roots.push_back(std::sqrt(aspect_ratio));
  constexpr float kSqrt2 = 1.4142135f;

  const int32_t layers = LayerCount(*config);
  for (int32_t i = 0; i < layers; ++i) {
    const float scale = config->scales()->Get(i);
    const float next_scale = i == config->num_scales() - 1 ? 1.0f : config->scales()->Get(i + 1);
    const int32_t stride = config->strides()->Get(i);
    const int32_t offset = config->offsets()->Get(i);
    const int64_t rows = Cells(height, stride);
    const int64_t columns = Cells(width, stride);
    for (int64_t y = 0; y < rows; ++y) {
      for (int64_t x = 0; x < columns; ++x) {
        // Centres sit `offset` pixels into each cell: stride 16, offset 8 and column 0 of a
        // 640-wide input give 8 / 640 = 0.0125.
        const float cx = static_cast<float>(x * stride + offset) / w;
        const float cy = static_cast<float>(y * stride + offset) / h;
        auto add = [&](float anchor_width, float anchor_height) {
          anchors->push_back({cx, cy, anchor_width * config->anchor_width_factor(),
                              anchor_height * config->anchor_height_factor()});
        };
        if (i == 0) {
          add(static_cast<float>(base_width * 0.1), static_cast<float>(base_height * 0.1));
          add(base_width * scale * kSqrt2, base_height * scale / kSqrt2);
          add(base_width * scale / kSqrt2, base_height * scale * kSqrt2);
        } else {
          for (float root : aspect_roots) add(base_width * scale * root, base_height * scale / root);
          // The geometric mean of this scale and the next: scales 0.2 and 0.45 give sqrt(0.09) =
          // 0.3.
          const float interpolated = std::sqrt(scale * next_scale);
          add(base_width * interpolated, base_height * interpolated);
        }
      }
    }
  }
  return true;
}

namespace {

bool IsUsable(const fb::Size& size) {
  return size.width() > 0 && size.height() > 0 && size.width() <= kMaxInputSide &&
         size.height() <= kMaxInputSide;
}

}  // namespace

bool HasUsableInputSize(const fb::CorvadeFaceInputSpec* spec) {
  if (spec == nullptr || spec->recommended_input_sizes() == nullptr) return false;
  const auto& sizes = *spec->recommended_input_sizes();
  return std::any_of(sizes.begin(), sizes.end(), [](const fb::Size* size) { return IsUsable(*size); });
}

std::pair<int32_t, int32_t> GetBestInputTensorWidthAndHeight(int32_t width, int32_t height,
                                                             const fb::CorvadeFaceInputSpec* spec) {
  CHECK(HasUsableInputSize(spec)) << "Corvade face input spec doesn't specify recommended sizes";
  const float frame_ratio = static_cast<float>(height) / static_cast<float>(width);
  const double frame_area = static_cast<double>(int64_t{width} * height);
  double best_score = -DBL_MAX;
  std::pair<int32_t, int32_t> best;
  for (const fb::Size* size : *spec->recommended_input_sizes()) {
    if (!IsUsable(*size)) continue;
    const int32_t w = size->width(), h = size->height();
    const double ratio = static_cast<double>(h) / w;
    // The smallest rectangle of the size's aspect that holds the frame.
    double fitted_width = width, fitted_height = height;
    // A size relatively taller than the frame pads above and below it; otherwise the padding goes
    // to the sides, and the frame side that touches the letterbox keeps its length.
    if (ratio > frame_ratio) {
      fitted_height = width * ratio;
    } else {
      fitted_width = height / ratio;
    }
    const double score =
        static_cast<double>(int64_t{w} * h) * frame_area / (fitted_width * fitted_height);
    if (score > best_score + 1e-6) {
      best_score = score;
      best = {w, h};
    }
  }
  return best;
}

}  // namespace internal
}  // namespace api
}  // namespace stelbrin
}  // namespace research
