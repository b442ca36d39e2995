/*
 * Switches one screen between a list and a form with a single button whose effect depends on
 * currentState. From the list, ShowEditPanel opens the form; from the form, it reloads the active
 * scene, and the new scene's Start brings the list back. Start and Update feed the button and the
 * Escape key into that method. Scene changes go straight to SceneManager or wait, through Invoke
 * or a coroutine.
 */
#include "admin/PanelControllerUserEdit.h"

#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"

namespace quarvel {

// Without an editPanel the state stays isEdit, so a press of the button reloads the scene instead
// of opening a form.
void PanelControllerUserEdit::Start() {
  currentState = PanelState::isEdit;
  if (editButton) {
    editButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->ShowEditPanel();
    });
  }
  if (editPanel) ShowListPanel();
}

void PanelControllerUserEdit::Update() {
  if (!Input::GetKeyDown(KeyCode::Escape) || currentState != PanelState::isEdit) return;
  // Needs a listPanel as well: with no list to go back to, Escape does nothing.
  if (editPanel && editPanel->activeInHierarchy() && listPanel) ShowEditPanel();
}

void PanelControllerUserEdit::ShowListPanel() {
  currentState = PanelState::isList;
  if (editPanel) editPanel->SetActive(false);
  if (listPanel) listPanel->SetActive(true);
}

void PanelControllerUserEdit::ShowEditPanel() {
  if (currentState == PanelState::isList) {
    SetButtonImage(leftImage);
  } else {
    // The reload is what empties the form; hiding the panel would keep the typed text.
    ReloadScene();
    SetButtonImage(addImage);
  }
  currentState = PanelState::isEdit;
  if (editPanel) editPanel->SetActive(true);
  if (listPanel) listPanel->SetActive(false);
  if (editPanel) (void)InputField::FocusFirstEmpty(*editPanel);
}

void PanelControllerUserEdit::SetButtonImage(const Ref<Sprite>& sprite) {
  if (!editButton) return;
  if (Ref<Image> image = editButton->GetComponent<Image>()) image->SetSprite(sprite);
}

void PanelControllerUserEdit::ReloadScene() {
  Scene* active = SceneManager::GetActiveScene();
  if (active == nullptr) return;
  // A scene with a negative build index is loaded by its name.
  if (active->buildIndex() >= 0) {
    (void)SceneManager::LoadScene(active->buildIndex());
  } else {
    (void)SceneManager::LoadScene(active->name());
  }
}

void PanelControllerUserEdit::ReloadSceneOnTime(float time) { Invoke("ReloadScene", time); }

void PanelControllerUserEdit::LoadScene(const std::string& name) { (void)SceneManager::LoadScene(name); }

void PanelControllerUserEdit::LoadSceneOnTime(const std::string& name, float time) {
  StartCoroutine(LoadAfter(name, time));
}

// Takes the name by value: the coroutine goes on after its caller has returned, when a reference
// could dangle.
Routine PanelControllerUserEdit::LoadAfter(std::string name, float time) {
  co_await WaitForSeconds(time);
  LoadScene(name);
}

namespace {
const bool kRegistered = reflect::Register<PanelControllerUserEdit>("PanelControllerUserEdit")
                             .Base<Component>()
                             .Field("editPanel", &PanelControllerUserEdit::editPanel)
                             .Field("listPanel", &PanelControllerUserEdit::listPanel)
                             .Field("editButton", &PanelControllerUserEdit::editButton)
                             .Field("addImage", &PanelControllerUserEdit::addImage)
                             .Field("leftImage", &PanelControllerUserEdit::leftImage)
                             .Method("ShowEditPanel", &PanelControllerUserEdit::ShowEditPanel)
                             .Method("ShowListPanel", &PanelControllerUserEdit::ShowListPanel)
                             .Method("ReloadScene", &PanelControllerUserEdit::ReloadScene)
                             .Method("LoadScene", &PanelControllerUserEdit::LoadScene);
}  // namespace

}  // namespace quarvel
