// Files as the modules read them: regular files only, opened read-only without ever blocking,
// and the size of what is open.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Opens name read-only as a binary C stream (the bytes as they are in the file); null when it
// cannot be opened, with refusal, when given, set to why: the system's reason ("No such file
// or directory"), or for a name that is there but is no regular file (a directory, a FIFO or
// pipe, a device such as /dev/zero or NUL, a socket) what it is, such as "a FIFO, not a regular
// file". Never blocks, and never creates, writes or truncates a file. On Windows name is UTF-8.
std::FILE* openRegularFile(const char* name, std::string* refusal = nullptr);

// The size in bytes of the file that stream reads, -1 when the system does not say. Asks the
// file, not the stream: a character pushed back on the stream stays.
long long fileSize(std::FILE* stream);

}  // namespace platform
