// Pictures of a patch: the PNG and SVG that "render" writes, checked against the geometry the
// modules give, and the text fitting of the cairo surface.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cairo.h>
#endif
#include <cstddef>
#include <cstdlib>

#ifndef _WIN32
#include "CairoSurface.h"
#endif
#include "PatchFile.h"
#include "PatchLayout.h"
#include "PatchPicture.h"
#include "PatchhostProcess.h"
#include "PrintModule.h"
#include "ShellCommand.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using testing_support::readBytes;

#ifndef _WIN32
// Cairo's and fontconfig's caches live as long as the process; release them at its end so the
// leak checker reports only real leaks.
class PictureCacheRelease : public ::testing::Environment {
public:
    void TearDown() override { releaseCairoCaches(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new PictureCacheRelease);
#endif

#ifndef _WIN32
// Owns one reference to a cairo surface, loaded from a PNG or handed over by the caller, and drops
// it in the destructor. Pass it by reference: a copy would release the same surface twice.
struct Image {
    cairo_surface_t* surface = nullptr;
    explicit Image(const std::string& png) : surface(cairo_image_surface_create_from_png(png.c_str())) {}
    explicit Image(cairo_surface_t* s) : surface(s) {}
    ~Image() { cairo_surface_destroy(surface); }
    // Cairo reports a failed load through the status of an error surface, not through a null
    // pointer, so this is the test for an unreadable PNG.
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Coordinates are not checked: x and y must lie within width() and height().
    JColor at(int x, int y) const {
        cairo_surface_flush(surface);
        // The stride counts bytes and may exceed four times the width, so the row is found with a
        // byte pointer before it is read as 32-bit pixels.
        const unsigned char* row = cairo_image_surface_get_data(surface) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        // Cairo keeps a pixel as one native-endian 32-bit value, red above green above blue:
        // 0x00FF0000 gives (255,0,0). The top byte is ignored.
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        return JColor(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                      static_cast<int>(pixel & 0xFF));
    }
};

::testing::AssertionResult sameColor(const JColor& actual, const JColor& expected) {
    // The result carries both colours, so that a failed EXPECT_TRUE prints them and not just
    // "false".
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.getRed() << "," << actual.getGreen() << ","
                                         << actual.getBlue() << ") instead of (" << expected.getRed() << ","
                                         << expected.getGreen() << "," << expected.getBlue() << ")";
}

#endif

std::string renderPatchText(int port) {
    return R"({"modules": [{"name": "server", "class": "XServer2",
                "content": {"x": 0, "y": 0, "port": )" +
           std::to_string(port) + R"(, "numberOutputValues": 2}},
               {"name": "show", "class": "print"}],
  "links": [["server.int_0", "show.int"], ["server.real_1", "show.real"]]})";
}

#ifndef _WIN32
TEST(RenderTest, PngShowsTheModulesWhereTheirGeometryPutsThem) {
    const std::string patch = writeScratchFile("render.json", renderPatchText(testing_support::freePort()));
    const std::string png = writeScratchFile("patch.png", "");
    {
        PatchhostProcess host({patch});
        host.write("render " + png + "\nquit\n");
        EXPECT_EQ(host.outLine(), "rendered " + png);
        EXPECT_EQ(host.waitForExit(), 0);
    }

    // The same patch in this process gives the geometry to compare with.
    testing_support::loadPlugins();
    // Both steps come before loading, since the patch names its modules by class and the loader
    // has to find them.
    registerBuiltinModules();
    HostedPatch hosted;
    loadPatchFile(patch, hosted);
    // The modules get their fitted sizes first, so that the frame and the server's box below are
    // measured from those.
    for (JModuleObj* module : hosted.patch.modules()) {
        fitModuleSize(*module);
    }
    const PictureFrame frame = pictureFrame(hosted.patch);
    JModuleObj* server = hosted.patch.find("server");
    // With the frame's offsets and a scale of 1.0, the box is in the picture's own pixels and can
    // index the image directly.
    const JRect box = server->getIExtent(frame.offsetX, frame.offsetY, 1.0);

    Image image(png);
    // Stops the test here on a failed load, because at() would have no pixel data to read.
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), frame.width);
    EXPECT_EQ(image.height(), frame.height);
    // 300 inputs on one side, each given room enough to be told apart: 3 pixels at least.
    EXPECT_GE(box.height, 300 * 3);
    EXPECT_GE(image.height(), box.height);

    // The status square of a server that has seen no client.
    const int d = JModuleObj::depth2;
    // One and a half times depth2 in from the corner, on both axes.
    EXPECT_TRUE(sameColor(image.at(box.x + d + d / 2, box.y + d + d / 2), JColor::red));
    EXPECT_TRUE(sameColor(image.at(box.x, box.y + box.height / 2), JColor::black));  // outline
    // Ports in their type's colour where inputArea and outputArea put them.
    auto middleOf = [&](const JFRect& area) {
        // Port areas are relative to the module's corner, so the box's position is added. The
        // middle is sampled to keep away from the port's edges.
        return image.at(box.x + static_cast<int>(area.x + area.width / 2),
                        box.y + static_cast<int>(area.y + area.height / 2));
    };
    // One input of each type, far apart in the list, so that an error in spacing that adds up from
    // port to port would show at the later ones.
    EXPECT_TRUE(sameColor(middleOf(server->inputArea(2)), typeColor(JIntegerData::id)));
    EXPECT_TRUE(sameColor(middleOf(server->inputArea(150)), typeColor(JRealData::id)));
    EXPECT_TRUE(sameColor(middleOf(server->inputArea(301)), typeColor(JStringData::id)));
    EXPECT_TRUE(sameColor(middleOf(server->outputArea(4)), typeColor(JRealData::id)));
}

