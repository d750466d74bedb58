// The poll loop of the host's thread: console lines, queued patch work and stop signals.
#include "HostLoop.h"

#include <string>

#include "PlatformWaiting.h"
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

// Piped console input: whole lines run as they come, a line too long refused.
class PlainLines {
public:
    PlainLines(HostedPatch& patch, Console& lineConsole) : hosted(patch), console(lineConsole) {}

    // Reads what input has and runs the lines it completes, and at the end of input (when
    // inputOpen becomes false) the rest as the last line; false when a line asked to quit.
    bool readFrom(platform::ConsoleInput& input, bool& inputOpen) {
        char chunk[kReadChunk];
        const long got = input.read(chunk, sizeof chunk);
        if (got == platform::ConsoleInput::kNothingYet) {
            return true;
        }
        inputOpen = got > 0;
        return inputOpen ? take(chunk, static_cast<std::size_t>(got)) : finish();
    }

private:
    // Runs every line that chunk completes; false when one asked to quit.
    bool take(const char* chunk, std::size_t size) {
        pending.append(chunk, size);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (skippingLongLine) {
                skippingLongLine = false;
            } else if (end - start > kMaxLine) {
                refuseLongLine();
            } else if (!console.execute(pending.substr(start, end - start))) {
                return false;
            } else {
                hosted.patch.deliverPending();
            }
        }
        pending.erase(0, start);
        if (skippingLongLine) {
            pending.clear();
        } else if (pending.size() > kMaxLine) {
            refuseLongLine();
            skippingLongLine = true;
            pending.clear();
        }
        return true;
    }

    // At the end of input: runs what is left as the last line; false when it asked to quit.
    bool finish() {
        const bool goOn = skippingLongLine || pending.empty() || console.execute(pending);
        pending.clear();
        return goOn;
    }

    void refuseLongLine() {
        console.refuse("a console line may hold at most " + std::to_string(kMaxLine) +
                       " bytes; the line was not run");
    }

    HostedPatch& hosted;
    Console& console;
    std::string pending;
    bool skippingLongLine = false;  // the rest of a refused line is still to come
};

}  // namespace

void runHostLoop(HostedPatch& hosted, Console& console, platform::ConsoleInput* input, int stopRequests,
                 LineEditor* editor) {
    PlainLines lines(hosted, console);
    bool inputOpen = input != nullptr;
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
            if (editor) {
                editor->close(kStopping);
            }
            return;
        }
        if (!inputOpen || !ready[count - 1]) {
            continue;
        }
        if (editor) {
            if (!takeKey(hosted, console, *editor, inputOpen)) {
                return;
            }
            continue;
        }

        if (!lines.readFrom(*input, inputOpen)) {
            return;
        }
    }
}
