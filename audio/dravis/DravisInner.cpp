// Inner ASIO drivers: opening one as two ports of the driver, and the bridge that its callbacks
// run between the inner driver's buffers and the two float queues of its record.
//
// Design: the ASIO callbacks carry no context, so they find their record through the process-wide
// list by the calling thread (FindInnerRecord). The list mutex is held only to find or change a
// record; conversion, resampling and the queue operations run outside it. A record is fully
// built (work vectors and resamplers sized for the larger of the two buffer sizes that opening may
// settle on) before it enters the list, so a callback never allocates, and records leave the list
// only while no inner driver runs (ReleaseInnerDriverRecords), so a found pointer stays valid for
// the callback's whole body.
//
// Samples: to float and back by the inner channel's sample type (16: s / 2^15, 18: s / 2^31,
// 19: unchanged); float to integer truncates toward zero and clamps at the type's range, so a
// sample at or beyond full scale never wraps to the other sign.
#include "dravis/DravisInner.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "fxown/ResampleBuffer.h"

using Microsoft::WRL::ComPtr;

namespace {

// Resampled output room per channel beyond the nominal count (floats).
constexpr int64_t kResampleMargin = 40000;

constexpr long kTypeInt16 = 16;
constexpr long kTypeInt32 = 18;
constexpr long kTypeFloat32 = 19;

// The interleaved 32-bit float layout of inner-driver ports.
constexpr GUID kSubtypeIeeeFloat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::mutex& ListMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::shared_ptr<ASIOINASIO>>& Records() {
  static std::vector<std::shared_ptr<ASIOINASIO>> records;
  return records;
}

// Sample `j` of a buffer of `type` as float; 0 for types not handled.
float ReadSample(const void* buffer, long type, size_t j) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  switch (type) {
    case kTypeInt16: {
      int16_t s = 0;
      std::memcpy(&s, bytes + j * 2, 2);
      return static_cast<float>(s) / 32768.0f;
    }
    case kTypeInt32: {
      int32_t s = 0;
      std::memcpy(&s, bytes + j * 4, 4);
      return static_cast<float>(static_cast<double>(s) / 2147483648.0);
    }
    case kTypeFloat32: {
      float s = 0;
      std::memcpy(&s, bytes + j * 4, 4);
      return s;
    }
    default:
      return 0.0f;
  }
}

// The integer part of x x scale, clamped to [low, high]; NaN gives 0.
double ScaledClamped(float x, double scale, double low, double high) {
  if (std::isnan(x)) {
    return 0.0;
  }
  const double v = std::trunc(static_cast<double>(x) * scale);
  return std::clamp(v, low, high);
}

// Writes `x` as sample `j` of a buffer of `type`; types not handled are left alone.
void WriteSample(void* buffer, long type, size_t j, float x) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  switch (type) {
    case kTypeInt16: {
      const auto s = static_cast<int16_t>(ScaledClamped(x, 32768.0, -32768.0, 32767.0));
      std::memcpy(bytes + j * 2, &s, 2);
      break;
    }
    case kTypeInt32: {
      const auto s = static_cast<int32_t>(ScaledClamped(x, 2147483648.0, -2147483648.0, 2147483647.0));
      std::memcpy(bytes + j * 4, &s, 4);
      break;
    }
    case kTypeFloat32:
      std::memcpy(bytes + j * 4, &x, 4);
      break;
    default:
      break;
  }
}

// The record whose buffer-switch thread is the caller's, without claiming one.
ASIOINASIO* RecordOfSwitchThread() {
  const auto self = static_cast<uint32_t>(GetCurrentThreadId());
  std::lock_guard<std::mutex> lock(ListMutex());
  for (const auto& r : Records()) {
    if (r->switchThread == self) {
      return r.get();
    }
  }
  return nullptr;
}

