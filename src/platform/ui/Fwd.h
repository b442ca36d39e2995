// Names of the UI's types for headers that only pass them around (no definitions).
#pragma once

namespace quarvel {

class RectTransform;
class Canvas;
class RectMask2D;
class Graphic;
class Text;
class Image;
class Sprite;
class Selectable;
class Button;
class Toggle;
class ToggleGroup;
class Slider;
class InputField;
class Dropdown;
class ScrollRect;
class EventSystem;
class BaseEventData;
class PointerEventData;
class GUI;
class GUIStyle;
class GuiDrawList;
class FontMetrics;
struct GUISkin;
struct GUIContent;
struct GuiDrawCommand;
struct OptionData;
struct RaycastResult;
struct UiElementInfo;

}  // namespace quarvel
