// Fuzz target: arbitrary console lines against a loaded patch. Each line gives its output, or
// one line "error: ..." and nothing else; after an error the patch is as it was before the
// line (its stored content, links and output values). No line adds or removes a
// module or a link. "quit" ends the lines.
//
// Input: the lines, split at line feeds (zero bytes included). "save" and "render" write to a scratch file in
// memory instead of the file named (the extension kept when it is .png or .svg), so the fuzzer writes no file
// of its choosing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Console.h"
#include "JComponent.h"
#include "JPersistence.h"
#include "MemoryFile.h"
#include "PatchFile.h"
#include "PictureFile.h"
#include "PortAccess.h"
#include "PortValue.h"
#include "PrintModule.h"

namespace {

const char* const kPatch = R"({
  "modules": [{"name": "echo", "class": "PatchhostEcho", "content": {"count": 3, "label": "a b"}},
              {"name": "loop", "class": "PatchhostEcho"},
              {"name": "show", "class": "print"}],
  "links": [["echo.int", "show.int"], ["echo.real", "show.real"], ["echo.string", "show.string"],
            ["echo.int", "loop.int"], ["loop.int", "loop.int"], ["loop.string", "echo.string"]],
  "start": [["echo.int", 5]]
})";

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "console fuzzer: %s\n", what);
        std::abort();
    }
}

// Everything about the patch a console line could change, as text: each module's stored
// content (which holds what its properties set), its output values, and the links. Not
// through a saved file: a text property set from the console need not be UTF-8, which a patch
// file cannot hold.
std::string snapshot(HostedPatch& hosted) {
    std::string text;
    for (JModuleObj* module : hosted.patch.modules()) {
        text += hosted.patch.nameOf(module) + " " + module->className() + "\n";
        JOutputStream written;
        static_cast<JObject*>(module)->writeContent(written);
        for (const JOutputStream::Entry& entry : written.entries()) {
            text += "  " + entry.key + "=";
            const JObject* value = entry.value.get();
            if (auto* integer = dynamic_cast<const JInteger*>(value)) {
                text += std::to_string(integer->value);
            } else if (auto* string = dynamic_cast<const JString*>(value)) {
                text += "\"" + string->str() + "\"";
            } else {
                text += value ? value->className() : "null";
            }
            text += "\n";
        }
        for (int n = 0; n < module->outputCount; ++n) {
            text += "  " + formatValue(fetchValue(*module, n)) + "\n";
        }
    }
    for (JLinkObj* link : hosted.patch.links()) {
        text += hosted.patch.nameOf(link->from()) + "." + std::to_string(link->output()) + " -> " +
                hosted.patch.nameOf(link->to()) + "." + std::to_string(link->input()) + "\n";
    }
    return text;
}

// The line with the file of a save or render replaced by a scratch file: saved is a file in
// memory, picture a name in a scratch folder (a picture's format is read off its name).
std::string withScratchFile(std::string line, const std::string& saved, const std::string& picture) {
    std::string bare = line;
    if (!bare.empty() && bare.back() == '\r') {
        bare.pop_back();
    }
    const std::size_t first = bare.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return line;
    }
    const std::size_t blank = bare.find(' ', first);
    if (blank == std::string::npos || blank + 1 == bare.size()) {
        return line;
    }
    const std::string command = bare.substr(first, blank - first);
    if (command != "save" && command != "render") {
        return line;
    }
    std::string extension = ".txt";
    if (bare.ends_with(".png") || bare.ends_with(".svg")) {
        extension = bare.substr(bare.size() - 4);
    }
    return bare.substr(0, blank + 1) + (command == "save" ? saved : picture + extension);
}

// A stream into a string, read after each line.
#ifdef _WIN32
// Windows has no memory stream: a temporary file, read from where the last take ended.
struct Capture {
    std::FILE* stream = std::tmpfile();
    long taken = 0;

    ~Capture() { std::fclose(stream); }
    std::string take() {
        std::fflush(stream);
        std::fseek(stream, taken, SEEK_SET);
        std::string text;
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) {
            text.append(block, n);
        }
        taken = std::ftell(stream);
        std::fseek(stream, 0, SEEK_END);
        return text;
    }
};
#else
struct Capture {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    std::size_t taken = 0;

    ~Capture() {
        std::fclose(stream);
        std::free(data);
    }
    std::string take() {
        std::fflush(stream);
        std::string text(data, size);
        text.erase(0, taken);
        taken = size;
        return text;
    }
};
#endif

struct Scratch {
    MemoryFile saved;
    std::string folder;
    Scratch() {
#ifdef _WIN32
        std::random_device seed;
        std::error_code error;
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("console-fuzz-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate, error)) {
                folder = candidate.string();
            }
        }
        require(!folder.empty(), "no scratch folder");
#else
        char name[] = "/tmp/console-fuzz-XXXXXX";
        require(mkdtemp(name) != nullptr, "mkdtemp");
        folder = name;
#endif
    }
};

Scratch* scratchInUse = nullptr;

// At the end: the scratch folder goes, and the picture caches, which live as long as the
// process, are released so the leak checker reports only real leaks.
void removeScratch() {
    std::filesystem::remove_all(scratchInUse->folder);
    releasePictureCaches();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch& scratch = *[] {
        JComponent::setDebugSink([](const JString&) {});
        registerBuiltinModules();
        scratchInUse = new Scratch;
        std::atexit(removeScratch);
        return scratchInUse;
    }();

    HostedPatch hosted;
    {
        MemoryFile file;
        file.write(kPatch);
        loadPatchFile(file.path(), hosted);
    }
    const std::size_t modules = hosted.patch.modules().size();
    const std::size_t links = hosted.patch.links().size();
    Capture out, err;
    Console console(hosted, out.stream, err.stream);

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string before = snapshot(hosted);
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string line =
            withScratchFile(input.substr(at, end - at), scratch.saved.path(), scratch.folder + "/picture");
        at = end + 1;

        const bool goOn = console.execute(line);
        const std::string printed = out.take();
        const std::string error = err.take();
        require(hosted.patch.modules().size() == modules && hosted.patch.links().size() == links,
                "a console line changed the modules or links");
        if (!error.empty()) {
            require(error.starts_with("error: ") && error.find('\n') == error.size() - 1,
                    "an error is not one line");
            require(printed.empty(), "output besides an error");
            require(snapshot(hosted) == before, "a refused line changed the patch");
        } else {
            before = snapshot(hosted);
        }
        if (!goOn) {
            require(printed.empty() && error.empty(), "quit wrote something");
            break;
        }
    }
    return 0;
}
