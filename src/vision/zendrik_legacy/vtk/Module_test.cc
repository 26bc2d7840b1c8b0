// Module handles: loading module files and buffers, running a module over a
// carrier handle, copies, plug-ins and the errors on the way.
#include "vision/zendrik_legacy/vtk/Module.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/epi/TestModules.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"

namespace module_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Serializes the object into an in-memory stream of the given encoding and returns its bytes, so
// that the tests can write them to a file or read them back from a buffer.
std::string recordOf(const ebs_Object& objectA, esm_IOType ioTypeA) {
  esm_OutMemStream out(ioTypeA);
  objectA.write(out);
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

// A directory on VORN_PATH holding module files of the test library.
class ToolkitModuleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eap_init(); }
  // Each test gets a fresh temporary directory and makes it the only VORN_PATH entry, so bare file
  // names given to read() resolve there.
  void SetUp() override {
    char pattern[] = "/tmp/vtk_module_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dirE = pattern;
    setenv("VORN_PATH", dirE.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_PATH");
    // Removes the directory and all files put() wrote into it; a failed removal fails the test.
    ASSERT_EQ(system(("rm -rf " + dirE).c_str()), 0);
  }
  // Writes the content in binary mode, so a binary record reaches disk byte for byte.
  void put(const char* nameA, const std::string& contentA) const {
    std::ofstream(dirE + "/" + nameA, std::ios::binary) << contentA;
  }
  // Builds the module record used by most tests; the confidence and approval given here are what a
  // carrier reports after passing through the loaded module.
  static std::string moduleRecord(float confidenceA, bool approveA, esm_IOType ioTypeA) {
    eap_TestModule module(7, confidenceA, approveA);
    module.processApprovedOnly(false);
    return recordOf(module, ioTypeA);
  }

  std::string dirE;
};

// approve.emd is found only through VORN_PATH, as the test passes no directory.
TEST_F(ToolkitModuleTest, AModuleFileOnTheSearchPathRunsOverACarrier) {
  put("approve.emd", moduleRecord(0.75f, true, esm_IO_ASCII));
  vtk_GeneralModule handle;
  handle.read("approve.emd");
  EXPECT_EQ(handle.module().pid().name(), std::string("eap_TestModule"));

  // The carrier goes in and the same carrier comes out again, so its approval and confidence come
  // from the module.
  vtk_DCR dcr;
  (dcr >> handle) >> dcr;
  EXPECT_TRUE(dcr.approved());
  EXPECT_EQ(dcr.confidence(), 0.75f);
  // A second out without a new in hands on a carrier that is not approved.
  handle >> dcr;
  EXPECT_FALSE(dcr.approved());

  // module() is the object held, not a copy.
  const vtk_GeneralModule& constHandle = handle;
  EXPECT_EQ(&handle.module(), &constHandle.module());
  EXPECT_TRUE(dynamic_cast<eap_TestModule*>(&handle.module()) != nullptr);
}

TEST_F(ToolkitModuleTest, BuffersInBothEncodings) {
  // The same handle code must accept both encodings from a buffer.
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    std::string record = moduleRecord(0.25f, false, type);
    vtk_GeneralModule handle;
    handle.read(record.data(), static_cast<uint32>(record.size()));
    vtk_DCR dcr;
    // The carrier starts out approved, so a false result shows that the module's verdict replaced
    // it.
    dcr.approved(true);
    (dcr >> handle) >> dcr;
    EXPECT_FALSE(dcr.approved());
    EXPECT_EQ(dcr.confidence(), 0.25f);
  }
}

TEST_F(ToolkitModuleTest, WhatIsNotAModuleIsRefusedAndLeavesNoModule) {
  put("graph.emd", recordOf(egp_SpatialGraph(), esm_IO_ASCII));
  put("approve.emd", moduleRecord(0.5f, true, esm_IO_ASCII));
  vtk_GeneralModule handle;
  handle.read("approve.emd");
  // Reading a file whose object is not a module fails. It also drops the module loaded before, as
  // the next check shows.
  EXPECT_EQ(vtk_errorOf([&] { handle.read("graph.emd"); }),
            "vtk_Error vtk_GeneralModule::read( fileA ): invalid object 'egp_SpatialGraph' in "
            "file graph.emd");
  EXPECT_EQ(vtk_errorOf([&] { handle.module(); }),
            "vtk_Error epi_Module& vtk_GeneralModule::module(): module is not loaded");

  // The buffer path refuses a non-module object with its own signature text.
  std::string number = recordOf(ebs_IntObj(3), esm_IO_BINARY);
  EXPECT_EQ(vtk_errorOf([&] { handle.read(number.data(), static_cast<uint32>(number.size())); }),
            "vtk_Error void vtk_GeneralModule::read( void* bufferPtrA, uint32 bufferSizeA ): "
            "invalid object 'ebs_IntObj' in memory buffer");
}

