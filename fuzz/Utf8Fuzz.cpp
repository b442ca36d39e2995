// The UTF-8 decoder of the text controls: any bytes decode without reading past the text, into
// as many code points as Length counts, and text that was encoded from code points decodes back
// to the same code points.
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/ui/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::u32string decoded = quarvel::utf8::Decode(text);
  quarvel::fuzz::Check(decoded.size() == quarvel::utf8::Length(text), "Length counts what Decode gives");
  quarvel::fuzz::Check(decoded.size() <= text.size(), "no more code points than bytes");
  const std::string encoded = quarvel::utf8::Encode(decoded);
  quarvel::fuzz::Check(quarvel::utf8::Decode(encoded) == decoded, "encoded code points decode back");
  return 0;
}
