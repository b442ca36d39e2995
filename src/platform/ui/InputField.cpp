/*
 * Implements a one-line text field that edits UTF-8 text by whole code points and shows the part
 * around the caret. The caret and the start of the view are each held as a code point index and as
 * a byte offset, so that edits need not count from the start of the text. OnSelect opens an
 * editing session, OnUpdateSelected feeds it each frame's keys, and Enter, Escape, deselecting or
 * disabling closes it through EndEditing. Edits go through TextChanged, which raises
 * onValueChanged and has UpdateLabel copy the visible slice into textComponent, at once or after
 * the frame's typing.
 */
#include "platform/ui/InputField.h"

#include <algorithm>
#include <cstdlib>

#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Utf8.h"

namespace quarvel {
namespace {

// ASCII digits only; digits of other scripts are refused by the number, PIN and alphanumeric
// types.
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

// Judges c as if it were about to be inserted at position, a code point index into text, and
// changes nothing itself.
bool AcceptsCharacter(ContentType type, std::u32string_view text, std::size_t position, char32_t c) {
  // Control characters are refused for every type, so a tab or line break cannot be inserted;
  // Paste turns those into spaces beforehand.
  if (c < 0x20 || c == 0x7F) return false;
  switch (type) {
    case ContentType::IntegerNumber:
      // In "5" a minus is accepted at position 0 and refused at position 1; in "-5" a second one
      // is refused anywhere.
      if (c == U'-') return position == 0 && text.find(U'-') == std::u32string_view::npos;
      return IsDigit(c);
    case ContentType::DecimalNumber:
      if (c == U'-') return position == 0 && text.find(U'-') == std::u32string_view::npos;
      // Point and comma count as the same separator, so "1,5" takes neither another comma nor a
      // point.
      if (c == U'.' || c == U',') {
        return text.find(U'.') == std::u32string_view::npos && text.find(U',') == std::u32string_view::npos;
      }
      return IsDigit(c);
    case ContentType::Pin:
      return IsDigit(c);
    case ContentType::Alphanumeric:
      return IsDigit(c) || IsLetter(c);
    // An e-mail field keeps what is typed, blanks and angle brackets included: the check before
    // a save refuses what is not an address and says so, where a dropped character would turn
    // "Ana <ana@x.example>" silently into another, valid address. The type still asks a touch
    // keyboard for its e-mail layout.
    case ContentType::EmailAddress:
    case ContentType::Standard:
    case ContentType::Autocorrected:
    case ContentType::Name:
    case ContentType::Password:
    case ContentType::Custom:
      return true;
  }
  // Reached by a type without a case above, which then accepts the same characters as Standard.
  return true;
}

namespace {

// Byte offset of the code point before `at` in valid UTF-8.
std::size_t PreviousStart(const std::string& text, std::size_t at) {
  if (at == 0) return 0;
  // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. In "aé", bytes
  // 61 C3 A9, stepping back from 3 passes A9 at 2 and stops at C3, offset 1.
  --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Byte offset just after the code point at `at` in valid UTF-8.
std::size_t NextStart(const std::string& text, std::size_t at) {
  // At or past the end the result stays at the text's size, so callers can step without a check of
  // their own.
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// The code point starting at byte `at` of valid UTF-8.
char32_t CodePointAt(const std::string& text, std::size_t at) {
  // The caller must pass an offset inside the text, at the first byte of a character.
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto continuation = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + k]) & 0x3F);
  };
  if (lead < 0x80) return lead;
  // Only a text written around StoreText could end inside a character; it reads as one.
  if (NextStart(text, at) - at < (lead < 0xE0 ? 2u : lead < 0xF0 ? 3u : 4u)) return U'\uFFFD';
  // For é, bytes C3 A9: 0x03 << 6 is 0xC0, and with 0x29 from the second byte it gives 0xE9.
  if (lead < 0xE0) return (static_cast<char32_t>(lead & 0x1F) << 6) | continuation(1);
  if (lead < 0xF0) return (static_cast<char32_t>(lead & 0x0F) << 12) | (continuation(1) << 6) | continuation(2);
  return (static_cast<char32_t>(lead & 0x07) << 18) | (continuation(1) << 12) | (continuation(2) << 6) |
         continuation(3);
}

// The rules of these types look at the rest of the text; the others judge a character alone.
bool NeedsTheText(ContentType type) { return type == ContentType::IntegerNumber || type == ContentType::DecimalNumber; }

}  // namespace

