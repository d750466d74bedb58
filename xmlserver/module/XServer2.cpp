// Building, copying, cloning and destroying an XServer2.
#include "XServer2.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Settings.h"

XServer2::XServer2() : life(server_life::make(*this)) {
    // Every other member has its default beside its declaration; the settings have theirs in
    // their table.
    inputCount = kInputCount;
    outputCount = kOutputCount;
    for (const settings::Setting& setting : settings::all()) {
        settings::store(*this, setting, setting.byDefault);
    }
}

// Every member starts from its default and the assignment below does the rest, so a copy is
// stopped whatever its source is doing (see operator=).
// NOLINTNEXTLINE(bugprone-copy-constructor-init): the base too starts from its default, as said.
XServer2::XServer2(const XServer2& other) : JAddObj(), life(server_life::make(*this)) { *this = other; }

// Copies the settings, the input and output values, the template text, the compiled template
// with its markers and tables, and the page shown.
//
// What belongs to a running server is not copied: the sockets and streams, serverThread,
// serverLock, serverState, startPending, readInput, listenPort, the life's own state,
// requestedURL, replyText, replyBody and the page a reply is sent from stay this object's own
// (clientSeen, which only the face shows, is copied). A copy made by the copy constructor is
// therefore a stopped module that has never been asked to run, and an assignment never closes,
// reads, writes or waits on the source's connection or thread (nor on this object's own).
//
// Host thread. The server threads of both may be using their tables, so the source's are
// copied under its tableLock and handed to this object under its own; the locks are held one
// after the other, by guards. Every copy that can fail (strings, the template's buffers) is
// made before this object changes, and the hand-over only swaps, so a copy that throws leaves
// both objects as they were and both locks free.
XServer2& XServer2::operator=(const XServer2& other) {
    if (this == &other) {
        return *this;
    }

    struct Tables {
        JString templateText;
        int inInts[kValueCount];
        double inReals[kValueCount];
        JString inStrings[kValueCount];
        int outInts[kValueCount];
        double outReals[kValueCount];
        JString outStrings[kValueCount];
        std::string compiledTemplate;
        std::vector<int> variableTypes;
        std::vector<int> variableIndexes;
        std::vector<std::uint32_t> markerOffsets;
        std::vector<char> pageText;
        std::size_t pageLength;
        bool pageCurrent;
    };
    auto copied = std::make_unique<Tables>();
    {
        std::lock_guard<JCriticalSection> guard(other.tableLock);
        copied->templateText = other.templateText;
        std::copy(std::begin(other.inInts), std::end(other.inInts), std::begin(copied->inInts));
        std::copy(std::begin(other.inReals), std::end(other.inReals), std::begin(copied->inReals));
        std::copy(std::begin(other.inStrings), std::end(other.inStrings), std::begin(copied->inStrings));
        std::copy(std::begin(other.outInts), std::end(other.outInts), std::begin(copied->outInts));
        std::copy(std::begin(other.outReals), std::end(other.outReals), std::begin(copied->outReals));
        std::copy(std::begin(other.outStrings), std::end(other.outStrings), std::begin(copied->outStrings));
        copied->compiledTemplate = other.compiledTemplate;
        copied->variableTypes = other.variableTypes;
        copied->variableIndexes = other.variableIndexes;
        copied->markerOffsets = other.markerOffsets;
        const PageBuffer& shown = other.pages[other.shownPage];
        copied->pageText = shown.text;
        copied->pageLength = shown.length;
        copied->pageCurrent = other.pageIsCurrent();
    }

    JAddObj::operator=(other);
    server_life::takeClientSeen(*this, other.clientSeen);
    for (const settings::Setting& setting : settings::all()) {
        settings::store(*this, setting, settings::valueOf(other, setting));
    }

    std::lock_guard<JCriticalSection> guard(tableLock);
    templateText = std::move(copied->templateText);
    std::copy(std::begin(copied->inInts), std::end(copied->inInts), std::begin(inInts));
    std::copy(std::begin(copied->inReals), std::end(copied->inReals), std::begin(inReals));
    std::move(std::begin(copied->inStrings), std::end(copied->inStrings), std::begin(inStrings));
    std::copy(std::begin(copied->outInts), std::end(copied->outInts), std::begin(outInts));
    std::copy(std::begin(copied->outReals), std::end(copied->outReals), std::begin(outReals));
    std::move(std::begin(copied->outStrings), std::end(copied->outStrings), std::begin(outStrings));
    compiledTemplate.swap(copied->compiledTemplate);
    variableTypes.swap(copied->variableTypes);
    variableIndexes.swap(copied->variableIndexes);
    markerOffsets.swap(copied->markerOffsets);
    // The copied page goes into a buffer that no reply of this object's own is sent from, and
    // is current only if it was in the source. Where its references stand is not copied: the
    // next change renders it whole.
    const int into = shownPage == lentPage ? 1 - shownPage : shownPage;
    pages[into].text.swap(copied->pageText);
    pages[into].length = copied->pageLength;
    pages[into].laidOut = false;
    pageChanged();
    pages[into].version = copied->pageCurrent ? pageVersion : pageVersion - 1;
    shownPage = into;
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
