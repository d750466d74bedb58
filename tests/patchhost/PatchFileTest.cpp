// Patch files through the patchhost program: what a broken one gives (one clear line, a
// non-zero exit, nothing sent), and a save/load round trip that changes nothing.
#include <gtest/gtest.h>


#include <algorithm>

#include "PatchhostProcess.h"
#include "TempFolder.h"

namespace {

using testing_support::readBytes;

struct BrokenCase {
    const char* what;
    std::string patch;
    std::string error;  // a part of the one error line
};

std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A patch whose one start value for e.int is value.
std::string startValuePatch(const std::string& value) {
    return R"({"modules": [{"name": "e", "class": "PatchhostEcho"}], "start": [["e.int", )" + value + "]]}";
}

const BrokenCase kBroken[] = {
    {"bad JSON", R"({"modules": [)", "not valid JSON"},
    {"not an object", R"([1, 2])", "the patch must be a JSON object"},
    {"unknown top-level key", R"({"modules": [], "linkz": []})", "unknown key \"linkz\""},
    {"unknown class", R"({"modules": [{"name": "a", "class": "NoSuchClass"}]})", "NoSuchClass"},
    {"name used twice", R"({"modules": [{"name": "a", "class": "print"}, {"name": "a", "class": "print"}]})",
     "module \"a\": the name is used twice"},
    {"name with a dot", R"({"modules": [{"name": "a.b", "class": "print"}]})",
     "must be a text without dots or blanks"},
    {"content of another kind",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "content": {"count": 1.5}}]})",
     "module \"e\": content \"count\" must be a 32-bit integer or a text"},
    {"property out of bounds",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "properties": {"count": 11}}]})",
     "module \"e\": property \"count\" takes 0 to 10, not 11"},
    {"unknown module in a link",
     R"({"modules": [{"name": "show", "class": "print"}], "links": [["ghost.int", "show.int"]]})",
     "no module \"ghost\""},
    {"unknown output tag",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
         "links": [["e.nothing", "show.int"]]})",
     "module \"e\" has no output \"nothing\""},
    {"unknown input tag",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
         "links": [["e.int", "show.integer"]]})",
     "module \"show\" has no input \"integer\""},
    {"unequal types",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
         "links": [["e.int", "show.string"]]})",
     "the output carries integer values, the input takes string"},
    {"bad start value",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
         "links": [["e.int", "show.int"]],
         "start": [["e.int", 1], ["e.int", "seven"]]})",
     "start value for \"e.int\": \"seven\" is not a 32-bit integer"},
    {"start value out of range",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}], "start": [["e.int", 4294967296]]})",
     "4294967296 is not a 32-bit integer"},
    {"start value for an output",
     R"({"modules": [{"name": "show", "class": "print"}], "start": [["show.out", 1]]})",
     "module \"show\" has no input \"out\""},
    // Depth and length: refused before anything recursive runs, quoted in part.
    {"nested 101 deep", R"({"modules": [)" + repeat("[", 99) + repeat("]", 99) + "]}",
     ": values are nested deeper than 100 levels"},
    {"nested 100 deep", R"({"modules": [)" + repeat("[", 98) + repeat("]", 98) + "]}",
     ": module 1 is not an object"},
    {"deep value", startValuePatch(repeat("[", 95) + repeat("]", 95)),
     "start value for \"e.int\": " + repeat("[", 80) + "... is not a 32-bit integer"},
    {"long text", startValuePatch("\"" + repeat("y", 100000) + "\""),
     "start value for \"e.int\": \"" + repeat("y", 79) + "... is not a 32-bit integer"},
    {"long key",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "content": {")" + repeat("k", 100000) +
         R"(": []}}]})",
     "module \"e\": content \"" + repeat("k", 80) + "...\" must be a 32-bit integer or a text, not []"},
    {"control characters in a key",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "content": {"a\u0000\u001b[31m\tb": []}}]})",
     "module \"e\": content \"a\\x00\\x1b[31m\tb\" must be a 32-bit integer or a text, not []"},
    {"a line feed in a class name", R"({"modules": [{"name": "show", "class": "pri\nnt"}]})",
     "cannot create module \"show\": unknown class pri\\x0ant"},
    {"long module name and class",
     R"({"modules": [{"name": ")" + repeat("n", 100000) + R"(", "class": ")" + repeat("C", 100000) +
         R"("}]})",
     ": module \"" + repeat("n", 80) + "...\": cannot create module \"" + repeat("n", 80) +
         "...\": unknown class " + repeat("C", 80) + "..."},
    {"long number in bad JSON", R"({"modules": 1)" + repeat("2", 100000) + "}",
     "number overflow parsing '..." + repeat("2", 80) + "'"},
    {"long text with a control character in bad JSON",
     R"({"modules": ")" + repeat("\xC3\xA9", 50000) + "a\x01\"}",
     "; last read: '..." + repeat("\xC3\xA9", 35) + "a<U+0001>'"},  // never half a character
};

