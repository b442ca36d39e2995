/*
 * Guides the user through photographing a calibration sheet and stores the camera intrinsics
 * computed from the views. Open builds the panel on a canvas of its own; Update then passes a
 * camera frame to Look every kDetectSeconds, Look finds the sheet's corners, and Accept adds them
 * to views_ when the sheet is held still or the user asks. RunCalibration turns views_ into a
 * stored calibration. Views belong to one camera at one image size and are dropped when either
 * changes. The camera hold and the suspended GUI last until OnDestroy.
 */
#include "platform/ar/CalibrationPanel.h"

#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <variant>

#include "platform/ar/ARToolRow.h"
#include "platform/ar/CameraCalibration.h"
#include "platform/core/Log.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Gui.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprite.h"

namespace quarvel {

namespace {

constexpr Color kBackground{0.063f, 0.094f, 0.149f, 1.0f};
constexpr Color kButtonColor{0.102f, 0.180f, 0.290f, 1.0f};
constexpr Color kTitleColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kTextColor{0.85f, 0.89f, 0.95f, 1.0f};
constexpr Color kResultColor{1.0f, 0.85f, 0.35f, 1.0f};
// The preview is drawn at most this wide: plenty for a guide, cheap to upload a few times a second.
constexpr int kPreviewWidth = 640;
// How long a view just accepted stays in the preview with its corners.
constexpr double kAcceptedSeconds = 1.0;
// More views add little and make the calibration slow (it runs while the screen waits).
constexpr int kMaxViews = 30;
// How long the reason a view was not taken stays up before the guidance comes back.
constexpr double kRefusalSeconds = 3.0;

// Layout values in the order the brace lists below give them. With both anchors apart and
// sizeDelta left at zero, the rectangle fills the area between its anchors; a negative sizeDelta
// shrinks it.
struct Box {
  Vector2 anchorMin;
  Vector2 anchorMax;
  Vector2 anchoredPosition{0.0f, 0.0f};
  Vector2 sizeDelta{0.0f, 0.0f};
  Vector2 pivot{0.5f, 0.5f};
};

Ref<SceneObject> MakeRect(const std::string& name, const Ref<SceneObject>& parent, const Box& box) {
  Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(name, parent->scene());
  object->transform()->SetParent(parent->transform(), false);
  auto rect = object->transform().As<RectTransform>();
  rect->anchorMin = box.anchorMin;
  rect->anchorMax = box.anchorMax;
  rect->anchoredPosition = box.anchoredPosition;
  rect->sizeDelta = box.sizeDelta;
  rect->pivot = box.pivot;
  return object;
}

Ref<Text> MakeText(const std::string& name, const Ref<SceneObject>& parent, const Box& box, int fontSize, Color color,
                   TextAnchor alignment) {
  Ref<Text> text = MakeRect(name, parent, box)->AddComponent<Text>();
  text->fontSize = fontSize;
  text->color = color;
  text->alignment = alignment;
  // Texts must not take clicks, since the button labels lie over their buttons.
  text->raycastTarget = false;
  return text;
}

// Formats with a decimal comma for the Portuguese texts: 0.456 with 2 decimals becomes "0,46".
std::string Decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

std::string SizeText(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

// Where a cell of the coverage grid lies, for the user.
std::string PlaceOf(int row, int column, int rows, int columns) {
  // The first and last rows are named by position and everything between is the middle, so of four
  // rows both 1 and 2 read "no meio".
  const std::string vertical = row == 0 ? "em cima" : row == rows - 1 ? "embaixo" : "no meio";
  const std::string horizontal = column == 0 ? "à esquerda" : column == columns - 1 ? "à direita" : "no centro";
  return vertical + ", " + horizontal;
}

// The flow's layout unit: a 1080 x 1920 screen upright, 1920 x 1080 on its side, so its texts
// keep their size when the device turns.
Vector2 ReferenceFor(Vector2 screen) {
  // A square screen counts as upright.
  return screen.x > screen.y ? Vector2(1920.0f, 1080.0f) : Vector2(1080.0f, 1920.0f);
}

// Wraps the frame's own memory without copying, so the frame must outlive the matrix. The
// const_cast is there because cv::Mat takes no const pointer: callers must not draw on the result,
// and ShowPreview clones it first.
cv::Mat Pixels(const CameraFrame& frame) {
  return {frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.bgr.data())};
}

bool Usable(const CameraFrame& frame) {
  // Pixels assumes three bytes per pixel and no padding between rows, so 640 × 480 needs exactly
  // 921600 bytes. The signs are checked first because a negative size would turn huge in the cast.
  return frame.width > 0 && frame.height > 0 &&
         frame.bgr.size() == static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3;
}

}  // namespace

Ref<CalibrationPanel> CalibrationPanel::Open(ARToolRow& row) {
  // A second press of the tool returns the panel already open, so two never compete for the sheet.
  for (const Ref<CalibrationPanel>& open : Engine::FindObjectsOfType<CalibrationPanel>()) {
    if (open) return open;
  }
  // A canvas of its own, scaled as the screen's and drawn over every other canvas of the screen
  // (modules load parts of their UI as scenes of their own, with canvases of their own).
  Scene* scene = row.owner()->scene();
  Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>("CalibrationPanel", scene);
  Ref<Canvas> canvas = object->AddComponent<Canvas>();
  canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  canvas->screenMatchMode = ScreenMatchMode::Expand;
  canvas->referenceResolution = ReferenceFor(Canvas::ScreenSize());
  int top = 0;
  for (const Canvas* other : Canvas::EnabledCanvases()) {
    // The panel's own canvas is left out, or it would be raised above itself. With others at 0 and
    // 5 it gets 6; with none above 0 it gets 1.
    if (other != canvas.Get()) top = std::max(top, other->sortingOrder);
  }
  canvas->sortingOrder = top + 1;
  Ref<SceneObject> backdrop = MakeRect("Backdrop", object, {{0.0f, 0.0f}, {1.0f, 1.0f}});
  // Opaque, and it takes the clicks meant for the screen below.
  backdrop->AddComponent<Image>()->color = kBackground;
  Ref<CalibrationPanel> panel = object->AddComponent<CalibrationPanel>();
  panel->Build(backdrop);
  Log::Info("Camera calibration: opened on {}", scene != nullptr ? scene->name() : std::string());
  return panel;
}

void CalibrationPanel::Build(const Ref<SceneObject>& self) {
  MakeText("Title", self, {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, -40.0f}, {-80.0f, 80.0f}, {0.5f, 1.0f}}, 52, kTitleColor,
           TextAnchor::MiddleCenter)
      ->text = "Calibrar câmera";
  // Hangs from its top edge and covers 130 to 186 units below the top of the panel; the preview's
  // top edge comes at 200.
  cameraLine_ = MakeText("Camera", self, {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, -130.0f}, {-80.0f, 56.0f}, {0.5f, 1.0f}},
                         30, kTextColor, TextAnchor::MiddleCenter);
  // From 40 % of the height up to just under the camera line.
  preview_ = MakeRect("Preview", self, {{0.04f, 0.40f}, {0.96f, 1.0f}, {0.0f, -100.0f}, {0.0f, -200.0f}})
                 ->AddComponent<Image>();
  preview_->preserveAspect = true;
  preview_->raycastTarget = false;
  preview_->color = Color(1.0f, 1.0f, 1.0f, 0.0f);  // nothing to show until the first frame
  statusLine_ = MakeText("Status", self, {{0.04f, 0.27f}, {0.96f, 0.39f}}, 34, kTextColor, TextAnchor::UpperCenter);
  resultLine_ = MakeText("Result", self, {{0.04f, 0.15f}, {0.96f, 0.27f}}, 32, kResultColor, TextAnchor::UpperCenter);

  Ref<SceneObject> buttons =
      MakeRect("Buttons", self, {{0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 50.0f}, {1020.0f, 110.0f}, {0.5f, 0.0f}});
  // The listeners hold the panel weakly, so a click that arrives after it is gone does nothing and
  // the buttons do not keep it alive.
  const std::weak_ptr<CalibrationPanel> weak = std::dynamic_pointer_cast<CalibrationPanel>(shared_from_this());
  const struct {
    const char* label;
    void (CalibrationPanel::*action)();
  } kButtons[] = {{"Capturar", &CalibrationPanel::Capture},
                  {"Calibrar", &CalibrationPanel::RunCalibration},
                  {"Recomeçar", &CalibrationPanel::Restart},
                  {"Fechar", &CalibrationPanel::Close}};
  // Four buttons and three gaps, 4 × 240 + 3 × 20, fill the 1020 units of the row above. Another
  // button or width needs that number changed too.
  constexpr float kWidth = 240.0f;
  constexpr float kGap = 20.0f;
  float x = 0.0f;
  for (const auto& b : kButtons) {
    Ref<SceneObject> object =
        MakeRect(b.label, buttons, {{0.0f, 0.0f}, {0.0f, 1.0f}, {x, 0.0f}, {kWidth, 0.0f}, {0.0f, 0.5f}});
    x += kWidth + kGap;
    object->AddComponent<Image>()->color = kButtonColor;
    Ref<Button> button = object->AddComponent<Button>();
    button->onClick.AddListener([weak, action = b.action] {
      if (auto panel = weak.lock(); panel && !panel->IsDestroyed()) ((*panel).*action)();
    });
    MakeText("Label", object, {{0.0f, 0.0f}, {1.0f, 1.0f}}, 34, kTitleColor, TextAnchor::MiddleCenter)->text = b.label;
    // These two are remembered because Refresh turns them off while there is no image; the other
    // two work at any time.
    if (b.action == &CalibrationPanel::Capture) captureButton_ = button;
    if (b.action == &CalibrationPanel::RunCalibration) calibrateButton_ = button;
  }
  gameObject()->transform().As<RectTransform>()->ApplyLayoutRecursive();
  // The screen's immediate-mode GUI would draw over the flow.
  GUI::Suspend();
  // Records that a Resume is owed, so that OnDestroy pairs it with this Suspend exactly once.
  suspendsGui_ = true;

  Result<SheetDetector> detector = SheetDetector::Create(CalibrationSheet{});
  // Without a detector the panel still opens: Look then finds no corners and RunCalibration
  // returns at once.
  if (detector) detector_ = std::move(detector).Value();
  // The flow needs the camera whatever the screen below does with it.
  hold_ = CameraFrames::Hold();
  SetStatus("Abrindo a câmera…");
}

