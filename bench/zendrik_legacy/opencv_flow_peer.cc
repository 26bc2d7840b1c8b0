/*
 * Converts interleaved x, y floats into cv::Point2f, runs cv::calcOpticalFlowPyrLK between the two
 * gray images viewed in place, and writes the tracked positions back interleaved.
 */
#include "opencv_flow_peer.h"

#include "opencv2/core.hpp"
#include "opencv2/video/tracking.hpp"

void OpenCvFlowSingleThreaded() { cv::setNumThreads(1); }

int OpenCvTrackPoints(const uint8_t* firstA, const uint8_t* secondA, int widthA, int heightA,
                      const std::vector<float>& pointsA, std::vector<float>& foundA) {
  const cv::Mat first(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(firstA));
  const cv::Mat second(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(secondA));
  std::vector<cv::Point2f> from;
  // Only whole pairs are taken, so a trailing odd value is ignored; for example, 5 floats give 2
  // points.
  for (size_t i = 0; i + 1 < pointsA.size(); i += 2) from.emplace_back(pointsA[i], pointsA[i + 1]);
  std::vector<cv::Point2f> to;
  std::vector<unsigned char> status;
  std::vector<float> errors;
  cv::calcOpticalFlowPyrLK(first, second, from, to, status, errors, cv::Size(21, 21), 2);
  foundA.resize(2 * to.size());
  int found = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    foundA[2 * i] = to[i].x;
    foundA[2 * i + 1] = to[i].y;
    // Lost points still have their positions copied; only a non-zero status counts toward the
    // result.
    found += status[i] != 0 ? 1 : 0;
  }
  return found;
}
