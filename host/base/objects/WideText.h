// Windows only, private to base: UTF-8 text to the wide text of the Windows APIs and back.
#pragma once

#include <string>

namespace wide_text {

std::wstring fromUtf8(const std::string& text);
std::string toUtf8(const std::wstring& text);

}  // namespace wide_text
