// The poll loop of the host's thread: console lines, queued patch work and stop signals.
#include "HostLoop.h"

#include <string>

#include "PlatformWaiting.h"

namespace {
constexpr size_t kReadChunk = 4096;
// A longer line is refused whole rather than grow without end: its start is not run, and its
// tail, read after the refusal, is skipped up to its line feed.
constexpr size_t kMaxLine = 1 << 20;
}  // namespace

void runHostLoop(HostedPatch& hosted, Console& console, platform::ConsoleInput* input, int stopRequests) {
    std::string pending;
    bool inputOpen = input != nullptr;
    bool skippingLongLine = false;  // the rest of a refused line is still to come
    const auto refuseLongLine = [&] {
        console.refuse("a console line may hold at most " + std::to_string(kMaxLine) +
                       " bytes; the line was not run");
    };
    for (;;) {
        int watched[3];
        bool ready[3] = {};
        int count = 0;
        watched[count++] = hosted.patch.wakeDescriptor();
        if (stopRequests >= 0) {
            watched[count++] = stopRequests;
        }
        if (inputOpen) {
            watched[count++] = input->descriptor();
        }
        if (platform::waitForAny(watched, ready, count, -1) < 0) {
            return;
        }
        hosted.patch.deliverPending();
        if (stopRequests >= 0 && ready[1]) {
            return;
        }
        if (!inputOpen || !ready[count - 1]) {
            continue;
        }

        char chunk[kReadChunk];
        const long got = input->read(chunk, sizeof chunk);
        if (got == platform::ConsoleInput::kNothingYet) {
            continue;
        }
        if (got <= 0) {
            inputOpen = false;
            if (!skippingLongLine && !pending.empty() && !console.execute(pending)) {
                return;
            }
            pending.clear();
            continue;
        }
        pending.append(chunk, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (skippingLongLine) {
                skippingLongLine = false;
                continue;
            }
            if (end - start > kMaxLine) {
                refuseLongLine();
                continue;
            }
            if (!console.execute(pending.substr(start, end - start))) {
                return;
            }
            hosted.patch.deliverPending();
        }
        pending.erase(0, start);
        if (skippingLongLine) {
            pending.clear();
        } else if (pending.size() > kMaxLine) {
            refuseLongLine();
            skippingLongLine = true;
            pending.clear();
        }
    }
}
