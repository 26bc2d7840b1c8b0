// The converter plug-in in a module handle: the caller's operations in the
// pipeline, the template and confidence they leave, copies and settings.
#include "vision/zendrik_legacy/vtk/ConverterPlugin.h"

#include <array>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Module.h"

namespace converter_plugin_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Makes a body of sizeE bytes 0x11 with id 9 and confidence 0.75; records
// what it saw.
class FillPlugin : public vtk_ConverterPlugin {
 public:
  explicit FillPlugin(int32 sizeA) : sizeE(sizeA) {}
  void convert(const vtk_DCR& dcrA) override {
    ++convertsE;
    widthE = dcrA.imageWidth();
  }
  int32 templateSize(int32* idPtrA) override {
    *idPtrA = 9;
    return sizeE;
  }
  // The id argument is ignored here; the template carries the id 9 set by templateSize().
  float createTemplate(int32*, void* bufferPtrA, uint32 bufferSizeA) override {
    ++createsE;
    bufferSizeE = bufferSizeA;
    auto* bytes = static_cast<uint8*>(bufferPtrA);
    for (uint32 i = 0; i < bufferSizeA; ++i) {
      // Each byte is checked before it is overwritten, to confirm the buffer arrived zero-filled.
      zeroFilledE = zeroFilledE && bytes[i] == 0;
      bytes[i] = 0x11;
    }
    return 0.75f;
  }

  int32 sizeE;
  int convertsE = 0;
  int createsE = 0;
  int32 widthE = 0;
  // The value 99 shows that createTemplate() never ran, since any run sets the real size, 0
  // included.
  uint32 bufferSizeE = 99;
  bool zeroFilledE = true;
};

// Runs the plug-in's module over a fresh 4 x 3 grey carrier.
vtk_DCR runModule(vtk_ConverterPlugin& pluginA) {
  // A fresh module handle is made for each run, taking the plug-in's module as its plug-in.
  vtk_GeneralModule module;
  module.setPlugin(pluginA.plug());
  std::array<uint8, 12> pixels{};
  vtk_DCR dcr;
  dcr.putGrayByteImage(pixels.data(), 4, 3, 0);
  (dcr >> module) >> dcr;
  return dcr;
}

std::vector<uint32> templateOf(const vtk_DCR& dcrA) {
  // The byte size is split into 32-bit words; any remainder under four bytes is dropped.
  std::vector<uint32> words(dcrA.templateSize() / 4);
  dcrA.getTemplate(words.data(), static_cast<uint32>(words.size() * 4));
  return words;
}

class ToolkitConverterPluginTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtk_init(); }
};

TEST_F(ToolkitConverterPluginTest, TheCallersTemplateLandsInTheCarrier) {
  FillPlugin plugin(6);
  const vtk_DCR dcr = runModule(plugin);
  EXPECT_EQ(plugin.convertsE, 1);
  // convert() saw the width of 4 that the carrier's image was given.
  EXPECT_EQ(plugin.widthE, 4);
  EXPECT_EQ(plugin.bufferSizeE, 6u);
  EXPECT_TRUE(plugin.zeroFilledE);
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.confidence(), 0.75f);
  // Normal header, then the body padded with zero bytes.
  const std::vector<uint32> words = templateOf(dcr);
  ASSERT_EQ(words.size(), 7u);
  // 28 is 7 words of 4 bytes, just as the compact form below gives 16 for 4 words.
  EXPECT_EQ(words[0], 28u);
  EXPECT_EQ(words[1], 0x42E008u);
  // Word 2 is the id 9 from templateSize(), and word 3 is 6, the body's byte count.
  EXPECT_EQ(words[2], 9u);
  EXPECT_EQ(words[3], 6u);
  EXPECT_EQ(words[5], 0x11111111u);
  // Word 6 holds the last two 0x11 bytes of the six-byte body plus two zero pad bytes, which read
  // here as 0x1111.
  EXPECT_EQ(words[6], 0x1111u);
  uint32 sum = 0;
  for (uint32 word : words) sum += word;
  // All seven words sum to 0xFFFFFFFF with wrap-around.
  EXPECT_EQ(sum, 0xFFFFFFFFu);

  // A zero size still calls createTemplate(), with an empty buffer.
  FillPlugin empty(0);
  runModule(empty);
  EXPECT_EQ(empty.createsE, 1);
  EXPECT_EQ(empty.bufferSizeE, 0u);

  FillPlugin negative(-1);
  // A negative size fails in the callback, so createTemplate() is never called.
  EXPECT_THAT(vtk_errorOf([&] { runModule(negative); }), HasSubstr("templateSize returned -1"));
  EXPECT_EQ(negative.createsE, 0);
}

TEST_F(ToolkitConverterPluginTest, CopiesCallTheirOwnOperations) {
  FillPlugin a(4);
  FillPlugin b(8);
  // b takes a's settings and c copies a, yet each stays connected to itself. Only b and c run, and
  // a's counters stay at 0.
  b = a;
  FillPlugin c(a);
  runModule(b);
  runModule(c);
  EXPECT_EQ(b.convertsE, 1);
  EXPECT_EQ(b.createsE, 1);
  EXPECT_EQ(c.convertsE, 1);
  EXPECT_EQ(a.convertsE, 0);
  EXPECT_EQ(a.createsE, 0);
}

TEST_F(ToolkitConverterPluginTest, Settings) {
  FillPlugin plugin(4);
  vcv_ConverterPluginModule compact;
  // The compact header shrinks the template to four words: a first word of 16, the id 9 in word 1,
  // and the four body bytes in word 3.
  compact.compactHeaderE = true;
  const std::string record = ebs_recordOf(compact, esm_IO_BINARY);
  plugin.read(record.data(), static_cast<uint32>(record.size()));
  const std::vector<uint32> words = templateOf(runModule(plugin));
  EXPECT_EQ(words.size(), 4u);
  EXPECT_EQ(words[0], 16u);
  EXPECT_EQ(words[1], 9u);
  EXPECT_EQ(words[3], 0x11111111u);

  // A missing file and a record one byte short both raise errors and leave the compact settings in
  // place.
  EXPECT_THAT(vtk_errorOf([&] { plugin.read("no_such_settings.txt"); }),
              StartsWith("vtk_Error Error in function vtk_ConverterPlugin::read( fileA )\nReading "
                         "file no_such_settings.txt\n"));
  const std::string broken = record.substr(0, record.size() - 1);
  EXPECT_THAT(vtk_errorOf([&] { plugin.read(broken.data(), static_cast<uint32>(broken.size())); }),
              StartsWith("vtk_Error Error in void vtk_ConverterPlugin::read( void* bufferPtrA, "
                         "uint32 bufferSizeA ):\nReading memory buffer\n"));
  // Still compact, and still connected.
  EXPECT_EQ(templateOf(runModule(plugin)).size(), 4u);
  // Only the two module runs called convert(); the failed reads ran nothing.
  EXPECT_EQ(plugin.convertsE, 2);
}

}  // namespace
}  // namespace converter_plugin_test
