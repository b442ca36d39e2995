/*
 * Wraps an SDL window with an OpenGL context, shows finished framebuffers in it and turns SDL's
 * event queue into WindowEvents. Open also connects the clipboard and the tone player to SDL, and
 * the destructor disconnects them. PollEvents keeps the drawable size and the exposed flag up to
 * date, which Present, width, height and TakeExposed then read, so it has to run regularly.
 */
#include "platform/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Sound.h"
#include "platform/ui/Clipboard.h"

namespace quarvel {

namespace {

// Used both to open the device and to compute the samples; if the two differed, the tones would
// change pitch and length.
constexpr int kToneRate = 44100;

// A device for the tones; 0 when the machine has none (the tones are then only counted).
SDL_AudioDeviceID OpenToneDevice() {
  // Audio is started apart from video, so a machine without sound can still open a window.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
  SDL_AudioSpec wanted{};
  wanted.freq = kToneRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  // A null callback means that samples are queued by hand. Allowing no changes makes SDL convert
  // when the hardware wants another format, so the queue always takes mono floats at kToneRate.
  return SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
}

}  // namespace

// The tone player holds the device id, so it is removed before the device closes. The GL context
// goes before its window. Every handle is tested because Open also ends here after failing
// halfway.
Window::~Window() {
  if (audio_ != 0) {
    Sound::Install({});
    SDL_CloseAudioDevice(audio_);
  }
  if (window_ != nullptr) Clipboard::Install({}, {});
  if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_ != nullptr) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  // SDL's video stays initialised until the process ends: quitting it unloads the GL driver,
  // whose one-time set-up then shows as leaked, and a later window would load it again.
}

Result<std::unique_ptr<Window>> Window::Open(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Error(errc::kNotFound, std::string("no display for a window: ") + SDL_GetError());
  }
  std::unique_ptr<Window> result(new Window());
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    return Error(errc::kNotFound, std::string("cannot open a window: ") + SDL_GetError());
  }
  // Each handle is stored as soon as it exists, so a later error return frees it through the
  // destructor.
  result->window_ = window;
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    return Error(errc::kNotFound, std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
  }
  result->context_ = context;
  SDL_GL_SetSwapInterval(1);
  // On a HiDPI display the drawable can be larger than the size asked for: an 800x600 window at a
  // scale of 2 has 1600x1200 pixels.
  SDL_GL_GetDrawableSize(window, &result->width_, &result->height_);
  // SDL may start with text input on; it stays off until SetTextInput asks for it.
  SDL_StopTextInput();
  // Copy and paste in the text fields go through the desktop's clipboard while a window is open.
  Clipboard::Install(
      [] {
        // SDL allocates the text, so it is copied into a string and then released with SDL_free.
        char* text = SDL_GetClipboardText();
        std::string value = text != nullptr ? text : "";
        SDL_free(text);
        return value;
      },
      [](const std::string& text) { (void)SDL_SetClipboardText(text.c_str()); });
  if (const SDL_AudioDeviceID audio = OpenToneDevice(); audio != 0) {
    result->audio_ = audio;
    Sound::Install([audio](float hertz, float seconds) {
      // A sine with short ramps at both ends, so it starts and stops without a click.
      const int count = static_cast<int>(seconds * kToneRate);
      // A 200th of a second, 220 samples.
      const int ramp = kToneRate / 200;
      std::vector<float> samples(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        // The volume rises from 0 at the first sample through 0.5 at sample 110 to 1 at sample
        // 220, and falls the same way at the end. A tone shorter than 440 samples never reaches
        // full volume.
        const float edge = std::min({1.0f, static_cast<float>(i) / static_cast<float>(ramp),
                                     static_cast<float>(count - i) / static_cast<float>(ramp)});
        samples[static_cast<std::size_t>(i)] =
            0.3f * edge * std::sin(2.0f * 3.14159265f * hertz * static_cast<float>(i) / kToneRate);
      }
      (void)SDL_QueueAudio(audio, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
      // A device opens paused, so it is started here. Tones queued close together play one after
      // another, not mixed.
      SDL_PauseAudioDevice(audio, 0);
    });
  }
  return result;
}

