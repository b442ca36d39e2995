// libFuzzer target for the hosted backend's answer decoders: the first byte picks the decoder,
// the rest is the answer body. Every decoder must end in a value or an error, never crash, hang
// or leak (ASan and UBSan are on). Built by scripts/fuzz; the default build replays its corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/backend/firebase/Wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr std::string_view kRoot = "projects/p/databases/(default)/documents";
  using namespace quarvel::firebase;
  HttpResponse response;
  response.status = 400 + data[0] % 200;
  response.contentType = "application/json";
  response.body = std::string(body);
  switch (data[0] % 11) {
    case 0: {
      auto document = DecodeDocument(body, kRoot);
      // What decodes must encode again.
      if (document.Ok()) (void)EncodeFields(document.Value().fields);
      break;
    }
    case 1:
      (void)DecodeQueryResults(body, kRoot);
      break;
    case 2:
      (void)DecodeCommit(body, data[0] / 11);
      break;
    case 3:
      (void)DecodeSignIn(body);
      break;
    case 4:
      (void)DecodeRefresh(body);
      break;
    case 5:
      (void)DecodeUsers(body);
      break;
    case 6:
      (void)DecodeOAuthToken(body);
      break;
    case 7:
      (void)DecodeStorageList(body);
      break;
    case 8:
      (void)AuthFailure(response);
      (void)AuthErrorFromMessage(body);
      break;
    case 9:
      (void)DocumentFailure(response);
      (void)StorageFailure(response, "a/b");
      break;
    default:
      (void)ParseTimestamp(body);
      (void)PathFromName(body, kRoot);
      break;
  }
  return 0;
}
