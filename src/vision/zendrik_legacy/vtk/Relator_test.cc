// The relator handle: modules and plug-ins in force, comparisons, galleries
// and the deep template check.
#include "vision/zendrik_legacy/vtk/Relator.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/TestRelators.h"

namespace relator_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Registers the test relators once for the whole suite, before its first test; each test then
// builds its own vtk_Relator.
class ToolkitRelatorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eai_registerTestRelators(); }
};

// The block-read signature as the error texts quote it. Refused modules produce it twice, once in
// the outer vtk_Error and once in the nested ert_Error.
const std::string kReadBuffer = "void vtk_Relator::read( void* bufferPtrA, uint32 bufferSizeA )";

// The handle with the word relator read from a memory block.
void loadWordRelator(vtk_Relator& relatorA) {
  // The reference cast picks the ebs_Object overload of eai_moduleRecord, which gives a binary
  // record that the block read then takes in.
  const std::string record =
      eai_moduleRecord(&static_cast<const ebs_Object&>(eai_WordRelator()), esm_IO_BINARY);
  relatorA.read(record.data(), static_cast<uint32>(record.size()));
}

// Builds a compact cue from 32 sine samples scaled by 0.3, so each sample lies within ±0.3, and
// exports its words. Different phases give different templates: at i = 0, phase 0 gives 0 and
// phase 0.3 gives about 0.089.
std::vector<uint32> compactTemplate(float phaseA) {
  evc_FloatCue floats;
  floats.vector().size(32, false);
  for (int32 i = 0; i < 32; ++i) floats.vector()[i] = std::sin(0.37f * i + phaseA) * 0.3f;
  evc_CompactCue cue;
  cue.create(floats, 8);
  // exportArrSize sizes the buffer, so exportArr fills it completely.
  std::vector<uint32> words(cue.exportArrSize());
  cue.exportArr(words.data(), static_cast<int32>(words.size()));
  return words;
}

// With no module loaded, templateId reports all bits set and compare falls back to the plain
// compact-cue similarity.
TEST_F(ToolkitRelatorTest, WithoutRelatorThePlainTemplateSimilarityAnswers) {
  vtk_Relator relator;
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
  EXPECT_EQ(static_cast<uint32>(relator.templateId()), 0xFFFFFFFFu);
  const std::vector<uint32> a = compactTemplate(0.0f);
  const std::vector<uint32> b = compactTemplate(0.3f);
  evc_CompactCue cueA;
  evc_CompactCue cueB;
  cueA.importArr(a.data(), static_cast<int32>(a.size()));
  cueB.importArr(b.data(), static_cast<int32>(b.size()));
  // The expected value is evc_CompactCueRelator applied to cues imported from the same words, so
  // the fallback must give exactly the same float.
  EXPECT_EQ(relator.compare(a.data(), b.data()), evc_CompactCueRelator().sim(cueA, cueB));
  // Unlike compare, isConsistent has no fallback and throws without a module, even with a null
  // buffer of size 0.
  EXPECT_EQ(vtk_errorOf([&] { relator.isConsistent(a.data(), nullptr, 0); }),
            "vtk_Error bool vtk_Relator::isConsistent( const void* templatePtrA, char* "
            "messageBufA, int messageBufSizeA ) const\t:\nRelator Module missing:\nThis function "
            "requires loading of a relator module file.");
  // Clearing the plug-in of an empty handle is accepted and still leaves nothing in force.
  relator.setPlugin(nullptr);
  EXPECT_EQ(relator.internalRelatorPtr(), nullptr);
}

