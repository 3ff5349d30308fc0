#pragma once
// Downloading a resource over HTTP or HTTPS into memory (the system's WinHTTP, with the system's
// proxy settings; redirects are followed, except from HTTPS to HTTP).
//
// Threads: any thread. With the progress dialog the call runs the dialog's modal loop on the
// calling thread (which must be allowed to show windows) while a worker thread downloads.
#include <cstddef>
#include <vector>

// The largest resource DownloadUrlToBuffer accepts (2 GiB); a longer one counts as a failure.
inline constexpr size_t kMaxDownloadBytes = size_t{1} << 31;

// Downloads `url` (UTF-8, "http://" or "https://") and returns its bytes. The result is empty
// when the URL is not an HTTP(S) URL, the server cannot be reached or answers with a status other
// than 200, the transfer breaks off or exceeds kMaxDownloadBytes, or the user cancels.
// With `showProgress` a task dialog (caption "Downloading ...", "Please wait...") stays up while
// the download runs; `allowCancel` gives it a Cancel button. Cancelling returns at once; the
// worker then ends on its own at its next read or time-out.
std::vector<unsigned char> DownloadUrlToBuffer(const char* url, bool showProgress,
                                               bool allowCancel) noexcept;
