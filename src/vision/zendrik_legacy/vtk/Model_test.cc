// The person model handle: its three states, keys, templates in and out of
// caller blocks, and its file and memory forms.
#include "vision/zendrik_legacy/vtk/Model.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/vtk/ClusterTestObjects.h"
#include "vision/zendrik_legacy/vtk/ErrorTestUtil.h"
#include "vision/zendrik_legacy/vtk/Job.h"
#include "vision/zendrik_legacy/vtk/JobBuffer.h"
#include "vision/zendrik_legacy/vtk/ModelManager.h"

namespace vtk_model_test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// An allocator that always returns null; once installed in vtk_blockAllocatorG, every block the
// toolkit allocates fails.
void* refuseAllocation(vtk_int64) { return nullptr; }

// A manager read from its record, and a model it filled with templates of
// the values under "a", "b", ...
class ToolkitModelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eau_init(); }
  // Each test gets a manager read from a binary record and a unique, empty temporary file.
  void SetUp() override {
    const std::string record = eau_managerRecord(esm_IO_BINARY);
    managerE.read(record.data(), static_cast<unsigned int>(record.size()));
    char name[] = "/tmp/vtk_model_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    fileE = name;
  }
  void TearDown() override {
    remove(fileE.c_str());
    // The default allocator is restored so that a test which installed refuseAllocation does not
    // affect later tests.
    vtk_blockAllocatorG = &vtk_malloc;
  }
  vtk_Model modelOf(const std::vector<uint32>& valuesA) {
    vtk_Model model;
    for (size_t i = 0; i < valuesA.size(); ++i) {
      templatesE.push_back(eai_template(8, valuesA[i]));
      // Keys run "a", "b", "c" … by position, so templatesE[i] is the template stored under key
      // 'a' + i.
      const std::string key(1, static_cast<char>('a' + i));
      EXPECT_TRUE(managerE.accept(key.c_str(), templatesE.back().data(), model));
    }
    return model;
  }
  std::string fileText() const {
    std::stringstream text;
    // The whole file is read as text, for checks on how it begins.
    text << std::ifstream(fileE).rdbuf();
    return text.str();
  }

  vtk_ModelManager managerE;
  std::vector<std::vector<uint32>> templatesE;
  std::string fileE;
};

