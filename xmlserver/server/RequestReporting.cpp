// What the lines that show requests say of one request.
#include "RequestReporting.h"

#include <string_view>
#include <utility>

#include "KeyMasking.h"
#include "XServer2.h"

namespace {

// The longest stretch of a bare reply that a report quotes.
constexpr std::size_t kQuotedReply = 60;

constexpr std::string_view kHttpHead = "HTTP/1.1 200 OK\r\n";
constexpr std::string_view kHelpStart = "nothing requested:";

constexpr std::string_view kLength = "Content-Length: ";

// The reply as a person reads it in one line.
std::string replyInWords(const XServer2& server, bool cut) {
    // Both views borrow the server's strings, so every return below builds a string of its own.
    const std::string_view text = server.replyText;
    const std::string_view path = server.requestedURL.view();
    // The test order matters: an HTTP head is summed up first, and only a reply matching neither
    // known start is quoted.
    if (text.starts_with(kHttpHead)) {
        const std::size_t length = text.find(kLength);
        if (length == std::string_view::npos) {
            return "XML response";
        }
        const std::string_view digits = text.substr(length + kLength.size());
        // The digits run up to the carriage return: "Content-Length: 5120\r\n" gives "page (5120
        // bytes)". The size comes from the head, so the body is not needed here.
        return "page (" + std::string(digits.substr(0, digits.find('\r'))) + " bytes)";
    }
    if (text.starts_with(kHelpStart)) {
        return cut && path.starts_with("/set") ? "help text (the request was cut before its end: nothing set)"
                                               : "help text";
    }
    if (text.size() > kQuotedReply) {
        // A reply of 60 bytes is quoted whole; one of 61 shows its first 60 and an ellipsis.
        return std::string(text.substr(0, kQuotedReply)) + "\u2026";
    }
    return std::string(text);
}

}  // namespace

JRequestReport requestReport(const XServer2& server, std::string client, bool cut, bool sent,
                             RequestNotes notes) {
    JRequestReport report;
    report.client = std::move(client);
    report.path = key_masking::withKeysHidden(server.requestedURL.view());
    // Suffixes add up in this order: the reply, why items were refused, then a failed send.
    report.reply = replyInWords(server, cut) +
                   (notes.refusedFor.empty() ? "" : " (" + notes.refusedFor + ")") +
                   (sent ? "" : " (not sent: the client did not take it)");
    report.setRequest = server.requestedURL.view().starts_with("/set");
    // The notes came by value, so their lists can be moved out; refusedFor has been read by now.
    report.applied = std::move(notes.applied);
    report.passedOver = std::move(notes.passedOver);
    return report;
}
