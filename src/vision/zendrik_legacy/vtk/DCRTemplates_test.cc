// The carrier handle's template, pre-template and user data, its file and
// memory forms, free and copy.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace dcr_templates_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class ToolkitCarrierTemplatesTest : public testing::Test {
 protected:
  // vtk_init runs once before any test of the suite.
  static void SetUpTestSuite() { vtk_init(); }
};

// A template of n words whose words sum to 0xFFFFFFFF.
std::vector<uint32> templateWords(int32 nA) {
  std::vector<uint32> words(nA, 0);
  // For nA = 10: words[0] = 40, words[2] to words[8] are 102 to 108, and words[9] makes the uint32
  // sum, wrapping, reach the stated value. nA must be at least 3 so that word 1 is not overwritten
  // by the last word.
  words[0] = static_cast<uint32>(nA) * 4;
  words[1] = 0x42E008;
  for (int32 i = 2; i < nA - 1; ++i) words[i] = 100 + i;
  uint32 sum = 0;
  for (int32 i = 0; i < nA - 1; ++i) sum += words[i];
  words[nA - 1] = 0xFFFFFFFFu - sum;
  return words;
}

// A pre-template of a 200 x 200 gradient with a face of eyes, nose tip and
// mouth corners.
vpt_JpvPreCue preCueWithId(int32 idA) {
  const egp_SpatialGraph reference = egp_testGraph(
      {{0, -1, -1, 0}, {1, 1, -1, 0}, {9, 0, 0.2f, -1}, {12, -0.8f, 1.2f, 0}, {13, 0.8f, 1.2f, 0}});
  // The reference graph uses unit coordinates. face scales them by 40 and shifts x and y by 100,
  // so node 9 at (0, 0.2) lands at (100, 108) in the image.
  egp_SpatialGraph face = reference;
  for (int32 i = 0; i < face.numberOfNodes(); ++i) {
    const ets_Float3DVec p = face.position(i);
    face.position(i, ets_Float3DVec(40 * p.xE + 100, 40 * p.yE + 100, 40 * p.zE));
  }
  eim_ByteImage image(200, 200, false);
  for (int32 i = 0; i < image.size(); ++i) {
    // Pixel (x, y) is 40 + x/2 + y/3 with integer division, so corner (199, 199) gets 40 + 99 + 66
    // = 205, which fits in uint8.
    image.pixels()[i] = static_cast<uint8>(40 + (i % 200) / 2 + (i / 200) / 3);
  }
  vpt_JpvPreCueCreator creator;
  creator.refGraphE = reference;
  vpt_JpvPreCue preCue;
  creator.createPreCue(image, face, idA, preCue);
  return preCue;
}

std::string blobOf(const vtk_DCR& dcrA) {
  std::string blob(dcrA.writeMemSize(), '\0');
  // The string is sized with writeMemSize, and write is expected to use every byte, so any
  // disagreement between the two fails each test that calls this helper.
  EXPECT_EQ(dcrA.write(&blob[0], static_cast<int32>(blob.size())), static_cast<int32>(blob.size()));
  return blob;
}

