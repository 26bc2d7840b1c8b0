// The network module's class table, factory and start-up.
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"

namespace vin_class_table_test {

// Runs start-up, the count and every table row in a single test, because the rows can only be
// checked once the table is registered.
TEST(VinClassTableTest, RowsCreationAndStartUp) {
  vin_init();
  // Calling it twice exercises the once-guard. A second registration of library 0x432 would have
  // to be harmless for this test to pass.
  vin_init();  // a second call does nothing
  // The gray cascade module is started with it.
  EXPECT_TRUE(ebs_existing(0x425011));
  // Matches the static_assert in ClassRegistry.cc, so both places must change together when the
  // table grows.
  EXPECT_EQ(vin_numberOfClasses(), 39);
  // Each expected row is name, base name and whether vin_create should build it. The three false
  // entries sit at positions 0, 5 and 20, the same indices as kNotCreatable. The helper is also
  // given the first id, 0x432000, from which the row ids are counted.
  ebs_expectClassTable(vin_classIdArrG, vin_numberOfClasses(), 0x432000, &vin_create, "vin_create",
                       {{"vin_NoClass", "vin_NoClass", false},
                        {"vin_ImageSize", "ebs_Object", true},
                        {"vin_Region", "ebs_Object", true},
                        {"vin_Image", "eim_FloatImage", true},
                        {"vin_ImageArr", "ebs_Object", true},
                        {"vin_Net", "ets_VectorMap", false},
                        {"vin_NetStack", "vin_Net", true},
                        {"vin_BiasedFermiLayer", "vin_Net", true},
                        {"vin_BiasedTanhLayer", "vin_Net", true},
                        {"vin_BundledConvLayer", "vin_Net", true},
                        {"vin_BundledConvPoolFwdLayer", "vin_Net", true},
                        {"vin_BundledMaxPoolLayer", "vin_Net", true},
                        {"vin_BundledNormLayer", "vin_Net", true},
                        {"vin_ClinActLayer", "vin_Net", true},
                        {"vin_FullLayer", "vin_Net", true},
                        {"vin_RlinActLayer", "vin_Net", true},
                        {"vin_TanhLayer", "vin_Net", true},
                        {"vin_Feature", "vlf_Feature", true},
                        {"vin_Int8Image", "ebs_Object", true},
                        {"vin_Int8ImageArr", "ebs_Object", true},
                        {"vin_Int8Net", "ebs_Object", false},
                        {"vin_Int8NetStack", "vin_Int8Net", true},
                        {"vin_BiasedTanhInt8Layer", "vin_Int8Net", true},
                        {"vin_BundledConvInt8Layer", "vin_Int8Net", true},
                        {"vin_BundledConvPoolInt8Layer", "vin_Int8Net", true},
                        {"vin_BundledMaxPoolInt8Layer", "vin_Int8Net", true},
                        {"vin_BundledNormInt8Layer", "vin_Int8Net", true},
                        {"vin_ClinActInt8Layer", "vin_Int8Net", true},
                        {"vin_FullInt8Layer", "vin_Int8Net", true},
                        {"vin_Int8Feature", "vlf_Feature", true},
                        {"vin_RlinActInt8Layer", "vin_Int8Net", true},
                        {"vin_TanhInt8Layer", "vin_Int8Net", true},
                        {"vin_NetTracer", "vlf_Tracer", true},
                        {"vin_TracerSequence", "vlf_Tracer", true},
                        {"vin_TileMergeScanTracer", "vlf_Tracer", true},
                        {"vin_TileMergeScanInt8Tracer", "vlf_Tracer", true},
                        {"vin_Int8NetDetector", "vtp_Detector", true},
                        {"vin_HmsTracer", "vlf_Tracer", true},
                        {"vin_HmsTileMergeScanInt8Tracer", "vlf_Tracer", true}});
}

}  // namespace vin_class_table_test
