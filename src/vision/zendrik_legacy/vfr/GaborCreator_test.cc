// The Gabor feature-vector creator.
#include "vision/zendrik_legacy/vfr/GaborCreator.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace vfr_gabor_test {

// The fixture calls vfr_init once for the whole suite, before its first test runs.
class VfrGaborTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// The prefix of every error that process raises: the error class, the signature and a colon with a
// newline. The tests append the reason to it.
const std::string kProcess =
    "ert_Error void vfr_GaborFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\n";

// A compact kernel set of 5 levels by 8 directions, 40 kernels in all. That is why blockSize is 40
// and each jet below has 40 elements.
egc_GaborParam fiveByEight() {
  egc_GaborParam param;
  param.create(5, 8, M_PI / 2, M_SQRT1_2, 2 * M_PI, 1);
  return param;
}

// 40 nodes; nodes 4, 7, 10, ... (12 of them) carry bit 5, and of those
// every second one bit 6.
egp_SpatialGraph markedGraph() {
  egp_SpatialGraph graph = vfr_testGridGraph(40);
  // i runs 4, 7, ..., 37 while k runs 0 .. 11. The even k (nodes 4, 10, 16, 22, 28, 34) also get
  // bit 6, so six of the twelve marked nodes are mirrored.
  for (int32 i = 4, k = 0; k < 12; i += 3, ++k) {
    graph.groupBF(i, ebs_BitField((1u << 5) | (k % 2 == 0 ? 1u << 6 : 0u)));
  }
  return graph;
}

// Filter bit 5 selects exactly the twelve marked nodes. The mirror bit keeps the frame default of
// -1 (no node mirrored). Normalisation is off, so the raw jet values can be compared with a
// separately built cue image.
vfr_GaborFeatureVectorCreator creatorOf(const egp_SpatialGraph& graphA) {
  vfr_GaborFeatureVectorCreator creator;
  creator.gaborParamE = fiveByEight();
  creator.refGraphE = graphA;
  creator.filterBitE = 5;
  creator.normalizeVectorE = false;
  return creator;
}

// With vfr_ABS_PHS_CONCAT the vector holds all magnitudes first, then all phases. That gives 12
// nodes x 40 kernels = 480 of each.
TEST_F(VfrGaborTest, JetsOfTheFilteredNodesInTheChosenLayout) {
  const eim_ByteImage face = vfr_testFace(128);
  const egp_SpatialGraph graph = markedGraph();
  vfr_GaborFeatureVectorCreator creator = creatorOf(graph);
  creator.cmplVecDataTypeE = vfr_ABS_PHS_CONCAT;
  ets_FloatVec concat;
  EXPECT_EQ(creator.process(face, graph, concat), 1.0f);
  ASSERT_EQ(concat.size(), 960);
  EXPECT_EQ(creator.blockSize(), 40);

  // The face is its own normalisation: the jets are those of the image at
  // the marked nodes.
  egc_APhSpcCueImg cueImage;
  cueImage.init(face, fiveByEight());
  for (int32 i = 4, k = 0; k < 12; i += 3, ++k) {
    // The face graph also serves as the reference graph, so the normalisation leaves the node
    // positions where they are. The cue image of the raw face therefore gives the same jets.
    const egc_APhCue& jet = cueImage.cue(graph.position(i).xE, graph.position(i).yE, -1);
    for (int32 d = 0; d < 40; ++d) {
      // The stored phase is read as a signed 16-bit value and scaled by pi / 32768, the same
      // conversion the creator uses.
      const float phase = static_cast<int16>(jet[d].phaseE.phaseE) * static_cast<float>(M_PI / 32768);
      ASSERT_NEAR(concat[k * 40 + d], jet[d].absE, 1e-3 * (1 + jet[d].absE)) << k << " " << d;
      // Phases of near-zero magnitudes are unstable, so they are only checked above 0.01.
      // std::remainder compares them modulo 2 pi, so -pi and pi agree.
      if (jet[d].absE > 1e-2) {
        ASSERT_NEAR(std::remainder(concat[480 + k * 40 + d] - phase, 2 * M_PI), 0, 1e-2);
      }
    }
  }

  // The other layouts hold the same numbers.
  for (vfr_CmplVecDataType type : {vfr_ABS_ONLY, vfr_PHS_ONLY, vfr_ABS_PHS_INTERL}) {
    creator.cmplVecDataTypeE = type;
    ets_FloatVec vec;
    creator.process(face, graph, vec);
    ASSERT_EQ(vec.size(), type == vfr_ABS_PHS_INTERL ? 960 : 480);
    for (int32 i = 0; i < 480; ++i) {
      if (type == vfr_ABS_ONLY) {
        ASSERT_EQ(vec[i], concat[i]);
      } else if (type == vfr_PHS_ONLY) {
        ASSERT_EQ(vec[i], concat[480 + i]);
      } else {
        ASSERT_EQ(vec[2 * i], concat[i]);
        ASSERT_EQ(vec[2 * i + 1], concat[480 + i]);
      }
    }
  }
  // With normalisation on, the sum of squares of all entries is 1 within 1e-5.
  creator.normalizeVectorE = true;
  ets_FloatVec unit;
  creator.process(face, graph, unit);
  double sq = 0;
  for (int32 i = 0; i < unit.size(); ++i) sq += static_cast<double>(unit[i]) * unit[i];
  EXPECT_NEAR(sq, 1, 1e-5);
}

