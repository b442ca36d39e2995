/*
 * Checks the saving of coil positions and the list of coils. SaveScene wires a
 * SavePositionController to a template, a live coil and the interface parts, and the tests then
 * call the controller's methods directly instead of pressing buttons. A save copies the coil's
 * pose into a hidden object under the parent, counts it, and starts a flash that keeps the save
 * button disabled until it ends, so both the result of the call and the frames after it matter.
 * Selection is shown from one on the label but indexes objects from zero. The BobinaManager test
 * at the end stands apart and uses its own small scene.
 */
#include <gtest/gtest.h>

#include "coil/BobinaManager.h"
#include "coil/CoilFixture.h"
#include "coil/SavePositionController.h"
#include "coil/SpherePlaceManager.h"
#include "platform/reflect/Instantiate.h"

namespace quarvel {
namespace {

// The controller with its authored parts: a coil template with a sphere, the live coil with its
// sphere, the copies' parent, the list group, the save button with its label and the flash.
struct SaveScene : testing::CoilFixture {
  // The template is built outside Load and the live objects inside it. The two parameters set the
  // flash, so a test can try opacities above one and lengths of zero or less.
  explicit SaveScene(float maxAlpha = 1.0f, float timeToFlash = 0.5f) {
    prefab = Template("BobinaTemplate");
    auto prefabSphere = SceneObject::CreateDetached("Sphere");
    prefabSphere->transform()->SetParent(prefab->transform(), false);
    prefab->AddComponent<SpherePlaceManager>()->sphereTransform = prefabSphere->transform();
    templateSphere = prefabSphere->transform();
    Load([&] {
      coil = SceneObject::Create("Coil")->transform();
      coil->SetPosition({0.1f, 0.2f, 0.3f});
      coil->SetRotation(Euler(0, 30, 0));
      auto sphere = SceneObject::Create("CoilSphere");
      sphere->transform()->SetParent(coil, false);
      // The only offset given to a sphere here; after a save the template's sphere is expected to
      // carry the same local position.
      sphere->transform()->SetLocalPosition({0, 0, 0.02f});
      parent = SceneObject::Create("Saved")->transform();
      group = SceneObject::Create("List");
      // Starts hidden, so that finding it active later proves that a save revealed it.
      group->SetActive(false);
      auto button = Ui("Save");
      save = button->AddComponent<Button>();
      label = Ui("Number")->AddComponent<Text>();
      // A text that the controller never writes, so a label found empty after loading was cleared
      // by it.
      label->SetText("authored");
      flash = Ui("Flash")->AddComponent<Image>();
      controller = SceneObject::Create("Control")->AddComponent<SavePositionController>();
      controller->instrumentalPrefab = prefab;
      controller->instrumentalTransform = coil;
      controller->sphereTransform = sphere->transform();
      controller->positionParent = parent;
      controller->bobinaListGroup = group;
      controller->saveButton = save;
      controller->buttonText = label;
      controller->imageToFlash = flash;
      // The flash takes its colour from here but drives the opacity itself: just after a save red
      // is 0.2 while alpha is 0, not 0.9.
      controller->imageColor = Color(0.2f, 0.4f, 0.6f, 0.9f);
      controller->maxAlpha = maxAlpha;
      controller->timeToFlash = timeToFlash;
    });
  }
  // Looks at each copy's own active flag, so the state of the parent does not count.
  int HiddenCopies() const {
    int hidden = 0;
    for (int i = 0; i < parent->childCount(); ++i) hidden += parent->GetChild(i)->gameObject()->activeSelf() ? 0 : 1;
    return hidden;
  }
  Ref<SceneObject> prefab;
  Ref<Transform> templateSphere;
  Ref<Transform> coil;
  Ref<Transform> parent;
  Ref<SceneObject> group;
  Ref<Button> save;
  Ref<Text> label;
  Ref<Image> flash;
  Ref<SavePositionController> controller;
};

TEST(SavePositionController, ThreeSavesMakeThreeHiddenCopiesAndKeepTheFirstSelected) {
  SaveScene s;
  EXPECT_EQ(s.label->text, "") << "the number shows from the first save on";
  for (int i = 0; i < 3; ++i) {
    s.controller->SavePosition();
    // Outlasts the flash of 0.5, so each save starts with the previous flash over.
    s.runner.Advance(1.0f);
  }
  EXPECT_EQ(s.controller->maxNum, 3);
  // The number is the selected copy counted from one; it stays on the first while maxNum grows to
  // 3.
  EXPECT_EQ(s.label->text, "1");
  EXPECT_EQ(s.parent->childCount(), 3);
  EXPECT_EQ(s.HiddenCopies(), 3);
  EXPECT_TRUE(s.group->activeSelf());
  const Ref<Transform> copy = s.parent->GetChild(0);
  EXPECT_NEAR(glm::length(copy->position() - Vector3(0.1f, 0.2f, 0.3f)), 0.0f, 1e-5f);
  EXPECT_NEAR(AngleBetween(copy->rotation(), Euler(0, 30, 0)), 0.0f, 0.01f);
  // The template itself carries the sphere at the live sphere's local position, for every later copy.
  EXPECT_NEAR(glm::length(s.templateSphere->position() - Vector3(0, 0, 0.02f)), 0.0f, 1e-6f);
}

TEST(SavePositionController, SelectionStopsAtBothEndsAndShowTogglesTheSelectedCopy) {
  SaveScene s;
  // With nothing saved there is no entry to index, so all three calls must leave the selection at
  // 0.
  s.controller->SelectUp();
  s.controller->SelectDown();
  s.controller->ShowSavedPosition();
  EXPECT_EQ(s.controller->currentNum, 0) << "nothing saved: nothing moves";
  // No frame runs between these saves, so the second comes while the first one's flash is still
  // going and must count all the same.
  for (int i = 0; i < 2; ++i) s.controller->SavePosition();
  // The selection is already on the first of two copies, so this changes nothing; of the two calls
  // upwards below, the first goes to 2 and the second stops there.
  s.controller->SelectDown();
  EXPECT_EQ(s.label->text, "1");
  s.controller->SelectUp();
  s.controller->SelectUp();
  EXPECT_EQ(s.label->text, "2");
  s.controller->ShowSavedPosition();
  // The label says 2, which is index 1 in objects.
  EXPECT_TRUE(s.controller->objects[1]->activeSelf());
  EXPECT_FALSE(s.controller->objects[0]->activeSelf());
  s.controller->ShowSavedPosition();
  EXPECT_FALSE(s.controller->objects[1]->activeSelf());
}

TEST(SavePositionController, AfterResetTransformSavingDoesNothing) {
  SaveScene s;
  // Takes away the source transform. SavePosition then has to give up before it counts, copies or
  // flashes, until a transform is set again.
  s.controller->ResetTransform();
  s.controller->SavePosition();
  EXPECT_EQ(s.controller->maxNum, 0);
  EXPECT_EQ(s.parent->childCount(), 0);
  EXPECT_TRUE(s.save->enabled()) << "no flash started";
  s.controller->SetInstrumentalTransform(s.coil);
  s.controller->SavePosition();
  EXPECT_EQ(s.controller->maxNum, 1);
}

TEST(SavePositionController, TheFlashPeaksAtFullOpacityAndEndsTransparentOnTheVirtualClock) {
  // An opacity of 1.7 is out of range; it is expected to be cut to 1, in the controller's field as
  // well as on the image.
  SaveScene s(1.7f, 0.5f);
  s.controller->SavePosition();
  EXPECT_FALSE(s.save->enabled());
  EXPECT_FLOAT_EQ(s.flash->color.a, 0.0f) << "the first step runs in the frame of the save";
  EXPECT_FLOAT_EQ(s.flash->color.r, 0.2f);
  float peak = 0.0f;
  // The button coming back marks the end of the flash; the limit of 60 frames keeps the loop from
  // running forever if it never does. The peak must be exactly 1, so a frame has to show full
  // opacity and not step over it.
  for (int frame = 0; frame < 60 && !s.save->enabled(); ++frame) {
    s.runner.Step();
    peak = std::max(peak, s.flash->color.a);
  }
  EXPECT_FLOAT_EQ(peak, 1.0f);
  EXPECT_FLOAT_EQ(s.controller->maxAlpha, 1.0f);
  EXPECT_TRUE(s.save->enabled());
  EXPECT_EQ(s.flash->color, Color(1.0f / 255, 1.0f / 255, 1.0f / 255, 0.0f));
}

TEST(SavePositionController, DeactivationHalfwayStopsTheFlashAndFreesTheButton) {
  SaveScene s(1.0f, 1.0f);
  s.controller->SavePosition();
  s.runner.Advance(0.5f);
  EXPECT_GT(s.flash->color.a, 0.5f);
  // The cleanup must happen within this call: colour and button are checked without another frame.
  s.controller->gameObject()->SetActive(false);
  EXPECT_FLOAT_EQ(s.flash->color.a, 0.0f);
  EXPECT_TRUE(s.save->enabled());
  s.runner.Advance(1.0f);
  EXPECT_FLOAT_EQ(s.flash->color.a, 0.0f) << "the routine does not come back";
}

TEST(SavePositionController, AFlashOfNoLengthEndsAtOnce) {
  // Neither length leaves time for a frame, so the flash has to be over when SavePosition returns;
  // nothing is stepped before the checks.
  for (float seconds : {0.0f, -1.0f}) {
    SCOPED_TRACE(seconds);
    SaveScene s(1.0f, seconds);
    s.controller->SavePosition();
    EXPECT_TRUE(s.save->enabled());
    EXPECT_FLOAT_EQ(s.flash->color.a, 0.0f);
  }
}

TEST(SavePositionController, AMissingCopyParentLogsOneErrorAndStillCounts) {
  SaveScene s;
  s.controller->positionParent = nullptr;
  s.controller->SavePosition();
  EXPECT_EQ(s.log.Count("positionParent is not set"), 1u);
  EXPECT_EQ(s.controller->maxNum, 1);
  // The entry is added even without a copy, which keeps the size of objects equal to maxNum and
  // the selection's indexes valid.
  EXPECT_EQ(s.controller->objects.size(), 1u);
  s.controller->ShowSavedPosition();  // an entry without a copy: nothing to show, no crash
}

TEST(BobinaManager, TheFirstCoilIsCurrentAndActive) {
  testing::CoilFixture f;
  Ref<BobinaManager> manager;
  std::vector<Ref<Transform>> coils;
  f.Load([&] {
    manager = SceneObject::Create("Manager")->AddComponent<BobinaManager>();
    for (const char* name : {"A", "B", "C"}) {
      coils.push_back(SceneObject::Create(name)->transform());
      // All coils start inactive, so any that is found active was switched on by the manager.
      coils.back()->gameObject()->SetActive(false);
    }
  });
  for (const auto& c : coils) manager->AddToList(c);
  EXPECT_EQ(manager->currentBobina, coils[0]);
  EXPECT_TRUE(coils[0]->gameObject()->activeSelf());
  EXPECT_FALSE(coils[1]->gameObject()->activeSelf()) << "other coils keep their state";
  // Removing the current coil hands its role to the next in the list, switching the removed one
  // off and the new one on.
  manager->RemoveFromList(coils[0]);
  EXPECT_EQ(manager->currentBobina, coils[1]);
  EXPECT_TRUE(coils[1]->gameObject()->activeSelf());
  EXPECT_FALSE(coils[0]->gameObject()->activeSelf());
  manager->RemoveFromList(coils[1]);
  manager->RemoveFromList(coils[2]);
  // With the last coil gone the manager must hold no reference to any of them.
  EXPECT_FALSE(manager->currentBobina);
  EXPECT_TRUE(manager->bobinas.empty());
}

}  // namespace
}  // namespace quarvel