// The records of `driver`, one at a time and outside the list mutex (records stay in the list
// while their driver can be running).
template <typename Action>
void ForEachRecordOf(IAsioDriver* driver, Action action) {
  if (!driver) {
    return;
  }
  for (size_t i = 0;; ++i) {
    ASIOINASIO* found = nullptr;
    {
      std::lock_guard<std::mutex> lock(ListMutex());
      auto& records = Records();
      for (; i < records.size(); ++i) {
        if (records[i]->driver == driver) {
          found = records[i].get();
          break;
        }
      }
    }
    if (!found) {
      return;
    }
    action(*found);
  }
}

// The first port of the owner bound to the record's driver in the given direction.
ASIOPORT* BoundPort(ASIOINASIO& rec, bool output) {
  if (!rec.owner) {
    return nullptr;
  }
  for (ASIOPORT& port : rec.owner->Ports()) {
    if ((port.isOutput != 0) == output && port.innerDriver.Get() == rec.driver) {
      return &port;
    }
  }
  return nullptr;
}

WAVEFORMATEXTENSIBLE InnerPortFormat(int32_t channels, int32_t rate) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = static_cast<WORD>(channels);
  f.Format.nSamplesPerSec = static_cast<DWORD>(rate);
  f.Format.wBitsPerSample = 32;
  f.Format.nBlockAlign = static_cast<WORD>(channels * 4);
  f.Format.nAvgBytesPerSec = static_cast<DWORD>(rate) * f.Format.nBlockAlign;
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = 32;
  f.SubFormat = kSubtypeIeeeFloat;
  return f;
}

// Frames (per channel) at the driver's rate that one output switch of `frames` inner frames takes:
// frames x R / r rounded up, so that what is taken always resamples to a whole inner buffer. (The
// integer part of frames x outputs x R / r raised to a multiple of outputs falls a frame short of
// it whenever frames x R / r has a fraction below 1 / outputs, with one output at every buffer, and
// the inner buffer would then end short of its last sample.)
int64_t OutputFramesTaken(int64_t frames, int64_t driverRate, int64_t innerRate) {
  if (frames <= 0 || driverRate <= 0 || innerRate <= 0) {
    return 0;
  }
  return (frames * driverRate + innerRate - 1) / innerRate;
}

// Sizes the work vectors of the buffer-switch thread for buffers of up to `frames` frames at the
// driver's rate `driverRate`, and prepares one resampler per channel and direction when the rates
// differ, so that no callback allocates.
void PrepareWork(ASIOINASIO& rec, int64_t frames, int32_t driverRate) {
  const auto inputs = static_cast<size_t>(rec.inputs);
  const auto outputs = static_cast<size_t>(rec.outputs);
  const bool resample = driverRate > 0 && rec.sampleRate > 0 && rec.sampleRate != driverRate;
  const int64_t taken = OutputFramesTaken(frames, driverRate, rec.sampleRate);
  const int64_t inputRoom = resample ? frames * driverRate / rec.sampleRate + kResampleMargin : frames;
  const int64_t outputRoom = frames + kResampleMargin;

  rec.inputBlock.assign(inputs * static_cast<size_t>(inputRoom), 0.0f);
  rec.outputBlock.assign(outputs * static_cast<size_t>(resample ? taken : frames), 0.0f);
  rec.channelWork.assign(static_cast<size_t>(std::max(frames, taken)), 0.0f);
  rec.inputResamplers.clear();
  rec.inputConverted.clear();
  rec.outputResamplers.clear();
  rec.outputConverted.clear();
  if (!resample) {
    return;
  }
  for (size_t i = 0; i < inputs; ++i) {
    auto r = std::make_unique<RESAMPLER>();
    if (!PrepareResampleBuffer(rec.sampleRate, driverRate, *r)) {
      r.reset();
    }
    rec.inputResamplers.push_back(std::move(r));
    rec.inputConverted.emplace_back(static_cast<size_t>(inputRoom), 0.0f);
  }
  for (size_t k = 0; k < outputs; ++k) {
    auto r = std::make_unique<RESAMPLER>();
    if (!PrepareResampleBuffer(driverRate, rec.sampleRate, *r)) {
      r.reset();
    }
    rec.outputResamplers.push_back(std::move(r));
    rec.outputConverted.emplace_back(static_cast<size_t>(outputRoom), 0.0f);
  }
}

