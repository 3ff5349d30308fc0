#pragma once
// GUIDs as text in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case digits),
// the form every file of the suite stores them in.
//
// Threads: any thread; nothing is shared.
#include <guiddef.h>

#include <string>

std::string GuidToXmlText(const GUID& guid);
// Reads the registry form (braces optional, either letter case); the zero GUID for any other text.
GUID GuidFromXmlText(const std::string& text);