TEST(PatchFileTest, BrokenPatchEndsPatchhostWithOneClearLine) {
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.what);
        const std::string path = writeScratchFile("broken.json", c.patch);
        PatchhostProcess host({"--plugins", echoPluginFolder(), path});
        std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(exitedNormally(*status) && exitStatusOf(*status) != 0);
        std::optional<std::string> line = host.errLine();
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->rfind("patchhost: " + path + ": ", 0), 0u) << *line;
        EXPECT_NE(line->find(c.error), std::string::npos) << *line;
        EXPECT_LE(line->size(), path.size() + 400) << "a value is quoted in part";
        EXPECT_EQ(host.errLine(std::chrono::milliseconds(0)), std::nullopt);
        // No start value was sent, not even those before the bad one.
        EXPECT_EQ(host.outLine(std::chrono::milliseconds(0)), std::nullopt);
    }
}

TEST(PatchFileTest, MissingFileAndMissingPluginFolderAreRefused) {
    PatchhostProcess missing({"--plugins", echoPluginFolder(), "/nonexistent/patch.json"});
    ASSERT_TRUE(missing.waitForExit().has_value());
    EXPECT_NE(missing.errLine().value_or("").find("/nonexistent/patch.json: cannot be read"),
              std::string::npos);

    PatchhostProcess noFolder({"--plugins", "/nonexistent-plugins", "/nonexistent/patch.json"});
    std::optional<int> status = noFolder.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(exitStatusOf(*status), 0);
    EXPECT_NE(noFolder.errLine().value_or("").find("no plug-in folder /nonexistent-plugins"),
              std::string::npos);
}

// Content with a place and without, a text entry, properties, links and start values of each
// kind, and a server module (not started) whose settings come from content and properties.
const char* const kRichPatch = R"({
  "modules": [{"name": "echo", "class": "PatchhostEcho",
               "content": {"x": 40, "y": 25, "count": 3, "label": "two words"},
               "properties": {"mode": "on", "count": 4}},
              {"name": "server", "class": "XServer2",
               "content": {"port": 8080, "numberOutputValues": 0, "htmlRefreshInterval": 30001},
               "properties": {"synchOutputsWithInputs": 1, "debug": "on"}},
              {"name": "show", "class": "print"}],
  "links": [["echo.int", "show.int"], ["echo.string", "show.string"],
            ["echo.real", "server.real_7"], ["server.string_3", "show.string"]],
  "start": [["echo.int", 7], ["echo.real", 0.1], ["echo.string", "hi there"],
            ["server.templateText", "<p>$i0</p>"]]
})";

// The test plug-in and the build's own.
std::vector<std::string> withPlugins(const std::string& patch) {
    return {"--plugins", echoPluginFolder(), "--plugins", PM_PLUGIN_DIR, patch};
}

std::string saveFrom(const std::string& patch, const std::string& savedName) {
    PatchhostProcess host(withPlugins(patch));
    const std::string saved = writeScratchFile(savedName, "");
    host.write("save " + saved + "\n");
    EXPECT_EQ(host.outLinesUntil("saved " + saved).empty(), false);
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
    return saved;
}