// The inner driver's input buffers `index` into the input queue.
void BridgeInput(ASIOINASIO& rec, long index, int32_t driverRate) {
  const auto inputs = static_cast<size_t>(rec.inputs);
  const auto frames = static_cast<size_t>(rec.bufferSize);
  if (inputs == 0 || frames == 0 || rec.bufferInfos.size() < inputs || rec.channelInfos.size() < inputs) {
    return;
  }
  size_t delivered = 0;
  if (rec.sampleRate == driverRate) {
    if (rec.inputBlock.size() < inputs * frames) {
      return;
    }
    for (size_t i = 0; i < inputs; ++i) {
      const void* buffer = rec.bufferInfos[i].buffers[index];
      const long type = rec.channelInfos[i].type;
      for (size_t j = 0; j < frames; ++j) {
        rec.inputBlock[i + j * inputs] = buffer ? ReadSample(buffer, type, j) : 0.0f;
      }
    }
    delivered = frames;
  } else {
    if (rec.inputResamplers.size() < inputs || rec.inputConverted.size() < inputs ||
        rec.channelWork.size() < frames) {
      return;
    }
    long first = -1;
    for (size_t i = 0; i < inputs; ++i) {
      const void* buffer = rec.bufferInfos[i].buffers[index];
      const long type = rec.channelInfos[i].type;
      for (size_t j = 0; j < frames; ++j) {
        rec.channelWork[j] = buffer ? ReadSample(buffer, type, j) : 0.0f;
      }
      std::vector<float>& out = rec.inputConverted[i];
      int produced = -1;
      if (rec.inputResamplers[i]) {
        produced = ResampleBuffer(rec.sampleRate, driverRate, rec.channelWork.data(), static_cast<int>(frames),
                                  out.data(), static_cast<int>(out.size()), *rec.inputResamplers[i]);
      }
      if (i == 0) {
        first = produced;
      }
      // A channel that produced fewer samples than the first is padded with silence.
      for (long j = std::max(produced, 0); j < first; ++j) {
        out[static_cast<size_t>(j)] = 0.0f;
      }
    }
    if (first <= 0) {
      return;
    }
    delivered = std::min(static_cast<size_t>(first), rec.inputBlock.size() / inputs);
    for (size_t i = 0; i < inputs; ++i) {
      const std::vector<float>& out = rec.inputConverted[i];
      for (size_t j = 0; j < delivered; ++j) {
        rec.inputBlock[i + j * inputs] = out[j];
      }
    }
  }
  rec.input.Push(rec.inputBlock.data(), inputs * delivered * sizeof(float));
}

