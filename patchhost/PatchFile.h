// Patch files: the JSON that names a patch's modules, their stored content, their links and
// the values sent when the patch starts; read into a running patch and written back from one.
//
//   {"modules": [{"name": "server", "class": "XServer2", "content": {"port": 8080},
//                 "properties": {"debug": "on"}},
//                {"name": "show", "class": "print"}],
//    "links":   [["server.int_0", "show.int"]],
//    "start":   [["server.readInput", 1]]}
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "HostedPatch.h"

// Why a patch file could not be read or written: one line naming the file and what is wrong.
class PatchFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines about what a patch file holds that is ignored ("...: content \"prot\" is no entry of
// its class, which is ignored; did you mean \"port\"?"), each naming the file and the module.
using LoadWarnings = std::vector<std::string>;

// Host thread. Reads the file into an empty patch: creates each module by class name, hands
// it its content through readContent, applies its properties through updateProperty, links
// the ports, places the modules that the content gives no place, and sends the start values
// (all checked before the first is sent). A content entry must be of the kind its class writes
// it as; one the class does not write is ignored with a line in warnings, when given. Throws
// PatchFileError; the patch is then in an unfinished state and only fit to be destroyed.
void loadPatchFile(const std::string& path, HostedPatch& into, LoadWarnings* warnings = nullptr);

// Host thread. Writes the patch in the shape loadPatchFile reads: every module with the
// content its writeContent writes, every link, the start values. Throws PatchFileError when
// the file cannot be written or a module writes an entry a patch file cannot hold; the patch
// is unchanged either way.
void savePatchFile(HostedPatch& patch, const std::string& path);
