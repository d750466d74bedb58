// Puts an XServer2 into a state of its server's life without running it, for tests of the code
// that only reads that state (the engine's start and stop decisions, copies, the face).
#pragma once

#include <cstdint>

#include "XServer2.h"

struct LifeStateForTests {
    static void setServerState(XServer2& server, std::uint8_t state) { server.serverState.own() = state; }
    static void setStartPending(XServer2& server, bool pending) { server.startPending.own() = pending; }
    static void setReadInput(XServer2& server, int value) { server.readInput.own() = value; }
    static void setListenPort(XServer2& server, int port) { server.listenPort.own() = port; }
    static void setClientSeen(XServer2& server, bool seen) { server.clientSeen.own() = seen; }
};
