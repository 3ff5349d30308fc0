#pragma once
// A Media Foundation sink writer (IMFSinkWriter) of our own that writes one stream of interleaved
// samples into a WAV file. Recorded takes and the master recording are written through the
// IMFSinkWriter interface; the system's sink writer has no WAV sink everywhere the program runs,
// so the files that need WAV are given this writer instead.
//
// Two ways to make it:
// - CreateWavSinkWriter: the format is fixed at creation (IEEE float, 32 or 64 bits, written as
//   given). The header is written at once; AddStream and SetInputMediaType answer E_NOTIMPL;
//   BeginWriting succeeds.
// - CreateWavSinkWriterFromURL: the file is created empty and the caller describes the stream as
//   with the system's writer: AddStream (once) with the file's format — audio, 16-bit PCM or 32-
//   or 64-bit IEEE float, any channel count and rate (else MF_E_INVALIDMEDIATYPE; a second stream
//   MF_E_INVALIDREQUEST) — which writes the header and answers stream index 0; then optionally
//   SetInputMediaType(0, ...) with the samples' format (float 32/64 or 16-bit PCM, same rate and
//   channels; without it the input is the file's format), then BeginWriting. Samples are converted
//   to the file's format (to 16 bits as AudioSinkFormat.h says: clamped, so +1.0 never wraps).
//   Calls out of this order answer MF_E_INVALIDREQUEST (a wrong stream index
//   MF_E_INVALIDSTREAMNUMBER).
//
// Contract of both:
// - WriteSample appends the contiguous bytes of the sample's buffers to the data chunk; sample times
//   and durations are not looked at (the samples are written in the order given). The byte count
//   must be a whole number of input frames (else E_INVALIDARG, nothing written); 0 bytes write
//   nothing.
// - Finalize completes the RIFF and data sizes (and the float format's frame count) and closes the
//   file; later writes fail with MF_E_INVALIDREQUEST, as does Finalize before BeginWriting. A
//   writer released without Finalize completes the file the same way (a file whose stream was never
//   added stays empty).
// - Flush succeeds (nothing is buffered); the marker, tick, segment, service and statistics
//   operations answer E_NOTIMPL.
// - A file would exceed the 4 GiB limit of the RIFF sizes: WriteSample fails with
//   MF_E_INVALIDREQUEST and writes nothing.
//
// File layout: 16-bit PCM has the plain 16-byte "fmt " chunk (format 1) and no "fact" chunk; float
// has an 18-byte "fmt " chunk (format 3) and a "fact" chunk with the frame count.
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

// Creates `path` (an existing file is replaced, left empty) and a writer whose stream the caller
// adds (see the header comment). Failures as for CreateWavSinkWriter.
HRESULT CreateWavSinkWriterFromURL(const wchar_t* path, IMFSinkWriter** writer) noexcept;
