/*
 * Self-test that sends a generated colour image through a configured pre-image creator and back,
 * then checks the size and the colour error. The creator comes from the serialized record, and
 * read swaps it in only after it has been read. run() requires it to be an eim_PreImageCreator.
 * After the error check on a 300 x 256 image, it runs sixteen tiny images, 0 to 3 in each
 * direction, checking only their sizes.
 */
#include "vision/zendrik_legacy/vpi/PreImageTest.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"

namespace {

const ebs_ClassId& preImageTestRow() { return vpi_classIdArrG[7]; }

constexpr int32 kPreImageTestVersion = 100;

const char* const kPreImageTestRun = "void vpi_PreImageTest::run() const";

// 1 + sin lies in 0 .. 2, so the channel lies in 0 .. 240 and fits a byte; productA 0 gives 120.
uint8 testChannel(int32 productA) {
  const float sum = static_cast<float>(1.0 + std::sin(0.001 * static_cast<float>(productA)));
  return static_cast<uint8>(120.0 * sum);
}

// The creator's pre-image of the image, turned back into a colour image.
eim_RGBByteImage throughPreImage(const eim_PreImageCreator& creatorA,
                                 const eim_RGBByteImage& imageA) {
  // The pre-image is turned back into a colour image through the eim_RGBByteImage constructor that
  // takes an object.
  ebs_ObjectRef preImage = creatorA.preImage(imageA);
  return eim_RGBByteImage(*preImage.ptr());
}

}  // namespace

vpi_PreImageTest::vpi_PreImageTest(const vpi_PreImageTest& testA)
    : ert_RefCounter(), ebs_Test(testA) {
  *this = testA;
}

vpi_PreImageTest::vpi_PreImageTest(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vpi_PreImageTest::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, preImageTestRow(),
                      "ebs_Object& vpi_PreImageTest::operator=( const ebs_Object& objectA ) ");
}

ebs_Test& vpi_PreImageTest::operator=(const ebs_Test& testA) {
  operator=(static_cast<const ebs_Object&>(testA));
  return *this;
}

vpi_PreImageTest& vpi_PreImageTest::operator=(const vpi_PreImageTest& testA) {
  // Copies only the creator reference; ebs_Test state is not assigned here.
  if (this != &testA) preImageCreatorE = testA.preImageCreatorE;
  return *this;
}

const ebs_ClassId& vpi_PreImageTest::pid() const { return preImageTestRow(); }

esm_OutStream& vpi_PreImageTest::write(esm_OutStream& outA) const {
  ebs_Test::write(outA);
  ebs_version(outA, pid(), kPreImageTestVersion, true);
  ebs_writeField(outA, "pre image creator = ", preImageCreatorE);
  return outA;
}

esm_InStream& vpi_PreImageTest::read(esm_InStream& inA) {
  ebs_Test::read(inA);
  ebs_version(inA, pid(), kPreImageTestVersion, true);
  ebs_ObjectRef creator;
  // Read into a local reference and swapped in, so a failed read keeps the previous creator.
  ebs_readField(inA, "pre image creator =", creator);
  preImageCreatorE.swap(creator);
  return inA;
}

void vpi_PreImageTest::run() const {
  eim_RGBByteImage image;
  image.size(300, 256);
  for (int32 y = 0; y < image.height(); ++y) {
    for (int32 x = 0; x < image.width(); ++x) {
      // Each channel follows a different product, x*y, y*y and x*x, so the three channels carry
      // distinct smooth patterns.
      image.pixels()[y * image.width() + x] =
          ebs_RGBByte(testChannel(x * y), testChannel(y * y), testChannel(x * x));
    }
  }
  // An empty reference and an object that is not a pre-image creator end in the same error.
  const eim_PreImageCreator* creator =
      preImageCreatorE.empty()
          ? nullptr
          : ebs_objectAs<eim_PreImageCreator>(*preImageCreatorE.ptr(), eim_classIdArrG[0x20]);
  if (creator == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect pre image creator", kPreImageTestRun);
  }

  eim_RGBByteImage back = throughPreImage(*creator, image);
  if (back.width() != image.width() || back.height() != image.height()) {
    throw ert_Error("%s:\nsize mismatch", kPreImageTestRun);
  }
  double sum = 0;
  for (int32 i = 0; i < image.size(); ++i) {
    const ebs_RGBByte& a = image.pixels()[i];
    const ebs_RGBByte& b = back.pixels()[i];
    const double dr = a.rE - b.rE, dg = a.gE - b.gE, db = a.bE - b.bE;
    sum += dr * dr + dg * dg + db * db;
  }
  // Root-mean-square error over all three channels of every pixel; above 20 levels the test fails.
  if (std::sqrt(sum / (3.0 * image.size())) > 20.0) {
    throw ert_Error("%s:\nimages deviate significantly", kPreImageTestRun);
  }

  for (int32 i = 0; i < 16; ++i) {
    // i % 4 and i / 4 give widths and heights from 0 to 3, empty images included; i = 6 gives 2 x
    // 1.
    image.size(i % 4, i / 4);
    back = throughPreImage(*creator, image);
    if (back.width() != image.width() || back.height() != image.height()) {
      throw ert_Error("%s:\nsize mismatch", kPreImageTestRun);
    }
  }
}
