// C library calls that emscripten's libc declares but does not define, which OpenCV's CPU
// count asks for: a page has no CPU affinity, so the answer is "not supported" and OpenCV
// falls back to the number of cores the browser reports.
#include <sched.h>
#include <cerrno>

extern "C" int sched_getaffinity(pid_t /*pid*/, size_t /*size*/, cpu_set_t* /*set*/) {
  errno = ENOSYS;
  return -1;
}

extern "C" int __sched_cpucount(size_t /*size*/, const cpu_set_t* /*set*/) { return 0; }
