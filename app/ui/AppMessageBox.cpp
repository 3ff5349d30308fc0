// The program's message box and its process-wide test hook.
#include "ui/AppMessageBox.h"

#include <algorithm>
#include <utility>

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

AppMessageBoxHook& Hook() {
  static AppMessageBoxHook hook;
  return hook;
}

}  // namespace

int AppMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
  AppMessageBoxHook hook;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    hook = Hook();
  }
  if (hook) {
    return hook(owner, text ? text : L"", caption ? caption : L"", flags);
  }
  return MessageBoxW(owner, text ? text : L"", caption ? caption : L"", flags);
}

AppMessageBoxHook SetAppMessageBoxHook(AppMessageBoxHook hook) {
  std::lock_guard<std::mutex> guard(HookLock());
  return std::exchange(Hook(), std::move(hook));
}

int DefaultMessageBoxButton(UINT flags) {
  std::vector<int> buttons;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {IDOK, IDCANCEL};
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {IDABORT, IDRETRY, IDIGNORE};
      break;
    case MB_YESNOCANCEL:
      buttons = {IDYES, IDNO, IDCANCEL};
      break;
    case MB_YESNO:
      buttons = {IDYES, IDNO};
      break;
    case MB_RETRYCANCEL:
      buttons = {IDRETRY, IDCANCEL};
      break;
    case MB_CANCELTRYCONTINUE:
      buttons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
      break;
    default:
      buttons = {IDOK};
      break;
  }
  const size_t index = (flags & MB_DEFMASK) >> 8;
  return buttons[std::min(index, buttons.size() - 1)];
}

AppMessageBoxScript::AppMessageBoxScript(std::vector<int> answers)
    : answers_(answers.begin(), answers.end()) {
  previous_ = SetAppMessageBoxHook(
      [this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) {
        return Answer(owner, text, caption, flags);
      });
}

AppMessageBoxScript::~AppMessageBoxScript() { SetAppMessageBoxHook(std::move(previous_)); }

std::vector<AppMessageBoxScript::Message> AppMessageBoxScript::Messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

std::vector<std::wstring> AppMessageBoxScript::Texts() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::wstring> texts;
  for (const auto& message : messages_) {
    texts.push_back(message.text);
  }
  return texts;
}

void AppMessageBoxScript::AddAnswers(const std::vector<int>& answers) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

int AppMessageBoxScript::Answer(HWND owner, const std::wstring& text, const std::wstring& caption,
                                UINT flags) {
  std::lock_guard<std::mutex> guard(lock_);
  int answer = DefaultMessageBoxButton(flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  messages_.push_back({owner, text, caption, flags, answer});
  return answer;
}