void InputField::StoreText(std::string value, bool notify) {
  // Storing the text already held is no change: caret, selection and view stay, and no event is
  // raised.
  if (text_ == value) return;
  std::erase(value, '\0');
  // Kept as valid UTF-8, so caret moves and edits step over whole characters.
  text_ = utf8::Sanitize(value);
  length_ = static_cast<int>(utf8::Length(text_));
  SetCaretPosition(std::min(caret_, length_));
  anchor_ = caret_;
  scrollStart_ = 0;
  scrollStartByte_ = 0;
  TextChanged(notify);
}

// The reflected "text" field writes text_ directly, past StoreText, so the text is sanitized and
// its length counted again here. Caret, selection and view go back to the start, because offsets
// from an earlier text may fall inside a character of this one.
void InputField::SyncWithText() {
  std::erase(text_, '\0');
  text_ = utf8::Sanitize(text_);
  length_ = static_cast<int>(utf8::Length(text_));
  caret_ = 0;
  caretByte_ = 0;
  anchor_ = 0;
  scrollStart_ = 0;
  scrollStartByte_ = 0;
}

void InputField::Start() {
  SyncWithText();
  UpdateLabel();
}

void InputField::LateUpdate() {
  if (!textComponent) return;
  const RectTransform* rect = textComponent->rectTransform();
  // UpdateLabel stores the width it worked with, so the label is rebuilt after a layout change and
  // not on every frame.
  if (rect != nullptr && rect->rect().width != labelWidth_) UpdateLabel();
}

void InputField::TextChanged(bool notify) {
  // A paste of 200 accepted characters comes through here 200 times, once per Insert. The flag
  // turns that into a single label update, while listeners still hear of each step.
  if (typing_) {
    labelStale_ = true;  // updated once the frame's typing is done
  } else {
    UpdateLabel();
  }
  // The event takes the text by value: with nobody listening, typing need not copy it.
  if (notify && (onValueChanged.listenerCount() > 0 || !onValueChanged.persistent.empty())) {
    onValueChanged.Invoke(text_);
  }
}

std::string InputField::displayText() const {
  if (contentType != ContentType::Password) return text_;
  // One mask character per code point, not per byte: "é1" is three bytes but shows two.
  return std::string(static_cast<std::size_t>(length_), asteriskChar);
}

// Collapses the selection, and leaves refreshing the label to the caller.
void InputField::SetCaretPosition(int position) {
  MoveCaretTo(position);
  anchor_ = caret_;
}

// The start becomes the fixed anchor and the end the moving caret, both clamped to the text.
void InputField::SetSelection(int start, int end) {
  MoveCaretTo(start);
  anchor_ = caret_;
  MoveCaretTo(end);
  UpdateLabel();
}

void InputField::MoveCaretTo(int position) {
  // The nearest of three starting points is used. With 100 characters and the caret at 90, going
  // to 5 restarts at 0 and takes 5 steps instead of 85; from 10 to 98 it jumps to the end and
  // takes 2 steps back.
  const int target = std::clamp(position, 0, length_);
  // Steps from where the caret is (arrows move by one), else from the nearer end.
  if (std::abs(target - caret_) > target) {
    caret_ = 0;
    caretByte_ = 0;
  } else if (std::abs(target - caret_) > length_ - target) {
    caret_ = length_;
    caretByte_ = text_.size();
  }
  for (; caret_ < target; ++caret_) caretByte_ = NextStart(text_, caretByte_);
  for (; caret_ > target; --caret_) caretByte_ = PreviousStart(text_, caretByte_);
  // A caret left of the view pulls the view's start with it. One beyond the right edge is left to
  // UpdateLabel, which knows the widths.
  if (caret_ < scrollStart_) {
    scrollStart_ = caret_;
    scrollStartByte_ = caretByte_;
  }
}

// Needs textComponent to be set; UpdateLabel returns before calling this when it is not. Passwords
// are measured by their mask character, as that is what is drawn.
float InputField::AdvanceOf(std::size_t at) const {
  const char32_t c =
      contentType == ContentType::Password ? static_cast<char32_t>(asteriskChar) : CodePointAt(text_, at);
  return FontMetrics::Default().Advance(c, static_cast<float>(textComponent->fontSize));
}

