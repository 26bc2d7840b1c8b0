// The library table of branch 0 ("Kernel", code letter "e").
#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ert/Error.h"

// Lists the 32 libraries of branch 0, each with its index, name and two-letter code, and hands
// that table to the branch registry through an init-once guard. ebs_registerLib calls
// ebs_libRegistryInit itself, so a library may register before anything else has set up the table.
// It then fills the matching entry with the library's class-id table, its size, its create
// function and the first entry of ebs_branchIdArrG.
ebs_LibId ebs_libIdArrG[] = {
    ebs_LibId(0x000, "Basic", "bs"),          ebs_LibId(0x001, "Tensor", "ts"),
    ebs_LibId(0x002, "Graphics", "gr"),       ebs_LibId(0x003, "Geometry", "ge"),
    ebs_LibId(0x004, "Image", "im"),          ebs_LibId(0x005, "Application", "ap"),
    ebs_LibId(0x006, "ImageTrafo", "it"),     ebs_LibId(0x007, "Graph", "gp"),
    ebs_LibId(0x008, "UIComponents", "uc"),   ebs_LibId(0x009, "JetComparison", "cm"),
    ebs_LibId(0x00A, "GraphMatch", "gm"),     ebs_LibId(0x00B, "API", "pi"),
    ebs_LibId(0x00C, "Statistics", "st"),     ebs_LibId(0x00D, "NeuralNet", "nn"),
    ebs_LibId(0x00E, "AdaptedNet", "an"),     ebs_LibId(0x00F, "ElasticMatch", "em"),
    ebs_LibId(0x010, "UI", "ui"),             ebs_LibId(0x011, "Measure", "ms"),
    ebs_LibId(0x012, "HCodec", "hc"),         ebs_LibId(0x013, "GraphUI", "gu"),
    ebs_LibId(0x014, "MultiCue", "mc"),       ebs_LibId(0x015, "VisualCue", "vc"),
    ebs_LibId(0x016, "GaborCue", "gc"),       ebs_LibId(0x017, "Sample", "sa"),
    ebs_LibId(0x018, "OldVideoSource", "ov"), ebs_LibId(0x019, "FixedGaborCue", "fg"),
    ebs_LibId(0x01A, "Audio", "au"),          ebs_LibId(0x01B, "AudioUI", "ai"),
    ebs_LibId(0x01C, "Zip", "zp"),            ebs_LibId(0x01D, "VideoSource", "vs"),
    ebs_LibId(0x01E, "VideoSourceAPI", "va"), ebs_LibId(0x01F, "RectangleFeature", "rf"),
};

namespace {

// The count comes from the initializer, so the static_assert below stops the build when an entry
// is added or removed without the expected 32 being updated.
constexpr int32 kNumberOfLibs = sizeof(ebs_libIdArrG) / sizeof(ebs_libIdArrG[0]);
static_assert(kNumberOfLibs == 32, "32 libraries in branch 0");

ebs_InitOnce libRegistryOnceG;

void registerBranch() { ebs_registerBranch(0, ebs_libIdArrG, kNumberOfLibs); }

}  // namespace

int32 ebs_numberOfLibs() { return kNumberOfLibs; }

// Every library registration passes through this call first, so the branch is registered before
// any of its entries is filled.
void ebs_libRegistryInit() { libRegistryOnceG.run(&registerBranch); }

void ebs_registerLib(ebs_LibType libTypeA, const ebs_ClassId* tableA, int32 sizeA,
                     ebs_CreateFPtr createA) {
  ebs_libRegistryInit();
  // Only the low ten bits choose the entry. A lib type of 0x405 selects index 5, while 0x020 gives
  // 32 and is refused below, as is any index from 32 to 1023.
  uint32 index = libTypeA & 0x3FF;
  if (index >= static_cast<uint32>(kNumberOfLibs)) {
    throw ert_Error("void ebs_registerLib( ebs_LibType libTypeA, ebs_ClassId* classIdArrA, int32 "
                    "sizeA, ebs_CreateFPtr createFPtrA ): lib index number '%i' is out of range [0, %i]",
                    static_cast<int>(index), kNumberOfLibs - 1);
  }
  ebs_libIdArrG[index].init(sizeA, tableA, createA, &ebs_branchIdArrG[0]);
}
