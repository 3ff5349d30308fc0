#pragma once
// A Media Foundation sink writer (IMFSinkWriter) of our own that writes one stream of interleaved
// IEEE float samples into a WAV file. Recorded takes are written through the IMFSinkWriter
// interface; the system's sink writer is not available everywhere the program runs, so the takes
// that need a WAV file are given this writer instead.
//
// Contract:
// - The writer has exactly one stream, index 0, whose format is fixed at creation (rate, channel
//   count, 32- or 64-bit float). AddStream and SetInputMediaType therefore answer E_NOTIMPL.
// - WriteSample appends the contiguous bytes of the sample's buffers to the data chunk; sample times
//   and durations are not looked at (the samples are written in the order given). The byte count
//   must be a whole number of frames (else E_INVALIDARG, nothing written).
// - Finalize completes the RIFF and data sizes and closes the file; later writes fail with
//   MF_E_INVALIDREQUEST. A writer released without Finalize completes the file the same way.
// - BeginWriting and Flush succeed (nothing is buffered); the marker, tick, segment, service and
//   statistics operations answer E_NOTIMPL.
// - A file would exceed the 4 GiB limit of the RIFF sizes: WriteSample fails with
//   MF_E_INVALIDREQUEST and writes nothing.
//
// Threads: the object serialises its own calls with a lock; it may be created on one thread and
// used on another (free-threaded, no apartment affinity).
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdint>

// Creates `path` (an existing file is replaced) and a writer for it. `bitsPerSample` is 32 or 64.
// On success *writer holds the writer with one reference; on failure it is null and the answer
// is the failure (E_POINTER, E_INVALIDARG, the file system's error, E_OUTOFMEMORY).
HRESULT CreateWavSinkWriter(const wchar_t* path, uint32_t sampleRate, uint16_t channels,
                            uint16_t bitsPerSample, IMFSinkWriter** writer) noexcept;
