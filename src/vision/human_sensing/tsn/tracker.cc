/*
 * Runs a multi-face tracker one frame at a time, and registers the built-in tracker configuration
 * at static initialization. Track fixes the frame time, then either makes live tracks dormant or
 * moves them forward with Propagate (flow, revision, Kalman smoothing). It then asks
 * ComputeDetectionType whether to run the detector, runs Detect and MatchAndUpdate if so, and lets
 * RemoveTracks prune, order and cap the list. A track is live while its confidence is positive and
 * dormant otherwise; live_count_, dormant_count_, last_time_ and last_detection_times_ carry the
 * schedule from frame to frame. Per-frame lists and released track records live in a
 * TrackerContext, either the caller's or the tracker's own.
 */
#include "vision/human_sensing/tsn/tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "absl/strings/escaping.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/tsn/model_config.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"

namespace human_sensing {
namespace tsn {
namespace {

// The kit's own configuration, the built-in model that a tracker without a
// model name takes: registered with this file, which every tracker links.
class BuiltInTrackerModelConfig : public ModelConfig {
 public:
  const char* Data() const override {
    // Built once on first call and never freed, so the returned pointer stays valid for the rest
    // of the process; the text is the web-safe base64 of the serialized built-in TrackerProto.
    static const std::string* const text =
        new std::string(absl::WebSafeBase64Escape(BuiltInTrackerConfig().SerializeAsString()));
    return text->c_str();
  }
};

constexpr char kBuiltInTrackerRegisteredName[] = "MFTspeed_204_config";

// Runs at static initialization: makes kBuiltInTrackerModel an alias of the registered name, then
// registers a factory creating BuiltInTrackerModelConfig under that name.
const util_registration::internal::StaticRegistrationToken kBuiltInTrackerRegistration = [] {
  util_registration::internal::GetAliasRegistry<ModelConfig>().Insert(
      kBuiltInTrackerModel, kBuiltInTrackerRegisteredName, __FILE__);
  return util_registration::internal::RegisterStatically<ModelConfigRegisterer>(
      kBuiltInTrackerRegisteredName, __FILE__,
      &ModelConfigRegisterer::Create<BuiltInTrackerModelConfig>);
}();

// value(q) = (at_1 - at_0) q + at_0.
float Interpolate(float at_0, float at_1, float q) { return (at_1 - at_0) * q + at_0; }

// Zero, negative or NaN confidence marks a track dormant; every live and dormant count in the
// tracker uses this test.
bool IsLive(const TrackInfo& track) { return track.confidence > 0; }

}  // namespace

// An empty name is resolved through GetDefaultOrUniqueModel with kBuiltInTrackerModel as fallback;
// the named configuration is then read into a TrackerProto and built by the other Create, without
// an override detector.
util::StatusOr<std::unique_ptr<Tracker>> Tracker::Create(absl::string_view model_name) {
  std::string name(model_name);
  if (name.empty()) {
    ASSIGN_OR_RETURN(name, GetDefaultOrUniqueModel(kBuiltInTrackerModel));
  }
  TrackerProto config;
  RETURN_IF_ERROR(GetModelConfig(name, &config));
  return Create(config, name);
}

util::StatusOr<std::unique_ptr<Tracker>> Tracker::Create(const TrackerProto& config,
                                                         absl::string_view model_name,
                                                         std::unique_ptr<Detector> detector) {
  // Plain new is used because the constructor is private.
  std::unique_ptr<Tracker> tracker(new Tracker());
  RETURN_IF_ERROR(tracker->Initialize(config, model_name));
  // The override is attached only after Initialize succeeds; on failure the new tracker is
  // destroyed and the error returned.
  tracker->override_detector_ = std::move(detector);
  return tracker;
}

Tracker::~Tracker() = default;

// Every component is built into locals first and assigned to members only after all have
// succeeded, so an error leaves an already initialized tracker untouched.
util::Status Tracker::Initialize(const TrackerProto& config, absl::string_view model_name) {
  TrackerProto own = config;
  std::unique_ptr<Detector> detector;
  if (own.detector().has_fssd_options()) {
    ASSIGN_OR_RETURN(detector, CreateDetectorByName("FssdDetector", own.detector(), model_name));
    // Once the fssd detector is built, the sub-message is dropped, so config() afterwards holds no
    // detector options.
    own.clear_detector();
  } else {
    ASSIGN_OR_RETURN(detector, Detector::Create(own.detector(), model_name));
  }
  std::unique_ptr<TsnRevisor> revisor;
  if (own.revisor().detector().tracer_size() > 0) {
    ASSIGN_OR_RETURN(revisor, TsnRevisor::Create(own.revisor(), model_name));
  } else {
    // The DetRevisor is given the detector's raw pointer, which stays valid after the move into
    // detector_ below because moving a unique_ptr does not move the object.
    ASSIGN_OR_RETURN(revisor, DetRevisor::Create(own.revisor(), detector.get()));
  }
  std::unique_ptr<GaborFlow> flow;
  if (own.has_gabor_flow()) {
    ASSIGN_OR_RETURN(flow, GaborFlow::Create(own.gabor_flow()));
  }
  ASSIGN_OR_RETURN(std::unique_ptr<RigidKalmanFilter> filter,
                   RigidKalmanFilter::Create(own.rigid_filter()));

  default_frame_rate_ = 30;
  box_scale_ = 3.0f;
  config_ = std::move(own);
  // revisor_ is replaced before detector_, so on a re-Initialize the old revisor is gone before
  // the old detector it was given.
  revisor_ = std::move(revisor);
  detector_ = std::move(detector);
  // Without a configured flow, a flow from an earlier Initialize stays in place.
  if (flow != nullptr) flow_ = std::move(flow);
  filter_ = std::move(filter);
  // These setters read config_ and use filter_ and detector_, so they must follow the assignments
  // above; SetSmoothness also resets every current track's filter state.
  SetQuality(config_.quality());
  SetSmoothness(config_.smoothness());
  detector_->SetSensitivity(config_.sensitivity());
  // On the first Initialize context_ is still null; on later ones the old context receives the
  // records and is then replaced.
  Reset(context_.get());
  context_ = std::make_unique<TrackerContext>();
  return util::OkStatus();
}

void Tracker::SetQuality(float quality) {
  config_.set_quality(quality);
  // Entries 0 and 1 stay 0, since the schedule reads only entries 2 to 4.
  detection_intervals_[0] = detection_intervals_[1] = 0;
  // Quality 1 gives the min interval and 0 the max: with max 2 s, min 0.5 s and quality 0.5 the
  // interval is (0.5 - 2) * 0.5 + 2 = 1.25 s. kDetectFine takes the *_3 fields and kDetectCoarse
  // the *_2 fields.
  detection_intervals_[kDetectFullFrame] = Interpolate(
      config_.max_detection_interval(), config_.min_detection_interval(), quality);
  detection_intervals_[kDetectFine] = Interpolate(
      config_.max_detection_interval_3(), config_.min_detection_interval_3(), quality);
  detection_intervals_[kDetectCoarse] = Interpolate(
      config_.max_detection_interval_2(), config_.min_detection_interval_2(), quality);
  revise_interval_ =
      Interpolate(config_.max_revision_interval(), config_.min_revision_interval(), quality);
}

void Tracker::SetSmoothness(float smoothness) {
  config_.set_smoothness(smoothness);
  // Smoothness 0 gives revision_similarity_sharp and 1 gives revision_similarity_smooth; the
  // result decides whether revised, filtered or detected graphs replace a track's graph.
  keep_similarity_ = Interpolate(config_.revision_similarity_sharp(),
                                 config_.revision_similarity_smooth(), smoothness);
  filter_->set_smoothness(smoothness);
  for (const std::unique_ptr<TrackInfo>& track : tracks_) track->filter_data.Reset();
}

void Tracker::SetSensitivity(float sensitivity) {
  config_.set_sensitivity(sensitivity);
  detector_->SetSensitivity(sensitivity);
}

void Tracker::SetDetectorQuality(float quality) { detector_->SetQuality(quality); }

void Tracker::SetMaxTracks(int max_tracks) {
  config_.set_max_tracks(max_tracks);
  detector_->SetMaxDetections(static_cast<float>(max_tracks));
}

void Tracker::SetMinEyeDistance(float distance) {
  config_.set_min_eye_distance(distance);
  detector_->SetMinEyeDistance(distance);
}

void Tracker::SetMaxEyeDistance(float distance) { detector_->SetMaxEyeDistance(distance); }

void Tracker::SetMaxImageSide(float side) { config_.set_max_image_side(side); }

void Tracker::SetMaxDetectionInterval(float seconds) {
  config_.set_max_detection_interval(seconds);
  // Recomputes every interval with the stored quality, so the new maximum takes effect at once.
  SetQuality(config_.quality());
}

void Tracker::SetMinFlowConfidence(float confidence) {
  if (!config_.has_gabor_flow()) return;
  // The offset is stored negated, and it stays in config_ even when the flow is turned off.
  config_.mutable_gabor_flow()->set_flow_confidence_offset(-confidence);
  // The negated test also catches NaN, which turns the flow off just like values of 1e10 or more.
  if (!(confidence < 1e10f)) {
    flow_.reset();
    return;
  }
  // The configuration was accepted before; only the offset changed.
  auto flow = GaborFlow::Create(config_.gabor_flow());
  // If rebuilding fails, the previous flow stays.
  if (flow.ok()) flow_ = *std::move(flow);
}

void Tracker::Reset(TrackerContext* context) {
  last_time_ = 0;
  next_track_id_ = 0;
  // Times far in the past make every interval count as elapsed on the first frame after a reset.
  std::fill(std::begin(last_detection_times_), std::end(last_detection_times_), -1000.0);
  for (std::unique_ptr<TrackInfo>& track : tracks_) DeallocTrackInfo(context, track.release());
  tracks_.clear();
  live_count_ = 0;
  dormant_count_ = 0;
}

int Tracker::CountLiveTracks() const {
  return static_cast<int>(std::count_if(tracks_.begin(), tracks_.end(),
                                        [](const auto& track) { return IsLive(*track); }));
}

// Picks one type by priority: reaching reset_track_count forces a full frame, and reaching
// max_tracks blocks detection.
int Tracker::ComputeDetectionType() const {
  const int live = CountLiveTracks();
  if (config_.reset_track_count() > 0 && live >= config_.reset_track_count()) {
    return kDetectFullFrame;
  }
  if (config_.max_tracks() > 0 && live >= config_.max_tracks()) return kDetectNone;
  // Without dormant tracking, only full-frame runs happen: on an empty list, while any track is
  // dormant, or once the full-frame interval has passed.
  if (!config_.dormant_tracking()) {
    const bool due = last_time_ - last_detection_times_[kDetectFullFrame] >
                     detection_intervals_[kDetectFullFrame];
    return tracks_.empty() || dormant_count_ > 0 || due ? kDetectFullFrame : kDetectNone;
  }
  // The most thorough type that is due wins, and a negative interval disables its type; for
  // example, full frame not due but fine due gives kDetectFine.
  for (const int type : {kDetectFullFrame, kDetectFine, kDetectCoarse}) {
    if (detection_intervals_[type] >= 0 &&
        last_time_ - last_detection_times_[type] > detection_intervals_[type]) {
      return type;
    }
  }
  // With nothing tracked, an empty-scene run happens once empty_detection_interval seconds have
  // passed.
  if (tracks_.empty()) {
    return last_time_ - last_detection_times_[kDetectEmptyScene] >
                   config_.empty_detection_interval()
               ? kDetectEmptyScene
               : kDetectNone;
  }
  // Dormant tracks are searched in local boxes, or by one coarse whole-frame run once there are
  // more than dormant_count_threshold of them.
  if (dormant_count_ <= 0) return kDetectNone;
  return dormant_count_ > config_.dormant_count_threshold() ? kDetectCoarse : kDetectLocal;
}

void Tracker::Track(const unsigned char* pixels, int width, int height, int stride, double time,
                    Faces* faces) {
  // When no image comes back, faces is emptied and the tracker state stays as it was.
  std::unique_ptr<ByteImage> image(ByteImage::CreateImage(pixels, width, height, stride));
  if (image == nullptr) {
    faces->Clear();
    return;
  }
  Track(*image, time, nullptr, faces, context_.get());
}

void Tracker::Track(const ByteImage& image, double time,
                    const std::vector<Face_BoundingBox>* regions, Faces* faces,
                    TrackerContext* context) {
  faces->Clear();
  if (context == nullptr) context = context_.get();
  // A frame without a usable time stamp follows the previous one.
  double now = time;
  // Negative and NaN times fail this test; at the default 30 frames per second such a frame lands
  // 1/30 s after the previous one.
  if (!(time >= 0)) {
    now = last_time_ + 1.0 / default_frame_rate_;
  } else if (time < last_time_) {
    Reset(context);
  }
  last_time_ = now;

  int type = ComputeDetectionType();
  // With reset_on_detection, any run other than a local one restarts tracking.
  const bool redetect = config_.reset_on_detection() &&
                        (type == kDetectEmptyScene || type == kDetectCoarse ||
                         type == kDetectFine || type == kDetectFullFrame);
  // live_count_ still holds the previous frame's count here. In this branch live tracks become
  // dormant instead of propagating, so detection can re-match or replace them; the type is not
  // recomputed.
  if ((config_.reset_track_count() > 0 && live_count_ >= config_.reset_track_count()) ||
      redetect) {
    for (std::unique_ptr<TrackInfo>& track : tracks_) {
      if (IsLive(*track)) track->confidence = 0;
    }
  } else {
    Propagate(image, now, context);
    // Recomputed because propagation can make live tracks dormant and raise dormant_count_.
    type = ComputeDetectionType();
  }

  if (type != kDetectNone) {
    Detect(image, type, regions, context);
    MatchAndUpdate(image, context);
  }
  // Runs on every frame, with or without detection, so expired and duplicate tracks go and live
  // tracks come first.
  RemoveTracks(context);

  // Counts are rebuilt from the final list; the next frame's Track and MatchAndUpdate read
  // live_count_.
  live_count_ = dormant_count_ = 0;
  for (const std::unique_ptr<TrackInfo>& track : tracks_) {
    if (!IsLive(*track)) {
      ++dormant_count_;
      continue;
    }
    ++live_count_;
    // A face that ComputeFace rejects is removed again, so faces holds only accepted ones.
    if (!track->ComputeFace(box_scale_, faces->add_face())) faces->mutable_face()->RemoveLast();
  }
}

// Works only on tracks live at entry: each is moved by flow, revised when needed, then smoothed,
// and those lost along the way raise dormant_count_.
void Tracker::Propagate(const ByteImage& image, double now, TrackerContext* context) {
  const size_t n = tracks_.size();
  // Tracks that the flow makes dormant stay marked, so revision below can still recover them.
  std::vector<bool>& marked = context->live;
  marked.assign(n, false);
  for (size_t i = 0; i < n; ++i) marked[i] = IsLive(*tracks_[i]);

  // Flow.
  if (flow_ != nullptr) {
    for (size_t i = 0; i < n; ++i) {
      TrackInfo& track = *tracks_[i];
      if (!marked[i] || !IsLive(track)) continue;
      // The flow result is scaled by the confidence from the last revision or initialization: flow
      // 0.8 and initial 0.9 give 0.72.
      const float c = flow_->Process(image, &track.flow_data, &track.graph, context);
      track.confidence = c * track.initial_confidence;
    }
  }

  // Revision of the tracks without flow, lost by it or due.
  context->revise_tracks.clear();
  context->revise_graphs.clear();
  for (size_t i = 0; i < n; ++i) {
    TrackInfo& track = *tracks_[i];
    if (!marked[i]) continue;
    // A track is revised when there is no flow, when the flow lost it, or when its last revision
    // is older than revise_interval_.
    if (flow_ == nullptr || !IsLive(track) || now - track.last_update_time > revise_interval_) {
      track.last_update_time = now;
      context->revise_tracks.push_back(&track);
      context->revise_graphs.push_back(&track.graph);
    }
  }
  if (!context->revise_tracks.empty()) {
    // One batch call covers all chosen tracks; graphs and confidences come back in the order of
    // revise_graphs.
    revisor_->BatchProcess(image, context->revise_graphs, &context->graphs,
                           &context->confidences, context);
    for (size_t j = 0; j < context->revise_tracks.size(); ++j) {
      TrackInfo& track = *context->revise_tracks[j];
      const float confidence = context->confidences[j];
      // Revision sets both confidences, so a non-positive result makes the track dormant.
      track.confidence = track.initial_confidence = confidence;
      // The graph is replaced only when the revised one differs enough (similarity below
      // keep_similarity_), and the flow then restarts from it; close results keep the old graph.
      if (confidence > 0 && track.graph.Similarity(context->graphs[j]) < keep_similarity_) {
        track.graph = context->graphs[j];
        if (flow_ != nullptr) flow_->InitFlowData(image, track.graph, &track.flow_data, context);
      }
    }
  }

  // Smoothing.
  for (size_t i = 0; i < n; ++i) {
    TrackInfo& track = *tracks_[i];
    if (!marked[i]) continue;
    if (!IsLive(track)) {
      track.filter_data.Reset();
      continue;
    }
    SpatialGraph filtered;
    filter_->Process(track.graph, track.confidence, now, &track.filter_data, &filtered);
    // The filtered graph is accepted only while it stays close to the tracked one; a larger jump
    // restarts the filter instead of dragging the track.
    if (track.graph.Similarity(filtered) > keep_similarity_) {
      track.graph = filtered;
    } else {
      track.filter_data.Reset();
    }
  }

  for (size_t i = 0; i < n; ++i) {
    // dormant_count_ still holds the previous frame's dormant tracks, so this adds only those lost
    // now.
    if (marked[i] && !IsLive(*tracks_[i])) ++dormant_count_;
  }
}

void Tracker::DropImplausibleFaces(const ByteImage& image, int first, Faces* faces) const {
  for (int k = first; k < faces->face_size();) {
    const Face& face = faces->face(k);
    if (face.landmark_size() != kNumLandmarks || std::isnan(face.confidence()) ||
        DetRevisor::IsFaceTooLarge(image.Width(), image.Height(),
                                   Detector::ComputeEyeDistance(face))) {
      // k is not advanced after a deletion, since the next face has moved into slot k.
      faces->mutable_face()->DeleteSubrange(k, 1);
    } else {
      ++k;
    }
  }
}

void Tracker::Detect(const ByteImage& image, int type,
                    const std::vector<Face_BoundingBox>* regions, TrackerContext* context) {
  // A run of one type also counts as a run of every lower type: a fine run (3) stamps types 0 to
  // 3.
  for (int t = 0; t <= type && t < 5; ++t) last_detection_times_[t] = last_time_;
  Faces* detected = &context->detected_faces;
  detected->Clear();
  Detector* detector = detector_.get();
  // An override detector always runs over the whole frame.
  if (override_detector_ != nullptr) {
    detector = override_detector_.get();
    type = kDetectFullFrame;
  }
  // Boxes around live tracks, scaled by box_scale_, go to every detector call of this frame.
  context->search_boxes.clear();
  for (const std::unique_ptr<TrackInfo>& track : tracks_) {
    if (!IsLive(*track)) continue;
    context->search_boxes.emplace_back();
    track->ComputeBoundingBox(box_scale_, &context->search_boxes.back());
  }
  DetectorContext* detector_context = &context->detector_context;
  const float min_eye_distance = config_.min_eye_distance();
  const float sensitivity = config_.sensitivity();

  if (type == kDetectLocal) {
    for (const std::unique_ptr<TrackInfo>& track : tracks_) {
      if (IsLive(*track)) continue;
      const float eye = track->ComputeEyeDistance();
      if (DetRevisor::IsFaceTooLarge(image.Width(), image.Height(), eye)) continue;
      // A square of side redetect_region_factor times the track's eye distance, centred on its
      // graph; eye 40 and factor 4 give a 160-pixel box. Sides outside 32-bit int range are
      // skipped.
      const double side = std::trunc(static_cast<double>(config_.redetect_region_factor()) * eye);
      if (!(std::fabs(side) < 2147483648.0)) continue;
      const float s = static_cast<float>(side);
      const Vector3D<float> c = track->graph.Center();
      Face_BoundingBox box;
      box.set_x1(c.x - s / 2);
      box.set_y1(c.y - s / 2);
      box.set_x2(c.x + s / 2);
      box.set_y2(c.y + s / 2);
      // These settings stay on the detector after the loop; the other branch sets both again
      // before its run.
      detector->SetMinEyeDistance(
          std::max(config_.redetect_eye_distance_factor() * eye, min_eye_distance));
      detector->SetSensitivity(sensitivity + config_.redetect_sensitivity_offset());
      const int first = detected->face_size();
      detector->Detect(image, &box, &context->search_boxes, detected, detector_context);
      // Only this run's detections are checked.
      DropImplausibleFaces(image, first, detected);
    }
  } else {
    float image_scaled = min_eye_distance;
    const float side = static_cast<float>(std::max(image.Width(), image.Height()));
    // Frames larger than max_image_side raise the minimum in proportion: side 1280, limit 640 and
    // minimum 10 give 20.
    if (config_.max_image_side() > 0 && side > config_.max_image_side()) {
      image_scaled = min_eye_distance * (side / config_.max_image_side());
    }
    float m = min_eye_distance;
    // Coarse and fine runs look down to redetect_eye_distance_factor times the smallest tracked
    // eye distance, not below the configured minimum, and fine runs also not above the
    // image-scaled one; with nothing tracked, the image-scaled minimum applies.
    if (type != kDetectFullFrame) {
      m = image_scaled;
      if (!tracks_.empty()) {
        float smallest = std::numeric_limits<float>::max();
        for (const std::unique_ptr<TrackInfo>& track : tracks_) {
          const float eye = track->ComputeEyeDistance();
          if (!DetRevisor::IsFaceTooLarge(image.Width(), image.Height(), eye)) {
            smallest = std::min(smallest, eye);
          }
        }
        m = std::max(config_.redetect_eye_distance_factor() * smallest, min_eye_distance);
        if (type == kDetectFine) m = std::min(m, image_scaled);
      }
    }
    detector->SetMinEyeDistance(m);
    // Only empty-scene runs with a positive offset use raised sensitivity.
    const bool boosted = type == kDetectEmptyScene && config_.detection_sensitivity_offset() > 0;
    const float boosted_sensitivity = sensitivity + config_.detection_sensitivity_offset();
    detector->SetSensitivity(boosted ? boosted_sensitivity : sensitivity);
    // Regions are ignored when an override detector is set.
    if (regions != nullptr && override_detector_ == nullptr) {
      for (const Face_BoundingBox& region : *regions) {
        detector->Detect(image, &region, &context->search_boxes, detected, detector_context);
      }
    } else {
      detector->Detect(image, nullptr, &context->search_boxes, detected, detector_context);
    }
    DropImplausibleFaces(image, 0, detected);
    // Confidences from the raised run are mapped back to the base sensitivity, then checked again.
    if (boosted) {
      for (Face& face : *detected->mutable_face()) {
        face.set_confidence(
            detector->ConvertConfidence(face.confidence(), boosted_sensitivity, sensitivity));
      }
      DropImplausibleFaces(image, 0, detected);
    }
  }
  // Sorting element pointers reorders the repeated field without copying any message.
  std::sort(detected->mutable_face()->pointer_begin(), detected->mutable_face()->pointer_end(),
            [](const Face* a, const Face* b) { return CompareFaceByConfidence(*a, *b); });
}

// Matches positive detections greedily to tracks by similarity, refreshes matched tracks, and
// appends a track for each unmatched detection.
void Tracker::MatchAndUpdate(const ByteImage& image, TrackerContext* context) {
  const Faces& detected = context->detected_faces;
  const int count = detected.face_size();
  std::vector<SpatialGraph>& graphs = context->graphs;
  std::vector<float>& confidences = context->confidences;
  graphs.resize(count);
  confidences.resize(count);
  int positive = 0;
  for (int k = 0; k < count; ++k) {
    graphs[k].InitFromFace(detected.face(k));
    confidences[k] = detected.face(k).confidence();
    // positive counts the leading run of positive confidences; only these detections take part in
    // matching.
    if (positive == k && confidences[k] > 0) ++positive;
  }

  // Greedy matching, the most similar pair first (the first of equal ones).
  const int n = static_cast<int>(tracks_.size());
  context->detection_match.assign(count, -1);
  context->track_match.assign(n, -1);
  if (positive > 0 && n > 0) {
    std::vector<float>& s = context->similarity;
    // Row k, column t: s[k * n + t] is the similarity of detection k to track t.
    s.resize(static_cast<size_t>(positive) * n);
    for (int k = 0; k < positive; ++k) {
      for (int t = 0; t < n; ++t) s[k * n + t] = graphs[k].Similarity(tracks_[t]->graph);
    }
    while (true) {
      // Starting at 0 ignores non-positive similarities, and the strict comparison keeps the first
      // of equal maxima.
      float best = 0;
      int best_k = -1, best_t = -1;
      for (int k = 0; k < positive; ++k) {
        for (int t = 0; t < n; ++t) {
          if (s[k * n + t] > best) {
            best = s[k * n + t];
            best_k = k;
            best_t = t;
          }
        }
      }
      // Stops when no pair is left or the best pair is below min_association_similarity.
      if (best_k < 0 || best < config_.min_association_similarity()) break;
      context->detection_match[best_k] = best_t;
      context->track_match[best_t] = best_k;
      // Clearing the row and the column takes both out of later rounds, so each detection and each
      // track is matched at most once.
      for (int t = 0; t < n; ++t) s[best_k * n + t] = 0;
      for (int k = 0; k < positive; ++k) s[k * n + best_t] = 0;
    }
  }

  for (int t = 0; t < n; ++t) {
    TrackInfo& track = *tracks_[t];
    const int k = context->track_match[t];
    if (k >= 0) {
      // A matched track keeps its id; it is reinitialized from the detection only when dormant or
      // when the graphs differ enough, otherwise it keeps its own graph.
      if (!IsLive(track) || track.graph.Similarity(graphs[k]) < keep_similarity_) {
        InitTrack(image, graphs[k], flow_.get(), *filter_, track.id, confidences[k], last_time_,
                  &track, context);
      }
    } else if (t < live_count_ && !IsLive(track)) {
      track.last_update_time = last_time_;
    }
  }

  for (int k = 0; k < count; ++k) {
    if (k < positive && context->detection_match[k] >= 0) continue;
    // Records come from the context's pool, and the list takes ownership.
    TrackInfo* track = AllocTrackInfo(context);
    tracks_.emplace_back(track);
    if (k < positive) {
      InitTrack(image, graphs[k], flow_.get(), *filter_, next_track_id_++, confidences[k],
                last_time_, track, context);
    } else {
      track->id = next_track_id_++;
      track->graph = graphs[k];
      track->confidence = track->initial_confidence = confidences[k];
      track->last_update_time = last_time_;
    }
  }
}

void Tracker::RemoveTrack(size_t index, TrackerContext* context) {
  DeallocTrackInfo(context, tracks_[index].release());
  // Later tracks shift down one index.
  tracks_.erase(tracks_.begin() + index);
}

void Tracker::RemoveTracks(TrackerContext* context) {
  // Dormant tracks past their lifetime, or all of them without scheduling.
  for (size_t i = 0; i < tracks_.size();) {
    const TrackInfo& track = *tracks_[i];
    const bool expired = static_cast<float>(last_time_ - track.last_update_time) >=
                         config_.dormant_lifetime();
    if (!IsLive(track) && (expired || !config_.dormant_tracking())) {
      RemoveTrack(i, context);
    } else {
      ++i;
    }
  }

  // Live tracks first, each group in its order.
  size_t first_dormant = 0;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (!IsLive(*tracks_[i])) continue;
    // Works as a stable partition: each live track rotates to the end of the live block, so [D0,
    // L1, D2, L3] becomes [L1, D0, D2, L3], then [L1, L3, D0, D2].
    std::rotate(tracks_.begin() + first_dormant, tracks_.begin() + i, tracks_.begin() + i + 1);
    ++first_dormant;
  }

  // Duplicates of an earlier track.
  for (size_t a = 0; a < tracks_.size(); ++a) {
    for (size_t b = a + 1; b < tracks_.size();) {
      TrackInfo& kept = *tracks_[a];
      // A later track more similar than revive_similarity to an earlier one is removed, so live
      // tracks absorb dormant copies; a dormant kept track takes the later update time, which
      // extends its life.
      if (kept.graph.Similarity(tracks_[b]->graph) > config_.revive_similarity()) {
        if (!IsLive(kept)) {
          kept.last_update_time = std::max(kept.last_update_time, tracks_[b]->last_update_time);
        }
        RemoveTrack(b, context);
      } else {
        ++b;
      }
    }
  }

  // Trimming from the end drops dormant tracks first, then the last live ones.
  if (config_.max_tracks() > 0) {
    while (tracks_.size() > static_cast<size_t>(config_.max_tracks())) {
      RemoveTrack(tracks_.size() - 1, context);
    }
  }
}

}  // namespace tsn
}  // namespace human_sensing