TEST_F(VfrGaborTest, MirroringReversesTheDirectionsOfMarkedNodes) {
  ebs_AbsPhase jet[16];
  // The magnitude i records each element's original position, so the order after mirroring can be
  // read back from absE.
  for (int32 i = 0; i < 16; ++i) jet[i] = ebs_AbsPhase(static_cast<float>(i), ebs_Phase(100 * i));
  jet[0].phaseE = ebs_Phase(0x8000);
  jet[8].phaseE = ebs_Phase(1000);
  vfr_mirrorJet(jet, 2, 8);
  // Direction 0 stays in place and directions 1 .. 7 are reversed, so position d receives the old
  // element order[d].
  const int32 order[8] = {0, 7, 6, 5, 4, 3, 2, 1};
  for (int32 l = 0; l < 2; ++l) {
    for (int32 d = 0; d < 8; ++d) EXPECT_EQ(jet[l * 8 + d].absE, l * 8 + order[d]);
  }
  EXPECT_EQ(jet[0].phaseE.phaseE, 0x8000);  // -32768 stays
  EXPECT_EQ(static_cast<int16>(jet[8].phaseE.phaseE), -1000);
  // Phases travel with their elements: position 1 now holds old element 7 with phase 700
  // unchanged. Only direction 0's phase is negated.
  EXPECT_EQ(jet[1].phaseE.phaseE, 700);
  // With only two directions nothing is reversed; only the phase of direction 0 is negated.
  ebs_AbsPhase two[2] = {ebs_AbsPhase(1, ebs_Phase(5)), ebs_AbsPhase(2, ebs_Phase(9))};
  vfr_mirrorJet(two, 1, 2);
  EXPECT_EQ(static_cast<int16>(two[0].phaseE.phaseE), -5);
  EXPECT_EQ(two[1].absE, 2.0f);
  EXPECT_EQ(two[1].phaseE.phaseE, 9);

  // In the creator, the jets of nodes with bit 6 (every second marked one).
  const eim_ByteImage face = vfr_testFace(128);
  const egp_SpatialGraph graph = markedGraph();
  vfr_GaborFeatureVectorCreator creator = creatorOf(graph);
  creator.cmplVecDataTypeE = vfr_ABS_PHS_INTERL;
  ets_FloatVec plain;
  creator.process(face, graph, plain);
  // Bit 6 mirrors the even-k marked nodes, so those blocks must show the reversed order and the
  // others must stay as they were.
  creator.mirrorBitE = 6;
  ets_FloatVec mirrored;
  creator.process(face, graph, mirrored);
  ASSERT_EQ(mirrored.size(), plain.size());
  for (int32 k = 0; k < 12; ++k) {
    for (int32 l = 0; l < 5; ++l) {
      for (int32 d = 0; d < 8; ++d) {
        // In the interleaved layout, kernel (k, l, d) sits at 2 * (k * 40 + l * 8 + d), and its
        // phase follows at the next index.
        const int32 at = 2 * (k * 40 + l * 8 + d);
        const int32 from = 2 * (k * 40 + l * 8 + (k % 2 == 0 ? order[d] : d));
        ASSERT_EQ(mirrored[at], plain[from]);
        // A phase of -pi (stored as -32768) has no positive counterpart, so it stays as it is
        // instead of being negated.
        const bool negated = k % 2 == 0 && d == 0 && plain[from + 1] != static_cast<float>(-M_PI);
        ASSERT_EQ(mirrored[at + 1], negated ? -plain[from + 1] : plain[from + 1]) << k;
      }
    }
  }
}

