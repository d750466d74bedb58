// Loads module plug-ins (shared libraries whose static initializer registers a class) and
// unloads them again, destroying their prototypes first. A plug-in's version and the SDK version
// it was built against come from the info it exports (JModuleInfo.h).
#pragma once

#include <string>
#include <vector>

class JPluginLoader {
public:
    JPluginLoader() = default;
    JPluginLoader(const JPluginLoader&) = delete;
    JPluginLoader& operator=(const JPluginLoader&) = delete;
    // Unloads every library, last loaded first. Every instance of their classes must be gone.
    ~JPluginLoader();

    // Loads one library. On failure returns false and sets error to a line naming the file and
    // the reason (for a class registered already, the class and who registered it); nothing
    // stays loaded. A library built against an SDK of another major version,
    // or of a later minor version than the host's, is refused so. On success the classes it
    // registered are in classes().
    bool load(const std::string& path, std::string& error);
    // Loads every "*.so" (Windows: "*.dll") file of folder in name order; the errors of those that fail are
    // appended to errors. Returns the number loaded.
    int loadFolder(const std::string& folder, std::vector<std::string>& errors);

    struct Library {
        std::string path;
        void* handle = nullptr;
        std::vector<std::string> classes;
        std::string version;  // the plug-in's own; empty when it exports no info
        int sdkMajor = -1;    // the SDK it was built against; -1 when it exports no info
        int sdkMinor = -1;
    };
    const std::vector<Library>& libraries() const { return loaded; }

private:
    std::string whoRegistered(const std::string& className) const;

    std::vector<Library> loaded;
};
