// A temporary folder for the files a test or benchmark makes, new for each TempFolder and
// removed with everything in it when the TempFolder goes.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempFolder {
public:
    // A new folder in the system's temporary folder whose name begins with prefix. Throws
    // std::runtime_error when none can be made.
    explicit TempFolder(const std::string& prefix = "patchmodules");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes, exactly as given, to the file name in the folder (name may pass through
    // folders, which are made); returns the file's path. Throws std::runtime_error when the
    // file cannot be written.
    std::string write(const std::string& name, const std::string& bytes) const;
    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readBytes(const std::string& path);

}  // namespace testing_support
