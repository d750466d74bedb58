// Temporary fixture files for the line reader's tests.
#include "TempFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "linereader-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in pattern itself, so pattern names the folder
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    }
    root = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // With an error code the removal reports failure instead of throwing out of the destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::string file = (root / name).string();
    // Binary, so that line ends stay as given; a file of the same name is replaced. The stream
    // closes on return, before the caller opens the path.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << file;
    return file;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