// No frame has been looked at yet, so this first Refresh turns off the capture and calibrate
// buttons.
void CalibrationPanel::Start() { Refresh(); }

// The hold and the GUI are given back here and not in Close, because the panel can also go with
// its scene.
void CalibrationPanel::OnDestroy() {
  hold_.Release();
  if (suspendsGui_) GUI::Resume();
  suspendsGui_ = false;
}

void CalibrationPanel::Close() {
  Log::Info("Camera calibration: closed with {} views taken", views_.size());
  // Destroys the whole object, canvas and backdrop included, which uncovers the screen below.
  Engine::Destroy(gameObject());
}

void CalibrationPanel::SetStatus(std::string text) {
  status_ = std::move(text);
  if (statusLine_) statusLine_->SetText(status_);
}

void CalibrationPanel::Refresh() {
  // A frame from before the camera was lost may still be in frame_, hence the second condition.
  const bool hasFrame = frame_ != nullptr && !needsCamera_;
  if (captureButton_) captureButton_->SetInteractable(hasFrame);
  // The number of views plays no part here: the button stays on, and RunCalibration shows the
  // reason if Calibrate refuses.
  if (calibrateButton_) calibrateButton_->SetInteractable(hasFrame);
  if (resultLine_) resultLine_->SetText(result_);
  if (!cameraLine_) return;
  // The camera's name is known from its first usable frame on; until then the line stays blank.
  if (camera_.empty()) {
    cameraLine_->SetText("");
    return;
  }
  // Looked up again at each Refresh, so the line changes to "calibrada" right after RunCalibration
  // has saved.
  const auto stored = CameraCalibration::ForCamera(camera_, width_, height_);
  cameraLine_->SetText("Câmera: " + camera_ + ", " + SizeText(width_, height_) + " — " +
                       (stored ? "calibrada (RMS " + Decimal(stored->rmsPixels, 2) + " px)" : "sem calibração"));
}

