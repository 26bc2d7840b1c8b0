// The relator plug-in through the relator handle: what sim() receives, the
// connection after copies, and the settings from files and blocks.
#include "vision/zendrik_legacy/vtk/RelatorPlugin.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vcv/RelatorPluginRelator.h"
#include "vision/zendrik_legacy/vfr/SowGrowClusterer.h"
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace relator_plugin_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Similarity: the offset plus the first body bytes' difference; it keeps
// what it was given.
class LengthPlugin : public vtk_RelatorPlugin {
 public:
  explicit LengthPlugin(float offsetA) : offsetE(offsetA) {}
  bool simIsThreadSafe() const override { return true; }
  float sim(int templateIdA, const void* body1A, int body1SizeA, const void* body2A,
            int body2SizeA) const override {
    ++callsE;
    idE = templateIdA;
    body1E.assign(static_cast<const char*>(body1A), body1SizeA);
    body2E.assign(static_cast<const char*>(body2A), body2SizeA);
    // Reads the first byte of each body, so both bodies must be non-empty; the result is the
    // offset plus the difference of those bytes.
    return offsetE + static_cast<float>(body1E[0] - body2E[0]);
  }

  float offsetE;
  // These are mutable because sim() is const but still records each call.
  mutable int callsE = 0;
  mutable int idE = 0;
  mutable std::string body1E;
  mutable std::string body2E;
};

// A template of the plug-in format with the normal header: total bytes,
// 0x42E008, id, body bytes, checksum word, the body zero-padded to words.
std::vector<uint32> pluginTemplate(uint32 idA, const std::string& bodyA) {
  // Rounds the body up to whole words: 3 bytes take 1 word and 6 bytes take 2, so 'abc' gives a
  // six-word, 24-byte template.
  const size_t bodyWords = (bodyA.size() + 3) / 4;
  std::vector<uint32> words(5 + bodyWords, 0);
  words[0] = static_cast<uint32>(words.size() * 4);
  words[1] = 0x42E008;
  words[2] = idA;
  words[3] = static_cast<uint32>(bodyA.size());
  memcpy(&words[5], bodyA.data(), bodyA.size());
  // The sum is taken while words[4] is still 0, so after the store all words add up to 0xFFFFFFFF
  // modulo 2^32.
  uint32 sum = 0;
  for (uint32 word : words) sum += word;
  words[4] = 0xFFFFFFFFu - sum;
  return words;
}

// Sets VORN_PATH while alive, then restores it.
class ScopedSearchPath {
 public:
  // Remembers whether VORN_PATH existed, because the destructor must unset a variable that was
  // absent rather than set it empty.
  explicit ScopedSearchPath(const std::string& pathA) {
    const char* old = getenv("VORN_PATH");
    hadE = old != nullptr;
    if (hadE) oldE = old;
    setenv("VORN_PATH", pathA.c_str(), 1);
  }
  ~ScopedSearchPath() {
    if (hadE) {
      setenv("VORN_PATH", oldE.c_str(), 1);
    } else {
      unsetenv("VORN_PATH");
    }
  }

 private:
  bool hadE = false;
  std::string oldE;
};

class ToolkitRelatorPluginTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtk_init(); }
};

TEST_F(ToolkitRelatorPluginTest, ComparisonsReachTheCallersSim) {
  LengthPlugin plugin(10.0f);
  vtk_Relator relator;
  relator.setPlugin(plugin.plug());
  EXPECT_EQ(static_cast<uint32>(relator.templateId()), 0xFFFFFFFFu);
  const std::vector<uint32> a = pluginTemplate(7, "abc");
  const std::vector<uint32> b = pluginTemplate(7, "bcdefg");
  // Offset 10 with bodies 'abc' and 'bcdefg' gives 10 + ('a' - 'b') = 9.
  EXPECT_EQ(relator.compare(a.data(), b.data()), 9.0f);
  EXPECT_EQ(plugin.idE, 7);
  EXPECT_EQ(plugin.body1E, "abc");
  EXPECT_EQ(plugin.body2E, "bcdefg");

  // The default id mask compares ids on every bit.
  const std::vector<uint32> other = pluginTemplate(8, "abc");
  // The two templates differ only in their ids, 7 and 8, and the default mask makes that an error.
  EXPECT_THAT(vtk_errorOf([&] { relator.compare(a.data(), other.data()); }),
              HasSubstr("Cues are not comparable. Cue IDs differ (7 vs. 8)"));
  // No clusterer before any settings.
  const void* templates[] = {a.data(), b.data()};
  int32 ids[2] = {-1, -1};
  EXPECT_THAT(vtk_errorOf([&] { relator.createClusters(templates, ids, 2); }),
              HasSubstr(":\nThe current relator module does not support this function.\n"));
}

