// Patch files through the patchhost program: what a broken one gives (one clear line, a
// non-zero exit, nothing sent), and a save/load round trip that changes nothing.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>

#include <algorithm>

#include "PatchhostProcess.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

using testing_support::readBytes;

// The test plug-in and the build's own.
std::vector<std::string> withPlugins(const std::string& patch) {
    // The patch path goes last, after the options. Patches with an XServer2 module are run with
    // both folders; a test that needs just print and PatchhostEcho names the echo folder alone.
    return {"--plugins", echoPluginFolder(), "--plugins", PM_PLUGIN_DIR, patch};
}

// The rows fill these members by position, so their order matters. The error text is looked for
// anywhere in the line, while the path in front of it is checked apart, since it is known only
// once the scratch file is written.
struct BrokenCase {
    const char* what;
    std::string patch;
    std::string error;  // a part of the one error line
};

// Unlike the std::string constructor that repeats one char, this repeats a piece of several bytes:
// 50000 times the two bytes C3 A9 give 100000 bytes that are still whole characters. Zero times
// gives an empty text.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A patch whose one start value for e.int is value.
std::string startValuePatch(const std::string& value) {
    // The value is put in as raw JSON, so a text must bring its own quotes. It stands inside three
    // levels (the patch object, the start array and the pair), so 95 nested arrays reach depth 98:
    // under the limit of 100, and the answer comes from the check of the start value.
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
     "module \"e\": content \"count\" must be a 32-bit integer, not 1.5"},
    {"content as a text where the class writes an integer",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "content": {"count": "3"}}]})",
     "module \"e\": content \"count\" must be a 32-bit integer, not \"3\""},
    {"content as an integer where the class writes a text",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "content": {"label": 3}}]})",
     "module \"e\": content \"label\" must be a text, not 3"},
    {"a class of another case, named with those loaded",
     R"({"modules": [{"name": "e", "class": "patchhostecho"}]})",
     ": module \"e\": unknown class \"patchhostecho\"; did you mean \"PatchhostEcho\"? (classes loaded: "
     "print, "
     "PatchhostEcho)"},
    // --plugins gave the test plug-in's folder only: the build's plug-ins are not loaded.
    {"a class of a folder --plugins left out", R"({"modules": [{"name": "server", "class": "XServer2"}]})",
     "unknown class \"XServer2\" (classes loaded: print, PatchhostEcho); --plugins replaces the default "
     "plug-in folder "},
    {"a port tag of another case",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
         "links": [["e.int", "show.Int"]]})",
     "module \"show\" has no input \"Int\"; did you mean \"int\"?"},
    {"a property one letter off",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "properties": {"mdoe": 1}}]})",
     "module \"e\": no property \"mdoe\"; did you mean \"mode\"?"},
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
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "properties": {")" + repeat("k", 100000) +
         R"(": 1}}]})",
     "module \"e\": no property \"" + repeat("k", 80) + "...\""},
    {"control characters in a key",
     R"({"modules": [{"name": "e", "class": "PatchhostEcho", "properties": {"a\u0000\u001b[31m\tb": 1}}]})",
     "module \"e\": no property \"a\\x00\\x1b[31m\tb\""},
    {"a line feed in a class name", R"({"modules": [{"name": "show", "class": "pri\nnt"}]})",
     ": module \"show\": unknown class \"pri\\x0ant\""},
    {"long module name and class",
     R"({"modules": [{"name": ")" + repeat("n", 100000) + R"(", "class": ")" + repeat("C", 100000) +
         R"("}]})",
     ": module \"" + repeat("n", 80) + "...\": unknown class \"" + repeat("C", 80) +
         "...\" (classes loaded: "},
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
        // (An unknown class's line names the plug-in folder left out, twice.)
        EXPECT_LE(line->size(), path.size() + 2 * std::string(PM_PLUGIN_DIR).size() + 400)
            << "a value is quoted in part";
        EXPECT_EQ(host.errLine(std::chrono::milliseconds(0)), std::nullopt);
        // No start value was sent, not even those before the bad one.
        EXPECT_EQ(host.outLine(std::chrono::milliseconds(0)), std::nullopt);
    }
}

