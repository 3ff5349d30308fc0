// The download runs synchronous WinHTTP calls. Without a dialog it runs on the calling thread;
// with one, on a detached worker that shares a State record with the dialog: the dialog's timer
// callback watches the record, moves the bar and closes the dialog when the worker is done. A
// cancelled dialog returns at once and leaves the worker to notice the cancel flag after its
// current read (each blocking call is bounded by the time-outs below), so nothing waits for a
// stalled server.
#include "files/Download.h"

#include <windows.h>

#include <commctrl.h>
#include <winhttp.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "localization/LocalizedStrings.h"
#include "text/Utf8Text.h"
#include "ui/TaskDialogs.h"

namespace {

// Time-outs of each blocking step, in milliseconds: name resolution, connect, send, receive.
constexpr int kResolveTimeout = 15000;
constexpr int kConnectTimeout = 15000;
constexpr int kSendTimeout = 30000;
constexpr int kReceiveTimeout = 30000;

struct State {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> total{0};  // 0 = length not announced
  std::mutex lock;                 // guards `bytes` and `ok` until `done` is set
  std::vector<unsigned char> bytes;
  bool ok = false;
};

struct InternetHandle {
  HINTERNET handle = nullptr;
  explicit InternetHandle(HINTERNET h) : handle(h) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle) {
      WinHttpCloseHandle(handle);
    }
  }
};

// Downloads into state.bytes; true when the whole resource arrived with status 200.
bool Fetch(const std::wstring& url, State& state) {
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return false;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return false;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (host.empty()) {
    return false;
  }
  if (object.empty()) {
    object = L"/";
  }

  InternetHandle session(WinHttpOpen(L"Orbelle", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.handle) {
    return false;
  }
  WinHttpSetTimeouts(session.handle, kResolveTimeout, kConnectTimeout, kSendTimeout,
                     kReceiveTimeout);
  InternetHandle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (!connection.handle) {
    return false;
  }
  InternetHandle request(WinHttpOpenRequest(
      connection.handle, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES,
      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request.handle) {
    return false;
  }
  if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.handle, nullptr)) {
    return false;
  }
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                           WINHTTP_NO_HEADER_INDEX) ||
      status != 200) {
    return false;
  }
  wchar_t lengthText[32] = {};
  DWORD lengthSize = sizeof(lengthText);
  if (WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_CONTENT_LENGTH,
                          WINHTTP_HEADER_NAME_BY_INDEX, lengthText, &lengthSize,
                          WINHTTP_NO_HEADER_INDEX)) {
    const uint64_t announced = wcstoull(lengthText, nullptr, 10);
    if (announced > kMaxDownloadBytes) {
      return false;
    }
    state.total = announced;
  }

  std::vector<unsigned char> bytes;
  for (;;) {
    if (state.cancelled) {
      return false;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request.handle, &available)) {
      return false;
    }
    if (available == 0) {
      break;
    }
    if (bytes.size() + available > kMaxDownloadBytes) {
      return false;
    }
    const size_t at = bytes.size();
    bytes.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(request.handle, bytes.data() + at, available, &read)) {
      return false;
    }
    bytes.resize(at + read);
    state.received = bytes.size();
  }
  // A connection closed before the announced length is a broken transfer, not a short file.
  if (state.total != 0 && bytes.size() != state.total) {
    return false;
  }
  std::lock_guard guard(state.lock);
  state.bytes = std::move(bytes);
  return true;
}

void RunFetch(const std::wstring& url, State& state) {
  bool ok = false;
  try {
    ok = Fetch(url, state);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  {
    std::lock_guard guard(state.lock);
    state.ok = ok;
    if (!ok) {
      state.bytes.clear();
    }
  }
  state.done = true;
}

// The dialog's data: the shared download state and whether the dialog is being closed by the
// program (then its button may end it).
struct DialogData {
  State* state = nullptr;
  bool allowCancel = false;
  int closeButton = IDOK;
  bool closing = false;
};

HRESULT CALLBACK DialogCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                LONG_PTR data) {
  auto* self = reinterpret_cast<DialogData*>(data);
  switch (notification) {
    case TDN_CREATED:
      SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 30);
      if (!self->allowCancel) {
        SendMessageW(dialog, TDM_ENABLE_BUTTON, IDOK, FALSE);
      }
      return S_OK;
    case TDN_BUTTON_CLICKED:
      if (self->closing) {
        return S_OK;
      }
      if (static_cast<int>(wParam) == IDCANCEL && self->allowCancel) {
        self->state->cancelled = true;
        return S_OK;
      }
      return S_FALSE;
    case TDN_TIMER: {
      const uint64_t total = self->state->total;
      if (total > 0) {
        SendMessageW(dialog, TDM_SET_MARQUEE_PROGRESS_BAR, FALSE, 0);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, 1000));
        const double fraction =
            static_cast<double>(self->state->received) / static_cast<double>(total);
        SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS,
                     static_cast<WPARAM>(std::lround(fraction > 1.0 ? 1000.0 : fraction * 1000.0)),
                     0);
      }
      if (self->state->done && !self->closing) {
        self->closing = true;
        SendMessageW(dialog, TDM_ENABLE_BUTTON, self->closeButton, TRUE);
        PostMessageW(dialog, TDM_CLICK_BUTTON, self->closeButton, 0);
      }
      return S_OK;
    }
    default:
      return S_OK;
  }
}

}  // namespace

std::vector<unsigned char> DownloadUrlToBuffer(const char* url, bool showProgress,
                                               bool allowCancel) noexcept {
  try {
    if (!url || !*url) {
      return {};
    }
    const std::wstring wideUrl = WideFromUtf8(url);
    auto state = std::make_shared<State>();
    if (!showProgress) {
      RunFetch(wideUrl, *state);
      return state->ok ? std::move(state->bytes) : std::vector<unsigned char>{};
    }

    std::thread([wideUrl, state] { RunFetch(wideUrl, *state); }).detach();

    const std::wstring caption = GetLocalizedString(3033);
    const std::wstring instruction = GetLocalizedString(112);
    DialogData data;
    data.state = state.get();
    data.allowCancel = allowCancel;
    data.closeButton = allowCancel ? IDCANCEL : IDOK;
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.dwFlags = TDF_CALLBACK_TIMER | TDF_SHOW_MARQUEE_PROGRESS_BAR;
    if (allowCancel) {
      config.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
      config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    }
    config.pszWindowTitle = caption.c_str();
    config.pszMainInstruction = instruction.c_str();
    config.pfCallback = &DialogCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&data);
    if (FAILED(ShowTaskDialog(&config, nullptr, nullptr, nullptr))) {
      // Without a dialog the download still belongs to the caller: wait for it.
      while (!state->done) {
        Sleep(50);
      }
    }
    if (state->cancelled || !state->done) {
      state->cancelled = true;
      return {};
    }
    std::lock_guard guard(state->lock);
    return state->ok ? std::move(state->bytes) : std::vector<unsigned char>{};
  } catch (...) {
    return {};
  }
}
