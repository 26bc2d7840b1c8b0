// vpf_Sample (class id 0x41C004): one gray patch as the byte-patch features
// consume it: the pixels row after row without gaps, with the patch's mean
// and inverse standard deviation. The sample stores no width and height:
// the evaluating feature's patch width is its row step.
//
// Record (version 1.00, number only): text "data =    " and the byte
// array's record, "avg =     " float, "inv dev = " float, one a line; binary
// the array record and the two floats.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SAMPLE_H_
#define VISION_ZENDRIK_LEGACY_VPF_SAMPLE_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class vpf_Sample : public ebs_Object {
 public:
  vpf_Sample() : avgE(0.0f), invDevE(0.0f) {}
  vpf_Sample(const vpf_Sample& sampleA);
  explicit vpf_Sample(const ebs_Object& objectA);
  ~vpf_Sample() override {}

  // Accepts vpf_Sample and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_Sample; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vpf_Sample& operator=(const vpf_Sample& sampleA);

  // Mean and inverse deviation 0.
  void rawInit();
  // Copies widthA x heightA pixels from rows strideA bytes apart, then sets
  // the statistics.
  void create(const uint8* imageA, int32 strideA, int32 widthA, int32 heightA);
  // Quantises the first widthA x heightA values of the vector to 0 .. 255
  // between the whole vector's smallest and largest value (all 0 for a
  // constant vector), then sets the statistics. A vector with fewer values
  // raises ert_Error.
  void create(const ets_FloatVec& vecA, int32 widthA, int32 heightA);
  // The normalised patch: (pixel - mean) * inverse deviation.
  void getVec(ets_FloatVec& vecA) const;
  // Viewing aids. writeVecImage prints the normalised patch's norm, mean,
  // minimum and maximum (one blank apart, one line) to eout and writes the
  // image of 30 * value + 128 (clamped); writeRawImage writes the stored
  // pixels. Both write an 8-bit gray BMP file; widthA x heightA must equal
  // the pixel count. The file is opened only once the image is complete.
  void writeVecImage(const char* fileA, int32 widthA, int32 heightA) const;
  void writeRawImage(const char* fileA, int32 widthA, int32 heightA) const;

  const ebs_ByteArr& data() const { return dataE; }
  float avg() const { return avgE; }
  float invDev() const { return invDevE; }

 private:
  // Mean and inverse deviation of the stored pixels.
  void setStatistics();

  ebs_ByteArr dataE;
  float avgE;
  float invDevE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SAMPLE_H_