TEST_F(VfrGaborTest, Refusals) {
  const eim_ByteImage face = vfr_testFace(128);
  const egp_SpatialGraph graph = markedGraph();
  ets_FloatVec vec;
  // A default creator has an empty reference graph, so process fails before it looks at the image.
  vfr_GaborFeatureVectorCreator creator;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            kProcess + "no reference graph");
  creator = creatorOf(graph);
  EXPECT_EQ(ebs_errorOf([&] { creator.process(eim_FloatImage(), graph, vec); }),
            kProcess + "imageA must be eim_ByteImage");
  // This two-node reference graph makes the normalisation report that no eye nodes are present.
  creator.refGraphE = egp_testGraph({{0, 10, 10, 0}, {3, 50, 10, 0}});
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            kProcess + "reference graph has no eye nodes");

  // Explicit kernels cannot be mirrored, even when no node is marked.
  creator = creatorOf(graph);
  // No node of markedGraph carries bit 20, yet an enabled mirror bit still demands a compact
  // kernel set. Setting an explicit kernel below makes the set non-compact.
  creator.mirrorBitE = 20;
  creator.gaborParamE.kernels(1);
  creator.gaborParamE.kernel(0, ets_Float2DVec(1, 0), 4.63f, 1);
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, graph, vec); }),
            kProcess + "if cue mirroring is enabled, gabor param need to be compact");

  // An open filter counts a node without group bits that is not sampled:
  // the last marked node would have no jet.
  egp_SpatialGraph bare = vfr_testGridGraph(4);
  bare.groupBF(2) = ebs_BitField(0);
  bare.groupBF(3, ebs_BitField(1u << 3));
  creator = creatorOf(bare);
  // With filter -1 all four nodes pass the filter, but only three jets come back. Mirrored node 3
  // therefore has no jet to mirror.
  creator.filterBitE = -1;
  creator.mirrorBitE = 3;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, bare, vec); }),
            kProcess + "mirrored node 3 has no jet (3 jets)");

  // A data type without name, as a binary record may hold it.
  creator = creatorOf(graph);
  std::string record = ebs_recordOf(creator, esm_IO_BINARY);
  // nullOut holds the binary bytes of an empty reference, which is the record's last field, the
  // vector map.
  esm_OutMemStream nullOut(esm_IO_BINARY);
  ebs_ObjectRef().write(nullOut);
  // The data type, the normalisation flag and the empty vector map end the
  // record.
  const size_t at = record.size() - ebs_bytesOf(nullOut).size() - 1 - 4;
  ASSERT_EQ(record.substr(at, 5), ebs_rawBytes<int32>(0) + std::string(1, '\0'));
  vfr_GaborFeatureVectorCreator odd;
  // A value that vfr_name has no case for. The binary read accepts it, and only process fails when
  // it needs the name.
  record.replace(at, 4, ebs_rawBytes<int32>(7));
  ebs_readRecord(odd, record, esm_IO_BINARY);
  EXPECT_EQ(odd.cmplVecDataTypeE, 7);
  EXPECT_EQ(ebs_errorOf([&] { odd.process(face, graph, vec); }),
            "ert_Error const char* vfr_name( vfr_CmplVecDataType cmplVecDataTypeA ): unhandled "
            "type value '7'");
}

