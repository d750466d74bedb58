// The key of set requests as debug and console lines show it: every item "key=" with its value
// left out, wherever the text holds one, and nothing else changed.
#include <gtest/gtest.h>

#include "KeyMasking.h"

namespace {

TEST(KeyMasking, EveryKeyItemIsHiddenAndNothingElse) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"/set?i0=1&key=Q2pL0v", "/set?i0=1&key=\u2026"},
        {"/set?key=Q2pL0v&i0=1", "/set?key=\u2026&i0=1"},
        {"/h?key=a&key=b", "/h?key=\u2026&key=\u2026"},
        {"key=Q2pL0v", "key=\u2026"},
        {"/set?key=", "/set?key=\u2026"},
        {"/set?i0=1&monkey=3&akey=4&s0=key=5", "/set?i0=1&monkey=3&akey=4&s0=key=5"},
        {"/set?Key=Q2", "/set?Key=Q2"},
        {"/set", "/set"},
        {"", ""},
        // A request's text: the request line and a Referer that names the page with its key.
        {"GET /set?i0=1&key=k3y HTTP/1.1\r\nReferer: http://studio.lan/h?key=k3y\r\n\r\n",
         "GET /set?i0=1&key=\u2026 HTTP/1.1\r\nReferer: http://studio.lan/h?key=\u2026\r\n\r\n"},
        // The help text, which writes "&" as "&amp;" and ends the path at a quote.
        {"Requested URL was '/nothing?a=1&amp;key=k3y'<br>",
         "Requested URL was '/nothing?a=1&amp;key=\u2026'<br>"},
        {"/x?key=k3y#top", "/x?key=\u2026#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(key_masking::withKeysHidden(c.text), c.shown);
    }
}

}  // namespace
