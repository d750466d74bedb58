// The page cache against a model: random runs of every change that can reach the page, mixed
// with page requests, each reply compared with the reply a module rendering afresh gives; and
// the page a reply is sent from stays as it was until the next reply, whatever is rendered
// meanwhile.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "JPatch.h"
#include "JPersistence.h"
#include "JProperty.h"
#include "SettingsForTests.h"
#include "SourceModule.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using testing_support::SourceModule;

// The driver's outputs: a template, then three values of each kind, wired to templateText and
// to int_0 .. int_2, real_0 .. real_2, string_0 .. string_2.
constexpr int kTemplateOut = 0;
constexpr int kFirstValueOut = 1;
constexpr int kValuesOfEachKind = 3;

const char* const kTemplates[] = {
    "",
    "plain text, no reference",
    "<p>$i0 $r1 $s2</p>",
    "$s0$s0$s0|$I1|$R2|100% \\$i0",
    "$i0$i1$i2$r0$r1$r2$s0$s1$s2",
    "<b>$s1</b> $x3 $i150 $",
};

// What a module that has never served a page gives for /h with module's template, output
// values and no-cache setting.
std::string freshReply(const XServer2& module) {
    testing_support::DebugCapture quiet;  // unknown references write lines whatever debug holds
    XServer2 fresh;
    fresh.templateText = module.templateText;
    for (int i = 0; i < XServer2::kValueCount; ++i) {
        fresh.outInts[i] = module.outInts[i];
        fresh.outReals[i] = module.outReals[i];
        fresh.outStrings[i] = module.outStrings[i];
    }
    SettingsForTests::set(fresh.disableBrowserCaching, module.disableBrowserCaching.load());
    fresh.compileTemplate();
    fresh.requestedURL = JString("/h");
    fresh.buildReply();
    return fresh.reply();
}

class PageCacheModel : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int> types{JStringData::id};
        for (int kind : {JIntegerData::id, JRealData::id, JStringData::id}) {
            types.insert(types.end(), kValuesOfEachKind, kind);
        }
        driver = static_cast<SourceModule*>(patch.addModule("driver", std::make_unique<SourceModule>(types)));
        server = static_cast<XServer2*>(patch.addModule("server", std::make_unique<XServer2>()));
        patch.connect(driver, kTemplateOut, server, 1);
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < kValuesOfEachKind; ++i) {
                patch.connect(driver, kFirstValueOut + k * kValuesOfEachKind + i, server,
                              XServer2::kFirstIntInput + k * XServer2::kValueCount + i);
            }
        }
        other.outInts[0] = 314;
        other.outStrings[1] = JString("from the other module");
        other.templateText = JString("other: $i0 $s1");
        other.compileTemplate();
    }

    // One change of any kind, some of which change nothing that the page shows. Replies (set
    // requests and the others) only when asked for: the server thread makes them, and it makes
    // the next one only once the last one has been sent.
    void change(std::mt19937& random, bool replies = true) {
        constexpr int kSetRequest = 4;
        constexpr int kOtherReply = 9;
        int pick;
        do {
            pick = static_cast<int>(random() % 11);
        } while (!replies && (pick == kSetRequest || pick == kOtherReply));
        const int index = static_cast<int>(random() % kValuesOfEachKind);
        const int value = static_cast<int>(random() % 1000) - 500;
        switch (pick) {
            case 0:
                driver->send(kTemplateOut, std::string(kTemplates[random() % std::size(kTemplates)]));
                break;
            case 1:
                driver->send(kFirstValueOut + index, value);
                break;
            case 2:
                driver->send(kFirstValueOut + kValuesOfEachKind + index, value / 8.0);
                break;
            case 3:
                driver->send(kFirstValueOut + 2 * kValuesOfEachKind + index,
                             std::string(value % 40 + 40, 'v'));
                break;
            case kSetRequest: {
                const char* items[] = {"i", "r", "s"};
                server->requestedURL =
                    JString("/set?" + std::string(items[random() % 3]) + std::to_string(index) + "=" +
                            std::to_string(value) + "&s1=set" + std::to_string(value));
                server->buildReply();
                break;
            }
            case 5: {
                JIntegerListProperty caching(JString("disableBrowserCaching"), static_cast<int>(random() % 2),
                                             JArray(JIntegerListProperty::booleanTag));
                server->updateProperty(caching);
                break;
            }
            case 6: {
                // Restored settings: mirroring and the no-cache block, either way.
                JDictionary stored;
                stored.put("synchOutputsWithInputs",
                           std::make_shared<JInteger>(static_cast<int>(random() % 2)));
                stored.put("disableBrowserCaching",
                           std::make_shared<JInteger>(static_cast<int>(random() % 2)));
                stored.put("numberOutputValues", std::make_shared<JInteger>(1));
                static_cast<JObject&>(*server).readContent(stored);
                break;
            }
            case 7:
                // The other module's page may be current or not when it is copied.
                if (random() % 2 == 0) {
                    other.renderTemplate();
                }
                *server = other;
                other.outInts[0] = value;
                other.pageChanged();
                break;
            case 8:
                server->renderTemplate();
                break;
            case 10:
                // Whatever changed since the page shown, rendered into a buffer no reply is
                // sent from: it may lie several changes and a template behind.
                server->refreshPage();
                break;
            case kOtherReply:
                server->requestedURL = JString(random() % 2 ? "/i" : "/x");
                server->buildReply();
                break;
        }
    }

    JPatch patch;
    SourceModule* driver = nullptr;
    XServer2* server = nullptr;
    XServer2 other;
};