void InputField::UpdateLabel() {
  if (placeholder) placeholder->SetEnabled(text_.empty());
  if (!textComponent) return;
  // One line that scrolls sideways: the label shows the part of the text around the caret that
  // fits its width, measured character by character from the caret, so a long text costs only
  // what is shown.
  textComponent->wordWrap = false;
  const RectTransform* rect = textComponent->rectTransform();
  const float width = rect != nullptr ? rect->rect().width : 0.0f;
  // Stored before the early return below, so LateUpdate notices when a label without a width
  // receives one.
  labelWidth_ = width;
  // With no width there is nothing to scroll in, so the label gets the whole text for now.
  if (width <= 0.0f) {
    textComponent->text = displayText();
    return;
  }
  // The earliest start from which the caret is still in view.
  std::size_t start = caretByte_;
  int startIndex = caret_;
  // Stopping at scrollStart_ keeps the view still while the caret moves inside it. With characters
  // 10 wide, a width of 35, the view at 0 and the caret at 5, it steps back to 4, 3 and 2, using
  // 30; the next would make 40, so the view now starts at 2.
  for (float used = 0.0f; startIndex > scrollStart_;) {
    const std::size_t previous = PreviousStart(text_, start);
    used += AdvanceOf(previous);
    if (used > width) break;
    start = previous;
    --startIndex;
  }
  scrollStart_ = startIndex;
  scrollStartByte_ = start;
  std::size_t end = start;
  float used = 0.0f;
  // Fills the room to the right from the start just found, so characters after the caret show as
  // well.
  while (end < text_.size()) {
    const float advance = AdvanceOf(end);
    if (used + advance > width) break;
    used += advance;
    end = NextStart(text_, end);
  }
  // Text removed at the end lets earlier characters back into view.
  while (end == text_.size() && scrollStartByte_ > 0) {
    // With characters 10 wide and a width of 35, "abcdef" scrolled to show "def" keeps "de" once f
    // is deleted. That uses 20, so c comes back at 30, and b, at 40, does not.
    const std::size_t previous = PreviousStart(text_, scrollStartByte_);
    const float advance = AdvanceOf(previous);
    if (used + advance > width) break;
    used += advance;
    scrollStartByte_ = previous;
    --scrollStart_;
  }
  if (contentType == ContentType::Password) {
    // The slice is cut in bytes but masked per code point, so its characters are counted first.
    textComponent->text.assign(static_cast<std::size_t>(utf8::Length(
                                   std::string_view(text_).substr(scrollStartByte_, end - scrollStartByte_))),
                               asteriskChar);
  } else {
    textComponent->text.assign(text_, scrollStartByte_, end - scrollStartByte_);
  }
}

void InputField::ActivateInputField() {
  if (!IsActive() || !IsInteractable() || editing_) return;
  EventSystem* system = EventSystem::current();
  // Selecting goes through the event system so that its selection and the edited field agree.
  // Without a system, when this field is already selected, or during a selection change, editing
  // begins directly below.
  if (system != nullptr && system->currentSelectedGameObject().Get() != owner() && !system->alreadySelecting()) {
    system->SetSelectedGameObject(gameObject());  // our OnSelect begins the editing
    if (editing_) return;
  }
  BeginEditing();
}

void InputField::BeginEditing() {
  if (!IsActive() || !IsInteractable() || editing_) return;
  editing_ = true;
  SyncWithText();
  // Taken after SyncWithText, so Escape brings back the cleaned text and not the raw field value.
  originalText_ = text_;
  SetCaretPosition(length_);
  UpdateLabel();
}

// Ends like Enter without the submit: the text is kept, not restored.
void InputField::DeactivateInputField() { EndEditing(false); }

// Takes the first match in the order GetComponentsInChildren returns, passing over read-only,
// inactive and non-interactable fields. False means nothing was activated.
bool InputField::FocusFirstEmpty(SceneObject& root) {
  if (!root.activeInHierarchy()) return false;
  for (const Ref<InputField>& field : root.GetComponentsInChildren<InputField>()) {
    if (field->IsActive() && field->IsInteractable() && !field->readOnly && field->text().empty()) {
      field->ActivateInputField();
      return true;
    }
  }
  return false;
}

void InputField::EndEditing(bool canceled) {
  // Several paths can end the same session, such as Enter followed by a deselect. Only the first
  // gets past this check, so onEndEdit is raised once at most.
  if (!editing_) return;
  // Cleared before any listener runs, so a listener that deselects or disables the field does not
  // end the session again.
  editing_ = false;
  if (canceled && restoreOriginalTextOnEscape) SetText(originalText_);
  UpdateLabel();
  // A field switched to non-interactable while editing ends silently.
  if (IsInteractable()) onEndEdit.Invoke(text_);
}