// The similarities expected in these files all fit 1/(1+|difference of values|); here 10 against
// 13 gives 1/4.
TEST_F(ToolkitRelatorTest, ModuleFromBlockAndFile) {
  vtk_Relator relator;
  loadWordRelator(relator);
  ASSERT_NE(relator.internalRelatorPtr(), nullptr);
  EXPECT_EQ(relator.templateId(), 0x77);
  const std::vector<uint32> a = eai_template(6, 10);
  const std::vector<uint32> b = eai_template(6, 13);
  EXPECT_EQ(relator.compare(a.data(), b.data()), 0.25f);

  // The same relator written as a text record to a file, read back by path.
  const std::string file = testing::TempDir() + "relator_test_module.txt";
  const std::string text =
      eai_moduleRecord(&static_cast<const ebs_Object&>(eai_WordRelator()), esm_IO_ASCII);
  FILE* out = fopen(file.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), out);
  fclose(out);
  vtk_Relator fromFile;
  fromFile.read(file.c_str());
  EXPECT_EQ(fromFile.templateId(), 0x77);
  // Once the file is deleted, reading it again fails under the file-read signature.
  std::remove(file.c_str());
  EXPECT_THAT(vtk_errorOf([&] { fromFile.read(file.c_str()); }),
              StartsWith("vtk_Error void vtk_Relator::read( const char* fileA ):\n"));
  // A file that cannot be read leaves the module in force.
  EXPECT_EQ(fromFile.templateId(), 0x77);
}

// Each case loads the word relator first and then reads a refused record. Non-relators and null
// clear the handle, while the two retired-like objects leave a relator in force.
TEST_F(ToolkitRelatorTest, RefusedModulesLeaveNothingInForce) {
  const vfr_ToolkitGraphCreator module;
  const eai_RetiredLike<2> old;
  const eai_RetiredLike<3> retired;
  struct Case {
    const ebs_Object* object;
    std::string message;
    bool inForce;
  };
  const Case cases[] = {
      {&module,
       "vtk_Error " + kReadBuffer + ":\nert_Error " + kReadBuffer +
           ":\ninvalid relator module 'vfr_ToolkitGraphCreator'",
       false},
      {nullptr,
       "vtk_Error " + kReadBuffer + ":\nert_Error " + kReadBuffer +
           ":\ninvalid relator module 'NULL'",
       false},
      {&old,
       "vtk_Error " + kReadBuffer + ":\nert_Error " + kReadBuffer +
           ":\nSince SDK version 1.5.2 RELstd_100 must be replaced by RELstd_102!\n",
       true},
      {&retired,
       "vtk_Error " + kReadBuffer + ":\nert_Error " + kReadBuffer +
           ":\nSince SDK version 1.5.2 RELstd_101 must be replaced by RELstd_102!\n",
       true},
  };
  for (const Case& c : cases) {
    // Every case is tried in both text and binary form, each time on a fresh handle.
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      vtk_Relator relator;
      loadWordRelator(relator);
      const std::string record = eai_moduleRecord(c.object, type);
      EXPECT_EQ(
          vtk_errorOf([&] { relator.read(record.data(), static_cast<uint32>(record.size())); }),
          c.message);
      // Never the word relator the reference released.
      const evc_Relator* inForce = relator.internalRelatorPtr();
      EXPECT_EQ(inForce != nullptr, c.inForce) << c.message;
      // Whatever is in force after a refusal must be the object the handle's own module reference
      // holds.
      if (inForce != nullptr) {
        EXPECT_EQ(inForce, relator.relatorData()->relatorModuleE.ptr());
      }
      // A cleared handle is back to the empty state: templateId all bits set and an empty module
      // reference.
      if (!c.inForce) {
        EXPECT_EQ(static_cast<uint32>(relator.templateId()), 0xFFFFFFFFu);
        EXPECT_TRUE(relator.relatorData()->relatorModuleE.empty());
      }
    }
  }
}

