// Temporary folders for test files.
#include "TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testing_support {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
#ifdef _WIN32
    // No mkdtemp: a random name, taken when create_directory makes it (it fails on one there).
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
        // The six X's are cut off and a number below 1000000000 takes their place, so
        // "patchmodules-XXXXXX" may become "patchmodules-52718".
        std::string name = pattern.substr(0, pattern.size() - 6) + std::to_string(names() % 1000000000);
        std::error_code error;
        // False both for a name already taken and for a real error; either way root stays empty
        // and the loop tries another name, up to 100 times.
        if (std::filesystem::create_directory(name, error)) {
            root = name;
        }
    }
    if (root.empty()) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
#else
    // mkdtemp makes the folder and writes its name over the X's in pattern itself, which is why
    // pattern is the path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    root = pattern;
#endif
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw for a file that cannot be removed, which
    // matters in a destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = root / name;
    std::error_code ignored;
    // An error here needs no check of its own: without the folder the file cannot be opened, and
    // the stream test below throws.
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Binary mode keeps Windows from turning "\n" into "\r\n".
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