bool Window::MakeCurrent() {
  return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

// Stretches the framebuffer over the whole window and leaves framebuffer 0 bound for both reading
// and drawing. A blit obeys the scissor test, so one left enabled would cut the picture. The swap
// may wait for the display, depending on the swap interval.
void Window::Present(unsigned fbo, int width, int height) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

bool Window::IsVisible() const {
  const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window_));
  return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// The flag starts true, so the first call asks for a frame. Later it is set only inside
// PollEvents, so poll first.
bool Window::TakeExposed() {
  const bool exposed = exposed_;
  exposed_ = false;
  return exposed;
}

bool Window::SetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int Window::refreshRate() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(window_), &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// SDL is called only on a change, so this can be repeated every frame.
void Window::SetTextInput(bool enabled) {
  if (enabled == (SDL_IsTextInputActive() == SDL_TRUE)) return;
  if (enabled) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

std::vector<WindowEvent> Window::PollEvents() {
  std::vector<WindowEvent> events;
  SDL_Event e;
  // For an 800 point wide window with 1600 drawable pixels sx is 2, and a mouse at 100 is reported
  // at 200.
  int windowW = 1, windowH = 1;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &windowW, &windowH);
  // Mouse positions come in window points; scale them to drawable pixels (they differ on HiDPI).
  const float sx = windowW > 0 ? static_cast<float>(width_) / windowW : 1.0f;
  const float sy = windowH > 0 ? static_cast<float>(height_) / windowH : 1.0f;
  while (SDL_PollEvent(&e) != 0) {
    WindowEvent out;
    switch (e.type) {
      case SDL_QUIT:
        out.kind = WindowEvent::Kind::Quit;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.kind = e.type == SDL_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
        // SDL may reuse the buffer behind this name on a later call; assigning it to the string
        // copies it at once.
        out.key = SDL_GetKeyName(e.key.keysym.sym);
        out.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        out.repeat = e.key.repeat != 0;
        break;
      case SDL_TEXTINPUT:
        out.kind = WindowEvent::Kind::Text;
        out.text = e.text.text;
        break;
      case SDL_MOUSEMOTION:
        // SDL also sends touches as mouse events. They are dropped, or one touch would act both as
        // a finger and as a mouse.
        if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
        out.kind = WindowEvent::Kind::MouseMove;
        out.x = e.motion.x * sx;
        out.y = e.motion.y * sy;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) continue;
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::MouseDown : WindowEvent::Kind::MouseUp;
        out.x = e.button.x * sx;
        out.y = e.button.y * sy;
        // Side buttons are reported as 2 as well, like the middle one.
        out.button = e.button.button == SDL_BUTTON_LEFT ? 0 : (e.button.button == SDL_BUTTON_RIGHT ? 1 : 2);
        break;
      case SDL_MOUSEWHEEL:
        out.kind = WindowEvent::Kind::Wheel;
        out.wheel = e.wheel.preciseY;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        out.kind = e.type == SDL_FINGERDOWN ? WindowEvent::Kind::FingerDown
                   : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                            : WindowEvent::Kind::FingerMove;
        // SDL gives touches as fractions of the window, so they are scaled by the drawable size
        // directly: 0.25 of 1600 is 400.
        out.x = e.tfinger.x * static_cast<float>(width_);
        out.y = e.tfinger.y * static_cast<float>(height_);
        out.finger = static_cast<std::int64_t>(e.tfinger.fingerId);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
          exposed_ = true;
        }
        // SIZE_CHANGED also comes when the program resizes the window, not just the user. Other
        // window events only set the flag and are not returned.
        if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) continue;
        exposed_ = true;
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &width_, &height_);
        out.kind = WindowEvent::Kind::Resized;
        out.x = static_cast<float>(width_);
        out.y = static_cast<float>(height_);
        break;
      default:
        continue;
    }
    events.push_back(std::move(out));
  }
  return events;
}

}  // namespace quarvel
