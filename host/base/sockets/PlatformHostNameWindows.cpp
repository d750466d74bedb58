// The machine's host name on Windows: its DNS host name, which needs no socket library.
#include <windows.h>

#include "PlatformHostName.h"
#include "WideText.h"

namespace platform {

std::string machineHostName() {
    wchar_t name[256] = {};
    DWORD length = sizeof name / sizeof name[0];
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length)) {
        return {};
    }
    return wide_text::toUtf8(std::wstring(name, length));
}

}  // namespace platform
