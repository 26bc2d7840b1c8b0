#include "opencv_peer.h"

#include "opencv2/imgproc.hpp"

struct OpenCvPeer::Mats {
  cv::Mat sums;
  cv::Mat squares;
  cv::Mat resized;
  cv::Mat warped;
  cv::Mat outer;
  cv::Mat inner;
  cv::Mat bits;
  cv::Mat spectrum;
  cv::Mat filtered;
};

OpenCvPeer::OpenCvPeer() : matsE(new Mats) {}

OpenCvPeer::~OpenCvPeer() {}

void OpenCvPeer::SingleThreaded() { cv::setNumThreads(1); }

void OpenCvPeer::Integral(const uint8_t* pixelsA, int widthA, int heightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  cv::integral(source, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

void OpenCvPeer::Integral4(const uint8_t* pixelsA, int widthA, int heightA) {
  cv::Mat source(heightA, widthA, CV_8UC4, const_cast<uint8_t*>(pixelsA));
  cv::integral(source, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

void OpenCvPeer::Resize(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA,
                        int dstHeightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  cv::resize(source, matsE->resized, cv::Size(dstWidthA, dstHeightA), 0, 0, cv::INTER_LINEAR);
}

void OpenCvPeer::ResizeIntegral(const uint8_t* pixelsA, int widthA, int heightA, int dstWidthA,
                                int dstHeightA) {
  Resize(pixelsA, widthA, heightA, dstWidthA, dstHeightA);
  cv::integral(matsE->resized, matsE->sums, matsE->squares, CV_32S, CV_64F);
}

void OpenCvPeer::WarpAffine(const uint8_t* pixelsA, int widthA, int heightA, const double* mapA,
                            int dstWidthA, int dstHeightA) {
  cv::Mat source(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  cv::Mat map(2, 3, CV_64F, const_cast<double*>(mapA));
  cv::warpAffine(source, matsE->warped, map, cv::Size(dstWidthA, dstHeightA), cv::INTER_LINEAR,
                 cv::BORDER_REPLICATE);
}

void OpenCvPeer::Dft(const float* pixelsA, int widthA) {
  cv::Mat source(widthA, widthA, CV_32FC2, const_cast<float*>(pixelsA));
  cv::dft(source, matsE->spectrum, cv::DFT_COMPLEX_OUTPUT);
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
  cv::boxFilter(source, matsE->outer, CV_32S, cv::Size(outerSide, outerSide), cv::Point(-1, -1),
                false, cv::BORDER_CONSTANT);
  cv::boxFilter(source, matsE->inner, CV_32S, cv::Size(innerSide, innerSide), cv::Point(-1, -1),
                false, cv::BORDER_CONSTANT);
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
