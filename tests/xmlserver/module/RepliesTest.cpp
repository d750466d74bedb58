// The replies: the exact bytes for every rule and its near misses, and set requests with the
// announcements they make, seen by a module linked to the outputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "JPatch.h"
#include "RequestNotes.h"
#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

// The help text up to the quoted path. help() closes the quote and adds the final break, so rows
// whose path needs escaping build on this constant directly.
const std::string kHelp =
    "nothing requested: i ==> requests ints, r ==> requests reals, s ==> requests strings<br>"
    "Requested URL was '";
// These three tags are 169 bytes together, counting the blanks and line breaks after them. The
// literal lengths below rest on that: 169 + 3 for "abc" gives 172, and 169 + 3000 gives 3169.
const std::string kNoCache =
    "<META HTTP-EQUIV=\"Cache-Control\" CONTENT=\"no-cache\"> \n"
    "<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\"> \n"
    "<meta http-equiv=\"expires\" content=\"FRI, 13 APR 1999 01:00:00 GMT\"> ";
// A whole chunked reply, head included. The chunk size 7c is hexadecimal for 124, the number of
// bytes from "<?xml" to the line break after "</methodResponse>"; the zero chunk then ends the
// body. Changing the XML text means changing this size too.
const std::string kXml =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/xml\r\n\r\n7c \r\n"
    "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n"
    "<param><value><string></string></value></param>\n</params>\n</methodResponse>\n"
    "\r\n0\r\n\r\n";

// Puts the path in unescaped, so it fits only paths without markup characters; the rows with "<",
// "&" or quotes spell out the escaped form themselves.
std::string help(const std::string& path) { return kHelp + path + "'<br>"; }

// The expected page reply without a referrer line. Content-Length counts the bytes of the body
// alone, after the blank line.
std::string page(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: text/html\r\n\r\n" + body;
}

// Sets the text and compiles it in one step, so that a following "/h" request is built from this
// template. The text is a C string and ends at its first zero byte.
void withTemplate(XServer2& module, const char* text) {
    module.templateText = JString(text);
    module.compileTemplate();
}

// Inputs 0 .. 9 hold 0 .. 9 (integers), i + 0.5 (reals) and "s0" .. "s9" (strings), and
// input 10 holds something no list shows.
void countingInputs(XServer2& module) {
    // Each i + 0.5 is exact in binary, so the six decimals in the expected lists carry no
    // rounding.
    for (int i = 0; i < 10; ++i) {
        module.inInts[i] = i;
        module.inReals[i] = i + 0.5;
        module.inStrings[i] = JString("s" + std::to_string(i));
    }
    // The lists hold ten values; one that ran an element too far would show this 99 and fail the
    // comparison.
    module.inInts[10] = 99;
}

// One request on a fresh module. setUp may be null for a module left at its defaults, and as it is
// a plain function pointer, the lambdas given for it cannot capture anything.
struct ReplyCase {
    const char* path;
    void (*setUp)(XServer2&);
    std::string reply;
};

