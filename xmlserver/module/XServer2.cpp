// Building, copying, cloning and destroying an XServer2.
#include "XServer2.h"

#include <algorithm>
#include <cstring>
#include <new>

XServer2::XServer2() {
    // Every member has its default beside its declaration; only the base's counts are set here.
    inputCount = kInputCount;
    outputCount = kOutputCount;
}

// Every member starts from its default and the assignment below does the rest, so a copy is
// stopped whatever its source is doing (see operator=).
XServer2::XServer2(const XServer2& other) : JAddObj() { *this = other; }

// Copies the settings, the input and output values, the template text, the compiled template
// with its markers, the page and the variable tables (each buffer in its whole length).
//
// What belongs to a running server is not copied: the sockets and streams, serverThread,
// serverLock, serverState, startPending, stopRequested, readInput, listenPort, requestedURL
// and replyText stay this object's own. A copy made by the copy constructor is therefore a
// stopped module that has never been asked to run, and an assignment never closes, reads,
// writes or waits on the source's connection or thread (nor on this object's own).
//
// Host thread. Holds the source's tableLock, then this object's, while the tables are copied
// (the server threads of both may be using them); no other code holds two table locks.
XServer2& XServer2::operator=(const XServer2& other) {
    if (this == &other) {
        return *this;
    }
    JAddObj::operator=(other);

    clientSeen = other.clientSeen.load();
    port = other.port;
    debug = other.debug.load();
    disableBrowserCaching = other.disableBrowserCaching.load();
    synchOutputsWithInputs = other.synchOutputsWithInputs;
    numberOutputValues = other.numberOutputValues;
    htmlRefreshInterval = other.htmlRefreshInterval;

    other.tableLock.lock();
    tableLock.lock();
    templateText = other.templateText;
    std::copy(std::begin(other.inInts), std::end(other.inInts), std::begin(inInts));
    std::copy(std::begin(other.inReals), std::end(other.inReals), std::begin(inReals));
    std::copy(std::begin(other.inStrings), std::end(other.inStrings), std::begin(inStrings));
    std::copy(std::begin(other.outInts), std::end(other.outInts), std::begin(outInts));
    std::copy(std::begin(other.outReals), std::end(other.outReals), std::begin(outReals));
    std::copy(std::begin(other.outStrings), std::end(other.outStrings), std::begin(outStrings));
    std::memcpy(compiledTemplate, other.compiledTemplate, sizeof compiledTemplate);
    std::memcpy(serverOutput, other.serverOutput, sizeof serverOutput);
    std::memcpy(variableTexts, other.variableTexts, sizeof variableTexts);
    std::copy(std::begin(other.variableTypes), std::end(other.variableTypes),
              std::begin(variableTypes));
    std::copy(std::begin(other.variableIndexes), std::end(other.variableIndexes),
              std::begin(variableIndexes));
    std::copy(std::begin(other.markerOffsets), std::end(other.markerOffsets),
              std::begin(markerOffsets));
    markerCount = other.markerCount;
    compiledLength = other.compiledLength;
    tableLock.unlock();
    other.tableLock.unlock();
    return *this;
}

// close() first: it stops a running server and waits for its thread, so no member goes while
// the thread may still use it. On a stopped module it touches nothing.
XServer2::~XServer2() { close(); }

const char* XServer2::className() const { return "XServer2"; }

// Null when memory cannot be had; nothing is left built then.
JObject* XServer2::clone() const {
    try {
        return new (std::nothrow) XServer2(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
