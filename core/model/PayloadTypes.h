#pragma once
// The payload classes a part payload record (CHANNEL) can hold, declared for the headers that
// only hold or name them; each class lives with its subsystem.

class AUDIODATA;
class MIDIDATA;
class CURVEDATA;
class DMXDATA;
class ANIMATIONDATA;
class LOTTIEDATA;
class SCENEPARTDATA;
class PDFDATA;
class MAPXDATA;
class SWFDATA;
class MODPLAYERDATA;
class P3DATA;
class HTMLDATA;
class PRIMANIMDATA;
class INKDATA;
class COMBODATA;
class LYRICDATA;
class HANDWRITINGDATA;
class PLOTDATA;
class CHORDDATA;
class SCALEDATA;
class SCRIPTDATA;
class VIDEODATA;
class FILEVIDEODATA;
class IMAGEVIDEODATA;
class HLSLVISUALIZATION;
