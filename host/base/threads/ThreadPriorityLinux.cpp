// Thread priorities on Linux: the kernel's thread id and its nice value.
#include "ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "JThread.h"

namespace thread_priority {

namespace {
constexpr int kMinPriority = 1;
constexpr int kMaxPriority = 10;
// Nice values per priority step away from normal: 1 gives nice 8, 10 gives nice -10.
constexpr int kNicePerStep = 2;

int niceFor(int priority) {
    return (JThread::TNORM_PRIORITY - std::clamp(priority, kMinPriority, kMaxPriority)) * kNicePerStep;
}
}  // namespace

long long current() { return static_cast<long long>(syscall(SYS_gettid)); }

// Linux refuses a lower nice value to an unprivileged process.
void apply(long long thread, int priority) {
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceFor(priority));
}

}  // namespace thread_priority
