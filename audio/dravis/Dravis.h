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
// Ports: init (when the port list is empty) rebuilds the process-wide endpoint list, reads each
// entry's mode from the settings file (every mode 0: the default capture and render devices in
// shared mode) and binds one port per enabled entry that counts: a default entry only when no
// other enabled device of its direction is, a device only when an audio client can be activated
// on it. Input ports come first. Without an input or an output port the driver adds an
// "Unconnected" port of 2 channels there, so a host can always open it. init returns 0 (and binds
// nothing) when the device enumerator cannot be made, e.g. on a thread outside any COM apartment. Ports of inner ASIO
// drivers and network links are not built (those endpoints are not bound by this driver yet).
// createBuffers initialises each port's audio client (event driven, shared or exclusive) and lays
// out one double buffer per channel of every port. The audio threads that move data between the
// ports and the client's buffers are not part of it, so a running driver calls no bufferSwitch.
//
// Identity: class id DravisClassId; QueryInterface answers IUnknown and the class id used as an
// interface id (how a host tells this driver from others).
//
// Errors: null pointers and channel numbers out of range give ASE_InvalidParameter (-998) and are
// never dereferenced; so is a buffer size outside getBufferSize's minimum and maximum.
// canSampleRate refuses with ASE_NotPresent (-1000), setSampleRate with ASE_InvalidMode (-997).
// controlPanel answers ASE_NotPresent: the configuration dialog is not part of the driver yet.
// createBuffers answers -994 (ASE_NoMemory) when a port's audio client cannot be initialised or
// gives no capture or render service.
// No exception leaves an interface slot.
//
// Threads: the client calls the slots from its own threads in the interface's order (init,
// createBuffers, start, stop, disposeBuffers on one thread); the object holds no lock of its own
// around them. Reference counting is atomic.
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asio/AsioInterface.h"
#include "dravis/DravisSettings.h"
#include "remote/Endpoints.h"

// One bound endpoint of the driver. Copies share the endpoint, the lock, the ready event and the
// audio client objects (reference counted); the port list owns them.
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
  // The endpoint list entry the port was built from; null for "Unconnected".
  std::shared_ptr<ENDPOINT> endpoint;
  // Guards the port's buffers between the client and the driver's threads.
  std::shared_ptr<std::recursive_mutex> lock;
  // Manual-reset event, signalled once the port's thread is running (closed with the last copy).
  std::shared_ptr<void> readyEvent;
  // The bound device and its audio client; the capture or render service once the client is
  // initialised (createBuffers).
  Microsoft::WRL::ComPtr<IMMDevice> device;
  Microsoft::WRL::ComPtr<IAudioClient> audioClient;
  Microsoft::WRL::ComPtr<IAudioCaptureClient> captureClient;
  Microsoft::WRL::ComPtr<IAudioRenderClient> renderClient;
  // The format the audio client is initialised with.
  WAVEFORMATEXTENSIBLE format{};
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

  // The bound ports, input ports before output ports; init fills them when empty.
  std::vector<ASIOPORT>& Ports() { return ports_; }
  bool IsRunning() const { return stopEvent_ != nullptr; }

 private:
  virtual ~Dravis();
  void CloseRunEvents();
  long InputChannelCount() const;
  long OutputChannelCount() const;
  // The port and the channel within it of device channel `channel` (inputs first); null when none.
  const ASIOPORT* PortOfChannel(long channel, long& channelInPort) const;
  // Binds the ports from endpoints_ (modes set); false when the device enumerator cannot be made.
  bool BuildPorts();
  // Initialises the port's audio client and gets its capture or render service; an ASIO error.
  AsioError OpenPortClient(ASIOPORT& port);

  std::atomic<long> refCount_{1};
  int32_t unsafeBuffering_ = 0;
  HWND clientWindow_ = nullptr;
  int32_t sampleRate_ = 48000;
  std::vector<ASIOPORT> ports_;
  // The endpoint list as init last enumerated it; ports_' endpointIndex values index it.
  std::vector<std::shared_ptr<ENDPOINT>> endpoints_;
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
