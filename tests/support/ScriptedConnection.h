// A connection that plays a script of chunks, pauses, a close or a reset, on a clock that moves
// only when the script pauses or a receive waits out its deadline. Lets the request rules run
// in tests and fuzz targets without sockets and without real waiting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"

class ScriptedConnection final : public Connection {
public:
    struct Step {
        enum Kind { data, silence, peerClose, peerReset } kind;
        std::string bytes;                    // chunk: what one receive hands out, at most
        std::chrono::milliseconds length{0};  // pause: how long the peer is silent
    };
    static Step chunk(std::string bytes) { return {Step::data, std::move(bytes), {}}; }
    static Step pause(int ms) { return {Step::silence, {}, std::chrono::milliseconds(ms)}; }
    static Step close() { return {Step::peerClose, {}, {}}; }
    static Step reset() { return {Step::peerReset, {}, {}}; }

    explicit ScriptedConnection(std::vector<Step> steps) : script(steps.begin(), steps.end()) {}

    Clock::time_point now() override { return clock; }

    // A chunk longer than length is handed out over several receives. A script that has run
    // out is a peer that stays silent: the receive waits out its deadline.
    int receive(char* buffer, int length, Clock::time_point deadline) override {
        ++receives;
        for (;;) {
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
            }
        }
    }

    // A reply larger than sendRoom is a client that does not read: the send waits out its
    // deadline and fails.
    int send(const char* buffer, int length, Clock::time_point deadline) override {
        sendDeadline = deadline;
        ++sends;
        if (static_cast<std::size_t>(length) > sendRoom) {
            clock = std::max(clock, deadline);
            return -1;
        }
        sent.append(buffer, static_cast<std::size_t>(length));
        return length;
    }
    int sendGathered(std::string_view head, std::string_view body, Clock::time_point deadline) override {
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
    int handle() const override { return 7; }

    // Time on the script's clock since the connection began.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock - Clock::time_point());
    }

    std::string sent;
    Clock::time_point sendDeadline;
    int receives = 0;
    int sends = 0;
    int drains = 0;
    std::size_t sendRoom = SIZE_MAX;

private:
    std::deque<Step> script;
    Clock::time_point clock{};
};