void CalibrationPanel::Update() {
  // Follows the screen every frame, so turning the device swaps the layout's reference size while
  // the panel is open.
  if (const Ref<Canvas> canvas = GetComponent<Canvas>())
    canvas->referenceResolution = ReferenceFor(Canvas::ScreenSize());
  // Works on what the last look found, since this frame's image has not been examined yet.
  if (Input::GetKeyDown(KeyCode::Space)) Capture();
  const std::shared_ptr<const CameraFrame>& frame = CameraFrames::Current();
  if (!frame || !Usable(*frame)) {
    const CameraFrameSource* source = CameraFrames::source();
    // A source that is merely slow to open is not missing, so the opening message stays up until
    // it delivers or fails.
    const bool missing = CameraFrames::unavailable() || source == nullptr ||
                         source->state() == CameraSourceState::Failed || source->state() == CameraSourceState::Ended;
    // Acts on the change alone; otherwise the log would get a line every frame without a camera.
    if (missing && !needsCamera_) {
      needsCamera_ = true;
      SetStatus(kNeedsCameraMessage);
      Log::Info("Camera calibration: no camera ({})", source != nullptr ? source->description() : "no source");
      Refresh();
    }
    return;
  }
  // The views taken so far survive a lost camera; they are dropped below only if it comes back
  // with another name or size.
  if (needsCamera_) {
    needsCamera_ = false;
    Refresh();
  }
  if (frame->camera != camera_ || frame->width != width_ || frame->height != height_) {
    // Another camera, or another size: views of the one before say nothing about it.
    camera_ = frame->camera;
    width_ = frame->width;
    height_ = frame->height;
    views_.clear();
    // Also forgets the last look, or a sheet seen by the old camera could count as held still in
    // the new one.
    previous_ = {};
    result_.clear();
    frame_ = nullptr;
    current_ = {};
    Refresh();
  }
  const double now = Time::unscaledTimeAsDouble();
  // Two waits share this line: a view just accepted keeps its preview, and detection runs at
  // intervals, not on every frame. Frames that arrive meanwhile are skipped, not queued.
  if (now < showAcceptedUntil_ || now < nextDetectSeconds_) return;
  nextDetectSeconds_ = now + kDetectSeconds;
  Look(frame);
}

