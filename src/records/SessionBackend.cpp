#include "records/SessionBackend.h"

#include "records/CoilTargetRecord.h"

namespace quarvel {

BackendOptions SessionBackendOptions() {
  BackendOptions options;
  options.documentIndexes = {{FieldPath("info.client"), FieldPath("info.role")}};
  // Each account's coil targets are its own to change.
  options.ownedCollections.names = {kCoilTargetsCollection};
  return options;
}

}  // namespace quarvel
