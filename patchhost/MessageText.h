// Pieces of patchhost's one-line messages: quoted names and the text of a host exception.
#pragma once

#include <string>

#include "JException.h"

// The text between double quotes, as messages name what the user wrote.
inline std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The message of a caught host exception, which is deleted here (host exceptions are thrown
// as pointers made with new); "unknown error" for a null one.
inline std::string takeMessage(JException* exception) {
    std::string message = exception ? exception->getMessage().str() : std::string("unknown error");
    delete exception;
    return message;
}
