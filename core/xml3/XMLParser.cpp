// The lenient XML parser: one forward scan over bytes with a small state machine.
//
// At each byte the first matching rule applies (CDATA and comment bodies, a pending element name,
// the declaration and DOCTYPE outside the root, comment and CDATA openers, attribute syntax,
// gathering inside values, end tags, start tags, "/>" and "?>", ">", and gathering). Rules raise
// numbered events that build the tree; an event can fail with an XML_ERROR, which stops the scan.
// What was built before an error stays in the document.
//
// Text items, attribute values, names, comments, CDATA and the DOCTYPE are entity-decoded (one
// pass over &amp; &quot; &gt; &lt;). Text items must be decoded like attribute values: the writer
// escapes them, so reading them raw would grow every "&" by "amp;" on each save and load.
#include "xml3/XML.h"

#include <cstring>

namespace XML3 {

namespace testing {
// Off only in tests that compare the run-gathering scan with the plain byte-by-byte one.
bool g_parserFastPaths = true;
}  // namespace testing

namespace {

const bool& g_fastPaths = testing::g_parserFastPaths;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Element names are trimmed in the C-locale sense (VT and FF too).
bool IsCSpace(char c) { return IsSpace(c) || c == '\v' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string TrimmedName(const std::string& token) {
  size_t b = 0, e = token.size();
  while (b < e && IsCSpace(token[b])) ++b;
  while (e > b && IsCSpace(token[e - 1])) --e;
  return DecodeEntities(token.substr(b, e - b));
}

}  // namespace

class Parser {
 public:
  Parser(XML& doc, const char* text, size_t length) : doc_(doc), s_(text), n_(length) {}

  int Run();

 private:
  // Keyword at h, bounded by the text; letter case ignored for the <?xml / <!DOCTYPE / <![CDATA[ forms.
  bool At(size_t h, const char* kw, size_t len, bool ignoreCase) const {
    if (len > n_ - h) return false;
    for (size_t i = 0; i < len; ++i) {
      const char a = s_[h + i];
      if (ignoreCase ? Lower(a) != Lower(kw[i]) : a != kw[i]) return false;
    }
    return true;
  }
  size_t Find(size_t h, const char* kw, size_t len) const {
    if (len > n_ - h) return SIZE_MAX;
    const char* end = s_ + n_;
    const char* p = s_ + h;
    while (p + len <= end) {
      p = static_cast<const char*>(std::memchr(p, kw[0], static_cast<size_t>(end - p)));
      if (!p || p + len > end) return SIZE_MAX;
      if (std::memcmp(p, kw, len) == 0) return static_cast<size_t>(p - s_);
      ++p;
    }
    return SIZE_MAX;
  }

  void Gather(char c) {
    if (!(IsSpace(c) && token_.empty())) token_.push_back(c);
  }
  // After a byte was gathered, gathers the run of bytes behind it that would be gathered one by
  // one as well: it stops before any byte that could start another rule (a quote, "=", "<", "?",
  // ">", "/", and white space while an element name is pending), so the outcome is the same as the
  // byte-by-byte scan, only without going through every rule for each byte of a long value or text.
  void GatherRun(size_t& h) {
    if (!g_fastPaths) return;
    const bool stopAtSpace = current_ && namePending_;
    size_t start = h;
    while (h < n_) {
      const char c = s_[h];
      if (c == '"' || c == '=' || c == '<' || c == '?' || c == '>' || c == '/' || (stopAtSpace && IsSpace(c))) break;
      ++h;
    }
    if (token_.empty())
      while (start < h && IsSpace(s_[start])) ++start;
    token_.append(s_ + start, h - start);
  }
  void FlushText(int64_t position) {
    current_->AddContent(DecodeEntities(token_).c_str(), position);
    token_.clear();
  }

  int Event(int e);

  XML& doc_;
  const char* s_;
  size_t n_;