// The output queue into the inner driver's output buffers `index`, when it holds enough.
void BridgeOutput(ASIOINASIO& rec, long index, int32_t driverRate) {
  const auto inputs = static_cast<size_t>(rec.inputs);
  const auto outputs = static_cast<size_t>(rec.outputs);
  const auto frames = static_cast<size_t>(rec.bufferSize);
  if (outputs == 0 || frames == 0 || rec.bufferInfos.size() < inputs + outputs ||
      rec.channelInfos.size() < inputs + outputs || !BoundPort(rec, true)) {
    return;
  }
  if (rec.sampleRate == driverRate) {
    const size_t floats = outputs * frames;
    if (rec.outputBlock.size() < floats || rec.output.Size() < floats * sizeof(float)) {
      return;
    }
    rec.output.Pop(rec.outputBlock.data(), floats * sizeof(float));
    for (size_t k = 0; k < outputs; ++k) {
      void* buffer = rec.bufferInfos[inputs + k].buffers[index];
      if (!buffer) {
        continue;
      }
      const long type = rec.channelInfos[inputs + k].type;
      for (size_t j = 0; j < frames; ++j) {
        WriteSample(buffer, type, j, rec.outputBlock[k + j * outputs]);
      }
    }
    return;
  }
  const auto taken =
      static_cast<size_t>(OutputFramesTaken(rec.bufferSize, driverRate, rec.sampleRate));
  const size_t floats = taken * outputs;
  if (taken == 0 || rec.outputBlock.size() < floats || rec.channelWork.size() < taken ||
      rec.outputResamplers.size() < outputs || rec.outputConverted.size() < outputs ||
      rec.output.Size() < floats * sizeof(float)) {
    return;
  }
  rec.output.Pop(rec.outputBlock.data(), floats * sizeof(float));
  for (size_t k = 0; k < outputs; ++k) {
    for (size_t j = 0; j < taken; ++j) {
      rec.channelWork[j] = rec.outputBlock[k + j * outputs];
    }
    std::vector<float>& out = rec.outputConverted[k];
    int produced = -1;
    if (rec.outputResamplers[k]) {
      produced = ResampleBuffer(driverRate, rec.sampleRate, rec.channelWork.data(), static_cast<int>(taken),
                                out.data(), static_cast<int>(out.size()), *rec.outputResamplers[k]);
    }
    void* buffer = rec.bufferInfos[inputs + k].buffers[index];
    if (!buffer || produced <= 0) {
      continue;
    }
    const long type = rec.channelInfos[inputs + k].type;
    // A block one sample short (the converter keeps a little history) holds its last sample.
    for (size_t j = 0; j < frames; ++j) {
      const size_t from = std::min(j, static_cast<size_t>(produced) - 1);
      WriteSample(buffer, type, j, out[from]);
    }
  }
}

}  // namespace

ASIOINASIO* FindInnerRecord(bool forMessages) {
  const auto self = static_cast<uint32_t>(GetCurrentThreadId());
  std::lock_guard<std::mutex> lock(ListMutex());
  auto& records = Records();
  for (const auto& r : records) {
    if ((forMessages ? r->messageThread : r->switchThread) == self) {
      return r.get();
    }
  }
  for (const auto& r : records) {
    uint32_t& id = forMessages ? r->messageThread : r->switchThread;
    if (id == 0) {
      id = self;
      return r.get();
    }
  }
  return nullptr;
}

AsioTime* InnerBufferSwitchTimeInfo(AsioTime* time, long index, AsioBool) {
  try {
    ASIOINASIO* rec = FindInnerRecord(false);
    if (!rec) {
      return nullptr;
    }
    if ((index == 0 || index == 1) && rec->owner) {
      const int32_t driverRate = rec->owner->SampleRate();
      if (driverRate > 0 && rec->sampleRate > 0) {
        if (ASIOPORT* capture = BoundPort(*rec, false)) {
          BridgeInput(*rec, index, driverRate);
          if (HANDLE event = capture->CaptureEvent()) {
            SetEvent(event);
          }
        }
        BridgeOutput(*rec, index, driverRate);
        // Without capture ports the client clock follows the output ports: an inner driver's
        // output port is ready at each of the inner driver's buffers.
        if (ASIOPORT* render = BoundPort(*rec, true)) {
          if (HANDLE ready = render->Ready()) {
            SetEvent(ready);
          }
        }
      }
    }
    if (time) {
      std::memcpy(&rec->timeInfo, time, sizeof(AsioTime));
    }
    return &rec->timeInfo;
  } catch (...) {
    return nullptr;
  }
}

void InnerBufferSwitch(long index, AsioBool directProcess) {
  InnerBufferSwitchTimeInfo(nullptr, index, directProcess);
}

void InnerSampleRateDidChange(AsioSampleRate) {
  try {
    ASIOINASIO* rec = RecordOfSwitchThread();
    if (rec && rec->owner) {
      if (const auto message = rec->owner->ClientCallbacks().asioMessage) {
        message(3, 0, nullptr, nullptr);
      }
    }
  } catch (...) {
  }
}

