#include "remote/StreamServerXml.h"

#include "text/GuidText.h"

void StreamServerSaveXml(const STREAMSERVER& server, XML3::XMLElement& element) {
  element.FindVariable("g", true)->SetValue(GuidToXmlText(server.g).c_str());
  element.FindVariable("p", true)->SetValueInt(server.p);
  element.FindVariable("tls", true)->SetValueInt(server.tls);
}

void StreamServerLoadXml(STREAMSERVER& server, AE*, const XML3::XMLElement& element) {
  if (const auto g = element.GetVariable("g")) server.g = GuidFromXmlText(g->GetValue());
  if (const auto p = element.GetVariable("p")) server.p = p->GetValueInt(server.p);
  if (const auto tls = element.GetVariable("tls")) server.tls = tls->GetValueInt(server.tls);
}
