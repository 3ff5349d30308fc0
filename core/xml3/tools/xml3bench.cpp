// Throughput of the XML library on a generated project-like document (not a test: numbers only).
//
// Builds a document of about the requested size (default 50 MB) shaped like a saved project:
// tracks with attributes, parts with fades and effect chains, parameter values, Base64 plug-in
// state and markers. Then it times parsing it from memory, writing it to text, and saving and
// loading it as a file, and prints MB/s for each.
//
//   xml3bench [megabytes]
#include "xml3/XML3.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string MakeProject(size_t targetBytes) {
  XML3::XML doc;
  XML3::XMLElement* e = doc.GetRootElement();
  e->AddVariable("version", "841");
  e->AddVariable("name", "Benchmark & \"friends\"");
  std::vector<unsigned char> state(3000);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<unsigned char>(i * 31 + 7);
  XML3::XMLElement* tracks = (*e)["tracks"];
  std::string text;
  for (int t = 0;; ++t) {
    XML3::XMLElement* track = tracks->AddElement("track");
    track->AddVariable("n", ("Track " + std::to_string(t)).c_str());
    track->FindVariable("gain", true)->SetValueFloat(0.75f);
    track->FindVariable("pan", true)->SetValueFloat(-0.25f);
    track->FindVariable("guid", true)->SetFormattedValue("{%08X-1234-5678-9ABC-DEF012345678}", t);
    for (int p = 0; p < 40; ++p) {
      XML3::XMLElement* part = track->AddElement("part");
      part->FindVariable("pos", true)->SetValueU64(48000ull * static_cast<unsigned>(p * 10));
      part->FindVariable("len", true)->SetValueU64(48000ull * 8);
      part->FindVariable("fadein", true)->SetValueU64(480);
      part->FindVariable("fadeout", true)->SetValueU64(960);
      part->FindVariable("name", true)->SetValue("Take <1> & more");
      XML3::XMLElement* fx = part->AddElement("effect");
      fx->FindVariable("id", true)->SetValueInt(1000 + p);
      for (int k = 0; k < 8; ++k) {
        XML3::XMLElement* param = fx->AddElement("p");
        param->FindVariable("i", true)->SetValueInt(k);
        param->FindVariable("v", true)->SetValueFloat(static_cast<float>(k) / 8.0f);
      }
      if (p % 4 == 0) fx->AddElement("state")->FindVariable("data", true)->SetBinaryValue(state.data(), state.size());
      part->AddElement("<lyric>la la &amp; la</lyric>");
    }
    if (t % 8 == 7) {
      text = doc.SerializeToString();
      if (text.size() >= targetBytes) break;
    }
  }
  XML3::XMLElement* markers = (*e)["markers"];
  for (int m = 0; m < 1000; ++m) markers->AddElement("marker")->FindVariable("pos", true)->SetValueU64(4800ull * m);
  return doc.SerializeToString();
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 50.0;
  if (!(mb > 0 && mb < 1500)) {
    std::fprintf(stderr, "usage: xml3bench [megabytes 1..1500]\n");
    return 2;
  }
  const std::string text = MakeProject(static_cast<size_t>(mb * 1e6));
  const double size = static_cast<double>(text.size()) / 1e6;
  std::printf("document: %.1f MB\n", size);

  XML3::XML doc;
  auto t0 = Clock::now();
  const int r = doc.Parse(text.c_str(), text.size());
  auto t1 = Clock::now();
  if (r != 0) {
    std::fprintf(stderr, "parse failed: %d\n", r);
    return 1;
  }
  std::printf("parse:  %7.1f MB/s\n", size / Seconds(t0, t1));

  t0 = Clock::now();
  const std::string written = doc.SerializeToString();
  t1 = Clock::now();
  std::printf("write:  %7.1f MB/s%s\n", size / Seconds(t0, t1), written == text ? "" : "  (differs from input!)");

  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"xml3bench.xml";
  t0 = Clock::now();
  const int saved = doc.SaveW(path.c_str());
  t1 = Clock::now();
  std::printf("save:   %7.1f MB/s%s\n", size / Seconds(t0, t1), saved == 0 ? "" : "  (failed)");
  t0 = Clock::now();
  XML3::XML loaded = XML3::XML::XMLFromFile(path.c_str());
  t1 = Clock::now();
  std::printf("load:   %7.1f MB/s%s\n", size / Seconds(t0, t1),
              loaded.GetRootElement()->GetChildrenNum() == doc.GetRootElement()->GetChildrenNum() ? "" : "  (differs!)");
  DeleteFileW(path.c_str());
  return written == text ? 0 : 1;
}
