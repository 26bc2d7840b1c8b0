// OpenCV's brute-force matcher behind a plain interface (OpenCV's headers
// and the legacy library's cannot share a translation unit).
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_KNN_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_KNN_PEER_H_

#include <memory>

class OpenCvKnnPeer {
 public:
  // The train set: countA rows of dimA floats, row by row (not copied; it
  // must outlive the peer). OpenCV runs on the calling thread alone.
  OpenCvKnnPeer(const float* rowsA, int countA, int dimA);
  ~OpenCvKnnPeer();

  // cv::BFMatcher(NORM_L2)::knnMatch of one query row: the kA nearest train
  // rows into indexA, nearest first; returns the number found.
  int KnnMatch(const float* queryA, int kA, int* indexA);

 private:
  struct Mats;
  std::unique_ptr<Mats> matsE;
};

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_KNN_PEER_H_
