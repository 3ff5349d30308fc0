// The video payloads' project-file element: what each kind writes, what reading restores (and its
// defaults), how stored media paths are resolved against the project folder, and that hostile
// elements neither crash nor reach files outside the project folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "addons/SAM_MASK.h"
#include "model/PART.h"
#include "model/TRACK.h"
#include "model/VIDEODATA.h"
#include "paths/MediaReferences.h"
#include "shaders/HLSLVISUALIZATION.h"
#include "xml3/XML3.h"
#include "xml3/XmlTestUtil.h"

using XML3::XMLElement;
using xmltest::Dump;

namespace {

constexpr GUID kGuidA = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr GUID kUnregistered = {0x7A1B2C3D, 0x0001, 0x0002, {9, 8, 7, 6, 5, 4, 3, 2}};

std::string Attribute(const XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

XMLElement Parse(const char* text) { return XMLElement(text); }

// A fresh folder under the temporary folder, removed with everything in it at the end of a test.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = std::wstring(base) + L"orbelle-videodata-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { Remove(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& Path() const { return path_; }
  // Makes `relative` (and the folder it is in, one level) below the folder; returns its full path.
  std::wstring AddFile(const std::wstring& relative) const {
    const std::wstring full = path_ + L"\\" + relative;
    const size_t slash = full.rfind(L'\\');
    CreateDirectoryW(full.substr(0, slash).c_str(), nullptr);
    HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return full;
  }

 private:
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Remove(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
  }
  std::wstring path_;
};

// A file payload with every stored member away from its default.
std::shared_ptr<FILEVIDEODATA> RichFile() {
  auto file = std::make_shared<FILEVIDEODATA>();
  file->size = 96000;
  file->aisf = 3;
  file->icas = 2;
  file->trackedObjects = {
      {{10, {true, 10, {0.25f, 0.5f, 0.125f, 0.0625f}}}, {20, {false, 20, {1, 2, 3, 4}}}}, {}};
  file->speed = 0.5f;
  file->fil_name = L"C:\\media\\clip \u00e9.mp4";
  file->stretch = true;
  file->stretchMode = 2;
  file->dfp = 4;
  file->ur = 5;
  file->inlineStab = 6;
  file->stabilized = 7;
  file->forceColorSpace = kGuidA;
  file->wtim = 123456789012ull;
  file->scan = 8;
  file->voa = 1;
  file->br = BYTERANGE(1000, 20000000);
  file->lipSync = std::make_shared<XMLElement>(Parse("<ls v=\"1\"><w t=\"a\"/></ls>"));
  file->proxyWidth = 640;
  file->proxyHeight = 360;
  return file;
}

std::shared_ptr<IMAGEVIDEODATA> RichImage() {
  auto image = std::make_shared<IMAGEVIDEODATA>();
  image->size = 240000;
  image->trs = 1;
  image->fil_name = L"C:\\media\\still.png";
  image->regionOptions.a = 2;
  image->regionOptions.ska = true;
  image->regionOptions.x = 10;
  image->regionOptions.y = -1;
  // Both x values share one attribute, so a payload read from a file always has them equal.
  image->regionOptions.first = {0.125f, 0.25f, 0.5f, 0.75f};
  image->regionOptions.second = {0.125f, 0.5f, 0.5f, 0.25f};
  auto mask = std::make_shared<SAM_MASK>();
  mask->data = {1, 2, 3, 250};
  mask->name = L"sky";
  mask->format = 2;
  image->samMasks = {mask, std::make_shared<SAM_MASK>()};
  return image;
}

std::shared_ptr<VISUALIZATIONVIDEODATA> RichVisualization() {
  auto vis = std::make_shared<VISUALIZATIONVIDEODATA>();
  vis->size = 48000;
  vis->classId = kGuidA;
  vis->presetIndex = 3;
  vis->xi = 77;
  return vis;
}

std::string Saved(VIDEODATA& video, PART* part = nullptr) {
  XMLElement element("video");
  video.SaveXml(element, part);
  return Dump(element);
}

// Reads `element` the way the payload reader does, into a fresh payload of its subtype.
std::shared_ptr<VIDEODATA> Read(XMLElement& element) {
  return CreateVideoDataFromXml(nullptr, element, nullptr);
}

}  // namespace