// A stored port that is no TCP port would be served on its low 16 bits, another port than the
// file names; one that the property dialog does not offer is a port all the same. A property
// is kept to the dialog's range, and the refusal says how content stores such a port.
TEST(PatchFileTest, AStoredPortIsAPortOrTheLoadIsRefused) {
    const auto serverWith = [](const std::string& entries) {
        return R"({"modules": [{"name": "server", "class": "XServer2", )" + entries + "}]}";
    };
    struct Case {
        const char* what;
        std::string patch;
        const char* error;  // the end of the one error line; null when the patch loads
    } cases[] = {
        {"above the TCP ports", serverWith(R"("content": {"port": 70000})"),
         R"(: module "server": its content was refused: "port" must lie in 0 to 65535, not 70000)"},
        {"below", serverWith(R"("content": {"port": -1})"),
         R"(: module "server": its content was refused: "port" must lie in 0 to 65535, not -1)"},
        {"beyond the dialog's range, as a property", serverWith(R"("properties": {"port": 20000})"),
         R"(: module "server": property "port" takes 80 to 10000, not 20000; a patch file's content )"
         R"(stores it as it is: "content": {"port": 20000})"},
        {"the highest", serverWith(R"("content": {"port": 65535})"), nullptr},
        {"beyond the dialog's range, as content", serverWith(R"("content": {"port": 20000})"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeScratchFile("port.json", c.patch);
        PatchhostProcess host({"--plugins", PM_PLUGIN_DIR, path});
        if (!c.error) {
            host.write("quit\n");
            EXPECT_EQ(host.waitForExit(), 0);
            EXPECT_EQ(host.errLine(std::chrono::milliseconds(0)), std::nullopt);
            continue;
        }
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(exitedNormally(*status));
        EXPECT_EQ(exitStatusOf(*status), 1);
        EXPECT_EQ(host.errLine(), "patchhost: " + path + c.error);
        EXPECT_EQ(host.errLine(std::chrono::milliseconds(0)), std::nullopt);
    }
}

TEST(PatchFileTest, MissingFileAndMissingPluginFolderAreRefused) {
    PatchhostProcess missing({"--plugins", echoPluginFolder(), "/nonexistent/patch.json"});
    ASSERT_TRUE(missing.waitForExit().has_value());
    // If no line came, value_or turns it into an empty text, in which nothing is found, so the
    // check fails with a message and does not throw on an empty optional.
    EXPECT_NE(missing.errLine().value_or("").find("/nonexistent/patch.json: cannot be read"),
              std::string::npos);

    // Both the folder and the patch file are missing here, and the line must be about the folder.
    // This fixes the order: plug-in folders are checked before the patch is read.
    PatchhostProcess noFolder({"--plugins", "/nonexistent-plugins", "/nonexistent/patch.json"});
    std::optional<int> status = noFolder.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(exitStatusOf(*status), 0);
    EXPECT_NE(noFolder.errLine().value_or("").find("no plug-in folder /nonexistent-plugins"),
              std::string::npos);
}

// A content entry that the class does not write would be dropped without a word: it is ignored
// with a warning that names the module and the entry meant, and the patch runs.
TEST(PatchFileTest, ContentEntriesTheClassDoesNotWriteAreIgnoredWithAWarning) {
    // The three stray names cover three cases: prot is port with two letters swapped, Label
    // differs from label by case alone, and zzz is near to no entry, so its warning carries no
    // suggestion. The valid count beside them must still be read.
    const std::string patch = writeScratchFile("patch.json", R"({"modules": [
        {"name": "server", "class": "XServer2", "content": {"prot": 8095}},
        {"name": "echo", "class": "PatchhostEcho", "content": {"Label": "x", "count": 2, "zzz": 1}}]})");
    PatchhostProcess host(withPlugins(patch));
    const std::string prefix = "patchhost: warning: " + patch + ": module ";
    EXPECT_EQ(host.errLine(), prefix +
                                  "\"server\": content \"prot\" is no entry of its class, which is ignored; "
                                  "did you mean \"port\"?");
    EXPECT_EQ(host.errLine(), prefix +
                                  "\"echo\": content \"Label\" is no entry of its class, which is ignored; "
                                  "did you mean \"label\"?");
    EXPECT_EQ(host.errLine(),
              prefix + "\"echo\": content \"zzz\" is no entry of its class, which is ignored");
    host.write("props echo\nquit\n");
    // PatchhostEcho lists label after count and mode, so reading up to the label line also
    // collects the count line. The label being empty shows that the value given under Label was
    // dropped, not taken for label in spite of the warning.
    const std::vector<std::string> lines = host.outLinesUntil("label string \"\"");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "count integer 2 0..10"), lines.end());
    EXPECT_EQ(host.waitForExit(), 0);
}

