// The driver's running side: the channel queues, the threads that move samples between the queues
// and the endpoints, and the client clock that meets the client's double buffers once per cycle.
//
// Sample formats: the client side is always 32-bit signed integers (s); the devices give 16-bit
// integers or 32-bit floats (x = s / 2^31), and inner drivers exchange interleaved 32-bit floats.
// Floats at or beyond full scale become the integer limits (never wrapped), and a gain that takes
// a 16-bit sample beyond its range saturates.
//
// The cycle (one client buffer of B frames):
//   capture threads append converted device samples to their channel queues and set their port's
//   ready event once a queue holds B samples; the client clock waits for every capture port (or,
//   with no capture thread, for every render port's device event), moves B samples per channel
//   into the client's input half, calls bufferSwitch, appends the client's output half to the
//   render queues, sets runEvent and waits (at most 5 s) until every render thread reports done.
//   Render threads take the queued samples when their device has room (event-driven devices) or as
//   soon as the client clock queued them (inner drivers, dummy and "Unconnected" outputs).
//
// Lock order: a port's lock, then one queue mutex at a time. Every wait also ends on stop: stop
// signals stopEvent and then every event a thread may wait on, and waits for every thread handle.
//
// Real time: queues are reserved before the threads start and every work block is sized once per
// thread; the loops allocate nothing, throw nothing and log nothing.
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "dravis/Dravis.h"
#include "dravis/DravisInner.h"

namespace {

constexpr double kTwo31 = 2147483648.0;
constexpr DWORD kDoneWaitMs = 5000;
constexpr DWORD kStopWaitMs = 10000;
// The render thread of a queue-driven port assembles at most this many samples (channels x frames)
// per cycle.
constexpr size_t kPlayBlockSamples = 25000;

// Client sample from a float: x x 2^31 truncated toward zero, clamped to the 32-bit range.
int32_t ClientFromFloat(double x) {
  const double scaled = x * kTwo31;
  if (!(scaled < kTwo31)) {
    return std::isnan(scaled) ? 0 : std::numeric_limits<int32_t>::max();
  }
  if (scaled <= -kTwo31) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(scaled);
}

float FloatFromClient(int32_t s) { return static_cast<float>(static_cast<double>(s) / kTwo31); }

// The channel's gain factor, or 1 (exactly: no multiplication) within +-0.01 dB.
bool GainFactor(float gainDb, float& factor) {
  if (gainDb < -0.01f || gainDb > 0.01f) {
    factor = std::pow(10.0f, gainDb / 20.0f);
    return true;
  }
  factor = 1.0f;
  return false;
}

// Soft mix of b into a (both nominally -1..1), keeping the result inside -1..1.
float SoftMix(float a, float b) {
  const float v = a + 1.0f;
  const float w = b + 1.0f;
  const float m = (v < 1.0f && w < 1.0f) ? v * w : 2.0f * (v + w) - v * w - 2.0f;
  return m - 1.0f;
}

int16_t Saturate16(float v) {
  if (v >= 32767.0f) {
    return 32767;
  }
  if (v <= -32768.0f) {
    return -32768;
  }
  return static_cast<int16_t>(v);
}

int32_t ReadInt32(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Waits until every handle (at most MAXIMUM_WAIT_OBJECTS are used) is signalled or `timeout` ms
// (INFINITE: no limit) passed, in short slices so that a signalled `stop` ends the wait at once.
// False when the driver is stopping or the wait failed; a time-out returns true, like success.
bool WaitAllOrStop(const std::vector<HANDLE>& handles, DWORD timeout, HANDLE stop) {
  constexpr DWORD kSliceMs = 20;
  const DWORD n = static_cast<DWORD>(std::min<size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS));
  const ULONGLONG start = GetTickCount64();
  while (true) {
    if (!stop || WaitForSingleObject(stop, 0) != WAIT_TIMEOUT) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    const DWORD woke = WaitForMultipleObjects(n, handles.data(), TRUE, kSliceMs);
    if (woke == WAIT_FAILED) {
      return false;
    }
    if (woke != WAIT_TIMEOUT) {
      return true;
    }
    if (timeout != INFINITE && GetTickCount64() - start >= timeout) {
      return true;
    }
  }
}

// True when the port's endpoint is served by the queue-driven render thread.
bool QueueDriven(const ASIOPORT& port) {
  return !port.endpoint || port.endpoint->isNetwork || port.endpoint->isAsio ||
         port.endpoint->isDummy || port.isDummy;
}

// A port whose queued output nobody plays: the dummy endpoint and the "Unconnected" output.
bool DiscardsOutput(const ASIOPORT& port) { return port.isDummy || !port.endpoint; }

struct ThreadStart {
  enum class Body { Capture, Play, PlayWithoutRecording, Clock };
  Dravis* driver;
  Body body;
  size_t port;
};

DWORD WINAPI RunDriverThread(void* parameter) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  // Audio clients are free-threaded; the apartment is for any COM object the thread meets.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    switch (start->body) {
      case ThreadStart::Body::Capture:
        start->driver->CaptureThread(start->port);
        break;
      case ThreadStart::Body::Play:
        start->driver->PlayThread(start->port);
        break;
      case ThreadStart::Body::PlayWithoutRecording:
        start->driver->PlayThreadWithoutRecording(start->port);
        break;
      case ThreadStart::Body::Clock:
        start->driver->RecordLoop();
        break;
    }
  } catch (...) {
    // A thread body ends quietly; stop still finds its handle signalled.
  }
  if (SUCCEEDED(com)) {
    CoUninitialize();
  }
  return 0;
}

}  // namespace

