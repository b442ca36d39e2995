/*
 * Records rectangles, circles, lines, text and textures into Dear ImGui draw lists inside a
 * private ImGui context. BeginFrame opens a frame, the drawing calls append to the list picked by
 * the current layer, and EndFrame closes the lists, which Render can then submit and AddTo can
 * hash until the next BeginFrame. The drawing calls do not select the context themselves, so they
 * belong between BeginFrame and EndFrame with that context still current. Without InitGpu, frames
 * can still be built, measured and hashed, but Render draws nothing.
 */
#include "platform/render/UiPainter.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/FrameSignature.h"

namespace quarvel {
namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Glyphs baked at two sizes so both small labels and large titles stay sharp.
constexpr float kFontSizes[] = {18.0f, 40.0f};
// Latin-1 and Latin Extended-A, Greek (angle names such as α, β, γ), punctuation, the euro sign,
// and the arrows, circled signs and geometric shapes the controls draw (a dropdown's arrow, a
// busy indicator, a guidance arrow towards or away from the viewer).
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x0370, 0x03FF, 0x2010, 0x205E, 0x20AC,
                                0x20AC, 0x2190, 0x21FF, 0x2295, 0x2299, 0x25A0, 0x25FF, 0};

ImU32 ToImColor(Color c) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)));
}

}  // namespace

struct UiPainter::State {
  ImGuiContext* context = nullptr;
  ImFont* fonts[2] = {nullptr, nullptr};
  bool fontLoaded = false;
  bool gpuReady = false;
  bool inFrame = false;
  bool hasDrawData = false;
  Layer layer = Layer::Controls;
  std::function<unsigned(const Texture2D&)> resolver;
  int vertexCount = 0;
  // The textures drawn this frame, by identity and change counter: a texture whose pixels
  // change keeps its GL name, so the lists alone would not show it.
  FrameSignature textures;

  // ImGui draws the background list first and the foreground list last, so the layers stack that
  // way whatever the order of the calls. Both lists come from the current context, not from this
  // State.
  ImDrawList* List() const {
    return layer == Layer::Gui ? ImGui::GetForegroundDrawList() : ImGui::GetBackgroundDrawList();
  }
  // The large font takes over above 18 * 1.25 = 22.5 pixels: size 22 stretches the 18 pixel glyphs
  // a little, size 24 shrinks the 40 pixel ones. A missing second font falls back to the first.
  ImFont* FontFor(float size) const {
    ImFont* f = size > kFontSizes[0] * 1.25f && fonts[1] ? fonts[1] : fonts[0];
    return f ? f : ImGui::GetFont();
  }
};

UiPainter::UiPainter(std::string_view fontPath) : state_(std::make_unique<State>()) {
  IMGUI_CHECKVERSION();
  // The caller's context is remembered and put back at the end, so creating a painter does not
  // disturb another user of ImGui.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  state_->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  const std::string path = fontPath.empty() ? std::string(kDefaultFont) : std::string(fontPath);
  // With an error_code a failed lookup counts as a missing file instead of throwing. The check
  // comes first because ImGui asserts on a font file it cannot open.
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    ImFontConfig config;
    config.OversampleH = 2;
    for (int i = 0; i < 2; ++i) {
      // The atlas keeps the pointer to kGlyphRanges and reads it when it is built, so the array
      // must outlive this call.
      state_->fonts[i] = io.Fonts->AddFontFromFileTTF(path.c_str(), kFontSizes[i], &config, kGlyphRanges);
    }
    state_->fontLoaded = state_->fonts[0] != nullptr;
  }
  if (!state_->fontLoaded) {
    Log::Warning("ui: font {} not found; texts use the built-in font without accents", path);
    state_->fonts[0] = io.Fonts->AddFontDefault();
  }
  // Builds the atlas on the CPU, in one byte a pixel: layout needs only the glyphs' metrics, and
  // the GPU side asks for the four-byte form when it uploads.
  io.Fonts->Build();
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

// The backend keeps its data in the ImGui context, so it is shut down before the context is
// destroyed. After InitGpu this needs the GL context to be current, because the shutdown deletes
// GL objects.
UiPainter::~UiPainter() {
  ImGui::SetCurrentContext(state_->context);
  if (state_->inFrame) ImGui::EndFrame();
  if (state_->gpuReady) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(state_->context);
}

bool UiPainter::fontLoaded() const { return state_->fontLoaded; }

