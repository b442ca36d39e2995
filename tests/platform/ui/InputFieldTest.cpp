/*
 * Drives InputField through a headless UI and checks its text, caret, selection, clipboard use and
 * event order. MakeField builds a field whose five events append to one shared log, so a test can
 * compare both which events came and in what order. Input goes through the fixture's Tap, Type and
 * Key, which inject it into the runner and step frames; direct SetText calls stand for changes
 * made by code. Many tests contrast the two, since typing obeys read-only, filters and limits
 * while code does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputField.h"
#include "platform/ui/UiDump.h"

namespace quarvel {
namespace {

using Lines = std::vector<std::string>;

// Base of the tests below: it owns the UI and the event log. The listeners capture this fixture
// and write to the log whenever a field raises an event, so the log has to live as long as the
// fields do.
class InputFieldTest : public ::testing::Test {
 protected:
  // A field with a text child; every event is written to `log` as "<field>.<event>:<text>".
  Ref<InputField> MakeField(const std::string& name, const Rect& screen) {
    Ref<SceneObject> object = ui.Place(name, screen);
    // The image gives the field a graphic over its rectangle, beside the text child that shows its
    // content.
    object->AddComponent<Image>();
    Ref<InputField> field = object->AddComponent<InputField>();
    field->textComponent = ui.Label(object, "");
    // Builds one listener per event. The name is captured by value because the listener outlives
    // this call, and the event pointer refers to a string literal, which lasts for the whole
    // program.
    auto record = [this, name](const char* event) {
      return [this, name, event](const std::string& text) { log.push_back(name + "." + event + ":" + text); };
    };
    field->onValueChanged.AddListener(record("changed"));
    field->onEndEdit.AddListener(record("endEdit"));
    field->onSubmit.AddListener(record("submit"));
    field->onSelect.AddListener(record("select"));
    field->onDeselect.AddListener(record("deselect"));
    // Runs a frame so that the new field has been through the engine's update before a test
    // touches it.
    ui.runner.Step();
    return field;
  }

  // Declared before the UI, so it outlives the events of the UI's teardown.
  Lines log;
  testing::UiFixture ui;
};

TEST_F(InputFieldTest, SettingTextFromCodeNotifiesOnlyForADifferentText) {
  Ref<InputField> field = MakeField("E", {0, 0, 400, 60});
  // A new field is already empty, so this logs nothing.
  field->SetText("");
  field->SetText("ana@x.com");
  field->SetText("ana@x.com");
  field->SetTextWithoutNotify("bia@x.com");
  // The explicit length of 10 keeps the trailing NUL after the 9 visible characters. The
  // comparison therefore sees a difference and notifies, although the stored text ends up the same
  // as before.
  field->SetText(std::string("bia@x.com\0", 10));  // differs before the NUL is removed
  EXPECT_EQ(field->text(), "bia@x.com");
  EXPECT_EQ(field->textComponent->text, "bia@x.com");
  EXPECT_EQ(log, (Lines{"E.changed:ana@x.com", "E.changed:bia@x.com"}));
}

TEST_F(InputFieldTest, TypingEditsAtTheCaretAndEnterSubmitsThenEndsTheEdit) {
  Ref<InputField> field = MakeField("E", {100, 100, 400, 60});
  ui.Tap({200, 130});
  ASSERT_TRUE(field->isFocused());
  ui.Type("ab");
  ui.Key(KeyCode::Backspace);
  ui.Type("ç");
  // Home puts the caret at 0, so "x" goes in front of "aç" and leaves the caret at 1.
  ui.Key(KeyCode::Home);
  ui.Type("x");
  EXPECT_EQ(field->text(), "xaç");
  EXPECT_EQ(field->caretPosition(), 1);
  ui.Key(KeyCode::Return);
  EXPECT_FALSE(field->isFocused());
  // Each edit reports the whole new text, and submit comes before the end of the edit. No deselect
  // is logged, since Enter ends the editing without dropping the selection.
  EXPECT_EQ(log, (Lines{"E.select:", "E.changed:a", "E.changed:ab", "E.changed:a", "E.changed:aç", "E.changed:xaç",
                        "E.submit:xaç", "E.endEdit:xaç"}));
}

TEST_F(InputFieldTest, EscapeRestoresTheTextTheEditBeganWith) {
  Ref<InputField> field = MakeField("E", {100, 100, 400, 60});
  field->SetTextWithoutNotify("old");
  ui.Tap({200, 130});
  ui.Type("!");
  // Restoring "old" counts as a change and is reported before the edit ends. Nothing is submitted.
  ui.Key(KeyCode::Escape);
  EXPECT_EQ(field->text(), "old");
  EXPECT_EQ(log, (Lines{"E.select:old", "E.changed:old!", "E.changed:old", "E.endEdit:old"}));
}

TEST_F(InputFieldTest, EndEditComesOnlyAfterAnEditingSessionBegan) {
  Ref<InputField> a = MakeField("A", {100, 100, 400, 60});
  Ref<InputField> b = MakeField("B", {100, 300, 400, 60});
  // Never activated: disabling or deselecting sends no end of edit.
  b->SetInteractable(false);
  ui.eventSystem->SetSelectedGameObject(b->gameObject());
  ui.eventSystem->SetSelectedGameObject(nullptr);
  EXPECT_FALSE(b->isFocused());
  EXPECT_EQ(log, (Lines{"B.select:", "B.deselect:"}));

  // Moving the selection to another field ends A's edit before A hears of the deselection.
  log.clear();
  // B was made non-interactable above and must accept input again before the taps below can move
  // the edit to it.
  b->SetInteractable(true);
  ui.Tap({200, 130});
  ui.Type("a");
  ui.Tap({200, 330});
  EXPECT_EQ(log, (Lines{"A.select:", "A.changed:a", "A.endEdit:a", "A.deselect:a", "B.select:"}));

  // A press on empty space ends the edit as well.
  log.clear();
  ui.Tap({900, 1800});
  EXPECT_EQ(log, (Lines{"B.endEdit:", "B.deselect:"}));

  // So does deactivating the field being edited.
  ui.Tap({200, 330});
  ui.Type("b");
  log.clear();
  // Only the end of the edit is logged here; no deselect event follows.
  b->gameObject()->SetActive(false);
  EXPECT_FALSE(b->isFocused());
  EXPECT_EQ(log, (Lines{"B.endEdit:b"}));
}

TEST_F(InputFieldTest, TabMovesToTheNextFieldAndShiftTabBack) {
  Ref<InputField> a = MakeField("A", {100, 300, 400, 60});
  Ref<InputField> b = MakeField("B", {100, 100, 400, 60});
  Ref<InputField> off = MakeField("Off", {100, 500, 400, 60});
  // Off stays in the scene but cannot be a Tab target, which leaves A and B to alternate.
  off->SetInteractable(false);
  ui.Tap({200, 330});
  ui.Key(KeyCode::Tab);
  EXPECT_TRUE(b->isFocused());
  ui.Type("b");
  ui.Key(KeyCode::Tab);  // skips the non-interactable field and wraps round
  EXPECT_TRUE(a->isFocused());
  // Shift is held around the whole Key call, so it is still down in the frame that handles Tab.
  ui.runner.input().PressKey(KeyCode::LeftShift);
  ui.Key(KeyCode::Tab);
  ui.runner.input().ReleaseKey(KeyCode::LeftShift);
  EXPECT_TRUE(b->isFocused());
  // Tab moved the focus without being typed into the text.
  EXPECT_EQ(b->text(), "b");
}

TEST_F(InputFieldTest, ReadOnlyFieldsTakeTheSelectionButRefuseTyping) {
  Ref<InputField> field = MakeField("E", {100, 100, 400, 60});
  field->readOnly = true;
  field->SetText("fixo");
  ui.Tap({200, 130});
  EXPECT_TRUE(field->isSelected());
  ui.Type("abc");
  ui.Key(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "fixo");
  field->SetText("código");  // code still may
  EXPECT_EQ(field->text(), "código");
}

TEST_F(InputFieldTest, PasswordsShowMaskedOnScreenAndInTheDump) {
  Ref<InputField> field = MakeField("Senha", {100, 100, 400, 60});
  field->contentType = ContentType::Password;
  field->SetText("s3gréd");
  // One star stands for each character, not each byte: "s3gréd" has 6 characters but takes 7 bytes
  // in UTF-8.
  EXPECT_EQ(field->textComponent->text, "******");
  const std::string dump = UiDump();
  EXPECT_EQ(dump.find("s3gréd"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Canvas/Senha InputField text=\"******\""), std::string::npos) << dump;
}

TEST_F(InputFieldTest, ContentTypesFilterTypedCharacters) {
  // A limit of 0 means no limit, as the long e-mail row shows. In the integer row "-1a2-3" the
  // first minus is kept, while the letter and the second minus are dropped, giving "-123".
  const struct {
    const char* name;
    ContentType type;
    int limit;
    const char* typed;
    const char* expected;
  } kCases[] = {
      {"integer: digits and a leading minus", ContentType::IntegerNumber, 0, "-1a2-3", "-123"},
      {"decimal: one separator", ContentType::DecimalNumber, 0, "1.2.3", "1.23"},
      {"pin: digits only", ContentType::Pin, 0, "12ab34", "1234"},
      {"e-mail: every character kept, for the check before a save to judge", ContentType::EmailAddress, 0,
       "Ana <ana.nova@vitta.example> joão", "Ana <ana.nova@vitta.example> joão"},
      {"character limit applies to typing", ContentType::Standard, 3, "abcdef", "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Ref<InputField> field = MakeField("F", {100, 100, 400, 60});
    field->contentType = c.type;
    field->characterLimit = c.limit;
    // Selecting the field through the event system is enough to start editing, without a tap.
    ui.eventSystem->SetSelectedGameObject(field->gameObject());
    ui.Type(c.typed);
    EXPECT_EQ(field->text(), c.expected);
    // Ends the edit first, so the text set next comes from code alone and bypasses both filter and
    // limit.
    ui.eventSystem->SetSelectedGameObject(nullptr);
    field->SetText(c.typed);
    EXPECT_EQ(field->text(), c.typed) << "text set from code is stored as given";
    // Each row makes another field at the same rectangle, so the used one is switched off.
    field->gameObject()->SetActive(false);
  }
}

// Keys held with Ctrl (or Shift) for one tap of `key`.
void Chord(testing::UiFixture& ui, KeyCode held, KeyCode key) {
  // The held key stays down through both frames that Key steps. The last Step lets the release
  // take effect before the next chord or typing begins.
  ui.runner.input().PressKey(held);
  ui.Key(key);
  ui.runner.input().ReleaseKey(held);
  ui.runner.Step();
}

TEST_F(InputFieldTest, CtrlKeysSelectCopyCutAndPasteThroughTheClipboard) {
  Ref<InputField> field = MakeField("E", {100, 100, 800, 60});
  ui.Tap({200, 130});
  ui.Type("ana@x.example");
  Chord(ui, KeyCode::LeftControl, KeyCode::A);
  EXPECT_EQ(field->selectionStart(), 0);
  EXPECT_EQ(field->selectionEnd(), 13);
  Chord(ui, KeyCode::LeftControl, KeyCode::C);
  EXPECT_EQ(Clipboard::GetText(), "ana@x.example");
  ui.Type("bia@");  // typing replaces the selection
  EXPECT_EQ(field->text(), "bia@");
  // The caret stands after the typed "bia@", so the copied address is added at the end.
  Chord(ui, KeyCode::LeftControl, KeyCode::V);
  EXPECT_EQ(field->text(), "bia@ana@x.example");
  // Seven steps left from the end select "example", which the cut then moves to the clipboard.
  for (int i = 0; i < 7; ++i) Chord(ui, KeyCode::LeftShift, KeyCode::LeftArrow);
  Chord(ui, KeyCode::LeftControl, KeyCode::X);
  EXPECT_EQ(Clipboard::GetText(), "example");
  EXPECT_EQ(field->text(), "bia@ana@x.");
  Chord(ui, KeyCode::LeftControl, KeyCode::A);
  ui.Key(KeyCode::Backspace);
  EXPECT_EQ(field->text(), "");
  // Pasted lines join with one blank each, so the field stays one line and the checks see them.
  Clipboard::SetText("Ana\r\n<ana@x.example>\tjoão\n");
  Chord(ui, KeyCode::LeftControl, KeyCode::V);
  EXPECT_EQ(field->text(), "Ana <ana@x.example> joão ");
  // The count is in characters: 3 for "Ana", 15 for the bracketed address, 4 for "joão" and 3
  // blanks make 25. The "\r\n" pair gives one blank, not two.
  EXPECT_EQ(field->caretPosition(), 25);
}

TEST_F(InputFieldTest, APasswordIsNeverCopiedAndAReadOnlyFieldIsNotCut) {
  Ref<InputField> field = MakeField("E", {100, 100, 800, 60});
  field->contentType = ContentType::Password;
  ui.Tap({200, 130});
  ui.Type("segredo1");
  // A marker value: if either copy or cut leaked the password, the clipboard would no longer hold
  // "before".
  Clipboard::SetText("before");
  Chord(ui, KeyCode::LeftControl, KeyCode::A);
  Chord(ui, KeyCode::LeftControl, KeyCode::C);
  Chord(ui, KeyCode::LeftControl, KeyCode::X);
  EXPECT_EQ(Clipboard::GetText(), "before");
  EXPECT_EQ(field->text(), "segredo1");
  // The same field and text are reused, so only the content type and the read-only flag differ
  // from the refused copy above.
  field->contentType = ContentType::Standard;
  field->readOnly = true;
  Chord(ui, KeyCode::LeftControl, KeyCode::A);
  Chord(ui, KeyCode::LeftControl, KeyCode::X);
  // The clipboard still holds "before" here, so a paste that got through would show in the text.
  Chord(ui, KeyCode::LeftControl, KeyCode::V);
  EXPECT_EQ(field->text(), "segredo1");
  Chord(ui, KeyCode::LeftControl, KeyCode::C);
  EXPECT_EQ(Clipboard::GetText(), "segredo1") << "a read-only text may still be copied";
}

TEST_F(InputFieldTest, MalformedTypedBytesBecomeReplacementCharacters) {
  Ref<InputField> field = MakeField("E", {100, 100, 800, 60});
  field->contentType = ContentType::Standard;
  ui.Tap({200, 130});
  // The literal is split because a hex escape takes as many hex digits as follow, and the "b"
  // would be read as part of it. Neither 0xC0 nor a lone 0xAF is valid UTF-8, so each becomes its
  // own replacement character.
  ui.Type(
      "a\xC0\xAF"
      "b@x.example");
  EXPECT_EQ(field->text(), "a\uFFFD\uFFFDb@x.example");
  // Backspace removes the final "e"; Home and one step right put the caret after "a", and Delete
  // takes the first replacement character. Each of those is three bytes, so an edit by bytes would
  // leave a broken sequence.
  ui.Key(KeyCode::Backspace);
  ui.Key(KeyCode::Home);
  ui.Key(KeyCode::RightArrow);
  ui.Key(KeyCode::Delete);
  EXPECT_EQ(field->text(), "a\uFFFDb@x.exampl") << "edits step over whole characters";
  // These three bytes would encode a surrogate, which UTF-8 forbids, so text set from code is
  // repaired byte by byte as well.
  field->SetText("\xED\xA0\x80");
  EXPECT_EQ(field->text(), "\uFFFD\uFFFD\uFFFD");
}

// One line that scrolls: the label holds the part of the text around the caret that fits.
TEST_F(InputFieldTest, ALongTextScrollsSidewaysWithTheCaret) {
  // A width of 300 with font size 30 is too narrow for the 48 characters typed below, which forces
  // the scrolling.
  Ref<InputField> field = MakeField("E", {100, 100, 300, 60});
  field->textComponent->fontSize = 30;
  ui.Tap({200, 130});
  const std::string typed = "jo\u00E3o.da.silva.e.souza@cl\u00EDnica-ortop\u00E9dica.example";
  ui.Type(typed);
  EXPECT_EQ(field->text(), typed);
  const std::string shown = field->textComponent->text;
  EXPECT_FALSE(field->textComponent->wordWrap);
  EXPECT_LT(shown.size(), typed.size());
  EXPECT_TRUE(typed.ends_with(shown)) << "the caret at the end keeps the end in view: " << shown;
  ui.Key(KeyCode::Home);
  EXPECT_TRUE(typed.starts_with(field->textComponent->text)) << field->textComponent->text;
  ui.Key(KeyCode::End);
  // Removing 40 of the 48 characters leaves "joão.da.", short enough to fit without scrolling.
  for (int i = 0; i < 40; ++i) ui.Key(KeyCode::Backspace);
  EXPECT_EQ(field->textComponent->text, field->text()) << "once it fits again the whole text shows";

  // These 29 characters bring the text to 37, again too wide for the field.
  ui.Type("-depois-de-apagar-muito-texto");
  ASSERT_NE(field->textComponent->text, field->text());
  // The field grows (the screen turned): the next frame shows what now fits.
  field->transform().As<RectTransform>()->sizeDelta = Vector2(1000.0f, 60.0f);
  ui.runner.Step();
  EXPECT_EQ(field->textComponent->text, field->text());

  field->contentType = ContentType::Password;
  // Even at the new width of 1000, 200 masked characters do not fit, so the visible part must be
  // both cut and made of stars only.
  field->SetText(std::string(200, 'x'));
  EXPECT_EQ(field->textComponent->text.find_first_not_of('*'), std::string::npos);
  EXPECT_LT(field->textComponent->text.size(), 200u);
}

TEST_F(InputFieldTest, CharacterLimitCapsTyping) {
  Ref<InputField> field = MakeField("E", {100, 100, 400, 60});
  field->characterLimit = 5;
  ui.Tap({200, 130});
  ui.Type("jo\u00E3ozinho");
  // The limit counts characters: "joãoz" is 5 characters but 6 bytes, so a byte limit would have
  // stopped at "joão".
  EXPECT_EQ(field->text(), "jo\u00E3oz");
  field->SetText("mais longo que o limite");  // code sets any text
  EXPECT_EQ(field->text(), "mais longo que o limite");
}

}  // namespace
}  // namespace quarvel
