// Reading a file as the line reader's text mode defines it, on a C stream opened with "r":
// a carriage return followed by a line feed reads as the line feed alone, a lone carriage
// return stays, and a byte of value 26 ends the file. A line is what one readTextLine call
// takes: up to and including the next line feed, at most kLineLimit characters counted after
// the translation; its text ends at its first zero byte.
//
// The stream itself carries all reading state between calls (a peeked character is pushed
// back, and so is the byte 26 once met, so that every later read ends there too), which lets
// line reads and the block read below take turns on one stream.
#pragma once

#include <cstdio>
#include <string>

namespace text_mode {

// Characters one line may hold, its line feed included (the C library's fgets with 9999).
constexpr int kLineLimit = 9998;
// The byte that ends a file read in text mode.
constexpr int kEndOfFileByte = 26;

// Opens name read-only for text-mode reading; null when it cannot be opened or read, with
// refusal, when given, set to why: the system's reason ("No such file or directory"), or for a
// name that is there but is no regular file (a directory, a FIFO, a device, a socket) what it
// is, such as "a FIFO, not a regular file". Never blocks, and never creates, writes or
// truncates a file.
std::FILE* openTextFile(const char* name, std::string* refusal = nullptr);

// The folder a relative name is looked for in (the process's), for messages; "" for an absolute
// name or when it is not known.
std::string folderOfName(const char* name);

// Reads the next line of stream into line, which must hold kLineLimit + 1 characters, and
// zero-terminates it. Returns the number of characters read (a zero byte counts, the
// terminating zero does not); 0 at the end of the file or on a read error.
int readTextLine(std::FILE* stream, char* line);

// Appends to out what readTextLine would give for every remaining line of stream, each line
// cut at its first zero byte, in the order read: the text of the rest of the file. Reads in
// large blocks. Throws std::bad_alloc when memory cannot be had (out then holds part of the
// text). A read error ends the text like the end of the file.
void appendRemainingText(std::FILE* stream, std::string& out);

}  // namespace text_mode
