// OpenCV operations the legacy benchmarks time beside the kit's, behind a
// plain interface: OpenCV's headers and the legacy library's cannot share a
// translation unit (both define int64 and uint64).
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_PEER_H_

#include <cstdint>
#include <memory>

class OpenCvPeer {
 public:
  OpenCvPeer();
  ~OpenCvPeer();

  // OpenCV's operations from here on run on the calling thread alone.
  void SingleThreaded();

  // cv::integral of a gray image with a sum (int32) and a square sum (double).
  void Integral(const uint8_t* pixelsA, int widthA, int heightA);
  // The same on an image of four interleaved 8-bit channels.
  void Integral4(const uint8_t* pixelsA, int widthA, int heightA);
  // Textured triangles drawn into a 3-channel 8-bit image of dstWidthA x
  // dstHeightA, first filled with a grey of 128: per triangle the texture
  // is warped (cv::warpAffine, bilinear) over the bounding box of its
  // screen triangle and copied through the triangle's mask
  // (cv::fillConvexPoly). Triangles are six floats each (three x, y
  // corners), in the texture and on screen.
  void TexturedTriangles(const uint8_t* textureA, int widthA, int heightA,
                         const float* textureTrianglesA, const float* screenTrianglesA,
                         int countA, int dstWidthA, int dstHeightA);
  // The centre-surround bits of a gray image: the sums of the (2R + 1)^2 and
  // (2r + 1)^2 boxes around each pixel (cv::boxFilter, unnormalised, zero
  // borders) and the comparison inner D^2 > outer d^2 (cv::compare).
  void CentreSurround(const uint8_t* pixelsA, int widthA, int heightA, int outerA, int innerA);
  // cv::resize of a gray image with bilinear interpolation.
  void Resize(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA, int dstHeightA);
  // Resize followed by Integral of the resized image.
  void ResizeIntegral(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA,
                      int dstHeightA);
  // cv::warpAffine of a gray image (bilinear, edge replication) with the
  // forward map mapA (row-major 2 x 3) into a dstWidthA x dstHeightA image.
  void WarpAffine(const uint8_t* pixelsA, int widthA, int heightA, const double* mapA,
                  int dstWidthA, int dstHeightA);
  // cv::dft of a square complex float image (interleaved real and imaginary
  // parts), forward, unscaled.
  void Dft(const float* pixelsA, int widthA);
  // cv::norm(a, b, cv::NORM_HAMMING) of two byte arrays: their differing
  // bits.
  int Hamming(const uint8_t* aA, const uint8_t* bA, int bytesA);
  // cv::sepFilter2D of a float image: the rows with kernelXA, then the
  // columns with kernelYA (both of odd length, centred, not mirrored),
  // pixels outside counting as zero (BORDER_CONSTANT).
  void SepFilter(const float* pixelsA, int widthA, int heightA, const float* kernelXA,
                 int lengthXA, const float* kernelYA, int lengthYA);
  // WarpAffine on a float image.
  void WarpAffineFloat(const float* pixelsA, int widthA, int heightA, const double* mapA,
                       int dstWidthA, int dstHeightA);
  // Complex Gabor kernels (cv::getGaborKernel, real and imaginary part)
  // for the wave vectors wavesA (kx, ky pairs, radians a pixel): envelope
  // of standard deviation sigmaA / |k| pixels, square of side 2 ceil(r) + 1
  // with r = sqrt(2 ln precisionA) sigmaA / |k|.
  void GaborKernels(const float* wavesA, int countA, float sigmaA, float precisionA);
  // Every kernel applied at each point (x, y pairs, rounded to a pixel whose
  // window lies inside the image); returns the sum of the magnitudes.
  double GaborJets(const uint8_t* pixelsA, int widthA, int heightA, const float* pointsA,
                   int countA);

 private:
  struct Mats;
  std::unique_ptr<Mats> matsE;
};

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_PEER_H_
