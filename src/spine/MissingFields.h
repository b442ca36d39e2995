// Reports authored references that are missing: the first time a step finds a field empty it
// logs "COMPONENT: FIELD is not set" as an error, and stays quiet for that field afterwards, so a
// per-frame step does not flood the log. Owned by the component that checks; main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel::spine {

class MissingFields {
 public:
  explicit MissingFields(std::string component) : component_(std::move(component)) {}
  // True when `present`; otherwise logs once for `field` and returns false.
  bool Check(bool present, std::string_view field);

 private:
  std::string component_;
  std::vector<std::string> reported_;
};

}  // namespace quarvel::spine
