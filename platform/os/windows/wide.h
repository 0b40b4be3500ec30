// What the Windows backend's own sources share: UTF-8 names turned into
// the UTF-16 ones every W call takes, and back.
#pragma once

#include <string>

namespace plat::os {

// Empty for text that is not UTF-8 (no such file can be named).
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide);
// The folder the running .exe lies in, without a trailing separator.
std::wstring ProgramFolder();

}  // namespace plat::os