ASIOREBUFFER ASIOREBUFFER::Make() {
  ASIOREBUFFER q;
  q.mutex = std::make_shared<std::recursive_mutex>();
  q.event = MakeSharedEvent(true);
  return q;
}

void ASIOREBUFFER::Append(const void* source, size_t bytes) {
  if (source) {
    const auto* p = static_cast<const uint8_t*>(source);
    data.insert(data.end(), p, p + bytes);
  } else {
    data.resize(data.size() + bytes, 0);
  }
}

size_t ASIOREBUFFER::Push(const void* source, size_t bytes) {
  std::unique_lock<std::recursive_mutex> held;
  if (mutex) {
    held = std::unique_lock<std::recursive_mutex>(*mutex);
  }
  Append(source, bytes);
  if (event) {
    SetEvent(Event());
  }
  return data.size();
}

size_t ASIOREBUFFER::Pop(void* dest, size_t bytes) {
  std::unique_lock<std::recursive_mutex> held;
  if (mutex) {
    held = std::unique_lock<std::recursive_mutex>(*mutex);
  }
  const size_t n = std::min(bytes, data.size());
  if (dest && n > 0) {
    std::memcpy(dest, data.data(), n);
  }
  data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  if (data.empty() && event) {
    ResetEvent(Event());
  }
  return n;
}

size_t ASIOREBUFFER::Size() const {
  std::unique_lock<std::recursive_mutex> held;
  if (mutex) {
    held = std::unique_lock<std::recursive_mutex>(*mutex);
  }
  return data.size();
}

void ASIOREBUFFER::Reserve(size_t bytes) {
  std::unique_lock<std::recursive_mutex> held;
  if (mutex) {
    held = std::unique_lock<std::recursive_mutex>(*mutex);
  }
  data.reserve(bytes);
}

bool Dravis::Stopping() const {
  return !stopEvent_ || WaitForSingleObject(stopEvent_, 0) != WAIT_TIMEOUT;
}

