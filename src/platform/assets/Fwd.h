// Names of the asset types for headers that only pass them around (no definitions).
#pragma once

namespace quarvel {

class TextAsset;
class TextAssets;
class TextFileLines;
struct FloatReading;

}  // namespace quarvel
