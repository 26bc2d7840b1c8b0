// OpenCV's cv::partition behind a plain interface (OpenCV's headers and the
// legacy library's cannot share a translation unit).
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_PARTITION_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_PARTITION_PEER_H_

#include <vector>

// Labels of the vectors (countA x dimA floats, row by row) under the
// equivalence "dot product above thrA"; returns the number of classes.
int OpenCvPartitionByDot(const std::vector<float>& vectorsA, int countA, int dimA, float thrA,
                         std::vector<int>& labelsA);

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_PARTITION_PEER_H_
