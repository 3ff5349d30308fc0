// The progress dialog is a system task dialog run by TaskDialogIndirect on a thread made for it.
// Everything the dialog thread and the starting thread share lives in one Shared record held by
// both (the dialog callback gets a raw pointer; the thread's own reference keeps it alive until
// the dialog has returned).
//
// Closing: a task dialog always has at least one button (without Cancel or Hide the system adds
// OK). Buttons the user must not use to close it are refused in the callback; Close marks the
// dialog as closing and clicks the close button, which the callback then lets through. The
// callback timer repeats that click in case the first one was posted before the window existed.
#include "ui/ProgressTask.h"

#include <commctrl.h>

#include <atomic>
#include <cmath>

#include "localization/LocalizedStrings.h"

namespace {

constexpr int kHideButtonId = 1001;
// The bar's range when the position is set by SetProgress.
constexpr int kBarRange = 1000;

// Waits for one of `handles` while answering messages that other threads send to this one (the
// dialog thread sends to the owner's thread when it disables, activates and re-enables it).
DWORD WaitAnsweringSentMessages(DWORD count, const HANDLE* handles) {
  for (;;) {
    const DWORD result =
        MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_SENDMESSAGE);
    if (result == WAIT_OBJECT_0 + count) {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    return result;
  }
}

}  // namespace

struct ProgressTask::Shared {
  HWND owner = nullptr;
  HICON icon = nullptr;
  std::wstring caption, instruction, content, hideText;
  bool allowCancel = false;
  bool marquee = true;
  bool hideButton = false;
  // The button that Close clicks: Cancel, else Hide, else the system's OK.
  int closeButton = IDOK;

  std::atomic<HWND> window{nullptr};
  std::atomic<bool> closing{false};
  std::atomic<bool> cancelled{false};
  std::atomic<int> position{0};
  // Set once the dialog's window exists, or when the dialog could not be shown.
  HANDLE created = nullptr;

  ~Shared() {
    if (created) {
      CloseHandle(created);
    }
  }

  void ClickClose(HWND dialog) const {
    PostMessageW(dialog, TDM_ENABLE_BUTTON, closeButton, TRUE);
    PostMessageW(dialog, TDM_CLICK_BUTTON, closeButton, 0);
  }

  static HRESULT CALLBACK Callback(HWND dialog, UINT notification, WPARAM wParam, LPARAM,
                                   LONG_PTR data) {
    auto* self = reinterpret_cast<Shared*>(data);
    switch (notification) {
      case TDN_CREATED:
        if (self->marquee) {
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 30);
        } else {
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, kBarRange));
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, self->position.load(), 0);
        }
        if (!self->allowCancel && !self->hideButton) {
          // The OK the system added must not end the dialog while the work runs.
          SendMessageW(dialog, TDM_ENABLE_BUTTON, IDOK, FALSE);
        }
        self->window = dialog;
        SetEvent(self->created);
        if (self->closing) {
          self->ClickClose(dialog);
        }
        return S_OK;
      case TDN_BUTTON_CLICKED: {
        const int button = static_cast<int>(wParam);
        if (self->closing) {
          return S_OK;
        }
        if (button == IDCANCEL && self->allowCancel) {
          self->cancelled = true;
          return S_OK;
        }
        if (button == kHideButtonId) {
          ShowWindow(dialog, SW_HIDE);
          if (self->owner) {
            EnableWindow(self->owner, TRUE);
          }
        }
        return S_FALSE;
      }
      case TDN_TIMER:
        if (self->closing) {
          self->ClickClose(dialog);
        } else if (!self->marquee) {
          SendMessageW(dialog, TDM_SET_PROGRESS_BAR_POS, self->position.load(), 0);
        }
        return S_OK;
      case TDN_DESTROYED:
        self->window = nullptr;
        return S_OK;
      default:
        return S_OK;
    }
  }

  static DWORD WINAPI Run(void* parameter) {
    // The thread's own reference: the record outlives the dialog even when the object that
    // started it is gone.
    std::unique_ptr<std::shared_ptr<Shared>> holder(
        static_cast<std::shared_ptr<Shared>*>(parameter));
    Shared& self = **holder;

    TASKDIALOG_BUTTON hide = {kHideButtonId, self.hideText.c_str()};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = self.owner;
    config.dwFlags = TDF_CALLBACK_TIMER | TDF_POSITION_RELATIVE_TO_WINDOW |
                     (self.marquee ? TDF_SHOW_MARQUEE_PROGRESS_BAR : TDF_SHOW_PROGRESS_BAR);
    if (self.allowCancel) {
      config.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
      config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    }
    if (self.hideButton) {
      config.cButtons = 1;
      config.pButtons = &hide;
    }
    if (self.icon) {
      config.dwFlags |= TDF_USE_HICON_MAIN;
      config.hMainIcon = self.icon;
    }
    config.pszWindowTitle = self.caption.c_str();
    config.pszMainInstruction = self.instruction.c_str();
    config.pszContent = self.content.c_str();
    config.pfCallback = &Shared::Callback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&self);

    int button = 0;
    TaskDialogIndirect(&config, &button, nullptr, nullptr);
    self.window = nullptr;
    // A dialog that never came up must not leave Start waiting.
    SetEvent(self.created);
    return 0;
  }
};

ProgressTask::ProgressTask() = default;

ProgressTask::~ProgressTask() { Close(); }

bool ProgressTask::Start(HWND owner, HICON icon, const std::wstring& caption,
                         const std::wstring& instruction, const std::wstring& content,
                         bool allowCancel, bool marquee, bool hideButton) {
  Close();
  auto shared = std::make_shared<Shared>();
  shared->owner = owner;
  shared->icon = icon;
  shared->caption = caption;
  shared->instruction = instruction;
  shared->content = content;
  shared->hideText = GetLocalizedString(4728);
  shared->allowCancel = allowCancel;
  shared->marquee = marquee;
  shared->hideButton = hideButton;
  shared->closeButton = allowCancel ? IDCANCEL : (hideButton ? kHideButtonId : IDOK);
  shared->created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!shared->created) {
    return false;
  }
  auto* threadReference = new std::shared_ptr<Shared>(shared);
  HANDLE thread = CreateThread(nullptr, 0, &Shared::Run, threadReference, 0, nullptr);
  if (!thread) {
    delete threadReference;
    return false;
  }
  shared_ = shared;
  thread_ = thread;
  const HANDLE waits[] = {shared->created, thread};
  WaitAnsweringSentMessages(2, waits);
  if (!shared->window.load()) {
    Close();
    return false;
  }
  return true;
}

void ProgressTask::SetProgress(uint64_t done, uint64_t total) {
  if (!shared_) {
    return;
  }
  int position = 0;
  if (total > 0) {
    const double fraction = static_cast<double>(done < total ? done : total) /
                            static_cast<double>(total);
    position = static_cast<int>(std::lround(fraction * kBarRange));
  }
  shared_->position = position;
}

bool ProgressTask::Cancelled() const { return shared_ && shared_->cancelled.load(); }

HWND ProgressTask::Window() const { return shared_ ? shared_->window.load() : nullptr; }

void ProgressTask::Close() {
  if (!thread_) {
    return;
  }
  shared_->closing = true;
  if (HWND dialog = shared_->window.load()) {
    shared_->ClickClose(dialog);
  }
  WaitAnsweringSentMessages(1, &thread_);
  CloseHandle(thread_);
  thread_ = nullptr;
}
