// XServer2: a module that runs a small HTTP server inside a patch. Values wired into it are
// served to web clients; web clients set its output values with set requests.
//
// Two threads use an object: the host's thread (engine, access, ports, drawing, properties,
// persistence, copying, destruction) and serverThread (run, the request handling and the
// replies). tableLock serialises the value tables, templateText and the template buffers
// between them; it is never held while broadcast() runs, since a linked engine calls back
// into access() on the same thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "JComponent.h"
#include "JCriticalSection.h"
#include "JDataType.h"
#include "JModuleObj.h"
#include "JPersistence.h"
#include "JSocket.h"
#include "JString.h"
#include "JThread.h"

class XServer2 : public JAddObj {
public:
    static constexpr int kValueCount = 100;        // values of each kind, in each direction
    static constexpr int kInputCount = 302;        // readInput, templateText, 3 x 100 values
    static constexpr int kOutputCount = 300;       // the value outputs, in triples
    // Announced after each chunk of request data. It is no declared output (outputCount is 300),
    // and the host drops announcements of undeclared outputs, so no linked module hears of it.
    static constexpr int kRequestOutput = 300;
    static constexpr int kTemplateSize = 2000;     // compiled template and page, with the zero
    static constexpr int kVariableCount = 100;     // template references that carry a value
    static constexpr int kVariableTextSize = 50;   // one value's text, with the zero
    static constexpr int kDefaultPort = 80;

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

    // The server's own operations, after every host slot.
    // Host thread: starts serverThread on port; returns without waiting for the listener.
    virtual void startServer(int port);
    // Server thread: a new listener on the low 16 bits of listenPort. Throws JException*.
    virtual void openListener();
    // Server thread: true when a client was accepted into clientSocket (listener closed).
    virtual bool acceptClient();
    // Either thread: closes the listener, then the connection; lets no exception out.
    virtual void closeSockets(int reason);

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

    // Template expansion (host thread and server thread, under tableLock).
    void compileTemplate();
    void renderTemplate();
    void parseVariable(int& type, int& index, const char* at);
    void formatVariable(int type, int index, char* text);

    // Replies (server thread). buildReply fills replyText for requestedURL. admitRequest comes
    // first: false when the request is refused, its reply then in replyText (RequestPolicy.h).
    bool admitRequest(const std::string& keptText, bool textLeftOut);
    void buildReply();
    void applySetRequest();
    void setIntItem(const char* at);
    void setRealItem(const char* at);
    void setStringItem(const char* at);

    // Request handling (server thread): 0 when a reply was handed to send, -1 otherwise.
    int handleRequest();
    static bool lineBreakPairSeen(const char* text);
    static JString extractRequestPath(const char* text);

    // Members, in declaration order.
    std::atomic<bool> clientSeen{false};
    JSocket clientSocket;
    JServerSocket serverSocket;
    JSocketInputStream clientInput;
    JSocketOutputStream clientOutput;
    std::atomic<std::uint8_t> serverState{0};  // 0 stopped, 1 listening, 2 client connected
    JThread serverThread;
    JCriticalSection serverLock;               // startServer and close only
    JString templateText;
    std::atomic<int> readInput{0};
    int inInts[kValueCount] = {};
    double inReals[kValueCount] = {};
    JString inStrings[kValueCount];
    int port = kDefaultPort;
    std::atomic<bool> debug{false};
    std::atomic<bool> disableBrowserCaching{false};
    bool synchOutputsWithInputs = true;
    int numberOutputValues = 1;
    int htmlRefreshInterval = 0;  // stored, shown and set, but nothing reads it
    std::atomic<bool> startPending{false};
    int listenPort = 0;
    int outInts[kValueCount] = {};
    double outReals[kValueCount] = {};
    JString outStrings[kValueCount];
    JString requestedURL;
    char compiledTemplate[kTemplateSize] = {};
    char serverOutput[kTemplateSize] = {};
    char variableTexts[kVariableCount][kVariableTextSize] = {};
    int variableTypes[kVariableCount] = {};
    int variableIndexes[kVariableCount] = {};

    // Beyond the fixed members: the lock of the value tables and template buffers, the reply
    // being built, and the server thread's own stop request. tableLock is mutable so that a
    // copy can hold the source's lock while it reads the source's tables.
    mutable JCriticalSection tableLock;
    std::string replyText;
    std::atomic<bool> stopRequested{false};

    // Where the "%s" markers of compiledTemplate stand, so that a "%s" written in the template
    // itself stays literal text: marker m starts at markerOffsets[m]; compiledLength is
    // strlen(compiledTemplate). Kept with the compiled text under tableLock.
    static constexpr int kMaxMarkers = kTemplateSize / 2;
    std::uint16_t markerOffsets[kMaxMarkers] = {};
    int markerCount = 0;
    int compiledLength = 0;

    // The server thread's sockets and life (not copied: a copy has no server thread).
    // socketLock guards serverSocket, clientSocket, clientInput and clientOutput while one
    // thread assigns or closes them and the other may close them; it is never held across a
    // blocking call. lifeLock guards threadActive (a server thread runs and has not yet
    // committed to ending) and startWhileActive (a start request came while that thread was
    // alive but not listening; the thread takes it over instead of ending).
    JCriticalSection socketLock;
    JCriticalSection lifeLock;
    bool threadActive = false;
    bool startWhileActive = false;
};
