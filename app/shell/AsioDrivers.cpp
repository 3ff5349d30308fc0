// The installed-driver list and the driver record's reference handling.
#include "shell/AsioDrivers.h"

#include "asio/AsioInterface.h"

AsioDriverRecord::AsioDriverRecord(const AsioDriverRecord& other)
    : classId(other.classId),
      name(other.name),
      instance(other.instance),
      bufferSize(other.bufferSize),
      inputChannels(other.inputChannels),
      outputChannels(other.outputChannels),
      use64BitSamples(other.use64BitSamples) {
  if (instance) {
    instance->AddRef();
  }
}

AsioDriverRecord& AsioDriverRecord::operator=(const AsioDriverRecord& other) {
  if (this != &other) {
    if (other.instance) {
      other.instance->AddRef();
    }
    Release();
    classId = other.classId;
    name = other.name;
    instance = other.instance;
    bufferSize = other.bufferSize;
    inputChannels = other.inputChannels;
    outputChannels = other.outputChannels;
    use64BitSamples = other.use64BitSamples;
  }
  return *this;
}

AsioDriverRecord::~AsioDriverRecord() { Release(); }

void AsioDriverRecord::Release() {
  if (instance) {
    IAsioDriver* driver = instance;
    instance = nullptr;
    driver->Release();
  }
  bufferSize = 0;
  inputChannels = 0;
  outputChannels = 0;
}

std::vector<AsioDriverRecord>& AsioDriverList() {
  static std::vector<AsioDriverRecord> list;
  return list;
}

void ReleaseAllAsioDriverInstances() {
  for (auto& record : AsioDriverList()) {
    record.Release();
  }
}
