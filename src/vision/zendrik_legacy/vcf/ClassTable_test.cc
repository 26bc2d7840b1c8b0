// The colour cascade module's class table, factory and start-up.
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/PrecisionDetector.h"

namespace vcf_class_table_test {

// Each triple gives a row's name, its registered base, and whether vcf_create must make an object
// for it. The rows are matched in order against ids from 0x427000 upward.
TEST(VcfClassTableTest, RowsCreationAndStartUp) {
  vcf_init();
  vcf_init();  // a second call does nothing
  EXPECT_EQ(vcf_numberOfClasses(), 18);
  ebs_expectClassTable(vcf_classIdArrG, vcf_numberOfClasses(), 0x427000, &vcf_create, "vcf_create",
                       {{"vcf_NoClass", "vcf_NoClass", false},
                        {"vcf_RectData", "vcf_NoClass", false},
                        {"vcf_QuadData", "vcf_NoClass", false},
                        {"vcf_WaveData", "vcf_NoClass", false},
                        {"vcf_Patch", "ebs_Object", true},
                        {"vcf_Opinion", "ebs_Object", true},
                        {"vcf_Feature", "ebs_Object", false},
                        {"vcf_Sequence", "vcf_Feature", true},
                        {"vcf_Specs", "ebs_Object", true},
                        {"vcf_RectFeature", "vcf_Feature", true},
                        {"vcf_QuadFeature", "vcf_Feature", true},
                        {"vcf_WaveFeature", "vcf_Feature", true},
                        {"vcf_PatchSize", "ebs_Object", true},
                        {"vcf_ChannelArr", "ebs_Object", true},
                        {"vcf_AngleMap", "ebs_Object", true},
                        {"vcf_PatchBuf", "ebs_Object", true},
                        {"vcf_PrecisionDetector", "vde_Detector", true},
                        {"vcf_Image3C", "ebs_Object", true}});
  ebs_ObjectPtr detector;
  // adopt takes ownership of the new object, so the pointer releases it at the end of the test.
  detector.adopt(vcf_create(0x427010));
  // The factory must return the concrete detector class, not only an ebs_Object.
  EXPECT_NE(dynamic_cast<vcf_PrecisionDetector*>(detector.ptr()), nullptr);
  // Id 0x41F002 lies in library 0x41F (v_Detector), so its presence shows vcf_init started that
  // module.
  EXPECT_TRUE(ebs_existing(0x41F002));  // the detector engine started first
}

}  // namespace vcf_class_table_test
