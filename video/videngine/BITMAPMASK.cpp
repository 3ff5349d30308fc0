// The picture mask's element form: PNG through the Windows Imaging Component, Base64 in the
// element.
//
// Design notes:
// - The PNG is made in a memory stream and copied out by the stream's own size (the memory block
//   behind it may be larger), always at 96 dpi (a mask has no resolution of its own; a fixed one
//   keeps the bytes the same from one save to the next). Any failing step leaves the element untouched, so a failed encoding
//   stores nothing rather than a broken picture.
// - Decoding goes through a converter to premultiplied BGRA and a bitmap that copies the pixels
//   (cache on load), so the picture does not depend on the decoded bytes, which are freed at the
//   end of the call. A picture side beyond kMaxSide is refused before the pixels are allocated: a
//   file must not make the program reserve gigabytes for a mask no device could draw.
#include "videngine/BITMAPMASK.h"

#include <cmath>
#include <vector>

#include "xml3/XML3.h"
#include "xml3/XmlAttributes.h"

namespace {

using Microsoft::WRL::ComPtr;

ComPtr<IWICImagingFactory> ImagingFactory() {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
    return nullptr;
  }
  return factory;
}

// The picture as PNG bytes; empty when any step fails.
std::vector<unsigned char> EncodePng(IWICBitmap* picture) {
  const ComPtr<IWICImagingFactory> factory = ImagingFactory();
  if (!factory) return {};
  ComPtr<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return {};
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) return {};
  if (FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) return {};
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  if (FAILED(encoder->CreateNewFrame(&frame, &options))) return {};
  if (FAILED(frame->Initialize(options.Get()))) return {};
  UINT width = 0;
  UINT height = 0;
  if (FAILED(picture->GetSize(&width, &height))) return {};
  if (FAILED(frame->SetSize(width, height))) return {};
  // A fixed resolution: a decoded picture may carry none, and the bytes of a mask must not change
  // from one save to the next.
  if (FAILED(frame->SetResolution(96.0, 96.0))) return {};
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
  if (FAILED(frame->SetPixelFormat(&format))) return {};
  WICRect whole{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
  if (FAILED(frame->WriteSource(picture, &whole))) return {};
  if (FAILED(frame->Commit())) return {};
  if (FAILED(encoder->Commit())) return {};

  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
  HGLOBAL memory = nullptr;
  if (FAILED(GetHGlobalFromStream(stream.Get(), &memory))) return {};
  const SIZE_T available = GlobalSize(memory);
  const uint64_t size = stat.cbSize.QuadPart;
  if (size == 0 || size > available) return {};
  const void* bytes = GlobalLock(memory);
  if (!bytes) return {};
  std::vector<unsigned char> png(static_cast<const unsigned char*>(bytes),
                                 static_cast<const unsigned char*>(bytes) + size);
  GlobalUnlock(memory);
  return png;
}

// The PNG bytes as a premultiplied BGRA bitmap that owns its pixels; null when they do not decode
// or the picture is too large.
ComPtr<IWICBitmap> DecodePng(std::vector<unsigned char>& png) {
  const ComPtr<IWICImagingFactory> factory = ImagingFactory();
  if (!factory || png.size() > MAXDWORD) return nullptr;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(&stream))) return nullptr;
  if (FAILED(stream->InitializeFromMemory(png.data(), static_cast<DWORD>(png.size())))) return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder))) {
    return nullptr;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, &frame))) return nullptr;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > BITMAPMASK::kMaxSide || height > BITMAPMASK::kMaxSide) {
    return nullptr;
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(&converter))) return nullptr;
  if (FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  ComPtr<IWICBitmap> picture;
  if (FAILED(factory->CreateBitmapFromSource(converter.Get(), WICBitmapCacheOnLoad, &picture))) return nullptr;
  return picture;
}

}  // namespace

void BITMAPMASK::SaveXml(XML3::XMLElement& element) const {
  if (!image) return;
  const std::vector<unsigned char> png = EncodePng(image.Get());
  if (png.empty()) return;
  if (transform && transformOperations.save) {
    transformOperations.save(*transform, *element.FindElement("trs", true));
  }
  element.FindVariable("bmask", true)->SetBinaryValue(png.data(), png.size());
  if (d) xml_attributes::WriteInt(element, "d", 1);
  xml_attributes::WriteFloat(element, "lop", lop);
  xml_attributes::WriteInt(element, "low", low);
  xml_attributes::WriteInt(element, "high", high);
}

void BITMAPMASK::LoadXml(XML3::XMLElement& element) {
  image.Reset();
  const auto stored = element.GetVariable("bmask");
  std::vector<unsigned char> png = stored ? Base64Decode(*stored) : std::vector<unsigned char>();
  if (png.empty()) return;
  const float readLop = xml_attributes::ReadFloat(element, "lop", 1.0f);
  lop = std::isfinite(readLop) ? readLop : 1.0f;
  low = xml_attributes::ReadInt(element, "low", 5);
  high = xml_attributes::ReadInt(element, "high", 15);
  image = DecodePng(png);
  if (!image) return;
  if (const auto trs = element.FindElement("trs")) {
    if (!transform && transformOperations.create) transform = transformOperations.create();
    if (transform && transformOperations.load) transformOperations.load(*transform, *trs);
  }
  d = xml_attributes::ReadInt(element, "d", 0) != 0 ? 1 : 0;
  loaded = 1;
}
