// The poll loop of the host's thread: console lines, queued patch work and stop signals.
#include "HostLoop.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "StopSignals.h"

namespace {
constexpr size_t kReadChunk = 4096;
// A longer line is refused whole rather than grow without end: its start is not run, and its
// tail, read after the refusal, is skipped up to its line feed.
constexpr size_t kMaxLine = 1 << 20;

const std::string kInputEnded = "end of console input: the patch runs on until Ctrl-C or a stop signal";
const std::string kStopping = "stopping the patch: patchhost ends within " +
                              std::to_string(StopSignals::kGraceMilliseconds / 1000) +
                              " s (a second Ctrl-C ends it at once)";

// One key at the terminal; false when the console asked to quit.
bool takeKey(HostedPatch& hosted, Console& console, LineEditor& editor, bool& inputOpen) {
    const LineEditor::Key key = editor.takeKey([&](const std::string& line) {
        const bool goOn = console.execute(line);
        hosted.patch.deliverPending();
        return goOn;
    });
    if (key == LineEditor::Key::inputEnded) {
        editor.close(kInputEnded);
        inputOpen = false;
    }
    return key != LineEditor::Key::quit;
}

}  // namespace

void runHostLoop(HostedPatch& hosted, Console& console, int input, int stopRequests, LineEditor* editor) {
    std::string pending;
    bool inputOpen = input >= 0;
    bool skippingLongLine = false;  // the rest of a refused line is still to come
    const auto refuseLongLine = [&] {
        console.refuse("a console line may hold at most " + std::to_string(kMaxLine) +
                       " bytes; the line was not run");
    };
    for (;;) {
        pollfd watched[3];
        nfds_t count = 0;
        watched[count++] = {hosted.patch.wakeDescriptor(), POLLIN, 0};
        if (stopRequests >= 0) {
            watched[count++] = {stopRequests, POLLIN, 0};
        }
        if (inputOpen) {
            watched[count++] = {input, POLLIN, 0};
        }
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        hosted.patch.deliverPending();
        if (stopRequests >= 0 && (watched[1].revents & POLLIN)) {
            if (editor) {
                editor->close(kStopping);
            }
            return;
        }
        // POLLNVAL too: an input that is no open descriptor would wake every poll at once, for
        // ever; reading it fails, which ends the input.
        if (!inputOpen || !(watched[count - 1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            continue;
        }
        if (editor) {
            if (!takeKey(hosted, console, *editor, inputOpen)) {
                return;
            }
            continue;
        }

        char chunk[kReadChunk];
        ssize_t got = read(input, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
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