void CalibrationPanel::Look(const std::shared_ptr<const CameraFrame>& frame) {
  // The same image as at the last look (a camera that has sent nothing new) shows the sheet
  // where it was.
  if (frame != frame_) {
    // True for the first image after opening and after a change of camera, as both leave frame_
    // null.
    const bool first = frame_ == nullptr;
    frame_ = frame;
    current_ = detector_ ? detector_->Detect(Pixels(*frame)) : CalibrationView{};
    if (first) Refresh();  // the buttons work from the first image on
  }
  // A sheet held still (seen alike twice running) at a new place or tilt is taken at once.
  const bool still = !previous_.ids.empty() && ViewsAlike(previous_, current_, {width_, height_});
  // Must come before Accept, which clears previous_ on success; set afterwards, it would undo
  // that.
  previous_ = current_;
  // On success Accept has already drawn its own preview and status, which the lines below would
  // overwrite. On refusal the guidance goes on as usual.
  if (still && Accept(false)) return;
  ShowPreview(*frame, current_, false);
  // A refusal the user asked for stays long enough to be read.
  if (Time::unscaledTimeAsDouble() >= keepStatusUntil_) SetStatus(Guidance());
}

void CalibrationPanel::Capture() {
  // The space key gets here even while the button is off, so the conditions are tested again.
  if (!frame_ || needsCamera_) return;
  if (!Accept(true)) return;
}

