#pragma once
// Test support (used only by test executables): an in-process ASIO driver object that tests put
// into an ASIODEVICE's `instance`, so that the code that opens and asks drivers runs without
// any installed driver. Its answers are set through Config (sample rates it accepts, buffer-size
// limits, which steps fail) and it counts the calls it gets, so a test can see what was asked.
//
// Lifetime: Create() returns the object with one reference, owned by the caller; every holder
// releases its own reference and the object deletes itself with the last one. A test that wants
// to read the counters after the code under test let go keeps its reference until the end.
//
// Threads: one thread (the test's); the counters are plain integers.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "asio/AsioInterface.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeAsioDriver final : public IAsioDriver {
 public:
  struct Config {
    // The rates canSampleRate and setSampleRate accept, exactly.
    std::vector<double> rates = {48000.0, 96000.0};
    long minSize = 64;
    long maxSize = 2048;
    long preferredSize = 256;
    long granularity = 64;
    long inputs = 2;
    long outputs = 2;
    bool initFails = false;
    bool bufferSizeFails = false;
    bool channelsFail = false;
    // setSampleRate refuses every rate (canSampleRate still answers from `rates`).
    bool setSampleRateFails = false;
  };

  // Calls received.
  struct Calls {
    int init = 0;
    int getBufferSize = 0;
    int getChannels = 0;
    int canSampleRate = 0;
    int setSampleRate = 0;
    int controlPanel = 0;
  };

  static FakeAsioDriver* Create(const Config& config) { return new FakeAsioDriver(config); }

  Config config;
  Calls calls;
  // The last rate setSampleRate accepted; 0 before.
  double currentRate = 0.0;
  // The handle the last init got.
  void* initHandle = nullptr;

  // The number of references held (for tests that check that holders let go).
  ULONG References() const { return references_; }

  // IUnknown. Any interface id is answered with this object: a driver's interface id is its own
  // class id, which the tests choose freely.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // The driver.
  AsioBool init(void* systemHandle) override {
    ++calls.init;
    initHandle = systemHandle;
    return config.initFails ? 0 : 1;
  }
  void getDriverName(char* name) override {
    if (name) {
      lstrcpynA(name, "Fake driver", 32);
    }
  }
  long getDriverVersion() override { return 1; }
  void getErrorMessage(char* string) override {
    if (string) {
      string[0] = 0;
    }
  }
  AsioError start() override { return ASE_OK; }
  AsioError stop() override { return ASE_OK; }
  AsioError getChannels(long* numInputChannels, long* numOutputChannels) override {
    ++calls.getChannels;
    if (config.channelsFail) {
      return ASE_NotPresent;
    }
    *numInputChannels = config.inputs;
    *numOutputChannels = config.outputs;
    return ASE_OK;
  }
  AsioError getLatencies(long* inputLatency, long* outputLatency) override {
    *inputLatency = config.preferredSize;
    *outputLatency = config.preferredSize;
    return ASE_OK;
  }
  AsioError getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                          long* granularity) override {
    ++calls.getBufferSize;
    if (config.bufferSizeFails) {
      return ASE_NotPresent;
    }
    *minSize = config.minSize;
    *maxSize = config.maxSize;
    *preferredSize = config.preferredSize;
    *granularity = config.granularity;
    return ASE_OK;
  }
  AsioError canSampleRate(AsioSampleRate sampleRate) override {
    ++calls.canSampleRate;
    return Accepts(sampleRate) ? ASE_OK : ASE_NoClock;
  }
  AsioError getSampleRate(AsioSampleRate* sampleRate) override {
    *sampleRate = currentRate;
    return currentRate > 0.0 ? ASE_OK : ASE_NoClock;
  }
  AsioError setSampleRate(AsioSampleRate sampleRate) override {
    ++calls.setSampleRate;
    if (config.setSampleRateFails || !Accepts(sampleRate)) {
      return ASE_NoClock;
    }
    currentRate = sampleRate;
    return ASE_OK;
  }
  AsioError getClockSources(AsioClockSource*, long* numSources) override {
    *numSources = 0;
    return ASE_OK;
  }
  AsioError setClockSource(long) override { return ASE_OK; }
  AsioError getSamplePosition(AsioSamples*, AsioTimeStamp*) override { return ASE_NotPresent; }
  AsioError getChannelInfo(AsioChannelInfo*) override { return ASE_NotPresent; }
  AsioError createBuffers(AsioBufferInfo*, long, long, AsioCallbacks*) override {
    return ASE_NotPresent;
  }
  AsioError disposeBuffers() override { return ASE_OK; }
  AsioError controlPanel() override {
    ++calls.controlPanel;
    return ASE_OK;
  }
  AsioError future(long, void*) override { return ASE_NotPresent; }
  AsioError outputReady() override { return ASE_NotPresent; }

 private:
  explicit FakeAsioDriver(const Config& c) : config(c) {}
  ~FakeAsioDriver() = default;

  bool Accepts(double rate) const {
    return std::find(config.rates.begin(), config.rates.end(), rate) != config.rates.end();
  }

  ULONG references_ = 1;
};
#pragma GCC diagnostic pop
