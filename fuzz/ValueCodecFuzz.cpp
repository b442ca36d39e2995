// The embedded backend's stored form of documents, and the JSON form the admin tool reads: a
// stored text either decodes or is reported damaged, a decoded value stores back to a text that
// decodes to the same value, and every document the JSON form accepts can be stored and read
// back (else an acknowledged write would be lost on its next read).
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/backend/ValueJson.h"
#include "platform/backend/local/DocumentCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using quarvel::fuzz::Check;

  auto decoded = quarvel::local::DecodeValue(text);
  if (decoded) {
    const std::string stored = quarvel::local::EncodeValue(decoded.Value());
    auto again = quarvel::local::DecodeValue(stored);
    Check(again.Ok(), "a decoded value stores to a text that decodes");
    if (again) Check(quarvel::local::EncodeValue(again.Value()) == stored, "the stored form is stable");
  }

  auto fields = quarvel::FieldsFromJsonText(text);
  if (fields) {
    const std::string stored = quarvel::local::EncodeFields(fields.Value());
    auto read = quarvel::local::DecodeFields(stored);
    Check(read.Ok(), "a document the JSON form accepts reads back from its stored form");
    if (read) Check(quarvel::local::EncodeFields(read.Value()) == stored, "it reads back the same");
    (void)quarvel::ToJsonText(quarvel::Value(fields.Value()));
  }
  return 0;
}
