/*
 * Registers the probe with its nested record and enum, and implements its bindable methods. Each
 * setter stores its argument and appends a line to `calls`; Fire and SetFlag then raise their
 * events, so a test can read from the log what was called and in what order.
 */
#include "platform/reflect/EngineTestProbe.h"

#include "platform/reflect/Register.h"

namespace quarvel {

namespace {

// Constants in one source file are initialised from top to bottom, so the record and the enum are
// registered before the class whose fields use them.
const bool kEntryRegistered = reflect::RegisterStruct<ProbeEntry>("ProbeEntry")
                                  .Field("label", &ProbeEntry::label)
                                  .Field("weight", &ProbeEntry::weight)
                                  .Field("target", &ProbeEntry::target);

// Names are paired with enumerators explicitly, not by position: Finished is 7, not 2.
const bool kModeRegistered = reflect::RegisterEnum<ProbeMode>(
    {{"Idle", ProbeMode::Idle}, {"Running", ProbeMode::Running}, {"Finished", ProbeMode::Finished}});

// Every data member except `calls` is listed; that one is a run-time log, not authored data.
const bool kRegistered = reflect::Register<EngineTestProbe>("EngineTestProbe")
                             .Base<Component>()
                             .Field("flag", &EngineTestProbe::flag)
                             .Field("count", &EngineTestProbe::count)
                             .Field("bigCount", &EngineTestProbe::bigCount)
                             .Field("ratio", &EngineTestProbe::ratio)
                             .Field("precise", &EngineTestProbe::precise)
                             .Field("label", &EngineTestProbe::label)
                             .Field("mode", &EngineTestProbe::mode)
                             .Field("offset", &EngineTestProbe::offset)
                             .Field("point", &EngineTestProbe::point)
                             .Field("weights", &EngineTestProbe::weights)
                             .Field("turn", &EngineTestProbe::turn)
                             .Field("tint", &EngineTestProbe::tint)
                             .Field("area", &EngineTestProbe::area)
                             .Field("target", &EngineTestProbe::target)
                             .Field("targetTransform", &EngineTestProbe::targetTransform)
                             .Field("peer", &EngineTestProbe::peer)
                             .Field("spawn", &EngineTestProbe::spawn)
                             .Field("points", &EngineTestProbe::points)
                             .Field("switches", &EngineTestProbe::switches)
                             .Field("peers", &EngineTestProbe::peers)
                             .Field("entry", &EngineTestProbe::entry)
                             .Field("entries", &EngineTestProbe::entries)
                             .Field("onFired", &EngineTestProbe::onFired)
                             .Field("onToggled", &EngineTestProbe::onToggled)
                             .Method("Fire", &EngineTestProbe::Fire)
                             .Method("SetFlag", &EngineTestProbe::SetFlag)
                             .Method("SetCount", &EngineTestProbe::SetCount)
                             .Method("SetRatio", &EngineTestProbe::SetRatio)
                             .Method("SetLabel", &EngineTestProbe::SetLabel)
                             .Method("SetTarget", &EngineTestProbe::SetTarget)
                             .Method("Blink", &EngineTestProbe::Blink);

}  // namespace

// Calling this from another file makes the linker keep this object file when it comes from a
// static library, and with it the registrations above.
bool EngineTestProbe::IsRegistered() { return kRegistered && kEntryRegistered && kModeRegistered; }

// Logs before invoking, so calls made by listeners come later: a listener that calls SetCount(3)
// leaves "Fire()", then "SetCount(3)".
void EngineTestProbe::Fire() {
  calls.push_back("Fire()");
  onFired.Invoke();
}

// The field is set first so listeners that read it see the new value. The event is raised even
// when the value has not changed.
void EngineTestProbe::SetFlag(bool value) {
  flag = value;
  calls.push_back("SetFlag(" + ToString(value) + ")");
  onToggled.Invoke(value);
}

void EngineTestProbe::SetCount(int value) {
  count = value;
  calls.push_back("SetCount(" + std::to_string(value) + ")");
}

void EngineTestProbe::SetRatio(float value) {
  ratio = value;
  calls.push_back("SetRatio(" + FloatToString(value) + ")");
}

void EngineTestProbe::SetLabel(const std::string& value) {
  label = value;
  calls.push_back("SetLabel(" + value + ")");
}

// The check keeps an empty reference from being dereferenced for its name; it is logged as
// "SetTarget(none)".
void EngineTestProbe::SetTarget(Ref<SceneObject> value) {
  target = value;
  calls.push_back("SetTarget(" + (value ? value->name : std::string("none")) + ")");
}

// The two entries show whether the routine got past its suspension: the first alone means it has
// not resumed. `calls` is used again after the wait, so the probe must still exist when it
// resumes.
Routine EngineTestProbe::Blink() {
  calls.push_back("Blink() started");
  co_await NextFrame();
  calls.push_back("Blink() resumed");
}

}  // namespace quarvel
