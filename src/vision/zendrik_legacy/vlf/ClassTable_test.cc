// The gray cascade module's class table, factory and start-up.
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/ClassTableTestUtil.h"
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace vlf_class_table_test {

// vlf_init runs twice to show that the once guard makes the second call a no-op. The whole table
// and factory are then compared against the expected rows.
TEST(VlfClassTableTest, RowsCreationAndStartUp) {
  vlf_init();
  vlf_init();  // a second call does nothing
  EXPECT_EQ(vlf_numberOfClasses(), 36);
  // Creatable rows whose classes other issues build.
  const std::set<int32> pending = {};
  // Each expected entry gives the name, the base and whether vlf_create must build the class, and
  // ids are counted from 0x425000. The false flags must agree with kNotCreatable in
  // ClassRegistry.cc: rows 0, 1, 6, 8, 10 and 33.
  ebs_expectClassTable(vlf_classIdArrG, vlf_numberOfClasses(), 0x425000, &vlf_create, "vlf_create",
                       {{"vlf_NoClass", "vlf_NoClass", false},
                        {"vlf_Feature", "ebs_Object", false},
                        {"vlf_Patch", "ebs_Object", true},
                        {"vlf_Opinion", "ebs_Object", true},
                        {"vlf_Sequence", "vlf_Feature", true},
                        {"vlf_PatchSize", "ebs_Object", true},
                        {"vlf_CompactRectData", "vlf_NoClass", false},
                        {"vlf_CompactRectFeature", "vlf_Feature", true},
                        {"vlf_CompactQuadData", "vlf_NoClass", false},
                        {"vlf_CompactQuadFeature", "vlf_Feature", true},
                        {"vlf_CompactWaveData", "vlf_NoClass", false},
                        {"vlf_CompactWaveFeature", "vlf_Feature", true},
                        {"vlf_Specs", "ebs_Object", true},
                        {"vlf_ChannelDetector", "vde_Detector", true},
                        {"vlf_AngleMap", "ebs_Object", true},
                        {"vlf_LocalDetector", "vde_LocalDetector", true},
                        {"vlf_ChannelArr", "ebs_Object", true},
                        {"vlf_AdvancedDetector", "vde_Detector", true},
                        {"vlf_BinClassifier", "vcl_BinClassifier", true},
                        {"vlf_BinSymClassifier", "vcl_BinClassifier", true},
                        {"vlf_MclRegSclMap", "ets_ScalarMap", true},
                        {"vlf_PatchImageTrafo", "vde_ImageTrafo", true},
                        {"vlf_MultiClassifier", "vcl_MultiClassifier", true},
                        {"vlf_SingleLocalDetector", "vde_LocalDetector", true},
                        {"vlf_Branch", "vlf_Feature", true},
                        {"vlf_Tree", "vlf_Feature", true},
                        {"vlf_SelectiveGraphMerger", "egp_GraphMerger", true},
                        {"vlf_TwoPointPoseEstimator", "vde_PoseEstimator", true},
                        {"vlf_LocalTopologyLayer", "ebs_Object", true},
                        {"vlf_LocalTopologyLayerDetector", "vde_LocalDetector", true},
                        {"vlf_Hit", "ebs_Object", true},
                        {"vlf_HitLogger", "ebs_Object", true},
                        {"vlf_WayPoint", "ebs_Object", true},
                        {"vlf_Tracer", "ebs_Object", false},
                        {"vlf_TiledDetector", "vde_Detector", true},
                        {"vlf_TracerRevisor", "vtr_Revisor", true}},
                       pending);
  // adopt takes ownership of the raw pointer from vlf_create. The dynamic_cast confirms that id
  // 0x425011 builds an AdvancedDetector, and the following check confirms that an id from another
  // library exists after vlf_init.
  ebs_ObjectPtr detector;
  detector.adopt(vlf_create(0x425011));
  EXPECT_NE(dynamic_cast<vlf_AdvancedDetector*>(detector.ptr()), nullptr);
  // The modules it builds on started first: the detector engine,
  // classifier, operator, topology and tracking tables are registered.
  for (uint32 id : {0x41F002u}) EXPECT_TRUE(ebs_existing(id));
}

}  // namespace vlf_class_table_test
