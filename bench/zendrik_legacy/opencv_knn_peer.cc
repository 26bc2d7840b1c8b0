/*
 * Wraps an L2 cv::BFMatcher over a train Mat that views the caller's rows. Each KnnMatch wraps the
 * query as one row with the train's column count and copies the train indices of its matches into
 * indexA.
 */
#include "opencv_knn_peer.h"

#include <vector>

#include "opencv2/core.hpp"
#include "opencv2/features2d.hpp"

struct OpenCvKnnPeer::Mats {
  cv::Mat trainE;
  cv::Ptr<cv::BFMatcher> matcherE;
  std::vector<std::vector<cv::DMatch>> matchesE;
};

OpenCvKnnPeer::OpenCvKnnPeer(const float* rowsA, int countA, int dimA) : matsE(new Mats) {
  cv::setNumThreads(1);
  matsE->trainE = cv::Mat(countA, dimA, CV_32F, const_cast<float*>(rowsA));
  matsE->matcherE = cv::BFMatcher::create(cv::NORM_L2);
}

OpenCvKnnPeer::~OpenCvKnnPeer() {}

int OpenCvKnnPeer::KnnMatch(const float* queryA, int kA, int* indexA) {
  const cv::Mat query(1, matsE->trainE.cols, CV_32F, const_cast<float*>(queryA));
  // With one query row, matchesE has a single entry. That entry holds fewer than kA matches when
  // the train set has fewer rows. indexA must have room for kA ints.
  matsE->matcherE->knnMatch(query, matsE->trainE, matsE->matchesE, kA);
  const std::vector<cv::DMatch>& best = matsE->matchesE[0];
  for (size_t i = 0; i < best.size(); ++i) indexA[i] = best[i].trainIdx;
  return static_cast<int>(best.size());
}