TEST_F(ToolkitCarrierTemplatesTest, TemplateSizeAndExport) {
  vtk_DCR dcr;
  // A fresh carrier has no cue, so both the size query and the export throw the same message.
  EXPECT_EQ(vtk_errorOf([&] { dcr.templateSize(); }),
            "vtk_Error uint32 vtk_DCR::templateSize() const:\nNo template "
            "available.");
  std::array<uint32, 10> buffer{};
  EXPECT_EQ(vtk_errorOf([&] { dcr.getTemplate(buffer.data(), 40); }),
            "vtk_Error uint32 vtk_DCR::getTemplate( void* bufferPtrA, uint32 "
            "bufferSizeA ) "
            "const:\nNo template available.");

  const std::vector<uint32> words = templateWords(10);
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, vcv_SdkCue(words.data(), true));
  EXPECT_EQ(dcr.templateSize(), 40u);
  EXPECT_EQ(vtk_errorOf([&] { dcr.getTemplate(buffer.data(), 39); }),
            "vtk_Error uint32 vtk_DCR::getTemplate( void* bufferPtrA, uint32 "
            "bufferSizeA ) "
            "const:\nBuffer size is too small - 40 bytes required.");
  // The failed 39-byte call copied nothing, so the first word is still zero.
  EXPECT_EQ(buffer[0], 0u);
  EXPECT_EQ(dcr.getTemplate(buffer.data(), 40), 10u);
  EXPECT_TRUE(std::equal(words.begin(), words.end(), buffer.begin()));

  // An id cue stands for the cue it holds.
  evc_IdCue idCue;
  idCue.id(3);
  idCue = vcv_SdkCue(templateWords(6).data(), true);
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, idCue);
  // The id cue reports the size of the 6-word cue it holds: 6 × 4 = 24 bytes.
  EXPECT_EQ(dcr.templateSize(), 24u);

  // A slot of another class is an internal error, reported as such.
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, ebs_IntArr());
  // A slot holding an integer array fails slotAs's class check and surfaces as an internal error.
  EXPECT_THAT(vtk_errorOf([&] { dcr.templateSize(); }),
              StartsWith("vtk_Error uint32 vtk_DCR::templateSize() const:\nInternal "
                         "Error\nert_Error "));
}

TEST_F(ToolkitCarrierTemplatesTest, PreTemplatesInAndOut) {
  vtk_DCR dcr;
  // An empty carrier gives size 0 and a false conversion, but getPreTemplate throws.
  EXPECT_EQ(dcr.preTemplateSize(), 0u);
  EXPECT_FALSE(dcr.convertPreTemplateIntoDetection());
  EXPECT_EQ(vtk_errorOf([&] { dcr.getPreTemplate(nullptr, 0); }),
            "vtk_Error uint32 vtk_DCR::getPreTemplate( void* bufferPtrA, "
            "uint32 bufferSizeA ) "
            "const:\nNo pre-template available.");

  const vpt_JpvPreCue preCue = preCueWithId(17);
  const std::string record = ebs_recordOf(preCue, esm_IO_BINARY);
  // The record must be exactly binarySize bytes, because getPreTemplate sizes its check and its
  // write by that value.
  ASSERT_EQ(static_cast<int32>(record.size()), preCue.binarySize());
  dcr.putPreTemplate(record.data(), static_cast<unsigned int>(record.size()));
  // A pre-template alone does not make the carrier approved; the conversion below does.
  EXPECT_FALSE(dcr.approved());
  EXPECT_EQ(dcr.preTemplateSize(), record.size());

  std::string out(record.size(), '\0');
  // A buffer one byte short of binarySize is rejected, and the message shows both sizes.
  EXPECT_EQ(vtk_errorOf([&] { dcr.getPreTemplate(&out[0], record.size() - 1); }),
            "vtk_Error uint32 vtk_DCR::getPreTemplate( void* bufferPtrA, uint32 "
            "bufferSizeA ) "
            "const:\nbufferSizeA (" +
                std::to_string(record.size() - 1) + ") too small (" +
                std::to_string(record.size()) + " bytes required)");
  EXPECT_EQ(dcr.getPreTemplate(&out[0], static_cast<uint32>(out.size())), record.size());
  EXPECT_EQ(out, record);

  // A record that does not read, or that holds a module, leaves the
  // pre-template as it was.
  const std::string broken = record.substr(0, record.size() / 2);
  EXPECT_THAT(vtk_errorOf([&] { dcr.putPreTemplate(broken.data(), broken.size()); }),
              StartsWith("vtk_Error void vtk_DCR::putPreTemplate( const void* bufferPtrA, "
                         "unsigned int bufferSizeA ):\nert_Error "));
  const std::string module = ebs_recordOf(vfr_ToolkitGraphCreator(), esm_IO_BINARY);
  EXPECT_THAT(vtk_errorOf([&] { dcr.putPreTemplate(module.data(), module.size()); }),
              HasSubstr("vfr_ToolkitGraphCreator"));
  // After both failed puts, the original record still comes back in full.
  EXPECT_EQ(dcr.getPreTemplate(&out[0], static_cast<uint32>(out.size())), record.size());

  EXPECT_TRUE(dcr.convertPreTemplateIntoDetection());
  EXPECT_TRUE(dcr.approved());
  EXPECT_TRUE(dcr.dcr().contains(epi_MAIN_BYTE_IMAGE));
}

