// Regular files on Windows: pipe and device names refused by name before any open (opening a
// pipe would connect to its server), everything else opened without writing and asked what it
// is (GetFileType), then handed to the C library as a binary stream.
#include "PlatformFileStreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace platform {

namespace {

// UTF-8 to the wide form the file APIs take; false for text that is not UTF-8.
bool wide(const char* text, std::wstring& out) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    out.assign(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), length);
    out.pop_back();  // the terminating zero
    return true;
}

// The name with '/' as '\' and in lower case, for the looks at its start.
std::wstring folded(std::wstring name) {
    for (wchar_t& c : name) {
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    }
    return name;
}

// A name in the device namespace (\\.\ or \\?\) that is no path on a drive: "a pipe" for
// \\.\pipe\..., "a device" for the others, null for an ordinary name.
const char* deviceNamespaceKind(const std::wstring& name) {
    const std::wstring f = folded(name);
    if (f.rfind(L"\\\\.\\", 0) != 0 && f.rfind(L"\\\\?\\", 0) != 0) {
        return nullptr;
    }
    const std::wstring rest = f.substr(4);
    if (rest.rfind(L"pipe\\", 0) == 0) {
        return "a pipe";
    }
    const bool onDrive = rest.size() >= 2 && std::iswalpha(rest[0]) && rest[1] == L':';
    const bool onShare = rest.rfind(L"unc\\", 0) == 0;
    return onDrive || onShare ? nullptr : "a device";
}

// The system's reason for a failed open, in Linux's words where they mean the same.
std::FILE* fail(std::string* refusal, DWORD error) {
    if (refusal != nullptr) {
        switch (error) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
                *refusal = "No such file or directory";
                break;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                *refusal = "Permission denied";
                break;
            default:
                *refusal = "Windows error " + std::to_string(error);
                break;
        }
    }
    return nullptr;
}

std::FILE* refuse(std::string* refusal, const char* kind) {
    if (refusal != nullptr) {
        *refusal = std::string(kind) + ", not a regular file";
    }
    return nullptr;
}

}  // namespace

std::FILE* openRegularFile(const char* name, std::string* refusal) {
    std::wstring path;
    if (name == nullptr || !wide(name, path) || path.empty()) {
        return fail(refusal, ERROR_FILE_NOT_FOUND);
    }
    if (const char* kind = deviceNamespaceKind(path)) {
        return refuse(refusal, kind);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refuse(refusal, "a directory");
    }
    // Read-only, and letting others write, rename or delete it meanwhile as Linux does.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return fail(refusal, GetLastError());
    }
    // NUL, CON, COM1 and their like open in every folder as devices.
    const DWORD type = GetFileType(file);
    BY_HANDLE_FILE_INFORMATION information{};
    const char* kind = nullptr;
    if (type == FILE_TYPE_CHAR) {
        kind = "a character device";
    } else if (type == FILE_TYPE_PIPE) {
        kind = "a pipe";
    } else if (type != FILE_TYPE_DISK) {
        kind = "of an unknown kind";
    } else if (GetFileInformationByHandle(file, &information) &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        kind = "a directory";
    }
    if (kind != nullptr) {
        CloseHandle(file);
        return refuse(refusal, kind);
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        return fail(refusal, ERROR_TOO_MANY_OPEN_FILES);
    }
    // Binary: the text mode is the reader's own, which must see the bytes as they are.
    std::FILE* stream = _fdopen(descriptor, "rb");
    if (stream == nullptr) {
        _close(descriptor);
        return fail(refusal, ERROR_TOO_MANY_OPEN_FILES);
    }
    return stream;
}

long long fileSize(std::FILE* stream) {
    LARGE_INTEGER size{};
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        return -1;
    }
    return static_cast<long long>(size.QuadPart);
}

}  // namespace platform
