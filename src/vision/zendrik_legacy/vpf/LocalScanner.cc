/*
 * Slides a fixed-size patch window over one gray byte image and scores that window under a weak
 * feature. assign holds the image and has the vpf_ScanWindow member build its tables. scanRegion,
 * resetScan, next and goTo then move the window, and getPatch and activity read the image at the
 * window's current x, y with the patch size. The scan calls are const and change only the mutable
 * image holder and window. Only the patch size is persisted and copied.
 */
#include "vision/zendrik_legacy/vpf/LocalScanner.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// The class row that pid, operator== and the ebs_Object assignment use as this type's identity.
const ebs_ClassId& localScannerRow() { return vpf_classIdArrG[16]; }

constexpr int32 kLocalScannerVersion = 100;

}  // namespace

// Delegates to the default constructor, then copies only the patch size, so the copy holds no
// image until assign is called.
vpf_LocalScanner::vpf_LocalScanner(const vpf_LocalScanner& scannerA) : vpf_LocalScanner() {
  *this = scannerA;
}

vpf_LocalScanner::vpf_LocalScanner(const ebs_Object& objectA) : vpf_LocalScanner() {
  *this = objectA;
}

ebs_Object& vpf_LocalScanner::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, localScannerRow(),
                      "ebs_Object& vpf_LocalScanner::operator=( const ebs_Object& objectA ) ");
}

bool vpf_LocalScanner::operator==(const ebs_Object& objectA) const {
  // Compares class identity only, so two scanners with different patch sizes compare equal.
  return objectA.pid().is(localScannerRow());
}

const ebs_ClassId& vpf_LocalScanner::pid() const { return localScannerRow(); }

vpf_LocalScanner& vpf_LocalScanner::operator=(const vpf_LocalScanner& scannerA) {
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  return *this;
}

esm_OutStream& vpf_LocalScanner::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalScannerVersion, true);
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  return outA;
}

esm_InStream& vpf_LocalScanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalScannerVersion, true);
  int32 width = 0;
  int32 height = 0;
  ebs_readField(inA, "patch width =", width);
  ebs_readField(inA, "patch height =", height);
  // Both sides are checked before they are stored, and a side below 1 is reported through
  // parseError.
  if (width < 1 || height < 1) {
    inA.parseError("%s:\npatch of %i x %i", "esm_InStream& vpf_LocalScanner::read( esm_InStream& inA )",
                   width, height);
  }
  patchWidthE = width;
  patchHeightE = height;
  return inA;
}

void vpf_LocalScanner::assign(const eim_ByteImage& imageA) const {
  // The holder takes a non-const pointer, hence the cast; createSatImages and getPatch reach the
  // image through it afterwards.
  imageE.ptr(const_cast<eim_ByteImage*>(&imageA));
  createSatImages();
}

void vpf_LocalScanner::createSatImages() const {
  if (imageE.null()) {
    throw ert_Error("%s:\nno image assigned", "void vpf_LocalScanner::createSatImages() const");
  }
  windowE.assign(*imageE);
}

void vpf_LocalScanner::scanRegion(const ets_IntRect& rectA) const { windowE.scanRegion(rectA); }

void vpf_LocalScanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) const {
  windowE.scanRegion(indexA, widthA, heightA, patchWidthE, patchHeightE,
                     "void vpf_LocalScanner::scanRegion( int32 indexA, int32 widthA, int32 "
                     "heightA ) const");
}

void vpf_LocalScanner::resetScan() const { windowE.reset(); }

bool vpf_LocalScanner::next(uint32 stepA) const {
  return windowE.next(stepA, patchWidthE, patchHeightE);
}

bool vpf_LocalScanner::goTo(int32 xA, int32 yA) const {
  return windowE.goTo(xA, yA, patchWidthE, patchHeightE,
                      "void vpf_LocalScanner::goTo( int32 xA, int32 yA ) const");
}

bool vpf_LocalScanner::goTo(const ets_Float2DVec& posA) const {
  // Each coordinate is rounded by vpf_rounded before the move, so (3.5, 4.5) goes to (4, 4) with
  // ties to even.
  return goTo(vpf_rounded(posA.xE), vpf_rounded(posA.yE));
}

void vpf_LocalScanner::getScanPos(const ets_Float2DVec& posA, int32& xA, int32& yA) const {
  xA = vpf_rounded(posA.xE);
  yA = vpf_rounded(posA.yE);
}

int32 vpf_LocalScanner::scanIndex(const ets_Float2DVec& posA) const {
  return windowE.regionIndex(vpf_rounded(posA.xE), vpf_rounded(posA.yE));
}

void vpf_LocalScanner::getPatch(eim_ByteImage& patchA) const {
  if (imageE.null()) throw ert_Error("%s:\nno image assigned", "void vpf_LocalScanner::getPatch( eim_ByteImage& patchA ) const");
  vpf_ScanWindow::copyWindow(*imageE, windowE.xE, windowE.yE, patchWidthE, patchHeightE, patchA);
}

float vpf_LocalScanner::activity(const vpf_Feature& featureA, float minVarA) const {
  // -1 is the rejection value both for a window not inside the image and for too little contrast.
  if (!windowE.inside(windowE.xE, windowE.yE, patchWidthE, patchHeightE)) return -1.0f;
  vpf_checkFeatureFits(featureA.patchWidth(), featureA.patchHeight(), patchWidthE, patchHeightE,
                       "float vpf_LocalScanner::activity( const vpf_Feature& featureA, float "
                       "minVarA ) const");
  float n = static_cast<float>(patchWidthE * patchHeightE);
  float v = windowE.spread(windowE.xE, windowE.yE, patchWidthE, patchHeightE);
  // The negated comparison also rejects a spread that is not a number.
  if (!(v > minVarA)) return -1.0f;
  // Since V is n² times the variance, n / sqrt(V) is one over the standard deviation. A 24 x 24
  // window (n = 576) with deviation 10 has V = 576² · 100 and invDev 0.1.
  float invDev = static_cast<float>(static_cast<double>(n) / std::sqrt(static_cast<double>(v)));
  return featureA.activity(windowE.sat(windowE.xE, windowE.yE), windowE.stride(), invDev);
}
