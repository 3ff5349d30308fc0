#pragma once
// Internal to core_paths (and its tests): the reading of the classic multi-select dialog's result.
//
// Threads: any thread.
#include <string>
#include <vector>

// `buffer` holds NUL-separated strings ending with an empty one. When a second non-empty string
// follows the first, the first is the folder and each following string a file name in it
// (folder + "\" + name, no doubled "\" after a root folder such as "C:\"); otherwise the first
// string is the one full path. An empty buffer gives an empty list.
std::vector<std::wstring> SplitMultiSelectResult(const wchar_t* buffer);