// A plug-in takes precedence over the loaded module, a refused plug-in keeps the current one, and
// setPlugin(nullptr) brings the module back.
TEST_F(ToolkitRelatorTest, PluginsAndAssignment) {
  vtk_Relator relator;
  loadWordRelator(relator);
  evc_Relator* module = relator.internalRelatorPtr();
  eai_WordRelator plugin;
  relator.setPlugin(&plugin);
  EXPECT_EQ(relator.internalRelatorPtr(), &plugin);

  vfr_ToolkitGraphCreator notARelator;
  EXPECT_EQ(vtk_errorOf([&] { relator.setPlugin(&notARelator); }),
            "vtk_Error Error in void vtk_Relator::setPlugin( ebs_Object* pluginPtrA ):\nObject "
            "'vfr_ToolkitGraphCreator' is not a valid plugin for this module.\n");
  EXPECT_EQ(relator.internalRelatorPtr(), &plugin);

  // A copy holds a clone of the module, in force, and no gallery.
  const std::vector<uint32> t = eai_template(5, 1);
  const void* gallery[] = {t.data()};
  // The gallery and the switched-off check are set before copying, so the copy shows which of the
  // two it carries: the check flag comes across and the gallery does not.
  relator.assignGallery(gallery, 1);
  relator.consistencyCheck(false);
  vtk_Relator copy(relator);
  ASSERT_NE(copy.internalRelatorPtr(), nullptr);
  // The copy's relator is neither the plug-in nor the original module, but the object in its own
  // module reference.
  EXPECT_NE(copy.internalRelatorPtr(), &plugin);
  EXPECT_NE(copy.internalRelatorPtr(), module);
  EXPECT_EQ(copy.internalRelatorPtr(), copy.relatorData()->relatorModuleE.ptr());
  EXPECT_EQ(copy.relatorData()->numberOfTemplatesE, 0u);
  EXPECT_FALSE(copy.relatorData()->consistencyCheckE);

  relator.setPlugin(nullptr);
  EXPECT_EQ(relator.internalRelatorPtr(), module);
  // A new read replaces a plug-in in force.
  relator.setPlugin(&plugin);
  // Reading after setPlugin puts the newly read module in force instead of the plug-in.
  loadWordRelator(relator);
  EXPECT_EQ(relator.internalRelatorPtr(), relator.relatorData()->relatorModuleE.ptr());

  vtk_Relator empty;
  // Assigning from an empty handle leaves the target with nothing in force.
  copy = empty;
  EXPECT_EQ(copy.internalRelatorPtr(), nullptr);
}

// The error names which argument failed, and a null template counts as corrupt.
TEST_F(ToolkitRelatorTest, CompareChecksTemplates) {
  vtk_Relator relator;
  loadWordRelator(relator);
  const std::vector<uint32> good = eai_template(5, 2);
  const std::vector<uint32> broken = eai_template(5, 2, true);
  const std::string prefix =
      "vtk_Error float vtk_Relator::compare( void* templatePtr1A, void* templatePtr2A ):\n";
  EXPECT_EQ(vtk_errorOf([&] { relator.compare(broken.data(), good.data()); }),
            prefix + "template 1 is corrupt");
  EXPECT_EQ(vtk_errorOf([&] { relator.compare(good.data(), broken.data()); }),
            prefix + "template 2 is corrupt");
  EXPECT_EQ(vtk_errorOf([&] { relator.compare(good.data(), nullptr); }),
            prefix + "template 2 is corrupt");
  relator.consistencyCheck(false);
  // With the check off, the broken template is still compared; both templates carry the value 2,
  // so the result is 1.
  EXPECT_EQ(relator.compare(broken.data(), good.data()), 1.0f);
  // A null template is refused with the check off as well.
  EXPECT_EQ(vtk_errorOf([&] { relator.compare(nullptr, good.data()); }),
            prefix + "template 1 is corrupt");
}