// A frame still open is closed and dropped. The draw data of the previous frame stops counting
// here, so Render and AddTo see no lists until the next EndFrame.
void UiPainter::BeginFrame(int width, int height) {
  ImGui::SetCurrentContext(state_->context);
  if (state_->inFrame) ImGui::EndFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
  // ImGui needs a positive time step; a constant one keeps the clock out of the lists.
  io.DeltaTime = 1.0f / 60.0f;
  if (state_->gpuReady) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  state_->inFrame = true;
  state_->hasDrawData = false;
  state_->layer = Layer::Controls;
  state_->textures = FrameSignature();
}

void UiPainter::SetLayer(Layer layer) { state_->layer = layer; }

void UiPainter::FillRect(const Rect& r, Color color, float rounding) {
  if (color.a <= 0.0f) return;
  state_->List()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.xMax(), r.yMax()), ToImColor(color), rounding);
}

void UiPainter::StrokeRect(const Rect& r, Color color, float thickness, float rounding) {
  if (color.a <= 0.0f) return;
  state_->List()->AddRect(ImVec2(r.x, r.y), ImVec2(r.xMax(), r.yMax()), ToImColor(color), rounding, 0, thickness);
}

void UiPainter::FillCircle(Vector2 center, float radius, Color color) {
  if (color.a <= 0.0f) return;
  state_->List()->AddCircleFilled(ImVec2(center.x, center.y), radius, ToImColor(color));
}

void UiPainter::Line(Vector2 from, Vector2 to, Color color, float thickness) {
  state_->List()->AddLine(ImVec2(from.x, from.y), ImVec2(to.x, to.y), ToImColor(color), thickness);
}

bool UiPainter::HasGlyph(std::uint32_t codepoint) const {
  ImGui::SetCurrentContext(state_->context);
  // ImWchar may hold only 16 bits, so a larger code point could be cut to another character:
  // 0x10041 would be looked up as 0x41, "A".
  if (!state_->fontLoaded || codepoint > 0xFFFF) return false;
  return state_->fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
}

// Picks the font with FontFor, as Text does, so a measured width matches the drawn one. A
// wrapWidth of 0 means no wrapping.
Vector2 UiPainter::MeasureText(std::string_view text, float size, float wrapWidth) const {
  ImGui::SetCurrentContext(state_->context);
  ImFont* font = state_->FontFor(size);
  const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrapWidth, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

void UiPainter::Text(const Rect& box, std::string_view text, float size, Color color, TextAlign horizontal,
                     TextAlign vertical, bool wrap) {
  if (text.empty() || color.a <= 0.0f || size <= 0.0f) return;
  ImFont* font = state_->FontFor(size);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // Split into lines (explicit breaks, then wrapping) so each line is aligned on its own.
  struct Span {
    const char* b;
    const char* e;
  };
  std::vector<Span> lines;
  // Wrapping is computed at the baked font size, so the requested size goes in as a ratio: 20
  // pixel text from the 18 pixel font has a scale of about 1.11.
  const float scale = size / font->FontSize;
  const char* p = begin;
  while (p < end) {
    const char* lineEnd = std::find(p, end, '\n');
    const char* s = p;
    while (true) {
      const char* cut = lineEnd;
      if (wrap && box.width > 0.0f) {
        cut = font->CalcWordWrapPositionA(scale, s, lineEnd, box.width);
        // Without progress the loop would never end, so the rest of the line is then taken whole,
        // even if it is wider than the box.
        if (cut == s) cut = lineEnd;
        if (cut > lineEnd) cut = lineEnd;
      }
      lines.push_back({s, cut});
      s = cut;
      while (s < lineEnd && *s == ' ') ++s;
      if (s >= lineEnd) break;
    }
    // A break at the very end adds no line: "a\n" gives one line, while "a\n\nb" gives three with
    // an empty one in the middle.
    p = lineEnd < end ? lineEnd + 1 : end;
  }
  const float lineHeight = size;
  const float total = lineHeight * static_cast<float>(lines.size());
  // Two lines of size 16 in a box at y = 10 with height 40 take 32 pixels, so Middle starts them
  // at 14 and 30. Text taller than the box starts above it with Middle or End.
  float y = box.y;
  if (vertical == TextAlign::Middle) y = box.y + (box.height - total) * 0.5f;
  if (vertical == TextAlign::End) y = box.yMax() - total;
  const ImVec4 clip(box.x - 2.0f, box.y - 2.0f, box.xMax() + 2.0f, box.yMax() + 2.0f);
  ImDrawList* list = state_->List();
  const ImU32 col = ToImColor(color);
  for (const auto& line : lines) {
    const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, line.b, line.e).x;
    float x = box.x;
    if (horizontal == TextAlign::Middle) x = box.x + (box.width - w) * 0.5f;
    if (horizontal == TextAlign::End) x = box.xMax() - w;
    // Whole pixel positions keep the glyphs sharp. Only wrapped text is clipped to the box;
    // unwrapped text may run past its edges.
    list->AddText(font, size, ImVec2(std::floor(x), std::floor(y)), col, line.b, line.e, 0.0f, wrap ? &clip : nullptr);
    y += lineHeight;
  }
}

