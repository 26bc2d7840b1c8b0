/*
 * Lists the module's classes (ids 0x4000 to 0x4020) with each class's name and parent, and
 * registers the table once with the class library as module 0x004. eim_create builds instances for
 * the ids that have a case. The 16 rows it never builds are handed, with the table and the
 * requested id, to ebs_refuseCreation. Two once-guards separate table registration from module
 * start-up. eim_init first starts ets and egr, then registers through the same guarded call, so
 * calling eim_classRegistryInit directly and eim_init later registers only once.
 */
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/eim/BoundaryExtractor.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/Camera.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/PyramidalImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/Sep2DConvolution.h"
#include "vision/zendrik_legacy/eim/StereoImage.h"
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

// The row index equals the id minus 0x4000, and code elsewhere reads rows by that index, such as
// 0x06 for the camera and 0x13 for the RGB image. New rows must go at the end in id order.
ebs_ClassId eim_classIdArrG[] = {
    ebs_ClassId(0x4000, "eim_NoClass", "eim_NoClass"),
    ebs_ClassId(0x4001, "eim_AbsPhaseImage", "eim_Image"),
    ebs_ClassId(0x4002, "eim_AbsPhsImgArr", "eim_ImgPtrArr"),
    ebs_ClassId(0x4003, "eim_BackgrSuppr", "ebs_Object"),
    ebs_ClassId(0x4004, "eim_ImageTrafo", "ebs_Object"),
    ebs_ClassId(0x4005, "eim_ByteImage", "eim_Image"),
    ebs_ClassId(0x4006, "eim_Camera", "ebs_Object"),
    ebs_ClassId(0x4007, "eim_CmplImgArr", "eim_ImgPtrArr"),
    ebs_ClassId(0x4008, "eim_ComplexImage", "eim_Image"),
    ebs_ClassId(0x4009, "eim_FloatImage", "eim_Image"),
    ebs_ClassId(0x400A, "eim_FltImgArr", "eim_ImgPtrArr"),
    ebs_ClassId(0x400B, "eim_HistEqualization", "eim_ImageTrafo"),
    ebs_ClassId(0x400C, "eim_Image", "ebs_Object"),
    ebs_ClassId(0x400D, "eim_ImageInfo", "ebs_Object"),
    ebs_ClassId(0x400E, "removed", "eim_NoClass"),
    ebs_ClassId(0x400F, "eim_ImgPtrArr", "eim_NoClass"),
    ebs_ClassId(0x4010, "eim_IntImage", "eim_Image"),
    ebs_ClassId(0x4011, "eim_NoClass", "eim_NoClass"),
    ebs_ClassId(0x4012, "eim_PyramidalImage", "eim_Image"),
    ebs_ClassId(0x4013, "eim_RGBByteImage", "eim_Image"),
    ebs_ClassId(0x4014, "removed", "eim_NoClass"),
    ebs_ClassId(0x4015, "eim_SegmLCByteImage", "eim_Image"),
    ebs_ClassId(0x4016, "eim_ShortImage", "eim_Image"),
    ebs_ClassId(0x4017, "eim_StereoImage", "eim_Image"),
    ebs_ClassId(0x4018, "eim_NoClass", "eim_NoClass"),
    ebs_ClassId(0x4019, "eim_ToneDownBckSpp", "eim_BackgrSuppr"),
    ebs_ClassId(0x401A, "eim_UVByteImage", "eim_Image"),
    ebs_ClassId(0x401B, "eim_NoClass", "eim_NoClass"),
    ebs_ClassId(0x401C, "eim_BoundaryExtractor", "ebs_Object"),
    ebs_ClassId(0x401D, "eim_Sep2DConvolution", "eim_ImageTrafo"),
    ebs_ClassId(0x401E, "eim_ImageVecMap", "ebs_Object"),
    ebs_ClassId(0x401F, "eim_PreImage", "ebs_Object"),
    ebs_ClassId(0x4020, "eim_PreImageCreator", "ebs_Object"),
};

namespace {

constexpr int32 kNumberOfClasses = sizeof(eim_classIdArrG) / sizeof(eim_classIdArrG[0]);
// Adding a row requires updating this count, and also either eim_create or kNotCreatable.
static_assert(kNumberOfClasses == 33, "rows of the eim class table");

// Rows the module never creates (placeholders, retired rows, interfaces).
constexpr uint16 kNotCreatable[] = {0, 2, 3, 4, 7, 10, 12, 14, 15, 17, 20, 24, 27, 30, 31, 32};

// Separate guards let the table be registered on its own, without starting the dependent modules.
ebs_InitOnce classRegistryOnceG;
ebs_InitOnce initOnceG;

void registerTable() { ebs_registerLib(0x004, eim_classIdArrG, kNumberOfClasses, &eim_create); }

// The dependencies start first, then the table goes in through the guarded call.
void initModule() {
  ets_init();
  egr_init();
  eim_classRegistryInit();
}

}  // namespace

int32 eim_numberOfClasses() { return kNumberOfClasses; }

// Each of the 17 ids here, together with the 16 rows in kNotCreatable, covers all 33 rows of the
// table.
ebs_Object* eim_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x4001:
      return new eim_AbsPhaseImage();
    case 0x4005:
      return new eim_ByteImage();
    case 0x4006:
      return new eim_Camera();
    case 0x4008:
      return new eim_ComplexImage();
    case 0x4009:
      return new eim_FloatImage();
    case 0x400B:
      return new eim_HistEqualization();
    case 0x400D:
      return new eim_ImageInfo();
    case 0x4010:
      return new eim_IntImage();
    case 0x4012:
      return new eim_PyramidalImage();
    case 0x4013:
      return new eim_RGBByteImage();
    case 0x4015:
      return new eim_SegmLCByteImage();
    case 0x4016:
      return new eim_ShortImage();
    case 0x4017:
      return new eim_StereoImage();
    case 0x4019:
      return new eim_ToneDownBckSpp();
    case 0x401A:
      return new eim_UVByteImage();
    case 0x401C:
      return new eim_BoundaryExtractor();
    case 0x401D:
      return new eim_Sep2DConvolution();
    default:
      break;
  }
  // Ids with no case, including unknown ones, reach ebs_refuseCreation along with the table and
  // the list of rows never created.
  ebs_refuseCreation("ebs_Object* eim_create( uint32 classIdA )", eim_classIdArrG,
                     kNumberOfClasses, kNotCreatable,
                     sizeof(kNotCreatable) / sizeof(kNotCreatable[0]), classIdA);
}

void eim_classRegistryInit() { classRegistryOnceG.run(&registerTable); }

// Safe to call repeatedly; only the first call runs initModule.
void eim_init() { initOnceG.run(&initModule); }