TEST_F(PageCacheModel, EveryReplyIsTheFreshRender) {
    testing_support::DebugCapture quiet;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int step = 0; step < 300; ++step) {
            const int changes = static_cast<int>(random() % 4);  // none at times: the cached page
            for (int c = 0; c < changes; ++c) {
                change(random);
            }
            server->requestedURL = JString("/h");
            server->buildReply();
            ASSERT_EQ(server->reply(), freshReply(*server)) << "step " << step;

            // The page just lent to the reply is not written until the next reply, whatever
            // the host's thread changes or renders meanwhile.
            const std::string_view lent = server->replyBody;
            const std::string sent(lent);
            for (int c = 0; c < 3; ++c) {
                change(random, false);
            }
            ASSERT_EQ(lent, sent) << "step " << step;
        }
    }
}

// A template, a value and a set request each show in the next page; nothing else renders.
TEST_F(PageCacheModel, OnlyAChangeRenders) {
    SettingsForTests::set(server->debug, true);
    testing_support::DebugCapture capture;
    driver->send(kTemplateOut, std::string("<$i0>"));
    auto renders = [&] {
        int n = 0;
        for (const std::string& line : capture.lines()) {
            n += line == "ServerOutput:";
        }
        capture.clear();
        return n;
    };
    EXPECT_EQ(renders(), 1);  // the template renders as it arrives
    server->requestedURL = JString("/h");
    for (int i = 0; i < 3; ++i) {
        server->buildReply();
    }
    EXPECT_EQ(renders(), 0);
    EXPECT_EQ(server->replyBody, "<0>");

    driver->send(kFirstValueOut, 5);
    server->buildReply();
    server->buildReply();
    EXPECT_EQ(renders(), 1);
    EXPECT_EQ(server->replyBody, "<5>");

    server->requestedURL = JString("/set?i0=6");
    server->buildReply();
    server->requestedURL = JString("/h");
    server->buildReply();
    EXPECT_EQ(renders(), 1);
    EXPECT_EQ(server->replyBody, "<6>");
}

// A page that would pass the cap shows the notice, with a length that matches, and no buffer
// grows past the cap; up to the cap every page is served whole, the last byte a number's too.
TEST(PageCap, PagesPastTheCapShowTheNotice) {
    constexpr std::size_t kCap = XServer2::kMaxPageLength;
    const std::string half(kCap / 2, 'h');
    struct Case {
        const char* name;
        std::string text;
        std::string string0;
        bool whole;
    } cases[] = {
        {"3,000 references to a million characters", std::string(), std::string(1000000, 'm'), false},
        {"exactly the cap", "$s0$s0", half, true},
        {"one past the cap", "$s0$s0.", half, false},
        {"a number ends the page at the cap", "$s0$r0", std::string(kCap - 8, 'n'), true},
        {"a number passes the cap by one", "$s0$r0", std::string(kCap - 7, 'n'), false},
        {"literal text passes the cap", "$s0" + std::string(100, 't'), std::string(kCap - 99, 'l'), false},
    };
    cases[0].text.reserve(std::size_t{3} * 3000);
    for (int k = 0; k < 3000; ++k) {
        cases[0].text += "$s0";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XServer2 module;
        module.outStrings[0] = JString(c.string0);
        testing_support::DebugCapture capture;
        module.setTemplate(JString(c.text));
        module.requestedURL = JString("/h");
        module.buildReply();
        const std::string reply = module.reply();
        const std::size_t bodyStart = reply.find("\r\n\r\n") + 4;
        const std::string body = reply.substr(bodyStart);
        EXPECT_EQ(reply.substr(0, bodyStart),
                  "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nContent-Type: text/html\r\n\r\n");
        if (c.whole) {
            EXPECT_EQ(body.size(), kCap);
            EXPECT_TRUE(capture.lines().empty());
        } else {
            EXPECT_EQ(body, XServer2::kOversizePage);
            EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string(XServer2::kOversizePage)});
        }
        for (const XServer2::PageBuffer& buffer : module.pages) {
            EXPECT_LE(buffer.text.size(), kCap + 400);
        }
    }
}

// A value change alone takes a laid-out page past the cap, and the next one brings it back
// whole: the notice is no page to bring up to date.
TEST(PageCap, AValueChangeTakesThePagePastTheCapAndBack) {
    constexpr int kReferences = 3000;
    std::string text;
    for (int k = 0; k < kReferences; ++k) {
        text += "$s0";
    }
    text += "|$i0";
    XServer2 module;
    testing_support::DebugCapture capture;
    module.setTemplate(JString(text));
    module.requestedURL = JString("/h");
    auto pageAfter = [&](const std::string& string0, int int0) {
        module.outStrings[0] = JString(string0);
        module.valueChanged(JValueKind::string, 0);
        module.outInts[0] = int0;
        module.valueChanged(JValueKind::integer, 0);
        module.buildReply();
        return std::string(module.replyBody);
    };
    auto repeated = [](const std::string& piece, int times) {
        std::string whole;
        for (int k = 0; k < times; ++k) {
            whole += piece;
        }
        return whole;
    };
    const std::string past(XServer2::kMaxPageLength / kReferences + 1, 'p');
    EXPECT_EQ(pageAfter("ab", 1), repeated("ab", kReferences) + "|1");
    EXPECT_EQ(pageAfter(past, 2), XServer2::kOversizePage);
    EXPECT_EQ(pageAfter("c", 3), repeated("c", kReferences) + "|3");
    EXPECT_EQ(pageAfter("c", 45), repeated("c", kReferences) + "|45");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string(XServer2::kOversizePage)});
}

}  // namespace