TEST_F(ToolkitModelTest, AnEmptyHandleAnswersOrRefuses) {
  vtk_Model empty;
  EXPECT_EQ(empty.size(), 0);
  EXPECT_FALSE(empty.contains("a"));
  EXPECT_EQ(empty.index("a"), -1);
  // Removing from an empty handle is a silent no-op, while key and replaceTemplate raise "model is
  // empty".
  empty.remove("a");
  EXPECT_EQ(vtk_errorOf([&] { empty.key(0); }),
            "vtk_Error const char* vtk_Model::key( int indexA ) const:\nmodel is empty\n");
  const std::vector<uint32> words = eai_template(8, 5);
  EXPECT_EQ(vtk_errorOf([&] { empty.replaceTemplate("a", words.data()); }),
            "vtk_Error int vtk_Model::replaceTemplate( const char* keyA, const void* newTemplateA "
            "):\nmodel is empty\n");
  unsigned int block[8];
  // getTemplate on an empty handle reports the missing key rather than the empty model.
  EXPECT_EQ(vtk_errorOf([&] { empty.getTemplate("a", block, sizeof(block)); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* bufferPtrA, int "
            "bufferSizeA ) const:\nkey (a) not in model\n");
  EXPECT_THAT(vtk_errorOf([&] { empty.getTemplate("a", static_cast<unsigned int**>(nullptr)); }),
              HasSubstr("key (a) not in model\n"));

  // The empty reference, in binary: its class header and the held flag.
  const std::string expected = std::string("\0\3", 2) + ebs_rawBytes<uint32>(0x17) + '\0';
  // A null pointer-to-pointer returns the byte count without writing anything.
  EXPECT_EQ(empty.write(static_cast<unsigned char**>(nullptr)), static_cast<int>(expected.size()));
  empty.write(fileE.c_str());
  // rfind with position 0 checks that the text starts with the null-reference header.
  EXPECT_EQ(fileText().rfind("ebs_ObjectRef to NULL", 0), 0u) << fileText();
}

TEST_F(ToolkitModelTest, KeysAndTemplatesOfAModel) {
  vtk_Model model = modelOf({10, 20, 30});
  ASSERT_EQ(model.size(), 3);
  std::vector<std::string> keys;
  for (int i = 0; i < model.size(); ++i) keys.push_back(model.key(i));
  // The key order is left open, but key(i) and index() must agree, which the next check tests for
  // index 1.
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("a", "b", "c"));
  EXPECT_EQ(model.index(keys[1].c_str()), 1);
  EXPECT_TRUE(model.contains("b"));
  // The message gives the valid range [0, size - 1]: for 3 templates, [0, 2].
  EXPECT_EQ(vtk_errorOf([&] { model.key(model.size()); }),
            "vtk_Error const char* vtk_Model::key( int indexA ) const:\nindexA (3) is out of range "
            "[0, 2]");
  EXPECT_THAT(vtk_errorOf([&] { model.key(-1); }), HasSubstr("indexA (-1) is out of range"));

  // Exactly 4 n bytes suffice; one byte less does not.
  const std::vector<uint32>& b = templatesE[1];
  // The block is one word longer and filled with a marker, so a write past 4 n bytes would show in
  // the last word.
  std::vector<uint32> block(b.size() + 1, 0xABABABABu);
  const int bytes = static_cast<int>(4 * b.size());
  EXPECT_EQ(model.getTemplate("b", block.data(), bytes), bytes);
  EXPECT_EQ(std::vector<uint32>(block.begin(), block.end() - 1), b);
  EXPECT_EQ(block.back(), 0xABABABABu);
  // 8 words need 32 bytes, so 31 bytes are refused, and the message states the bytes required.
  EXPECT_EQ(vtk_errorOf([&] { model.getTemplate("b", block.data(), bytes - 1); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, void* bufferPtrA, int "
            "bufferSizeA ) const:\nBuffer size is too small - 32 bytes required.");
  // Unlike an empty handle, a filled model reports an unknown key as the model's internal
  // ert_Error.
  EXPECT_THAT(vtk_errorOf([&] { model.getTemplate("zz", block.data(), bytes); }),
              StartsWith("vtk_Error int vtk_Model::getTemplate( const char* keyA, void* "
                         "bufferPtrA, int bufferSizeA ) const:\nert_Error"));
  EXPECT_EQ(model.getTemplate("b", static_cast<unsigned int**>(nullptr)), bytes);
  unsigned int* allocated = nullptr;
  // This form allocates the copy, which the caller frees with vtk_free.
  EXPECT_EQ(model.getTemplate("c", &allocated), bytes);
  EXPECT_EQ(std::vector<uint32>(allocated, allocated + b.size()), templatesE[2]);
  vtk_free(allocated);

  // A template replaced under its key; a key the model lacks is refused.
  const std::vector<uint32> replacement = eai_template(12, 77);
  model.replaceTemplate("a", replacement.data());
  // The replacement has 12 words, so the template under "a" now takes 48 bytes.
  EXPECT_EQ(model.getTemplate("a", static_cast<unsigned int**>(nullptr)), 48);
  EXPECT_EQ(vtk_errorOf([&] { model.replaceTemplate("zz", replacement.data()); }),
            "vtk_Error int vtk_Model::replaceTemplate( const char* keyA, const void* newTemplateA "
            "):\nkeyA (zz) not found in model\n");
  EXPECT_THAT(vtk_errorOf([&] { model.replaceTemplate("a", nullptr); }),
              HasSubstr("newTemplateA is NULL\n"));
  std::vector<uint32> corrupt = eai_template(8, 5);
  // Changing one word makes the model refuse the block, and the next check shows the template
  // under "a" was left at 48 bytes.
  corrupt[4] = 1;
  EXPECT_THAT(vtk_errorOf([&] { model.replaceTemplate("a", corrupt.data()); }),
              StartsWith("vtk_Error int vtk_Model::replaceTemplate( const char* keyA, const void* "
                         "newTemplateA ):\nert_Error"));
  EXPECT_EQ(model.getTemplate("a", static_cast<unsigned int**>(nullptr)), 48);

  model.remove("b");
  EXPECT_EQ(model.size(), 2);
  EXPECT_FALSE(model.contains("b"));
  // After removeAll the handle writes as a null reference, so it no longer holds a model at all.
  model.removeAll();
  EXPECT_EQ(model.size(), 0);
  model.write(fileE.c_str());
  EXPECT_EQ(fileText().rfind("ebs_ObjectRef to NULL", 0), 0u);
}

TEST_F(ToolkitModelTest, AFailedAllocationCopiesNothing) {
  vtk_Model model = modelOf({10});
  vtk_blockAllocatorG = &refuseAllocation;
  unsigned int* templateBlock = nullptr;
  // The message gives the size asked for: 32 bytes for one 8-word template.
  EXPECT_EQ(vtk_errorOf([&] { model.getTemplate("a", &templateBlock); }),
            "vtk_Error int vtk_Model::getTemplate( const char* keyA, unsigned int** bufferPtrPtrA "
            ") const:\nvtk_malloc failed to allocate 32 bytes\n");
  unsigned char* modelBlock = nullptr;
  EXPECT_THAT(vtk_errorOf([&] { model.write(&modelBlock); }),
              StartsWith("vtk_Error int vtk_Model::write( unsigned char** bufferPtrPtrA ) const:\n"
                         "vtk_malloc failed to allocate"));
  const eau_SumJob job(1, 2);
  unsigned char* jobBlock = nullptr;
  EXPECT_THAT(vtk_errorOf([&] { vtk_Job(&job).write(&jobBlock); }),
              StartsWith("vtk_Error int vtk_Job::write( unsigned char** bufferPtrPtrA ) const:\n"
                         "vtk_malloc failed to allocate"));
  // No failed call stored a pointer in its out-parameter.
  EXPECT_EQ(templateBlock, nullptr);
  EXPECT_EQ(modelBlock, nullptr);
  EXPECT_EQ(jobBlock, nullptr);
}

TEST_F(ToolkitModelTest, ModelsGoToFilesAndBlocksAndComeBack) {
  const vtk_Model model = modelOf({10, 20});
  unsigned char* allocated = nullptr;
  const int size = model.write(&allocated);
  std::vector<unsigned char> block(static_cast<size_t>(size));
  EXPECT_EQ(model.write(block.data(), size), size);
  // The allocated form and the caller's block hold identical bytes.
  EXPECT_EQ(std::vector<unsigned char>(allocated, allocated + size), block);
  vtk_free(allocated);
  // One byte short makes the stream raise esm_BoundsError.
  EXPECT_THAT(vtk_errorOf([&] { model.write(block.data(), size - 1); }),
              StartsWith("vtk_Error int vtk_Model::write( unsigned char* bufferPtrA, int "
                         "bufferSizeA ) const:\nesm_BoundsError"));

  vtk_Model fromBlock;
  fromBlock.read(block.data(), size);
  model.write(fileE.c_str());
  // The file form is text that begins with the reference header and the model class.
  EXPECT_EQ(fileText().rfind("ebs_ObjectRef to vmm_WgtModel", 0), 0u);
  vtk_Model fromFile;
  fromFile.read(fileE.c_str());
  for (const vtk_Model* back : {&fromBlock, &fromFile}) {
    ASSERT_EQ(back->size(), 2);
    EXPECT_EQ(back->getTemplate("b", static_cast<unsigned int**>(nullptr)), 32);
  }
  // Copies clone the model.
  vtk_Model copy(fromFile);
  // The copy is a clone, so removing from it leaves the source with 2 templates.
  copy.remove("a");
  EXPECT_EQ(fromFile.size(), 2);

  // A failed read keeps the model held before.
  EXPECT_THAT(vtk_errorOf([&] { fromFile.read(block.data(), size / 2); }),
              StartsWith("vtk_Error void vtk_Model::read( const void* bufferPtrA, int bufferSizeA "
                         "):\n"));
  EXPECT_EQ(fromFile.size(), 2);
  const std::string empty = "ebs_ObjectRef to NULL\n";
  // A null record reads without error but is refused as an invalid object, and the handle ends up
  // empty.
  EXPECT_EQ(vtk_errorOf([&] { fromFile.read(empty.data(), static_cast<int>(empty.size())); }),
            "vtk_Error void vtk_Model::read( const void* bufferPtrA, int bufferSizeA ):\nInvalid "
            "object\n");
  EXPECT_EQ(fromFile.size(), 0);
}

TEST_F(ToolkitModelTest, AManagerFileReadIntoAModelStaysButIsNoModel) {
  std::ofstream(fileE) << eau_managerRecord(esm_IO_ASCII);
  vtk_Model model;
  // The message names the class that was read and the file it came from.
  EXPECT_EQ(vtk_errorOf([&] { model.read(fileE.c_str()); }),
            "vtk_Error void vtk_Model::read( const char* fileA ):\nInvalid object "
            "(vmm_WgtModelManager) in file '" +
                fileE + "'\n");
  // Every query on the held non-model raises "invalid model" with that class name.
  EXPECT_EQ(vtk_errorOf([&] { model.size(); }),
            "vtk_Error int vtk_Model::size() const:\ninvalid model (vmm_WgtModelManager)\n");
  EXPECT_EQ(vtk_errorOf([&] { model.key(0); }),
            "vtk_Error const char* vtk_Model::key( int indexA ) const:\ninvalid model "
            "(vmm_WgtModelManager)");
  EXPECT_THAT(vtk_errorOf([&] { model.contains("a"); }),
              HasSubstr("invalid model (vmm_WgtModelManager)"));
  EXPECT_THAT(vtk_errorOf([&] { model.remove("a"); }), HasSubstr("invalid model"));
  EXPECT_THAT(vtk_errorOf([&] { model.getTemplate("a", static_cast<unsigned int**>(nullptr)); }),
              HasSubstr("invalid model (vmm_WgtModelManager)"));
  // The object read is still there to be written.
  EXPECT_GT(model.write(static_cast<unsigned char**>(nullptr)), 20);
  remove(fileE.c_str());
  // Once the file is gone, the read fails in the stream with esm_NotFoundError.
  EXPECT_THAT(
      vtk_errorOf([&] { model.read(fileE.c_str()); }),
      StartsWith("vtk_Error void vtk_Model::read( const char* fileA ):\nesm_NotFoundError"));
}

}  // namespace
}  // namespace vtk_model_test