AsioError Dravis::StartThreads() {
  // Channels and queues exist before any thread runs, so that no thread resizes a list another
  // one reads. A restart empties the queues: nothing of the previous run plays again.
  for (ASIOPORT& port : ports_) {
    const size_t count = static_cast<size_t>(std::max(port.channelCount, 0));
    while (port.channels.size() < count) {
      PORTCHANNEL channel;
      channel.queue = ASIOREBUFFER::Make();
      if (!channel.queue.event) {
        return ASE_HWMalfunction;
      }
      port.channels.push_back(std::move(channel));
    }
    port.channels.resize(count);
    for (PORTCHANNEL& channel : port.channels) {
      channel.queue.Pop(nullptr, channel.queue.Size());
      channel.queue.Reserve(ASIOREBUFFER::kQueueReserve);
    }
    if (port.Ready()) {
      ResetEvent(port.Ready());
    }
  }
  ClearInnerDriverClaims();

  auto launch = [this](ThreadStart::Body body, size_t port) {
    auto* start = new ThreadStart{this, body, port};
    HANDLE thread = CreateThread(nullptr, 0, RunDriverThread, start, 0, nullptr);
    if (!thread) {
      delete start;
      return false;
    }
    threads_.push_back(thread);
    return true;
  };

  threads_.reserve(ports_.size() + 1);
  for (size_t i = 0; i < ports_.size(); ++i) {
    ASIOPORT& port = ports_[i];
    if (port.isOutput || port.endpointIndex == -1) {
      continue;
    }
    // An audio client keeps the event it was given for its whole life (it refuses a second
    // one), so the event is made once per port and kept across stop and start.
    if (!port.captureEvent) {
      port.captureEvent = MakeSharedEvent(false);
      if (!port.captureEvent) {
        return ASE_HWMalfunction;
      }
      if (port.audioClient && FAILED(port.audioClient->SetEventHandle(port.CaptureEvent()))) {
        // A device that refuses the event never clocks the client: it takes no part in the run.
        port.captureEvent.reset();
        continue;
      }
    }
    ResetEvent(port.CaptureEvent());
    if (!launch(ThreadStart::Body::Capture, i)) {
      return ASE_HWMalfunction;
    }
    if (port.audioClient) {
      port.audioClient->Start();
    }
    ++captureThreads_;
  }
  for (size_t i = 0; i < ports_.size(); ++i) {
    ASIOPORT& port = ports_[i];
    if (!port.isOutput) {
      continue;
    }
    if (QueueDriven(port)) {
      port.doneEvent = MakeSharedEvent(false);
      if (!port.doneEvent || !launch(ThreadStart::Body::Play, i)) {
        return ASE_HWMalfunction;
      }
      continue;
    }
    if (!port.audioClient) {
      continue;
    }
    if (!port.renderEvent) {
      port.renderEvent = MakeSharedEvent(false);
      if (!port.renderEvent) {
        return ASE_HWMalfunction;
      }
      if (FAILED(port.audioClient->SetEventHandle(port.RenderEvent()))) {
        port.renderEvent.reset();
        continue;
      }
    }
    ResetEvent(port.RenderEvent());
    port.doneEvent = MakeSharedEvent(false);
    if (!port.doneEvent || !launch(ThreadStart::Body::PlayWithoutRecording, i)) {
      return ASE_HWMalfunction;
    }
    port.audioClient->Start();
  }
  // With no capture thread the output ports clock the client; when none of them has a render
  // thread either, no buffer would ever arrive: the start fails rather than report success.
  const bool clocked =
      captureThreads_ > 0 ||
      std::any_of(ports_.begin(), ports_.end(), [](const ASIOPORT& p) { return p.isOutput && p.Done(); });
  if (!clocked) {
    return ASE_HWMalfunction;
  }
  if (!launch(ThreadStart::Body::Clock, 0)) {
    return ASE_HWMalfunction;
  }
  // Inner drivers start last: their first callbacks find the capture events made above.
  std::vector<IAsioDriver*> started;
  for (ASIOPORT& port : ports_) {
    IAsioDriver* inner = port.innerDriver.Get();
    if (inner && std::find(started.begin(), started.end(), inner) == started.end()) {
      started.push_back(inner);
      inner->start();
    }
  }
  return ASE_OK;
}

void Dravis::StopThreads() {
  std::vector<IAsioDriver*> stopped;
  for (ASIOPORT& port : ports_) {
    IAsioDriver* inner = port.innerDriver.Get();
    if (inner && std::find(stopped.begin(), stopped.end(), inner) == stopped.end()) {
      stopped.push_back(inner);
      inner->stop();
    }
  }
  // Wake every wait: the threads see stopEvent after any wake-up and end.
  for (ASIOPORT& port : ports_) {
    for (HANDLE h : {port.Ready(), port.Done(), port.CaptureEvent(), port.RenderEvent()}) {
      if (h) {
        SetEvent(h);
      }
    }
    for (PORTCHANNEL& channel : port.channels) {
      if (channel.queue.Event()) {
        SetEvent(channel.queue.Event());
      }
    }
  }
  if (runEvent_) {
    SetEvent(runEvent_);
  }
  const ULONGLONG deadline = GetTickCount64() + kStopWaitMs;
  for (size_t first = 0; first < threads_.size(); first += MAXIMUM_WAIT_OBJECTS) {
    const DWORD n = static_cast<DWORD>(std::min<size_t>(threads_.size() - first, MAXIMUM_WAIT_OBJECTS));
    const ULONGLONG now = GetTickCount64();
    WaitForMultipleObjects(n, threads_.data() + first, TRUE,
                           now < deadline ? static_cast<DWORD>(deadline - now) : 0);
  }
  for (HANDLE thread : threads_) {
    CloseHandle(thread);
  }
  threads_.clear();
  for (ASIOPORT& port : ports_) {
    if (port.audioClient && (port.captureClient || port.renderClient)) {
      port.audioClient->Stop();
      port.audioClient->Reset();
    }
    port.doneEvent.reset();
  }
}