// Four gallery templates of values 0 to 3 and a probe of value 4. The third and fourth arguments
// pick a start and a count, and the window is clipped to the gallery's end.
TEST_F(ToolkitRelatorTest, GalleryWindows) {
  vtk_Relator relator;
  loadWordRelator(relator);
  const std::vector<uint32> t0 = eai_template(5, 0);
  const std::vector<uint32> t1 = eai_template(5, 1);
  const std::vector<uint32> t2 = eai_template(5, 2);
  const std::vector<uint32> t3 = eai_template(5, 3);
  const void* gallery[] = {t0.data(), t1.data(), t2.data(), t3.data()};
  relator.assignGallery(gallery, 4);
  const std::vector<uint32> probe = eai_template(5, 4);

  std::vector<float> sims(4, -7.0f);
  // Start 2 with count 3 reaches only entries 2 and 3, whose differences of 2 and 1 give 1/3 and
  // 1/2. They land in sims[0] and sims[1], and the rest of sims is left untouched.
  EXPECT_EQ(relator.compareToGallery(probe.data(), sims.data(), 2, 3), 2u);
  EXPECT_THAT(sims, ElementsAre(1.0f / 3.0f, 0.5f, -7.0f, -7.0f));
  // Entry 0 differs by 4, giving 1/5.
  EXPECT_EQ(relator.compareToGallery(probe.data(), sims.data(), 0, 1), 1u);
  EXPECT_EQ(sims[0], 0.2f);
  // A start at or beyond the end of the gallery compares nothing and writes nothing.
  for (uint32 start : {4u, 9u}) {
    std::vector<float> none(1, -7.0f);
    EXPECT_EQ(relator.compareToGallery(probe.data(), none.data(), start, 2), 0u);
    EXPECT_EQ(none[0], -7.0f);
  }
  const std::vector<uint32> broken = eai_template(5, 4, true);
  const std::string corrupt =
      "vtk_Error uint32 vtk_Relator::compare( const void* probeTemplateBufA, float* simArrA ) "
      "const:\nprobe template is corrupt";
  // The probe is checked even with a count of 0.
  EXPECT_EQ(vtk_errorOf([&] { relator.compareToGallery(broken.data(), sims.data(), 0, 0); }),
            corrupt);

  // A failing template keeps the previous gallery.
  const void* mixed[] = {t0.data(), broken.data()};
  EXPECT_EQ(vtk_errorOf([&] { relator.assignGallery(mixed, 2); }),
            "vtk_Error void vtk_Relator::assignGallery( const void** templatePtrArrA, uint32 "
            "numberOfTemplatesA ):\nConsistency check failed.");
  EXPECT_EQ(relator.relatorData()->numberOfTemplatesE, 4u);
  // A null array with a count of 0 empties the gallery, so no window finds anything.
  relator.assignGallery(nullptr, 0);
  EXPECT_EQ(relator.compareToGallery(probe.data(), sims.data(), 0, 4), 0u);
}

// The handle's report must equal the internal relator's own report, copied into the caller's
// buffer.
TEST_F(ToolkitRelatorTest, DeepCheckReport) {
  vtk_Relator relator;
  loadWordRelator(relator);
  // Too small for the relator's deep check, which says why.
  const std::vector<uint32> small = eai_template(5, 1);
  ebs_String expected;
  EXPECT_FALSE(relator.internalRelatorPtr()->isConsistent(small.data(), &expected));
  const std::string report = expected.cStr();
  ASSERT_GT(report.size(), 4u);

  // Three spare bytes: the report is copied and the remainder is filled with zero bytes.
  std::string buffer(report.size() + 3, 'x');
  EXPECT_FALSE(relator.isConsistent(small.data(), &buffer[0], static_cast<int>(buffer.size())));
  EXPECT_EQ(buffer, report + std::string(3, '\0'));
  std::string cut(4, 'x');
  // A buffer shorter than the report gets just its first four characters, without a terminator.
  EXPECT_FALSE(relator.isConsistent(small.data(), &cut[0], 4));
  EXPECT_EQ(cut, report.substr(0, 4));
  std::string untouched(2, 'x');
  // A negative size writes nothing, and a null buffer still returns the verdict.
  EXPECT_FALSE(relator.isConsistent(small.data(), &untouched[0], -1));
  EXPECT_EQ(untouched, "xx");
  EXPECT_FALSE(relator.isConsistent(small.data(), nullptr, 0));
}

}  // namespace
}  // namespace relator_test
