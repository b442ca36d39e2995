/*
 * Both the starting state and a tap go through SetFolded, which changes the flag, the body's
 * visibility, the panel's height and the mark together so that they agree. Awake has to measure
 * the open height before Start may fold the panel, because unfolding restores that measurement.
 */
#include "widgets/FoldingPanel.h"

#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace quarvel {

void FoldingPanel::Awake() {
  if (auto rect = GetComponent<RectTransform>()) openHeight_ = rect->sizeDelta.y;
}

void FoldingPanel::Start() { SetFolded(startFolded); }

void FoldingPanel::Toggle() { SetFolded(!folded_); }

void FoldingPanel::SetFolded(bool folded) {
  folded_ = folded;
  if (body) body->SetActive(!folded);
  if (auto rect = GetComponent<RectTransform>()) {
    // The width is written back as it was read. The open height was measured in Awake alone, so a
    // height given to the panel later is replaced at the next call.
    rect->sizeDelta = Vector2(rect->sizeDelta.x, folded ? foldedHeight : openHeight_);
  }
  if (mark) {
    if (auto label = mark->GetComponent<Text>()) label->text = folded ? unfoldText : foldText;
  }
}

namespace {

const bool kRegistered = reflect::Register<FoldingPanel>("FoldingPanel")
                             .Base<Component>()
                             .Field("body", &FoldingPanel::body)
                             .Field("mark", &FoldingPanel::mark)
                             .Field("foldedHeight", &FoldingPanel::foldedHeight)
                             .Field("startFolded", &FoldingPanel::startFolded)
                             .Field("foldText", &FoldingPanel::foldText)
                             .Field("unfoldText", &FoldingPanel::unfoldText)
                             .Method("Toggle", &FoldingPanel::Toggle);

}  // namespace

}  // namespace quarvel