#endif

TEST(RenderTest, SvgIsAWellFormedPictureOfTheFramesSize) {
    const std::string patch = writeScratchFile("render.json", renderPatchText(testing_support::freePort()));
    const std::string svg = writeScratchFile("patch.svg", "");
    PatchhostProcess host({patch});
    host.write("render " + svg + "\nquit\n");
    EXPECT_EQ(host.outLine(), "rendered " + svg);
    EXPECT_EQ(host.waitForExit(), 0);

    // ElementTree puts the namespace in braces before the tag name, hence endswith('svg'). A parse
    // error also makes python exit with a nonzero status, and the count of more than 20 elements
    // rules out an empty drawing.
    const std::string check =
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "sys.exit(0 if r.tag.endswith('svg') and r.get('width', '').endswith('pt') and "
        "len(list(r.iter())) > 20 else 1)\" '" +
        testing_support::shellPath(svg) + "'";
    EXPECT_EQ(testing_support::runCommand(check, 30, true).status, 0) << readBytes(svg).substr(0, 400);
}

#ifdef _WIN32
TEST(RenderTest, PngIsRefusedWithTheReasonAndTheWayOut) {
    const std::string patch = writeScratchFile("render.json", renderPatchText(testing_support::freePort()));
    const std::string png = writeScratchFile("patch.png", "");
    PatchhostProcess host({patch});
    host.write("render " + png + "\nquit\n");
    // The refusal goes to the error stream and does not end the session: quit is still read and
    // the exit status stays 0.
    EXPECT_EQ(host.errLine(),
              "error: render: " + png +
                  ": this build writes no PNG pictures (it has no cairo); render to an .svg file");
    EXPECT_EQ(host.waitForExit(), 0);
}

TEST(RenderTest, PngShowsTheModulesWhereTheirGeometryPutsThem) { PM_LINUX_ONLY("PNG pictures need cairo"); }
TEST(RenderTest, TextIsShrunkThenElidedToFitItsBox) {
    PM_LINUX_ONLY("the text fitting of the cairo surface");
}
#else

// Expects an image painted white beforehand. Any other colour counts, including the grey of
// smoothed glyph edges.
bool anyInk(const Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!(image.at(x, y) == JColor::white)) {
                return true;
            }
        }
    }
    return false;
}

TEST(RenderTest, TextIsShrunkThenElidedToFitItsBox) {
    const std::string longName = "/a/rather/long/path/to/the/file/that/the/reader/reads.txt";
    // Each character takes two bytes, so a cut after an odd number of bytes would split one.
    const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6";
    struct Case {
        std::string text;
        JRect box;
        double size;  // expected font size (7 to 14), 0: anything within the bounds
        bool whole;   // the whole text is shown
    } cases[] = {
        {"XML Server", JRect(20, 20, 200, 40), 14.0, true},
        {"XML Server", JRect(20, 20, 200, 10), 8.0, true},  // a low box sets smaller text
        {"port: 8080", JRect(20, 20, 52, 14), 0, true},     // shrunk, still whole
        {longName, JRect(20, 20, 80, 14), 7.0, false},
        {umlauts, JRect(20, 20, 24, 14), 7.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.box.width) + "x" + std::to_string(c.box.height));
        // Larger than every box below, which reach at most 220 across and 60 down.
        Image image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 260, 80));
        cairo_t* cr = cairo_create(image.surface);
        CairoSurface::FittedText fitted = CairoSurface::fitText(cr, c.text, c.box);
        EXPECT_LE(fitted.width, c.box.width);
        EXPECT_LE(fitted.size, 14.0);
        if (c.size > 0) {
            EXPECT_DOUBLE_EQ(fitted.size, c.size);
        }
        if (c.whole) {
            EXPECT_EQ(fitted.shown, c.text);
        } else {
            // A prefix cut on a character boundary, then the ellipsis.
            ASSERT_GE(fitted.shown.size(), 4u);
            // The ellipsis is three bytes in UTF-8. At least four bytes in all means that some of
            // the text is left before it.
            const std::string prefix = fitted.shown.substr(0, fitted.shown.size() - 3);
            EXPECT_EQ(fitted.shown.substr(prefix.size()), "\xE2\x80\xA6");
            EXPECT_EQ(c.text.compare(0, prefix.size(), prefix), 0);
            // A UTF-8 continuation byte has 10 as its top bits. After two bytes of the umlauts the
            // next is 0xC3, which masks to 0xC0 and passes; after one it is 0xA4, which masks to
            // 0x80 and fails.
            EXPECT_NE(static_cast<unsigned char>(c.text[prefix.size()]) & 0xC0, 0x80);
        }

        // A new RGB24 surface starts out black, where black text would not show and anyInk would
        // find ink everywhere.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        JGraphics g(std::make_shared<CairoSurface>(cr));
        g.setJColor(JColor::black);
        g.drawText(c.text, c.box);
        // The context held its own reference to the surface, so image can still read the pixels
        // after this.
        cairo_destroy(cr);
        EXPECT_TRUE(anyInk(image));
    }
}

#endif

}  // namespace
