// The detector test run: a scripted face finder over picture files, its
// counts, rates, log lines and failures, and the test's record.
#include "vision/zendrik_legacy/epi/DetectorTest.h"

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CopyCnv.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace detector_test_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Test class table, registered under library 0x0A; the entry for 0xA001 names epi_Module as its
// base.
inline ebs_ClassId edt_classIdArrG[] = {
    ebs_ClassId(0xA000, "edt_NoClass", "edt_NoClass"),
    ebs_ClassId(0xA001, "edt_ScriptedFinder", "epi_Module"),
};

// The commands the finders received: "range <min> <max>", "roll <roll>".
std::vector<std::string>& commandLog() {
  // Shared by every finder copy so that commands sent to the run's own module object stay visible;
  // SetUp clears it for each test.
  static std::vector<std::string> log;
  return log;
}

// A square of side 10 whose left column lies at x.
egp_SpatialGraph squareAt(float xA) {
  return egp_testGraph({{0, xA, 0, 0}, {1, xA + 10, 0, 0}, {2, xA, 10, 0}, {3, xA + 10, 10, 0}});
}

// A face finder that reports, for an image of a given width, squares at
// the scripted x positions, one per out().
class ScriptedFinder : public epi_Module {
 public:
  // The script cursor starts at the first position.
  ScriptedFinder() : nextE(0) {}
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // Refuses any class other than ScriptedFinder, then copies the module part through the base
    // assignment.
    const ScriptedFinder& other = ebs_assignAs(*this, objectA, edt_classIdArrG[1], "finder");
    return epi_Module::operator=(static_cast<const epi_Module&>(other));
  }
  ScriptedFinder& operator=(const ScriptedFinder& otherA) {
    // Copies only the script, since pendingE and nextE are rebuilt by each inProcess().
    scriptE = otherA.scriptE;
    return *this;
  }
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  const ebs_ClassId& pid() const override { return edt_classIdArrG[1]; }
  void inProcess() const override {
    // Picks the script by image width. An unscripted width gets an empty list from operator[],
    // which also inserts that width into the map.
    pendingE = scriptE[outDCR().image(epi_MAIN_BYTE_IMAGE).width()];
    nextE = 0;
  }
  void outProcess() const override {
    // One square per out() until the script is used up; then ready(false) ends collect()'s loop.
    const bool more = nextE < pendingE.size();
    if (more) outDCR().set(epi_MAIN_SPATIAL_GRAPH, squareAt(pendingE[nextE++]));
    outDCR().ready(more);
  }
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override {
    // The argument is read as floats: two for "set range", one for "set roll".
    const float* values = static_cast<const float*>(argPtrA);
    if (commandA == "set range") {
      commandLog().push_back("range " + std::to_string(values[0]) + " " +
                             std::to_string(values[1]));
    } else if (commandA == "set roll") {
      commandLog().push_back("roll " + std::to_string(values[0]));
    } else {
      // Any other command goes to the base class.
      return epi_Module::execute(commandA, argPtrA);
    }
    return argPtrA;
  }
  bool executes(const ebs_String& commandA) const override {
    return commandA == "set range" || commandA == "set roll";
  }

  // Maps image width to the x positions of the squares to report.
  mutable std::map<int32, std::vector<float>> scriptE;

 private:
  mutable std::vector<float> pendingE;
  mutable size_t nextE;
};

ebs_Object* createScripted(uint32 classIdA) {
  // Only 0xA001 is built; any other id throws.
  if (classIdA == 0xA001) return new ScriptedFinder();
  throw ert_Error("no class %u", classIdA);
}

class DetectorTestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Initialises epi and registers the test table once for the whole suite.
    epi_init();
    ebs_registerLib(0x0A, edt_classIdArrG, 2, &createScripted);
  }
  void SetUp() override {
    commandLog().clear();
    // mkdtemp replaces the XXXXXX in place with a fresh directory name.
    char pattern[] = "/tmp/epi_detector_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    // Points the data path at the temporary directory, so that the bare picture names in the
    // ground truth resolve there.
    setenv("VORN_PATH", dirE.c_str(), 1);
    // Three pictures of widths 8, 10 and 12, five rows each.
    const esm_IOType types[] = {esm_IO_PPM, esm_IO_BMP, esm_IO_PPM};
    for (int32 i = 0; i < 3; ++i) {
      eim_RGBByteImage picture;
      // Sizes 8x5, 10x5 and 12x5, which select the script by width and total 150 pixels.
      picture.size(8 + 2 * i, 5);
      picture.write((dirE + "/" + name(i)).c_str(), types[i]);
    }
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
  }
  // The file extension matches the format used for each index in SetUp.
  static std::string name(int32 iA) { return "picture" + std::to_string(iA) + (iA == 1 ? ".bmp" : ".ppm"); }

  std::string dirE;
};

// An annotated image: key 0 the file name, key 9 (unless absent) one
// detection info per annotated square.
ebs_ObjectSet entry(const std::string& fileA, const std::vector<float>* squaresA) {
  ebs_ObjectSet set;
  set.set(0) = ebs_StringObj(ebs_String(fileA.c_str()));
  if (squaresA != nullptr) {
    ebs_ObjectList annotations;
    for (float x : *squaresA) {
      ebs_ObjectSet info;
      // The annotated square goes under key 2 of each info set.
      info.set(2) = squareAt(x);
      annotations.add() = info;
    }
    set.set(9) = annotations;
  }
  return set;
}

ebs_ObjectList listOf(const std::vector<ebs_ObjectSet>& entriesA) {
  ebs_ObjectList list;
  for (const ebs_ObjectSet& e : entriesA) list.add() = e;
  return list;
}

// The record of a reference.
std::string refRecord(const ebs_ObjectRef& refA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  refA.write(out);
  return ebs_bytesOf(out);
}

// The run's log lines and its error ("no error" when it passes).
struct Outcome {
  std::vector<std::string> lines;
  std::string error;
};

Outcome runOf(epi_DetectorTest& testA) {
  esm_OutMemStream log(esm_IO_ASCII);
  // Routes the test's log into memory for this run only; it is detached afterwards.
  testA.logStream(&log);
  Outcome outcome;
  // Holds the thrown error's text, or "no error" when the run returns.
  outcome.error = ebs_errorOf([&] { testA.run(); });
  testA.logStream(nullptr);
  std::string text = ebs_bytesOf(log);
  // Splits the log at each newline; every line run() logs ends with one.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    outcome.lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return outcome;
}