long InnerAsioMessage(long selector, long value, void*, double*) {
  try {
    ASIOINASIO* rec = FindInnerRecord(true);
    if (!rec) {
      return 0;
    }
    switch (selector) {
      case 1:
        return AsioHostAnswersSelector(value) ? 1 : 0;
      case 2:
        return 2;
      case 3:
        if (rec->owner) {
          if (const auto message = rec->owner->ClientCallbacks().asioMessage) {
            message(3, 0, nullptr, nullptr);
          }
        }
        return 1;
      case 5:
      case 6:
      case 7:
        return 1;
      case 15:
        OutputDebugStringA("OVERLOAD!!! ---------------------- \r\n");
        return 0;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

void OpenInnerDriverPorts(Dravis& owner, const std::shared_ptr<ENDPOINT>& entry, int32_t endpointIndex,
                          std::vector<ASIOPORT>& ports) {
  if (!entry || !entry->isAsio || IsEqualGUID(entry->asioClassId, DravisClassId)) {
    return;
  }
  ComPtr<IAsioDriver> driver;
  if (FAILED(CoCreateInstance(entry->asioClassId, nullptr, CLSCTX_ALL, entry->asioClassId,
                              reinterpret_cast<void**>(driver.GetAddressOf()))) ||
      !driver) {
    return;
  }
  if (driver->init(nullptr) != 1) {
    return;
  }

  int32_t rate = owner.SampleRate();
  if (driver->canSampleRate(rate) != ASE_OK) {
    AsioSampleRate own = 0;
    if (driver->getSampleRate(&own) != ASE_OK || !(own >= 1.0) || own > 2147483647.0) {
      // Neither the driver's rate nor its own: nothing could be exchanged at a known pace.
      return;
    }
    rate = static_cast<int32_t>(own);
  } else {
    driver->setSampleRate(rate);
  }

  long inputs = 0;
  long outputs = 0;
  if (driver->getChannels(&inputs, &outputs) != ASE_OK) {
    return;
  }
  inputs = std::max(inputs, 0L);
  outputs = std::max(outputs, 0L);
  if (inputs == 0 && outputs == 0) {
    return;
  }

  auto makePort = [&](long channels, bool output) {
    ASIOPORT p;
    p.name = entry->displayName;
    p.endpointIndex = endpointIndex;
    p.endpoint = entry;
    p.innerDriver = driver;
    p.lock = std::make_shared<std::recursive_mutex>();
    p.readyEvent = MakeSharedEvent(true);
    p.channelCount = static_cast<int32_t>(channels);
    p.isOutput = output ? 1 : 0;
    p.format = InnerPortFormat(p.channelCount, rate);
    return p;
  };

  long minSize = 0;
  long maxSize = 0;
  long driverPreferred = 0;
  long granularity = 0;
  driver->getBufferSize(&minSize, &maxSize, &driverPreferred, &granularity);
  long preferred = driverPreferred;
  wchar_t classText[64] = {};
  if (StringFromGUID2(entry->asioClassId, classText, 64) > 0) {
    const int32_t fromSettings = ReadInnerDriverPreferredSize(Dravis::SettingsFilePath(), classText);
    if (fromSettings > 0 && fromSettings >= minSize && fromSettings <= maxSize) {
      preferred = fromSettings;
    }
  }

  std::shared_ptr<ASIOINASIO> rec;
  try {
    rec = std::make_shared<ASIOINASIO>();
    rec->owner = &owner;
    rec->classId = entry->asioClassId;
    rec->driver = driver.Get();
    rec->inputs = static_cast<int32_t>(inputs);
    rec->outputs = static_cast<int32_t>(outputs);
    rec->callbacks = AsioCallbacks{InnerBufferSwitch, InnerSampleRateDidChange, InnerAsioMessage,
                                   InnerBufferSwitchTimeInfo};
    rec->input = ASIOREBUFFER::Make();
    rec->output = ASIOREBUFFER::Make();
    rec->input.Reserve(ASIOREBUFFER::kQueueReserve);
    rec->output.Reserve(ASIOREBUFFER::kQueueReserve);
    const auto channels = static_cast<size_t>(inputs + outputs);
    rec->channelInfos.assign(channels, AsioChannelInfo{});
    rec->bufferInfos.assign(channels, AsioBufferInfo{});
    for (size_t j = 0; j < channels; ++j) {
      AsioChannelInfo& info = rec->channelInfos[j];
      const bool isInput = static_cast<long>(j) < inputs;
      info.isInput = isInput ? 1 : 0;
      info.channel = isInput ? static_cast<long>(j) : static_cast<long>(j) - inputs;
      // A channel whose information cannot be had keeps type 0, which is neither read nor written.
      driver->getChannelInfo(&info);
      rec->bufferInfos[j].isInput = info.isInput;
      rec->bufferInfos[j].channelNum = info.channel;
    }
    rec->channelInfosCopy = rec->channelInfos;
    rec->sampleRate = rate;
    rec->bufferSize = static_cast<int32_t>(preferred);
    PrepareWork(*rec, std::max(std::max(preferred, driverPreferred), 0L), owner.SampleRate());

    ports.reserve(ports.size() + 2);
    if (inputs > 0) {
      ports.push_back(makePort(inputs, false));
    }
    if (outputs > 0) {
      ports.push_back(makePort(outputs, true));
    }
    std::lock_guard<std::mutex> lock(ListMutex());
    Records().push_back(rec);
  } catch (...) {
    // Without its record the inner driver's ports (if any were added) stay silent.
    return;
  }

  const long channels = inputs + outputs;
  if (driver->createBuffers(rec->bufferInfos.data(), channels, preferred, &rec->callbacks) != ASE_OK &&
      preferred != driverPreferred &&
      driver->createBuffers(rec->bufferInfos.data(), channels, driverPreferred, &rec->callbacks) == ASE_OK) {
    rec->bufferSize = static_cast<int32_t>(driverPreferred);
  }
}

void ReleaseInnerDriverRecords() {
  std::vector<std::shared_ptr<ASIOINASIO>> released;
  {
    std::lock_guard<std::mutex> lock(ListMutex());
    released.swap(Records());
  }
}

void ClearInnerDriverClaims() {
  std::lock_guard<std::mutex> lock(ListMutex());
  for (const auto& r : Records()) {
    r->switchThread = 0;
    r->messageThread = 0;
  }
}

size_t TakeInnerInput(IAsioDriver* driver, std::vector<float>& block, int32_t& channels) {
  block.clear();
  channels = 0;
  ForEachRecordOf(driver, [&](ASIOINASIO& rec) {
    channels = rec.inputs;
    const size_t bytes = rec.input.Size() / sizeof(float) * sizeof(float);
    if (bytes == 0) {
      return;
    }
    const size_t start = block.size();
    block.resize(start + bytes / sizeof(float));
    const size_t got = rec.input.Pop(block.data() + start, bytes);
    block.resize(start + got / sizeof(float));
  });
  return channels > 0 ? block.size() / static_cast<size_t>(channels) : 0;
}

void PushInnerOutput(IAsioDriver* driver, const float* block, size_t frames, int32_t channels) {
  if (!block || frames == 0 || channels <= 0) {
    return;
  }
  ForEachRecordOf(driver, [&](ASIOINASIO& rec) {
    if (rec.outputs == channels) {
      rec.output.Push(block, frames * static_cast<size_t>(channels) * sizeof(float));
    }
  });
}

int32_t InnerDriverOutputs(IAsioDriver* driver) {
  int32_t outputs = 0;
  bool found = false;
  ForEachRecordOf(driver, [&](ASIOINASIO& rec) {
    if (!found) {
      outputs = rec.outputs;
      found = true;
    }
  });
  return outputs;
}
