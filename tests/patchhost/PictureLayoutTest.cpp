// The picture's geometry, measured from the layout's own rectangles and lines: no tag covers a
// name, a module or another tag, no wire passes through a module other than where it meets its
// two ports, each tag sits beside its port outside the face, and every linked port has its tag.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "PatchFile.h"
#include "PictureLayout.h"
#include "PrintModule.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using graph_layout::Point;

bool overlap(const JRect& a, const JRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether the line from a to b has a point strictly inside r, looked for every tenth of a pixel.
bool passesThrough(const Point& a, const Point& b, const JRect& r) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(length * 10));
    for (int i = 0; i <= steps; ++i) {
        const double x = a.x + (b.x - a.x) * i / steps, y = a.y + (b.y - a.y) * i / steps;
        if (x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height) {
            return true;
        }
    }
    return false;
}

std::string describe(const JRect& r) {
    return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height) + ")";
}

// The distance from p to the nearest point of r.
double distanceTo(const Point& p, const JRect& r) {
    const double dx = std::max({r.x - p.x, 0.0, p.x - (r.x + r.width)});
    const double dy = std::max({r.y - p.y, 0.0, p.y - (r.y + r.height)});
    return std::hypot(dx, dy);
}

void checkTags(const PictureLayout& layout) {
    for (std::size_t i = 0; i < layout.tags.size(); ++i) {
        const PictureTag& tag = layout.tags[i];
        SCOPED_TRACE("tag " + tag.text + " " + describe(tag.box));
        for (const PictureModule& module : layout.modules) {
            EXPECT_FALSE(overlap(tag.box, module.nameBox)) << "covers the name " << module.name;
            EXPECT_FALSE(overlap(tag.box, module.footprint)) << "covers the module " << module.name;
        }
        for (std::size_t j = i + 1; j < layout.tags.size(); ++j) {
            EXPECT_FALSE(overlap(tag.box, layout.tags[j].box)) << "covers the tag " << layout.tags[j].text;
        }
        // Beside its port, on the outer side of its face.
        EXPECT_LE(distanceTo(tag.port, tag.box), 10.0);
        const JRect& b = tag.box;
        switch (tag.face) {
            case kLeftSide:
                EXPECT_LE(b.x + b.width, tag.port.x);
                break;
            case kRightSide:
                EXPECT_GE(b.x, tag.port.x);
                break;
            case kTopSide:
                EXPECT_LE(b.y + b.height, tag.port.y);
                break;
            default:
                EXPECT_GE(b.y, tag.port.y);
                break;
        }
    }
}

void checkNamesAndWires(const PictureLayout& layout) {
    for (std::size_t i = 0; i < layout.modules.size(); ++i) {
        const PictureModule& module = layout.modules[i];
        for (std::size_t j = 0; j < layout.modules.size(); ++j) {
            EXPECT_FALSE(overlap(module.nameBox, layout.modules[j].footprint))
                << module.name << " over " << layout.modules[j].name;
            EXPECT_TRUE(i == j || !overlap(module.nameBox, layout.modules[j].nameBox))
                << module.name << " over " << layout.modules[j].name;
        }
    }
    for (const PictureWire& wire : layout.wires) {
        const std::vector<Point>& points = wire.points;
        ASSERT_GE(points.size(), 2u);
        const std::size_t last = points.size() - 2;  // the index of the last line
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            for (const PictureModule& module : layout.modules) {
                // The first line starts on its output's outline, the last ends on its input's.
                const bool ownEnd = (i == 0 && module.module == wire.link->from()) ||
                                    (i == last && module.module == wire.link->to());
                EXPECT_TRUE(ownEnd || !passesThrough(points[i], points[i + 1], module.footprint))
                    << "line " << i << " of the wire from "
                    << wire.link->from()->outputTag(wire.link->output()).str() << " passes through "
                    << module.name;
            }
        }
        // The wire leaves its ports at a right angle: straight out of the face, out of the box.
        const auto leaves = [](const Point& place, const Point& next, int face, const JRect& box) {
            const bool across = face == kLeftSide || face == kRightSide;
            return (across ? place.y == next.y : place.x == next.x) &&
                   !passesThrough(place, next, JRect(box.x + 1, box.y + 1, box.width - 2, box.height - 2));
        };
        const auto boxOf = [&](const JModuleObj* module) {
            for (const PictureModule& shape : layout.modules) {
                if (shape.module == module) {
                    return shape.box;
                }
            }
            return JRect();
        };
        JModuleObj& from = *wire.link->from();
        JModuleObj& to = *wire.link->to();
        EXPECT_TRUE(leaves(points[0], points[1], from.outputFace(wire.link->output()), boxOf(&from)));
        EXPECT_TRUE(leaves(points[last + 1], points[last], to.inputFace(wire.link->input()), boxOf(&to)));
    }
}

