// Tracking quality: the jitter and error statistics of the last second, the rule that holds an
// augmentation at its last good pose while the error spikes, the choice between a flat target's
// two poses, and the hold as a target and a face in a scene show it.
#include "platform/ar/TrackingQuality.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/ar/ARFaceManager.h"
#include "platform/ar/ARQualityOverlay.h"
#include "platform/ar/ARToolRow.h"
#include "platform/ar/FaceTracking.h"
#include "platform/ar/MarkerDetector.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {
namespace {

// The time between two frames at 30 frames a second.
constexpr double kFrameSeconds = 1.0 / 30.0;

// The vector's direction is the axis and its length the angle in radians. A zero vector has no
// axis, and dividing by its length would give NaN, so a tiny angle returns the identity; the cases
// without noise or spin depend on this.
Quaternion FromRotationVector(const Vector3& radians) {
  const float angle = glm::length(radians);
  return angle < 1e-9f ? kIdentityRotation : glm::angleAxis(angle, radians / angle);
}

// Adds known noise to a known motion and expects only the noise back. In the second case the pose
// travels about 229 mm in one second, so a scatter taken about the mean position would be far from
// the expected 0.
TEST(PoseHistory, JitterIsTheScatterAboutASteadyMotion) {
  const struct {
    const char* name;
    float noiseMillimetres;  // per axis
    float noiseDegrees;      // per axis of the rotation vector
    Vector3 metresPerSecond;
    Vector3 degreesPerSecond;
    float expectedMillimetres;  // the noise's RMS length: its per-axis value times sqrt(3)
    float expectedDegrees;
  } kCases[] = {
      {"still and steady", 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0},
      {"a steady move and spin is no jitter", 0, 0, {0.2f, -0.1f, 0.05f}, {0, 30, 10}, 0, 0},
      {"a millimetre of noise on a still pose", 1, 0, {0, 0, 0}, {0, 0, 0}, 1.732f, 0},
      {"half a degree of noise while moving", 0, 0.5f, {0.1f, 0, 0}, {20, 0, 0}, 0, 0.866f},
      {"both on a move", 2, 1, {0, 0.3f, 0}, {0, 0, 45}, 3.464f, 1.732f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The generator restarts from the same seed for each case, so a case's noise does not depend
    // on the cases before it.
    std::mt19937 random(3);
    std::normal_distribution<float> unit(0.0f, 1.0f);
    PoseHistory history;
    const Quaternion start = Euler(-80, 10, 0);
    // Ten seconds at 30 frames a second: the window keeps the last second of them.
    for (int i = 0; i < 300; ++i) {
      const float t = static_cast<float>(i * kFrameSeconds);
      const Vector3 noise(unit(random), unit(random), unit(random));
      const Vector3 turnNoise(unit(random), unit(random), unit(random));
      const Vector3 position = Vector3(0, 0, 0.5f) + c.metresPerSecond * t + noise * (c.noiseMillimetres / 1000.0f);
      // Quaternions apply from right to left: the start pose first, then the steady spin up to
      // time t, then this frame's noise on top.
      const Quaternion rotation = FromRotationVector(glm::radians(turnNoise * c.noiseDegrees)) *
                                  FromRotationVector(glm::radians(c.degreesPerSecond * t)) * start;
      history.Add(i * kFrameSeconds, position, rotation, 0.5f);
    }
    // One second at this rate spans 31 poses if both ends count. The oldest lies right on the
    // edge, where rounding of the times can drop it, so 30 is accepted too.
    EXPECT_GE(history.count(), 30);
    EXPECT_LE(history.count(), 31);
    const PoseJitter jitter = history.Jitter();
    // About 30 random samples give only a rough estimate, hence the 30 % margin: 1.732 mm may be
    // off by about 0.53 mm. The extra 0.01 leaves room for float rounding where 0 is expected.
    EXPECT_NEAR(jitter.millimetres, c.expectedMillimetres, 0.3f * c.expectedMillimetres + 0.01f);
    EXPECT_NEAR(jitter.degrees, c.expectedDegrees, 0.3f * c.expectedDegrees + 0.01f);
  }
}

TEST(PoseHistory, OldPosesDropOutAndUnknownErrorsDoNotCount) {
  PoseHistory history;
  // An empty history reports zero jitter but a negative mean error, because a mean of 0 would read
  // as a perfect fit.
  EXPECT_EQ(history.Jitter(), PoseJitter{});
  EXPECT_LT(history.MeanErrorPixels(), 0.0f);
  // A jump 1.3 s before the newest pose, then a still pose: the jump has left the window.
  history.Add(0.0, {0.3f, 0, 0.5f}, Euler(0, 90, 0), 4.0f);
  // These 25 poses run from 0.5 s to 0.5 + 24/30 = 1.3 s. Had the jump stayed in, the count would
  // be 26 and the mean error (4 + 25) / 26, about 1.12, in place of 1.
  for (int i = 0; i < 25; ++i) history.Add(0.5 + i * kFrameSeconds, {0, 0, 0.5f}, kIdentityRotation, 1.0f);
  EXPECT_EQ(history.count(), 25);
  EXPECT_LT(history.Jitter().millimetres, 1e-3f);
  EXPECT_LT(history.Jitter().degrees, 1e-3f);
  EXPECT_FLOAT_EQ(history.MeanErrorPixels(), 1.0f);

  PoseHistory errors;
  errors.Add(0.0, {0, 0, 0.5f}, kIdentityRotation, 1.0f);
  errors.Add(0.1, {0, 0, 0.5f}, kIdentityRotation, 3.0f);
  errors.Add(0.2, {0, 0, 0.5f}, kIdentityRotation, -1.0f);  // a replay's pose: no error known
  // (1 + 3) / 2 = 2; counting the -1 as an error would give 1.
  EXPECT_FLOAT_EQ(errors.MeanErrorPixels(), 2.0f);
}

// Each frame gives a time, an error and whether the pose should be held. The second is counted
// from the last good pose, not from the start of the spike.
TEST(PoseHold, HoldsThroughASpikeAfterAGoodPoseForAtMostASecond) {
  struct Frame {
    double seconds;
    float errorPixels;
    bool held;
  };
  // In the first case an error of exactly 2.0 still passes a threshold of 2. In the long spike 1.0
  // s is still held and 1.05 s is not; at 1.5 s the pose is still followed, so a spiked pose that
  // was followed does not become a good one. In the unknown-error case the pose at 0.1 s renews
  // the hold: 1.05 s is then 0.95 s later and held, while counted from 0.0 it would be too late.
  const struct {
    const char* name;
    float threshold;
    std::vector<Frame> frames;
  } kCases[] = {
      {"a spike between good poses", 2, {{0.0, 0.5f, false}, {0.1, 6.0f, true}, {0.2, 2.0f, false}}},
      {"a spike before any good pose is shown", 2, {{0.0, 6.0f, false}, {0.1, 0.5f, false}, {0.2, 6.0f, true}}},
      {"a long spike is followed after a second",
       2,
       {{0.0, 0.5f, false},
        {0.5, 5.0f, true},
        {1.0, 5.0f, true},
        {1.05, 5.0f, false},
        {1.5, 5.0f, false},
        {1.6, 1.0f, false},
        {1.7, 9.0f, true}}},
      {"an unknown error is good", 2, {{0.0, 0.5f, false}, {0.1, -1.0f, false}, {1.05, 5.0f, true}}},
      {"a threshold of 0 never holds", 0, {{0.0, 0.5f, false}, {0.1, 50.0f, false}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh hold for each case: it remembers the last good pose between calls, so the frames
    // must be fed in order of time.
    PoseHold hold;
    for (const Frame& f : c.frames) {
      EXPECT_EQ(hold.ShouldHold(f.seconds, f.errorPixels, c.threshold), f.held) << "at " << f.seconds << " s";
    }
  }
  PoseHold hold;
  // Without the Reset the spike at 0.1 s would be held, as in the first case above.
  ASSERT_FALSE(hold.ShouldHold(0.0, 0.5f, 2.0f));
  hold.Reset();  // the target was lost: its last good pose means nothing now
  EXPECT_FALSE(hold.ShouldHold(0.1, 6.0f, 2.0f));
}

// Observe takes the time, the camera frame number, the raw pose, its error and the threshold, and
// returns the pose to show.
TEST(PoseQuality, AHeldFrameGivesTheLastGoodPoseAndSaysSo) {
  PoseQuality quality;
  const Vector3 good(0.0f, 0.0f, 0.5f);
  (void)quality.Observe(0.0, 0, good, kIdentityRotation, 0.4f, 2.0f);
  // An error of 7 px against a threshold of 2, one frame after a good pose: the returned pose must
  // be the earlier one, not the one passed in.
  const PoseQuality::Placed spike = quality.Observe(kFrameSeconds, 0, {0.2f, 0.0f, 0.5f}, Euler(0, 40, 0), 7.0f, 2.0f);
  EXPECT_TRUE(spike.held);
  EXPECT_EQ(spike.position, good);
  EXPECT_EQ(spike.rotation, kIdentityRotation);
  EXPECT_TRUE(quality.quality().held);
  // The statistics keep the raw error even while the shown pose is held.
  EXPECT_FLOAT_EQ(quality.quality().errorPixels, 7.0f);
  // (0.4 + 7.0) / 2 = 3.7, so the held frame counts in the mean. Both calls pass frame number 0
  // and both count, so 0 does not mark a repeated frame.
  EXPECT_FLOAT_EQ(quality.quality().meanErrorPixels, 3.7f);
  const PoseQuality::Placed back =
      quality.Observe(2 * kFrameSeconds, 0, {0.01f, 0.0f, 0.5f}, kIdentityRotation, 0.5f, 2.0f);
  EXPECT_FALSE(back.held);
  // The first pose under the threshold is taken as it is, without blending from the held one.
  EXPECT_EQ(back.position, Vector3(0.01f, 0.0f, 0.5f));
  quality.Lost();
  // Losing the target clears the error, the samples and the held flag back to their defaults.
  EXPECT_EQ(quality.quality(), TrackingQuality{});
}

TEST(PoseQuality, TheSameCameraFrameSeenAgainCountsOnce) {
  PoseQuality quality;
  // A steady move seen at 30 camera frames a second, each reported in two engine frames.
  for (int i = 0; i < 60; ++i) {
    // Integer division gives 1, 1, 2, 2 up to 30, 30. Numbering starts at 1 because frames
    // numbered 0 are each counted, as the test above shows.
    const int cameraFrame = i / 2 + 1;
    (void)quality.Observe(i / 60.0, static_cast<std::uint64_t>(cameraFrame),
                          {0.2f * static_cast<float>(cameraFrame) / 30.0f, 0.0f, 0.5f}, kIdentityRotation, 0.3f, 2.0f);
  }
  // 60 calls, 30 camera frames. The position moves about 6.7 mm per camera frame, so counting the
  // repeats would turn the steady move into a staircase and show up as jitter.
  EXPECT_EQ(quality.quality().samples, 30);
  EXPECT_LT(quality.quality().jitter.millimetres, 0.01f) << "a steady move, not steps";
}

// The translation is the same for all candidates, so only the rotation and the error can decide.
PoseCandidate Candidate(const cv::Vec3d& rvec, double errorPixels) { return {rvec, {0, 0, 0.5}, errorPixels}; }

TEST(ChoosePose, TakesTheBetterFitUnlessBothFitAlikeThenTheOneNearestThePreviousPose) {
  // Two tilts of 0.15 rad to either side of a half turn about x, 0.3 rad apart. The previous pose
  // equals the mirrored one, so nearness favours mirrored while the fit often favours tilted.
  const cv::Vec3d tilted(CV_PI + 0.15, 0, 0);
  const cv::Vec3d mirrored(CV_PI - 0.15, 0, 0);
  PlanarPose previous;
  previous.rvec = mirrored;
  // Errors of 0.3 and 2.5 px differ clearly, so the fit decides; 0.3 and 0.35 px are alike, so the
  // previous pose does. 0.05 and 0.3 px differ sixfold but by only 0.25 px, which still counts as
  // alike. The last case lists the better fit second, so always returning the first candidate
  // would fail. Alike fits are reported as ambiguous even when there is no previous pose.
  const struct {
    const char* name;
    std::vector<PoseCandidate> candidates;
    const PlanarPose* previous;
    std::size_t index;
    bool ambiguous;
  } kCases[] = {
      {"one solution", {Candidate(tilted, 0.3)}, &previous, 0, false},
      {"a clearly better fit wins over the previous pose",
       {Candidate(tilted, 0.3), Candidate(mirrored, 2.5)},
       &previous,
       0,
       false},
      {"alike: the one nearest the previous pose",
       {Candidate(tilted, 0.3), Candidate(mirrored, 0.35)},
       &previous,
       1,
       true},
      {"both within a fraction of a pixel: alike",
       {Candidate(tilted, 0.05), Candidate(mirrored, 0.3)},
       &previous,
       1,
       true},
      {"alike with no previous pose: the better fit",
       {Candidate(mirrored, 0.35), Candidate(tilted, 0.3)},
       nullptr,
       1,
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const PoseChoice choice = ChoosePose(c.candidates, c.previous);
    EXPECT_EQ(choice.index, c.index);
    EXPECT_EQ(choice.ambiguous, c.ambiguous);
  }
}

// A target source that reports one target at a pose and error the test sets.
class SetSource final : public TargetSource {
 public:
  // Ignores the queries and the time. The tracker shares this object with the test, so a change to
  // seen takes effect at the next Observe.
  std::vector<TargetObservation> Observe(const std::vector<TargetQuery>&, double) override { return {seen}; }
  [[nodiscard]] std::string description() const override { return "set by the test"; }
  TargetObservation seen;
};

TEST(TrackingQuality, ATargetKeepsItsLastGoodPoseWhileItsErrorSpikes) {
  HeadlessRunner runner;
  auto source = std::make_shared<SetSource>();
  TargetTracker::Install(source);
  Ref<ImageTargetBehaviour> card;
  runner.AddScene("Targets", [&](Scene&) {
    card = SceneObject::Create("Card")->AddComponent<ImageTargetBehaviour>();
    // Must match the name in source->seen, which is how the observation reaches this target.
    card->targetName = "Card";
  });
  runner.LoadScene("Targets");
  // A good pose first, since a spike is held only when there is one to fall back on.
  source->seen = {"Card", true, {0.0f, 0.0f, 0.5f}, Euler(-90, 0, 0), 0.3f};
  runner.Step(3);
  ASSERT_TRUE(card->isFound());
  // Position, rotation and error all change, so any part of the new pose that leaked through would
  // move the card.
  source->seen = {"Card", true, {0.1f, 0.05f, 0.4f}, Euler(-60, 0, 0), 9.0f};
  runner.Step(2);
  EXPECT_EQ(card->transform()->position(), Vector3(0.0f, 0.0f, 0.5f));
  EXPECT_TRUE(card->quality().held);
  EXPECT_FLOAT_EQ(card->quality().errorPixels, 9.0f);
  ASSERT_FALSE(TargetTracker::lastFrame().empty());
  EXPECT_EQ(TargetTracker::lastFrame()[0].name, "Card");
  EXPECT_TRUE(TargetTracker::lastFrame()[0].quality.held);
  // The tracker's record keeps the source's raw pose next to the quality, while the card's
  // transform has the held one.
  EXPECT_EQ(TargetTracker::lastFrame()[0].seen.position, Vector3(0.1f, 0.05f, 0.4f)) << "what the source saw";
  // Only the error changes here. The card's move to the pose it refused before therefore comes
  // from the error alone.
  source->seen.reprojectionErrorPixels = 0.4f;
  runner.Step(1);
  EXPECT_EQ(card->transform()->position(), Vector3(0.1f, 0.05f, 0.4f));
  EXPECT_FALSE(card->quality().held);
  source->seen.found = false;
  runner.Step(1);
  EXPECT_FALSE(card->quality().tracked);
}

// A face source that reports one face at a pose and error the test sets.
class SetFaceSource final : public FaceSource {
 public:
  // Nothing to poll: faces() returns whatever the test last put in face.
  void Poll(float) override {}
  [[nodiscard]] std::vector<FaceObservation> faces() const override { return {face}; }
  [[nodiscard]] ARSessionState sessionState() const override { return ARSessionState::SessionTracking; }
  [[nodiscard]] std::string description() const override { return "set by the test"; }
  FaceObservation face;
};

TEST(TrackingQuality, TheFaceKeepsItsLastGoodPoseWhileItsErrorSpikes) {
  HeadlessRunner runner;
  auto source = std::make_shared<SetFaceSource>();
  FaceTracking::Install(source);
  Ref<ARFaceManager> manager;
  runner.AddScene("Faces", [&](Scene&) { manager = SceneObject::Create("AROrigin")->AddComponent<ARFaceManager>(); });
  runner.LoadScene("Faces");
  source->face.position = {0.0f, 0.0f, 0.6f};
  source->face.eyeSpanPixels = 80.0f;  // a spike is past 15 % of it: 12 px
  source->face.reprojectionErrorPixels = 4.0f;
  runner.Step(3);
  ASSERT_FALSE(manager->trackables().empty());
  // Keeps a reference to the face itself, so the later checks look at the same object and not at a
  // new one.
  const Ref<ARFace> face = manager->trackables().begin()->second;
  source->face.position = {0.1f, 0.0f, 0.6f};
  // 14 px is past the 12 px limit that an eye span of 80 px gives, so the first position stays.
  source->face.reprojectionErrorPixels = 14.0f;
  runner.Step(1);
  EXPECT_EQ(face->transform()->localPosition(), Vector3(0.0f, 0.0f, 0.6f));
  EXPECT_TRUE(face->quality().held);
  // Under 12 px and therefore good, although it is more than twice the first error: the limit
  // follows the size of the face in the picture.
  source->face.reprojectionErrorPixels = 10.0f;
  runner.Step(1);
  EXPECT_EQ(face->transform()->localPosition(), Vector3(0.1f, 0.0f, 0.6f));
  EXPECT_FALSE(face->quality().held);
}

// Lines use a decimal comma, two decimals for the error and one for the jitter: 0.4213 becomes
// 0,42, 0.84 becomes 0,8 and 0.26 becomes 0,3.
TEST(ARQualityOverlay, EachLineSaysTheErrorTheJitterAndWhetherThePoseIsHeld) {
  TrackingQuality steady;
  steady.tracked = true;
  steady.errorPixels = 0.4213f;
  steady.samples = 30;
  steady.jitter = {0.84f, 0.26f};
  // The variants start as copies of steady and change only what their case is about, so a
  // difference in the line comes from that field.
  TrackingQuality held = steady;
  held.errorPixels = 7.5f;
  held.held = true;
  TrackingQuality replayed = steady;
  // A negative error means unknown and prints as a dash; the jitter is still shown.
  replayed.errorPixels = -1.0f;
  TrackingQuality fresh = steady;
  // Two poses always fit a steady motion exactly, so their scatter would say nothing, and the line
  // has a dash in its place.
  fresh.samples = 2;
  const struct {
    const char* name;
    TrackingQuality quality;
    const char* line;
  } kCases[] = {
      {"tracked", steady, "Cartão: 0,42 px · tremor 0,8 mm 0,3°"},
      {"held at its last good pose", held, "Cartão: 7,50 px · tremor 0,8 mm 0,3° · pose mantida"},
      {"a replay: no error known", replayed, "Cartão: — px · tremor 0,8 mm 0,3°"},
      {"too few poses for a jitter", fresh, "Cartão: 0,42 px · tremor —"},
      {"not tracked", TrackingQuality{}, "Cartão: não encontrado"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QualityLine("Cartão", c.quality), c.line);
  }
}

// Two identical screens. Whichever loads sets overlay and row anew, so after a change of scene the
// helpers below read the new screen's panel.
struct OverlayScene {
  OverlayScene() {
    source = std::make_shared<SetSource>();
    TargetTracker::Install(source);
    source->seen = {"Card", true, {0.0f, 0.0f, 0.5f}, Euler(-90, 0, 0), 0.3f};
    for (const char* name : {"First", "Second"}) {
      runner.AddScene(name, [this](Scene&) {
        Ref<SceneObject> canvas = SceneObject::CreateWith<RectTransform>("Canvas");
        canvas->AddComponent<Canvas>();
        overlay = canvas->AddComponent<ARQualityOverlay>();
        row = canvas->AddComponent<ARToolRow>();
        Ref<ImageTargetBehaviour> card = SceneObject::Create("Card")->AddComponent<ImageTargetBehaviour>();
        card->targetName = "Card";
      });
    }
  }
  [[nodiscard]] bool PanelShown() const { return overlay->panel() && overlay->panel()->activeInHierarchy(); }
  // Needs an overlay whose panel exists; a panel without a text gives an empty string.
  [[nodiscard]] std::string PanelText() const {
    const Ref<Text> text = overlay->panel()->GetComponentInChildren<Text>();
    return text ? text->text : "";
  }
  void PressTheKey() {
    runner.input().TapKey(KeyCode::I);
    runner.Step(2);
  }

  HeadlessRunner runner;
  std::shared_ptr<SetSource> source;
  Ref<ARQualityOverlay> overlay;
  Ref<ARToolRow> row;
};

TEST(ARQualityOverlay, ItsKeyShowsItOnThisScreenAndTheNextAndItsNumbersFollowTheTracker) {
  OverlayScene s;
  s.runner.LoadScene("First");
  s.runner.Step(2);
  ASSERT_TRUE(s.overlay->panel());
  EXPECT_FALSE(s.PanelShown());
  s.PressTheKey();
  EXPECT_TRUE(s.PanelShown());
  // rfind with position 0 matches only at the start, so this checks the beginning of the text and
  // leaves the jitter figure open.
  EXPECT_EQ(s.PanelText().rfind("Qualidade do rastreamento\nCard: 0,30 px · tremor ", 0), 0u) << s.PanelText();
  s.source->seen.position.x = 0.2f;
  s.source->seen.reprojectionErrorPixels = 9.0f;
  // 0.3 s gives the text time to follow, yet stays within the second for which a pose is held; a
  // longer advance would end the hold and the "pose mantida" checked below.
  s.runner.Advance(0.3f);
  EXPECT_NE(s.PanelText().find("Card: 9,00 px"), std::string::npos) << s.PanelText();
  EXPECT_NE(s.PanelText().find("pose mantida"), std::string::npos) << s.PanelText();
  s.source->seen.found = false;
  s.runner.Advance(0.3f);
  EXPECT_NE(s.PanelText().find("Card: não encontrado"), std::string::npos) << s.PanelText();

  s.runner.LoadScene("Second");
  s.runner.Step(2);
  EXPECT_TRUE(s.PanelShown()) << "it stays on for the next screen";
  // Being shown outlives the scene it was switched on in, so one press on the second screen hides
  // it.
  s.PressTheKey();
  EXPECT_FALSE(s.PanelShown());
}

TEST(ARQualityOverlay, TheQualidadeButtonOfTheToolRowShowsAndHidesIt) {
  OverlayScene s;
  s.runner.LoadScene("First");
  s.runner.Step(2);
  const Ref<Button> button = s.row->ButtonFor(ARQualityOverlay::kToolId);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->GetComponentInChildren<Text>()->text, "Qualidade");
  // Invoke runs the button's handlers directly, with no pointer or key involved, so this covers
  // the link from the tool to the panel.
  button->onClick.Invoke();
  s.runner.Step(1);
  EXPECT_TRUE(s.PanelShown());
  button->onClick.Invoke();
  s.runner.Step(1);
  EXPECT_FALSE(s.PanelShown());
}

}  // namespace
}  // namespace quarvel
