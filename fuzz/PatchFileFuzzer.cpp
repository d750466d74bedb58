// Fuzz target: arbitrary bytes as a patch file. The load either succeeds or is refused with
// one PatchFileError of one line that names the file; nothing else escapes. A patch that
// loads is saved, the saved file loads again, and saving that gives the same text: what was
// loaded is a patch the host can stand behind.
//
// The modules at hand are patchhost's print and the test plug-in's echo module (compiled in),
// which covers stored content, properties of each kind, a refused property and links of each
// type, loops included.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

#include "JComponent.h"
#include "MemoryFile.h"
#include "PatchFile.h"
#include "PrintModule.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "patch file fuzzer: %s\n", what);
        std::abort();
    }
}

// Loads file into patch; the refusal's message, or "" when it loaded.
std::string load(const MemoryFile& file, HostedPatch& patch) {
    try {
        loadPatchFile(file.path(), patch);
        return "";
    } catch (const PatchFileError& e) {
        std::string message = e.what();
        require(message.size() > file.path().size() + 2 && message.starts_with(file.path() + ": "),
                "a refusal that does not name the file");
        require(message.find('\n') == std::string::npos, "a refusal of more than one line");
        return message;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patch file fuzzer: %s\n", e.what());
        require(false, "an exception other than PatchFileError");
    } catch (...) {
        require(false, "an exception other than PatchFileError");
    }
    return "";
}

// A save replaces its file by renaming a new one over it, so it goes to a real folder.
class SavedFile {
public:
    explicit SavedFile(const char* name) {
#ifdef _WIN32
        // No mkdtemp: a random name, taken when it is made (a name that is there fails).
        std::random_device seed;
        std::filesystem::path folder;
        std::error_code error;
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("patch-file-fuzzer-" + std::to_string(seed()));
            if (std::filesystem::create_directory(candidate, error)) {
                folder = candidate;
            }
        }
        require(!folder.empty(), "no folder for the saved files");
        path = (folder / name).string();
#else
        char folder[] = "/tmp/patch-file-fuzzer-XXXXXX";
        require(mkdtemp(folder) != nullptr, "no folder for the saved files");
        path = std::string(folder) + "/" + name;
#endif
    }
    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string path;
};

std::string save(HostedPatch& patch, SavedFile& file) {
    try {
        savePatchFile(patch, file.path);
    } catch (const PatchFileError& e) {
        std::fprintf(stderr, "patch file fuzzer: %s\n", e.what());
        require(false, "a loaded patch cannot be saved");
    }
    return file.read();
}

// Loads the saved file as any patch file.
std::string load(const SavedFile& file, HostedPatch& patch) {
    try {
        loadPatchFile(file.path, patch);
        return "";
    } catch (const PatchFileError& e) {
        return e.what();
    }
}

struct Files {
    MemoryFile input;
    SavedFile saved{"saved.json"}, resaved{"resaved.json"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Files& files = *[] {
        JComponent::setDebugSink([](const JString&) {});
        registerBuiltinModules();
        return new Files;
    }();

    const std::string text(reinterpret_cast<const char*>(data), size);
    files.input.write(text);
    std::string savedText;
    {
        HostedPatch patch;
        if (!load(files.input, patch).empty()) {
            return 0;
        }
        savedText = save(patch, files.saved);
    }
    HostedPatch again;
    const std::string refusal = load(files.saved, again);
    if (!refusal.empty()) {
        std::fprintf(stderr, "patch file fuzzer: %s\n", refusal.c_str());
    }
    require(refusal.empty(), "a saved patch does not load");
    require(save(again, files.resaved) == savedText, "saving the reloaded patch gives another file");
    return 0;
}
