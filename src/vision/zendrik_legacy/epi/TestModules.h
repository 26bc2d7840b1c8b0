// Modules of a test library (library 5, "ap") for the pipeline's tests.
//
// eap_TestModule stores a confidence and whether it approves; each run puts
// the confidence into epi_CONFIDENCE, its module id into epi_USER1, sets the
// ready bit as configured and appends its id to a run log. It can be told to
// fail, and to handle one command. eap_SourceModule and eap_SinkModule only
// report their data flow types. Its stream form: the base block, then
// "confidence = " and "approve = " lines (binary: float, bool).
#ifndef VISION_ZENDRIK_LEGACY_EPI_TEST_MODULES_H_
#define VISION_ZENDRIK_LEGACY_EPI_TEST_MODULES_H_

#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/Module.h"

inline ebs_ClassId eap_classIdArrG[] = {
    ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
    ebs_ClassId(0x5001, "eap_TestModule", "epi_Module"),
    ebs_ClassId(0x5002, "eap_SourceModule", "epi_Module"),
    ebs_ClassId(0x5003, "eap_SinkModule", "epi_Module"),
};

// Module ids in the order the test modules ran, and the commands executed.
inline std::vector<int>& eap_runLog() {
  static std::vector<int> log;
  return log;
}

class eap_TestModule : public epi_Module {
 public:
  eap_TestModule() : confidenceE(0), approveE(false) {}
  eap_TestModule(int32 idA, float confidenceA, bool approveA)
      : confidenceE(confidenceA), approveE(approveA) {
    moduleId(idA);
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const eap_TestModule* other = ebs_objectAs<eap_TestModule>(objectA, eap_classIdArrG[1]);
    if (other == nullptr) {
      ebs_refuseConversion("ebs_Object& eap_TestModule::operator=( const ebs_Object& objectA )",
                           objectA.pid(), pid());
    }
    confidenceE = other->confidenceE;
    approveE = other->approveE;
    failE = other->failE;
    commandE = other->commandE;
    return epi_Module::operator=(static_cast<const epi_Module&>(*other));
  }
  epi_Module& operator=(const epi_Module& moduleA) override {
    operator=(static_cast<const ebs_Object&>(moduleA));
    return *this;
  }
  const ebs_ClassId& pid() const override { return eap_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    epi_Module::write(outA);
    if (outA.ascii()) outA.write("confidence = ");
    outA.write(confidenceE);
    if (outA.ascii()) outA.write("\napprove = ");
    outA.write(approveE);
    if (outA.ascii()) outA.write('\n');
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    epi_Module::read(inA);
    if (inA.ascii()) inA.check("confidence =");
    inA.read(confidenceE);
    if (inA.ascii()) inA.check("approve =");
    inA.read(approveE);
    return inA;
  }
  void inProcess() const override {
    if (!failE.empty()) throw ert_Error("%s", failE.c_str());
    eap_runLog().push_back(moduleId());
    outDCR().set(epi_CONFIDENCE, ebs_FloatObj(confidenceE));
    outDCR().set(epi_USER1, ebs_IntObj(moduleId()));
    outDCR().ready(approveE);
  }
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override {
    if (!executes(commandA)) return epi_Module::execute(commandA, argPtrA);
    eap_runLog().push_back(1000 + moduleId());
    return argPtrA;
  }
  bool executes(const ebs_String& commandA) const override {
    return !commandE.empty() && commandE == commandA.cStr();
  }

  void fail(const std::string& messageA) { failE = messageA; }
  void command(const std::string& commandA) { commandE = commandA; }

 private:
  float confidenceE;
  bool approveE;
  std::string failE;
  std::string commandE;
};

class eap_SourceModule : public epi_Module {
 public:
  const ebs_ClassId& pid() const override { return eap_classIdArrG[2]; }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_SOURCE; }
  epi_Module& operator=(const epi_Module& moduleA) override {
    return epi_Module::operator=(moduleA);
  }
};

class eap_SinkModule : public epi_Module {
 public:
  const ebs_ClassId& pid() const override { return eap_classIdArrG[3]; }
  epi_DataFlowType dataFlowType() const override { return epi_DATA_SINK; }
  epi_Module& operator=(const epi_Module& moduleA) override {
    return epi_Module::operator=(moduleA);
  }
};

inline ebs_Object* eap_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x5001:
      return new eap_TestModule();
    case 0x5002:
      return new eap_SourceModule();
    case 0x5003:
      return new eap_SinkModule();
  }
  throw ert_Error("ebs_Object* eap_create( uint32 classIdA ): no class %u", classIdA);
}

// The pipeline's classes and the test library, registered once.
inline void eap_init() {
  static bool done = [] {
    epi_init();
    ebs_registerLib(5, eap_classIdArrG, 4, &eap_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_EPI_TEST_MODULES_H_
