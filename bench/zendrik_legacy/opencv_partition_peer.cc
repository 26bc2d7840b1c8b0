/*
 * Gives cv::partition lightweight Row handles pointing into the flat vector, and a predicate that
 * computes the dot product of two rows. OpenCV then joins pairs above thrA transitively into
 * numbered classes.
 */
#include "opencv_partition_peer.h"

#include "opencv2/core.hpp"

namespace {

struct Row {
  const float* valuesE;
};

}  // namespace

int OpenCvPartitionByDot(const std::vector<float>& vectorsA, int countA, int dimA, float thrA,
                         std::vector<int>& labelsA) {
  std::vector<Row> rows(countA);
  for (int i = 0; i < countA; ++i) rows[i].valuesE = vectorsA.data() + i * dimA;
  return cv::partition(
      rows, labelsA, [dimA, thrA](const Row& a, const Row& b) {
        float dot = 0.0f;
        for (int k = 0; k < dimA; ++k) dot += a.valuesE[k] * b.valuesE[k];
        return dot > thrA;
      });
}
