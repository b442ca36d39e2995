#include "records/SessionBackend.h"

namespace quarvel {

BackendOptions SessionBackendOptions() {
  BackendOptions options;
  options.documentIndexes = {{FieldPath("info.client"), FieldPath("info.role")}};
  return options;
}

}  // namespace quarvel
