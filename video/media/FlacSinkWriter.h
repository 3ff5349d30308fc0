#pragma once
// A Media Foundation sink writer (IMFSinkWriter) of our own that encodes one stream of interleaved
// samples into a FLAC file (libFLAC). The system's sink writer has no FLAC sink everywhere the
// program runs, so the master recording's FLAC files are written through this writer.
//
// Use as the system's writer: AddStream (once) with the file's format — audio, subtype FLAC, 16
// bits per sample, 1 to 8 channels, a rate FLAC can carry (else MF_E_INVALIDMEDIATYPE; a second
// stream MF_E_INVALIDREQUEST) — answering stream index 0; then optionally SetInputMediaType(0, ...)
// with the samples' format (float 32/64 or 16-bit PCM, same rate and channels; without it the
// input is 16-bit PCM); then BeginWriting, which starts the encoder (E_FAIL when it cannot).
// Samples are converted to 16 bits as AudioSinkFormat.h says (clamped: +1.0 never wraps). Calls out
// of this order answer MF_E_INVALIDREQUEST (a wrong stream index MF_E_INVALIDSTREAMNUMBER).
//
// - WriteSample encodes the contiguous bytes of the sample's buffers; sample times and durations
//   are not looked at. The byte count must be a whole number of input frames (else E_INVALIDARG,
//   nothing written); 0 bytes write nothing. An encoder or file error gives E_FAIL.
// - Finalize ends the encoder (the last frame and the stream information with the sample count and
//   checksum are written) and closes the file; later writes fail with MF_E_INVALIDREQUEST, as does
//   Finalize before BeginWriting. A writer released without Finalize ends the file the same way (a
//   file whose encoder never started stays empty).
// - Flush succeeds (the encoder keeps at most one block; Finalize writes it); the marker, tick,
//   segment, service and statistics operations answer E_NOTIMPL.
//
// Threads: the object serialises its own calls with a lock; it may be created on one thread and
// used on another (free-threaded, no apartment affinity).
#include <windows.h>

#include <mfidl.h>
#include <mfreadwrite.h>

// Creates `path` (an existing file is replaced, left empty) and a writer for it. On success
// *writer holds the writer with one reference; on failure it is null and the answer is the failure
// (E_POINTER, the file system's error, E_OUTOFMEMORY).
HRESULT CreateFlacSinkWriterFromURL(const wchar_t* path, IMFSinkWriter** writer) noexcept;