void Dravis::CaptureThread(size_t portIndex) {
  captureRunning_ = 1;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  ASIOPORT& port = ports_[portIndex];
  const size_t clientBytes = static_cast<size_t>(bufferSize_) * static_cast<size_t>(bytesPerSample_);
  const size_t width = port.format.Format.wBitsPerSample / 8u;
  std::vector<float> innerBlock;
  if (port.innerDriver) {
    // An inner driver delivers at most a few of its buffers per wake-up; the block keeps whatever
    // capacity a larger burst needed.
    innerBlock.reserve(static_cast<size_t>(std::max(port.channelCount, 1)) * 65536u);
  }
  HANDLE waits[2] = {port.CaptureEvent(), stopEvent_};

  // Appends `frames` interleaved device frames of `channels` channels at `sampleWidth` bytes.
  auto convert = [&](const uint8_t* data, size_t frames, size_t channels, size_t sampleWidth,
                     bool silent) {
    bool full = false;
    std::lock_guard<std::recursive_mutex> held(*port.lock);
    const size_t used = std::min(channels, port.channels.size());
    for (size_t j = 0; j < used; ++j) {
      PORTCHANNEL& channel = port.channels[j];
      float factor = 1.0f;
      const bool gain = GainFactor(channel.gainDb, factor);
      for (size_t i = 0; i < frames; ++i) {
        const uint8_t* sample = data + (i * channels + j) * sampleWidth;
        int32_t client = 0;
        if (silent || !data) {
          client = 0;
        } else if (sampleWidth == 2) {
          int16_t v = 0;
          std::memcpy(&v, sample, 2);
          if (gain) {
            v = Saturate16(static_cast<float>(v) * factor);
          }
          client = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
        } else if (sampleWidth == 4) {
          float x = 0;
          std::memcpy(&x, sample, 4);
          client = ClientFromFloat(gain ? x * factor : x);
        } else if (sampleWidth == 3) {
          const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(sample[0]) << 8 |
                                                 static_cast<uint32_t>(sample[1]) << 16 |
                                                 static_cast<uint32_t>(sample[2]) << 24);
          client = gain ? ClientFromFloat(FloatFromClient(v) * factor) : v;
        }
        uint8_t bytes[4];
        WriteInt32(bytes, client);
        channel.queue.Append(bytes, 4);
      }
      full = full || channel.queue.data.size() >= clientBytes;
    }
    return full;
  };

  while (true) {
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 || Stopping()) {
      break;
    }
    bool ready = false;
    if (port.innerDriver) {
      int32_t channels = 0;
      const size_t frames = TakeInnerInput(port.innerDriver.Get(), innerBlock, channels);
      if (frames > 0 && channels > 0) {
        ready = convert(reinterpret_cast<const uint8_t*>(innerBlock.data()), frames,
                        static_cast<size_t>(channels), 4, false);
      }
    } else if (port.captureClient) {
      UINT32 packet = 0;
      if (FAILED(port.captureClient->GetNextPacketSize(&packet))) {
        packet = 0;
      }
      while (packet > 0) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        if (FAILED(port.captureClient->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) {
          break;
        }
        ready = convert(data, frames, port.format.Format.nChannels, width,
                        (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0) ||
                ready;
        port.captureClient->ReleaseBuffer(frames);
        if (FAILED(port.captureClient->GetNextPacketSize(&packet))) {
          break;
        }
      }
    }
    if (ready) {
      SetEvent(port.Ready());
    }
  }
  captureRunning_ = 0;
}

