#pragma once
// Not for callers: the chunked machinery behind the conversions and the Base64 encoder, with the
// chunk size as a parameter so that tests can reach the seams between chunks with small inputs.
// The public functions use chunks far below the system functions' int limits.
//
// Threads: any thread; nothing is shared.
#include <cstddef>
#include <string>
#include <string_view>

namespace text_internal {

// maxChunk >= 4 (characters of the input).
std::string MultiByteFromWideInChunks(std::wstring_view text, unsigned codePage, size_t maxChunk);
std::wstring WideFromMultiByteInChunks(std::string_view text, unsigned codePage, size_t maxChunk);

// maxChunkBytes: a multiple of 48 (whole lines of 64 characters).
std::string Base64EncodeInChunks(const void* bytes, size_t count, bool lineBreaks,
                                 size_t maxChunkBytes);

}  // namespace text_internal
