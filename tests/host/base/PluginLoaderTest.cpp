// Loading plug-ins: registration during dlopen, clear errors, unloading after the prototypes
// are gone, and the SDK versions a host runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "JModuleInfo.h"
#include "JPatch.h"
#include "JPluginLoader.h"
#include "JRegistry.h"
#include "TempFolder.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DebugCapture;
using testing_support::TempFolder;

TEST(PluginLoader, LoadsRegistersOnceAndUnloadsAfterThePrototype) {
    // Declared outside the inner block so it outlives the loader: the lines checked at the end are
    // written while the loader is being destroyed.
    DebugCapture debug;
    {
        JPluginLoader loader;
        std::string error;
        ASSERT_TRUE(loader.load(HOST_TEST_PLUGIN, error)) << error;
        // An ASSERT, because the next lines index the first library.
        ASSERT_EQ(loader.libraries().size(), 1u);
        EXPECT_EQ(loader.libraries()[0].classes, std::vector<std::string>{"HostTestPlugin"});
        EXPECT_EQ(loader.libraries()[0].version, "2.5.1");  // as its build gave it
        EXPECT_EQ(loader.libraries()[0].sdkMajor, PATCHHOST_VERSION_MAJOR);
        EXPECT_EQ(JRegistry::instance().count("HostTestPlugin"), 1);

        // A refused second load must leave the first one intact, so the class count stays at 1
        // instead of rising to 2 or dropping to 0.
        EXPECT_FALSE(loader.load(HOST_TEST_PLUGIN, error));  // the same file again
        EXPECT_NE(error.find("already loaded"), std::string::npos) << error;
        EXPECT_EQ(JRegistry::instance().count("HostTestPlugin"), 1);

        // Declared after the loader, so it is destroyed before it; module code lives in the
        // library and must not run once that is unloaded.
        JPatch patch;
        JModuleObj* module = patch.create("m", "HostTestPlugin");
        EXPECT_STREQ(module->className(), "HostTestPlugin");
        patch.removeModule(module);
        // Drops what was logged so far, such as the destruction of the local prototype in the
        // plug-in's registerClass(), so that only the unloading remains to be compared.
        debug.clear();
    }
    EXPECT_FALSE(JRegistry::instance().contains("HostTestPlugin"));
    // The whole list is compared because order matters: the prototype's destructor is code inside
    // the library, so it has to run before the library goes.
    EXPECT_EQ(debug.lines(),
              (std::vector<std::string>{"plugin: object destroyed", "plugin: library unloaded"}));
}

// The file name ending the loader looks for.
#ifdef _WIN32
const std::string kSuffix = ".dll";
#else
const std::string kSuffix = ".so";
#endif

TEST(PluginLoader, FailuresNameTheFileAndLeaveNothingLoaded) {
    TempFolder folder("host-loader");
    const std::string notALibrary = folder.write("broken" + kSuffix, "not a shared library");
    const std::string missing = (folder.path() / ("missing" + kSuffix)).string();
    // One file exists but holds plain text, the other does not exist; both must fail the same way,
    // with the full path in the error.
    for (const std::string& path : {notALibrary, missing}) {
        JPluginLoader loader;
        std::string error;
        EXPECT_FALSE(loader.load(path, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_TRUE(loader.libraries().empty());
    }
}

TEST(PluginLoader, FolderLoadsEveryGoodLibraryAndReportsTheRest) {
    TempFolder folder("host-loader");
    const std::string bad = folder.write("a_broken" + kSuffix, "junk");
    folder.write("notes.txt", "not a plug-in, not even tried");
    fs::copy_file(HOST_TEST_PLUGIN, folder.path() / ("libgood" + kSuffix));

    JPluginLoader loader;
    std::vector<std::string> errors;
    // One bad library does not stop the others from loading. The single error also shows that
    // notes.txt was skipped rather than tried and reported.
    EXPECT_EQ(loader.loadFolder(folder.path().string(), errors), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(bad), std::string::npos) << errors[0];

    errors.clear();
    // A folder that does not exist gives 0 loads and one error naming it, not an exception.
    EXPECT_EQ(JPluginLoader().loadFolder((folder.path() / "absent").string(), errors), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("absent"), std::string::npos) << errors[0];
}

// A second plug-in of a class that is registered already (a copy of the first, or another build
// of it) is not loaded, and the error names the class and both files.
TEST(PluginLoader, AClassRegisteredAlreadyNamesTheClashAndBothFiles) {
    DebugCapture debug;
    TempFolder folder("host-loader");
    const fs::path copy = folder.path() / ("libcopy" + kSuffix);
    fs::copy_file(HOST_TEST_PLUGIN, copy);
    JPluginLoader loader;
    std::string error;
    ASSERT_TRUE(loader.load(HOST_TEST_PLUGIN, error)) << error;
    EXPECT_FALSE(loader.load(copy.string(), error));
    EXPECT_EQ(error, "plug-in " + copy.string() + " not loaded: its class \"HostTestPlugin\" is registered " +
                         "already, by plug-in " + HOST_TEST_PLUGIN);
    EXPECT_EQ(loader.libraries().size(), 1u);
    EXPECT_EQ(JRegistry::instance().count("HostTestPlugin"), 1);
}

// A plug-in built against this host's SDK, or one without info, loads; one built against a later
// minor or another major version is refused with both versions named, and leaves no class behind.
TEST(PluginLoader, RunsPluginsOfItsOwnMajorVersionUpToItsMinorVersion) {
    const std::string host =
        std::to_string(PATCHHOST_VERSION_MAJOR) + "." + std::to_string(PATCHHOST_VERSION_MINOR);
    const std::string later =
        std::to_string(PATCHHOST_VERSION_MAJOR) + "." + std::to_string(PATCHHOST_VERSION_MINOR + 1);
    // On a host of version 3.4, later would be "3.5" and otherMajor "4.0", matching the numbers
    // VersionedPlugin.cpp builds in.
    const std::string otherMajor = std::to_string(PATCHHOST_VERSION_MAJOR + 1) + ".0";
    struct Case {
        const char* kind;
        bool loads;
        std::string version;  // loaded: the version the loader reads; refused: the SDK named
    } cases[] = {
        {"current", true, "3.1"},
        {"none", true, ""},
        {"later_minor", false, later},
        {"other_major", false, otherMajor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path =
            HOST_VERSIONED_PLUGIN_START + std::string(c.kind) + HOST_VERSIONED_PLUGIN_END;
        // A new loader per case: every variant registers the same class name, so the previous one
        // must be unloaded for the registry checks to mean anything.
        JPluginLoader loader;
        std::string error;
        ASSERT_EQ(loader.load(path, error), c.loads) << error;
        if (c.loads) {
            EXPECT_EQ(loader.libraries().at(0).version, c.version);
            EXPECT_TRUE(JRegistry::instance().contains("HostVersioned"));
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find("SDK " + c.version), std::string::npos) << error;
            EXPECT_NE(error.find(host), std::string::npos) << error;
            EXPECT_TRUE(loader.libraries().empty());
            // The plug-in registers its class from a static initializer as the library opens, so a
            // refusal has to take the class out again.
            EXPECT_FALSE(JRegistry::instance().contains("HostVersioned"));
        }
    }
}

}  // namespace