void Dravis::PlayThread(size_t portIndex) {
  renderRunning_ = 1;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  ASIOPORT& port = ports_[portIndex];
  const size_t frameLimit = static_cast<size_t>(bufferSize_);
  size_t channels = port.channels.size();
  if (port.innerDriver) {
    channels = std::min(channels, static_cast<size_t>(std::max(InnerDriverOutputs(port.innerDriver.Get()), 0)));
  }
  std::vector<float> block(kPlayBlockSamples, 0.0f);
  std::vector<int32_t> samples(frameLimit, 0);
  std::vector<HANDLE> waits;
  for (const PORTCHANNEL& channel : port.channels) {
    waits.push_back(channel.queue.Event());
  }

  while (true) {
    if (!WaitAllOrStop(waits, kDoneWaitMs, stopEvent_) || Stopping()) {
      break;
    }
    if (DiscardsOutput(port)) {
      // Nothing plays these queues: drop what the client clock queued so that they stay empty.
      for (PORTCHANNEL& channel : port.channels) {
        channel.queue.Pop(nullptr, channel.queue.Size());
      }
      SetEvent(port.Ready());
      SetEvent(port.Done());
      continue;
    }
    std::lock_guard<std::recursive_mutex> held(*port.lock);
    size_t n = port.channels.empty() ? 0 : std::min(frameLimit, port.channels[0].queue.Size() / 4);
    if (channels > 0) {
      n = std::min(n, kPlayBlockSamples / channels);
    }
    for (size_t t = 0; t < channels; ++t) {
      PORTCHANNEL& channel = port.channels[t];
      const size_t taken = channel.queue.Pop(samples.data(), n * 4) / 4;
      float factor = 1.0f;
      const bool gain = GainFactor(channel.gainDb, factor);
      for (size_t i = 0; i < n; ++i) {
        float x = i < taken ? FloatFromClient(samples[i]) : 0.0f;
        if (gain) {
          x *= factor;
        }
        block[i * channels + t] = x;
      }
    }
    flushRequest = 0;
    if (port.innerDriver && n > 0) {
      PushInnerOutput(port.innerDriver.Get(), block.data(), n, static_cast<int32_t>(channels));
    }
    SetEvent(port.Done());
  }
  renderRunning_ = 0;
  SetEvent(port.Done());
}

void Dravis::PlayThreadWithoutRecording(size_t portIndex) {
  ASIOPORT& port = ports_[portIndex];
  UINT32 deviceFrames = 0;
  if (!port.audioClient || !port.renderClient || FAILED(port.audioClient->GetBufferSize(&deviceFrames))) {
    return;
  }
  const size_t channels = port.format.Format.nChannels;
  const size_t width = port.format.Format.wBitsPerSample / 8u;
  const size_t used = std::min(channels, port.channels.size());
  std::vector<std::vector<int32_t>> work(used, std::vector<int32_t>(deviceFrames, 0));
  HANDLE deviceWait[2] = {port.RenderEvent(), stopEvent_};
  HANDLE runWait[2] = {runEvent_, stopEvent_};

  while (true) {
    if (WaitForMultipleObjects(2, deviceWait, FALSE, INFINITE) == WAIT_FAILED || Stopping()) {
      break;
    }
    SetEvent(port.Ready());
    UINT32 padding = 0;
    if (FAILED(port.audioClient->GetCurrentPadding(&padding))) {
      break;
    }
    const size_t space = deviceFrames > padding ? deviceFrames - padding : 0;
    const size_t queued =
        channels > 0 && port.channels.size() >= channels ? port.channels[channels - 1].queue.Size() / 4 : 0;
    size_t count = std::min(space, queued);
    if (count < static_cast<size_t>(bufferSize_)) {
      continue;
    }
    BYTE* data = nullptr;
    if (FAILED(port.renderClient->GetBuffer(static_cast<UINT32>(count), &data)) || !data) {
      continue;
    }
    SetEvent(port.Ready());
    if (WaitForMultipleObjects(2, runWait, FALSE, INFINITE) == WAIT_FAILED || Stopping()) {
      port.renderClient->ReleaseBuffer(0, 0);
      break;
    }
    for (size_t c = 0; c < used; ++c) {
      count = std::min(count, port.channels[c].queue.Pop(work[c].data(), count * 4) / 4);
    }
    for (size_t c = 0; c < used; ++c) {
      float factor = 1.0f;
      const bool gain = GainFactor(port.channels[c].gainDb, factor);
      for (size_t i = 0; i < count; ++i) {
        float x = FloatFromClient(work[c][i]);
        if (gain) {
          x *= factor;
        }
        uint8_t* at = data + (i * channels + c) * width;
        if (width == 4) {
          std::memcpy(at, &x, 4);
        } else if (width == 2) {
          const int16_t v = Saturate16(x * 32768.0f);
          std::memcpy(at, &v, 2);
        }
      }
    }
    if (FAILED(port.renderClient->ReleaseBuffer(static_cast<UINT32>(count), 0))) {
      break;
    }
    SetEvent(port.Done());
  }
  SetEvent(port.Done());
  SetEvent(port.Ready());
}

