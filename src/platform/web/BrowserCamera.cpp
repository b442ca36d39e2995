/*
 * Turns camera frames held by the page into BGR CameraFrames that other threads can read. The
 * installed opener makes a numbered source, asks the page for the matching stream and remembers
 * the source weakly. PumpBrowserCamera then polls the page through that source, which converts and
 * publishes each new frame; only the source opened last is polled. A source's mutex guards what
 * readers see, while its page serial and RGBA buffer are used by the pumping thread alone.
 */
#include "platform/web/BrowserCamera.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ar/CameraFrames.h"
#include "platform/engine/SceneManager.h"

namespace quarvel {

namespace {

// The stream of the page (facing: 1 the front camera, 0 the rear one), by its number.
EM_JS(void, quarvel_camera_open, (int token, int facing), {
  if (Module.quarvelShell) Module.quarvelShell.openCamera(token, facing ? 'user' : 'environment');
});
EM_JS(void, quarvel_camera_close, (int token), {
  if (Module.quarvelShell) Module.quarvelShell.closeCamera(token);
});
// The newest frame of stream `token` (RGBA) into `out` when it is newer than `serial`:
// returns its serial (0: none), its size in width and height; -1 when the stream failed.
EM_JS(int, quarvel_camera_take, (int token, int serial, unsigned char* out, int capacity, int* width, int* height), {
  const shell = Module.quarvelShell;
  const frame = shell ? shell.cameraFrame(token) : null;
  if (!frame) return 0;
  if (frame.failed) return -1;
  if (frame.serial == serial) return 0;
  HEAP32[width >> 2] = frame.width;
  HEAP32[height >> 2] = frame.height;
  if (frame.pixels.length > capacity) return frame.serial;
  HEAPU8.set(frame.pixels, out);
  return frame.serial;
});

class BrowserCameraSource final : public CameraFrameSource {
 public:
  BrowserCameraSource(int token, bool front) : token_(token), front_(front) {}
  // The token travels by value, so the queued call does not need this object, which may be gone by
  // then.
  ~BrowserCameraSource() override {
    // Released off the main thread: the page's side is closed there.
    emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, reinterpret_cast<void*>(&quarvel_camera_close), token_);
  }

  // Copies the pointer under the lock. A published frame is not written again, so a reader may
  // keep it while Pump replaces latest_.
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override {
    std::lock_guard lock(mutex_);
    return latest_;
  }
  [[nodiscard]] CameraSourceState state() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  [[nodiscard]] std::string description() const override {
    std::lock_guard lock(mutex_);
    std::string text = front_ ? "the browser's front camera" : "the browser's rear camera";
    if (state_ == CameraSourceState::Failed) text += ": refused or not there";
    return text;
  }

  void Pump() {
    int width = 0;
    int height = 0;
    // On the first call the buffer is empty, so the page reports the serial and size but copies no
    // pixels.
    int serial = quarvel_camera_take(token_, serial_, rgba_.data(), static_cast<int>(rgba_.size()), &width, &height);
    if (serial < 0) {
      std::lock_guard lock(mutex_);
      state_ = CameraSourceState::Failed;
      return;
    }
    if (serial == 0 || width <= 0 || height <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba_.size() < bytes) {  // the first frame of this size: fetched again at its size
      rgba_.resize(bytes);
      // serial_ still holds the old number here; had it been updated, the page would answer 0 for
      // this same frame.
      serial = quarvel_camera_take(token_, serial_, rgba_.data(), static_cast<int>(rgba_.size()), &width, &height);
      if (serial <= 0) return;
    }
    serial_ = serial;
    auto frame = std::make_shared<CameraFrame>();
    frame->width = width;
    frame->height = height;
    frame->bgr.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The buffer never shrinks and may exceed the frame, so the output size bounds the loop. Pixel
    // 1 reads rgba_[4..6] and fills bgr[3..5] with red and blue swapped.
    for (std::size_t i = 0, j = 0; j < frame->bgr.size(); i += 4, j += 3) {
      frame->bgr[j] = rgba_[i + 2];
      frame->bgr[j + 1] = rgba_[i + 1];
      frame->bgr[j + 2] = rgba_[i];
    }
    frame->captureSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Locked only for the hand-over, so readers do not wait for the conversion.
    std::lock_guard lock(mutex_);
    frame->sequence = ++sequence_;
    latest_ = std::move(frame);
    state_ = CameraSourceState::Running;
  }

 private:
  const int token_;
  const bool front_;
  int serial_ = 0;
  std::vector<unsigned char> rgba_;
  mutable std::mutex mutex_;
  std::shared_ptr<const CameraFrame> latest_;
  CameraSourceState state_ = CameraSourceState::Starting;
  std::uint64_t sequence_ = 0;
};

// Weak, so polling does not keep a camera open: when the last owner lets go, the destructor closes
// the stream.
std::weak_ptr<BrowserCameraSource>& Current() {
  static std::weak_ptr<BrowserCameraSource> current;
  return current;
}

}  // namespace

void InstallBrowserCamera() {
  CameraFrames::SetOpener([]() -> std::shared_ptr<CameraFrameSource> {
    static int tokens = 0;
    const Scene* scene = SceneManager::GetActiveScene();
    const bool front = scene != nullptr && scene->name() == "Bobina";
    // Each source gets a fresh token, so a late close names its own stream and not its
    // successor's.
    auto source = std::make_shared<BrowserCameraSource>(++tokens, front);
    quarvel_camera_open(tokens, front ? 1 : 0);
    Current() = source;
    return source;
  });
}

void PumpBrowserCamera() {
  if (auto source = Current().lock()) source->Pump();
}

}  // namespace quarvel
