// The replies of the server: the page, the XML method response, the value lists, set requests
// and the help text, chosen by the requested path.
//
// A pure function of the tables and the path (apart from the announcements of a set request):
// the server thread calls it for every request, tests and fuzz targets call it directly. The
// tables are read and written under tableLock; a set item releases the lock before it announces
// its output, since the announcement fetches back through access(), which takes it: the host
// takes the value the announcement carries on the announcing thread.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

#include "KeyMasking.h"
#include "NumberText.h"
#include "RequestNotes.h"
#include "XServer2.h"

namespace {

constexpr int kListedValues = 10;     // the value lists show inputs 0 .. 9
constexpr size_t kMaxSetString = 99;  // characters kept of a set string value

constexpr std::string_view kHelpStart =
    "nothing requested: i ==> requests ints, r ==> requests reals, s ==> requests strings<br>"
    "Requested URL was '";
constexpr std::string_view kHelpEnd = "'<br>";

constexpr std::string_view kNoCacheBlock =
    "<META HTTP-EQUIV=\"Cache-Control\" CONTENT=\"no-cache\"> \n"
    "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"> \n"
    "<meta http-equiv=\"expires\" content=\"FRI, 13 APR 1999 01:00:00 GMT\"> ";
static_assert(kNoCacheBlock.size() == 169);

constexpr std::string_view kPageStart = "HTTP/1.1 200 OK\r\nContent-Length: ";
constexpr std::string_view kPageHeadersEnd = "\r\nContent-Type: text/html\r\n\r\n";
// While set requests need a key, a page opened with "?key=" in its address must not hand that
// address to what it links to (an image or a script of another site): the replies with an
// HTTP head then carry this line before their blank line.
constexpr std::string_view kNoReferrer = "Referrer-Policy: no-referrer\r\n";

// One chunk of 0x7c bytes, then the last chunk, so that clients see the body end.
constexpr std::string_view kXmlReply =
    "HTTP/1.1 200 OK\r\n"
    "Transfer-Encoding: chunked\r\n"
    "Content-Type: text/xml\r\n\r\n"
    "7c \r\n"
    "<?xml version=\"1.0\"?>\n"
    "<methodResponse>\n"
    "<params>\n"
    "<param><value><string></string></value></param>\n"
    "</params>\n"
    "</methodResponse>\n"
    "\r\n"
    "0\r\n\r\n";
static_assert(kXmlReply.size() == 207);
constexpr std::size_t kXmlHeadLines = kXmlReply.find("\r\n\r\n") + 2;  // up to its blank line

constexpr std::string_view kValuesSet = "values set";

void appendInt(std::string& out, int value) {
    char text[numbertext::kMaxIntChars];
    out.append(text, static_cast<size_t>(numbertext::formatInt(value, text)));
}

// A length as decimal digits; a page may be longer than an int counts.
void appendLength(std::string& out, size_t length) {
    char text[20];
    out.append(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, length).ptr - text));
}

void appendReal(std::string& out, double value) {
    char text[numbertext::kMaxRealChars];
    out.append(text, static_cast<size_t>(numbertext::formatReal(value, text)));
}

// The list of values 0 .. kListedValues - 1 of one input table, separated by ",".
template <typename Value, typename Append>
void appendList(std::string& out, const Value* values, Append append) {
    for (int i = 0; i < kListedValues; ++i) {
        if (i > 0) {
            out += ',';
        }
        append(out, values[i]);
    }
}

void appendText(std::string& out, const JString& value) { out += value.c_str(); }

// text as HTML shows it literally, whether between tags or in a quoted attribute: a path is
// whatever the client asked for, and a link can make a browser ask for markup.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
                break;
        }
    }
}

// The value index of a set item: its first character a digit (so only indexes 0 .. 9 can be
// set) and its second "=". -1 otherwise.
int settableIndex(const char* at) {
    if (at[0] >= '0' && at[0] <= '9' && at[1] == '=') {
        return at[0] - '0';
    }
    return -1;
}

// A value as the notes of a set request show it.
std::string noted(int value) {
    char text[numbertext::kMaxIntChars];
    return std::string(text, static_cast<size_t>(numbertext::formatInt(value, text)));
}
std::string noted(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ec == std::errc() ? static_cast<size_t>(result.ptr - text) : 0);
}
std::string noted(const JString& value) { return value.str(); }

