// The script player: drives the running app from a text file, one command a line, for scripted
// runs and end-to-end tests. Blank lines and lines starting with "#" are skipped.
//
//   wait N                      run frames until N virtual seconds passed
//   frames N                    run N frames
//   click LABEL | click #ID     click the visible control showing LABEL (or the GUI button with
//                               that text), or the object with that id (its name or path)
//   type TEXT | type #ID TEXT   type into the selected input field (or click field ID first),
//                               then leave the field, which ends the edit (Enter: key press Return)
//   key down|up|press NAME      a key by its engine name: Escape, Return, P, UpArrow, ...
//   tap X Y [FINGERS]           touch with 1-5 fingers (40 pixels apart) and lift
//   drag X1 Y1 X2 Y2 [SECONDS]  one finger from the first point to the second (default 0.25 s)
//   mousedrag X1 Y1 X2 Y2 [S]   the mouse with its left button held, from the first point to the
//                               second (default 0.25 s)
//   pinch X Y FROM TO           two fingers about (X, Y) moving from FROM to TO pixels apart
//   orientation NAME            the device turns (Portrait, LandscapeLeft, ..., FaceUp); from then
//                               on the screen turns as a phone's: with the device while the app
//                               lets it rotate, else to the orientation the app asks for
//   scroll DELTA                mouse wheel notches at the pointer
//   screenshot FILE             PNG of the last frame
//   dump                        the active UI tree (path, kind, text, on/off, interactable, visible)
//   expect TEXT                 fails unless a visible control shows TEXT
//   until SECONDS PATTERN       run frames until a visible control's text matches PATTERN (a
//                               small regular expression, TextPattern.h, found anywhere in the
//                               text); fails when SECONDS virtual seconds pass first. Its frames
//                               do not wait for the backend, as a window's do not, so work in
//                               flight (a download's bar) is seen part done; every other
//                               command's frames wait for what was asked of the backend before
//                               them. They are not paced either, so the virtual seconds may pass
//                               well before real backend work is done: give it a generous bound
//   quit                        quit through the engine (quit callbacks run)
//
// Coordinates are screen pixels with the origin at the TOP LEFT, as screenshots show them; the
// player turns them into the engine's bottom-left screen space. A failing command stops the run
// with "FILE:LINE: command: reason". Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"
#include "platform/engine/Input.h"

namespace quarvel {

struct ScriptCommand {
  int line = 0;
  std::string verb;
  std::vector<std::string> words;  // the arguments split at spaces
  std::string rest;                // everything after the verb, trimmed (texts, labels, files)
  std::string source;              // the line as written
};

// The longest a script's wait or drag may last, in virtual seconds (frames: as many frames at
// 60 a second); longer ones are refused when the script is read, as they would never end.
inline constexpr float kMaxScriptSeconds = 3600.0f;

// Checks every line (verb, argument count, numbers) before anything runs; the error names the
// first bad line as "ORIGIN:LINE: ...".
[[nodiscard]] Result<std::vector<ScriptCommand>> ParseScript(std::string_view text, const std::string& origin);
// Reads and parses a script file (its path is the origin).
[[nodiscard]] Result<std::vector<ScriptCommand>> ReadScript(const std::filesystem::path& path);

class ScriptPlayer {
 public:
  struct Hooks {
    std::function<void()> step;  // one frame of the app (input fed before it applies in it)
    // One frame that does not wait for the backend's work; none: `step`.
    std::function<void()> liveStep;
    std::function<Status(const std::filesystem::path&)> screenshot;
    std::function<std::string()> dump;
    std::ostream* out = nullptr;  // where dump prints; none: nowhere
    float frameSeconds = 1.0f / 60.0f;
  };

  explicit ScriptPlayer(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Runs the commands in order; stops at the first failure or after quit.
  [[nodiscard]] Status Run(const std::vector<ScriptCommand>& commands, const std::string& origin);
  [[nodiscard]] Status RunFile(const std::filesystem::path& path);
  [[nodiscard]] bool quitRequested() const { return quit_; }

 private:
  [[nodiscard]] Status Execute(const ScriptCommand& command);
  void Frames(int count);
  void Frame(const std::function<void()>& step);
  static void TurnScreen(DeviceOrientation device);
  [[nodiscard]] Status Click(const std::string& target);
  [[nodiscard]] Status Type(const ScriptCommand& command);
  [[nodiscard]] Status Expect(const std::string& text);
  [[nodiscard]] Status Until(const ScriptCommand& command);

  Hooks hooks_;
  bool quit_ = false;
  // Set once the script turned the device: the run is then a phone's, not a desktop window's.
  std::optional<DeviceOrientation> device_;
};

}  // namespace quarvel