TEST_F(ToolkitRelatorPluginTest, CopiesCallTheirOwnSim) {
  LengthPlugin a(1.0f);
  LengthPlugin b(2.0f);
  // LengthPlugin's implicit assignment copies offsetE as well as the base settings, so b and c
  // both score t against itself as 1 + 0 = 1. Each copy counts its own single call, and a is never
  // called.
  b = a;
  const LengthPlugin c(a);
  const std::vector<uint32> t = pluginTemplate(3, "x");
  for (LengthPlugin* plugin : {&b, const_cast<LengthPlugin*>(&c)}) {
    vtk_Relator relator;
    relator.setPlugin(plugin->plug());
    EXPECT_EQ(relator.compare(t.data(), t.data()), 1.0f);
    EXPECT_EQ(plugin->callsE, 1);
  }
  EXPECT_EQ(a.callsE, 0);
}

TEST_F(ToolkitRelatorPluginTest, SettingsFromFileAndBlock) {
  vcv_RelatorPluginRelator settings;
  // Mask 0 lets templates with ids 7 and 8 be compared, as the first compare shows; the sow-grow
  // clusterer makes createClusters supported.
  settings.idMaskE = 0;
  settings.clustererRefE = vfr_SowGrowClusterer();
  const std::string dir = testing::TempDir() + "relator_plugin_test";
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/sub").c_str(), 0700);
  settings.write((dir + "/sub/settings.txt").c_str(), esm_IO_ASCII);

  // A relative name with a directory is looked for below VORN_PATH.
  LengthPlugin plugin(0.0f);
  {
    const ScopedSearchPath path(dir);
    // Read while VORN_PATH points at dir; the file is removed afterwards, so the second read below
    // must fail.
    plugin.read("sub/settings.txt");
  }
  std::remove((dir + "/sub/settings.txt").c_str());

  vtk_Relator relator;
  relator.setPlugin(plugin.plug());
  const std::vector<uint32> a = pluginTemplate(7, "a");
  const std::vector<uint32> b = pluginTemplate(8, "a");
  EXPECT_EQ(relator.compare(a.data(), b.data()), 0.0f);
  const void* templates[] = {a.data(), b.data()};
  int32 ids[2] = {-1, -1};
  relator.createClusters(templates, ids, 2, 0.5f);

  EXPECT_EQ(vtk_errorOf([&] { plugin.read("sub/settings.txt"); })
                .rfind("vtk_Error Error in function vtk_RelatorPlugin::read( fileA )\nReading file "
                       "sub/settings.txt\n",
                       0),
            0u);
  // A valid record of another type: the read must fail and leave the mask at 0.
  const std::string module = ebs_recordOf(vfr_ToolkitGraphCreator(), esm_IO_BINARY);
  EXPECT_THAT(vtk_errorOf([&] { plugin.read(module.data(), static_cast<uint32>(module.size())); }),
              StartsWith("vtk_Error Error in void vtk_RelatorPlugin::read( void* bufferPtrA, "
                         "uint32 bufferSizeA ):\nReading memory buffer\nert_Error "));
  // Refused settings leave the mask as it was, and the plug-in connected.
  EXPECT_EQ(relator.compare(a.data(), b.data()), 0.0f);

  // A default record brings back the full id mask, so ids 7 and 8 are refused again.
  const std::string record = ebs_recordOf(vcv_RelatorPluginRelator(), esm_IO_BINARY);
  plugin.read(record.data(), static_cast<uint32>(record.size()));
  EXPECT_THAT(vtk_errorOf([&] { relator.compare(a.data(), b.data()); }),
              HasSubstr("Cue IDs differ"));
}

}  // namespace
}  // namespace relator_plugin_test
