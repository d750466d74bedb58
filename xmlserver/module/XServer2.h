// XServer2: a module that runs a small HTTP server inside a patch. Values wired into it are
// served to web clients; web clients set its output values with set requests.
//
// Two threads use an object: the host's thread (engine, access, ports, drawing, properties,
// persistence, copying, destruction) and serverThread (run, the request handling and the
// replies). tableLock serialises the value tables, templateText, the compiled template and the
// page between them; it is never held while broadcast() runs, since access() takes it and is
// called back on the broadcasting thread: by a linked engine on the host's thread, or by the
// host at once on the server thread, to take the value that the announcement carries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "JComponent.h"
#include "JCriticalSection.h"
#include "JDataType.h"
#include "JModuleObj.h"
#include "JPersistence.h"
#include "JSocket.h"
#include "JString.h"
#include "JThread.h"
#include "LifeOwned.h"
#include "TableOwned.h"

// What serverState holds. Set by the server's life (xmlserver/server/ServerLife.cpp) only,
// read by the engine and the face.
namespace server_state {
constexpr std::uint8_t kStopped = 0;
constexpr std::uint8_t kListening = 1;
constexpr std::uint8_t kServing = 2;  // a client is connected
}  // namespace server_state

class XServer2;
class HeaderScan;
struct RequestNotes;

// The module's entries into its server's life, besides startServer, close, reset and run; all
// are defined with the life (xmlserver/server/ServerLife.cpp), the only place that knows it.
struct ServerLifeDeleter {
    void operator()(ServerLife* life) const;
};
namespace server_life {
std::unique_ptr<ServerLife, ServerLifeDeleter> make(XServer2& server);
// Host thread: the engine's new readInput value.
void takeReadInput(XServer2& server, int value);
// Host thread: a copy's face shows whether its source had seen a client.
void takeClientSeen(XServer2& server, bool seen);
}  // namespace server_life

class XServer2 : public JAddObj {
public:
    static constexpr int kValueCount = 100;   // values of each kind, in each direction
    static constexpr int kInputCount = 302;   // readInput, templateText, 3 x 100 values
    static constexpr int kOutputCount = 300;  // the value outputs, in triples
    // Announced after each chunk of request data. It is no declared output (outputCount is 300),
    // and the host drops announcements of undeclared outputs, so no linked module hears of it.
    static constexpr int kRequestOutput = 300;
    static constexpr int kMaxTemplateLength = 1 << 20;  // characters of a template that is taken

    // Inputs in blocks: readInput, templateText, then the values of each kind in turn.
    static constexpr int kFirstIntInput = 2;
    static constexpr int kFirstRealInput = kFirstIntInput + kValueCount;
    static constexpr int kFirstStringInput = kFirstRealInput + kValueCount;
    // Outputs in triples: value index i of kind k is carried, and announced, on output 3i + k.
    static constexpr int outputOf(int index, JValueKind kind) { return 3 * index + static_cast<int>(kind); }
    static constexpr JValueKind kindOfOutput(int output) { return static_cast<JValueKind>(output % 3); }

    XServer2();
    XServer2(const XServer2& other);
    XServer2& operator=(const XServer2& other);

protected:
    void writeContent(JOutputStream& out) override;
    void readContent(JDictionary& in) override;

public:
    ~XServer2() override;
    const char* className() const override;
    JObject* clone() const override;

    void run() override;
    void reset() override;
    void close() override;

    void paint(JGraphics g, double offsetX, double offsetY, JRegion& region, double scale) override;

    JArray getProperties() override;
    bool updateProperty(JProperty& property) override;

    JString inputTag(int n) override;
    JString outputTag(int n) override;
    int inputType(int n) override;
    int outputType(int n) override;

    void draw(JGraphics g, int x, int y, int w, int h) override;

    void access(int output, JLinkObj& link, const JDataType& data) override;

    bool inputAllowed(int n) override;
    JFRect inputArea(int n) override;
    JFRect outputArea(int n) override;
    int inputFace(int n) override;
    int outputFace(int n) override;
    JFPoint inputPoint(int n, JLinkObj& link) override;
    JFPoint outputPoint(int n, JLinkObj& link) override;

    void engine(int n, JLinkObj& link) override;

    // The one entry into the server (xmlserver/server): the host's thread starts serverThread on
    // port and returns without waiting for the listener; close() and reset() above stop it.
    virtual void startServer(int port);

