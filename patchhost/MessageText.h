// Pieces of patchhost's one-line messages: quoted names and the text of a host exception.
#pragma once

#include <cstddef>
#include <string>

#include "ControlEscaping.h"
#include "JException.h"

// How much of what a file or a user wrote an error message quotes at most.
constexpr std::size_t kQuotedLength = 80;

// text, or its first kQuotedLength bytes with "..." marking the cut, which never splits a UTF-8
// character. Control characters other than a tab are shown as \xNN: what a file or a user
// wrote must neither cut the message (a zero byte) nor reach the terminal as an escape.
inline std::string excerpt(const std::string& text) { return control_escaping::excerpt(text, kQuotedLength); }

// The text between double quotes, as messages name what the user wrote.
inline std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// inQuotes of the excerpt, for error messages about text of any length.
inline std::string quotedExcerpt(const std::string& text) { return inQuotes(excerpt(text)); }

// The message of a caught host exception, which is deleted here (host exceptions are thrown
// as pointers made with new); "unknown error" for a null one.
inline std::string takeMessage(JException* exception) {
    std::string message = exception ? exception->getMessage().str() : std::string("unknown error");
    delete exception;
    return message;
}