TEST_F(DetectorTestTest, CountsMatchesMissesAndFalsePositivesPerImage) {
  ScriptedFinder finder;
  // Image 0: two reports of annotation 0, annotation 100 missed. Image 1:
  // its annotation found and one report far from it. Image 2: nothing
  // annotated, nothing reported.
  finder.scriptE = {{8, {1, 2}}, {10, {0, 300}}};
  epi_DetectorTest test;
  test.moduleE = finder;
  test.minDistanceE = 20;
  test.maxDistanceE = 80;
  test.maxRollE = 15;
  const std::vector<float> two = {0, 100}, one = {0};
  test.groundTruthE =
      listOf({entry(name(0), &two), entry(name(1), &one), entry(name(2), nullptr)});
  test.graphSimThresholdE = 0.5f;
  test.maxFprE = 10000;
  test.maxFnrE = 0.5f;

  Outcome passed = runOf(test);
  EXPECT_EQ(passed.error, "no error");
  // 150 pixels, 3 objects, 1 miss, 1 false positive.
  ASSERT_EQ(passed.lines.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(passed.lines.begin(), passed.lines.begin() + 5),
              ElementsAre("images  = 3", "pixels  = 150", "objects = 3",
                          "FPR     = 6666.67 (FP/MPixel)", "FNR     = 0.333333"));
  EXPECT_THAT(passed.lines[5], StartsWith("Time    = "));
  EXPECT_THAT(commandLog(), ElementsAre("range 20.000000 80.000000", "roll 15.000000"));
  // Width 12 was inserted only into the run's own copy; a size of 2 shows that moduleE's object
  // was not changed.
  EXPECT_TRUE(dynamic_cast<const ScriptedFinder&>(*test.moduleE.ptr()).scriptE.size() == 2);

  // Exactly the computed rate, 1000000/150 as a float, which passes because the comparison is
  // strict.
  test.maxFprE = static_cast<float>(1000000.0 / 150);  // equal rates pass
  test.maxFnrE = 1.0f / 3;
  EXPECT_EQ(runOf(test).error, "no error");
  // 0.333333 exceeds 0.3, so the run fails on the FNR alone.
  test.maxFnrE = 0.3f;
  EXPECT_EQ(runOf(test).error,
            "ert_Error void epi_DetectorTest::run() const:\nFNR (0.333333) exceeds expected "
            "maximum (0.3)");
  test.maxFprE = 0;  // both exceeded: the FPR is reported
  Outcome failed = runOf(test);
  EXPECT_EQ(failed.error,
            "ert_Error void epi_DetectorTest::run() const:\nFPR (6666.67) exceeds expected "
            "maximum (0)");
  // A failing run still logs all six lines.
  EXPECT_EQ(failed.lines.size(), 6u);

  // An image without reports counts its annotations as misses.
  finder.scriptE.clear();
  // With an empty script, all 3 annotations are missed and nothing is a false positive, so a
  // maximum FPR of 0 passes.
  test.moduleE = finder;
  test.maxFprE = 0;
  test.maxFnrE = 1;
  Outcome silent = runOf(test);
  EXPECT_EQ(silent.error, "no error");
  EXPECT_EQ(silent.lines[4], "FNR     = 1");
}

TEST_F(DetectorTestTest, EmptyListsPassAndBadSetUpsFail) {
  epi_DetectorTest test;
  test.moduleE = ScriptedFinder();
  test.groundTruthE = ebs_ObjectList();
  // An empty list gives zero pixels and objects, so every rate is logged as 0.
  Outcome empty = runOf(test);
  EXPECT_EQ(empty.error, "no error");
  EXPECT_THAT(empty.lines, ElementsAre("images  = 0", "pixels  = 0", "objects = 0",
                                       "FPR     = 0 (FP/MPixel)", "FNR     = 0",
                                       "Time    = 0 (Seconds/MPixel)"));

  // A missing file name fails even after processed images.
  const std::vector<float> none;
  ebs_ObjectSet unnamed;
  unnamed.set(9) = ebs_ObjectList();
  // The unnamed entry comes after a valid image, so the failure happens mid-run.
  test.groundTruthE = listOf({entry(name(0), &none), unnamed});
  EXPECT_EQ(runOf(test).error,
            "ert_Error void epi_DetectorTest::run() const:\nimage file missing");
  // Names resolve inside the data directories only.
  test.groundTruthE = listOf({entry(dirE + "/" + name(0), nullptr)});
  EXPECT_THAT(runOf(test).error, HasSubstr("ebs_composeDataPath"));
  test.groundTruthE = listOf({entry("../" + name(0), nullptr)});
  EXPECT_THAT(runOf(test).error, HasSubstr("ebs_composeDataPath"));

  struct Case {
    bool module;
    const ebs_Object* moduleObject;
    bool groundTruth;
    const ebs_Object* groundTruthObject;
    const char* error;
  };
  const ScriptedFinder finder;
  const epi_CopyCnv copier;
  const ebs_IntObj number(3);
  const ebs_ObjectList list;
  // The cases follow the order of run()'s own checks, each set-up failing at exactly one of them.
  const Case cases[] = {
      {false, nullptr, true, &list, "no module defined"},
      {true, &number, true, &list, "unknown module defined"},
      {true, &finder, false, nullptr, "no ground truth defined"},
      {true, &finder, true, &number, "unknown ground truth format"},
  };
  for (const Case& c : cases) {
    epi_DetectorTest bad;
    if (c.module) bad.moduleE = *c.moduleObject;
    if (c.groundTruth) bad.groundTruthE = *c.groundTruthObject;
    EXPECT_EQ(runOf(bad).error,
              std::string("ert_Error void epi_DetectorTest::run() const:\n") + c.error);
  }
  epi_DetectorTest deaf;
  // epi_CopyCnv is a module that does not take "set range", so the run stops at the first command.
  deaf.moduleE = copier;
  deaf.groundTruthE = list;
  EXPECT_THAT(runOf(deaf).error, HasSubstr("no function matches command 'set range'"));
}

