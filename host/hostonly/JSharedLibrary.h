// A shared library that patchhost opens for a part of its own that only some runs need, the
// first time one does: open once, the symbols it exports looked up by name, and kept loaded
// for the life of the process (what it made may outlive any one use).
#pragma once

#include <string>

class JSharedLibrary {
public:
    JSharedLibrary() = default;
    JSharedLibrary(const JSharedLibrary&) = delete;
    JSharedLibrary& operator=(const JSharedLibrary&) = delete;

    // Loads path (UTF-8) unless this object holds a library already. On failure returns false
    // and sets error to a line naming the file and the system's reason; nothing stays loaded.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return library != nullptr; }
    // The address of what the library exports under name, or null.
    const void* symbol(const char* name) const;

private:
    void* library = nullptr;
};
