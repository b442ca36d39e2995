// Names of the engine's types for headers that only pass them around (no definitions).
#pragma once

namespace quarvel {

class SceneObject;
class Component;
class Transform;
class Scene;
class SceneManager;
class Coroutine;
class Routine;
class TypeRegistry;
class FieldOps;
class LoadContext;
class CloneContext;
class Engine;
class HeadlessRunner;
class InputState;
class TemplateLibrary;
struct ComponentType;
struct MethodInfo;
struct Collision;
struct ContactPoint;
struct PersistentCall;
struct EngineOptions;
template <class... Args>
class Event;

}  // namespace quarvel
