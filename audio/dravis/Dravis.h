#pragma once
// Dravis, the suite's own software ASIO driver: a COM object answering the ASIO driver interface
// whose "device" is a list of ports. Each port binds one audio endpoint; the client sees the
// channels of all ports as one device, input ports first, then output ports, each port adding its
// channel count. ASIO input channel n is channel n among the input ports taken in order, output
// channel n likewise among the output ports.
//
// Life cycle: constructed (no ports) -> init (settings read, ports bound) -> createBuffers
// (buffers laid out: prepared) -> start (running) -> stop (prepared again) -> disposeBuffers
// (ports and buffers dropped: constructed) -> Release to 0 destroys the object.
// Operations out of order are refused with ASE_InvalidMode (start before createBuffers,
// createBuffers while running); disposeBuffers while running stops first.
//
// The object binds no endpoint itself yet: the port list stays empty unless a port builder fills
// Ports(), so a fresh driver reports 0 inputs and 0 outputs; the audio threads that move data
// between ports and the client's buffers are not part of it, so a running driver calls no
// bufferSwitch.
//
// Identity: class id DravisClassId; QueryInterface answers IUnknown and the class id used as an
// interface id (how a host tells this driver from others).
//
// Errors: null pointers and channel numbers out of range give ASE_InvalidParameter (-998) and are
// never dereferenced; so is a buffer size outside getBufferSize's minimum and maximum.
// canSampleRate refuses with ASE_NotPresent (-1000), setSampleRate with ASE_InvalidMode (-997).
// controlPanel answers ASE_NotPresent: the configuration dialog is not part of the driver yet.
// No exception leaves an interface slot.
//
// Threads: the client calls the slots from its own threads in the interface's order (init,
// createBuffers, start, stop, disposeBuffers on one thread); the object holds no lock of its own
// around them. Reference counting is atomic.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"
#include "dravis/DravisSettings.h"

// One bound endpoint of the driver.
struct ASIOPORT {
  std::wstring name;
  // Two lists, one per buffer half, of one byte buffer per channel of the port.
  std::vector<std::vector<uint8_t>> halves[2];
  uint8_t isDummy = 0;
  // Index of the endpoint in the endpoint list; -1 for an "Unconnected" placeholder.
  int32_t endpointIndex = -1;
  // 0 shared mode, 1 exclusive mode.
  int32_t exclusiveMode = 0;
  uint8_t isOutput = 0;
  int32_t channelCount = 0;
};

// COM objects end through Release, never through a pointer to the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Dravis : public IAsioDriver {
 public:
  // 32-bit signed little-endian integer samples.
  static constexpr long kSampleTypeInt32LSB = 18;

  Dravis();
  Dravis(const Dravis&) = delete;
  Dravis& operator=(const Dravis&) = delete;

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // The driver interface, in slot order.
  AsioBool init(void* systemHandle) noexcept override;
  void getDriverName(char* name) noexcept override;
  long getDriverVersion() noexcept override;
  void getErrorMessage(char* string) noexcept override;
  AsioError start() noexcept override;
  AsioError stop() noexcept override;
  AsioError getChannels(long* numInputChannels, long* numOutputChannels) noexcept override;
  AsioError getLatencies(long* inputLatency, long* outputLatency) noexcept override;
  AsioError getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                          long* granularity) noexcept override;
  AsioError canSampleRate(AsioSampleRate sampleRate) noexcept override;
  AsioError getSampleRate(AsioSampleRate* sampleRate) noexcept override;
  AsioError setSampleRate(AsioSampleRate sampleRate) noexcept override;
  AsioError getClockSources(AsioClockSource* clocks, long* numSources) noexcept override;
  AsioError setClockSource(long reference) noexcept override;
  AsioError getSamplePosition(AsioSamples* samplePosition,
                              AsioTimeStamp* timeStamp) noexcept override;
  AsioError getChannelInfo(AsioChannelInfo* info) noexcept override;
  AsioError createBuffers(AsioBufferInfo* bufferInfos, long numChannels, long bufferSize,
                          AsioCallbacks* callbacks) noexcept override;
  AsioError disposeBuffers() noexcept override;
  AsioError controlPanel() noexcept override;
  AsioError future(long selector, void* opt) noexcept override;
  AsioError outputReady() noexcept override;
  // The driver's own slot after the interface's: binds the ports (init), sets the buffer size,
  // copies the callbacks and lays out one double buffer per channel of every port, inputs first.
  virtual AsioError createAllBuffers(long bufferSize, AsioCallbacks* callbacks) noexcept;

  // The settings file (DravisSettingsFilePath), read into and written from this driver.
  static std::wstring SettingsFilePath();
  bool LoadSettings(const std::wstring& path, bool perApp);
  bool SaveSettings(const std::wstring& path, bool perApp) const;

  // The bound ports, input ports before output ports; the port builder fills them during init.
  std::vector<ASIOPORT>& Ports() { return ports_; }
  bool IsRunning() const { return stopEvent_ != nullptr; }

 private:
  virtual ~Dravis();
  void CloseRunEvents();
  long InputChannelCount() const;
  long OutputChannelCount() const;
  // The port and the channel within it of device channel `channel` (inputs first); null when none.
  const ASIOPORT* PortOfChannel(long channel, long& channelInPort) const;

  std::atomic<long> refCount_{1};
  int32_t unsafeBuffering_ = 0;
  HWND clientWindow_ = nullptr;
  int32_t sampleRate_ = 48000;
  std::vector<ASIOPORT> ports_;
  // Manual-reset events; null while the driver is stopped.
  HANDLE stopEvent_ = nullptr;
  HANDLE runEvent_ = nullptr;
  std::atomic<uint8_t> captureRunning_{0};
  std::atomic<uint8_t> renderRunning_{0};
  std::vector<float> testTone_;
  uint64_t samplePosition_ = 0;
  int32_t captureThreads_ = 0;
  int32_t sampleType_ = kSampleTypeInt32LSB;
  int32_t bytesPerSample_ = 4;
  int32_t bufferSize_ = 512;
  AsioCallbacks callbacks_{};
  bool prepared_ = false;
  std::vector<AsioBufferInfo> bufferInfos_;
  DravisSettings settings_;
};
#pragma GCC diagnostic pop

// Makes the driver in this process for the main program (RegisterInProcessAsioDriver): remembers
// the program's module for the driver's dialogs, keeps the new object in the process-wide slot
// (which holds the construction reference; a previous object there is released) and returns a
// new reference for the caller. Null when the object cannot be made. Main thread.
IAsioDriver* CreateDravisInProcess();

// The object in the process-wide slot (no new reference), or null; and the release of the slot's
// reference at shutdown. Main thread.
Dravis* DravisInProcessInstance();
void ReleaseDravisInProcess();

// The module that dialogs and windows of the driver load their resources from.
HINSTANCE DravisModule();
void SetDravisModule(HINSTANCE module);

// Live driver objects in this process (for the COM server's unload test). Any thread.
long DravisObjectCount();
