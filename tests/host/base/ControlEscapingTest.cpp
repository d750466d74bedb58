// The one escaper of control characters and the excerpts that messages quote.
#include <gtest/gtest.h>

#include <string>

#include "ControlEscaping.h"

namespace {

using control_escaping::LineFeeds;

TEST(ControlEscapingTest, ControlsBecomeHexAndEverythingElseStays) {
    const struct {
        std::string text;
        LineFeeds lineFeeds;
        std::string shown;
    } cases[] = {
        {"plain \xC3\xA9 text\tand tab", LineFeeds::keep, "plain \xC3\xA9 text\tand tab"},
        {std::string("a\0b", 3), LineFeeds::keep, "a\\x00b"},
        {"\x1b[31mred\x7f", LineFeeds::keep, "\\x1b[31mred\\x7f"},
        {"two\nlines\r\n", LineFeeds::keep, "two\nlines\\x0d\n"},
        {"two\nlines", LineFeeds::escape, "two\\x0alines"},
        // C1 controls in UTF-8 and as bytes of their own; U+00A0 and a lone 0xA0 are no controls.
        {"\xC2\x9B"
         "2J \xC2\xA0 \x9B \xA0",
         LineFeeds::keep,
         "\\xc2\\x9b"
         "2J \xC2\xA0 \\x9b \xA0"},
        // A cut character at the end, and a lead byte without its continuation.
        {"\xC2", LineFeeds::keep, "\xC2"},
        {"\xC2\x1b", LineFeeds::keep, "\xC2\\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(control_escaping::escapeControls(c.text, c.lineFeeds), c.shown);
    }
}

TEST(ControlEscapingTest, AnExcerptIsCutOnACharacterAndEscapesLineFeeds) {
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string shown;
    } cases[] = {
        {"short", 5, "short"},
        {"longer", 5, "longe..."},
        {"ab\xC3\xA9", 3, "ab..."},  // never half a character
        {"a\nb", 5, "a\\x0ab"},
        // Continuation bytes that belong to no character do not empty the excerpt.
        {std::string(10, '\x80'), 5, "\\x80\\x80..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(control_escaping::excerpt(c.text, c.maxBytes), c.shown);
    }
}

}  // namespace