    // Either thread: writes line to the host's debug output while the debug setting is on.
    // Nothing is copied while it is off (a page or a reply goes through here on every request).
    void trace(const char* line) const {
        if (debug) {
            JComponent::debug(JString(line));
        }
    }
    void trace(const JString& line) const {
        if (debug) {
            JComponent::debug(line);
        }
    }

    // Template expansion. setTemplate takes a new template from the host's thread (it locks);
    // the others run under tableLock (host thread and server thread). compileTemplate counts
    // as a change of the page; renderTemplate renders whether or not anything changed.
    void setTemplate(const JString& text);
    void compileTemplate();
    void renderTemplate();
    void parseVariable(int& type, int& index, const char* at);
    // Appends the text of one value, as the page shows it, to text.
    void formatVariable(int type, int index, std::string& text) const;
    // The page of the last render (under tableLock; valid until the next render).
    std::string_view page() const { return pages[shownPage].view(); }

    // The page cache, under tableLock. A page is rendered once per change, not once per
    // request, and only as much of it as the change reaches. A stored output value calls
    // valueChanged() for that value; anything else that can alter the page (a compiled
    // template, a copied module, values written by other means) calls pageChanged(), after
    // which the next render is whole. refreshPage() renders when there was a change since the
    // shown page: only the references to the values that changed (and the text that moves
    // when a value's text changes length), or the whole page after pageChanged().
    void pageChanged() { wholePageChangedAt = ++pageVersion; }
    void valueChanged(JValueKind kind, int index) { valueChangedAt[outputOf(index, kind)] = ++pageVersion; }
    bool pageIsCurrent() const { return pages[shownPage].version == pageVersion; }
    void refreshPage();

    // Replies (server thread). admitRequest comes first, with the header lines of the request
    // (all of them, however long) and whether its path ran past the text kept of it: false when
    // the request is refused, its reply then in replyText (RequestPolicy.h). refuseRequest puts a
    // refusal there. buildReply fills replyText for requestedURL; a request that was cut off
    // before its end applies no set item: a set path gets the help text instead.
    bool admitRequest(const HeaderScan& headers, bool pathCut);
    void refuseRequest(std::string_view refusal);
    enum class ReplyFor { wholeRequest, cutRequest };
    void buildReply(ReplyFor request = ReplyFor::wholeRequest);
    // Server thread, before a reply is built: empties replyText and replyBody and gives back
    // the page that the last reply was sent from.
    void startReply();
    // The reply as it goes to the client: replyText, then replyBody.
    std::string reply() const;
    // The reply as a debug line, while debug is on.
    void traceReply() const;
    void applySetRequest();
    void setIntItem(const char* at);
    void setRealItem(const char* at);
    void setStringItem(const char* at);

    // Members, in declaration order. Those marked LifeOwned are written by the server's life
    // alone (see LifeOwned.h); the engine hands readInput to it. Those marked TableOwned are the
    // settings.
    LifeOwned<std::atomic<bool>> clientSeen{false};
    LifeOwned<JSocket> clientSocket;
    LifeOwned<JServerSocket> serverSocket;
    LifeOwned<JSocketInputStream> clientInput;
    LifeOwned<JSocketOutputStream> clientOutput;
    LifeOwned<std::atomic<std::uint8_t>> serverState{server_state::kStopped};  // see server_state
    LifeOwned<JThread> serverThread;
    JCriticalSection serverLock;  // held by startServer and close only
    JString templateText;
    LifeOwned<std::atomic<int>> readInput{0};
    int inInts[kValueCount] = {};
    double inReals[kValueCount] = {};
    JString inStrings[kValueCount];
    // The settings: read by everyone, written by the settings table only (Settings.cpp), which
    // gives them their defaults too.
    TableOwned<int> port;
    TableOwned<bool> debug;
    TableOwned<bool> disableBrowserCaching;
    TableOwned<bool> synchOutputsWithInputs;
    TableOwned<int> numberOutputValues;
    TableOwned<int> htmlRefreshInterval;  // stored, shown and set, but nothing reads it
    LifeOwned<std::atomic<bool>> startPending{false};
    LifeOwned<std::atomic<int>> listenPort{0};  // written by startServer, read by the server thread
    int outInts[kValueCount] = {};
    double outReals[kValueCount] = {};
    JString outStrings[kValueCount];
    JString requestedURL;
    // The compiled template: its literal text with the marker "%s" for each reference, and
    // for reference k its type code (0 for an unknown one) and value index.
    std::string compiledTemplate;
    std::vector<int> variableTypes;
    std::vector<int> variableIndexes;