TEST(VideoDataXml, RichPayloadsAreWrittenWhole) {
  EXPECT_EQ(Saved(*RichFile()),
            "video[size=96000;aisf=3;icas=2;subtype=file;speed=0.500000;"
            "fil_name=C:\\media\\clip \xC3\xA9.mp4;stretch=1;stretchmode=2;dfp=4;ur=5;"
            "inlinestab=6;stabilized=7;forcecolorspace={01234567-89AB-CDEF-0123-456789ABCDEF};"
            "wtim=123456789012;scan=8;voa=1;proxy_w=640;proxy_h=360]"
            "{objecttracking{e{e[o=1;p=10;x=0.250000;y=0.500000;w=0.125000;h=0.062500],"
            "e[o=0;p=20;x=1.000000;y=2.000000;w=3.000000;h=4.000000]},e},"
            "br[f=1000;l=20000000],lipsync[v=1]{w[t=a]}}");
  EXPECT_EQ(Saved(*RichImage()),
            "video[size=240000;subtype=image;trs=1;fil_name=C:\\media\\still.png]"
            "{iro[a=2;ska=1;xx=0.125000;xy=0.250000;wi=0.500000;he=0.750000;x=10;y=-1;"
            "yy=0.500000;ww=0.500000;hh=0.250000],"
            "sam_masks{s[format=2;d=AQID+g==\r\n;n=sky],s[format=0]}}");
  EXPECT_EQ(Saved(*RichVisualization()),
            "video[size=48000;subtype=visualization;prid=3;xi=77;"
            "g={01234567-89AB-CDEF-0123-456789ABCDEF}]");
}

TEST(VideoDataXml, NewPayloadsWriteOnlyWhatIsAlwaysWritten) {
  FILEVIDEODATA file;
  IMAGEVIDEODATA image;
  VISUALIZATIONVIDEODATA vis;
  EXPECT_EQ(Saved(file),
            "video[size=0;subtype=file;speed=1.000000;fil_name=;dfp=0;voa=0]"
            "{br[f=0;l=18446744073709551615]}");
  EXPECT_EQ(Saved(image), "video[size=0;subtype=image;trs=0;fil_name=]");
  EXPECT_EQ(Saved(vis),
            "video[size=0;subtype=visualization;prid=0;xi=0;"
            "g={00000000-0000-0000-0000-000000000000}]");
}

TEST(VideoDataXml, WrittenReadAndWrittenAgainIsTheSame) {
  MissingMediaList().clear();
  const std::function<std::shared_ptr<VIDEODATA>()> makers[] = {RichFile, RichImage,
                                                                 RichVisualization};
  for (const auto& make : makers) {
    auto source = make();
    XMLElement first("video");
    source->SaveXml(first, nullptr);
    const auto read = Read(first);
    ASSERT_TRUE(read);
    EXPECT_EQ(typeid(*read), typeid(*source));
    EXPECT_EQ(Saved(*read), Dump(first));
  }
  MissingMediaList().clear();
}

TEST(VideoDataXml, ReadingTwiceIntoOnePayloadGivesNoDuplicates) {
  MissingMediaList().clear();
  XMLElement fileElement("video");
  RichFile()->SaveXml(fileElement, nullptr);
  FILEVIDEODATA file;
  file.LoadXml(nullptr, L"", fileElement, 48000);
  file.LoadXml(nullptr, L"", fileElement, 48000);
  EXPECT_EQ(file.trackedObjects.size(), 2u);
  EXPECT_EQ(Saved(file), Dump(fileElement));

  XMLElement imageElement("video");
  RichImage()->SaveXml(imageElement, nullptr);
  IMAGEVIDEODATA image;
  image.LoadXml(nullptr, L"", imageElement, 48000);
  image.LoadXml(nullptr, L"", imageElement, 48000);
  EXPECT_EQ(image.samMasks.size(), 2u);
  EXPECT_EQ(Saved(image), Dump(imageElement));
  MissingMediaList().clear();
}

