/*
 * Checks how RegistrationPoints makes, places, moves and destroys its pointers beside an ARFace.
 * FaceScene sets the session state, gives the face a pose and lets the test fill in the fields,
 * all before Load returns; later poses go through Move and reach the pointers at once, without a
 * frame. Pointers are either a single sphere, held in artefato, or copies of templates, held in
 * artefatos, and the choice hangs on whether the optional template list is present, not on whether
 * it has entries. Since ARSession's state is set through a static call, each scene sets it anew
 * before it builds the face.
 */
#include <gtest/gtest.h>

#include "coil/CoilFixture.h"
#include "coil/RegistrationPoints.h"
#include "platform/ar/ARFace.h"
#include "platform/ar/ARSession.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"

namespace quarvel {
namespace {

// A tracked face at a known pose with RegistrationPoints beside it, authored by the test.
struct FaceScene : testing::CoilFixture {
  // The order matters: the session state and the pose are in place before the component is added,
  // and author fills its fields inside Load. Tests look at the pointers straight after Build,
  // without stepping a frame.
  void Build(const std::function<void(RegistrationPoints&)>& author, bool fixation = false,
             ARSessionState session = ARSessionState::SessionTracking) {
    ARSession::SetState(session);
    Load([&] {
      auto object = SceneObject::Create("Face");
      face = object->AddComponent<ARFace>();
      FaceObservation pose;
      pose.position = {0.1f, 0.2f, 0.5f};
      pose.rotation = Euler(0, 180, 0);
      pose.hasFixationPoint = fixation;
      pose.fixationPoint = {0, 0, 0.1f};
      face->Apply(pose);
      points = object->AddComponent<RegistrationPoints>();
      author(*points);
    });
  }
  // Starts from a fresh observation, so rotation and fixation point are FaceObservation's defaults
  // here and not the values given in Build.
  void Move(Vector3 to, TrackingState state = TrackingState::Tracking) {
    FaceObservation pose;
    pose.position = to;
    pose.trackingState = state;
    face->Apply(pose);
  }
  // Uses the shared cube mesh, so a test can tell by comparing meshes whether a pointer took its
  // shape from the template.
  static Ref<SceneObject> Marker(const std::string& name) {
    auto t = Template(name);
    t->AddComponent<MeshFilter>()->sharedMesh = Primitives::SharedMesh(PrimitiveType::Cube);
    return t;
  }
  // Counts log lines, not pointers, and the text must match to the last exclamation mark. The two
  // numbers can differ: copies made when the list is replaced are not logged.
  int Made() const { return static_cast<int>(log.Count("arterfato instanciado!!!!!!!!!!!!!!!!!!!!!!!!!!!!")); }
  Ref<ARFace> face;
  Ref<RegistrationPoints> points;
};

TEST(RegistrationPoints, AnAbsentListUsesOneSphereAndAPresentListCopiesItsTemplates) {
  // With a list present the number of copies is points times templates, so three points and two
  // templates give 6. Without one, five points still give a single sphere and one log line.
  const struct {
    const char* name;
    int registrationPoints;
    std::optional<int> templates;  // absent, or a list of this many
    int made;                      // log lines
    bool sphere;
    std::size_t copies;
  } kCases[] = {
      {"no registration points", 0, std::nullopt, 0, false, 0},
      {"five points share one sphere", 5, std::nullopt, 1, true, 0},
      {"an empty list is present: no sphere", 5, 0, 0, false, 0},
      {"three points and two templates", 3, 2, 6, false, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FaceScene s;
    s.Build([&](RegistrationPoints& p) {
      // Only the number of points varies between the cases; they all hold the same value.
      p.registrationPoints.assign(static_cast<std::size_t>(c.registrationPoints), 7);
      p.pointerScale = 0.02f;
      if (c.templates) {
        // Makes the list present before the loop runs, so that a count of 0 gives an empty list
        // and not an absent one.
        p.optionalPointerPrefabs.emplace();
        for (int i = 0; i < *c.templates; ++i) p.optionalPointerPrefabs->push_back(FaceScene::Marker("M"));
      }
    });
    EXPECT_EQ(s.Made(), c.made);
    EXPECT_EQ(static_cast<bool>(s.points->artefato), c.sphere);
    EXPECT_EQ(s.points->artefatos.size(), c.copies);
    if (c.sphere) {
      EXPECT_EQ(s.points->artefato->transform()->localScale(), Vector3(0.02f));
    }
    for (const auto& copy : s.points->artefatos) EXPECT_EQ(copy->transform()->position(), Vector3(0.1f, 0.2f, 0.5f));
  }
}

TEST(RegistrationPoints, PointersFollowTheFaceOnlyWhileTrackedInARunningSession) {
  FaceScene s;
  s.Build([](RegistrationPoints& p) { p.registrationPoints = {1}; });
  // Holds on to the transform made by Build, so the checks below also show that the same sphere is
  // moved and not replaced.
  const Ref<Transform> sphere = s.points->artefato->transform();
  s.Move({0, 0, 1});
  EXPECT_EQ(sphere->position(), Vector3(0, 0, 1));
  // Each row changes one gate: the session must be at least initializing, and the face must have
  // some tracking, if only limited.
  const struct {
    ARSessionState session;
    TrackingState tracking;
    bool follows;
  } kGates[] = {
      {ARSessionState::Ready, TrackingState::Tracking, false},
      {ARSessionState::SessionInitializing, TrackingState::Tracking, true},
      {ARSessionState::SessionTracking, TrackingState::None, false},
      {ARSessionState::SessionTracking, TrackingState::Limited, true},
  };
  float x = 0.0f;
  for (const auto& g : kGates) {
    SCOPED_TRACE(static_cast<int>(g.session));
    ARSession::SetState(g.session);
    const Vector3 before = sphere->position();
    // Moves the face on in every row, so that a pointer that stays differs from one that follows.
    // The first row leaves the sphere at x = 0 while the face goes to 0.1; the second takes it to
    // 0.2.
    x += 0.1f;
    s.Move({x, 0, 1}, g.tracking);
    EXPECT_EQ(sphere->position(), g.follows ? Vector3(x, 0, 1) : before);
  }
}

TEST(RegistrationPoints, DisableDestroysEveryPointerAndEnableMakesThemAgain) {
  FaceScene s;
  s.Build([](RegistrationPoints& p) {
    p.registrationPoints = {1, 2};
    p.optionalPointerPrefabs = std::vector<Ref<SceneObject>>{FaceScene::Marker("A")};
  });
  // Kept to watch the object's end: a Ref tests false once its object is destroyed, which is
  // checked after one frame has run.
  const Ref<SceneObject> first = s.points->artefatos.front();
  s.points->SetEnabled(false);
  s.runner.Step();
  EXPECT_FALSE(first) << "destroyed";
  EXPECT_TRUE(s.points->artefatos.empty());
  s.Move({0, 0, 2});  // no longer subscribed: nothing to move, nothing made
  s.points->SetEnabled(true);
  // Two points times one template, made within the call itself, as no frame runs before the check.
  EXPECT_EQ(s.points->artefatos.size(), 2u);
  // The new copies start at the face's present position, although the move happened while the
  // component was disabled.
  EXPECT_EQ(s.points->artefatos.back()->transform()->position(), Vector3(0, 0, 2));
}

TEST(RegistrationPoints, WithAFixationPointOnePointerGoesWhereTheFaceMapsIt) {
  FaceScene s;
  // The session is not running yet, so the placement is not overridden by the face's pose.
  s.Build([](RegistrationPoints& p) { p.registrationPoints = {1, 2, 3}; }, true, ARSessionState::Ready);
  ASSERT_TRUE(s.points->artefato);
  EXPECT_EQ(s.Made(), 1);
  // The expected place is worked out through the face's transform, rotation included, so it is
  // compared with a small tolerance and not exactly.
  const Vector3 expected = s.face->transform()->TransformPoint(s.face->fixationPoint()->position());
  EXPECT_NEAR(glm::length(s.points->artefato->transform()->position() - expected), 0.0f, 1e-5f);
}

TEST(RegistrationPoints, ReplacingTheListDestroysTheOldPointersFirst) {
  FaceScene s;
  s.Build([](RegistrationPoints& p) { p.registrationPoints = {1}; });
  const Ref<SceneObject> sphere = s.points->artefato;
  // One point and two templates: the sphere has to go and two copies take its place.
  s.points->setOptionalPointerPrefab(std::vector<Ref<SceneObject>>{FaceScene::Marker("A"), FaceScene::Marker("B")});
  s.runner.Step();
  EXPECT_FALSE(sphere);
  EXPECT_FALSE(s.points->artefato);
  ASSERT_EQ(s.points->artefatos.size(), 2u);
  // The one line counted is that of the sphere made in Build.
  EXPECT_EQ(s.Made(), 1) << "the replacement copies log nothing";
  const Ref<SceneObject> a = s.points->artefatos[0];
  // An empty list still replaces the old one: the copies are destroyed and no new ones are made.
  s.points->setOptionalPointerPrefab(std::vector<Ref<SceneObject>>{});
  s.runner.Step();
  EXPECT_FALSE(a);
  EXPECT_TRUE(s.points->artefatos.empty());
}

TEST(RegistrationPoints, ATemplateGivesItsMeshToTheSphereAndBothOverloadsBindByName) {
  FaceScene s;
  s.Build([](RegistrationPoints& p) { p.registrationPoints = {1}; });
  const Ref<SceneObject> cube = FaceScene::Marker("Cube");
  // The overloads share one name, so the lookup needs the argument kind to choose between them.
  // Both results must be found and must differ before either is called.
  const MethodInfo* byObject = TypeRegistry::FindMethod(*s.points, "setOptionalPointerPrefab", ArgumentKind::Object);
  const MethodInfo* byNames = TypeRegistry::FindMethod(*s.points, "setOptionalPointerPrefab", ArgumentKind::String);
  ASSERT_NE(byObject, nullptr);
  ASSERT_NE(byNames, nullptr);
  ASSERT_NE(byObject, byNames);
  byObject->call(*s.points, Argument(Ref<Object>(cube)));
  EXPECT_EQ(s.points->optionalPointerPrefab, cube);
  // The existing sphere takes the template's mesh; the comparison works because Marker and this
  // line both ask for the same shared cube.
  EXPECT_EQ(s.points->artefato->GetComponent<MeshFilter>()->sharedMesh, Primitives::SharedMesh(PrimitiveType::Cube));
  byNames->call(*s.points, Argument(std::string("")));
  EXPECT_TRUE(s.points->optionalPointerPrefabs.has_value()) << "an empty list is present";
}

TEST(RegistrationPoints, ScenesAuthorAnAbsentOrAnEmptyList) {
  // A field left out and a field set to null both mean absent; only an actual array, even an empty
  // one, counts as present.
  const struct {
    const char* field;
    bool present;
  } kCases[] = {
      {"", false}, {R"(, "optionalPointerPrefabs": null)", false}, {R"(, "optionalPointerPrefabs": [])", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    testing::CoilFixture f;
    // The field's text is pasted in right after the registrationPoints array, which is why the
    // non-empty cases begin with a comma.
    f.LoadText(std::string(R"({"objects": [{"id": "Face", "components": [{"type": "ARFace"},
        {"type": "RegistrationPoints", "fields": {"registrationPoints": [1, 2])") +
               c.field + "}}]}]}");
    auto points = SceneObject::Find("Face")->GetComponent<RegistrationPoints>();
    ASSERT_TRUE(points);
    EXPECT_EQ(points->optionalPointerPrefabs.has_value(), c.present);
  }
}

}  // namespace
}  // namespace quarvel
