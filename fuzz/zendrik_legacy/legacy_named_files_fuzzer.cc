// Reads legacy files that name other files, from a temporary directory. The
// input is split at each line "%%" into up to six files of the data
// directory (f0.emd, f1.emd, f2.emd, sub/f3.emd, l4.lst, l5.lst; a missing
// part leaves its file absent); the directory also holds a link to f1.emd, a
// link out of the directory and a FIFO. f0.emd is read as a reference and
// l4.lst as a file list, then each object read is written, compared,
// copied and folded (collectivate), which loads what it names.
//
// Every failure must be an ert_Error: quoted names, file references and
// list files are followed only inside the directory, nesting and the loads
// of one read are bounded, and no file other than a regular one is opened.
//
// Seeds: fuzz/seeds/legacy_named_files_fuzzer/, typed by hand from the
// object-stream format.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace {

const char* const kFiles[] = {"f0.emd", "f1.emd", "f2.emd", "sub/f3.emd", "l4.lst", "l5.lst"};

// The data directory, made once: the files above are written into it for
// every input.
const std::string& dataDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/legacy_named_files_XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    std::string root(pattern);
    std::string data = root + "/data";
    std::string outside = root + "/outside.emd";
    FILE* out = fopen(outside.c_str(), "wb");
    if (out == nullptr) abort();
    fputs("ebs_IntObj 1", out);
    fclose(out);
    if (mkdir(data.c_str(), 0700) != 0 || mkdir((data + "/sub").c_str(), 0700) != 0 ||
        symlink(outside.c_str(), (data + "/out.emd").c_str()) != 0 ||
        symlink("f1.emd", (data + "/in.emd").c_str()) != 0 ||
        mkfifo((data + "/fifo.emd").c_str(), 0600) != 0) {
      abort();
    }
    return data;
  }();
  return dir;
}

// The parts of the input between lines "%%".
std::vector<std::string> parts(const uint8_t* dataA, size_t sizeA) {
  std::string all(reinterpret_cast<const char*>(dataA), sizeA);
  std::vector<std::string> result;
  size_t start = 0;
  for (;;) {
    size_t end = all.find("\n%%\n", start);
    if (end == std::string::npos) break;
    result.push_back(all.substr(start, end - start));
    start = end + 4;
  }
  result.push_back(all.substr(start));
  return result;
}

void writeFiles(const std::vector<std::string>& partsA) {
  for (size_t i = 0; i < sizeof(kFiles) / sizeof(kFiles[0]); ++i) {
    std::string path = dataDir() + "/" + kFiles[i];
    unlink(path.c_str());
    if (i >= partsA.size()) continue;
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) abort();
    fwrite(partsA[i].data(), 1, partsA[i].size(), out);
    fclose(out);
  }
}

void writeBoth(const ebs_Object& objectA) {
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    objectA.write(out);
  }
}

// Writes, compares, copies and folds the object; each step may load files.
void exercise(const ebs_ObjectPtr& objectA) {
  if (objectA.null()) return;
  fuzzGuarded([&] { writeBoth(*objectA); });
  fuzzGuarded([&] { (void)(*objectA == *objectA); });
  fuzzGuarded([&] {
    ebs_ObjectPtr copy = objectA->clone();
    (void)(*copy == *objectA);
    copy->copy(*objectA);
    copy->collectivate();
    writeBoth(*copy);
  });
  if (const ebs_ObjectFList* files = dynamic_cast<const ebs_ObjectFList*>(objectA.ptr())) {
    fuzzGuarded([&] {
      ebs_ObjectList objects;
      objects = *files;
      writeBoth(objects);
    });
    fuzzGuarded([&] { (void)files->count(ebs_classId("ebs_Object")); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  setenv("VORN_PATH", dataDir().c_str(), 1);
  writeFiles(parts(data, size));
  ebs_ObjectRef ref;
  fuzzGuarded([&] { ref.read((dataDir() + "/f0.emd").c_str()); });
  exercise(ref.objectPtr());
  ebs_ObjectPtr list;
  fuzzGuarded([&] { list.load("l4.lst"); });
  exercise(list);
  return 0;
}