TEST(VideoDataXml, ReaderDefaultsForOmittedAttributes) {
  // Start from payloads whose members are all away from the defaults, then read an element that
  // holds nothing but the subtype: every member must take the reader's default.
  XMLElement fileElement = Parse("<video subtype=\"file\"/>");
  auto file = RichFile();
  file->voaOverride = 1;
  file->LoadXml(nullptr, L"", fileElement, 44100);
  struct Case {
    const char* label;
    bool ok;
  };
  const Case fileCases[] = {
      {"size 0", file->size == 0},
      {"aisf 0", file->aisf == 0},
      {"icas 0", file->icas == 0},
      {"sample rate from the caller", file->sampleRate == 44100},
      {"no tracked objects", file->trackedObjects.empty()},
      {"empty path", file->fil_name.empty() && file->resolvedPath.empty()},
      {"speed 1", file->speed == 1.0f},
      {"stretch off", !file->stretch},
      {"stretch mode 0", file->stretchMode == 0},
      {"dfp 0", file->dfp == 0},
      {"ur 0", file->ur == 0},
      {"inlinestab 0", file->inlineStab == 0},
      {"stabilized 0", file->stabilized == 0},
      {"no colour space", IsEqualGUID(file->forceColorSpace, GUID{}) != 0},
      {"wtim 0", file->wtim == 0},
      {"scan 0", file->scan == 0},
      {"range start 0", file->br.start == 0},
      {"range to the end", file->br.length == -1},
      {"pending voa -1", file->voaOverride == -1},
      {"proxy 0 x 0", file->proxyWidth == 0 && file->proxyHeight == 0},
  };
  for (const auto& c : fileCases) EXPECT_TRUE(c.ok) << "file: " << c.label;

  XMLElement imageElement = Parse("<video subtype=\"image\" size=\"5\"/>");
  auto image = RichImage();
  image->LoadXml(nullptr, L"", imageElement, 48000);
  const ImageRegionOptions& o = image->regionOptions;
  const Case imageCases[] = {
      {"size read", image->size == 5},
      {"trs 0", image->trs == 0},
      {"no masks", image->samMasks.empty()},
      {"a 0", o.a == 0},
      {"ska off", !o.ska},
      {"x -2", o.x == -2},
      {"y -2", o.y == -2},
      {"op 1", o.op == 1.0f},
      {"first rectangle 0", o.first.x == 0 && o.first.y == 0 && o.first.w == 0 && o.first.h == 0},
      {"second rectangle 0,0,1,1",
       o.second.x == 0 && o.second.y == 0 && o.second.w == 1 && o.second.h == 1},
  };
  for (const auto& c : imageCases) EXPECT_TRUE(c.ok) << "image: " << c.label;

  XMLElement masks = Parse("<video subtype=\"image\"><sam_masks><q/></sam_masks></video>");
  image->LoadXml(nullptr, L"", masks, 48000);
  ASSERT_EQ(image->samMasks.size(), 1u);
  EXPECT_EQ(image->samMasks[0]->format, 1);
  EXPECT_TRUE(image->samMasks[0]->data.empty());
  EXPECT_TRUE(image->samMasks[0]->name.empty());

  XMLElement visElement = Parse("<video subtype=\"visualization\"/>");
  auto vis = RichVisualization();
  vis->LoadXml(visElement, 22050);
  EXPECT_TRUE(IsEqualGUID(vis->classId, GUID{}));
  EXPECT_EQ(vis->presetIndex, 0);
  EXPECT_EQ(vis->xi, 0u);
  EXPECT_EQ(vis->sampleRate, 22050);
}

TEST(VideoDataXml, SubtypeChoosesTheKind) {
  struct Case {
    const char* element;
    const char* kind;  // nullptr: no payload
  };
  const Case cases[] = {
      {"<video subtype=\"file\"/>", typeid(FILEVIDEODATA).name()},
      {"<video subtype=\"image\"/>", typeid(IMAGEVIDEODATA).name()},
      {"<video subtype=\"visualization\"/>", typeid(VISUALIZATIONVIDEODATA).name()},
      {"<video subtype=\"\"/>", nullptr},
      {"<video/>", nullptr},
      {"<video subtype=\"File\"/>", nullptr},
      {"<video subtype=\"html\"/>", nullptr},
  };
  for (const auto& c : cases) {
    XMLElement element = Parse(c.element);
    const auto video = Read(element);
    if (!c.kind) {
      EXPECT_FALSE(video) << c.element;
    } else {
      ASSERT_TRUE(video) << c.element;
      EXPECT_STREQ(typeid(*video).name(), c.kind);
    }
  }
}

TEST(VideoDataXml, ReaderWithoutProjectTakesTheFallbackRate) {
  XMLElement element = Parse("<video subtype=\"visualization\"/>");
  EXPECT_EQ(Read(element)->sampleRate, 48000);
}

TEST(VideoDataXml, VoaIsLeftOutForAPartOnNoTrack) {
  FILEVIDEODATA file;
  file.voa = 1;
  auto loose = std::make_shared<PART>();
  auto placed = std::make_shared<PART>();
  auto track = std::make_shared<TRACK>();
  placed->SetTrack(track);
  XMLElement a("video"), b("video"), c("video");
  file.SaveXml(a, nullptr);
  file.SaveXml(b, placed.get());
  file.SaveXml(c, loose.get());
  EXPECT_EQ(Attribute(a, "voa"), "1");
  EXPECT_EQ(Attribute(b, "voa"), "1");
  EXPECT_EQ(Attribute(c, "voa"), "(missing)");
}

