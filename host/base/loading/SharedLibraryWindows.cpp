// Shared libraries on Windows: LoadLibraryExW on the UTF-8 path made wide, the DLLs it needs
// found beside it first.
#include "SharedLibrary.h"

#include <windows.h>

#include <cstdint>

#include "WideText.h"

namespace shared_library {

const char* const kSuffix = ".dll";

namespace {

std::string reason(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : "error";
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message + " (GetLastError " + std::to_string(error) + ")";
}

}  // namespace

void* open(const std::string& path, std::string& error) {
    // LoadLibraryW would look for the DLLs this one needs beside the program only; a plug-in
    // folder may hold its own. Errors are reported here, not in a dialog box.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    std::wstring name = wide_text::fromUtf8(path);
    for (wchar_t& c : name) {
        if (c == L'/') {
            c = L'\\';  // the altered search path needs a Windows path
        }
    }
    HMODULE library = LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD failure = library == nullptr ? GetLastError() : 0;
    SetErrorMode(previous);
    if (library == nullptr) {
        error = reason(failure);
    }
    return reinterpret_cast<void*>(library);
}

void close(void* library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

// GetProcAddress gives every export as a function; the module info is data, its address the same.
const void* symbol(void* library, const char* name) {
    const FARPROC found = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(found));
}

}  // namespace shared_library
