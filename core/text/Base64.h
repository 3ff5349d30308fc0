#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding) for binary values kept in XML and files.
//
// Threads: any thread; nothing is shared.
#include <cstddef>
#include <string>
#include <vector>

// Encodes count bytes with the operating system's encoder. With lineBreaks, CR LF follows every 64
// characters and ends the text; without, one unbroken line. A count of 0, a null pointer or an
// encoder failure gives an empty string.
std::string Base64Encode(const void* bytes, size_t count, bool lineBreaks);

// Decodes a zero-terminated Base64 text. CR, LF, spaces and tabs anywhere are ignored; the final
// "=" padding may be missing. Any other character, a misplaced "=" or a dangling single character
// makes the text undecodable: the result is then empty, as it is for a null or empty text.
std::vector<unsigned char> Base64DecodeText(const char* text);
