/*
 * Wraps OpenCV image operations behind plain pointers. Each input is viewed in place as a cv::Mat,
 * and results go into buffers in the private Mats holder, which persist across calls. OpenCV can
 * therefore reuse an output's allocation when its size and type repeat. Only Hamming and GaborJets
 * return a value. GaborJets uses the kernels the last GaborKernels call built.
 */
#include "opencv_peer.h"

#include <cmath>
#include <vector>

#include "opencv2/imgproc.hpp"

// Outputs kept between calls; OpenCV reallocates one only when the requested size or type changes.
struct OpenCvPeer::Mats {
  cv::Mat sums;
  cv::Mat squares;
  cv::Mat resized;
  cv::Mat warped;
  cv::Mat canvas;
  cv::Mat patch;
  cv::Mat mask;
  cv::Mat outer;
  cv::Mat inner;
  cv::Mat bits;
  cv::Mat spectrum;
  cv::Mat filtered;
  cv::Mat gray;
  std::vector<cv::Mat> gaborRe;
  std::vector<cv::Mat> gaborIm;
};

OpenCvPeer::OpenCvPeer() : matsE(new Mats) {}

OpenCvPeer::~OpenCvPeer() {}

void OpenCvPeer::SingleThreaded() { cv::setNumThreads(1); }

