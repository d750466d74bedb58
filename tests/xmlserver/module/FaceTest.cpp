// XServer2's face through a recording surface: the two bands and their texts, and the status
// square with its size test and colours.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LifeStateForTests.h"
#include "SettingsForTests.h"
#include "TestSupport.h"
#include "XServer2.h"

namespace {

using testing_support::RecordingSurface;
using Call = RecordingSurface::Call;

// Keeps the text calls in drawing order, so the caller can tell title from port by index whatever
// rectangles or colours are drawn between them.
std::vector<Call> textsOf(const std::vector<Call>& calls) {
    std::vector<Call> texts;
    for (const Call& call : calls) {
        if (call.op == "drawText") {
            texts.push_back(call);
        }
    }
    return texts;
}

TEST(XServer2Face, DrawsTitleAndPortInTheirBands) {
    // In all four rows the boxes fit integer division of h: each band is h/3 high, the title
    // starts h/12 below y and the port h/2 below y. With y = 7 and h = 25 that gives a height of
    // 8, the title at 7 + 2 = 9 and the port at 7 + 12 = 19.
    struct Case {
        int x, y, w, h;
        int port;
        JRect title, portBand;
        const char* portText;
    } cases[] = {
        {0, 0, 100, 40, 80, {0, 3, 100, 13}, {0, 20, 100, 13}, "port: 80"},
        {10, 20, 90, 40, 81, {10, 23, 90, 13}, {10, 40, 90, 13}, "port: 81"},
        {5, 7, 60, 25, 8080, {5, 9, 60, 8}, {5, 19, 60, 8}, "port: 8080"},
        {0, 0, 50, 11, -1, {0, 0, 50, 3}, {0, 5, 50, 3}, "port: -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("h = " + std::to_string(c.h) + ", port " + std::to_string(c.port));
        XServer2 server;
        SettingsForTests::set(server.port, c.port);
        auto surface = std::make_shared<RecordingSurface>();
        server.draw(JGraphics(surface), c.x, c.y, c.w, c.h);
        const std::vector<Call> texts = textsOf(surface->calls);
        // Stops the test here on a wrong count, since the checks below index both texts.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "XML Server");
        EXPECT_EQ(texts[0].box, c.title);
        EXPECT_EQ(texts[1].text, c.portText);
        EXPECT_EQ(texts[1].box, c.portBand);
    }
}

// The square needs both sides strictly greater than 3 x depth2.
TEST(XServer2Face, StatusSquareFollowsTheSizeTestAndClientSeen) {
    const int d = JModuleObj::depth2;
    // With a depth of 0 the rows built from multiples of d would have empty bounds and test no
    // limit.
    ASSERT_GT(d, 0);
    // Rows that leave scale out are drawn at 1. At scale 2 a side of 2d becomes 4d pixels, above
    // the limit of 3d; at scale 0.5 a side of 6d becomes exactly 3d, which is not enough.
    struct Case {
        const char* name;
        int width, height;
        bool clientSeen;
        bool square;
        double scale = 1;
    } cases[] = {
        {"new module: red", 120, 80, false, true},
        {"client seen: green", 120, 80, true, true},
        {"width exactly 3 x depth2", 3 * d, 80, false, false},
        {"height exactly 3 x depth2", 120, 3 * d, true, false},
        {"both exactly 3 x depth2", 3 * d, 3 * d, false, false},
        {"one pixel more in both", 3 * d + 1, 3 * d + 1, true, true},
        {"one pixel more in width only", 3 * d + 1, 3 * d, false, false},
        // The test is made on the extent in pixels, not on the place in canvas units.
        {"small module drawn at double scale", 2 * d, 2 * d, false, true, 2},
        {"large module drawn at half scale", 6 * d, 6 * d, true, false, 0.5},
    };
    struct Placement {
        double offsetX, offsetY;
    } placements[] = {{0, 0}, {5, -3}};
    for (const Case& c : cases) {
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(c.name) + ", offset " + std::to_string(p.offsetX));
            XServer2 server;
            server.bounds = JRect(40, 60, c.width, c.height);
            LifeStateForTests::setClientSeen(server, c.clientSeen);

            // What the host's own painting draws, to find it unchanged in front.
            auto hostOnly = std::make_shared<RecordingSurface>();
            JRegion region;
            // The qualified call bypasses XServer2's override, so this surface gets the base
            // class's drawing of the same module with the same arguments.
            server.JModuleObj::paint(JGraphics(hostOnly), p.offsetX, p.offsetY, region, c.scale);

            auto surface = std::make_shared<RecordingSurface>();
            server.paint(JGraphics(surface), p.offsetX, p.offsetY, region, c.scale);
            const std::vector<Call>& calls = surface->calls;
            // The square is exactly two calls, a colour and a fill. In a row without one the equal
            // count is what proves that nothing was added, and the assertion also guards the
            // indexing below.
            ASSERT_EQ(calls.size(), hostOnly->calls.size() + (c.square ? 2 : 0));
            for (std::size_t i = 0; i < hostOnly->calls.size(); ++i) {
                EXPECT_EQ(calls[i].op, hostOnly->calls[i].op) << "call " << i;
                EXPECT_EQ(calls[i].box, hostOnly->calls[i].box) << "call " << i;
            }
            if (!c.square) {
                continue;
            }
            // The expected box starts d pixels inside the top left corner of the scaled extent and
            // keeps sides of d at every scale: only its position follows scale and offset.
            const JRect extent = server.getIExtent(p.offsetX, p.offsetY, c.scale);
            const Call& colour = calls[calls.size() - 2];
            const Call& fill = calls.back();
            EXPECT_EQ(colour.op, "setColor");
            EXPECT_EQ(colour.color, c.clientSeen ? JColor::green : JColor::red);
            EXPECT_EQ(fill.op, "fillRect");
            EXPECT_EQ(fill.box, JRect(extent.x + d, extent.y + d, d, d));
        }
    }
}

}  // namespace