// The one shape of a set item: a settable index, the value read from the text after "=",
// stored in table under tableLock, then announced on the item's output without the lock. at is
// the character after the item's letter.
template <typename Value, typename Read>
void setItem(XServer2& server, const char* at, Value (&table)[XServer2::kValueCount], JValueKind kind,
             Read read) {
    const int index = settableIndex(at);
    if (index < 0) {
        if (server.requestNotes) {
            server.requestNotes->notePassedOver(setItemAt(at - 1));
        }
        return;
    }
    Value value = read(at + 2);
    if (server.requestNotes) {
        const std::string_view item = setItemAt(at - 1);
        const std::string shown = noted(value);
        server.requestNotes->noteApplied(item, shown,
                                         kind == JValueKind::string && shown.size() < item.size() - 3);
    }
    {
        std::lock_guard<JCriticalSection> guard(server.tableLock);
        table[index] = std::move(value);
        server.valueChanged(kind, index);
    }
    server.broadcast(XServer2::outputOf(index, kind));
}

}  // namespace

void XServer2::startReply() {
    replyText.clear();
    replyBody = {};
    if (lentPage >= 0) {
        std::lock_guard<JCriticalSection> guard(tableLock);
        lentPage = -1;
    }
}

std::string XServer2::reply() const {
    std::string whole;
    whole.reserve(replyText.size() + replyBody.size());
    return whole.append(replyText).append(replyBody);
}

// The help text quotes the path, which may hold the key.
void XServer2::traceReply() const {
    if (debug) {
        trace(key_masking::withKeysHidden(reply()).c_str());
    }
}

// A page is rendered only when something changed since the last one, and is lent to the reply:
// it is sent from its buffer, which no render writes into until the next reply gives it back.
// The head is made for each reply, from the page's length and the no-cache setting as it
// stands.
void XServer2::buildReply(ReplyFor request) {
    std::string_view path = requestedURL.view();
    startReply();

    if (path.starts_with("/h")) {
        {
            std::lock_guard<JCriticalSection> guard(tableLock);
            refreshPage();
            lentPage = shownPage;
            replyBody = page();
        }
        const bool noCache = disableBrowserCaching;
        replyText += kPageStart;
        appendLength(replyText, replyBody.size() + (noCache ? kNoCacheBlock.size() : 0));
        replyText += kPageHeadersEnd;
        if (hideReferrer) {
            replyText.insert(replyText.size() - 2, kNoReferrer);
        }
        if (noCache) {
            replyText += kNoCacheBlock;
        }
    } else if (path == "/x") {
        replyText = kXmlReply;
        if (hideReferrer) {
            replyText.insert(kXmlHeadLines, kNoReferrer);
        }
    } else if (path == "/i" || path == "/r" || path == "/s" || path == "/a") {
        std::lock_guard<JCriticalSection> guard(tableLock);
        bool all = path == "/a";
        if (all || path == "/i") {
            appendList(replyText, inInts, appendInt);
        }
        if (all || path == "/r") {
            if (all) {
                replyText += ',';
            }
            appendList(replyText, inReals, appendReal);
        }
        if (all || path == "/s") {
            if (all) {
                replyText += ',';
            }
            appendList(replyText, inStrings, appendText);
        }
    } else if (path.starts_with("/set") && request == ReplyFor::wholeRequest) {
        applySetRequest();
        replyText = kValuesSet;
    } else {
        replyText += kHelpStart;
        appendEscaped(replyText, path);
        replyText += kHelpEnd;
    }
}

// Items after the first "?", separated by "&", applied left to right; each is stored and
// announced before the next one is read. An item that is not "i", "r" or "s" with one digit
// and "=" is passed over. Values are taken as they stand: no percent-decoding.
void XServer2::applySetRequest() {
    const char* at = std::strchr(requestedURL.c_str(), '?');
    if (at == nullptr) {
        return;
    }
    ++at;
    while (*at != '\0') {
        switch (*at) {
            case 'i':
                setIntItem(at + 1);
                break;
            case 'r':
                setRealItem(at + 1);
                break;
            case 's':
                setStringItem(at + 1);
                break;
            default:
                if (requestNotes) {
                    requestNotes->notePassedOver(setItemAt(at));
                }
                break;
        }
        at = std::strchr(at, '&');
        if (at == nullptr) {
            return;
        }
        ++at;
    }
}

void XServer2::setIntItem(const char* at) {
    setItem(*this, at, outInts, JValueKind::integer, numbertext::readInt);
}

void XServer2::setRealItem(const char* at) {
    setItem(*this, at, outReals, JValueKind::real, numbertext::readReal);
}

// The value ends at the next "&" and keeps at most kMaxSetString characters.
void XServer2::setStringItem(const char* at) {
    setItem(*this, at, outStrings, JValueKind::string, [](const char* text) {
        std::string_view rest(text);
        return JString{std::string(rest.substr(0, std::min(rest.find('&'), kMaxSetString)))};
    });
}
