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
// on it, an inner ASIO driver as an input and an output port (DravisInner.h), the dummy endpoint
// as an output port. Input ports come first. Without an input or an output port the driver adds an
// "Unconnected" port of 2 channels there, so a host can always open it. init returns 0 (and binds
// nothing) when the device enumerator cannot be made, e.g. on a thread outside any COM apartment.
// Network endpoints are not listed, so no network port is built.
// createBuffers initialises each port's audio client (event driven, shared or exclusive) and lays
// out one double buffer per channel of every port.
//
// Running (DravisThreads.cpp): start makes every port's channels and queues, then one capture
// thread per bound input port, one render thread per output port and the client clock, which
// calls the client's bufferSwitch once per cycle between the capture and render queues. The clock
// follows the capture ports (every input port ready) or, with no capture thread, the render
// devices' buffer events (or an output-only inner driver's buffers). start answers
// ASE_HWMalfunction, with nothing left running, when a thread cannot be made or no port can clock
// the client. stop signals the threads, waits until every one of them has ended (at most 10 s) and
// stops the audio clients: no bufferSwitch arrives after stop returns. Audio clients keep the
// buffer events they were given for the port's life (they accept only one), so a stopped driver
// starts again with the same events. The "Unconnected" output is served like the dummy output:
// its queued samples are dropped as they come.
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

// A byte FIFO between two threads of the driver: the client-format samples of one port channel, or
// the interleaved floats exchanged with an inner driver. The front of `data` is the oldest byte.
// Push, Pop and Size take `mutex` (when the queue has one) for their whole body; Push sets the
// manual-reset data `event`, Pop resets it when the queue runs empty. Append adds bytes without
// the mutex and without the event: the capture side uses it under its port's lock, which the
// client clock also holds while it reads. Copies share the mutex and the event.
//
// Real time: nothing allocates while the queue stays within its reserved capacity (channel queues
// reserve kQueueReserve bytes before first use); growth beyond it is the only allocation.
struct ASIOREBUFFER {
  static constexpr size_t kQueueReserve = 1048576;

  std::vector<uint8_t> data;
  std::shared_ptr<std::recursive_mutex> mutex;
  std::shared_ptr<void> event;

  // A queue with a new mutex and a new manual-reset, unsignalled event.
  static ASIOREBUFFER Make();
  // Appends `bytes` bytes from `source` (zeros when null) and sets the event; the new size.
  size_t Push(const void* source, size_t bytes);
  // Takes min(bytes, Size()) bytes from the front into `dest` (dropped when null); the count.
  size_t Pop(void* dest, size_t bytes);
  size_t Size() const;
  void Reserve(size_t bytes);
  // Appends without the mutex and without the event (see above).
  void Append(const void* source, size_t bytes);
  HANDLE Event() const { return static_cast<HANDLE>(event.get()); }
};

// The per-channel state of a port that the driver's threads use.
struct PORTCHANNEL {
  // Monitoring: this capture channel's port is brought into the outputs by the client clock.
  uint8_t directMonitoring = 0;
  // Client-format samples (32-bit integers) between the client clock and the port's thread.
  ASIOREBUFFER queue;
  // Gain in dB, applied on the device side when outside +-0.01 dB. Written by the control side
  // without a lock, read once per block.
  float gainDb = 0;
};

// One bound endpoint of the driver. Copies share the endpoint, the lock, the events and the audio
// client objects (reference counted); the port list owns them.
struct ASIOPORT {
  std::wstring name;
  // One entry per channel of the port, made by start before any thread runs.
  std::vector<PORTCHANNEL> channels;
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
  // Guards the port's channels between the client clock and the port's thread.
  std::shared_ptr<std::recursive_mutex> lock;
  // Manual-reset: the port has a client buffer for the client clock (made with the port).
  std::shared_ptr<void> readyEvent;
  // Auto-reset: the port's render thread finished a cycle (made by start).
  std::shared_ptr<void> doneEvent;
  // Auto-reset events given to the audio client, or set by an inner driver's callback (start).
  std::shared_ptr<void> captureEvent;
  std::shared_ptr<void> renderEvent;
  // The bound device and its audio client; the capture or render service once the client is
  // initialised (createBuffers).
  Microsoft::WRL::ComPtr<IMMDevice> device;
  Microsoft::WRL::ComPtr<IAudioClient> audioClient;
  Microsoft::WRL::ComPtr<IAudioCaptureClient> captureClient;
  Microsoft::WRL::ComPtr<IAudioRenderClient> renderClient;
  // An inner ASIO driver serving as this port (its input and output ports share it).
  Microsoft::WRL::ComPtr<IAsioDriver> innerDriver;
  // The format the audio client is initialised with; for inner-driver ports the channel count,
  // 32 bits per sample and the inner driver's rate.
  WAVEFORMATEXTENSIBLE format{};

  HANDLE Ready() const { return static_cast<HANDLE>(readyEvent.get()); }
  HANDLE Done() const { return static_cast<HANDLE>(doneEvent.get()); }
  HANDLE CaptureEvent() const { return static_cast<HANDLE>(captureEvent.get()); }
  HANDLE RenderEvent() const { return static_cast<HANDLE>(renderEvent.get()); }
};

// An event handle owned by shared pointers: closed with the last copy. Null when it cannot be made.
std::shared_ptr<void> MakeSharedEvent(bool manualReset);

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

  // The bound ports, input ports before output ports; init fills them when empty. The list is
  // changed only while the driver is stopped; running threads read it without a lock.
  std::vector<ASIOPORT>& Ports() { return ports_; }
  bool IsRunning() const { return stopEvent_ != nullptr; }

  // Values the driver's threads and the inner drivers' callbacks read while running.
  int32_t SampleRate() const { return sampleRate_; }
  int32_t BufferSize() const { return bufferSize_; }
  const AsioCallbacks& ClientCallbacks() const { return callbacks_; }
  uint64_t SamplePosition() const { return samplePosition_.load(); }
  // Set by the host (RequestDravisFlush), cleared by the render threads.
  std::atomic<uint8_t> flushRequest{0};

  // Thread bodies (see DravisThreads.cpp), given the index of their port in Ports(). Each runs
  // until stopEvent is signalled. Public so that the thread start records can reach them.
  void CaptureThread(size_t port);
  void PlayThread(size_t port);
  void PlayThreadWithoutRecording(size_t port);
  void RecordLoop();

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
  // start's thread launch and stop's wait for the threads (DravisThreads.cpp).
  AsioError StartThreads();
  void StopThreads();
  // True once stopEvent is absent or signalled: every thread loop ends then.
  bool Stopping() const;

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
  // Frames delivered to the client since start; the client clock writes it, hosts read it.
  std::atomic<uint64_t> samplePosition_{0};
  int32_t captureThreads_ = 0;
  // Handles of the threads start made; stop waits for them and closes them.
  std::vector<HANDLE> threads_;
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
