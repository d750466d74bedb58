// The default plug-in folder, found from where the program itself lies.
#include "PluginFolders.h"

#include <filesystem>
#include <system_error>

#include "PlatformProcess.h"

std::string defaultPluginFolder() {
    namespace fs = std::filesystem;
    const std::string self = platform::executablePath();
    // Without the program's own path the answer is relative, so it depends on the current working
    // directory.
    if (self.empty()) {
        return "plugins";
    }
    std::error_code error;
    const fs::path bin = fs::path(self).parent_path();
    // lexically_normal folds ".." in the text alone, without looking at the disk: /opt/x/bin
    // joined with ../lib/plugins becomes /opt/x/lib/plugins.
    const fs::path installed = (bin / PATCHHOST_INSTALLED_PLUGIN_DIR).lexically_normal();
    const fs::path built = (bin.parent_path() / "plugins").lexically_normal();
    // The build's folder wins only when the installed one is missing. With the error_code overload
    // a failed check counts as "not a directory" instead of throwing.
    if (!fs::is_directory(installed, error) && fs::is_directory(built, error)) {
        return built.string();
    }
    return installed.string();
}

void useDefaultPluginFolderIfNone(std::vector<std::string>& folders, std::FILE* errors) {
    if (!folders.empty()) {
        return;
    }
    const std::string folder = defaultPluginFolder();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        folders.push_back(folder);
    } else {
        std::fprintf(errors, "patchhost: no plug-in folder %s; only built-in modules\n", folder.c_str());
    }
}

std::string defaultFolderLeftOut(const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string folder = defaultPluginFolder();
    if (folders.empty() || !fs::is_directory(folder, error)) {
        return "";
    }
    for (const std::string& given : folders) {
        // Compares what the paths lead to on disk, not their spelling, so a relative path or a
        // symbolic link to the default folder also counts as given.
        if (fs::equivalent(given, folder, error)) {
            return "";
        }
    }
    return folder;
}
