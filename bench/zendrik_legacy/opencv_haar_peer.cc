/*
 * Keeps a cv::CascadeClassifier and the vector of its last detections in a private State. Load
 * parses the cascade XML from a string, and Detect runs whatever cascade Load read, reusing the
 * detection vector on each call.
 */
#include "opencv_haar_peer.h"

#include <vector>

#include "opencv2/core/persistence.hpp"
#include "opencv2/core/utility.hpp"
#include "opencv2/objdetect.hpp"

struct OpenCvHaarPeer::State {
  cv::CascadeClassifier cascade;
  std::vector<cv::Rect> found;
};

// One thread, as the legacy detector runs.
OpenCvHaarPeer::OpenCvHaarPeer() : stateE(new State) { cv::setNumThreads(1); }

OpenCvHaarPeer::~OpenCvHaarPeer() {}

bool OpenCvHaarPeer::Load(const std::string& xmlA) {
  // FileStorage::MEMORY makes OpenCV parse xmlA as the document text rather than as a file name.
  cv::FileStorage storage(xmlA, cv::FileStorage::READ | cv::FileStorage::MEMORY);
  if (!storage.isOpened()) return false;
  // read can report success yet leave the cascade empty, so both conditions are checked.
  return stateE->cascade.read(storage.getFirstTopLevelNode()) && !stateE->cascade.empty();
}

int OpenCvHaarPeer::Detect(const uint8_t* pixelsA, int widthA, int heightA,
                           double scaleFactorA) {
  cv::Mat image(heightA, widthA, CV_8UC1, const_cast<uint8_t*>(pixelsA));
  // minNeighbors 0 keeps every raw window hit, so the count includes overlapping duplicates.
  stateE->cascade.detectMultiScale(image, stateE->found, scaleFactorA, 0);
  return static_cast<int>(stateE->found.size());
}