TEST_F(DetectorTestTest, RecordHoldsBothReferencesAndTheSixNumbers) {
  epi_DetectorTest test;
  epi_CopyCnv copier;
  copier.add("remove epi_USER1");
  test.moduleE = copier;
  test.minDistanceE = 20;
  test.maxDistanceE = 80.5f;
  test.maxRollE = 15;
  const std::vector<float> one = {0};
  test.groundTruthE = listOf({entry(name(0), &one)});
  test.graphSimThresholdE = 0.5f;
  test.maxFprE = 2;
  test.maxFnrE = 0.25f;
  const std::string module = refRecord(test.moduleE, esm_IO_ASCII);
  const std::string truth = refRecord(test.groundTruthE, esm_IO_ASCII);
  // The ASCII record shows two version lines, followed by the labels padded to align their values.
  EXPECT_EQ(ebs_recordOf(test, esm_IO_ASCII),
            "epi_DetectorTest 1.00\n1.00\nmodule =              " + module +
                "\nmin distance =        20\nmax distance =        80.5\n"
                "max roll =            15\nground truth =        " +
                truth +
                "\ngraph sim threshold = 0.5\nmax fpr =             2\n"
                "max fnr =             0.25\n");
  // The binary record has no labels: header, the int32 version 100, then the fields in write()
  // order.
  EXPECT_EQ(ebs_recordOf(test, esm_IO_BINARY),
            ebs_binaryHeader(0xB025) + ebs_rawBytes(int32{100}) +
                refRecord(test.moduleE, esm_IO_BINARY) + ebs_rawBytes(20.0f) +
                ebs_rawBytes(80.5f) + ebs_rawBytes(15.0f) +
                refRecord(test.groundTruthE, esm_IO_BINARY) + ebs_rawBytes(0.5f) +
                ebs_rawBytes(2.0f) + ebs_rawBytes(0.25f));
  ebs_ObjectPtr back = ebs_expectRoundTrip(test);
  const epi_DetectorTest& read = dynamic_cast<const epi_DetectorTest&>(*back);
  EXPECT_EQ(read.maxDistanceE, 80.5f);
  EXPECT_STREQ(read.moduleE.ptr()->pid().name(), "epi_CopyCnv");
  // A renamed label and a newer version must both make reading fail.
  ebs_expectEditsRefused(test, {{"max fnr", "max fmr", "max fnr ="},
                                {"\n1.00\n", "\n1.01\n", "newer than"}});

  epi_DetectorTest copy(test);
  // The copy owns a separate module object but writes an identical record.
  EXPECT_NE(copy.moduleE.ptr(), test.moduleE.ptr());
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_BINARY), ebs_recordOf(test, esm_IO_BINARY));
  // Assigning another class through the base reference throws with the typed-assignment message.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(copy) = copier; }),
            "ert_Error ebs_Object& epi_DetectorTest::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'epi_CopyCnv&' into 'epi_DetectorTest&'");
  ebs_ObjectPtr made;
  // Building by class id yields this class, confirming it is registered under 0xB025.
  made.adopt(epi_create(0xB025));
  EXPECT_STREQ(made->pid().name(), "epi_DetectorTest");
}

}  // namespace detector_test_test
