/*
 * Holds branch 1's table of 51 libraries, each with a type number, a name and a two-letter code,
 * and registers that table as branch 1 once per process. A module attaches its class table, the
 * table's size and its factory to its own library row through vbs_registerLib. That function finds
 * the row from the low ten bits of the library type and registers the branch first if needed. The
 * rows run in type order from 0x400, so a row's position equals its type minus 0x400.
 */
#include "vision/zendrik_legacy/vbs/LibRegistry.h"

#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ert/Error.h"

ebs_LibId vbs_libIdArrG[] = {
    ebs_LibId(0x400, "v_Basic", "bs"),
    ebs_LibId(0x401, "v_FaceRec", "fr"),
    ebs_LibId(0x402, "v_KESTAMO", "tk"),
    ebs_LibId(0x403, "v_TrackEngine", "te"),
    ebs_LibId(0x404, "v_TrackToolKit", "tt"),
    ebs_LibId(0x405, "v_FeatureTracker", "ft"),
    ebs_LibId(0x406, "Application", "ap"),
    ebs_LibId(0x407, "v_MorvasiEyeDetector", "ke"),
    ebs_LibId(0x408, "v_Camera", "ca"),
    ebs_LibId(0x409, "v_CameraUI", "cu"),
    ebs_LibId(0x40A, "v_StereoEngine", "se"),
    ebs_LibId(0x40B, "v_StereoToolKit", "st"),
    ebs_LibId(0x40C, "v_GraphTrainEngine", "ge"),
    ebs_LibId(0x40D, "v_StereoRelator", "sr"),
    ebs_LibId(0x40E, "v_StereoDetector", "sd"),
    ebs_LibId(0x40F, "v_StereoCalibration", "sc"),
    ebs_LibId(0x410, "v_Calibration", "cb"),
    ebs_LibId(0x411, "v_RectangleFeatureTrainEngine", "re"),
    ebs_LibId(0x412, "v_SkinAnalysis", "sa"),
    ebs_LibId(0x413, "v_FRStatistics", "fs"),
    ebs_LibId(0x414, "v_FRExperimental", "fx"),
    ebs_LibId(0x415, "v_FRHighRes", "fh"),
    ebs_LibId(0x416, "v_BitFeature", "bf"),
    ebs_LibId(0x417, "v_BitFeatureTrainEngine", "be"),
    ebs_LibId(0x418, "v_OpenCV", "oc"),
    ebs_LibId(0x419, "v_FDExperimental", "fd"),
    ebs_LibId(0x41A, "v_TellundDetector", "si"),
    ebs_LibId(0x41B, "v_RedEye", "rd"),
    ebs_LibId(0x41C, "v_PatchFeature", "pf"),
    ebs_LibId(0x41D, "v_PatchFeatureTrainEngine", "pe"),
    ebs_LibId(0x41E, "v_TrainEngine", "tn"),
    ebs_LibId(0x41F, "v_Detector", "de"),
    ebs_LibId(0x420, "v_PRExperimental", "pr"),
    ebs_LibId(0x421, "v_LMExperimental", "lm"),
    ebs_LibId(0x422, "v_PeripheralCue", "pc"),
    ebs_LibId(0x423, "v_EvavozaDid", "qc"),
    ebs_LibId(0x424, "v_GenderClassifier", "gc"),
    ebs_LibId(0x425, "v_PolyFeature", "lf"),
    ebs_LibId(0x426, "v_CueSearcher", "cs"),
    ebs_LibId(0x427, "v_ChromeFeature", "cf"),
    ebs_LibId(0x428, "v_FeatureVectorCreator", "fv"),
    ebs_LibId(0x429, "v_Tracker", "tr"),
    ebs_LibId(0x42A, "v_Classifier", "cl"),
    ebs_LibId(0x42B, "v_PreCue", "pt"),
    ebs_LibId(0x42C, "v_Operator", "op"),
    ebs_LibId(0x42D, "v_PreImage", "pi"),
    ebs_LibId(0x42E, "v_Converter", "cv"),
    ebs_LibId(0x42F, "v_Topology", "tp"),
    ebs_LibId(0x430, "v_ModelManager", "mm"),
    ebs_LibId(0x431, "v_Clusterer", "cr"),
    ebs_LibId(0x432, "v_ImageNeuralNet", "in"),
};

namespace {

constexpr int32 kNumberOfLibs = sizeof(vbs_libIdArrG) / sizeof(vbs_libIdArrG[0]);
// Pins the row count; adding or removing a library row means changing both the table and this
// number.
static_assert(kNumberOfLibs == 51, "51 libraries in branch 1");

ebs_InitOnce libRegistryOnceG;

// Branch number 1 is also the index into ebs_branchIdArrG that vbs_registerLib hands to each row.
void registerBranch() { ebs_registerBranch(1, vbs_libIdArrG, kNumberOfLibs); }

}  // namespace

int32 vbs_numberOfLibs() { return kNumberOfLibs; }

void vbs_libRegistryInit() { libRegistryOnceG.run(&registerBranch); }

void vbs_registerLib(vbs_LibType libTypeA, const ebs_ClassId* tableA, int32 sizeA,
                     ebs_CreateFPtr createA) {
  // Registering the branch first lets a module register its table even when nobody has started
  // branch 1 yet; the once-object makes this free after the first call.
  vbs_libRegistryInit();
  // Example: 0x427 & 0x3FF = 0x27 = 39, the row of v_ChromeFeature; 0x400 gives 0, the basic
  // library. The bits above the low ten are not looked at.
  uint32 index = libTypeA & 0x3FF;
  // Indices 51 to 1023 are refused; for example 0x433 gives 51, one past the last row 0x432.
  if (index >= static_cast<uint32>(kNumberOfLibs)) {
    throw ert_Error("void vbs_registerLib( ebs_LibType libTypeA, ebs_ClassId* classIdArrA, int32 "
                    "sizeA, ebs_CreateFPtr createFPtrA ): lib index number '%u' is out of range [0, %u]",
                    index, static_cast<uint32>(kNumberOfLibs - 1));
  }
  // The row takes the class table, its size and the factory, together with a pointer to branch 1's
  // entry, so the row can tell which branch it belongs to.
  vbs_libIdArrG[index].init(sizeA, tableA, createA, &ebs_branchIdArrG[1]);
}
