// The browser's side of Window: the page's canvas with a WebGL 2 context, and the input the
// page collected (web/shell.js: pointer, touch, keys, wheel, typed text, the back button,
// size changes) turned into WindowEvents. GraphicsContext's offscreen context does not exist
// in a page.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <nlohmann/json.hpp>

#include <GLES3/gl3.h>

#include "platform/engine/Sound.h"
#include "platform/render/Window.h"
#include "platform/ui/Clipboard.h"

namespace quarvel {

namespace {

// The events since the last call, as JSON written by the page's shell; the caller frees it.
EM_JS(char*, quarvel_take_events, (), {
  const text = Module.quarvelShell ? Module.quarvelShell.takeEvents() : "[]";
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

EM_JS(void, quarvel_set_text_input, (int enabled), {
  if (Module.quarvelShell) Module.quarvelShell.setTextInput(enabled != 0);
});

// A short sine tone through Web Audio; the page's audio starts only after a user gesture, which
// every cue follows (a tap), so the context is made at the first tone.
EM_JS(void, quarvel_play_tone, (float hertz, float seconds), {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  if (!Module.quarvelAudio) Module.quarvelAudio = new Context();
  const audio = Module.quarvelAudio;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.frequency.value = hertz;
  gain.gain.setValueAtTime(0.2, audio.currentTime);
  gain.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + seconds);
  oscillator.connect(gain).connect(audio.destination);
  oscillator.start();
  oscillator.stop(audio.currentTime + seconds);
});

EM_JS(int, quarvel_page_visible, (), { return document.visibilityState == "hidden" ? 0 : 1; });

EM_JS(void, quarvel_canvas_size, (int* width, int* height), {
  const canvas = Module.canvas;
  HEAP32[width >> 2] = canvas.width;
  HEAP32[height >> 2] = canvas.height;
});

WindowEvent::Kind KindOf(const std::string& type) {
  using Kind = WindowEvent::Kind;
  static const std::pair<const char*, Kind> kKinds[] = {
      {"keydown", Kind::KeyDown},     {"keyup", Kind::KeyUp},           {"text", Kind::Text},
      {"mousemove", Kind::MouseMove}, {"mousedown", Kind::MouseDown},   {"mouseup", Kind::MouseUp},
      {"wheel", Kind::Wheel},         {"fingerdown", Kind::FingerDown}, {"fingermove", Kind::FingerMove},
      {"fingerup", Kind::FingerUp},   {"resized", Kind::Resized},
  };
  for (const auto& [name, kind] : kKinds) {
    if (type == name) return kind;
  }
  return Kind::Quit;
}

}  // namespace

Window::~Window() {
  if (audio_ != 0) Sound::Install({});
  if (context_ != nullptr) {
    Clipboard::Install({}, {});
    emscripten_webgl_destroy_context(
        static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_)));
  }
}

Result<std::unique_ptr<Window>> Window::Open(const std::string& /*title*/, int /*width*/, int /*height*/) {
  std::unique_ptr<Window> result(new Window());
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.depth = true;
  attributes.antialias = false;
  attributes.alpha = false;
  // Frames left undrawn (nothing changed) must keep showing the last one.
  attributes.preserveDrawingBuffer = true;
  result->window_ = const_cast<char*>("#canvas");  // the page's canvas, by its selector
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context(static_cast<const char*>(result->window_), &attributes);
  if (context <= 0) return Error(errc::kNotFound, "this browser gives no WebGL 2 context");
  emscripten_webgl_make_context_current(context);
  result->context_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(context));
  quarvel_canvas_size(&result->width_, &result->height_);
  // The page's clipboard needs a user gesture and answers later; text is copied inside the app.
  static std::string clipboard;
  Clipboard::Install([] { return clipboard; }, [](const std::string& text) { clipboard = text; });
  Sound::Install([](float hertz, float seconds) { quarvel_play_tone(hertz, seconds); });
  result->audio_ = 1;  // the page's Web Audio, not an SDL device
  return result;
}

bool Window::MakeCurrent() {
  return emscripten_webgl_make_context_current(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(
             reinterpret_cast<std::intptr_t>(context_))) == EMSCRIPTEN_RESULT_SUCCESS;
}

void Window::Present(unsigned fbo, int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The browser shows the canvas when the frame callback returns.
}

bool Window::IsVisible() const { return quarvel_page_visible() != 0; }

bool Window::TakeExposed() {
  const bool exposed = exposed_;
  exposed_ = false;
  return exposed;
}

// The browser paces the frame callback to the display itself.
bool Window::SetSwapInterval(int /*interval*/) { return true; }

int Window::refreshRate() const { return 0; }

void Window::SetTextInput(bool enabled) { quarvel_set_text_input(enabled ? 1 : 0); }

std::vector<WindowEvent> Window::PollEvents() {
  std::vector<WindowEvent> events;
  char* text = quarvel_take_events();
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  std::free(text);
  if (!list.is_array()) return events;
  for (const auto& item : list) {
    if (!item.is_object()) continue;
    WindowEvent out;
    out.kind = KindOf(item.value("type", std::string()));
    out.key = item.value("key", std::string());
    out.text = item.value("text", std::string());
    out.x = item.value("x", 0.0f);
    out.y = item.value("y", 0.0f);
    out.button = item.value("button", 0);
    out.wheel = item.value("wheel", 0.0f);
    out.finger = item.value("finger", std::int64_t{0});
    out.ctrl = item.value("ctrl", false);
    out.repeat = item.value("repeat", false);
    if (out.kind == WindowEvent::Kind::Quit && item.value("type", std::string()) != "quit") {
      if (item.value("type", std::string()) == "exposed") exposed_ = true;
      continue;
    }
    if (out.kind == WindowEvent::Kind::Resized) {
      exposed_ = true;
      width_ = static_cast<int>(out.x);
      height_ = static_cast<int>(out.y);
    }
    events.push_back(std::move(out));
  }
  return events;
}

std::string GraphicsContext::DescribeCurrent() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  return std::string(renderer ? renderer : "?") + " | " + (version ? version : "?");
}

void* GraphicsContext::offscreenDisplay_ = nullptr;
bool GraphicsContext::offscreenDisplayTried_ = false;
std::string GraphicsContext::offscreenDisplayFailure_;

Result<std::unique_ptr<GraphicsContext>> CreateOffscreenContext() {
  return Error(errc::kNotFound, "a page has no offscreen OpenGL context");
}

}  // namespace quarvel
