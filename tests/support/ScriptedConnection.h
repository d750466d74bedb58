// A connection that plays a script of chunks, pauses, a close or a reset, and actions of the
// host's thread at chosen moments, on a clock that moves only when the script pauses or a
// receive waits out its deadline. Lets the request rules and the server's life run in tests and
// fuzz targets without sockets and without real waiting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Connection.h"
#include "FakeClock.h"
#include "JException.h"

class ScriptedConnection final : public Connection {
public:
    struct Step {
        enum Kind { data, silence, peerClose, peerReset, hostAction, hostThrows } kind;
        std::string bytes;                    // chunk: what one receive hands out, at most
        std::chrono::milliseconds length{0};  // pause: how long the peer is silent
        std::function<void()> action;         // what the host's thread does at this moment
    };
    static Step chunk(std::string bytes) { return {Step::data, std::move(bytes), {}, {}}; }
    static Step pause(int ms) { return {Step::silence, {}, std::chrono::milliseconds(ms), {}}; }
    static Step peerCloses() { return {Step::peerClose, {}, {}, {}}; }
    static Step reset() { return {Step::peerReset, {}, {}, {}}; }
    // The host's thread acts while the receive waits (a stop, a reset): played when reached.
    static Step host(std::function<void()> action) { return {Step::hostAction, {}, {}, std::move(action)}; }
    // The host's receive throws, as its calls may.
    static Step throws() { return {Step::hostThrows, {}, {}, {}}; }

    // On a clock of its own, or on one shared with a scripted listener.
    explicit ScriptedConnection(std::vector<Step> steps)
        : ownClock(std::make_unique<FakeClock>()), clock(ownClock->now), script(steps.begin(), steps.end()) {}
    ScriptedConnection(std::vector<Step> steps, FakeClock& shared)
        : clock(shared.now), script(steps.begin(), steps.end()) {}

    Clock::time_point now() override { return clock; }

    // A chunk longer than length is handed out over several receives. A script that has run
    // out is a peer that stays silent: the receive waits out its deadline.
    int receive(char* buffer, int length, Clock::time_point deadline) override {
        ++receives;
        for (;;) {
            if (closedOnThisSide) {
                return 0;  // as a socket that this side shut down
            }
            if (clock >= deadline) {
                return -1;
            }
            if (script.empty()) {
                clock = deadline;
                return -1;
            }
            Step& step = script.front();
            switch (step.kind) {
                case Step::silence:
                    if (clock + step.length > deadline) {
                        step.length -=
                            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock);
                        clock = deadline;
                        return -1;
                    }
                    clock += step.length;
                    script.pop_front();
                    continue;
                case Step::data: {
                    const int n = static_cast<int>(std::min<std::size_t>(step.bytes.size(), length));
                    std::memcpy(buffer, step.bytes.data(), static_cast<std::size_t>(n));
                    step.bytes.erase(0, static_cast<std::size_t>(n));
                    if (step.bytes.empty()) {
                        script.pop_front();
                    }
                    if (n > 0) {
                        return n;
                    }
                    continue;
                }
                case Step::peerClose:
                    return 0;
                case Step::peerReset:
                    return -1;
                case Step::hostThrows:
                    script.pop_front();
                    throw new JException(JString("the host's receive failed"));
                case Step::hostAction: {
                    const std::function<void()> action = std::move(step.action);
                    script.pop_front();
                    action();
                    continue;
                }
            }
        }
    }

    // A reply larger than sendRoom is a client that does not read: the send waits out its
    // deadline and fails.
    int send(const char* buffer, int length, Clock::time_point deadline) override {
        sendDeadline = deadline;
        ++sends;
        if (duringSend) {
            std::exchange(duringSend, nullptr)();
        }
        if (closedOnThisSide) {
            return -1;
        }
        if (static_cast<std::size_t>(length) > sendRoom) {
            clock = std::max(clock, deadline);
            return -1;
        }
        sent.append(buffer, static_cast<std::size_t>(length));
        return length;
    }
    // The host's side acts while the pieces still lie where the server put them, so that a
    // change to them shows in what is sent.
    int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) override {
        if (duringSend) {
            std::exchange(duringSend, nullptr)();
        }
        std::string whole(head);
        whole += body;
        return send(whole.data(), static_cast<int>(whole.size()), deadline);
    }

    // What the script hands out before its next pause, close or reset is waiting; as on a
    // socket, one call takes all of it, up to length.
    int receiveWaiting(char* buffer, int length) override {
        int taken = 0;
        while (taken < length && !script.empty() && script.front().kind == Step::data) {
            Step& step = script.front();
            const int n = static_cast<int>(std::min<std::size_t>(step.bytes.size(), length - taken));
            std::memcpy(buffer + taken, step.bytes.data(), static_cast<std::size_t>(n));
            step.bytes.erase(0, static_cast<std::size_t>(n));
            if (step.bytes.empty()) {
                script.pop_front();
            }
            taken += n;
        }
        return taken;
    }

    void drain() override { ++drains; }
    // Recorded only: the script plays no peer beyond its request.
    void readOffUntilEnd(Clock::time_point until) override {
        ++readOffs;
        readOffUntil = until;
    }
    int handle() const override { return 7; }
    void close() override {
        ++closes;
        closedOnThisSide = true;
    }
    bool closedHere() const override { return closedOnThisSide; }

    // Time on the script's clock since it began.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock - Clock::time_point());
    }

    std::string sent;
    Clock::time_point sendDeadline;
    int receives = 0;
    int sends = 0;
    int drains = 0;
    int readOffs = 0;
    Clock::time_point readOffUntil;
    int closes = 0;
    std::size_t sendRoom = SIZE_MAX;
    std::function<void()> duringSend;  // what the host's thread does while the reply goes out

private:
    std::unique_ptr<FakeClock> ownClock;
    Clock::time_point& clock;
    std::deque<Step> script;
    bool closedOnThisSide = false;
};