// Only a regular file is read as a patch, and only up to its cap: anything else is refused at
// once with one line that names the path, the folder a relative one was looked for in, and the
// reason, and exit status 1.
TEST(PatchFileTest, PatchFilesAreReadFromRegularFilesOfAtMost256MiB) {
    PM_LINUX_ONLY(
        "FIFOs, /dev/zero and sparse files; Windows refuses devices and pipes as the line reader tests show");
#ifndef _WIN32
    const std::filesystem::path folder =
        std::filesystem::path(writeScratchFile("ok.json", "{}")).parent_path();
    const std::string fifo = (folder / "fifo.json").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A sparse file one byte over the cap: its size is what counts, so nothing is written.
    const std::string large = (folder / "large.json").string();
    std::filesystem::resize_file(writeScratchFile("large.json", "{"), (std::size_t{256} << 20) + 1);
    const struct {
        std::string path;
        std::string line;  // the whole error line
    } cases[] = {
        {"/dev/zero", "patchhost: /dev/zero: cannot be read: a character device, not a regular file"},
        {fifo, "patchhost: " + fifo + ": cannot be read: a FIFO, not a regular file"},
        {folder.string(),
         "patchhost: " + folder.string() + ": cannot be read: a directory, not a regular file"},
        {large, "patchhost: " + large +
                    ": cannot be read: it holds more than 268435456 bytes, the most a patch file may"},
        {"missing.json", "patchhost: missing.json: cannot be read (looked for in " + folder.string() +
                             "): No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PatchhostProcess host(
            {"--plugins", echoPluginFolder(), c.path},
            PatchhostProcess::Options{PatchhostProcess::Input::pipe, folder.string(), -1, {}, ""});
        const std::optional<int> status = host.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(exitedNormally(*status) && exitStatusOf(*status) == 1);
        EXPECT_EQ(host.errLine(), c.line);
        EXPECT_EQ(host.errLine(), std::nullopt);
    }
#endif
}

// On a full disk (here a file size limit) save and render fail with the path and the reason,
// and the file they were to replace stays byte for byte, with nothing left beside it.
TEST(PatchFileTest, SaveAndRenderOnAFullDiskKeepTheOldFileByteForByte) {
    PM_LINUX_ONLY("a full disk is made with RLIMIT_FSIZE");
#ifndef _WIN32
    const std::string patch =
        writeScratchFile("patch.json", R"({"modules": [{"name": "echo", "class": "PatchhostEcho",
        "content": {"label": ")" + repeat("l", 5000) +
                                           R"("}}, {"name": "show", "class": "print"}],
        "links": [["echo.int", "show.int"]]})");
    const std::filesystem::path folder = std::filesystem::path(patch).parent_path();
    const std::string saved = writeScratchFile("saved.json", "the old patch");
    const std::string picture = writeScratchFile("picture.png", "the old picture");
    PatchhostProcess host({"--plugins", echoPluginFolder(), patch},
                          PatchhostProcess::Options{PatchhostProcess::Input::pipe, "", 1024, {}, ""});
    host.write("save " + saved + "\nrender " + picture + "\nquit\n");
    EXPECT_EQ(host.errLine(), "error: save: " + saved + ": cannot be written: File too large");
    EXPECT_EQ(host.errLine(), "error: render: " + picture + ": cannot be written: File too large");
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(readBytes(saved), "the old patch");
    EXPECT_EQ(readBytes(picture), "the old picture");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"patch.json", "picture.png", "saved.json"}));
