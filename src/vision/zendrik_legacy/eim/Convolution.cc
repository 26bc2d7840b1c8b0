/*
 * Convolves an image with a kernel, taking the input as periodic, and labels the 8-connected
 * components of a mask. The convolution first copies the input into a buffer padded by
 * wrap-around, so the inner loop needs no index wrapping. The labelling joins each set pixel with
 * its already-scanned neighbours in a union-find forest, then numbers the roots in a reverse
 * raster pass and counts the pixels of each label.
 */
#include "vision/zendrik_legacy/eim/Convolution.h"

#include <vector>

template <class Out, class In, class Kernel>
void eim_convolution(eim_TmplImage<Out>& outA, const eim_TmplImage<In>& inA,
                     const eim_TmplImage<Kernel>& kernelA) {
  const int32 kw = kernelA.widthE;
  const int32 kh = kernelA.heightE;
  const int32 w = inA.widthE;
  const int32 h = inA.heightE;
  // Checked before outA is sized, so a refused kernel leaves outA as it was.
  if (kw > w || kh > h) throw ert_RangeError("eim_convolution: kernel too large for this image");
  outA.sizeImage(w, h);
  // An empty image returns here, because the wrap-around below takes remainders by w and h.
  if (w == 0 || h == 0) return;
  // The input extended periodically: (kw - 1) / 2 columns from its right
  // edge before it, the rest of kw - 1 from its left edge after it; rows
  // likewise.
  const int32 left = (kw - 1) / 2;
  const int32 top = (kh - 1) / 2;
  // For w = 5 and kw = 3: left = 1 and pw = 7, and padded columns 0 to 6 take source columns 4, 0,
  // 1, 2, 3, 4, 0.
  const int64 pw = static_cast<int64>(w) + (kw > 0 ? kw - 1 : 0);
  const int64 ph = static_cast<int64>(h) + (kh > 0 ? kh - 1 : 0);
  std::vector<In> padded(static_cast<size_t>(pw * ph));
  for (int64 y = 0; y < ph; ++y) {
    // Adding h before the second remainder moves the negative results of % into 0 to h - 1: (-1 %
    // 5 + 5) % 5 = 4.
    const int64 sy = ((y - top) % h + h) % h;
    for (int64 x = 0; x < pw; ++x) {
      const int64 sx = ((x - left) % w + w) % w;
      padded[y * pw + x] = inA[static_cast<int32>(sy * w + sx)];
    }
  }
  // Reading the kernel at last minus the flat index turns it by 180 degrees: for a 3 x 3 kernel, r
  // = c = 0 reads element 8.
  const int32 last = kw * kh - 1;
  Out* out = outA.arrPtr();
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      Out sum = 0;
      for (int32 r = 0; r < kh; ++r) {
        const In* row = padded.data() + (y + r) * pw + x;
        for (int32 c = 0; c < kw; ++c) sum += row[c] * kernelA[last - (r * kw + c)];
      }
      out[static_cast<int64>(y) * w + x] = sum;
    }
  }
}

template void eim_convolution(eim_TmplImage<float>& outA, const eim_TmplImage<uint8>& inA,
                              const eim_TmplImage<float>& kernelA);

namespace {

// The root of a pixel's component, halving the paths on the way.
int32 rootOf(std::vector<int32>& parentA, int32 indexA) {
  while (parentA[indexA] != indexA) {
    parentA[indexA] = parentA[parentA[indexA]];
    indexA = parentA[indexA];
  }
  return indexA;
}

void join(std::vector<int32>& parentA, int32 aA, int32 bA) {
  const int32 a = rootOf(parentA, aA);
  const int32 b = rootOf(parentA, bA);
  // The smaller root goes under the larger, so each root is the highest index of its component,
  // which is its last pixel in raster order.
  if (a != b) parentA[a < b ? a : b] = a < b ? b : a;
}

}  // namespace

template <class T>
int32 eim_findCluster(const eim_TmplImage<T>& maskA, eim_IntImage& labelsA, ebs_IntArr& sizesA) {
  const int32 w = maskA.widthE;
  const int32 h = maskA.heightE;
  labelsA.size(w, h);
  const int32 count = maskA.size();
  std::vector<int32> parent(static_cast<size_t>(count));
  for (int32 y = 0; y < h; ++y) {
    for (int32 x = 0; x < w; ++x) {
      const int32 i = y * w + x;
      // Set before the mask test, so background pixels are their own roots too.
      parent[i] = i;
      if (maskA[i] == 0) continue;
      // The neighbours already scanned: left, and the three above.
      if (x > 0 && maskA[i - 1] != 0) join(parent, i, i - 1);
      if (y > 0) {
        for (int32 dx = -1; dx <= 1; ++dx) {
          if (x + dx >= 0 && x + dx < w && maskA[i - w + dx] != 0) join(parent, i, i - w + dx);
        }
      }
    }
  }
  // Components numbered from the latest last pixel down.
  std::vector<int32> labelOfRoot(static_cast<size_t>(count), 0);
  int32 components = 0;
  // Scanning downward, each component is first met at its root, so the component that ends last
  // gets label 1.
  for (int32 i = count - 1; i >= 0; --i) {
    if (maskA[i] == 0) continue;
    int32& label = labelOfRoot[rootOf(parent, i)];
    if (label == 0) label = ++components;
  }
  sizesA.size(components + 1, false);
  sizesA.init(0);
  int32* labels = labelsA.pixels();
  for (int32 i = 0; i < count; ++i) {
    labels[i] = maskA[i] == 0 ? 0 : labelOfRoot[rootOf(parent, i)];
    ++sizesA[labels[i]];
  }
  // An empty mask gives a single count (the background's, 0) and returns 1.
  return components + 1;
}

template int32 eim_findCluster(const eim_TmplImage<uint8>& maskA, eim_IntImage& labelsA,
                               ebs_IntArr& sizesA);