TEST_F(ToolkitCarrierTemplatesTest, PreTemplateFromFile) {
  const std::string file = testing::TempDir() + "dcr_templates_pre_cue.bin";
  preCueWithId(5).write(file.c_str(), esm_IO_BINARY);
  vtk_DCR dcr;
  dcr.readPreTemplate(file.c_str());
  EXPECT_EQ(dcr.preTemplateSize(), ebs_recordOf(preCueWithId(5), esm_IO_BINARY).size());
  std::remove(file.c_str());
  // The file was removed, so this read fails at open and the earlier pre-template keeps its
  // nonzero size.
  EXPECT_THAT(vtk_errorOf([&] { dcr.readPreTemplate(file.c_str()); }),
              StartsWith("vtk_Error void vtk_DCR::readPreTemplate( const char* fileA ):\n"));
  EXPECT_NE(dcr.preTemplateSize(), 0u);
}

TEST_F(ToolkitCarrierTemplatesTest, UserData) {
  vtk_DCR dcr;
  EXPECT_EQ(dcr.userDataSize(), 0u);
  std::array<char, 5> in = {'a', 'b', 'c', 'd', 'e'};
  dcr.putUserData(in.data(), 5);
  EXPECT_EQ(dcr.userDataSize(), 5u);
  // Putting user data alone makes the carrier approved.
  EXPECT_TRUE(dcr.approved());
  std::array<char, 5> out{};
  // A 3-byte read copies only the first three bytes and returns 3, so out stays zero beyond them.
  EXPECT_EQ(dcr.getUserData(out.data(), 3), 3u);
  EXPECT_EQ(std::string(out.data(), 5), std::string("abc\0\0", 5));
  EXPECT_EQ(dcr.getUserData(out.data(), 5), 5u);
  EXPECT_EQ(out, in);
}

