#pragma once
// The kind of media a file holds, decided from its name alone (the file is never opened). The
// suite routes imports and picks project sub-folders by this number:
//   0 audio: wav mp3 flac ogg m4a aiff aac aif pcm raw obr ecdc     1 MIDI: mid midi
//   2 video: mts mp4 mkv avi mov asf m4v vob 3gp webm ts            4 text: srt txt
//   7 score: xml musicxml
//   8 still image: jpg png tiff bmp gif jxr wdp dng jpeg tga hdr exr, camera RAW nef nrw crw cr2 cr3
//   14 visualiser preset: milk   16 style: sty prs yjz   17 sampled instrument: sf2 sfz sf3
//   18 json   20 Faust: dsp   21 Guido: gmn   23 web page: html htm
//   25 3D model: obj stl 7z3 cmo fbx glb gltf   27 look-up table: cube   28 svg   29 psd
//   30 DMX fixture: qxf   31 tracker module: mod   32 vst3   34 pdf   36 sofa   38 swf
//   40 hlsl   41 cso   999 anything else
//
// Threads: any thread.

// The kind of `path` by its extension (GetFileExtension: lower-cased text after the last ".").
// A name without "." is taken as a bare extension as given (not lower-cased: "mp4" gives 2,
// "MP4" gives 999). A null name gives 999.
int GetMediaKindFromExtension(const wchar_t* path);
