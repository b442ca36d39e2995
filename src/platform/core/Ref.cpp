/*
 * Numbers each new Object from one shared atomic counter, starting at 1.
 */
#include "platform/core/Ref.h"

namespace quarvel {

std::atomic<std::uint64_t> Object::nextInstanceId_{1};

Object::Object() : instanceId_(nextInstanceId_.fetch_add(1, std::memory_order_relaxed)) {}

}  // namespace quarvel
