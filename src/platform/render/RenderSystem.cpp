/*
 * Turns the live scene into pixels, one frame per run of the render hook. RenderNow drives it:
 * BuildFrame flattens cameras and renderers into draw lists, RecordUi fills the painter's lists,
 * and Unchanged folds both into one number that decides whether the GL calls and Present run.
 * Create builds the context, the GL renderer and the painter in that order, and the destructor
 * frees them in reverse. GL work acts on the current context, so RenderNow, Capture and the
 * destructor make theirs current first.
 */
#include "platform/render/RenderSystem.h"

#include <algorithm>
#include <utility>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/FrameSignature.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/Renderer.h"
#include "platform/render/UiDraw.h"
#include "platform/render/UiPainter.h"
#include "platform/render/Window.h"
#include "platform/ui/Gui.h"

namespace quarvel {
namespace {

// Disjoint rectangles give a zero width or height, never a negative one. Spans from -100 to 50 and
// from 0 to 1080 meet in x = 0, width 50.
Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

}  // namespace

bool RenderSystem::redrawRequested_ = false;
// The lambda runs during static initialisation for its side effect; the reset keeps a leftover
// request out of the next engine run.
const bool RenderSystem::resetRegistered_ = [] {
  FrameSystems::RegisterReset("render.redraw", [] { redrawRequested_ = false; });
  return true;
}();

// A failed step returns its error and destroys the half-built system, so the destructor has to
// cope with null members. The null target stops before any context, renderer, painter or sprites
// exist; RenderNow makes the last two on demand.
Result<std::unique_ptr<RenderSystem>> RenderSystem::Create(const RenderOptions& options) {
  std::unique_ptr<RenderSystem> system(new RenderSystem());
  system->target_ = options.target;
  system->skipUnchanged_ = options.skipUnchangedFrames;
  if (options.target == RenderTarget::Null) return system;
  if (options.target == RenderTarget::Window) {
    auto window = Window::Open(options.title, options.width, options.height);
    if (!window) return window.GetError();
    system->context_ = std::move(window).Value();
  } else {
    auto context = CreateOffscreenContext();
    if (!context) return context.GetError();
    system->context_ = std::move(context).Value();
  }
  auto gl = GlRenderer::Create();
  if (!gl) return gl.GetError();
  system->gl_ = std::move(gl).Value();
  Log::Info("render: {}", GraphicsContext::DescribeCurrent());
  system->painter_ = std::make_unique<UiPainter>();
  if (!system->painter_->InitGpu()) return Error(errc::kUnknown, "the UI painter cannot set up its GPU side");
  // The resolver holds a bare pointer to the GL renderer, which must therefore outlive the
  // painter; the destructor's reset order ensures it.
  system->painter_->SetTextureResolver(
      [gl = system->gl_.get()](const Texture2D& texture) { return gl->TextureId(texture); });
  system->sprites_ = std::make_unique<SpriteTextures>(Engine::options().assetsRoot);
  return system;
}

RenderSystem::~RenderSystem() {
  if (installed_) {
    // The hook captured `this`, so it has to go before the members it would use.
    FrameSystems::Unregister("render");
  }
  if (context_) context_->MakeCurrent();
  // GPU objects go before the context that holds them.
  painter_.reset();
  gl_.reset();
  context_.reset();
}

Window* RenderSystem::window() const {
  return target_ == RenderTarget::Window ? static_cast<Window*>(context_.get()) : nullptr;
}

void RenderSystem::Install() {
  installed_ = true;
  FrameSystems::Register(FramePhase::Render, "render", [this](float) { RenderNow(); });
  GUI::InstallEngineHooks();
}

// Works in two passes: renderers are resolved once into meshes and lines with world transforms,
// then each camera picks from those by layer. Draws keep their gathering order; viewDepth is
// filled in but nothing is sorted by it here.
RenderFrame RenderSystem::BuildFrame(int width, int height) {
  RenderFrame frame;
  frame.width = width;
  frame.height = height;
  std::vector<Ref<Camera>> cameras = Camera::allCameras();
  // Stable, so cameras of equal depth keep the order allCameras gave them.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Ref<Camera>& a, const Ref<Camera>& b) { return a->depth < b->depth; });

  struct Item {
    const Renderer* renderer;
    int layer;
    MeshDraw draw;
    Vector3 worldCenter;
  };
  std::vector<Item> meshes;
  std::vector<std::pair<int, LineDraw>> lines;
  for (Renderer* renderer : Renderer::enabledRenderers()) {
    if (!renderer->isActiveAndEnabled()) continue;
    SceneObject* object = renderer->owner();
    Transform* transform = object ? object->transformPtr() : nullptr;
    if (transform == nullptr) continue;
    const Matrix4 model = transform->localToWorldMatrix();
    if (auto* line = dynamic_cast<LineRenderer*>(renderer)) {
      LineDraw d;
      d.points = line->positions;
      if (!line->useWorldSpace) {
        for (auto& p : d.points) p = Vector3(model * Vector4(p, 1.0f));
      }
      d.startWidth = line->startWidth * line->widthMultiplier;
      d.endWidth = line->endWidth * line->widthMultiplier;
      const Color tint = line->sharedMaterial() ? line->sharedMaterial()->color : colors::kWhite;
      d.startColor = line->startColor * tint;
      d.endColor = line->endColor * tint;
      d.loop = line->loop;
      lines.emplace_back(object->layer, std::move(d));
      continue;
    }
    auto filter = object->GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh) continue;
    const Mesh* mesh = filter->sharedMesh.Get();
    const auto& materials = renderer->sharedMaterials;
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
      const Material* material = nullptr;
      if (!materials.empty()) {
        // With fewer materials than submeshes the last one repeats: 3 submeshes and 2 materials
        // use slots 0, 1, 1. An empty slot gives a null material, and the mesh is still listed.
        const auto& m = materials[std::min(static_cast<std::size_t>(s), materials.size() - 1)];
        material = m.IsNone() ? nullptr : m.Get();
      }
      meshes.push_back({renderer, object->layer, MeshDraw{mesh, s, material, model, 0.0f}, Vector3(model[3])});
    }
  }

  const Rect screen{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  for (const auto& camera : cameras) {
    CameraView view;
    const Rect r = camera->rect;
    // The viewport keeps its full size even off the frame, so the picture is cut rather than
    // squeezed. A rect with x = -0.5 and width 1 on a 1080-wide screen gives a viewport from -540
    // to 540 and a scissor from 0 to 540.
    view.viewport = {r.x * screen.width, r.y * screen.height, r.width * screen.width, r.height * screen.height};
    view.scissor = Intersect(view.viewport, screen);
    if (view.scissor.width <= 0.0f || view.scissor.height <= 0.0f) continue;
    view.view = camera->worldToCameraMatrix();
    view.projection = camera->projectionMatrix();
    if (const Transform* t = camera->owner() ? camera->owner()->transformPtr() : nullptr) view.position = t->position();
    view.clearFlags = camera->clearFlags;
    view.background = camera->backgroundColor;
    view.background.a = 1.0f;
    view.backgroundImage = camera->backgroundTexture ? camera->backgroundTexture.Get() : nullptr;
    view.backgroundImageRect = camera->backgroundImageRect;
    for (const auto& item : meshes) {
      // `& 31` keeps the shift within 32 bits, so layer 33 tests the same bit as layer 1.
      if ((camera->cullingMask & (1 << (item.layer & 31))) == 0) continue;
      MeshDraw d = item.draw;
      d.viewDepth = (view.view * Vector4(item.worldCenter, 1.0f)).z;
      // X-ray is tested first, so a material that is also transparent lands in the x-ray list; a
      // null material counts as opaque.
      if (d.material != nullptr && d.material->IsXRay()) {
        view.xray.push_back(d);
      } else if (d.material != nullptr && d.material->IsTransparent()) {
        view.transparent.push_back(d);
      } else {
        view.opaque.push_back(d);
      }
    }
    for (const auto& [layer, line] : lines) {
      if ((camera->cullingMask & (1 << (layer & 31))) != 0) view.lines.push_back(line);
    }
    frame.cameras.push_back(std::move(view));
  }
  return frame;
}