TEST(VideoDataXml, PendingVoaIsWrittenUntilTheMediaIsOpened) {
  struct Case {
    const char* label;
    int32_t voa;
    int32_t pending;
    const char* written;
  };
  const Case cases[] = {
      {"nothing pending", 1, -1, "1"},
      {"pending off", 1, 0, "0"},
      {"pending on", 0, 1, "1"},
      {"pending value out of range", 1, 7, "1"},
  };
  for (const auto& c : cases) {
    FILEVIDEODATA file;
    file.voa = c.voa;
    file.voaOverride = c.pending;
    XMLElement element("video");
    file.SaveXml(element, nullptr);
    EXPECT_EQ(Attribute(element, "voa"), c.written) << c.label;
  }
}

TEST(VideoDataXml, TrackedObjectsKeepTheLaterKeyFrameOfAPosition) {
  XMLElement element = Parse(
      "<video subtype=\"file\" aisf=\"1\"><objecttracking>"
      "<obj><k p=\"5\" x=\"1\"/><k p=\"3\" x=\"2\"/><k p=\"5\" o=\"1\" x=\"9\"/></obj>"
      "<empty/></objecttracking></video>");
  FILEVIDEODATA file;
  file.LoadXml(nullptr, L"", element, 48000);
  ASSERT_EQ(file.trackedObjects.size(), 2u);
  const TrackedObject& object = file.trackedObjects[0];
  ASSERT_EQ(object.size(), 2u);
  EXPECT_EQ(object.begin()->first, 3u);
  EXPECT_TRUE(object.at(5).o);
  EXPECT_EQ(object.at(5).rect.x, 9.0f);
  EXPECT_TRUE(file.trackedObjects[1].empty());
  // An "aisf" of 1 is not worth writing: it reads back as 0.
  EXPECT_EQ(file.aisf, 1);
  XMLElement written("video");
  file.SaveXml(written, nullptr);
  EXPECT_EQ(Attribute(written, "aisf"), "(missing)");
  // Positions are written in ascending order.
  EXPECT_EQ(Dump(*written.FindElement("objecttracking")),
            "objecttracking{e{e[o=0;p=3;x=2.000000;y=0.000000;w=0.000000;h=0.000000],"
            "e[o=1;p=5;x=9.000000;y=0.000000;w=0.000000;h=0.000000]},e}");
}

TEST(VideoDataXml, DefaultImageOptionsWriteNoChild) {
  IMAGEVIDEODATA image;
  XMLElement element("video");
  image.SaveXml(element, nullptr);
  EXPECT_FALSE(element.FindElement("iro"));
}

TEST(VideoDataXml, StoredPathsResolveAgainstTheProjectFolder) {
  TempFolder project;
  const std::wstring inFolder = project.AddFile(L"clip.mp4");
  const std::wstring inMediaFolder = project.AddFile(L"video\\moved.mp4");
  const std::wstring stillInFolder = project.AddFile(L"image\\still.png");
  struct Case {
    const char* label;
    std::wstring stored;
    std::wstring storedAfter;
    std::wstring resolved;
    bool missing;
  };
  const Case cases[] = {
      {"bare name in the folder keeps the bare name", L"clip.mp4", L"clip.mp4", inFolder, false},
      {"absolute path that exists", inFolder, inFolder, inFolder, false},
      {"moved file found in the media sub-folder", L"C:\\gone\\moved.mp4", inMediaFolder,
       inMediaFolder, false},
      {"missing file keeps its paths", L"C:\\gone\\lost.mp4", L"C:\\gone\\lost.mp4",
       L"C:\\gone\\lost.mp4", true},
      {"empty path names no file", L"", L"", L"", false},
  };
  for (const auto& c : cases) {
    MissingMediaList().clear();
    XMLElement element("video");
    FILEVIDEODATA source;
    source.fil_name = c.stored;
    source.SaveXml(element, nullptr);
    auto part = std::make_shared<PART>();
    FILEVIDEODATA file;
    file.LoadXml(part, project.Path(), element, 48000);
    EXPECT_EQ(file.fil_name, c.storedAfter) << c.label;
    EXPECT_EQ(file.resolvedPath, c.resolved) << c.label;
    ASSERT_EQ(MissingMediaList().size(), c.missing ? 1u : 0u) << c.label;
    if (c.missing) {
      EXPECT_EQ(MissingMediaList()[0].path, c.resolved) << c.label;
      EXPECT_EQ(MissingMediaList()[0].part.lock(), part) << c.label;
    }
  }
  // The image payload resolves in the same way (its own media sub-folder).
  MissingMediaList().clear();
  XMLElement element = Parse("<video subtype=\"image\" fil_name=\"D:\\old\\still.png\"/>");
  IMAGEVIDEODATA image;
  image.LoadXml(nullptr, project.Path(), element, 48000);
  EXPECT_EQ(image.fil_name, stillInFolder);
  EXPECT_EQ(image.resolvedPath, stillInFolder);
  EXPECT_TRUE(MissingMediaList().empty());
}

