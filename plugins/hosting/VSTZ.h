#pragma once
// VSTZ: the host object of one loaded plug-in instance, as the project document and the instance
// record (VV) use it: the plug-in's state chunk and its parameter list. The plug-in host library
// implements it for each kind of plug-in it can load; tests implement it with an object of their
// own.
//
// Threads: called on the main (window) thread while the instance is held still.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "hosting/VSTPARAMETER.h"

class VSTZ {
 public:
  VSTZ() = default;
  VSTZ(const VSTZ&) = delete;
  VSTZ& operator=(const VSTZ&) = delete;
  virtual ~VSTZ() = default;

  // The plug-in's state chunk. S_OK: `state` holds the chunk, which may be empty (the plug-in keeps
  // its state in its parameters only). S_FALSE or a failure: the plug-in returns no chunk at all.
  virtual HRESULT GetState(std::vector<uint8_t>& state) = 0;
  // Hands the plug-in a state chunk saved earlier. A failure leaves the plug-in in its default
  // state.
  virtual HRESULT PutState(const std::vector<uint8_t>& state) = 0;
  // The plug-in's parameters with their current values, in the plug-in's order.
  virtual HRESULT GetParameters(std::vector<hostralib::VSTPARAMETER>& parameters) = 0;
  // Sets the parameter that the plug-in numbers `index` to `value` (normalized, 0 to 1).
  virtual HRESULT SetParameter(int32_t index, double value) = 0;
};
