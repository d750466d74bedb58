// A listener that plays a script of openings, clients, failed accepts and actions of the host's
// thread, on a fake clock shared with the connections it hands out. With ScriptedThread it lets
// the server's life be stepped through its table on one thread, without sockets or waiting.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeClock.h"
#include "Listener.h"
#include "ScriptedConnection.h"
#include "ServerLife.h"

class ScriptedListener final : public Listener {
public:
    struct Step {
        enum Kind { opens, cannotOpen, client, acceptFails, acceptThrows, shutDown } kind;
        std::vector<ScriptedConnection::Step> request;  // client: what it sends
        std::string reason;                             // cannotOpen: the host's message
        std::function<void()> then;                     // the host's thread acts right after
    };
    static Step opens(std::function<void()> then = {}) { return {Step::opens, {}, {}, std::move(then)}; }
    static Step cannotOpen(std::string reason) { return {Step::cannotOpen, {}, std::move(reason), {}}; }
    static Step client(std::vector<ScriptedConnection::Step> request, std::function<void()> then = {}) {
        return {Step::client, std::move(request), {}, std::move(then)};
    }
    static Step acceptFails() { return {Step::acceptFails, {}, {}, {}}; }
    // The host's accept throws: the listener closes itself, as the socket listener does.
    static Step acceptThrows() { return {Step::acceptThrows, {}, {}, {}}; }
    // The listener fails as one that was shut down (no host action behind it).
    static Step shutDown() { return {Step::shutDown, {}, {}, {}}; }

    ScriptedListener() {
        clients.push_back(
            std::make_unique<ScriptedConnection>(std::vector<ScriptedConnection::Step>{}, clock));
    }

    // Steps are played in order by open() and accept(); more can be added between steps.
    void play(std::vector<Step> steps) {
        for (Step& step : steps) {
            script.push_back(std::move(step));
        }
    }

    // An opening with no script left opens.
    Opened open(int port) override {
        openedPorts.push_back(port);
        closed = false;
        if (!script.empty() && script.front().kind == Step::cannotOpen) {
            Opened failed{false, script.front().reason};
            script.pop_front();
            return failed;
        }
        std::function<void()> then;
        if (!script.empty() && script.front().kind == Step::opens) {
            then = std::move(script.front().then);
            script.pop_front();
        }
        if (then) {
            then();
        }
        return {true, {}};
    }

    // An accept with no script left finds the listener closed, and says so in ranOut.
    Accepted accept(Clock::time_point) override {
        ++accepts;
        if (closed) {
            return Accepted::closed;
        }
        if (script.empty()) {
            ranOut = true;
            return Accepted::closed;
        }
        Step step = std::move(script.front());
        script.pop_front();
        switch (step.kind) {
            case Step::client:
                clients.push_back(std::make_unique<ScriptedConnection>(std::move(step.request), clock));
                if (step.then) {
                    step.then();
                }
                return Accepted::connection;
            case Step::acceptFails:
                return Accepted::failed;
            case Step::acceptThrows:
                close();
                return Accepted::broken;
            case Step::shutDown:
                closed = true;
                return Accepted::closed;
            case Step::opens:
            case Step::cannotOpen:
                break;
        }
        ranOut = true;  // an opening where an accept was due: the script is wrong
        return Accepted::closed;
    }

    Connection& connection() override { return *clients.back(); }
    ScriptedConnection& lastClient() { return *clients.back(); }
    // Closes of every connection handed out so far.
    int connectionCloses() const {
        int sum = 0;
        for (const auto& client : clients) {
            sum += client->closes;
        }
        return sum;
    }
    void stopListening() override { ++stopsListening; }
    void close() override {
        ++closes;
        closed = true;
    }
    void release() override { ++releases; }
    Clock::time_point now() override { return clock.now; }
    void pause(std::chrono::milliseconds length) override { clock.now += length; }

    FakeClock clock;
    std::vector<int> openedPorts;
    int accepts = 0;
    int stopsListening = 0;
    int closes = 0;
    int releases = 0;
    bool ranOut = false;

private:
    std::deque<Step> script;
    std::vector<std::unique_ptr<ScriptedConnection>> clients;
    bool closed = false;
};

// The server thread as a test steps it: start() starts nothing, the test calls step().
class ScriptedThread final : public ServerLife::Thread {
public:
    void start() override { ++starts; }
    void join() override { ++joins; }
    bool alive() const override { return false; }
    void setPriority(int priority) override { priorities.push_back(priority); }

    int starts = 0;
    int joins = 0;
    std::vector<int> priorities;
};
