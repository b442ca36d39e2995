/*
 * Keeps one ordered list of named entries that the main loop runs phase by phase and shutdown
 * resets. Names are unique across the whole list, not per phase, and list order decides both step
 * and reset order. Running and resetting work on copies, so callbacks may change the list.
 */
#include "platform/engine/FrameSystems.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace quarvel {

std::vector<FrameSystems::Entry>& FrameSystems::entries() {
  // Built on first use: libraries may register from static initialisers of other files.
  static std::vector<Entry> list;
  return list;
}

void FrameSystems::Register(FramePhase phase, std::string name, Step step, std::function<void()> reset) {
  auto& list = entries();
  Entry entry{phase, std::move(name), std::move(step), std::move(reset), false};
  // Read from the entry, since the parameter has been moved from.
  entry.hasStep = static_cast<bool>(entry.step);
  // Phase is not compared: registering "x" under Render replaces an "x" under Input.
  auto found = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name == entry.name; });
  if (found != list.end()) {
    *found = std::move(entry);
  } else {
    list.push_back(std::move(entry));
  }
}

void FrameSystems::RegisterReset(std::string name, std::function<void()> reset) {
  // Input is only a filler here; the empty step keeps Run and Names from picking the entry up.
  Register(FramePhase::Input, std::move(name), {}, std::move(reset));
}

void FrameSystems::Unregister(std::string_view name) {
  std::erase_if(entries(), [&](const Entry& e) { return e.name == name; });
}

bool FrameSystems::IsRegistered(std::string_view name) {
  const auto& list = entries();
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.name == name; });
}

std::vector<std::string> FrameSystems::Names(FramePhase phase) {
  std::vector<std::string> names;
  for (const Entry& e : entries()) {
    if (e.hasStep && e.phase == phase) names.push_back(e.name);
  }
  return names;
}

// A step unregistered by an earlier one still runs in this pass.
void FrameSystems::Run(FramePhase phase, float deltaSeconds) {
  // Step a copy: a system may register or unregister others (or itself) while it runs.
  std::vector<Step> steps;
  for (const Entry& e : entries()) {
    if (e.hasStep && e.phase == phase) steps.push_back(e.step);
  }
  for (const Step& step : steps) step(deltaSeconds);
}

void FrameSystems::ResetAll() {
  std::vector<std::pair<std::string, std::function<void()>>> resets;
  for (const Entry& e : entries()) {
    if (e.reset) resets.emplace_back(e.name, e.reset);
  }
  for (const auto& [name, reset] : resets) {
    // Caught per entry, so one reset throwing a std::exception does not keep the later ones from
    // running.
    try {
      reset();
    } catch (const std::exception& error) {
      Log::Error("shutdown: resetting {} failed: {}", name, error.what());
    }
  }
}

}  // namespace quarvel