std::size_t linkedPorts(JPatch& patch) {
    std::set<std::tuple<const JModuleObj*, bool, int>> ports;
    for (JLinkObj* link : patch.links()) {
        ports.insert({link->from(), true, link->output()});
        ports.insert({link->to(), false, link->input()});
    }
    return ports.size();
}

TEST(PictureLayoutTest, TagsNamesAndWiresKeepClearOfEachOtherAndOfModules) {
#ifndef PATCHHOST_GRAPH_LAYOUT
    GTEST_SKIP() << "built without a layout library: wires are straight";
#endif
    testing_support::loadPlugins();
    registerBuiltinModules();
    struct Case {
        const char* what;
        std::string patch;
        bool everyTag;  // every linked port has its tag
    } cases[] = {
        // The served example: a reader's text into the server's top input, four outputs printed.
        {"served",
         R"({"modules": [{"name": "server", "class": "XServer2", "content": {"numberOutputValues": 2}},
            {"name": "page", "class": "JLineTapObj"}, {"name": "show_int_0", "class": "print"},
            {"name": "show_int_1", "class": "print"}, {"name": "show_real_0", "class": "print"},
            {"name": "show_string_0", "class": "print"}],
           "links": [["page.text", "server.templateText"], ["server.int_0", "show_int_0.int"],
            ["server.int_1", "show_int_1.int"], ["server.real_0", "show_real_0.real"],
            ["server.string_0", "show_string_0.string"]]})",
         true},
        // A reader stepping through its file: its bottom output back into its top input.
        {"a loop",
         R"({"modules": [{"name": "lines", "class": "JLineTapObj"}, {"name": "show", "class": "print"}],
           "links": [["lines.file_is_open", "lines.tick"], ["lines.text", "show.string"]]})",
         true},
        // One bottom output to a module below and to a server's left input.
        {"one output, two inputs",
         R"({"modules": [{"name": "reader", "class": "JLineTapObj"}, {"name": "server", "class": "XServer2"},
            {"name": "show", "class": "print"}],
           "links": [["reader.text", "server.templateText"], ["reader.file_is_open", "show.int"],
            ["reader.file_is_open", "server.int_0"]]})",
         true},
        // Neighbouring ports a few pixels apart: some tags give way, none covers another.
        {"crowded ports",
         R"({"modules": [{"name": "server", "class": "XServer2"}, {"name": "a", "class": "print"},
            {"name": "b", "class": "print"}, {"name": "c", "class": "print"}],
           "links": [["server.int_0", "a.int"], ["server.real_0", "b.real"], ["server.string_0", "c.string"],
            ["server.int_1", "a.int"]]})",
         false},
        // Modules that the file placed close together, the reader's name where the wire goes.
        {"placed close",
         R"({"modules": [{"name": "reader", "class": "JLineTapObj", "content": {"x": 0, "y": 0}},
            {"name": "show", "class": "print", "content": {"x": 150, "y": 100}}],
           "links": [["reader.file_is_open", "show.int"], ["reader.text", "show.string"]]})",
         true},
    };
    const testing_support::TempFolder folder("picture-layout");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostedPatch hosted;
        const std::string file = folder.write("patch.json", c.patch);
        loadPatchFile(file, hosted);
        const PictureLayout layout = layOutPicture(hosted.patch);
        ASSERT_EQ(layout.wires.size(), hosted.patch.links().size());
        checkTags(layout);
        checkNamesAndWires(layout);
        if (c.everyTag) {
            EXPECT_EQ(layout.tags.size(), linkedPorts(hosted.patch));
        }
        // Everything inside the picture.
        for (const PictureWire& wire : layout.wires) {
            for (const Point& p : wire.points) {
                EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= layout.frame.width && p.y <= layout.frame.height);
            }
        }
    }
}

}  // namespace
