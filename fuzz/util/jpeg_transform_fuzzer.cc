// JPEG files handed to the lossless transforms and the merge: rotation,
// flips, re-encoding, crops, tiles, strips and side-by-side merging. Mutated
// files must give false or a file libjpeg reads, never a crash or a read
// outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/jpeg_support.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The output of a successful transform reads back.
void CheckReadable(const std::string& jpeg) {
  int width = 0, height = 0, components = 0;
  Require(JPEGMem::GetImageSize(jpeg.data(), static_cast<int>(jpeg.size()), &width,
                                &height, &components));
}

void Merge(absl::string_view left, absl::string_view right, bool luma_only) {
  FILE* l = fmemopen(const_cast<char*>(left.data()), left.size(), "rb");
  FILE* r = fmemopen(const_cast<char*>(right.data()), right.size(), "rb");
  FILE* out = std::tmpfile();
  if (l != nullptr && r != nullptr && out != nullptr) {
    JPEGSupport::CheckThatJPEGsAreMergeable(l, r);
    std::rewind(l);
    std::rewind(r);
    JPEGSupport::MergeJPEGs(l, r, out, luma_only);
  }
  for (FILE* file : {l, r, out}) {
    if (file != nullptr) std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_jpeg_output_error_messages = false;
  // Headers can claim 65500 x 65500 pixels in a few bytes.
  FLAGS_jpeg_max_size = 1 << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first bytes choose the operation and its numbers; the rest is a file.
  const int op = data[0] % 9;
  const int a = data[1], b = data[2], c = data[3];
  const absl::string_view jpeg(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::string out;
  std::vector<std::string> outs;
  bool ok = false;
  switch (op) {
    case 0: ok = JPEGMem::Rotate(jpeg, 90 * (1 + a % 3), a & 4, &out); break;
    case 1: ok = JPEGMem::Flip(jpeg, a & 1, a & 2, &out); break;
    case 2: ok = JPEGMem::Reformat(jpeg, a & 1, a & 2, a & 4, &out); break;
    case 3: ok = JPEGMem::Crop(jpeg, a, b, 1 + c, 1 + (a ^ c), false, &out); break;
    case 4: {
      const int xs[] = {a, b}, ys[] = {b, c}, ws[] = {1 + c, 8}, hs[] = {1 + a, 8};
      if (JPEGMem::CropMultiple(jpeg, xs, ys, ws, hs, a & 1, &outs)) {
        for (const std::string& crop : outs) CheckReadable(crop);
      }
      break;
    }
    case 5:
      if (JPEGMem::Tile(jpeg, 1 + a % 64, 1 + b % 64, 1 + c % 3, 1 + (c / 3) % 3,
                        false, &outs)) {
        for (const std::string& tile : outs) CheckReadable(tile);
      }
      break;
    case 6: {
      const int bottoms[] = {a, a + b, a + b + c};
      if (JPEGMem::VerticalTile(jpeg, bottoms, false, &outs)) {
        for (const std::string& strip : outs) CheckReadable(strip);
      }
      break;
    }
    default: {
      // Two files: the first `cut` bytes and the rest.
      const size_t cut = (static_cast<size_t>(a) << 8 | b) % (jpeg.size() + 1);
      Merge(jpeg.substr(0, cut), jpeg.substr(cut), op == 8);
      Merge(jpeg, jpeg, c & 1);
      break;
    }
  }
  if (ok) CheckReadable(out);
  return 0;
}
