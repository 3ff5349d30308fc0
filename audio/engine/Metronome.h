#pragma once
// The metronome: its two click sounds, the click schedule, and the click slice of each device
// buffer.
//
// Sounds: the accent (first beat of a bar) and the click of the other beats, 32-bit float mono at
// the project sample rate in AudioEngineState::accent32 / click32, with 64-bit copies for the
// 64-bit engine. W::customMetronome2 names a custom accent file and W::customMetronome1 a custom
// other-beat file (the same numbering as the built-in resources); empty = built-in. A custom file
// is decoded by Media Foundation to float PCM; its first channel is taken and brought to the
// project rate. When either vector is still empty afterwards, both built-in sounds replace both:
// the data resources "METRONOME2" (accent) and "METRONOME1" (other beats) of type "DATA" in the
// running program, RIFF WAVE 16-bit PCM mono at 48000 Hz, resampled when the project rate differs.
// Loaded sounds stay until a vector is emptied (the reset of the custom sounds).
//
// Schedule: AudioEngineState::schedule, rebuilt at every preparation from the scene's markers
// (the project keeps no beat map). Records {start, beats per bar, samples per beat, source 0},
// sorted by start. A marker with a tempo starts a segment at its sample position at that tempo
// (and its beats per bar when it sets a time signature); a marker with only a time signature
// starts one at the tempo in force; a tempo-ramp marker (target tempo without a tempo) starts one
// at the tempo in force on the first whole beat after the marker. Samples per beat = rate x 60 /
// tempo, truncated. Without markers: {0, 4, rate / 2, 0}. When no record starts at 0, the stretch
// before the first marker is clicked in the tempo map's defaults: a record {0, 4, rate / 2, 0}
// goes first. (Placed after the sorted records it would never sound before the first marker,
// where the walk of the click slice stops at once, and would replace the last marker's segment
// once the walk reaches it.)
//
// Click slice: each buffer the mix asks W::ComputeClickSlice where the click falls (EngineState.h
// ClickSlice); a click longer than the rest of the buffer continues at offset 0 of the next ones.
//
// Threads: W::PrepareMetronome on the thread that starts playback (main thread), before the audio
// callback uses the sounds and the schedule; it allocates and may read files. W::ComputeClickSlice
// on the thread that runs the device buffer, under the engine mutex; it reads the sounds and the
// schedule and writes only AudioEngineState::click; it never allocates.
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file at `path` (opened for reading, sharing read and write, existing files only)
// as native 32-bit floats into `samples`, sized to file size / 4. False when the file cannot be
// opened, its size is not a whole number of floats, or fewer bytes than its size were read (the
// vector then holds what was read, the rest zero). Any thread; blocks on the file.
bool ReadWholeFileAsFloats(const std::wstring& path, std::vector<float>& samples);

// The mono samples of a RIFF WAVE image (16-bit PCM or 32-bit float, any channel count: the first
// channel is taken) and its sample rate. False (nothing changed) for anything else. Any thread.
bool DecodeWaveImage(const uint8_t* data, size_t bytes, std::vector<float>& samples, uint32_t& rate);

// `samples` brought from rate `from` to rate `to` (a copy when they are equal); empty on failure.
// Allocates; not for the audio thread.
std::vector<float> ResampleClick(const std::vector<float>& samples, uint32_t from, uint32_t to);