TEST_F(ToolkitCarrierTemplatesTest, MemoryBlockLayoutAndRoundTrip) {
  vtk_DCR dcr;
  const char data[] = "user";
  dcr.putUserData(data, 4);
  dcr.imageID(42);
  // The carrier holds user data, an image id, two graphs and a template, so the round trip can
  // show which slots survive.
  dcr.dcr().set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{0, 10, 20, 0}, {1, 30, 20, 0}}));
  dcr.dcr().set(epi_TOOLKIT_GRAPH, egp_testGraph({{7, 1, 1, 0}}));
  const std::vector<uint32> words = templateWords(8);
  dcr.dcr().set(epi_MAIN_VISUAL_CUE, vcv_SdkCue(words.data(), true));
  const std::string blob = blobOf(dcr);

  // Header: total size, identifier, the unsigned byte sum of the payload.
  int32 total = 0;
  uint32 identifier = 0;
  uint32 checksum = 0;
  memcpy(&total, blob.data(), 4);
  memcpy(&identifier, blob.data() + 4, 4);
  memcpy(&checksum, blob.data() + 8, 4);
  uint32 sum = 0;
  // The checksum is the unsigned sum of every byte after the 12-byte header.
  for (size_t i = 12; i < blob.size(); ++i) sum += static_cast<uint8>(blob[i]);
  EXPECT_EQ(total, static_cast<int32>(blob.size()));
  EXPECT_EQ(identifier, 0xCDC0CDC1u);
  EXPECT_EQ(checksum, sum);

  vtk_DCR back;
  EXPECT_EQ(back.read(blob.data(), static_cast<int32>(blob.size())), total);
  EXPECT_TRUE(back.approved());
  EXPECT_EQ(back.imageID(), 42);
  EXPECT_EQ(back.userDataSize(), 4u);
  EXPECT_EQ(back.dcr().spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 2);
  // The toolkit graph does not survive the memory round trip, while the template comes back word
  // for word.
  EXPECT_FALSE(back.dcr().contains(epi_TOOLKIT_GRAPH));
  std::vector<uint32> exported(8);
  EXPECT_EQ(back.getTemplate(exported.data(), 32), 8u);
  EXPECT_EQ(exported, words);

  std::string flipped = blob;
  // Flipping the low bit of one payload byte changes the byte sum by one, so reading rejects the
  // block.
  flipped[blob.size() - 3] ^= 0x01;
  EXPECT_EQ(
      vtk_errorOf([&] { vtk_DCR().read(flipped.data(), static_cast<int32>(flipped.size())); }),
      "vtk_Error int32 vtk_DCR::read( const void* bufferPtrA, int32 "
      "bufferSizeA ):\n"
      "ert_Error int32 epi_CommonDCR::readFromMem( const void* memPtrA, int32 "
      "memSizeInBytesA ):\nChecksum incorrect. Input data is corrupt.\n");
  // A block one byte shorter than the header's total gives a size mismatch.
  EXPECT_THAT(vtk_errorOf([&] { vtk_DCR().read(blob.data(), total - 1); }),
              HasSubstr("Memory size mismatch (size of data block = " + std::to_string(total)));
  std::string small(blob.size() - 1, '\0');
  // Writing into total - 1 bytes fails, and the message names both the given and the required
  // size.
  EXPECT_THAT(vtk_errorOf([&] { dcr.write(&small[0], total - 1); }),
              StartsWith("vtk_Error int32 vtk_DCR::write( void* bufferPtrA, "
                         "int32 bufferSizeA ) "
                         "const:\nert_Error "));
  EXPECT_THAT(
      vtk_errorOf([&] { dcr.write(&small[0], total - 1); }),
      HasSubstr("Insufficient memory allocated (memSizeInBytesA = " + std::to_string(total - 1) +
                "); required is at least " + std::to_string(total) + " bytes"));
}

TEST_F(ToolkitCarrierTemplatesTest, FileRoundTrip) {
  const std::string file = testing::TempDir() + "dcr_templates_carrier.bin";
  vtk_DCR dcr;
  dcr.putUserData("xyz", 3);
  dcr.write(file.c_str());
  vtk_DCR back;
  back.read(file.c_str());
  EXPECT_EQ(back.userDataSize(), 3u);
  EXPECT_TRUE(back.approved());
  std::remove(file.c_str());
  // The file form restores user data and approval, and reading after removal reports "File not
  // found".
  EXPECT_THAT(vtk_errorOf([&] { back.read(file.c_str()); }), HasSubstr("File not found"));
}

TEST_F(ToolkitCarrierTemplatesTest, FreeAndCopy) {
  vtk_DCR a;
  a.putUserData("abc", 3);
  a.dcr().set(epi_TOOLKIT_GRAPH, egp_testGraph({{7, 1, 1, 0}}));
  // The copy-constructed handle shares a's carrier, so the later six-byte put through a shows in
  // shared, while deep keeps 3 bytes.
  vtk_DCR shared(a);
  vtk_DCR deep;
  deep.copy(a);
  EXPECT_TRUE(deep.approved());
  EXPECT_EQ(deep.userDataSize(), 3u);
  EXPECT_FALSE(deep.dcr().contains(epi_TOOLKIT_GRAPH));

  a.putUserData("abcdef", 6);
  EXPECT_EQ(shared.userDataSize(), 6u);
  EXPECT_EQ(deep.userDataSize(), 3u);

  // After free, a is unapproved with no user data, yet shared still reports 6 bytes.
  a.free();
  EXPECT_FALSE(a.approved());
  EXPECT_EQ(a.userDataSize(), 0u);
  EXPECT_EQ(shared.userDataSize(), 6u);
}

}  // namespace
}  // namespace dcr_templates_test
