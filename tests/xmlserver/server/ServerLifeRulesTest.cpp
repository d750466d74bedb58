// The server's life played row by row on a scripted listener, connection and thread, on a fake
// clock: each row starts in a phase, plays one event, and checks the phase moved to, serverState,
// the sockets closed and the repaints. The rows are those of the table in ServerLife.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JPatch.h"
#include "ScriptedListener.h"
#include "ServerLife.h"
#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace server_test {
namespace {

using Phase = ServerLife::Phase;
using L = ScriptedListener;
using C = ScriptedConnection;
using std::chrono::milliseconds;

// Never opened: the scripted listener has no socket.
constexpr int kPort = 8080;
// A second port, so that a row can tell whether a later start() was taken over or left without
// effect.
constexpr int kOtherPort = 8081;
// The reply to GET /i here: nothing is connected to the server's inputs, so its ten integers stay
// 0.
const std::string kZeros = "0,0,0,0,0,0,0,0,0,0";

// Turns phases into words for the step path and for the comparison in play(), so a failed row
// prints "opening" and not a number.
const char* nameOf(Phase phase) {
    switch (phase) {
        case Phase::stopped:
            return "stopped";
        case Phase::opening:
            return "opening";
        case Phase::listening:
            return "listening";
        case Phase::serving:
            return "serving";
        case Phase::ending:
            return "ending";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new phase is not named here.
    return "?";
}

// One line of the table: where it starts, what happens, and what must be seen afterwards. A row
// names only what differs from the defaults, but the defaults are checked too: leaving out
// listenerClosed demands that the listener was not closed, and leaving out repaints demands none.
// Designated initializers must follow the order of declaration, so a new field has to be placed
// where the rows can name it in order.
struct Row {
    const char* name;
    Phase from;
    bool afterAConnection = false;  // opening: the reopening after a connection, not the first
    std::vector<C::Step> request = {C::chunk("GET /i HTTP/1.0\r\n\r\n")};  // serving: the client's
    std::vector<L::Step> script = {};                                      // the listener's part of the event
    std::function<void()> hostEvent = {};  // the host's part, before the steps
    // Zero steps check what the host's call does by itself, before the thread has moved at all.
    int steps = 1;
    Phase next;
    std::uint8_t serverState;
    bool listenerClosed = false;
    bool connectionClosed = false;
    int repaints = 0;
    int elapsedMs = 0;                 // on the listener's clock
    std::function<void()> check = {};  // what else the row shows
};

// One module on scripted seams, made anew for every row.
struct Stage {
    Stage() {
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        // Set before the life exists, so no repaint that the life causes goes uncounted.
        patch.setRepaintListener([this](JModuleObj&) {
            ++repaints;
            if (onRepaint) {
                // The exchange empties onRepaint before the action runs, so a repaint raised by
                // the action itself is counted but does not start it again.
                std::exchange(onRepaint, nullptr)();
            }
        });
        life = std::make_unique<ServerLife>(*server, listener, thread);
    }

    JPatch patch;
    XServer2* server = nullptr;
    ScriptedListener listener;
    ScriptedThread thread;
    // Declared after the patch, the listener and the thread it is built on, so it is destroyed
    // before them.
    std::unique_ptr<ServerLife> life;
    int repaints = 0;
    std::function<void()> onRepaint;  // the host's thread acts at the next repaint, once
};

// Plays one row at a time on a fresh Stage: reach() brings it to the starting phase, play() adds
// the event and compares the outcome. The lambdas in the rows go through the stage member when
// they are called, so they find the stage of the row being played.
class ServerLifeRules : public ::testing::Test {
protected:
    // Starts the life and steps it into the row's phase; the counters then begin afresh.
    void reach(const Row& row) {
        ServerLife& life = *stage->life;
        ScriptedListener& listener = stage->listener;
        if (row.from != Phase::stopped) {
            // The same two calls that the first row plays as its event. They leave the life in the
            // opening phase without a step, which is why that case below has nothing to do.
            life.takeReadInput(1);
            life.start(kPort);
        }
        if (row.afterAConnection) {  // a connection that the client cut: serverState 0 meanwhile
            // The request stops before its line breaks and the peer closes, so the third step
            // returns to opening with nothing answered. The served connection is still held at
            // that point; rows that start here see it close later, as part of their own event.
            listener.play({L::opens(), L::client({C::chunk("GET /i"), C::peerCloses()})});
            ASSERT_EQ(life.step(), Phase::listening);
            ASSERT_EQ(life.step(), Phase::serving);
            ASSERT_EQ(life.step(), Phase::opening);
        }
        switch (row.from) {
            case Phase::stopped:
            case Phase::opening:
                break;
            case Phase::listening:
                listener.play({L::opens()});
                ASSERT_EQ(life.step(), Phase::listening);
                break;
            case Phase::serving:
                // The second step only accepts the client. What the client sends is left for the
                // row's own step, so a stop, reset or exception scripted within the request
                // happens during the event and not during the preparation.
                listener.play({L::opens(), L::client(row.request)});
                ASSERT_EQ(life.step(), Phase::listening);
                ASSERT_EQ(life.step(), Phase::serving);
                break;
            case Phase::ending:
                listener.play({L::opens()});
                ASSERT_EQ(life.step(), Phase::listening);
                // A reset is what brings the life to ending with its thread still alive. The step
                // that follows notices it, and the row then begins before the thread has returned.
                life.reset();
                ASSERT_EQ(life.step(), Phase::ending);
                break;
        }
        ASSERT_EQ(life.phase(), row.from);
        // Opening, accepting and resetting have already repainted and closed things. Repaints and
        // listener closes can be set back to 0; connection closes and the clock are read through
        // functions, so their present values are kept and subtracted in play().
        stage->repaints = 0;
        listener.closes = 0;
        connectionClosesBefore = listener.connectionCloses();
        startedAt = listener.clock.elapsed();
    }

    void play(const Row& row) {
        stage = std::make_unique<Stage>();
        reach(row);
        // An ASSERT that fails in reach() leaves only reach(), so play() has to ask before it goes
        // on from a phase that was never reached.
        if (HasFatalFailure()) {
            return;
        }
        ScriptedListener& listener = stage->listener;
        // The script is in place before the host acts and before the first step, because the step
        // takes its openings and accepts from it.
        listener.play(row.script);
        if (row.hostEvent) {
            row.hostEvent();
        }
        std::string path = nameOf(row.from);
        for (int i = 0; i < row.steps; ++i) {
            // Collects the phases passed through for the failure message. The row whose listener
            // cannot open after an answered request gives "serving -> opening -> ending ->
            // stopped".
            path += std::string(" -> ") + nameOf(stage->life->step());
        }
        SCOPED_TRACE(path);
        // Asks the life for its phase instead of using the last step's result, so that rows with
        // zero steps are compared as well.
        EXPECT_STREQ(nameOf(stage->life->phase()), nameOf(row.next));
        EXPECT_EQ(stage->server->serverState, row.serverState);
        // Rows say whether the listener was closed, not how often, so closing it a second time
        // does not fail a row.
        EXPECT_EQ(listener.closes > 0, row.listenerClosed);
        // Compared with the count taken in reach(), so a connection closed during the preparation
        // is not credited to the event.
        EXPECT_EQ(listener.connectionCloses() > connectionClosesBefore, row.connectionClosed);
        EXPECT_EQ(stage->repaints, row.repaints);
        // The clock is the listener's fake one, so the time must match exactly: 100 ms for the
        // retried accept, 5000 ms for a reply that is not taken, and 0 for a row that names no
        // time.
        EXPECT_EQ(listener.clock.elapsed() - startedAt, milliseconds(row.elapsedMs));
        EXPECT_FALSE(listener.ranOut) << "the life accepted beyond the script";
        if (row.check) {
            // Runs last, so a check may move the life further, as the one for a reset just after
            // opening does, without disturbing the counts compared above.
            row.check();
        }
    }

    std::unique_ptr<Stage> stage;
    int connectionClosesBefore = 0;
    milliseconds startedAt{0};
};

TEST_F(ServerLifeRules, EachRowMovesAsTheTableSays) {
    // One capture serves the whole table, so lines from earlier rows may still be in it. Checks
    // that look for a particular line therefore read from the back.
    testing_support::DebugCapture debug;
    // The table is built while stage is still null. These lambdas capture the fixture and look the
    // stage up when called, so the same pair serves all the rows.
    const auto stop = [this] { stage->life->stop(); };
    const auto reset = [this] { stage->life->reset(); };
    const Row rows[] = {
        {.name = "stopped: start(port)",
         .from = Phase::stopped,
         .hostEvent =
             [this] {
                 stage->life->takeReadInput(1);
                 stage->life->start(kPort);
             },
         .steps = 0,
         .next = Phase::opening,
         .serverState = server_state::kStopped,
         .check =
             [this] {
                 // The start stays pending until the listener is open; the row for an opened
                 // listener checks that it is then cleared.
                 EXPECT_TRUE(stage->server->startPending);
                 EXPECT_EQ(stage->thread.starts, 1);
                 EXPECT_EQ(stage->server->listenPort, kPort);
             }},
        {.name = "stopped: stop() does nothing and repaints nothing",
         .from = Phase::stopped,
         .hostEvent = stop,
         .steps = 0,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .check = [this] { EXPECT_EQ(stage->thread.joins, 0); }},
        {.name = "opening: listener open",
         .from = Phase::opening,
         .script = {L::opens()},
         .next = Phase::listening,
         .serverState = server_state::kListening,
         .repaints = 1,
         .check = [this] { EXPECT_FALSE(stage->server->startPending); }},
        {.name = "opening: listener open, another port asked for meanwhile (a start taken over)",
         .from = Phase::opening,
         .afterAConnection = true,
         .script = {L::opens([this] { stage->life->start(kOtherPort); }), L::opens()},
         .next = Phase::listening,
         .serverState = server_state::kListening,
         .listenerClosed = true,    // the one on the old port
         .connectionClosed = true,  // the served connection, once the new listener is open
         .repaints = 1,
         .check =
             [this] {
                 // Both openings fall within one step: while the listener opens on 8080 the host
                 // asks for 8081, so the last two ports are 8080 and then 8081. The size is
                 // asserted first because rbegin()[1] needs two entries.
                 ASSERT_GE(stage->listener.openedPorts.size(), 2u);
                 EXPECT_EQ(stage->listener.openedPorts.rbegin()[1], kPort);
                 EXPECT_EQ(stage->listener.openedPorts.back(), kOtherPort);
             }},
        {.name = "opening: a stop came first, which takes two steps",
         .from = Phase::opening,
         .script = {L::opens(stop)},
         .steps = 2,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1},  // the stop's
        {.name = "opening: a reset while the listener opens ends the thread (no dead listener)",
         .from = Phase::opening,
         .afterAConnection = true,
         .script = {L::opens(reset)},
         .steps = 2,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .check = [this] { EXPECT_EQ(stage->listener.accepts, 1); }},  // only the connection's
        {.name = "opening: a reset just as the listener is open ends the thread, and a start after it "
                 "is not lost",
         .from = Phase::opening,
         .afterAConnection = true,
         .script = {L::opens()},
         .hostEvent = [this, reset] { stage->onRepaint = reset; },  // its repaint comes after the state
         .steps = 2,
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 2,
         .check =
             [this] {
                 // The row's two steps have led to listening and then, through the reset at the
                 // repaint, to ending. A start made now must turn the ending thread back to
                 // opening; without that the next step would return stopped and the request to
                 // start would be lost.
                 stage->life->start(kPort);  // taken over by the ending thread
                 stage->listener.play({L::opens()});
                 EXPECT_EQ(stage->life->step(), Phase::opening);
                 EXPECT_EQ(stage->life->step(), Phase::listening);
             }},
        {.name = "opening: listener cannot open",
         .from = Phase::opening,
         .script = {L::cannotOpen("bind failed for port 8080: Address already in use")},
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .check =
             [&] {
                 // A start that failed is over as well, so the pending mark must go even though
                 // the server never listened. The row expects no repaint, because serverState was
                 // 0 before the attempt and stays 0.
                 EXPECT_FALSE(stage->server->startPending);
                 const std::vector<std::string> lines = debug.lines();
                 // Guards the rbegin()[1] below, which needs at least two lines.
                 ASSERT_GE(lines.size(), 2u);
                 // The order matters: the general line comes first, then the listener's own
                 // message as the newest.
                 EXPECT_EQ(lines.rbegin()[1], "got exception");
                 EXPECT_EQ(lines.back(), "bind failed for port 8080: Address already in use");
             }},
        {.name = "opening: listener cannot open on a later pass, after an answered request",
         .from = Phase::serving,
         .script = {L::cannotOpen("listen")},
         .steps = 3,  // the answer, the opening, the ending
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,  // the ending's: the state was 2 until then
         .check =
             [&] {
                 // The client was answered in the first of the three steps, so the failure to open
                 // the next listener does not cost it its reply.
                 EXPECT_EQ(stage->listener.lastClient().sent, kZeros);
                 EXPECT_EQ(debug.lines().back(), "listen");
             }},
        {.name = "listening: client accepted",
         .from = Phase::listening,
         .script = {L::client({C::chunk("GET /i HTTP/1.0\r\n\r\n")})},
         .next = Phase::serving,
         .serverState = server_state::kServing,
         .repaints = 1,
         .check =
             [this] {
                 // Accepting a client ends the listening but does not close the listener: the row
                 // leaves listenerClosed false, and both are checked.
                 EXPECT_EQ(stage->listener.stopsListening, 1);
                 EXPECT_TRUE(stage->server->clientSeen);
             }},
        {.name = "listening: accept failed, tried again after 100 ms",
         .from = Phase::listening,
         .script = {L::acceptFails(), L::client({})},
         .next = Phase::serving,
         .serverState = server_state::kServing,
         .repaints = 1,
         .elapsedMs = 100},
        {.name = "listening: the host's accept threw",
         .from = Phase::listening,
         .script = {L::acceptThrows()},
         .hostEvent = [this] { SettingsForTests::set(stage->server->debug, true); },
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,
         .check =
             [&] {  // silently: the listening phase did not end as a stop ends it
                 const std::vector<std::string> lines = debug.lines();
                 // The host's event turned debug on before the step, and the line must still be
                 // absent.
                 EXPECT_EQ(std::count(lines.begin(), lines.end(), "connected!"), 0);
             }},
        {.name = "listening: start(port) changes nothing",
         .from = Phase::listening,
         .hostEvent = [this] { stage->life->start(kOtherPort); },
         .steps = 0,
         .next = Phase::listening,
         .serverState = server_state::kListening,
         .check =
             [this] {
                 // The one start is the one made in reach(). While the server listens, another
                 // start() neither starts a thread nor changes the port, unlike in the ending
                 // phase, where it is taken over.
                 EXPECT_EQ(stage->thread.starts, 1);
                 EXPECT_EQ(stage->server->listenPort, kPort);
             }},
        {.name = "listening: listener shut down",
         .from = Phase::listening,
         .script = {L::shutDown()},
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1},
        {.name = "listening: reset()",
         .from = Phase::listening,
         .hostEvent = reset,
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1},
        {.name = "listening: stop()",
         .from = Phase::listening,
         .hostEvent = stop,
         .steps = 2,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 2,  // the stop's and the thread's
         .check =
             [this] {
                 EXPECT_EQ(stage->thread.joins, 2);  // at the start and at the stop
                 // Only the last priority is compared, so whatever was set on the way does not
                 // matter as long as the thread is left at normal.
                 EXPECT_EQ(stage->thread.priorities.back(), JThread::TNORM_PRIORITY);
             }},
        {.name = "serving: request answered",
         .from = Phase::serving,
         .next = Phase::opening,
         .serverState = server_state::kServing,  // until the next listener is open
         .check = [this] { EXPECT_EQ(stage->listener.lastClient().sent, kZeros); }},
        {.name = "serving: request cut by the peer's reset sets nothing",
         .from = Phase::serving,
         .request = {C::chunk("GET /set?i1=12"), C::reset()},
         .next = Phase::opening,
         .serverState = server_state::kStopped,
         .repaints = 1,
         .check = [this] { EXPECT_EQ(stage->server->outInts[1], 0); }},
        {.name = "serving: a stop during the request sets nothing",
         .from = Phase::serving,
         .request = {C::chunk("GET /set?i1=12&s0=hel"), C::host(stop)},
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 2,
         .check =
             [this] {
                 // Both values had arrived in part or whole when the stop came, but the request
                 // was not complete. "hel" could be the beginning of a longer text, so neither the
                 // 12 nor the string may reach the outputs.
                 EXPECT_EQ(stage->server->outInts[1], 0);
                 EXPECT_EQ(stage->server->outStrings[0].length(), 0);
             }},
        {.name = "serving: a reset during the request sets nothing and listens again",
         .from = Phase::serving,
         .request = {C::chunk("GET /set?i1=12"), C::host(reset)},
         .next = Phase::opening,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,
         .check = [this] { EXPECT_EQ(stage->server->outInts[1], 0); }},
        {.name = "serving: request not answered (a host exception)",
         .from = Phase::serving,
         .request = {C::chunk("GET /set?i1=12"), C::throws()},
         .next = Phase::opening,
         .serverState = server_state::kStopped,
         .repaints = 1,
         .check =
             [&] {
                 // Counts the sends instead of comparing the text, so even an empty reply would be
                 // noticed. The value 12 had been received before the exception and must not be
                 // set.
                 EXPECT_EQ(stage->listener.lastClient().sends, 0);
                 EXPECT_EQ(stage->server->outInts[1], 0);
                 EXPECT_EQ(debug.lines().back(), "input stream thread got exception");
             }},
        {.name = "serving: start(port) changes nothing",
         .from = Phase::serving,
         .hostEvent = [this] { stage->life->start(kOtherPort); },
         .next = Phase::opening,
         .serverState = server_state::kServing,
         .check =
             [this] {
                 // The request is still answered and the life goes on to reopen, but the port for
                 // that opening remains 8080: a start() during serving is not kept for later.
                 EXPECT_EQ(stage->thread.starts, 1);
                 EXPECT_EQ(stage->server->listenPort, kPort);
             }},
        {.name = "serving: a stop during the send",
         .from = Phase::serving,
         .hostEvent = [this, stop] { stage->listener.lastClient().duringSend = stop; },
         .next = Phase::ending,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 2},
        {.name = "serving: reply not taken by the deadline",
         .from = Phase::serving,
         .hostEvent = [this] { stage->listener.lastClient().sendRoom = 1; },
         .next = Phase::opening,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,
         .elapsedMs = 5000},
        {.name = "serving: readInput 0 came first, which takes two steps",
         .from = Phase::serving,
         .hostEvent = [this] { stage->life->takeReadInput(0); },
         .steps = 2,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,
         .check = [this] { EXPECT_EQ(stage->listener.lastClient().sends, 0); }},
        {.name = "ending: a start came while the thread was alive (taken over, on its port)",
         .from = Phase::ending,
         .hostEvent = [this] { stage->life->start(kOtherPort); },
         .steps = 2,
         .next = Phase::listening,
         .serverState = server_state::kListening,
         .repaints = 1,
         .check =
             [this] {
                 // The first step goes from ending back to opening, the second opens on 8081.
                 EXPECT_EQ(stage->listener.openedPorts.back(), kOtherPort);
                 // Still the start made in reach(): the thread that was ending carries on, and no
                 // second one is started beside it.
                 EXPECT_EQ(stage->thread.starts, 1);
             }},
        {.name = "ending: stop()",
         .from = Phase::ending,
         .hostEvent = stop,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true,
         .connectionClosed = true,
         .repaints = 1,  // the stop's: the state was 0 already
         .check = [this] { EXPECT_EQ(stage->thread.joins, 2); }},
        {.name = "ending: otherwise the thread returns",
         .from = Phase::ending,
         .next = Phase::stopped,
         .serverState = server_state::kStopped,
         .listenerClosed = true},
    };
    for (const Row& row : rows) {
        // The name is added to the trace here, outside play(), so that a failure in reach()
        // carries it too; the path of phases is known only after the steps.
        SCOPED_TRACE(row.name);
        play(row);
    }
}

}  // namespace
}  // namespace server_test