void InputField::Insert(char32_t c) {
  // The selection goes before the limit is checked, so a full field can still be overtyped: with a
  // limit of 5 and two of five characters selected, the length drops to 3 and c has room.
  DeleteSelection();
  // The limit counts code points, not bytes, and 0 or less means no limit.
  if (characterLimit > 0 && length_ >= characterLimit) return;
  // Decoding the whole text for each character is spared for the types whose rules do not look at
  // it.
  const bool accepted = NeedsTheText(contentType)
                            ? AcceptsCharacter(contentType, utf8::Decode(text_), static_cast<std::size_t>(caret_), c)
                            : AcceptsCharacter(contentType, {}, 0, c);
  if (!accepted) return;
  std::string encoded;
  utf8::Append(encoded, c);
  text_.insert(caretByte_, encoded);
  // An é moves the byte offset by 2 but the caret and the length by 1.
  caretByte_ += encoded.size();
  ++caret_;
  ++length_;
  anchor_ = caret_;
  TextChanged(true);
}

// Each character passes through Insert, so the limit and the content type hold for pasted text
// too: "12-34" pasted into an empty PIN field leaves "1234".
void InputField::Paste(const std::string& pasted) {
  DeleteSelection();
  char32_t previous = 0;
  for (char32_t c : utf8::Decode(pasted)) {
    // A '\r' becomes a space and the '\n' right after it is dropped, so "a\r\nb" pastes as "a b"
    // with one space.
    const bool secondHalfOfCrLf = c == U'\n' && previous == U'\r';
    previous = c;
    if (secondHalfOfCrLf) continue;
    Insert(c == U'\r' || c == U'\n' || c == U'\t' ? U' ' : c);
  }
}

void InputField::SelectAll() {
  anchor_ = 0;
  MoveCaretTo(length_);
  UpdateLabel();
}

// Walks from the start of the text, so its cost grows with the index; an index past the end gives
// the text's size.
std::size_t InputField::ByteOffsetOf(int codePoint) const {
  std::size_t at = 0;
  for (int i = 0; i < codePoint && at < text_.size(); ++i) at = NextStart(text_, at);
  return at;
}

std::string InputField::SelectedText() const {
  const std::size_t from = ByteOffsetOf(selectionStart());
  return text_.substr(from, ByteOffsetOf(selectionEnd()) - from);
}

// Returns whether anything was removed, which tells Backspace and DeleteForward that their work is
// done.
bool InputField::DeleteSelection() {
  if (anchor_ == caret_) return false;
  const int start = selectionStart();
  const int end = selectionEnd();
  // Both byte offsets are worked out on the text as it was; after the erase, the end index would
  // point elsewhere.
  const std::size_t from = ByteOffsetOf(start);
  text_.erase(from, ByteOffsetOf(end) - from);
  length_ -= end - start;
  caret_ = anchor_ = start;
  caretByte_ = from;
  if (caret_ < scrollStart_) {
    scrollStart_ = caret_;
    scrollStartByte_ = caretByte_;
  }
  TextChanged(true);
  return true;
}

bool InputField::HandleEditingShortcuts() {
  if (!Input::GetKey(KeyCode::LeftControl) && !Input::GetKey(KeyCode::RightControl)) return false;
  if (Input::GetKeyDown(KeyCode::A)) {
    // Sets the selection without calling SelectAll, because OnUpdateSelected refreshes the label
    // once after all of the frame's keys.
    anchor_ = 0;
    MoveCaretTo(length_);
    return true;
  }
  // A password never reaches the clipboard from here, and cutting one removes nothing either,
  // since the deletion depends on the same condition.
  const bool mayCopy = contentType != ContentType::Password && anchor_ != caret_;
  if (Input::GetKeyDown(KeyCode::C)) {
    if (mayCopy) Clipboard::SetText(SelectedText());
    return true;
  }
  if (Input::GetKeyDown(KeyCode::X)) {
    if (mayCopy && CanEdit()) {
      Clipboard::SetText(SelectedText());
      DeleteSelection();
    }
    return true;
  }
  if (Input::GetKeyDown(KeyCode::V)) {
    if (CanEdit()) Paste(Clipboard::GetText());
    return true;
  }
  return false;
}

void InputField::Backspace() {
  if (DeleteSelection() || caret_ == 0) return;
  // Removes one code point however many bytes it has. A letter followed by a separate combining
  // accent therefore takes two presses.
  const std::size_t previous = PreviousStart(text_, caretByte_);
  text_.erase(previous, caretByte_ - previous);
  caretByte_ = previous;
  --caret_;
  --length_;
  anchor_ = caret_;
  if (caret_ < scrollStart_) {
    scrollStart_ = caret_;
    scrollStartByte_ = caretByte_;
  }
  TextChanged(true);
}

