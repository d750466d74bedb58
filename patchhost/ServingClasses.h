// What patchhost knows of the module classes that serve: the page to open, and the input that
// starts the server.
#pragma once

#include <string>

struct ServingClass {
    const char* className;
    const char* page;        // the path a browser opens first
    const char* startInput;  // the input whose non-zero value starts the server
    const char* setExample;  // a set request's path and query, to which a key is added
};

// The class's entry, or null for a class that patchhost does not know to serve.
const ServingClass* servingClass(const std::string& className);
