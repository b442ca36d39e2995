// The fade sliders: materials swapped and alphas set on each renderer's own copy (the authored
// assets never change), hidden objects at 0, and the opacity slider's start value.
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "viewer/ModelManager.h"
#include "viewer/MultiModelManager.h"
#include "viewer/OpacityControl.h"

namespace quarvel::testing {
namespace {

// Both colours share their rgb and differ in alpha, 1.0 against 0.4. A changed alpha therefore
// stands out, while the red check of 0.8 holds whichever material a renderer ends up with.
const Color kOpaqueColour{0.8f, 0.2f, 0.3f, 1.0f};
const Color kTransparentColour{0.8f, 0.2f, 0.3f, 0.4f};

// Pins the threshold at 1. Below it the renderer gets the transparent kind with the slider value
// as its alpha, so 0.999 is still transparent. From 1 upward it gets the opaque kind with alpha
// maxColorAlpha, so 1.5 ends at 0.9 and not at 1.5.
TEST(MultiModelManager, FadesSwapTheMaterialAndSetTheAlpha) {
  const struct {
    float value;
    bool transparent;
    float alpha;
    // False for the value 0 alone: 0.5 already has the hidden object showing, even though the
    // models are still half faded.
    bool hiddenShown;
  } kCases[] = {
      {0.0f, true, 0.0f, false}, {0.5f, true, 0.5f, true},  {0.999f, true, 0.999f, true},
      {1.0f, false, 0.9f, true}, {1.5f, false, 0.9f, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ViewerFixture fixture;
    Ref<Material> opaque = ViewerFixture::MakeMaterial(MaterialKind::Opaque, kOpaqueColour);
    Ref<Material> transparent = ViewerFixture::MakeMaterial(MaterialKind::Transparent, kTransparentColour);
    Ref<MeshRenderer> a, b;
    Ref<SceneObject> hidden;
    Ref<MultiModelManager> manager;
    fixture.Load([&] {
      Ref<SceneObject> first = fixture.Plain("A");
      Ref<SceneObject> second = fixture.Plain("B");
      a = fixture.MakeModel(first, opaque);
      b = fixture.MakeModel(second, opaque);
      hidden = fixture.Plain("Hidden");
      manager = fixture.Plain("Fades")->AddComponent<MultiModelManager>();
      manager->models = {first, second};
      manager->disableModels = {hidden};
      manager->opaqueMaterial = opaque;
      manager->transparentMaterial = transparent;
      // Differs from the opaque asset's own alpha of 1.0, so the cases at 1 and above can tell an
      // alpha that was set from one merely carried over with the material.
      manager->maxColorAlpha = 0.9f;
    });
    manager->TransparentControl(c.value);
    for (const auto& renderer : {a, b}) {
      const Ref<Material> own = renderer->material();
      EXPECT_EQ(own->kind, c.transparent ? MaterialKind::Transparent : MaterialKind::Opaque);
      EXPECT_FLOAT_EQ(own->color.a, c.alpha);
      EXPECT_FLOAT_EQ(own->color.r, 0.8f);
      // Pointer comparisons: the renderer must hold a copy of its own, because a fade written to
      // either asset would reach whatever else uses it.
      EXPECT_NE(own.Get(), opaque.Get());
      EXPECT_NE(own.Get(), transparent.Get());
    }
    EXPECT_EQ(hidden->activeSelf(), c.hiddenShown);
    EXPECT_EQ(opaque->color, kOpaqueColour);
    EXPECT_EQ(transparent->color, kTransparentColour);
  }
}

// Unlike the two-material fade above, there is one material and no upper limit: the kind stays
// Transparent throughout, and 1.5 arrives as alpha 1.5.
TEST(ModelManager, FadesTheModelsOwnMaterialWithoutSwappingIt) {
  const struct {
    float value;
    float alpha;
    bool hiddenShown;
  } kCases[] = {
      {0.0f, 0.0f, false}, {0.5f, 0.5f, true}, {0.999f, 0.999f, true}, {1.0f, 1.0f, true}, {1.5f, 1.5f, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    ViewerFixture fixture;
    Ref<Material> skin = ViewerFixture::MakeMaterial(MaterialKind::Transparent, kTransparentColour);
    Ref<MeshRenderer> renderer;
    Ref<SceneObject> hidden;
    Ref<ModelManager> manager;
    fixture.Load([&] {
      Ref<SceneObject> model = fixture.Plain("Skin");
      renderer = fixture.MakeModel(model, skin);
      hidden = fixture.Plain("Hidden");
      manager = fixture.Plain("Fades")->AddComponent<ModelManager>();
      manager->model = model;
      manager->disableModels = {hidden};
    });
    manager->TransparentControl(c.value);
    const Ref<Material> own = renderer->material();
    EXPECT_NE(own.Get(), skin.Get());
    EXPECT_EQ(own->kind, MaterialKind::Transparent);
    // The expected colour borrows the rgb of the actual one, so alpha is what decides this
    // comparison.
    EXPECT_EQ(Color(own->color.r, own->color.g, own->color.b, c.alpha), own->color);
    EXPECT_EQ(hidden->activeSelf(), c.hiddenShown);
    EXPECT_EQ(skin->color, kTransparentColour);
  }
}

// Covers both directions of the link: the model's alpha sets the slider on load, then the slider
// sets the model's alpha.
TEST(OpacityControl, StartsAtTheModelsAlphaAndFadesItsFirstRendererBelow) {
  ViewerFixture fixture;
  Ref<Material> glass = ViewerFixture::MakeMaterial(MaterialKind::TransparentVertexColor, kTransparentColour);
  Ref<MeshRenderer> deep, other;
  Ref<Slider> slider;
  std::vector<float> notified;
  fixture.Load([&] {
    Ref<SceneObject> skin = fixture.Plain("Skin");
    Ref<SceneObject> first = fixture.Plain("First", skin);
    // Deep sits two levels below the skin and Second one level. A level-by-level search would
    // reach Second first, so the nesting shows which order is used.
    deep = fixture.MakeModel(fixture.Plain("Deep", first), glass);
    other = fixture.MakeModel(fixture.Plain("Second", skin), glass);
    // Starts at 1, away from the material's 0.4, so reading 0.4 after the load proves that the
    // control moved it.
    slider = fixture.MakeSlider("Opacity", 0, 1, 1);
    // Added while the scene is being built, so it is already listening when the control sets its
    // start value.
    slider->onValueChanged.AddListener([&](float v) { notified.push_back(v); });
    auto control = fixture.Plain("Opacity")->AddComponent<OpacityControl>();
    control->skin = skin;
    control->slider = slider;
  });
  EXPECT_FLOAT_EQ(slider->value(), 0.4f);
  EXPECT_TRUE(notified.empty());  // set without notifying
  slider->SetValue(0.25f);
  EXPECT_FLOAT_EQ(deep->material()->color.a, 0.25f);  // depth first: First/Deep before Second
  EXPECT_FLOAT_EQ(other->material()->color.a, 0.4f);
  EXPECT_EQ(glass->color, kTransparentColour);
}

}  // namespace
}  // namespace quarvel::testing
