// A temporary folder for a test's fixture files, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes bytes, exactly as given, to a new file in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::filesystem::path path() const { return root; }

private:
    std::filesystem::path root;
};

// The whole content of a file, byte for byte.
std::string readBytes(const std::string& path);
