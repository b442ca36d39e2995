#include "platform/ui/InputField.h"

#include <algorithm>

#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Utf8.h"

namespace quarvel {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

bool AcceptsCharacter(ContentType type, std::u32string_view text, std::size_t position, char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  switch (type) {
    case ContentType::IntegerNumber:
      if (c == U'-') return position == 0 && text.find(U'-') == std::u32string_view::npos;
      return IsDigit(c);
    case ContentType::DecimalNumber:
      if (c == U'-') return position == 0 && text.find(U'-') == std::u32string_view::npos;
      if (c == U'.' || c == U',') {
        return text.find(U'.') == std::u32string_view::npos && text.find(U',') == std::u32string_view::npos;
      }
      return IsDigit(c);
    case ContentType::Pin:
      return IsDigit(c);
    case ContentType::Alphanumeric:
      return IsDigit(c) || IsLetter(c);
    case ContentType::EmailAddress: {
      if (IsDigit(c) || IsLetter(c)) return true;
      if (c == U'@') return text.find(U'@') == std::u32string_view::npos;
      if (c == U'.') {
        const bool afterDot = position > 0 && text[position - 1] == U'.';
        const bool beforeDot = position < text.size() && text[position] == U'.';
        return !afterDot && !beforeDot;
      }
      return std::u32string_view(U"!#$%&'*+-/=?^_`{|}~").find(c) != std::u32string_view::npos;
    }
    case ContentType::Standard:
    case ContentType::Autocorrected:
    case ContentType::Name:
    case ContentType::Password:
    case ContentType::Custom:
      return true;
  }
  return true;
}

void InputField::StoreText(std::string value, bool notify) {
  if (text_ == value) return;
  std::erase(value, '\0');
  text_ = std::move(value);
  caret_ = std::min(caret_, static_cast<int>(utf8::Length(text_)));
  UpdateLabel();
  if (notify) onValueChanged.Invoke(text_);
}

std::string InputField::displayText() const {
  if (contentType != ContentType::Password) return text_;
  return std::string(utf8::Length(text_), asteriskChar);
}

void InputField::SetCaretPosition(int position) {
  caret_ = std::clamp(position, 0, static_cast<int>(utf8::Length(text_)));
}

void InputField::UpdateLabel() {
  if (textComponent) textComponent->text = displayText();
  if (placeholder) placeholder->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (!IsActive() || !IsInteractable() || editing_) return;
  EventSystem* system = EventSystem::current();
  if (system != nullptr && system->currentSelectedGameObject().Get() != owner() && !system->alreadySelecting()) {
    system->SetSelectedGameObject(gameObject());  // our OnSelect begins the editing
    if (editing_) return;
  }
  BeginEditing();
}

void InputField::BeginEditing() {
  if (!IsActive() || !IsInteractable() || editing_) return;
  editing_ = true;
  originalText_ = text_;
  caret_ = static_cast<int>(utf8::Length(text_));
}

void InputField::DeactivateInputField() { EndEditing(false); }

void InputField::EndEditing(bool canceled) {
  if (!editing_) return;
  editing_ = false;
  if (canceled && restoreOriginalTextOnEscape) SetText(originalText_);
  UpdateLabel();
  // A field switched to non-interactable while editing ends silently.
  if (IsInteractable()) onEndEdit.Invoke(text_);
}

void InputField::Insert(char32_t c) {
  std::u32string codepoints = utf8::Decode(text_);
  if (characterLimit > 0 && static_cast<int>(codepoints.size()) >= characterLimit) return;
  const auto at = static_cast<std::size_t>(std::clamp(caret_, 0, static_cast<int>(codepoints.size())));
  if (!AcceptsCharacter(contentType, codepoints, at, c)) return;
  codepoints.insert(codepoints.begin() + static_cast<std::ptrdiff_t>(at), c);
  caret_ = static_cast<int>(at) + 1;
  SetText(utf8::Encode(codepoints));
}

void InputField::Backspace() {
  std::u32string codepoints = utf8::Decode(text_);
  const int at = std::clamp(caret_, 0, static_cast<int>(codepoints.size()));
  if (at == 0) return;
  codepoints.erase(codepoints.begin() + (at - 1));
  caret_ = at - 1;
  SetText(utf8::Encode(codepoints));
}

void InputField::DeleteForward() {
  std::u32string codepoints = utf8::Decode(text_);
  const int at = std::clamp(caret_, 0, static_cast<int>(codepoints.size()));
  if (at >= static_cast<int>(codepoints.size())) return;
  codepoints.erase(codepoints.begin() + at);
  SetText(utf8::Encode(codepoints));
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
  if (!editing_) return;
  eventData.Use();
  bool submit = false;
  // Typed characters first, then the editing keys of the same frame, then Enter/Escape.
  for (char32_t c : utf8::Decode(Input::inputString())) {
    if (c == U'\b') {
      if (CanEdit()) Backspace();
    } else if (c == U'\n' || c == U'\r') {
      submit = true;
      break;
    } else if (CanEdit()) {
      Insert(c);
    }
  }
  if (Input::GetKeyDown(KeyCode::Backspace) && CanEdit()) Backspace();
  if (Input::GetKeyDown(KeyCode::Delete) && CanEdit()) DeleteForward();
  if (Input::GetKeyDown(KeyCode::LeftArrow)) SetCaretPosition(caret_ - 1);
  if (Input::GetKeyDown(KeyCode::RightArrow)) SetCaretPosition(caret_ + 1);
  if (Input::GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
  if (Input::GetKeyDown(KeyCode::End)) SetCaretPosition(static_cast<int>(utf8::Length(text_)));
  if (submit || Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
    onSubmit.Invoke(text_);
    EndEditing(false);
  } else if (Input::GetKeyDown(KeyCode::Escape)) {
    EndEditing(true);
  }
}

void InputField::OnSelect(BaseEventData& eventData) {
  Selectable::OnSelect(eventData);
  onSelect.Invoke(text_);
  BeginEditing();
}

void InputField::OnDeselect(BaseEventData& eventData) {
  EndEditing(false);
  Selectable::OnDeselect(eventData);
  onDeselect.Invoke(text_);
}

void InputField::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  Selectable::OnPointerDown(eventData);
  // Pressing a field that is still selected after Enter starts a new editing session.
  if (isSelected() && !editing_) ActivateInputField();
}

void InputField::OnSubmit(BaseEventData&) {
  if (IsActive() && IsInteractable() && !editing_) ActivateInputField();
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  UpdateLabel();
}

void InputField::OnDisable() {
  EndEditing(false);
  Selectable::OnDisable();
}

const bool InputField::kRegistered = reflect::Register<InputField>("InputField")
                                         .Base<Selectable>()
                                         .Field("text", &InputField::text_)
                                         .Field("textComponent", &InputField::textComponent)
                                         .Field("placeholder", &InputField::placeholder)
                                         .Field("contentType", &InputField::contentType)
                                         .Field("characterLimit", &InputField::characterLimit)
                                         .Field("readOnly", &InputField::readOnly)
                                         .Field("restoreOriginalTextOnEscape", &InputField::restoreOriginalTextOnEscape)
                                         .Field("onValueChanged", &InputField::onValueChanged)
                                         .Field("onEndEdit", &InputField::onEndEdit)
                                         .Field("onSubmit", &InputField::onSubmit)
                                         .Field("onSelect", &InputField::onSelect)
                                         .Field("onDeselect", &InputField::onDeselect)
                                         .Method("SetText", &InputField::SetText)
                                         .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
                                         .Method("ActivateInputField", &InputField::ActivateInputField)
                                         .Method("DeactivateInputField", &InputField::DeactivateInputField);
const bool kContentTypeRegistered = reflect::RegisterEnum<ContentType>({{"Standard", ContentType::Standard},
                                                                        {"Autocorrected", ContentType::Autocorrected},
                                                                        {"IntegerNumber", ContentType::IntegerNumber},
                                                                        {"DecimalNumber", ContentType::DecimalNumber},
                                                                        {"Alphanumeric", ContentType::Alphanumeric},
                                                                        {"Name", ContentType::Name},
                                                                        {"EmailAddress", ContentType::EmailAddress},
                                                                        {"Password", ContentType::Password},
                                                                        {"Pin", ContentType::Pin},
                                                                        {"Custom", ContentType::Custom}});

}  // namespace quarvel