// The digest isn't updated while skipping is off, so the stored one may be stale; forgetting it
// makes the next frame draw.
void RenderSystem::SetSkipUnchangedFrames(bool skip) {
  skipUnchanged_ = skip;
  hasSignature_ = false;
}

void RenderSystem::RecordUi(int width, int height) {
  painter_->BeginFrame(width, height);
  DrawCanvases(*painter_, sprites_.get(), {static_cast<float>(width), static_cast<float>(height)});
  DrawGuiCommands(*painter_, GUI::drawList());
  painter_->EndFrame();
}

// Keeps the new digest even when mustDraw forces a draw, so the next frame compares with this one.
// Call it once per frame: a second call would compare the frame with itself. Digests A, A, B
// return false, true, false.
bool RenderSystem::Unchanged(const RenderFrame& frame, bool mustDraw) {
  FrameSignature signature;
  AddFrame(signature, frame);
  painter_->AddTo(signature);
  const std::uint64_t value = signature.value();
  const bool same = hasSignature_ && value == lastSignature_ && !mustDraw;
  lastSignature_ = value;
  hasSignature_ = true;
  return same;
}

void RenderSystem::RenderNow() {
  presented_ = false;
  const int width = std::max(Screen::width(), 1);
  const int height = std::max(Screen::height(), 1);
  Window* shown = window();
  // Both flags are consumed before any early return. A request taken while the window is hidden
  // still takes effect, because the cleared digest forces a draw once it is visible.
  const bool exposed = shown != nullptr && shown->TakeExposed();
  const bool requested = std::exchange(redrawRequested_, false);
  if (skipUnchanged_ && shown != nullptr && !shown->IsVisible()) {
    ++framesSkipped_;
    hasSignature_ = false;  // drawn again as soon as it shows
    return;
  }
  const RenderFrame frame = BuildFrame(width, height);
  if (target_ == RenderTarget::Null || !gl_) {
    // Without pixels the UI is still recorded, so what would be drawn is known.
    if (skipUnchanged_) {
      // This painter gets no InitGpu and no texture resolver; it only records lists for the
      // digest.
      if (!painter_) painter_ = std::make_unique<UiPainter>();
      if (!sprites_) sprites_ = std::make_unique<SpriteTextures>(Engine::options().assetsRoot);
      RecordUi(width, height);
      if (Unchanged(frame, requested)) {
        ++framesSkipped_;
        return;
      }
    }
    ++framesRendered_;
    null_.Draw(frame);
    return;
  }
  context_->MakeCurrent();
  // The UI's lists come first: they are part of the digest that decides whether to draw.
  RecordUi(width, height);
  if (skipUnchanged_ && Unchanged(frame, requested || exposed)) {
    ++framesSkipped_;
    return;
  }
  ++framesRendered_;
  gl_->BeginFrame(width, height);
  gl_->Draw(frame);
  painter_->Render();
  context_->Present(gl_->framebuffer(), width, height);
  presented_ = true;
  // Only drawn frames count, so skipped ones bring no clean-up closer. It runs after Present, when
  // this frame no longer needs its sprite textures.
  if (framesRendered_ % 120 == 0) {
    gl_->CollectGarbage();
    sprites_->Collect();
  }
}

// After skipped frames this still reads the image of the last drawn one.
Result<Bitmap> RenderSystem::Capture() const {
  if (!gl_) return Error(errc::kInvalidArgument, "no screenshot: this run draws no pixels (null renderer)");
  if (framesRendered_ == 0) return Error(errc::kInvalidArgument, "no screenshot: no frame was drawn yet");
  context_->MakeCurrent();
  return gl_->ReadPixels();
}

Status RenderSystem::SaveScreenshot(const std::filesystem::path& path) const {
  auto image = Capture();
  if (!image) return image.GetError();
  return SavePng(path, image.Value());
}

}  // namespace quarvel
