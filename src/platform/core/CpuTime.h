// The CPU time this process used so far, for measurements of what a run costs. Any thread.
#pragma once

namespace quarvel {

// User and system seconds of every thread of the process (a software rasteriser's threads
// included); 0 when the system does not say.
[[nodiscard]] double ProcessCpuSeconds();

}  // namespace quarvel
