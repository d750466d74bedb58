// The server's life: its one owner. The host's thread starts, stops and resets the server; the
// server thread moves it through its phases, one step at a time. Everything the life alone may
// change (the phase, the stop request, a start that came while its thread was alive, the
// connection still to be closed) is private here, under one lock; the module's members that it
// writes (serverState, startPending, clientSeen, readInput, listenPort, the thread and the
// sockets) can be written by nothing else (see LifeOwned.h).
//
// The life runs on three seams: a Listener (xmlserver/server/Listener.h) with the Connection
// it accepts, and the Thread below. The module's own life uses its sockets and serverThread;
// tests give it scripted ones and play the table in ServerLife.cpp row by row.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "Listener.h"

class XServer2;

class ServerLife {
public:
    enum class Phase { stopped, opening, listening, serving, ending };

    // The server thread as the life starts and joins it.
    class Thread {
    public:
        virtual ~Thread() = default;
        // Starts a thread whose body is the module's run() (and so this life's run()), one
        // priority step above normal. Throws JException* when no thread can be made.
        virtual void start() = 0;
        // Returns once that thread has ended (at once when none runs).
        virtual void join() = 0;
        virtual bool alive() const = 0;
        virtual void setPriority(int priority) = 0;
    };

    // The module's own life, on its sockets and serverThread.
    explicit ServerLife(XServer2& server);
    // A life on other seams; they must outlive it.
    ServerLife(XServer2& server, Listener& listener, Thread& thread);
    ServerLife(const ServerLife&) = delete;
    ServerLife& operator=(const ServerLife&) = delete;
    ~ServerLife();

    // Host thread. startServer: returns at once after the thread has started (or a thread that
    // is alive has taken the start over).
    void start(int port);
    // Host thread. close(): ends the server thread whatever readInput holds and returns after
    // it has ended; a stopped server is left alone and not repainted.
    void stop();
    // Host thread. reset(): drops the connection and marks the server stopped; waits for
    // nothing. A listening (or opening) thread then ends; a serving one listens again.
    void reset();
    // Host thread: the engine's new readInput.
    void takeReadInput(int value);
    // Host thread: copies show what their source had seen.
    void takeClientSeen(bool seen);

    // Server thread: the thread's body, step() until the phase is stopped.
    void run();
    // Server thread: one move of the table in ServerLife.cpp; the phase moved to.
    Phase step();
    Phase phase() const;

private:
    bool openListener();
    bool acceptClient();
    Phase serveClient();
    Phase finish();

    // The thread must end: close() was called, or readInput went to 0.
    bool stopAsked() const;
    void closeSockets(int reason);
    void closeServedConnection();
    void setServerState(std::uint8_t state);
    void clearStartPending();

    XServer2& server;
    std::unique_ptr<Listener> ownListener;
    std::unique_ptr<Thread> ownThread;
    Listener& listener;
    Thread& thread;

    mutable std::mutex lock;
    std::condition_variable startPendingCleared;
    Phase current = Phase::stopped;
    std::atomic<bool> stopRequested{false};
    bool resetWhileOpening = false;  // a reset came before the opening listener was in use
    bool startWhileAlive = false;    // a start came while the thread was alive but not listening

    // The server thread's own: a served connection still open, to be read off and closed once
    // the next listener is (or at the end), and whether its client may have sent more, or is
    // still sending a refused request (read off until its end, no later than readOffUntil).
    bool servedConnectionOpen = false;
    bool clientMaySendMore = true;
    bool clientStillSending = false;
    std::chrono::steady_clock::time_point readOffUntil;
};
