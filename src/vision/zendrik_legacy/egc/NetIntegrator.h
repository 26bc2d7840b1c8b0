// The records that join the Gabor cues to the neural networks.
//
// - egc_NetIntegrator (class id 0x1601D): an integrator that scores the node
//   similarities of a graph match with a network (the network's activity
//   for the similarity array). Integrators compare equal whatever their
//   networks. Record: the class header, the version 1.00 (number only) and
//   "net ref = " with the network as an ebs_ObjectRef; binary the version
//   and the reference. A reference to anything but a network is refused.
// - egc_TrainDataParam (0x1601E): the description of training data: image
//   size, the alignment types of the ground truth and of the placed graphs,
//   the warp type, a scale factor and the Gabor parameters. Record: the
//   version 1.00 (number only), then "image width =  ", "image height = ",
//   "gt alt type =  ", "pg alt type =  ", "pg rbf type =  " (the types by
//   name), "scale factor = " and "gabor param =  " (the parameters' record);
//   binary the two int32, the three types as int32, the float and the
//   parameters' record.
// - egc_NetGraphTrainParam (0x1601F): the graph training parameters of a
//   network-scored graph: the data description, the activity scheme, the
//   training and learn parameters and the untrained node network. Record:
//   the version 1.00 (number only), then "train data param = ",
//   "activity scheme =  ", "train param =      ", "learn param =      " and
//   "raw node net =     ", each a complete object record.
#ifndef VISION_ZENDRIK_LEGACY_EGC_NET_INTEGRATOR_H_
#define VISION_ZENDRIK_LEGACY_EGC_NET_INTEGRATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/enn/ActivityScheme.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/MlpNet.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"

class egc_NetIntegrator : public evc_Integrator {
 public:
  egc_NetIntegrator() {}
  // Clones the other's network.
  egc_NetIntegrator(const egc_NetIntegrator& integratorA);
  explicit egc_NetIntegrator(const ebs_Object& objectA);
  ~egc_NetIntegrator() override {}

  // An egc_NetIntegrator is copied; an enn_Net (or derived) becomes the
  // scoring network (a clone); another class raises ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Integrator& operator=(const evc_Integrator& integratorA) override;
  // Same class; the networks are not compared.
  using ebs_Object::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A reference to an object that is not an enn_Net raises ert_Error and
  // keeps the network held before.
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the network.
  void free() override { netRefE.free(); }

  // The network's activity for the similarity array; without a network
  // ert_Error.
  float sim(const ebs_FloatArr& simArrA) const override;

  virtual egc_NetIntegrator& operator=(const egc_NetIntegrator& integratorA);

  const ebs_ObjectRef& netRef() const { return netRefE; }

 private:
  ebs_ObjectRef netRefE;
};

class egc_TrainDataParam : public ebs_Object {
 public:
  egc_TrainDataParam() {}
  egc_TrainDataParam(const egc_TrainDataParam& paramA);
  explicit egc_TrainDataParam(const ebs_Object& objectA);
  ~egc_TrainDataParam() override {}

  // Accepts egc_TrainDataParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Every field equal (the scale factors exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Type numbers or names that name no type raise ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual egc_TrainDataParam& operator=(const egc_TrainDataParam& paramA);

  int32 imageWidth() const { return imageWidthE; }
  int32 imageHeight() const { return imageHeightE; }
  void imageSize(int32 widthA, int32 heightA) {
    imageWidthE = widthA;
    imageHeightE = heightA;
  }
  ets_AltType gtAltType() const { return gtAltTypeE; }
  void gtAltType(ets_AltType typeA) { gtAltTypeE = typeA; }
  ets_AltType pgAltType() const { return pgAltTypeE; }
  void pgAltType(ets_AltType typeA) { pgAltTypeE = typeA; }
  ege_RBFType pgRbfType() const { return pgRbfTypeE; }
  void pgRbfType(ege_RBFType typeA) { pgRbfTypeE = typeA; }
  float scaleFactor() const { return scaleFactorE; }
  void scaleFactor(float factorA) { scaleFactorE = factorA; }
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  egc_GaborParam& gaborParam() { return gaborParamE; }

 private:
  int32 imageWidthE = 128;
  int32 imageHeightE = 128;
  ets_AltType gtAltTypeE = ets_RIGID_MIRROR;
  ets_AltType pgAltTypeE = ets_RIGID_MIRROR;
  ege_RBFType pgRbfTypeE = ege_RBF_LINEAR;
  float scaleFactorE = 1.0f;
  egc_GaborParam gaborParamE;
};

class egc_NetGraphTrainParam : public evc_GraphTrainParam {
 public:
  egc_NetGraphTrainParam() {}
  egc_NetGraphTrainParam(const egc_NetGraphTrainParam& paramA);
  explicit egc_NetGraphTrainParam(const ebs_Object& objectA);
  ~egc_NetGraphTrainParam() override {}

  // Accepts egc_NetGraphTrainParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_GraphTrainParam& operator=(const evc_GraphTrainParam& paramA) override;
  // Another egc_NetGraphTrainParam whose five members compare equal.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual egc_NetGraphTrainParam& operator=(const egc_NetGraphTrainParam& paramA);

  const egc_TrainDataParam& trainDataParam() const { return trainDataParamE; }
  egc_TrainDataParam& trainDataParam() { return trainDataParamE; }
  const enn_ActivityScheme& activityScheme() const { return activitySchemeE; }
  enn_ActivityScheme& activityScheme() { return activitySchemeE; }
  const enn_TrainParam& trainParam() const { return trainParamE; }
  enn_TrainParam& trainParam() { return trainParamE; }
  const enn_MlpLearnParam& learnParam() const { return learnParamE; }
  enn_MlpLearnParam& learnParam() { return learnParamE; }
  const enn_MlpNet& rawNodeNet() const { return rawNodeNetE; }
  enn_MlpNet& rawNodeNet() { return rawNodeNetE; }

 private:
  egc_TrainDataParam trainDataParamE;
  enn_ActivityScheme activitySchemeE;
  enn_TrainParam trainParamE;
  enn_MlpLearnParam learnParamE;
  enn_MlpNet rawNodeNetE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_NET_INTEGRATOR_H_