TEST(PatchFileTest, SavedPatchLoadsToTheSamePatchAndSavesAgainByteForByte) {
    const std::string first = saveFrom(writeScratchFile("rich.json", kRichPatch), "first.json");
    const std::string text = readBytes(first);
    // Content exactly as the modules wrote it (properties applied), every link, every start value.
    EXPECT_NE(text.find("\"x\": 40"), std::string::npos) << text;
    EXPECT_NE(text.find("\"count\": 4"), std::string::npos) << text;
    EXPECT_NE(text.find("\"mode\": 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"label\": \"two words\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"echo.string\",\n      \"show.string\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hi there\""), std::string::npos) << text;
    EXPECT_NE(text.find("0.1"), std::string::npos) << text;
    EXPECT_EQ(text.find("properties"), std::string::npos) << text;
    // The server's settings as its reader clamped them and the properties set them.
    EXPECT_NE(text.find(R"("port": 8080,
        "numberOutputValues": 1,
        "htmlRefreshInterval": 0,
        "debug": 1,
        "synchOutputsWithInputs": 1,
        "disableBrowserCaching": 0)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"server.string_3\",\n      \"show.string\""), std::string::npos) << text;

    const std::string second = saveFrom(first, "second.json");
    EXPECT_EQ(readBytes(second), text);
}

TEST(PatchFileTest, SaveWritesEditedSettingsAndAFailedSaveKeepsThePatchRunning) {
    const std::string patch = writeScratchFile("rich.json", kRichPatch);
    PatchhostProcess host(withPlugins(patch));
    EXPECT_EQ(host.outLine(), "show int 7");
    EXPECT_EQ(host.outLine(), "show string hi there");
    host.write("save /nonexistent-folder/x.json\n");
    // The server's debug lines share standard error; the error line is the one that says so.
    std::string error;
    while (auto line = host.errLine()) {
        if (line->rfind("error: ", 0) == 0) {
            error = *line;
            break;
        }
    }
    EXPECT_NE(error.find("save: /nonexistent-folder/x.json: cannot be written"), std::string::npos) << error;
    const std::string saved = writeScratchFile("edited.json", "");
    host.write("set echo.count 9\nsend echo.int 8\nsave " + saved + "\n");
    EXPECT_EQ(host.outLine(), "set echo.count 9");
    EXPECT_EQ(host.outLine(), "show int 8");
    EXPECT_EQ(host.outLine(), "saved " + saved);
    const std::string text = readBytes(saved);
    EXPECT_NE(text.find("\"count\": 9"), std::string::npos) << text;
    // Start values are those it was loaded with, not the values sent since.
    EXPECT_NE(text.find("\"echo.int\",\n      7"), std::string::npos) << text;
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

// Entries that a module's content leaves out take its class's defaults, as a module listed
// without content has them all; the entries given, a 0 included, are read as they stand.
TEST(PatchFileTest, ContentLeftOutTakesTheClassDefaults) {
    const std::string patch = writeScratchFile("defaults.json", R"({
  "modules": [{"name": "fresh", "class": "XServer2"},
              {"name": "empty", "class": "XServer2", "content": {}},
              {"name": "partial", "class": "XServer2", "content": {"port": 8091}},
              {"name": "given", "class": "XServer2",
               "content": {"port": 8092, "synchOutputsWithInputs": 0, "debug": 1}},
              {"name": "echo", "class": "PatchhostEcho", "content": {"count": 2}}]
})");
    const struct {
        const char* module;
        std::vector<std::string> expected;  // lines of its props
    } cases[] = {
        {"fresh",
         {"port integer 80 80..10000", "synchOutputsWithInputs choice 1 0=off 1=on",
          "debug choice 0 0=off 1=on"}},
        {"empty", {"port integer 80 80..10000", "synchOutputsWithInputs choice 1 0=off 1=on"}},
        {"partial",
         {"port integer 8091 80..10000", "synchOutputsWithInputs choice 1 0=off 1=on",
          "numberOutputValues integer 1 1..100"}},
        {"given",
         {"port integer 8092 80..10000", "synchOutputsWithInputs choice 0 0=off 1=on",
          "debug choice 1 0=off 1=on"}},
        {"echo", {"count integer 2 0..10", "mode choice 0 0=off 1=on", "label string \"\""}},
    };
    PatchhostProcess host(withPlugins(patch));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        host.write(std::string("props ") + c.module + "\nget fresh.int_0\n");
        const std::vector<std::string> lines = host.outLinesUntil("0");
        for (const std::string& line : c.expected) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
    }
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