// Tries to add the view of the last look to views_, and answers whether it did. The checks run in
// order and the first that fails gives the reason. With `asked` false a refusal stays silent,
// because the automatic attempt would otherwise replace the guidance over and over.
bool CalibrationPanel::Accept(bool asked) {
  const cv::Size size(width_, height_);
  const int corners = static_cast<int>(current_.ids.size());
  std::string refusal;
  if (static_cast<int>(views_.size()) >= kMaxViews) {
    refusal = "Já há " + std::to_string(kMaxViews) + " vistas: toque em \"Calibrar\" (ou em \"Recomeçar\").";
  } else if (corners == 0) {
    refusal = "Folha não encontrada: mostre a folha de calibração inteira à câmera.";
  } else if (corners < kMinViewCorners) {
    // The second number is the sheet's full corner count, not the minimum that would be enough.
    refusal = "Poucos cantos da folha à vista (" + std::to_string(corners) + " de " +
              std::to_string(CalibrationSheet{}.cornerCount()) + "): mostre a folha mais inteira.";
  } else if (std::any_of(views_.begin(), views_.end(),
                         [&](const CalibrationView& view) { return ViewsAlike(view, current_, size); })) {
    refusal = "Vista parecida com uma já aceita: leve a folha a outra parte da imagem ou incline-a.";
  }
  if (!refusal.empty()) {
    if (asked) {
      SetStatus(refusal);
      // Look checks this time before writing its guidance, which would otherwise replace the
      // reason at the next look.
      keepStatusUntil_ = Time::unscaledTimeAsDouble() + kRefusalSeconds;
    }
    return false;
  }
  views_.push_back(current_);
  // The sheet must be seen alike in two new looks before the next automatic take.
  previous_ = {};
  // Update does no detection until then, so the marked preview drawn next stays on screen.
  showAcceptedUntil_ = Time::unscaledTimeAsDouble() + kAcceptedSeconds;
  if (frame_) ShowPreview(*frame_, current_, true);
  // Comes after the push, so the count in the text includes this view.
  SetStatus(Guidance(true));
  return true;
}

// Builds the status text: a first line with the count and the coverage, then one piece of advice.
// Enough views comes first, then a sheet out of sight, then the first uncovered part of the image,
// and last a request for more tilts.
std::string CalibrationPanel::Guidance(bool justAccepted) const {
  // Computed from the accepted views each time, so it needs no reset when they are cleared. A
  // fraction of 0.556 is shown as 56 %.
  const Coverage coverage = CoverageOf(views_, {width_, height_});
  const std::string count = std::to_string(views_.size()) + " de " + std::to_string(kMinCalibrationViews);
  std::string text =
      (justAccepted ? "Vista " + count + " aceita" : "Vistas aceitas: " + count) +
      " · imagem coberta: " + std::to_string(static_cast<int>(std::lround(100.0 * coverage.fraction()))) + " %.\n";
  if (static_cast<int>(views_.size()) >= kMinCalibrationViews) {
    return text + "Pronto: toque em \"Calibrar\" (mais vistas inclinadas melhoram o resultado).";
  }
  if (current_.ids.empty()) {
    return text + "Mostre a folha de calibração inteira à câmera (" + CalibrationSheet{}.Caption() +
           "; quarvel-admin calibration-sheet a imprime).";
  }
  // Goes row by row from the top left, so the user is sent to one place at a time. The grid is
  // stored flat: with 3 columns, row 1 and column 2 is entry 5.
  for (int row = 0; row < coverage.rows; ++row) {
    for (int column = 0; column < coverage.columns; ++column) {
      if (coverage.covered[static_cast<std::size_t>(row * coverage.columns + column)]) continue;
      return text + "Segure a folha parada " + PlaceOf(row, column, coverage.rows, coverage.columns) +
             " da imagem, às vezes inclinada.";
    }
  }
  return text + "Segure a folha parada com outras inclinações (para os lados, para cima e para baixo).";
}

