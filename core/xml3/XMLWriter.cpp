// The writer: the exact text form of elements and documents.
//
// Layout (default options): one element per line, one tab per depth level, CR LF line ends; an
// element without content is "<n />", one with attributes only "<n a=\"1\"/>"; a text item follows
// its start tag directly and the end tag follows it without indentation. Items (text, comments,
// CDATA) stand in front of the child whose index is their position; items at -1 or at the child
// count follow the last child. Items whose position is beyond the child count (left behind by
// RemoveElement) are written with the trailing ones, so nothing held is ever lost.
//
// Written without recursion (an explicit stack of open elements), so a tree built in code deeper
// than the parser accepts is still written whole.
#include "xml3/XML.h"

#include <algorithm>

namespace XML3 {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

void AppendTrimmed(std::string& out, const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  out.append(s, b, e - b);
}

bool IsEmpty(const XMLElement& e) {
  return e.GetVariables().empty() && e.GetChildren().empty() && e.GetContents().empty() && e.GetComments().empty() &&
         e.GetCDatas().empty();
}

struct Item {
  size_t position;  // child index it stands in front of; the child count for trailing items
  const XMLContent* item;
};

// An element whose start tag is written and whose children are being written.
struct Frame {
  const XMLElement* element;
  XMLSerialization options;  // with this element's depth
  size_t next = 0;           // next child to write
  std::vector<Item> items;   // ordered by position, then text items, comments, CDATA
  size_t nextItem = 0;
};

class Writer {
 public:
  Writer(std::string& out, const XMLSerialization& o) : out_(out), base_(o) {}

  void Write(const XMLElement& root) {
    Open(root, base_);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const auto& children = f.element->GetChildren();
      if (f.next < children.size()) {
        WriteItems(f, f.next);
        const XMLElement& child = *children[f.next++];
        XMLSerialization co = f.options;
        ++co.depth;
        Open(child, co);  // may reallocate the stack: `f` is not used after this
        continue;
      }
      WriteItems(f, children.size());
      Close(f);
      stack_.pop_back();
    }
  }

 private:
  void Indent(const XMLSerialization& o) {
    if (!o.compact && !o.canonical && o.depth > 0) out_.append(static_cast<size_t>(o.depth), '\t');
  }
  void Name(const XMLElement& e, const XMLSerialization& o) {
    if (o.raw)
      out_.append(e.GetElementName());
    else
      AppendEncodedEntities(out_, e.GetElementName().data(), e.GetElementName().size());
  }
  void LineEnd(const XMLSerialization& o) {
    if (!o.compact) out_.append("\r\n");
  }

  void Open(const XMLElement& e, const XMLSerialization& o) {
    if (IsEmpty(e)) {
      Indent(o);
      out_.push_back('<');
      Name(e, o);
      if (o.canonical) {
        out_.append("></");
        Name(e, o);
        out_.push_back('>');
      } else {
        out_.append(" />");
        LineEnd(o);
      }
      return;
    }
    Indent(o);
    out_.push_back('<');
    Name(e, o);
    if (o.canonical) {
      std::vector<const XMLVariable*> sorted;
      for (const auto& v : e.GetVariables()) sorted.push_back(v.get());
      std::stable_sort(sorted.begin(), sorted.end(), [](const XMLVariable* a, const XMLVariable* b) {
        const bool ax = a->GetName().compare(0, 6, "xmlns:") == 0;
        const bool bx = b->GetName().compare(0, 6, "xmlns:") == 0;
        if (ax != bx) return ax;
        return a->GetName() < b->GetName();
      });
      for (const XMLVariable* v : sorted) {
        out_.push_back(' ');
        out_.append(v->Serialize(&o));
      }
    } else {
      for (const auto& v : e.GetVariables()) {
        out_.push_back(' ');
        out_.append(v->Serialize(&o));
      }
    }
    const bool attributesOnly = e.GetChildren().empty() && e.GetContents().empty() && e.GetComments().empty() &&
                                e.GetCDatas().empty();
    if (attributesOnly) {
      if (o.canonical) {
        out_.append("></");
        Name(e, o);
        out_.push_back('>');
      } else {
        out_.append("/>");
        LineEnd(o);
      }
      return;
    }
    out_.push_back('>');
    if (!o.canonical && !o.compact && !e.GetChildren().empty()) out_.append("\r\n");

    Frame f;
    f.element = &e;
    f.options = o;
    const size_t count = e.GetChildren().size();
    auto place = [count](int64_t p) { return (p >= 0 && static_cast<uint64_t>(p) < count) ? static_cast<size_t>(p) : count; };
    for (const auto& t : e.GetContents()) f.items.push_back({place(t->GetPosition()), t.get()});
    for (const auto& c : e.GetComments()) f.items.push_back({place(c->GetPosition()), c.get()});
    for (const auto& c : e.GetCDatas()) f.items.push_back({place(c->GetPosition()), c.get()});
    std::stable_sort(f.items.begin(), f.items.end(), [](const Item& a, const Item& b) { return a.position < b.position; });
    stack_.push_back(std::move(f));
  }

  // The items standing at `position`: before child `position`, or trailing when it is the count.
  void WriteItems(Frame& f, size_t position) {
    const bool trailing = position == f.element->GetChildren().size();
    while (f.nextItem < f.items.size() && f.items[f.nextItem].position == position) {
      const XMLContent* item = f.items[f.nextItem++].item;
      const std::string text = item->Serialize(&f.options);
      if (trailing || f.options.canonical) {
        AppendTrimmed(out_, text);
      } else {
        Indent(f.options);
        AppendTrimmed(out_, text);
        LineEnd(f.options);
      }
    }
  }

  void Close(const Frame& f) {
    const XMLSerialization& o = f.options;
    if (o.canonical || f.element->GetContents().empty()) Indent(o);
    out_.append("</");
    Name(*f.element, o);
    out_.push_back('>');
    if (!o.canonical) LineEnd(o);
  }

  std::string& out_;
  XMLSerialization base_;
  std::vector<Frame> stack_;
};

}  // namespace

std::string XMLElement::GetNameEscaped(bool raw) const { return raw ? name_ : EncodeEntities(name_.c_str()); }

void XMLElement::Serialize(std::string& out, const XMLSerialization* options) const {
  const XMLSerialization defaults;
  Writer(out, options ? *options : defaults).Write(*this);
}

std::string XMLElement::ToString(const XMLSerialization* options) const {
  std::string out;
  Serialize(out, options);
  return out;
}

std::string XML::SerializeToString(const XMLSerialization* options) const {
  XMLSerialization o = options ? *options : XMLSerialization();
  std::string out;
  out.reserve(100000);
  out.append("<?xml version=\"").append(header_.GetVersion().GetValue());
  out.append("\" encoding=\"").append(header_.GetEncoding().GetValue());
  out.append("\" standalone=\"").append(header_.GetStandalone().GetValue()).append("\" ?>");
  if (!o.compact && !o.canonical) out.append("\r\n");
  if (!doctype_.GetValue().empty()) {
    out.append(doctype_.Serialize(&o));
    if (!o.compact) out.append("\r\n");
  }
  for (const auto& c : prolog_) {
    out.append(c->Serialize(nullptr));
    if (!o.compact) out.append("\r\n");
  }
  o.depth = 0;
  root_.Serialize(out, &o);
  return out;
}

}  // namespace XML3