void UiPainter::DrawTexture(const Texture2D& texture, const Rect& r, Color tint, Vector4 uv) {
  // Added before the early returns, so a painter without a resolver still gets a digest that
  // changes with the texture.
  state_->textures.Add(texture.InstanceId());
  state_->textures.Add(texture.version());
  if (!state_->resolver || tint.a <= 0.0f) return;
  const unsigned id = state_->resolver(texture);
  if (id == 0) return;
  // Textures are uploaded bottom row first (v = 0 is the picture's bottom), so the rectangle's
  // top edge takes v1 and its bottom edge v0.
  state_->List()->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), ImVec2(r.x, r.y),
                           ImVec2(r.xMax(), r.yMax()), ImVec2(uv.x, uv.w), ImVec2(uv.z, uv.y), ToImColor(tint));
}

// The rectangle is intersected with the clip already in force. Push and pop act on the list of the
// current layer, so both must happen with the same layer set.
void UiPainter::PushClip(const Rect& r) {
  state_->List()->PushClipRect(ImVec2(r.x, r.y), ImVec2(r.xMax(), r.yMax()), true);
}

void UiPainter::PopClip() { state_->List()->PopClipRect(); }

void UiPainter::EndFrame() {
  if (!state_->inFrame) return;
  ImGui::SetCurrentContext(state_->context);
  ImGui::Render();
  state_->inFrame = false;
  state_->hasDrawData = true;
  const ImDrawData* data = ImGui::GetDrawData();
  state_->vertexCount = data ? data->TotalVtxCount : 0;
}

// Keeps the count of the last closed frame, even while a new one is being recorded.
int UiPainter::vertexCount() const { return state_->vertexCount; }

void UiPainter::AddTo(FrameSignature& signature) const {
  signature.Add(state_->textures.value());
  ImGui::SetCurrentContext(state_->context);
  const ImDrawData* data = state_->hasDrawData ? ImGui::GetDrawData() : nullptr;
  if (data == nullptr) return;
  signature.Add(data->CmdListsCount);
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    // Sizes go in ahead of the bytes, so data moving from one buffer to the next cannot give the
    // same stream.
    signature.Add(list->VtxBuffer.Size);
    signature.AddBytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    signature.Add(list->IdxBuffer.Size);
    signature.AddBytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    signature.Add(list->CmdBuffer.Size);
    for (const ImDrawCmd& command : list->CmdBuffer) {
      // Fields are added one by one because the raw struct also holds callback pointers and may
      // hold padding, which can differ between equal drawings.
      signature.Add(command.ClipRect);
      signature.Add(command.TextureId);
      signature.Add(command.VtxOffset);
      signature.Add(command.IdxOffset);
      signature.Add(command.ElemCount);
    }
  }
}

// Call it before the BeginFrame of the first frame meant for Render. After a failure gpuReady
// stays false, so a later call tries again.
bool UiPainter::InitGpu() {
  if (state_->gpuReady) return true;
  ImGui::SetCurrentContext(state_->context);
#ifdef __EMSCRIPTEN__
  state_->gpuReady = ImGui_ImplOpenGL3_Init("#version 300 es");
#else
  state_->gpuReady = ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
  // Uploads the font atlas now: draw commands capture the atlas texture when they are recorded.
  if (state_->gpuReady) ImGui_ImplOpenGL3_NewFrame();
  // The atlas's CPU copies (5 MB) are not read again once the texture holds it.
  if (state_->gpuReady) ImGui::GetIO().Fonts->ClearTexData();
  return state_->gpuReady;
}

// The lists are kept, so one closed frame can be submitted more than once.
void UiPainter::Render() {
  if (!state_->gpuReady || !state_->hasDrawData) return;
  ImGui::SetCurrentContext(state_->context);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void UiPainter::SetTextureResolver(std::function<unsigned(const Texture2D&)> resolver) {
  state_->resolver = std::move(resolver);
}

}  // namespace quarvel
