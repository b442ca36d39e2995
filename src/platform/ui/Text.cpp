/*
 * Measures how wide a label's text is at its font size, and registers the Text component and the
 * TextAnchor enum with the reflection system.
 */
#include "platform/ui/Text.h"

#include "platform/reflect/Register.h"
#include "platform/ui/FontMetrics.h"

namespace quarvel {

// Measured anew on each call with the default font metrics, so it follows changes to text and
// fontSize without any refresh. Neither wordWrap nor the rectangle's size is passed in, so neither
// affects the result.
float Text::preferredWidth() const { return FontMetrics::Default().TextWidth(text, static_cast<float>(fontSize)); }

// Runs as a static initialiser. The strings are the registered names, so renaming a C++ member
// leaves them as they are.
const bool kTextRegistered = reflect::Register<Text>("Text")
                                 .Base<Graphic>()
                                 .Field("text", &Text::text)
                                 .Field("fontSize", &Text::fontSize)
                                 .Field("alignment", &Text::alignment)
                                 .Field("wordWrap", &Text::wordWrap)
                                 .Method("SetText", &Text::SetText);
const bool kTextAnchorRegistered = reflect::RegisterEnum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                                                                      {"UpperCenter", TextAnchor::UpperCenter},
                                                                      {"UpperRight", TextAnchor::UpperRight},
                                                                      {"MiddleLeft", TextAnchor::MiddleLeft},
                                                                      {"MiddleCenter", TextAnchor::MiddleCenter},
                                                                      {"MiddleRight", TextAnchor::MiddleRight},
                                                                      {"LowerLeft", TextAnchor::LowerLeft},
                                                                      {"LowerCenter", TextAnchor::LowerCenter},
                                                                      {"LowerRight", TextAnchor::LowerRight}});

}  // namespace quarvel
