#include "shell/AppState.h"

#include <atomic>
#include <mutex>

namespace {

struct State {
  std::mutex lock;
  std::shared_ptr<XML3::XML> options;
  std::wstring notice;
  GUID recordingSubtype = kRawRecordingFormat;
};

State& TheState() {
  static State state;
  return state;
}

std::atomic<DWORD> g_mainThreadId{0};
std::atomic<HICON> g_mainIcon{nullptr};
std::atomic<bool> g_recordAsPcm{false};

}  // namespace

std::shared_ptr<XML3::XML> GetOptionsDocument() {
  auto& state = TheState();
  std::lock_guard guard(state.lock);
  return state.options;
}

void SetOptionsDocument(std::shared_ptr<XML3::XML> document) {
  auto& state = TheState();
  std::unique_lock guard(state.lock);
  state.options.swap(document);
  guard.unlock();  // the previous document (now in `document`) is released outside the lock
}

DWORD GetMainThreadId() { return g_mainThreadId.load(); }
void SetMainThreadId(DWORD threadId) { g_mainThreadId.store(threadId); }

HICON GetMainIcon() { return g_mainIcon.load(); }
void SetMainIcon(HICON icon) { g_mainIcon.store(icon); }

std::wstring GetStartPageNotice() {
  auto& state = TheState();
  std::lock_guard guard(state.lock);
  return state.notice;
}

void SetStartPageNotice(std::wstring text) {
  auto& state = TheState();
  std::lock_guard guard(state.lock);
  state.notice.swap(text);
}

GUID GetDefaultRecordingSubtype() {
  auto& state = TheState();
  std::lock_guard guard(state.lock);
  return state.recordingSubtype;
}

void SetDefaultRecordingSubtype(const GUID& subtype) {
  auto& state = TheState();
  std::lock_guard guard(state.lock);
  state.recordingSubtype = subtype;
}

bool GetRecordAsPcm() { return g_recordAsPcm.load(); }
void SetRecordAsPcm(bool pcm) { g_recordAsPcm.store(pcm); }

GUID GetNewTrackRecordingSubtype() {
  return GetRecordAsPcm() ? kAudioSubtypePcm : GetDefaultRecordingSubtype();
}