void OpenCvPeer::Integral(const uint8_t* pixelsA, int widthA, int heightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  // Sums are int32 and square sums double. Both tables are (heightA + 1) x (widthA + 1), with a
  // zero first row and column.
  cv::integral(source, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

void OpenCvPeer::Integral4(const uint8_t* pixelsA, int widthA, int heightA) {
  cv::Mat source(heightA, widthA, CV_8UC4, const_cast<uint8_t*>(pixelsA));
  // The same tables for a 4-channel image, with one sum per channel.
  cv::integral(source, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

// Each triangle is 6 floats (x0, y0, x1, y1, x2, y2), taken from the texture and screen arrays at
// the same index. The canvas is cleared to mid gray first, so pixels no triangle covers stay 128.
void OpenCvPeer::TexturedTriangles(const uint8_t* textureA, int widthA, int heightA,
                                   const float* textureTrianglesA, const float* screenTrianglesA,
                                   int countA, int dstWidthA, int dstHeightA) {
  const cv::Mat texture(heightA, widthA, CV_8UC3, const_cast<uint8_t*>(textureA));
  matsE->canvas.create(dstHeightA, dstWidthA, CV_8UC3);
  matsE->canvas.setTo(cv::Scalar(128, 128, 128));
  const cv::Rect frame(0, 0, dstWidthA, dstHeightA);
  for (int t = 0; t < countA; ++t) {
    const float* from = textureTrianglesA + 6 * t;
    const float* to = screenTrianglesA + 6 * t;
    const cv::Point2f screen[3] = {{to[0], to[1]}, {to[2], to[3]}, {to[4], to[5]}};
    // The bounding box is clipped to the canvas, and triangles lying wholly outside it are
    // skipped.
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(screen, screen + 3)) & frame;
    if (box.empty()) continue;
    const cv::Point2f source[3] = {{from[0], from[1]}, {from[2], from[3]}, {from[4], from[5]}};
    cv::Point2f local[3];
    cv::Point corners[3];
    for (int i = 0; i < 3; ++i) {
      // Screen corners are shifted into box coordinates so the warp fills only a box-sized patch.
      // For example, a box at (50, 40) turns corner (60.5, 45) into (10.5, 5), and the mask corner
      // becomes (11, 5) after rounding.
      local[i] = screen[i] - cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y));
      corners[i] = cv::Point(cvRound(local[i].x), cvRound(local[i].y));
    }
    const cv::Mat map = cv::getAffineTransform(source, local);
    cv::warpAffine(texture, matsE->patch, map, box.size(), cv::INTER_LINEAR,
                   cv::BORDER_REFLECT_101);
    // The mask is rebuilt for each triangle. copyTo writes only the masked pixels, so parts of the
    // patch outside the triangle leave earlier triangles intact.
    matsE->mask = cv::Mat::zeros(box.size(), CV_8UC1);
    cv::fillConvexPoly(matsE->mask, corners, 3, cv::Scalar(255));
    matsE->patch.copyTo(matsE->canvas(box), matsE->mask);
  }
}

void OpenCvPeer::Resize(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA,
                        int dstHeightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  cv::resize(source, matsE->resized, cv::Size(dstWidthA, dstHeightA), 0, 0, cv::INTER_LINEAR);
}

void OpenCvPeer::ResizeIntegral(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA,
                                int dstHeightA) {
  // The integral tables are taken of the resized image, not of the input.
  Resize(pixelsA, widthA, heightA, dstWidthA, dstHeightA);
  cv::integral(matsE->resized, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

void OpenCvPeer::WarpAffine(const uint8_t* pixelsA, int widthA, int heightA, const double* mapA,
                            int dstWidthA, int dstHeightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  // mapA is 2 x 3 row-major doubles. Without WARP_INVERSE_MAP, warpAffine treats it as
  // source-to-destination and inverts it.
  cv::Mat map(2, 3, CV_64F, const_cast<double*>(mapA));
  cv::warpAffine(source, matsE->warped, map, cv::Size(dstWidthA, dstHeightA), cv::INTER_LINEAR,
                 cv::BORDER_REPLICATE);
}

void OpenCvPeer::Dft(const float* pixelsA, int widthA) {
  // A widthA x widthA complex image whose elements are interleaved real and imaginary pairs, so
  // pixelsA holds 2 * widthA * widthA floats.
  cv::Mat source(widthA, widthA, CV_32FC2, const_cast<float*>(pixelsA));
  cv::dft(source, matsE->spectrum, cv::DFT_COMPLEX_OUTPUT);
}

int OpenCvPeer::Hamming(const uint8_t* aA, const uint8_t* bA, int bytesA) {
  const cv::Mat a(1, bytesA, CV_8UC1, const_cast<uint8_t*>(aA));
  const cv::Mat b(1, bytesA, CV_8UC1, const_cast<uint8_t*>(bA));
  // NORM_HAMMING counts the differing bits over bytesA bytes.
  return static_cast<int>(cv::norm(a, b, cv::NORM_HAMMING));
}

void OpenCvPeer::WarpAffineFloat(const float* pixelsA, int widthA, int heightA,
                                 const double* mapA, int dstWidthA, int dstHeightA) {
  cv::Mat source(heightA, widthA, CV_32FC1, const_cast<float*>(pixelsA));
  cv::Mat map(2, 3, CV_64F, const_cast<double*>(mapA));
  cv::warpAffine(source, matsE->warped, map, cv::Size(dstWidthA, dstHeightA), cv::INTER_LINEAR,
                 cv::BORDER_REPLICATE);
}

void OpenCvPeer::CentreSurround(const uint8_t* pixelsA, int widthA, int heightA, int outerA,
                                int innerA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  const int outerSide = 2 * outerA + 1;
  const int innerSide = 2 * innerA + 1;
  // normalize = false keeps plain box sums. BORDER_CONSTANT pads with zeros, so near the edges the
  // windows add fewer pixels.
  cv::boxFilter(source, matsE->outer, CV_32S, cv::Size(outerSide, outerSide), cv::Point(-1, -1),
                false, cv::BORDER_CONSTANT);
  cv::boxFilter(source, matsE->inner, CV_32S, cv::Size(innerSide, innerSide), cv::Point(-1, -1),
                false, cv::BORDER_CONSTANT);
  // Compares the inner mean with the outer mean without division by cross-multiplying the areas.
  // For example, outerA = 2 and innerA = 0 give sides 5 and 1, so the test is inner * 25 > outer *
  // 1. Where it holds, bits is 255; elsewhere it is 0.
  cv::compare(matsE->inner * (outerSide * outerSide), matsE->outer * (innerSide * innerSide),
              matsE->bits, cv::CMP_GT);
}

void OpenCvPeer::SepFilter(const float* pixelsA, int widthA, int heightA, const float* kernelXA,
                           int lengthXA, const float* kernelYA, int lengthYA) {
  cv::Mat source(heightA, widthA, CV_32FC1, const_cast<float*>(pixelsA));
  cv::Mat kernelX(1, lengthXA, CV_32FC1, const_cast<float*>(kernelXA));
  cv::Mat kernelY(1, lengthYA, CV_32FC1, const_cast<float*>(kernelYA));
  cv::sepFilter2D(source, matsE->filtered, CV_32F, kernelX, kernelY, cv::Point(-1, -1), 0,
                  cv::BORDER_CONSTANT);
}

// For each wave vector (kx, ky) of length k, the Gaussian width is sigmaA / k and the wavelength
// is 2π / k. half is where exp(-r²/2σ²) falls to 1 / precisionA. For example, precisionA = 100,
// sigmaA = 2π and k = 1 give 3.035 * 6.283 = 19.07, so half = 20 and the kernel is 41 x 41. Phases
// 0 and π/2 give the cosine and sine parts.
void OpenCvPeer::GaborKernels(const float* wavesA, int countA, float sigmaA, float precisionA) {
  matsE->gaborRe.clear();
  matsE->gaborIm.clear();
  for (int i = 0; i < countA; ++i) {
    const double kx = wavesA[2 * i], ky = wavesA[2 * i + 1];
    const double k = std::sqrt(kx * kx + ky * ky);
    const int half = static_cast<int>(std::ceil(std::sqrt(2 * std::log(precisionA)) * sigmaA / k));
    const cv::Size size(2 * half + 1, 2 * half + 1);
    const double theta = std::atan2(ky, kx), lambda = 2 * CV_PI / k;
    matsE->gaborRe.push_back(cv::getGaborKernel(size, sigmaA / k, theta, lambda, 1.0, 0.0, CV_32F));
    matsE->gaborIm.push_back(
        cv::getGaborKernel(size, sigmaA / k, theta, lambda, 1.0, CV_PI / 2, CV_32F));
  }
}

double OpenCvPeer::GaborJets(const uint8_t* pixelsA, int widthA, int heightA,
                             const float* pointsA, int countA) {
  // The image is converted to float once per call; each patch below is then a float window of it.
  cv::Mat(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA)).convertTo(matsE->gray, CV_32F);
  double sum = 0;
  for (int p = 0; p < countA; ++p) {
    const int x = static_cast<int>(std::lround(pointsA[2 * p]));
    const int y = static_cast<int>(std::lround(pointsA[2 * p + 1]));
    for (size_t k = 0; k < matsE->gaborRe.size(); ++k) {
      const int half = matsE->gaborRe[k].cols / 2;
      const cv::Rect window(x - half, y - half, 2 * half + 1, 2 * half + 1);
      // Kernel windows that reach past the image are skipped, so points near the border contribute
      // fewer kernels.
      if ((window & cv::Rect(0, 0, widthA, heightA)) != window) continue;
      const cv::Mat patch = matsE->gray(window);
      // The response magnitude at the point is the hypot of the real and imaginary correlations.
      // The sum over all points and kernels is the single value returned.
      sum += std::hypot(patch.dot(matsE->gaborRe[k]), patch.dot(matsE->gaborIm[k]));
    }
  }
  return sum;
}
