// The poll loop of the host's thread: console lines, queued patch work and stop signals.
#include "HostLoop.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxLine = 1 << 20;  // a longer line is cut there rather than grow without end
}  // namespace

int takeStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &stops, &previous) != 0) return -1;
    const int descriptor = signalfd(-1, &stops, SFD_CLOEXEC);
    // Without the descriptor nobody would take the blocked signals: they stop the program
    // the ordinary way instead.
    if (descriptor < 0) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return descriptor;
}

void runHostLoop(HostedPatch& hosted, Console& console, int input, int stopSignals) {
    std::string pending;
    bool inputOpen = input >= 0;
    for (;;) {
        pollfd watched[3];
        nfds_t count = 0;
        watched[count++] = {hosted.patch.wakeDescriptor(), POLLIN, 0};
        if (stopSignals >= 0) watched[count++] = {stopSignals, POLLIN, 0};
        if (inputOpen) watched[count++] = {input, POLLIN, 0};
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        hosted.patch.deliverPending();
        if (stopSignals >= 0 && (watched[1].revents & POLLIN)) return;
        // POLLNVAL too: an input that is no open descriptor would wake every poll at once, for
        // ever; reading it fails, which ends the input.
        if (!inputOpen || !(watched[count - 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            continue;

        char chunk[kReadChunk];
        ssize_t got = read(input, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            inputOpen = false;
            if (!pending.empty() && !console.execute(pending)) return;
            pending.clear();
            continue;
        }
        pending.append(chunk, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (!console.execute(pending.substr(start, end - start))) return;
            hosted.patch.deliverPending();
        }
        pending.erase(0, start);
        if (pending.size() > kMaxLine) {
            if (!console.execute(pending)) return;
            pending.clear();
        }
    }
}
