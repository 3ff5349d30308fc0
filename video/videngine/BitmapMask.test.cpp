// The picture mask's element form as its callers see it: what is written, what reading restores,
// the reader's defaults and its answers to broken input.
#include "videngine/BITMAPMASK.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/Base64.h"
#include "xml3/XML3.h"

namespace {

using Microsoft::WRL::ComPtr;

class BitmapMaskXml : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
};

// A premultiplied BGRA picture of `width` x `height` whose pixels count up from `seed` (opaque,
// so that premultiplying changes nothing).
ComPtr<IWICBitmap> Picture(UINT width, UINT height, uint8_t seed) {
  ComPtr<IWICImagingFactory> factory;
  EXPECT_TRUE(SUCCEEDED(
      CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))));
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(seed + i);
  ComPtr<IWICBitmap> picture;
  EXPECT_TRUE(SUCCEEDED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA, width * 4,
                                                        static_cast<UINT>(pixels.size()), pixels.data(),
                                                        &picture)));
  return picture;
}

std::vector<uint8_t> Pixels(IWICBitmap* picture, UINT* width, UINT* height) {
  EXPECT_TRUE(SUCCEEDED(picture->GetSize(width, height)));
  std::vector<uint8_t> pixels(static_cast<size_t>(*width) * *height * 4);
  EXPECT_TRUE(SUCCEEDED(picture->CopyPixels(nullptr, *width * 4, static_cast<UINT>(pixels.size()), pixels.data())));
  return pixels;
}

std::string Attribute(const XML3::XMLElement& element, const char* name) {
  const auto variable = element.GetVariable(name);
  return variable ? variable->GetValue() : std::string("(missing)");
}

// The element of a mask with a 5 x 3 picture.
XML3::XMLElement WrittenMask() {
  BITMAPMASK mask;
  mask.image = Picture(5, 3, 7);
  mask.d = 1;
  mask.lop = 0.25f;
  mask.low = 2;
  mask.high = 30;
  XML3::XMLElement element("bmask");
  mask.SaveXml(element);
  return element;
}

}  // namespace

TEST_F(BitmapMaskXml, AMaskWithoutPictureWritesNothing) {
  BITMAPMASK mask;
  mask.d = 1;
  XML3::XMLElement element("bmask");
  mask.SaveXml(element);
  EXPECT_EQ(element.GetVariableNum(), 0u);
  EXPECT_EQ(element.GetChildrenNum(), 0u);
}

TEST_F(BitmapMaskXml, WritesThePictureAsBase64LinesAndTheValues) {
  const XML3::XMLElement element = WrittenMask();
  std::vector<std::string> names;
  for (const auto& v : element.GetVariables()) names.push_back(v->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"bmask", "d", "lop", "low", "high"}));
  EXPECT_EQ(element.GetChildrenNum(), 0u);  // no transform
  EXPECT_EQ(Attribute(element, "d"), "1");
  EXPECT_EQ(Attribute(element, "lop"), "0.250000");
  EXPECT_EQ(Attribute(element, "low"), "2");
  EXPECT_EQ(Attribute(element, "high"), "30");
  const std::string text = Attribute(element, "bmask");
  ASSERT_GT(text.size(), 66u);
  EXPECT_EQ(text.substr(64, 2), "\r\n");
  const std::vector<unsigned char> png = Base64DecodeText(text.c_str());
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST_F(BitmapMaskXml, ReadingRestoresThePictureAndWritingAgainGivesTheSameElement) {
  XML3::XMLElement element = WrittenMask();
  BITMAPMASK target;
  target.LoadXml(element);
  ASSERT_TRUE(target.image);
  EXPECT_EQ(target.loaded, 1);
  EXPECT_EQ(target.d, 1);
  EXPECT_FLOAT_EQ(target.lop, 0.25f);
  EXPECT_EQ(target.low, 2);
  EXPECT_EQ(target.high, 30);
  UINT width = 0;
  UINT height = 0;
  const std::vector<uint8_t> pixels = Pixels(target.image.Get(), &width, &height);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 3u);
  UINT w0 = 0;
  UINT h0 = 0;
  EXPECT_EQ(pixels, Pixels(Picture(5, 3, 7).Get(), &w0, &h0));

  XML3::XMLElement again("bmask");
  target.SaveXml(again);
  EXPECT_EQ(again.ToString(), element.ToString());
  // Read twice into one mask: the same state.
  target.LoadXml(element);
  XML3::XMLElement third("bmask");
  target.SaveXml(third);
  EXPECT_EQ(third.ToString(), element.ToString());
}

TEST_F(BitmapMaskXml, ReaderDefaultsAndBrokenInput) {
  const std::string png = Attribute(WrittenMask(), "bmask");
  const std::string garbage = Base64Encode("not a picture", 13, true);
  struct Case {
    const char* label;
    std::string bmask;  // empty: no attribute
    const char* values;
    bool picture;
    float lop;
    int32_t low;
    int32_t high;
    uint8_t d;
  };
  // The mask starts with lop 9, low 8, high 7, d 1: values not read keep them.
  const Case cases[] = {
      {"picture without values: the reader's defaults", png, "", true, 1.0f, 5, 15, 0},
      {"values that do not scan: the defaults", png, R"(lop="x" low="y" high="z" d="w")", true, 1.0f, 5, 15, 0},
      {"no picture: nothing is read", "", R"(lop="0.5" low="1" high="2" d="0")", false, 9.0f, 8, 7, 1},
      {"bad Base64: nothing is read", "@@@not base64@@@", R"(lop="0.5")", false, 9.0f, 8, 7, 1},
      {"bytes that are no PNG: values read, no picture", garbage, R"(lop="0.5" low="1" high="2" d="0")", false,
       0.5f, 1, 2, 1},
      {"a value that is not finite", png, R"(lop="nan")", true, 1.0f, 5, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string xml = std::string("<bmask ") + c.values;
    if (!c.bmask.empty()) xml += " bmask=\"" + c.bmask + "\"";
    xml += "/>";
    XML3::XMLElement element(xml.c_str());
    BITMAPMASK mask;
    mask.image = Picture(2, 2, 1);
    mask.lop = 9.0f;
    mask.low = 8;
    mask.high = 7;
    mask.d = 1;
    mask.LoadXml(element);
    EXPECT_EQ(mask.image != nullptr, c.picture);
    EXPECT_EQ(mask.loaded, c.picture ? 1 : 0);
    EXPECT_FLOAT_EQ(mask.lop, c.lop);
    EXPECT_EQ(mask.low, c.low);
    EXPECT_EQ(mask.high, c.high);
    EXPECT_EQ(mask.d, c.d);
  }
}

TEST_F(BitmapMaskXml, APictureWiderThanAnyDeviceDrawsIsNotDecoded) {
  BITMAPMASK wide;
  wide.image = Picture(BITMAPMASK::kMaxSide + 1, 1, 0);
  XML3::XMLElement element("bmask");
  wide.SaveXml(element);
  ASSERT_NE(Attribute(element, "bmask"), "(missing)");
  BITMAPMASK target;
  target.LoadXml(element);
  EXPECT_FALSE(target.image);
  EXPECT_EQ(target.loaded, 0);
}
