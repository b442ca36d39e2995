#include "viewer/SceneSelector.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Gui.h"

namespace quarvel {

bool SceneSelector::created = false;

void SceneSelector::Awake() {
  Scene* active = SceneManager::GetActiveScene();
  Log::Info("Awake:{}", active != nullptr ? active->name() : std::string());
  // The flag is static because a new copy has no other link to the instance already kept.
  if (created) {
    isCopy_ = true;
    Destroy(gameObject());
    return;
  }
  DontDestroyOnLoad(gameObject());
  created = true;
}

void SceneSelector::OnGUI() {
  if (isCopy_) return;
  width = Screen::width();
  height = Screen::height();
  Scene* active = SceneManager::GetActiveScene();
  const std::string activeName = active != nullptr ? active->name() : std::string();
  // Kept across loads, it would otherwise stay over the menu (and its buttons) once the user
  // leaves its two scenes.
  if (activeName != myFirstScene && activeName != mySecondScene) return;
  nextScene = activeName == myFirstScene ? mySecondScene : myFirstScene;
  GUIStyle style = GUI::skin().button;
  style.alignment = TextAnchor::MiddleCenter;
  style.fontSize = 32;
  buttonRect = SceneSelectorRect(width, height);
  // Most of the button lies beyond the screen's right and bottom edges: the label is centred on
  // the part that shows, so it is never cut by an edge.
  style.padding.left += static_cast<int>(std::max(0.0f, -buttonRect.x));
  style.padding.right += static_cast<int>(std::max(0.0f, buttonRect.xMax() - static_cast<float>(width)));
  style.padding.bottom +=
      static_cast<int>(std::max(0.0f, buttonRect.y + buttonRect.height - static_cast<float>(height)));
  if (GUI::Button(buttonRect, activeName, style)) (void)SceneManager::LoadScene(nextScene, LoadSceneMode::Single);
}

namespace {

// The comma expression discards what RegisterReset returns and yields true. The reset clears
// created, so that the next run's first instance is not taken for a copy.
const bool kRegistered = reflect::Register<SceneSelector>("SceneSelector")
                             .Base<Component>()
                             .Field("myFirstScene", &SceneSelector::myFirstScene)
                             .Field("mySecondScene", &SceneSelector::mySecondScene) &&
                         (FrameSystems::RegisterReset("SceneSelector", [] { SceneSelector::created = false; }), true);

}  // namespace

}  // namespace quarvel
