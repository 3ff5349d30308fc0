#pragma once
// Test support for the open procedure and the program folders: replaces the two things a test must
// not touch for real, the network and the installer's registry record.
//
// Threads: main (window) thread, like the functions they affect.
#include <functional>
#include <string>
#include <vector>

// Downloads an "ob2z:" example package (the URL as UTF-8) and returns its bytes, empty on failure.
using ExampleDownloader = std::function<std::vector<unsigned char>(const std::string& url)>;

// Makes OpenProject fetch example packages through `downloader` instead of the network (an empty
// function restores the real download). Returns the downloader it replaces.
ExampleDownloader SetExampleDownloaderForTesting(ExampleDownloader downloader);

// Makes the program folders read the installer's values from `subKey` under HKEY_CURRENT_USER
// instead of the installer's own key (empty restores it).
void SetInstallerKeyForTesting(std::wstring subKey);
