/*
 * Writes and reads picture files with OpenCV. Write views the caller's BGR bytes as a cv::Mat and
 * saves them through cv::imwrite. Read keeps the decoded picture in the private Mats holder.
 */
#include "opencv_codec_peer.h"

#include <vector>

#include "opencv2/core.hpp"
#include "opencv2/imgcodecs.hpp"

struct OpenCvCodecPeer::Mats {
  cv::Mat read;
};

OpenCvCodecPeer::OpenCvCodecPeer() : matsE(new Mats) {}

OpenCvCodecPeer::~OpenCvCodecPeer() {}

void OpenCvCodecPeer::SingleThreaded() { cv::setNumThreads(1); }

bool OpenCvCodecPeer::Write(const std::string& fileA, const uint8_t* bgrA, int widthA,
                            int heightA) {
  // The const_cast is needed only because cv::Mat takes non-const data; imwrite only reads it.
  cv::Mat image(heightA, widthA, CV_8UC3, const_cast<uint8_t*>(bgrA));
  // 1: TIFF's "no compression".
  const std::vector<int> params = {cv::IMWRITE_TIFF_COMPRESSION, 1};
  return cv::imwrite(fileA, image, params);
}

bool OpenCvCodecPeer::Read(const std::string& fileA) {
  matsE->read = cv::imread(fileA, cv::IMREAD_COLOR);
  return !matsE->read.empty();
}