void InputField::DeleteForward() {
  if (DeleteSelection() || caret_ >= length_) return;
  // The caret stays where it is and only text after it goes, so its index and byte offset remain
  // valid.
  text_.erase(caretByte_, NextStart(text_, caretByte_) - caretByte_);
  --length_;
  TextChanged(true);
}

void InputField::OnUpdateSelected(BaseEventData& eventData) {
  if (!editing_) return;
  eventData.Use();
  bool submit = false;
  typing_ = true;
  // Typed characters first, then the editing keys of the same frame, then Enter/Escape.
  for (char32_t c : utf8::Decode(Input::inputString())) {
    if (c == U'\b') {
      if (CanEdit()) Backspace();
    } else if (c == U'\n' || c == U'\r') {
      // Enter ends the typing: characters that follow it in the same frame's input are dropped.
      submit = true;
      break;
    } else if (CanEdit()) {
      Insert(c);
    }
  }
  // Taken after the typed characters, whose changes already mark the label stale. These two catch
  // the moves that alter no text, such as arrows and Ctrl+A.
  const int caretBefore = caret_;
  const int anchorBefore = anchor_;
  HandleEditingShortcuts();
  if (Input::GetKeyDown(KeyCode::Backspace) && CanEdit()) Backspace();
  if (Input::GetKeyDown(KeyCode::Delete) && CanEdit()) DeleteForward();
  const bool extend = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
  // `collapsed` is where an arrow without Shift puts the caret when text is selected: at the
  // selection's side, as text editors do.
  const auto moveTo = [&](int position, int collapsed) {
    if (extend) {
      MoveCaretTo(position);
      return;
    }
    SetCaretPosition(anchor_ != caret_ ? collapsed : position);
  };
  // With 1 to 3 selected, Left goes to 1 and Right to 3. Positions beyond the ends are allowed: at
  // caret 0, Left asks for -1 and MoveCaretTo clamps it to 0.
  if (Input::GetKeyDown(KeyCode::LeftArrow)) moveTo(caret_ - 1, selectionStart());
  if (Input::GetKeyDown(KeyCode::RightArrow)) moveTo(caret_ + 1, selectionEnd());
  if (Input::GetKeyDown(KeyCode::Home)) moveTo(0, 0);
  if (Input::GetKeyDown(KeyCode::End)) moveTo(length_, length_);
  // Cleared before the listeners of onSubmit and onEndEdit run, so a text they set updates the
  // label at once instead of waiting for another frame's typing.
  typing_ = false;
  if (labelStale_ || caret_ != caretBefore || anchor_ != anchorBefore) UpdateLabel();
  labelStale_ = false;
  if (submit || Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
    // Submit listeners run first, while the session is still open; onEndEdit follows. Enter wins
    // over Escape when both come in one frame.
    onSubmit.Invoke(text_);
    EndEditing(false);
  } else if (Input::GetKeyDown(KeyCode::Escape)) {
    EndEditing(true);
  }
}

void InputField::OnSelect(BaseEventData& eventData) {
  Selectable::OnSelect(eventData);
  // Listeners run before the session begins, so a text they set here is the one Escape later
  // restores.
  onSelect.Invoke(text_);
  BeginEditing();
}

void InputField::OnDeselect(BaseEventData& eventData) {
  // Ending first means onEndEdit listeners hear the final text before onDeselect is raised.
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

// Lets a submit event reopen a field that is selected but not being edited, as it is after Enter.
void InputField::OnSubmit(BaseEventData&) {
  if (IsActive() && IsInteractable() && !editing_) ActivateInputField();
}

void InputField::OnEnable() {
  Selectable::OnEnable();
  // The text may have been written through reflection before the object was enabled, so length and
  // caret are rebuilt before the label is drawn.
  SyncWithText();
  UpdateLabel();
}

void InputField::OnDisable() {
  // Disabling in mid-edit keeps what was typed instead of restoring the original.
  EndEditing(false);
  Selectable::OnDisable();
}

// The initialiser registers the class during static initialisation. The strings are the names
// reflection knows, so a member can be renamed as long as its string stays. "text" is bound to
// text_ itself, which is why SyncWithText has to repair values written this way.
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
                                         .Method("SelectAll", &InputField::SelectAll)
                                         .Method("SetTextWithoutNotify", &InputField::SetTextWithoutNotify)
                                         .Method("ActivateInputField", &InputField::ActivateInputField)
                                         .Method("DeactivateInputField", &InputField::DeactivateInputField);
// A new content type needs an entry here to be known by name, and a case in AcceptsCharacter
// unless it should take everything but control characters.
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