void Dravis::RecordLoop() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  const size_t clientBytes = static_cast<size_t>(bufferSize_) * static_cast<size_t>(bytesPerSample_);
  // The ports that clock a cycle: input ports with a capture thread, output ports with a render
  // thread (a port whose device refused its event has neither and would never become ready).
  std::vector<HANDLE> captureList;
  std::vector<HANDLE> renderList;
  std::vector<HANDLE> doneList;
  for (const ASIOPORT& port : ports_) {
    if (!port.isOutput && port.CaptureEvent() && port.Ready()) {
      captureList.push_back(port.Ready());
    }
    if (port.isOutput && port.Done()) {
      renderList.push_back(port.Ready());
      doneList.push_back(port.Done());
    }
  }
  const std::vector<HANDLE>& clock = captureThreads_ > 0 ? captureList : renderList;
  const bool convert = sampleType_ == kSampleTypeInt32LSB;
  long h = 1;

  while (true) {
    if (clock.empty() || !WaitAllOrStop(clock, INFINITE, stopEvent_) || Stopping()) {
      break;
    }
    h ^= 1;
    for (ASIOPORT& port : ports_) {
      if (port.isOutput) {
        continue;
      }
      std::lock_guard<std::recursive_mutex> held(*port.lock);
      bool low = false;
      for (size_t k = 0; k < port.channels.size(); ++k) {
        ASIOREBUFFER& queue = port.channels[k].queue;
        uint8_t* d = k < port.halves[h].size() ? port.halves[h][k].data() : nullptr;
        std::lock_guard<std::recursive_mutex> queueHeld(*queue.mutex);
        queue.Pop(d, clientBytes);
        low = low || queue.data.size() < clientBytes;
      }
      if (low) {
        ResetEvent(port.Ready());
      }
    }

    samplePosition_ += static_cast<uint64_t>(bufferSize_);
    if (callbacks_.bufferSwitch) {
      callbacks_.bufferSwitch(h, 1);
    }

    for (ASIOPORT& port : ports_) {
      if (!port.isOutput) {
        continue;
      }
      std::lock_guard<std::recursive_mutex> held(*port.lock);
      for (size_t k = 0; k < port.channels.size(); ++k) {
        uint8_t* g = k < port.halves[h].size() ? port.halves[h][k].data() : nullptr;
        if (g && convert) {
          // Direct monitoring: channel k of every monitored capture port, the first replacing the
          // client's output, the others soft-mixed into it.
          bool first = true;
          for (const ASIOPORT& source : ports_) {
            if (source.isOutput) {
              continue;
            }
            for (const PORTCHANNEL& monitored : source.channels) {
              if (!monitored.directMonitoring) {
                continue;
              }
              const uint8_t* in = k < source.halves[h].size() ? source.halves[h][k].data() : nullptr;
              if (first) {
                if (in) {
                  std::memcpy(g, in, clientBytes);
                } else {
                  std::memset(g, 0, clientBytes);
                }
                first = false;
              } else if (in) {
                for (size_t i = 0; i < clientBytes; i += 4) {
                  WriteInt32(g + i, ClientFromFloat(SoftMix(FloatFromClient(ReadInt32(g + i)),
                                                            FloatFromClient(ReadInt32(in + i)))));
                }
              }
            }
          }
        }
        port.channels[k].queue.Push(g, clientBytes);
      }
      if (captureThreads_ > 0) {
        SetEvent(port.Ready());
      }
    }

    SetEvent(runEvent_);
    if (captureThreads_ == 0) {
      for (const ASIOPORT& port : ports_) {
        if (port.isOutput && port.Ready()) {
          ResetEvent(port.Ready());
        }
      }
    }
    WaitAllOrStop(doneList, kDoneWaitMs, stopEvent_);
    ResetEvent(runEvent_);
  }
}