TEST(XServer2Replies, ExactBytesForEveryRule) {
    const std::string counted = "0,1,2,3,4,5,6,7,8,9";
    const std::string reals =
        "0.500000,1.500000,2.500000,3.500000,4.500000,5.500000,6.500000,7.500000,8.500000,"
        "9.500000";
    const std::string strings = "s0,s1,s2,s3,s4,s5,s6,s7,s8,s9";
    // The rows pin how paths are matched. "/h" and "/set" match as beginnings, so "/hello" is a
    // page and "/setup?i0=1" a set request, while "/x", "/i", "/r", "/s" and "/a" must be the
    // whole path: "/i?x" and "/x/" get the help text. Letter case counts. List values are joined
    // by commas without quoting, so "a,b" in string 3 looks like two entries.
    const ReplyCase cases[] = {
        {"/h", [](XServer2& m) { withTemplate(m, "abc"); }, page("abc")},
        {"/h",
         [](XServer2& m) {
             withTemplate(m, "abc");
             SettingsForTests::set(m.disableBrowserCaching, true);
         },
         "HTTP/1.1 200 OK\r\nContent-Length: 172\r\nContent-Type: text/html\r\n\r\n" + kNoCache + "abc"},
        {"/h", nullptr, page("")},
        {"/h", [](XServer2& m) { SettingsForTests::set(m.disableBrowserCaching, true); }, page(kNoCache)},
        // The page shows output values, not input values.
        {"/hello",
         [](XServer2& m) {
             withTemplate(m, "<b>$i0</b>");
             m.inInts[0] = 1;
             m.outInts[0] = 2;
         },
         page("<b>2</b>")},
        {"/h?x", [](XServer2& m) { withTemplate(m, "q"); }, page("q")},
        {"/H", [](XServer2& m) { withTemplate(m, "abc"); }, help("/H")},
        {"/x", countingInputs, kXml},
        {"/X", nullptr, help("/X")},
        {"/x/", nullptr, help("/x/")},
        {"/i", countingInputs, counted},
        {"/i", [](XServer2& m) { m.inInts[9] = -2147483647 - 1; }, "0,0,0,0,0,0,0,0,0,-2147483648"},
        {"/i?x", countingInputs, help("/i?x")},
        {"/r", nullptr,
         "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
         "0.000000"},
        {"/r", countingInputs, reals},
        {"/r", [](XServer2& m) { m.inReals[0] = -0.1; },
         "-0.100000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
         "0.000000"},
        {"/s", nullptr, ",,,,,,,,,"},
        {"/s", [](XServer2& m) { m.inStrings[3] = JString("a,b"); }, ",,,a,b,,,,,,"},
        {"/s", countingInputs, strings},
        {"/a", countingInputs, counted + "," + reals + "," + strings},
        {"/a ", countingInputs, help("/a ")},
        {"/set", nullptr, "values set"},
        {"/setup?i0=1", nullptr, "values set"},
        {"/se", nullptr, help("/se")},
        {"", nullptr, help("")},
        {"/foo", nullptr, help("/foo")},
        {"/i\r\n", countingInputs, help("/i\r\n")},
        // The path is shown as literal text: markup in it is escaped, every other byte kept.
        {"/<script>alert('x&y')</script>\"\x80", nullptr,
         kHelp + "/&lt;script&gt;alert(&#39;x&amp;y&#39;)&lt;/script&gt;&quot;\x80'<br>"},
        {"/&amp;", nullptr, kHelp + "/&amp;amp;'<br>"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        // A new module for each row, so that no template, setting or input value carries over from
        // the row before.
        XServer2 module;
        if (c.setUp != nullptr) {
            c.setUp(module);
        }
        module.requestedURL = JString(c.path);
        module.buildReply();
        EXPECT_EQ(module.reply(), c.reply);
    }
}

TEST(XServer2Replies, XmlReplyIsTheSameEveryTime) {
    XServer2 module;
    module.requestedURL = JString("/x");
    module.buildReply();
    // 71 bytes of head with its blank line, 5 for the chunk size line, 124 of XML and 7 for the
    // closing chunk make 207.
    EXPECT_EQ(module.replyText.size(), 207u);
    // The second build on the same module must replace the first reply, not add to it, and the
    // changed output string must not appear in the empty string element.
    module.outStrings[0] = JString("changed");
    module.buildReply();
    EXPECT_EQ(module.replyText, kXml);
}

TEST(XServer2Replies, GreatRealsAndLongStringsGrowTheReply) {
    XServer2 module;
    module.inReals[0] = -1e300;
    module.inStrings[0] = JString(std::string(5000, 'z'));
    module.requestedURL = JString("/a");
    module.buildReply();
    // "%f" writes -1e300 as a sign, 301 digits, a point and six decimals, 309 characters, so 400
    // leaves room for the closing zero byte.
    char real[400];
    std::snprintf(real, sizeof real, "%f", -1e300);
    std::string expected = "0,0,0,0,0,0,0,0,0,0," + std::string(real) +
                           ",0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
                           "0.000000,0.000000," +
                           std::string(5000, 'z') + ",,,,,,,,,";
    EXPECT_EQ(module.replyText, expected);
}

TEST(XServer2Replies, FullPageCarriesItsLength) {
    XServer2 module;
    SettingsForTests::set(module.disableBrowserCaching, true);
    withTemplate(module, std::string(3000, 'p').c_str());
    module.requestedURL = JString("/h");
    module.buildReply();
    // The length is written out here instead of taken from page(), so the expected value does not
    // depend on the helper's own count.
    EXPECT_EQ(module.reply(), "HTTP/1.1 200 OK\r\nContent-Length: 3169\r\nContent-Type: text/html\r\n\r\n" +
                                  kNoCache + std::string(3000, 'p'));
}

// A module whose outputs 0 .. 29 (the settable values 0 .. 9 of each kind) are linked to a
// probe; each announcement is recorded as "output=value", the value fetched during it.
class SetRequestTest : public ::testing::Test {
protected:
    // The patch takes ownership of both modules; server and probe are plain pointers into it,
    // valid as long as the patch is. The probe is made with the server's output types in order, so
    // that output n can be connected to input n of the same type.
    void SetUp() override {
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        std::vector<int> types;
        types.reserve(30);
        for (int n = 0; n < 30; ++n) {
            types.push_back(server->outputType(n));
        }
        probe = static_cast<testing_support::ProbeModule*>(
            patch.addModule("probe", std::make_unique<testing_support::ProbeModule>(types)));
        // Outputs run through the three kinds for each index: 3 * index, plus 0 for i, 1 for r and
        // 2 for s. So i3 arrives as 9, r1 as 4 and s0 as 2.
        for (int n = 0; n < 30; ++n) {
            patch.connect(server, n, probe, n);
        }
    }

    std::vector<std::string> announcements() const { return probe->arrivalTexts(); }

    JPatch patch;
    XServer2* server = nullptr;
    testing_support::ProbeModule* probe = nullptr;
};

// The announcements are expected in order of arrival; an empty list means that the request must
// announce nothing.
struct SetCase {
    std::string path;
    std::vector<std::string> announced;
};

TEST_F(SetRequestTest, ItemsAreStoredAndAnnouncedLeftToRight) {
    // Numbers are read as far as they make sense: "-7x" gives -7, no digits give 0, and integers
    // out of range stop at the int limits. Strings keep "%20" and "+" undecoded and are cut to 99
    // characters. Only the first "?" starts the items and only the first "=" splits one, so
    // "s1=x=y" stores "x=y". An item named twice is announced twice.
    const SetCase cases[] = {
        {"/set?i3=42&r1=2.5&s0=hi", {"9=42", "4=2.5", "2=hi"}},
        {"/set?s5=&i0=1", {"17=", "0=1"}},
        {"/set?s2=a%20b+c", {"8=a%20b+c"}},
        {"/set?i0=-7x", {"0=-7"}},
        {"/set?i0=", {"0=0"}},
        {"/set?i0= +12", {"0=12"}},
        {"/set?i9=99999999999&i8=-99999999999", {"27=2147483647", "24=-2147483648"}},
        {"/set?r0=1e3", {"1=1000"}},
        {"/set?r0=abc&r9=-.5e-1x", {"1=0", "28=-0.050000000000000003"}},
        {"/set?i0=1&i0=2", {"0=1", "0=2"}},
        {"/set?s1=" + std::string(150, 'L'), {"5=" + std::string(99, 'L')}},
        {"/set?s1=" + std::string(99, 'M') + "&i1=1", {"5=" + std::string(99, 'M'), "3=1"}},
        {"/setup?i0=1", {"0=1"}},
        {"/set?a&i1=1&", {"3=1"}},
        {"/set?&&i1=4", {"3=4"}},
        {"/set?i1=1?i2=2", {"3=1"}},
        {"/set?i1=5=6&s1=x=y", {"3=5", "5=x=y"}},
        {"/set?i12=5", {}},
        {"/set?x1=5", {}},
        {"/set?I1=5&R1=5&S1=5", {}},
        {"/set?i=5&s=5&r1", {}},
        {"/set", {}},
        {"/set?", {}},
        {"/seti1=5", {}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE("path '" + c.path + "'");
        // The server is shared by all rows and keeps the values set earlier, so only the record of
        // arrivals is emptied. Setting a value it already holds is still announced, as the
        // repeated "i1=1" shows.
        probe->clear();
        server->requestedURL = JString(c.path);
        server->buildReply();
        EXPECT_EQ(server->replyText, "values set");
        EXPECT_EQ(announcements(), c.announced);
    }
}

TEST_F(SetRequestTest, ItemsSetOutputValuesOnly) {
    server->requestedURL = JString("/set?i3=42&r1=2.5&s0=hi");
    server->buildReply();
    EXPECT_EQ(server->outInts[3], 42);
    EXPECT_EQ(server->outReals[1], 2.5);
    EXPECT_EQ(server->outStrings[0].str(), "hi");
    // The inputs of the same indexes must keep their defaults, as a set request writes to the
    // outputs alone.
    EXPECT_EQ(server->inInts[3], 0);
    EXPECT_EQ(server->inReals[1], 0.0);
    EXPECT_EQ(server->inStrings[0].length(), 0);

    // The page follows the output values that were set.
    withTemplate(*server, "$i3 $r1 $s0");
    server->requestedURL = JString("/h");
    server->buildReply();
    EXPECT_EQ(server->reply(), page("42 2.500000 hi"));
}

// Every set request is answered "values set"; the notes say what it did: the value each item
// stored and the text it was read from where they differ, and each item passed over with why.
TEST_F(SetRequestTest, NotesSayWhatEachItemDid) {
    const std::string long150(150, 'l');
    // A note names the source text whenever it differs from the stored value as written, even if
    // the number is equal: "1e3" is noted as 1000. A comma ends a number, so "1,5" gives 1. The
    // empty item between "&&" and the "key" item leave no note in either list.
    const struct {
        std::string path;
        std::vector<std::string> applied;
        std::vector<std::string> passedOver;
    } cases[] = {
        {"/set?i0=5&r1=2.5&s2=hi%20x", {"i0=5", "r1=2.5", "s2=hi%20x"}, {}},
        {"/set?i0=12abc&r0=1,5&i1=&r2=1e3",
         {"i0=12 (from \"12abc\")", "r0=1 (from \"1,5\")", "i1=0 (from \"\")", "r2=1000 (from \"1e3\")"},
         {}},
        {"/set?i0=99999999999", {"i0=2147483647 (from \"99999999999\")"}, {}},
        {"/set?s0=" + long150, {"s0=" + std::string(99, 'l') + " (cut to 99 of its 150 characters)"}, {}},
        {"/set?i10=5&x1=5&I1=5&i=5&r5&s0x=1&&key=k3y",
         {},
         {"i10=5 (index 0 to 9 only)", "x1=5 (not i, r or s)", "I1=5 (a lower-case i, r or s first)",
          "i=5 (no index)", "r5 (no \"=\" after the index)", "s0x=1 (no \"=\" after the index)"}},
        {"/set", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RequestNotes notes;
        server->requestNotes = &notes;
        server->requestedURL = JString(c.path);
        server->buildReply();
        // The module holds only a pointer to the notes, which end with this pass of the loop, so
        // it must be taken back before then.
        server->requestNotes = nullptr;
        EXPECT_EQ(server->replyText, "values set");
        EXPECT_EQ(notes.applied, c.applied);
        EXPECT_EQ(notes.passedOver, c.passedOver);
    }
}

// While set requests need a key, the replies with an HTTP head say that a page must not hand
// its address (with the key in it) to what it links to; the bare replies stay as they are.
TEST(XServer2Replies, WithAKeyTheHeadsCarryNoReferrer) {
    XServer2 module;
    withTemplate(module, "abc");
    module.hideReferrer = true;
    const std::string noReferrer = "Referrer-Policy: no-referrer\r\n";
    // The extra line comes last in the head and leaves Content-Length alone, as that counts only
    // the body. For "/x" the expected text resumes two bytes into the "\r\n\r\n" of kXml: the
    // first line break already stands before the added line, and the second is the blank line that
    // ends the head.
    const struct {
        const char* path;
        bool noCache;
        std::string reply;
    } cases[] = {
        {"/h", false,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Type: text/html\r\n" + noReferrer + "\r\nabc"},
        {"/h", true,
         "HTTP/1.1 200 OK\r\nContent-Length: 172\r\nContent-Type: text/html\r\n" + noReferrer + "\r\n" +
             kNoCache + "abc"},
        {"/x", false,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/xml\r\n" + noReferrer +
             kXml.substr(kXml.find("\r\n\r\n") + 2)},
        {"/i", false, "0,0,0,0,0,0,0,0,0,0"},
        {"/set?i0=1", false, "values set"},
        {"/nothing", false, help("/nothing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The module is shared by the rows, so the setting is written each time; otherwise the
        // true of the second row would stay on for those after it.
        SettingsForTests::set(module.disableBrowserCaching, c.noCache);
        module.requestedURL = JString(c.path);
        module.buildReply();
        EXPECT_EQ(module.reply(), c.reply);
    }
}

}  // namespace
