// Whole files read and written by the host: read from regular files only and within a size,
// written so that a failure never leaves a broken file behind.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Reads the file at path whole into contents. Returns "" on success, else why not ("a FIFO, not
// a regular file", "it holds more than N bytes", the system's reason): only a regular file is
// read (a FIFO, a device or a directory is looked at, never read, and the open never blocks),
// and never more than maxBytes, even of a file that grows meanwhile.
std::string readRegularFile(const std::string& path, std::size_t maxBytes, std::string& contents);

// As readRegularFile, for a file that holds a secret (a private key, a set key): refused,
// unread, when users other than its owner and its group have any access to it, as its
// descriptor says ("other users of this machine have access to it (mode 0644): chmod o-rwx
// FILE"). On Windows, where access lies in the file's access list, as readRegularFile.
std::string readPrivateFile(const std::string& path, std::size_t maxBytes, std::string& contents);

// Replaces the file at path by bytes, whole or not at all: they are written to a new file in
// the same folder, flushed to the disk, renamed over path, and the folder is synced. A file
// that path names already keeps its permissions (a link is followed: the file it leads to is
// replaced). Returns "" on success, else the reason; the old file is then as it was, byte for
// byte, and the new one is gone.
std::string replaceFile(const std::string& path, const std::string& bytes);

// The folder the process runs in, for messages about relative paths; "" when unknown.
std::string currentFolder();
// Makes folder the one the process runs in. Returns "" or the reason it could not.
std::string changeFolder(const std::string& folder);

}  // namespace platform