  std::string token_;
  int headerState_ = 0;
  int doctypeState_ = 0;
  int commentState_ = 0;
  int cdataState_ = 0;
  int attrState_ = 0;
  bool namePending_ = false;
  XMLElement* current_ = nullptr;
  int depth_ = 0;  // elements open from the root down to current_
  bool outside_ = true;
  bool inPI_ = false;
  bool inEndTag_ = false;
  XMLVariable pending_;
};

int Parser::Event(int e) {
  XMLElement* root = &doc_.root_;
  switch (e) {
    case 0:  // declaration opens
      if (headerState_ != 0) return XML_ERROR_SEQUENCE;
      headerState_ = 1;
      return 0;
    case 1:  // declaration closes
      if (headerState_ != 1) return XML_ERROR_SEQUENCE;
      headerState_ = 2;
      return 0;
    case 2:  // DOCTYPE opens
      if (doctypeState_ != 0) return XML_ERROR_SEQUENCE;
      doctypeState_ = 1;
      return 0;
    case 3:  // DOCTYPE closes
      if (doctypeState_ != 1) return XML_ERROR_SEQUENCE;
      doctypeState_ = 2;
      doc_.doctype_.SetValueString(DecodeEntities(token_));
      token_.clear();
      return 0;
    case 4: {  // attribute name
      auto takeName = [&] {
        attrState_ = 1;
        pending_.Clear();
        pending_.SetName(DecodeEntities(token_).c_str());
        token_.clear();
      };
      if (headerState_ == 1) {
        if (attrState_ != 0) return XML_ERROR_ATTRIBUTE;
        takeName();
        if (!current_) return 0;
      }
      if (!current_) return 0;
      if (attrState_ != 0) return XML_ERROR_ATTRIBUTE;
      takeName();
      return 0;
    }
    case 5: {  // attribute value
      if (headerState_ == 1) {
        if (attrState_ != 2) return XML_ERROR_ATTRIBUTE;
        attrState_ = 0;
        pending_.SetValueString(DecodeEntities(token_));
        token_.clear();
        XMLHeader& h = doc_.header_;
        XMLVariable* target = nullptr;
        if (pending_.GetName() == "version")
          target = &h.GetVersion();
        else if (pending_.GetName() == "encoding")
          target = &h.GetEncoding();
        else if (pending_.GetName() == "standalone")
          target = &h.GetStandalone();
        if (!target) return 0;
        *target = pending_;
        pending_.Clear();
        if (!current_) return 0;
      }
      if (!current_) return 0;
      if (attrState_ != 2) return XML_ERROR_ATTRIBUTE;
      attrState_ = 0;
      current_->AddVariable(pending_.GetName().c_str(), DecodeEntities(token_).c_str(), SIZE_MAX);
      token_.clear();
      pending_.Clear();
      return 0;
    }
    case 6:  // comment opens
      if (commentState_ != 0) return XML_ERROR_UNTERMINATED;
      commentState_ = 1;
      return 0;
    case 7: {  // comment closes
      if (commentState_ != 1) return XML_ERROR_UNTERMINATED;
      commentState_ = 0;
      std::string value = DecodeEntities(token_);
      token_.clear();
      if (current_)
        current_->AddComment(value.c_str(), static_cast<int64_t>(current_->children_.size()));
      else
        doc_.prolog_.push_back(std::make_shared<XMLComment>(value.c_str(), -1));
      return 0;
    }
    case 8:  // CDATA opens
      if (cdataState_ != 0 || !current_) return XML_ERROR_UNTERMINATED;
      cdataState_ = 1;
      return 0;
    case 9:  // CDATA closes
      if (cdataState_ != 1 || !current_) return XML_ERROR_UNTERMINATED;
      cdataState_ = 0;
      current_->AddCData(DecodeEntities(token_).c_str(), static_cast<int64_t>(current_->children_.size()));
      token_.clear();
      return 0;
    case 10:  // element opens
      if (current_) {
        if (depth_ >= MaxNestingDepth) return XML_ERROR_NESTING;
        current_ = current_->AppendParsedChild();
        ++depth_;
      } else {
        current_ = root;
        depth_ = 1;
      }
      namePending_ = true;
      return 0;
    case 11:  // element closes
      if (current_) {
        current_ = current_->GetParent(root);
        depth_ = current_ ? depth_ - 1 : 0;
      }
      return 0;
  }
  return 0;
}

int Parser::Run() {
  token_.reserve(100000);
  size_t h = 0;
  while (h < n_) {
    const char c = s_[h];
    int r = 0;

    // 1, 2: inside a CDATA section or a comment, everything up to its closer.
    if (cdataState_ == 1 || commentState_ == 1) {
      const bool cdata = cdataState_ == 1;
      const size_t end = cdata ? Find(h, "]]>", 3) : Find(h, "-->", 3);
      if (end == SIZE_MAX) return XML_ERROR_UNTERMINATED;
      token_.assign(s_ + h, end - h);
      h = end;
      if ((r = Event(cdata ? 9 : 7)) != 0) return r;
      h += 3;
      continue;
    }
    // 3: the name of a new element ends at the first white space after it.
    if (current_ && namePending_ && IsSpace(c) && !token_.empty()) {
      current_->name_ = TrimmedName(token_);
      namePending_ = false;
      token_.clear();
      ++h;
      continue;
    }
    // 4: declaration and DOCTYPE, only outside the root.
    if (!current_) {
      if (At(h, "<?xml ", 6, true)) {
        if ((r = Event(0)) != 0) return r;
        h += 6;
        continue;
      }
      if (At(h, "<?xml?>", 7, true)) {
        if ((r = Event(0)) != 0) return r;
        h += 5;
        continue;
      }
      if (At(h, "?>", 2, false)) {
        if ((r = Event(1)) != 0) return r;
        h += 2;
        continue;
      }
      if (At(h, "<!DOCTYPE ", 10, true)) {
        if ((r = Event(2)) != 0) return r;
        h += 10;
        continue;
      }
      if (c == '>' && doctypeState_ == 1) {
        if ((r = Event(3)) != 0) return r;
        ++h;
        continue;
      }
    }
    // 5, 6: comment and CDATA openers, with the text gathered so far flushed first.
    if (!current_ || outside_) {
      const bool comment = At(h, "<!--", 4, false);
      const bool cdata = !comment && At(h, "<![CDATA[", 9, true);
      if (comment || cdata) {
        if (current_ && !token_.empty()) FlushText(static_cast<int64_t>(current_->children_.size()));
        if ((r = Event(comment ? 6 : 8)) != 0) return r;
        h += comment ? 4 : 9;
        continue;
      }
    }
    // 7: attribute syntax inside a tag or the declaration.
    if (!inPI_ && (headerState_ == 1 || (current_ && !outside_))) {
      if (c == '=' && attrState_ != 2) {
        if ((r = Event(4)) != 0) return r;
        ++h;
        continue;
      }
      if (c == '"' && attrState_ == 1) {
        token_.clear();
        attrState_ = 2;
        ++h;
        continue;
      }
      if (c == '"' && attrState_ == 2) {
        if ((r = Event(5)) != 0) return r;
        ++h;
        continue;
      }
    }
    // 8: inside an attribute value or the DOCTYPE every byte is gathered.
    if (attrState_ != 0 || doctypeState_ == 1) {
      Gather(c);
      ++h;
      GatherRun(h);
      continue;
    }
    // 9: an end tag closes the innermost open element; its name is skipped.
    if (current_ && outside_ && At(h, "</", 2, false)) {
      if (!token_.empty()) FlushText(-1);
      if ((r = Event(11)) != 0) return r;
      token_.clear();
      inEndTag_ = true;
      h += 2;
      continue;
    }
    // 10: a processing instruction opens an element named by its target.
    if (outside_ && At(h, "<?", 2, false)) {
      if ((r = Event(10)) != 0) return r;
      inPI_ = true;
      outside_ = false;
      h += 2;
      continue;
    }
    // 11: a start tag.
    if (outside_ && c == '<') {
      if (current_ && !token_.empty()) FlushText(static_cast<int64_t>(current_->children_.size()));
      if ((r = Event(10)) != 0) return r;
      outside_ = false;
      ++h;
      continue;
    }
    // 12: "/>" and "?>" close the current element.
    if (At(h, "/>", 2, false) || At(h, "?>", 2, false)) {
      if (current_ && namePending_ && !token_.empty()) {
        current_->name_ = TrimmedName(token_);
        namePending_ = false;
        token_.clear();
      }
      if ((r = Event(11)) != 0) return r;
      outside_ = true;
      inPI_ = false;
      h += 2;
      continue;
    }
    // 13: ">" ends a start tag or an end tag.
    if (c == '>' && current_ && (!outside_ || inEndTag_)) {
      if (namePending_) {
        current_->name_ = TrimmedName(token_);
        namePending_ = false;
        token_.clear();
      } else if (inEndTag_) {
        inEndTag_ = false;
        token_.clear();
      }
      outside_ = true;
      ++h;
      continue;
    }
    // 14: gather.
    Gather(c);
    ++h;
    GatherRun(h);
  }
  return 0;
}

int XML::Parse(const char* text, size_t length) {
  root_.Clear();
  prolog_.clear();
  prolog_.reserve(3);
  doctype_.SetValue("");
  header_.SetDefaults();
  if (!text) return 0;
  Parser p(*this, text, length);
  return p.Run();
}

}  // namespace XML3
