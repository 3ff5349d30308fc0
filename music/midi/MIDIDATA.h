#pragma once
// MIDIDATA: the payload of every note-bearing part (plain MIDI, drum loop, accompaniment style,
// Guido score, Byzantine score, score editor), told apart by its kind flags. It is a piano roll
// extended with the drum-loop grid and the payload settings. Held by shared_ptr in the first
// payload record of its part.
//
// Threads: user-interface thread; the engine and the part-length rules read it while it is held
// still (no lock).
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "midi/DrumEditor.h"
#include "midi/PianoRoll.h"

namespace XML3 {
class XMLElement;
}
class AE;
class PART;

class MIDIDATA : public PR::PIANOROLL {
 public:
  MIDIDATA();

  // Kind flags (saved under these names).
  bool guido = false;
  bool byz = false;
  bool moxl = false;  // linked to the score editor
  bool drumloop = false;
  bool styleplayer = false;

  // Raw Guido Music Notation text ("rawguido"); a payload with text is a raw Guido part.
  std::string rawguido;

  // Extra time after the content: above 0 it is added to the length, below 0 it is the least length.
  int64_t trail = 0;

  uint64_t length = 48000;          // samples
  uint64_t stylePlayerLength = 0;   // the style player's length in samples; 0 = not yet known

  DrumEditor drumKit;

  // The score editor's data of a score-editor part (made on demand by the score subsystem).
  std::any scoreEditorData;

  int32_t mrm = 0;  // mode integer ("mrm"), kept and returned unchanged
  // The kept Guido score element of a Guido score part (child "guido"; its content is the score view's).
  std::shared_ptr<XML3::XMLElement> guidoScore;
  // Attributes and children of a read "midi" element that no reader here interprets yet (the kind
  // bodies and the score-editor link data), written back unchanged so that they survive a save.
  std::shared_ptr<XML3::XMLElement> keptBody;

  // The project-file element "midi" (defined with the project files; user-interface thread). The
  // reader expects a fresh payload already linked to `part`; `project` and `part` may be null.
  void SaveXml(XML3::XMLElement& element);
  void LoadXml(AE* project, PART* part, XML3::XMLElement& element);
};