    // Beyond the fixed members: the lock of the value tables and template buffers and the reply
    // being built. tableLock is mutable so that a copy can hold the source's lock while it reads
    // the source's tables.
    mutable JCriticalSection tableLock;
    // The reply being built: replyText, and for a page replyText is its head (the status line,
    // the header lines and the no-cache block) while replyBody is the page itself, sent from
    // the page buffer as it lies (see lentPage) with no copy. Whoever puts a reply of its own
    // into replyText calls startReply() first, so that no earlier page follows it.
    std::string replyText;
    std::string_view replyBody;
    // Server thread: a key is in force for set requests, so the page and the XML carry a
    // Referrer-Policy line (admitRequest sets it for each request).
    bool hideReferrer = false;
    // Server thread: while not null, admitRequest notes there what a refusal is for, and
    // applySetRequest what each item did, for the lines that show requests (RequestNotes.h).
    RequestNotes* requestNotes = nullptr;

    // Where the "%s" markers of compiledTemplate stand, so that a "%s" written in the template
    // itself stays literal text: marker m starts at markerOffsets[m]. Kept with the compiled
    // text under tableLock.
    std::vector<std::uint32_t> markerOffsets;

    // The longest page that is shown. A reference shows its value whole, so a page can grow
    // far beyond its template (3,000 references to a string of a million characters would be
    // 3 GB); a page that would pass this shows kOversizePage instead, a short text saying so.
    // 32 times the longest template: room for any page a browser can make use of, and at most
    // two buffers of this size per module (one being sent, one rendered).
    static constexpr std::size_t kMaxPageLength = std::size_t{1} << 25;
    static constexpr std::string_view kOversizePage =
        "page not shown: it would be longer than the 33554432 characters a page may hold";

    // A rendered page: length characters and a zero at the start of text, rendered when
    // pageVersion was version. The buffer only grows (its whole size is room for pages), so
    // once it has held a page of a size, rendering that page again allocates nothing.
    // While laidOut, the page is the compiled template's with the values of its version:
    // reference m's text starts at referenceAt[m], and the value carried on output o shows as
    // shownLength[o] characters wherever it is referenced. A page copied from another module,
    // or the notice of a page past the cap, is not laid out; its next render is whole.
    struct PageBuffer {
        std::vector<char> text;
        std::size_t length = 0;
        std::uint64_t version = 0;
        bool laidOut = false;
        std::vector<std::uint32_t> referenceAt;
        std::uint32_t shownLength[kOutputCount] = {};
        std::string_view view() const { return {text.data(), length}; }
    };
    // Two buffers, so that a render never writes into the page that a reply is being sent
    // from: shownPage is the one page() shows, lentPage the one the server thread's last reply
    // was sent from (-1 for none) until startReply() gives it back. A render goes into the
    // shown buffer, or into the other one while the shown one is lent. Under tableLock, and
    // lentPage is written by the server thread only.
    PageBuffer pages[2];
    int shownPage = 0;
    int lentPage = -1;
    // Changes that can alter the page, counted (see pageChanged and valueChanged): the count
    // at the last change of the value on each output, and at the last change of anything else.
    // A new module's page is current: an empty template renders as the empty page it holds.
    std::uint64_t pageVersion = 0;
    std::uint64_t valueChangedAt[kOutputCount] = {};
    std::uint64_t wholePageChangedAt = 0;

    // The references of the compiled template grouped by the value they show, made by the
    // first whole render after a whole change (PageRendering.cpp): for reference m the output
    // whose value it shows (kNoValue for none), the references to each output in order, and
    // the outputs referenced.
    static constexpr std::uint16_t kNoValue = kOutputCount;
    struct ReferenceTable {
        bool built = false;
        std::uint64_t builtAt = 0;  // wholePageChangedAt when it was made
        std::vector<std::uint16_t> valueOf;
        std::vector<std::uint32_t> firstOf;  // kOutputCount + 1 starts into byValue
        std::vector<std::uint32_t> byValue;
        std::vector<std::uint16_t> shown;
        std::vector<char> numberTexts;  // room for the text of each number value being rendered
    };
    ReferenceTable references;

    // The server's life: starting, listening, serving, stopping (xmlserver/server/ServerLife.h).
    // Made with the object and never copied; declared last, so it goes first.
    std::unique_ptr<ServerLife, ServerLifeDeleter> life;
};