TEST_F(ToolkitModuleTest, ReadFailuresCarryTheNameAndTheStreamsMessage) {
  vtk_GeneralModule handle;
  // A missing file gives the wrapper text, the file name and then the stream's own message, which
  // begins with "esm_".
  std::string missing = vtk_errorOf([&] { handle.read("missing.emd"); });
  EXPECT_THAT(missing, StartsWith("vtk_Error Error in function vtk_GeneralModule::read( fileA "
                                  ")\nReading file missing.emd\nesm_"));
  // A record whose header can be read but whose body is missing fails while reading the file, not
  // at the class check.
  put("broken.emd", "eap_TestModule\nepi_Module version = 9.00\n");
  EXPECT_THAT(vtk_errorOf([&] { handle.read("broken.emd"); }),
              StartsWith("vtk_Error Error in function vtk_GeneralModule::read( fileA )\nReading "
                         "file broken.emd\n"));
  // Bytes that form no record at all, and a null buffer pointer, both come out as memory buffer
  // read failures.
  const char junk[] = "\x01\x02garbage";
  EXPECT_THAT(vtk_errorOf([&] { handle.read(junk, sizeof(junk)); }),
              StartsWith("vtk_Error Error in void vtk_GeneralModule::read( void* bufferPtrA, "
                         "uint32 bufferSizeA ):\nReading memory buffer\n"));
  EXPECT_THAT(vtk_errorOf([&] { handle.read(nullptr, 4); }),
              HasSubstr("Reading memory buffer\n"));

  vtk_DCR dcr;
  // Running a carrier through a handle without a module fails in the const module() accessor, both
  // on the way in and on the way out.
  EXPECT_EQ(vtk_errorOf([&] { dcr >> handle; }),
            "vtk_Error const epi_Module& vtk_GeneralModule::module() const: module is not loaded");
  EXPECT_EQ(vtk_errorOf([&] { handle >> dcr; }),
            "vtk_Error const epi_Module& vtk_GeneralModule::module() const: module is not loaded");
}

TEST_F(ToolkitModuleTest, ModuleErrorsAreWrappedAndColourErrorsExplained) {
  put("approve.emd", moduleRecord(0.5f, true, esm_IO_ASCII));
  vtk_GeneralModule handle;
  handle.read("approve.emd");
  eap_TestModule& module = dynamic_cast<eap_TestModule&>(handle.module());
  vtk_DCR dcr;

  // fail() makes the module raise its own error on the next in. The handle prefixes its signature
  // and keeps the module's full message chain.
  module.fail("abc");
  EXPECT_EQ(vtk_errorOf([&] { dcr >> handle; }),
            "vtk_Error void vtk_GeneralModule::in( const vtk_DCR& dcrA ) const:\nert_Error const "
            "epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In module "
            "'eap_TestModule':\n-> ert_Error abc");

  // When the module's message mentions the need for a colour image, the handle puts an explanation
  // of how to supply one before the original error.
  module.fail("Color image required here");
  EXPECT_EQ(vtk_errorOf([&] { dcr >> handle; }),
            "vtk_Error void vtk_GeneralModule::in( const vtk_DCR& dcrA ) const:\nThis module "
            "requires a color image.\nUse function vtk_DCR::readImage or vtk_DCR::putImage with "
            "type vtk_RGB_BYTE.\nIf your original image is monochrome, pass same values as "
            "RGB.\n\nOriginal Error: ert_Error const epi_Module& epi_Module::in( const "
            "epi_CommonDCR& commonDCRA ) const: In module 'eap_TestModule':\n-> ert_Error Color "
            "image required here");
  // A failed in leaves the carrier unapproved.
  EXPECT_FALSE(dcr.approved());
}