TEST_F(VfrGaborTest, Record) {
  vfr_GaborFeatureVectorCreator creator = creatorOf(vfr_testRefGraph());
  creator.mirrorBitE = 6;
  creator.eyeDistanceE = 40;
  creator.workWidthE = 64;
  creator.backgroundSuppressionE = true;
  creator.cmplVecDataTypeE = vfr_ABS_PHS_INTERL;
  // ASCII keys are padded to 24 characters, so "gabor param = " is followed by blanks up to column
  // 24.
  ebs_expectRoundTrip(creator);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  EXPECT_EQ(text.find("vfr_GaborFeatureVectorCreator 1.04\ngabor param =           egc_GaborParam"), 0u) << text;
  const size_t tail = text.find("\nfilter bit =            5\nmirror bit =            6\n"
                                "eye distance =          40\nwork width =            64\n"
                                "background suppression = true\nhist equalization =     false\n"
                                "cmpl vec data type =    vfr_ABS_PHS_INTERL\n"
                                "normalize vector =      false\nvector map =            ");
  EXPECT_NE(tail, std::string::npos) << text;

  // Version 1.02: a filter bit, no mirror bit and no background
  // suppression; they keep their values.
  std::string old = text;
  // A 1.02 record has neither mirror bit nor background suppression. A freshly constructed target
  // keeps the defaults -1 and false for them.
  old.replace(old.find("1.04"), 4, "1.02");
  old.erase(old.find("mirror bit ="), std::string("mirror bit =            6\n").size());
  old.erase(old.find("background suppression ="),
            std::string("background suppression = true\n").size());
  vfr_GaborFeatureVectorCreator back;
  ebs_readRecord(back, old, esm_IO_ASCII);
  EXPECT_EQ(back.filterBitE, 5);
  EXPECT_EQ(back.mirrorBitE, -1);
  EXPECT_FALSE(back.backgroundSuppressionE);
  EXPECT_EQ(back.cmplVecDataTypeE, vfr_ABS_PHS_INTERL);

  // Version 1.00: nor filter bit, nor data type.
  old.replace(old.find("1.02"), 4, "1.00");
  old.erase(old.find("filter bit ="), std::string("filter bit =            5\n").size());
  old.erase(old.find("cmpl vec data type ="),
            std::string("cmpl vec data type =    vfr_ABS_PHS_INTERL\n").size());
  vfr_GaborFeatureVectorCreator oldest;
  ebs_readRecord(oldest, old, esm_IO_ASCII);
  EXPECT_EQ(oldest.filterBitE, -1);
  EXPECT_EQ(oldest.cmplVecDataTypeE, vfr_ABS_ONLY);
  EXPECT_EQ(oldest.eyeDistanceE, 40.0f);

  // A version newer than 1.04 is refused, and so is a data type name in the wrong case.
  ebs_expectEditsRefused(creator, {{"1.04", "1.05", "version"},
                                   {"vfr_ABS_PHS_INTERL", "vfr_abs_phs_interl", "could not parse"}});
  // References of the wrong class.
  vfr_GaborFeatureVectorCreator swapped = creator;
  // Each reference holds an object of the other's class. The read checks the class, throws, and
  // leaves the target's reference graph empty.
  swapped.vectorMapE = vfr_testRefGraph();
  swapped.refGraphE = ets_FloatVec();
  vfr_GaborFeatureVectorCreator target;
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readRecord(target, ebs_recordOf(swapped, esm_IO_BINARY), esm_IO_BINARY);
            }),
            "ert_Error esm_InStream& vfr_GaborFeatureVectorCreator::read( esm_InStream& inA ):\n"
            "ref graph holds 'ets_FloatVec', not 'egp_SpatialGraph'");
  EXPECT_TRUE(target.refGraphE.empty());
}

}  // namespace vfr_gabor_test