TEST(VideoDataXml, HostileInputGivesDefaultsAndStaysInTheProjectFolder) {
  TempFolder outside;
  const std::wstring secret = outside.AddFile(L"secret.mp4");
  TempFolder project;
  // The hostile names below climb from the project folder to the sibling folder `outside`.
  const std::wstring sibling = outside.Path().substr(outside.Path().rfind(L'\\') + 1);
  const std::wstring climbs[] = {
      L"../" + sibling + L"/secret.mp4",
      L"..\\" + sibling + L"\\secret.mp4",
      L"..",
      L"C:secret.mp4",
  };
  for (const auto& name : climbs) {
    MissingMediaList().clear();
    FILEVIDEODATA source;
    source.fil_name = name;
    XMLElement element("video");
    source.SaveXml(element, nullptr);
    FILEVIDEODATA file;
    file.LoadXml(nullptr, project.Path(), element, 48000);
    EXPECT_EQ(file.resolvedPath.rfind(project.Path(), 0), 0u)
        << "resolved outside the project folder for " << std::string(name.begin(), name.end());
    EXPECT_NE(file.fil_name, secret);
    EXPECT_EQ(MissingMediaList().size(), 1u);
  }
  MissingMediaList().clear();

  struct Case {
    const char* label;
    const char* element;
    std::function<bool(VIDEODATA&)> check;
  };
  const Case cases[] = {
      {"non-numeric numbers",
       "<video subtype=\"file\" size=\"lots\" speed=\"fast\" dfp=\"x\" voa=\"?\"><br f=\"a\" "
       "l=\"b\"/></video>",
       [](VIDEODATA& v) {
         auto& f = static_cast<FILEVIDEODATA&>(v);
         return f.size == 0 && f.speed == 1.0f && f.dfp == 0 && f.voaOverride == -1 &&
                f.br.start == 0 && f.br.length == -1;
       }},
      {"bad GUIDs",
       "<video subtype=\"visualization\" g=\"{not-a-guid}\"/>",
       [](VIDEODATA& v) {
         auto& vis = static_cast<VISUALIZATIONVIDEODATA&>(v);
         return IsEqualGUID(vis.classId, GUID{}) && vis.Visualizer() == nullptr;
       }},
      {"bad Base64 in a mask",
       "<video subtype=\"image\"><sam_masks><s format=\"3\" d=\"@@not base64@@\" n=\"m\"/>"
       "</sam_masks></video>",
       [](VIDEODATA& v) {
         auto& image = static_cast<IMAGEVIDEODATA&>(v);
         return image.samMasks.size() == 1 && image.samMasks[0]->data.empty() &&
                image.samMasks[0]->format == 3 && image.samMasks[0]->name == L"m";
       }},
      {"unknown children and attributes",
       "<video subtype=\"image\" zz=\"1\"><unknown a=\"b\"><deeper/></unknown>"
       "<objecttracking>junk text</objecttracking></video>",
       [](VIDEODATA& v) { return v.trackedObjects.empty() && v.size == 0; }},
      {"key frames nested deeper are not read",
       "<video subtype=\"file\"><objecttracking><o><k p=\"1\"><k p=\"2\"/></k></o>"
       "</objecttracking></video>",
       [](VIDEODATA& v) {
         return v.trackedObjects.size() == 1 && v.trackedObjects[0].size() == 1 &&
                v.trackedObjects[0].count(1) == 1;
       }},
  };
  for (const auto& c : cases) {
    XMLElement element = Parse(c.element);
    const auto video = Read(element);
    ASSERT_TRUE(video) << c.label;
    EXPECT_TRUE(c.check(*video)) << c.label;
  }
  MissingMediaList().clear();
}

TEST(VideoDataXml, OnlyRegisteredVisualizerClassesAreCreated) {
  VISUALIZATIONVIDEODATA vis;
  vis.classId = kUnregistered;
  EXPECT_EQ(vis.CreateVisualizer(48000), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(vis.Visualizer(), nullptr);
  // A registered class that is not installed on the machine leaves the payload without one.
  RegisterVisualizerClass(kUnregistered);
  EXPECT_TRUE(FAILED(vis.CreateVisualizer(48000)));
  EXPECT_EQ(vis.Visualizer(), nullptr);
}
