// Whole-file reading and replacing on Windows: the regular-file open of the C streams, a new
// file beside the target flushed to the disk, and MoveFileExW over the target.
#include "PlatformFiles.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "PlatformFileStreams.h"
#include "WideText.h"

namespace platform {

namespace {

// The system's reason, in Linux's words where they mean the same.
std::string systemReason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "Permission denied";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        default:
            return "Windows error " + std::to_string(error);
    }
}

struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A process of this number has ended, or there is none: only a clear answer counts.
bool processGone(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// The process number in a temporary file's name NAME.new-ID-N after the stem "NAME.new-", or 0.
DWORD leftoverOwner(const std::wstring& name, const std::wstring& stem) {
    if (name.compare(0, stem.size(), stem) != 0) {
        return 0;
    }
    const std::wstring rest = name.substr(stem.size());
    const std::size_t dash = rest.find(L'-');
    const auto digits = [](const std::wstring& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    if (dash == std::wstring::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
        return 0;
    }
    const unsigned long long id = std::stoull(rest.substr(0, dash));
    return id <= 0xffffffffULL ? static_cast<DWORD>(id) : 0;
}

// A save ended by a kill leaves its temporary file behind; each save removes those of its own
// target whose process is gone (another's that runs stays, and so do this process's own).
void removeLeftovers(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring stem = target.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".new-";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + stem + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD owner = leftoverOwner(found.cFileName, stem);
        if (owner != 0 && owner != GetCurrentProcessId() && processGone(owner)) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::string readRegularFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    std::string why;
    std::unique_ptr<std::FILE, Closer> file(openRegularFile(path.c_str(), &why));
    if (!file) {
        return why.empty() ? "cannot be opened" : why;
    }
    const std::string tooLarge = "it holds more than " + std::to_string(maxBytes) + " bytes";
    const long long size = fileSize(file.get());
    if (size > 0 && static_cast<unsigned long long>(size) > maxBytes) {
        return tooLarge;
    }
    contents.clear();
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
        if (contents.size() + n > maxBytes) {
            contents.clear();
            return tooLarge;
        }
        contents.append(chunk, n);
    }
    return std::ferror(file.get()) ? "the read failed" : "";
}

// Access to a file lies in its access list, which the folder it is made in gives it.
std::string readPrivateFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    return readRegularFile(path, maxBytes, contents);
}

std::string replaceFile(const std::string& path, const std::string& bytes) {
    const std::wstring target = wide_text::fromUtf8(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return "a directory, not a regular file";
    }
    // A new name beside the target: a move replaces a file whole within one volume only.
    removeLeftovers(target);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary =
            target + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return systemReason(GetLastError());
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    const DWORD writeError = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return systemReason(writeError);
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        return systemReason(error);
    }
    return "";
}

std::string currentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(length, L'\0');
    const DWORD got = GetCurrentDirectoryW(length, folder.data());
    if (got == 0 || got >= length) {
        return {};
    }
    folder.resize(got);
    return wide_text::toUtf8(folder);
}

std::string changeFolder(const std::string& folder) {
    return SetCurrentDirectoryW(wide_text::fromUtf8(folder).c_str()) ? "" : systemReason(GetLastError());
}

}  // namespace platform
