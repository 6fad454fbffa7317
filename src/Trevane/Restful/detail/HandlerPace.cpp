#include "HandlerPace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace Server {

namespace {
long long threadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The thread's time ready to run but waiting for a processor, in nanoseconds, from the
// scheduler's figures ("/proc/thread-self/schedstat", kept open per thread): up to date
// whenever the thread runs. False when the system keeps none.
bool readyTimeNs(long long& readyNs) {
    struct File {
        int descriptor = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        ~File() {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    };
    thread_local File file;
    if (file.descriptor < 0)
        return false;
    char text[96];
    const ssize_t size = ::pread(file.descriptor, text, sizeof text - 1, 0);
    if (size <= 0)
        return false;
    text[size] = '\0';
    // "<time on the processor> <time waiting for it> <slices>"; the first is only brought up
    // to date at the scheduler's ticks, so the processor time comes from the thread's clock.
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    char* rest = end;
    readyNs = std::strtoll(rest, &end, 10);
    return end != rest;
}
thread_local MeteredRun* currentRun = nullptr;
} // namespace

MeteredRun::MeteredRun() : m_outer(currentRun) {
    currentRun = this;
}

MeteredRun::~MeteredRun() {
    currentRun = m_outer;
}

void MeteredRun::answering() {
    MeteredRun* run = currentRun;
    if (run && !run->m_answered) {
        run->m_atAnswer = run->m_meter.cost();
        run->m_answered = true;
    }
}

RunCost MeteredRun::cost() const {
    return m_answered ? m_atAnswer : m_meter.cost();
}

RunMeter::RunMeter() : m_started(std::chrono::steady_clock::now()) {
    if (readyTimeNs(m_readyNs))
        m_cpuNs = threadCpuNs();
    else
        m_cpuNs = m_readyNs = -1;
}

RunCost RunMeter::cost() const {
    using std::chrono::microseconds;
    RunCost cost;
    cost.wall =
        std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - m_started);
    long long readyNs = 0;
    if (m_cpuNs < 0 || !readyTimeNs(readyNs)) {
        cost.blocked = cost.wall;
        return cost;
    }
    // The thread's clock can run ahead of the wall clock (interrupt time charged to it late):
    // it cannot have computed longer than the run lasted.
    cost.cpu = std::min(cost.wall, microseconds((threadCpuNs() - m_cpuNs) / 1000));
    const microseconds ready((readyNs - m_readyNs) / 1000);
    cost.blocked = cost.wall - cost.cpu - ready;
    if (cost.blocked.count() < 0)
        cost.blocked = microseconds(0);
    return cost;
}

} // namespace Server