TEST_F(ToolkitModuleTest, CopiesRunAClone) {
  put("first.emd", moduleRecord(0.25f, true, esm_IO_ASCII));
  put("second.emd", moduleRecord(0.75f, true, esm_IO_BINARY));
  vtk_GeneralModule original;
  original.read("first.emd");
  // The copy holds its own module object, so reading another file into the copy leaves the
  // original untouched.
  vtk_GeneralModule copy(original);
  EXPECT_NE(&copy.module(), &original.module());
  copy.read("second.emd");
  vtk_DCR dcr;
  (dcr >> original) >> dcr;
  EXPECT_EQ(dcr.confidence(), 0.25f);
  (dcr >> copy) >> dcr;
  EXPECT_EQ(dcr.confidence(), 0.75f);
  // Assignment clones again; assigning from an empty handle leaves the target without a module.
  copy = original;
  (dcr >> copy) >> dcr;
  EXPECT_EQ(dcr.confidence(), 0.25f);
  vtk_GeneralModule empty;
  copy = empty;
  EXPECT_THROW(copy.module(), vtk_Error);
}

TEST_F(ToolkitModuleTest, PluginsAndCommands) {
  put("first.emd", moduleRecord(0.25f, true, esm_IO_ASCII));
  vtk_GeneralModule handle;
  handle.read("first.emd");
  eap_TestModule plugin(3, 0.5f, true);
  plugin.processApprovedOnly(false);
  // A plug-in module replaces the loaded one for module() and for running carriers: 0.5 is the
  // plug-in's confidence, not the file's 0.25.
  handle.setPlugin(&plugin);
  EXPECT_EQ(&handle.module(), &plugin);
  vtk_DCR dcr;
  (dcr >> handle) >> dcr;
  EXPECT_EQ(dcr.confidence(), 0.5f);
  ebs_IntObj notAModule(1);
  // An object that is not a module is refused and the plug-in stays in force.
  EXPECT_EQ(vtk_errorOf([&] { handle.setPlugin(&notAModule); }),
            "vtk_Error Error in void vtk_GeneralModule::setPlugin( ebs_Object* pluginPtrA ):\n"
            "Object 'ebs_IntObj' is not a valid plugin for this module.\n");
  EXPECT_EQ(&handle.module(), &plugin);
  // Null goes back to the module read from the file, whose confidence is 0.25.
  handle.setPlugin(nullptr);
  (dcr >> handle) >> dcr;
  EXPECT_EQ(dcr.confidence(), 0.25f);

  // Registers "go" on the loaded module; canExecute and execute reach the module's command table.
  dynamic_cast<eap_TestModule&>(handle.module()).command("go");
  EXPECT_TRUE(handle.canExecute("go"));
  EXPECT_FALSE(handle.canExecute("stop"));
  int argument = 4;
  // execute returns what the command returns, here the argument pointer it was given; an unknown
  // command's module error is wrapped with the base class signature.
  EXPECT_EQ(handle.execute("go", &argument), &argument);
  EXPECT_EQ(vtk_errorOf([&] { handle.execute("stop", nullptr); }),
            "vtk_Error void* vtk_Module::execute( const char* nameA, const void* argPtrA ):\n"
            "ert_Error virtual void* epi_Module::execute( const ebs_String& commandA, void* ): "
            "no function matches command 'stop'");
}

TEST(ToolkitModuleBaseTest, TheAbstractHandleRunsNothing) {
  // Bare supplies only module(), so in and out fall through to vtk_Module's defaults, which always
  // throw.
  struct Bare : vtk_Module {
    epi_Module& module() override { return moduleE; }
    const epi_Module& module() const override { return moduleE; }
    eap_TestModule moduleE;
  } bare;
  vtk_DCR dcr;
  EXPECT_EQ(vtk_errorOf([&] { dcr >> bare; }),
            "vtk_Error void vtk_Module::in( const vtk_DCR& dcrA ) const: function is not "
            "available");
  EXPECT_EQ(vtk_errorOf([&] { bare >> dcr; }),
            "vtk_Error vtk_DCR vtk_Module::out() const: function is not available");
}

}  // namespace
}  // namespace module_test