#endif
}

// A save ended by a kill leaves its temporary file beside its target; the next save of that
// target removes each one whose process is gone, and no other file.
TEST(PatchFileTest, ASaveRemovesTheTemporaryFilesOfKilledSavesOfItsTarget) {
    PM_LINUX_ONLY("process numbers of ended processes are taken from fork");
#ifndef _WIN32
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string patch =
        writeScratchFile("patch.json", R"({"modules": [{"name": "show", "class": "print"}]})");
    const std::filesystem::path folder = std::filesystem::path(patch).parent_path();
    const std::string killed = std::to_string(ended);
    const std::string running = std::to_string(::getpid());
    const std::vector<std::string> left = {
        ".saved.json.new-" + killed + "-0",   // a killed save of the target: removed
        ".saved.json.new-" + killed + "-7",   // ... its eighth attempt at a name: removed
        ".saved.json.new-" + running + "-0",  // a save that still runs: stays
        ".other.json.new-" + killed + "-0",   // another target's: stays
        ".saved.json.new-" + killed,          // no such name: stays
        ".saved.json.new-x" + killed + "-0",  // nor this
        "saved.json.new-" + killed + "-0",    // nor this
    };
    for (const std::string& name : left) {
        writeScratchFile(name, std::string(1000, 't'));
    }
    PatchhostProcess host({"--plugins", echoPluginFolder(), patch});
    const std::string saved = (folder / "saved.json").string();
    host.write("save " + saved + "\nquit\n");
    EXPECT_EQ(host.outLine(), "saved " + saved);
    EXPECT_EQ(host.waitForExit(), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::vector<std::string> expected(left.begin() + 2, left.end());
    expected.push_back("patch.json");
    expected.push_back("saved.json");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
#endif
}

// A save that succeeds replaces the file a link leads to, keeps the link, and keeps the file's
// permissions.
TEST(PatchFileTest, SaveReplacesTheFileALinkLeadsToAndKeepsItsPermissions) {
    PM_LINUX_ONLY("symbolic links and POSIX permissions");
#ifndef _WIN32
    const std::string patch =
        writeScratchFile("patch.json", R"({"modules": [{"name": "show", "class": "print"}]})");
    const std::string target = writeScratchFile("target.json", "old");
    // These permissions are 0640. A file newly created under the common umask of 022 would get
    // 0644, so a save that puts a new file in place without copying the old permissions shows up
    // below.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    const std::string link = (std::filesystem::path(target).parent_path() / "link.json").string();
    // The link holds a relative name, which counts from the link's own folder and not from the
    // folder the program runs in. A save that follows the link must resolve it that way to find
    // the target.
    std::filesystem::create_symlink("target.json", link);
    PatchhostProcess host({"--plugins", echoPluginFolder(), patch});
    host.write("save " + link + "\nquit\n");
    EXPECT_EQ(host.outLine(), "saved " + link);
    EXPECT_EQ(host.waitForExit(), 0);
    // Renaming a new file onto the link's own path would leave a regular file there and the target
    // with its old text. This check and the next tell that apart from a save that went through the
    // link.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readBytes(target).find("\"class\": \"print\""), std::string::npos);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
#endif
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

// Loads the patch, saves it under savedName and returns the path. The empty file is written first
// to get a path in the scratch folder. Lines printed by the start values may come before the saved
// line, so they are read past. The checks are EXPECT ones because a fatal ASSERT returns without a
// value, which a function returning a string cannot do.
std::string saveFrom(const std::string& patch, const std::string& savedName) {
    PatchhostProcess host(withPlugins(patch));
    std::string saved = writeScratchFile(savedName, "");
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
    // The patch gives count twice, 3 in its content and 4 in its properties, so the 4 shows that
    // properties are applied after content. Likewise mode is given as the text on and is saved as
    // its integer 1.
    EXPECT_NE(text.find("\"count\": 4"), std::string::npos) << text;
    EXPECT_NE(text.find("\"mode\": 1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"label\": \"two words\""), std::string::npos) << text;
    // The search text holds the line feed and six blanks between the two ends of a link, so this
    // and the similar checks depend on the indentation of the saved JSON as well as on its values.
    EXPECT_NE(text.find("\"echo.string\",\n      \"show.string\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"hi there\""), std::string::npos) << text;
    EXPECT_NE(text.find("0.1"), std::string::npos) << text;
    // Properties are saved as part of the content they changed. Writing them a second time under
    // their own key would let them override later edits of that content.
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
    // The link from string_3 is kept although the server's numberOutputValues has been clamped to
    // 1, so links are saved as the patch names them, whatever that setting is.
    EXPECT_NE(text.find("\"server.string_3\",\n      \"show.string\""), std::string::npos) << text;

    // The comparison is between the first and the second save, not with the patch written by hand,
    // whose layout, properties and out-of-range settings are changed by the first save. From then
    // on nothing may change.
    const std::string second = saveFrom(first, "second.json");
    EXPECT_EQ(readBytes(second), text);
}

TEST(PatchFileTest, SaveWritesEditedSettingsAndAFailedSaveKeepsThePatchRunning) {
    const std::string patch = writeScratchFile("rich.json", kRichPatch);
    PatchhostProcess host(withPlugins(patch));
    // Reading these two lines first makes sure that the start values have gone through before the
    // commands below. The real start value between them goes to the server, not to the print
    // module, so it gives no line here.
    EXPECT_EQ(host.outLine(), "show int 7");
    EXPECT_EQ(host.outLine(), "show string hi there");
    host.write("save /nonexistent-folder/x.json\n");
    // The server's debug lines share standard error; the error line is the one that says so.
    std::string error;
    // If the stream gives no error line, the loop ends with the text still empty, and the check
    // after it fails and does not pass by accident.
    while (auto line = host.errLine()) {
        if (line->rfind("error: ", 0) == 0) {
            error = *line;
            break;
        }
    }
    EXPECT_NE(error.find("save: /nonexistent-folder/x.json: cannot be written"), std::string::npos) << error;
    const std::string saved = writeScratchFile("edited.json", "");
    // The three commands go in one write and are answered in order. The file is read only after
    // the saved line has come; reading sooner could find it still empty.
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
    // None of these servers is started, so it does no harm that two of them have the same port 80.
    const std::string patch = writeScratchFile("defaults.json", R"({
  "modules": [{"name": "fresh", "class": "XServer2"},
              {"name": "empty", "class": "XServer2", "content": {}},
              {"name": "partial", "class": "XServer2", "content": {"port": 8091}},
              {"name": "given", "class": "XServer2",
               "content": {"port": 8092, "synchOutputsWithInputs": 0, "debug": 1}},
              {"name": "echo", "class": "PatchhostEcho", "content": {"count": 2}}]
})");
    // Each row lists a part of the module's props lines, not all of them. The row given sets
    // synchOutputsWithInputs to 0 where the default is 1, so an explicit 0 taken for a missing
    // entry would show. For echo the left-out mode becomes 0, the default that its readContent
    // passes.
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
        // The get is there to mark the end of the props output: the untouched port fresh.int_0
        // answers with a bare 0, which no props line can equal, as each begins with a name. It
        // asks fresh in every round because PatchhostEcho has no such port.
        host.write(std::string("props ") + c.module + "\nget fresh.int_0\n");
        const std::vector<std::string> lines = host.outLinesUntil("0");
        for (const std::string& line : c.expected) {
            // Counting to exactly 1 is stricter than finding the line: a property listed twice
            // fails too.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
    }
    host.write("quit\n");
    EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