void CalibrationPanel::ShowPreview(const CameraFrame& frame, const CalibrationView& corners, bool accepted) {
  if (!preview_) return;
  // The frame is shared with the rest of the program, so the overlay is drawn on a copy.
  cv::Mat image = Pixels(frame).clone();
  // Drawn before scaling down, because the corners are in pixels of the full image.
  DrawCaptureOverlay(image, CoverageOf(views_, image.size()), corners, accepted);
  if (image.cols > kPreviewWidth) {
    // The height follows in whole pixels: 1920 × 1080 becomes 640 × 360. Smaller images are not
    // enlarged.
    cv::resize(image, image, cv::Size(kPreviewWidth, image.rows * kPreviewWidth / image.cols), 0, 0, cv::INTER_AREA);
  }
  // Freshly allocated by cvtColor and so without gaps between rows, which lets the bytes from
  // datastart to dataend be copied as one block.
  cv::Mat rgba;
  cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
  if (!preview_->sprite) preview_->sprite = MakeRef<Sprite>();
  preview_->sprite->name = "CalibrationPreview";
  preview_->sprite->width = rgba.cols;
  preview_->sprite->height = rgba.rows;
  // A new pixel buffer each time: the renderer uploads a sprite again when its pixels change.
  preview_->sprite->pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba.datastart, rgba.dataend);
  // Build left the image transparent; the first picture makes it visible.
  preview_->color = Color(1.0f, 1.0f, 1.0f, 1.0f);
}

// Drops the accepted views and the result text but keeps the current image, so a capture works at
// once. A calibration already stored is not touched.
void CalibrationPanel::Restart() {
  views_.clear();
  previous_ = {};
  result_.clear();
  // Ends the pause after an accepted view, so that detection goes on without waiting it out.
  showAcceptedUntil_ = -1.0;
  SetStatus(Guidance());
  Refresh();
}

void CalibrationPanel::RunCalibration() {
  // Without a detector or a camera name there is nothing to compute or to store it under.
  if (!detector_ || camera_.empty() || needsCamera_) return;
  const auto outcome = Calibrate(*detector_, views_, {width_, height_});
  // The outcome is either a refusal or a result. A refusal keeps the views, so the user can add
  // more and try again.
  if (const auto* refusal = std::get_if<CalibrationRefusal>(&outcome)) {
    Log::Info("Camera calibration: refused for {} with {} views: {}", camera_, views_.size(), refusal->message);
    result_ = refusal->message;
    Refresh();
    return;
  }
  const CalibrationResult& found = std::get<CalibrationResult>(outcome);
  const CameraIntrinsics& k = found.intrinsics;
  // The values are matched to the fields by position, so a change to the order of the struct's
  // fields must be made here too.
  CameraCalibration calibration{camera_,   width_,       height_,         k.focalX,    k.focalY, k.centreX,
                                k.centreY, k.distortion, found.rmsPixels, found.views, ""};
  // Names the folder before Save is called just below.
  CameraCalibration::UseFolder(Application::persistentDataPath());
  const std::string numbers = "Erro de reprojeção (RMS): " + Decimal(found.rmsPixels, 2) + " px\nfx " +
                              Decimal(k.focalX, 1) + " px · fy " + Decimal(k.focalY, 1) + " px · centro (" +
                              Decimal(k.centreX, 1) + "; " + Decimal(k.centreY, 1) + ") px";
  // If storing fails, the measured numbers are still shown with the reason, and the views stay for
  // another try.
  if (Status saved = CameraCalibration::Save(calibration); !saved) {
    Log::Error("Camera calibration: cannot store the calibration of {}: {}", camera_, saved.GetError().message);
    result_ = numbers + "\nNão foi possível salvar a calibração: " + saved.GetError().message;
    Refresh();
    return;
  }
  Log::Info(
      "Camera calibration: stored for {} at {}x{}: fx {:.2f} fy {:.2f} cx {:.2f} cy {:.2f}, RMS {:.3f} px over {} "
      "views",
      camera_, width_, height_, k.focalX, k.focalY, k.centreX, k.centreY, found.rmsPixels, found.views);
  result_ = numbers + "\nCalibração salva para " + camera_ + " (" + SizeText(width_, height_) +
            "): o rastreamento de rosto e de marcadores passa a usá-la.";
  // Shows the result and rereads the stored calibration for the camera line.
  Refresh();
}

namespace {

// The buttons call these four methods directly through Build; registering them makes them
// reachable by name as well.
const bool kRegistered = reflect::Register<CalibrationPanel>("CalibrationPanel")
                             .Base<Component>()
                             .Method("Capture", &CalibrationPanel::Capture)
                             .Method("RunCalibration", &CalibrationPanel::RunCalibration)
                             .Method("Restart", &CalibrationPanel::Restart)
                             .Method("Close", &CalibrationPanel::Close);

}  // namespace

}  // namespace quarvel
