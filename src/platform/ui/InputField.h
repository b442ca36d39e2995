// InputField: a one-line text entry. Selecting it (pointer-down or code) activates editing,
// unless it is not interactable; typed text, Backspace/Delete, arrows and Home/End edit at the
// caret, each change raising onValueChanged. Ctrl+A selects the whole text, Shift with an arrow,
// Home or End extends the selection, and Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste through
// the Clipboard (a password is never copied); typing or pasting replaces the selection, and a
// pasted line break or tab becomes one blank, so the text stays one line. Enter submits (onSubmit, then onEndEdit);
// Escape restores the text the editing began with (raising onValueChanged when that changes it), then onEndEdit; losing
// the selection or being disabled ends editing too. onEndEdit is only sent for an editing session that really began.
// readOnly fields can be selected but refuse edits. Setting the text from code stores it as given (embedded NULs
// removed, malformed UTF-8 replaced by U+FFFD), without validation or character limit, and notifies unless it equals
// the current text or SetTextWithoutNotify is used. The field is one line: its label shows the part of the text around
// the caret that fits its width, scrolling sideways, never wrapping. A password field shows one '*' per character; the
// placeholder shows while the text is empty. A typed character costs the same however long the text is (for the content
// types whose rules do not look at the rest of the text); characterLimit caps what typing adds. Main thread only.
#pragma once

#include <algorithm>
#include <string>

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace quarvel {

enum class ContentType {
  Standard = 0,
  Autocorrected = 1,
  IntegerNumber = 2,
  DecimalNumber = 3,
  Alphanumeric = 4,
  Name = 5,
  EmailAddress = 6,
  Password = 7,
  Pin = 8,
  Custom = 9,
};

// Whether typing `c` at `position` into `text` is accepted for the content type.
[[nodiscard]] bool AcceptsCharacter(ContentType type, std::u32string_view text, std::size_t position, char32_t c);

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public IUpdateSelectedHandler,
                   public ISubmitHandler {
 public:
  Ref<Text> textComponent;   // shows the text (masked for passwords)
  Ref<Graphic> placeholder;  // enabled while the text is empty
  ContentType contentType = ContentType::Standard;
  int characterLimit = 0;  // 0: no limit (typing only)
  bool readOnly = false;
  bool restoreOriginalTextOnEscape = true;
  char asteriskChar = '*';

  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;
  Event<std::string> onSubmit;
  Event<std::string> onSelect;
  Event<std::string> onDeselect;

  [[nodiscard]] const std::string& text() const { return text_; }
  void SetText(std::string value) { StoreText(std::move(value), true); }
  void SetTextWithoutNotify(std::string value) { StoreText(std::move(value), false); }
  // The text as the field shows it: masked for a password.
  [[nodiscard]] std::string displayText() const;
  // Caret position in characters (code points), 0..length.
  [[nodiscard]] int caretPosition() const { return caret_; }
  void SetCaretPosition(int position);
  // Editing in progress (selected and activated).
  [[nodiscard]] bool isFocused() const { return editing_; }
  // The selected characters [selectionStart, selectionEnd), in code points; equal when none.
  [[nodiscard]] int selectionStart() const { return std::min(anchor_, caret_); }
  [[nodiscard]] int selectionEnd() const { return std::max(anchor_, caret_); }
  // Selects characters [start, end) and puts the caret at `end`.
  void SetSelection(int start, int end);
  void SelectAll();
  // The first character the label shows (the label scrolls sideways along a long text).
  [[nodiscard]] int firstShownCharacter() const { return scrollStart_; }

  void ActivateInputField();
  void DeactivateInputField();
  // Puts the caret into the first empty field under `root`, in hierarchy order, that can be
  // typed in (a panel that opens does this); false when there is none.
  static bool FocusFirstEmpty(SceneObject& root);

  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData&) override {}
  void OnUpdateSelected(BaseEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;

  void Start() override;
  // A label whose width changed (the screen turned, the layout moved) shows a new part.
  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void StoreText(std::string value, bool notify);
  void TextChanged(bool notify);
  // Takes up a text that was written without StoreText (an authored value).
  void SyncWithText();
  [[nodiscard]] float AdvanceOf(std::size_t byteOffset) const;
  void BeginEditing();
  void UpdateLabel();
  // Moves the caret without touching where the selection began.
  void MoveCaretTo(int position);
  void Insert(char32_t c);
  // Inserts text from the clipboard at the caret: line breaks and tabs become blanks.
  void Paste(const std::string& pasted);
  // Removes the selected characters; false when nothing is selected.
  bool DeleteSelection();
  [[nodiscard]] std::string SelectedText() const;
  [[nodiscard]] std::size_t ByteOffsetOf(int codePoint) const;
  // The clipboard and selection keys of the frame; true when one of them was handled.
  bool HandleEditingShortcuts();
  void Backspace();
  void DeleteForward();
  void EndEditing(bool canceled);
  [[nodiscard]] bool CanEdit() const { return editing_ && !readOnly && IsInteractable(); }

  std::string text_;
  std::string originalText_;   // the text when editing began, restored by Escape
  int caret_ = 0;              // in code points
  int anchor_ = 0;             // where the selection began; equal to caret_ when nothing is selected
  std::size_t caretByte_ = 0;  // the same position in bytes of text_
  int length_ = 0;             // code points in text_
  int scrollStart_ = 0;        // first code point the label shows; never after the caret
  std::size_t scrollStartByte_ = 0;
  float labelWidth_ = -1.0f;  // the width the label's part was chosen for
  bool editing_ = false;
  bool typing_ = false;  // in the frame's typing: the label waits until it is done
  bool labelStale_ = false;

 public:
  static const bool kRegistered;
};

}  // namespace quarvel
