// Element construction, identity, parent links, searching and editing.
#include "xml3/XMLElement.h"

#include "xml3/XML.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace XML3 {

namespace {

std::atomic<uint64_t> g_lastId{1};

uint64_t NewId() { return g_lastId.fetch_add(1, std::memory_order_relaxed) + 1; }

bool NameIs(const std::string& name, const char* text) { return std::strcmp(name.c_str(), text) == 0 && name.size() == std::strlen(text); }

template <typename T>
void InsertAt(std::vector<std::shared_ptr<T>>& list, size_t index, std::shared_ptr<T> item) {
  if (index >= list.size())
    list.push_back(std::move(item));
  else
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

}  // namespace

XMLElement::XMLElement() : id_(NewId()) {
  children_.reserve(100);
  variables_.reserve(20);
}

XMLElement::XMLElement(NoReserve) : id_(NewId()) {}

XMLElement::XMLElement(const char* text) : id_(NewId()) { SetFromText(text); }

XMLElement::XMLElement(const XMLElement& source)
    : name_(source.name_),
      children_(source.children_),
      variables_(source.variables_),
      contents_(source.contents_),
      comments_(source.comments_),
      cdatas_(source.cdatas_),
      user_(source.user_),
      id_(NewId()) {}

XMLElement::XMLElement(XMLElement&& other) noexcept
    : name_(std::move(other.name_)),
      children_(std::move(other.children_)),
      variables_(std::move(other.variables_)),
      contents_(std::move(other.contents_)),
      comments_(std::move(other.comments_)),
      cdatas_(std::move(other.cdatas_)),
      user_(other.user_),
      parentId_(other.parentId_),
      id_(other.id_),
      parent_(other.parent_) {
  other.children_.clear();
  AdoptChildren();
}

XMLElement& XMLElement::operator=(XMLElement&& other) noexcept {
  if (&other == this) return *this;
  DetachChildren();
  name_ = std::move(other.name_);
  children_ = std::move(other.children_);
  variables_ = std::move(other.variables_);
  contents_ = std::move(other.contents_);
  comments_ = std::move(other.comments_);
  cdatas_ = std::move(other.cdatas_);
  user_ = other.user_;
  parentId_ = other.parentId_;
  id_ = other.id_;
  parent_ = other.parent_;
  other.children_.clear();
  AdoptChildren();
  return *this;
}

XMLElement::XMLElement(const XMLElement& source, DeepTag) : name_(source.name_), user_(source.user_), id_(NewId()) {
  for (const auto& c : source.cdatas_) AddCData(c->GetValue().c_str(), c->GetPosition());
  for (const auto& c : source.comments_) AddComment(c->GetValue().c_str(), c->GetPosition());
  for (const auto& c : source.contents_) AddContent(c->GetValue().c_str(), c->GetPosition());
  variables_.reserve(source.variables_.size());
  for (const auto& v : source.variables_) variables_.push_back(std::make_shared<XMLVariable>(*v));
  children_.reserve(source.children_.size());
  for (const auto& child : source.children_) {
    auto rebuilt = std::make_shared<XMLElement>();
    rebuilt->SetFromText(child->ToString().c_str());
    rebuilt->parentId_ = id_;
    rebuilt->parent_ = this;
    children_.push_back(std::move(rebuilt));
  }
}

XMLElement XMLElement::DeepCopyConstruct(const XMLElement& source) { return XMLElement(source, DeepTag{}); }

XMLElement::~XMLElement() {
  // Children that live on (shared elsewhere) keep the id: an element that took over this one's id
  // through Assign is then still found as their parent.
  DetachChildren(true);
  // Tear the tree down without recursion: a deep chain of elements held only here would otherwise
  // recurse once per level through the shared pointers' destructors.
  std::vector<std::shared_ptr<XMLElement>> pending = std::move(children_);
  while (!pending.empty()) {
    std::shared_ptr<XMLElement> e = std::move(pending.back());
    pending.pop_back();
    if (e.use_count() == 1) {
      e->DetachChildren(true);
      for (auto& c : e->children_) pending.push_back(std::move(c));
      e->children_.clear();
    }
  }
}

void XMLElement::DetachChildren(bool keepId) {
  for (const auto& c : children_) {
    if (c->parent_ == this) {
      c->parent_ = nullptr;
      if (!keepId) c->parentId_ = 0;
    }
  }
}

void XMLElement::AdoptChildren() {
  for (const auto& c : children_) {
    c->parent_ = this;
    c->parentId_ = id_;
  }
}

XMLElement& XMLElement::Assign(const XMLElement& other) {
  if (&other == this) return *this;
  DetachChildren();
  children_ = other.children_;
  variables_ = other.variables_;
  contents_ = other.contents_;
  comments_ = other.comments_;
  cdatas_ = other.cdatas_;
  name_ = other.name_;
  user_ = other.user_;
  parentId_ = other.parentId_;
  id_ = other.id_;
  return *this;
}

void XMLElement::TakeOver(XMLElement& parsed) {
  // Everything but the parent pointer: this element stays where it is held.
  XMLElement* const holder = parent_;
  *this = std::move(parsed);
  parent_ = holder;
}

void XMLElement::SetFromText(const char* text) {
  if (!text) {
    Clear();
    return;
  }
  if (text[0] == '<') {
    XML doc;
    doc.Parse(text, std::strlen(text));
    TakeOver(doc.root_);
    return;
  }
  name_ = text;
}

void XMLElement::DeepAssign(const XMLElement& source) { SetFromText(source.ToString().c_str()); }

void XMLElement::Clear() {
  DetachChildren();
  children_.clear();
  variables_.clear();
  contents_.clear();
  comments_.clear();
  cdatas_.clear();
  user_ = nullptr;
  name_ = "e";
}

std::shared_ptr<XMLElement> XMLElement::FindElement(const char* name, bool create) {
  if (!name) return nullptr;
  for (const auto& c : children_)
    if (NameIs(c->name_, name)) return c;
  if (!create) return nullptr;
  XMLElement* added = AddElement("");
  added->name_ = name;
  return children_.back();
}

XMLElement* XMLElement::operator[](const char* name) {
  if (!name) {
    if (children_.empty()) throw XML_ERROR_NO_CHILD;
    return children_.front().get();
  }
  return FindElement(name, true).get();
}

std::shared_ptr<XMLVariable> XMLElement::GetVariable(const char* name) const {
  if (!name) return nullptr;
  for (const auto& v : variables_)
    if (NameIs(v->GetName(), name)) return v;
  return nullptr;
}

std::shared_ptr<XMLVariable> XMLElement::FindVariable(const char* name, bool create, const char* defaultValue,
                                                      size_t* indexOut) {
  if (!name) return nullptr;
  for (size_t i = 0; i < variables_.size(); ++i) {
    if (NameIs(variables_[i]->GetName(), name)) {
      if (indexOut) *indexOut = i;
      return variables_[i];
    }
  }
  if (!create) return nullptr;
  AddVariable(name, defaultValue, SIZE_MAX);
  return variables_.back();
}

XMLVariable* XMLElement::GetOrAddVariable(const char* name) {
  if (!name) return nullptr;
  if (auto v = GetVariable(name)) return v.get();
  return AddVariable(name, "", SIZE_MAX);
}

std::shared_ptr<XMLElement> XMLElement::ChildAt(const XMLElement& element, size_t index) {
  return element.children_[index];
}

void XMLElement::CollectDescendants(std::vector<std::shared_ptr<XMLElement>>& out) const {
  // Pre-order without recursion: a stack of (element, next child index).
  std::vector<std::pair<const XMLElement*, size_t>> stack;
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    auto& [e, i] = stack.back();
    if (i == e->children_.size()) {
      stack.pop_back();
      continue;
    }
    const auto& child = e->children_[i++];
    out.push_back(child);
    stack.emplace_back(child.get(), 0);
  }
}

XMLElement* XMLElement::GetParent(XMLElement* root) const {
  if (parent_) return parent_;
  if (!root) return nullptr;
  if (parentId_ == root->id_) return root;
  std::vector<std::pair<XMLElement*, size_t>> stack;
  stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto& [e, i] = stack.back();
    if (i == e->children_.size()) {
      stack.pop_back();
      continue;
    }
    XMLElement* child = e->children_[i++].get();
    if (child->id_ == parentId_) return child;
    stack.emplace_back(child, 0);
  }
  return nullptr;
}

std::string XMLElement::GetContent() const { return contents_.empty() ? std::string() : contents_.front()->GetValue(); }

XMLElement* XMLElement::AddElement(const char* text) {
  XMLElement temp(text);
  auto inserted = InsertSharedCopy(SIZE_MAX, temp);
  // The temporary goes away: its children now belong to the inserted copy.
  inserted->AdoptChildren();
  return inserted.get();
}

std::shared_ptr<XMLElement> XMLElement::InsertSharedCopy(size_t position, const XMLElement& source) {
  auto copy = std::make_shared<XMLElement>(source);
  copy->parentId_ = id_;
  copy->parent_ = this;
  InsertAt(children_, position, copy);
  return copy;
}

std::shared_ptr<XMLElement> XMLElement::InsertElement(size_t position, const XMLElement& source) {
  std::shared_ptr<XMLElement> copy(new XMLElement(source, DeepTag{}));
  copy->parentId_ = id_;
  copy->parent_ = this;
  InsertAt(children_, position, copy);
  return copy;
}

XMLElement* XMLElement::AddElementCopy(const XMLElement& source) { return InsertElement(SIZE_MAX, source).get(); }

size_t XMLElement::RemoveElement(const XMLElement* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it != children_.end()) {
    if ((*it)->parent_ == this) {
      (*it)->parent_ = nullptr;
      (*it)->parentId_ = 0;
    }
    children_.erase(it);
  }
  return children_.size();
}

XMLVariable* XMLElement::AddVariable(const char* name, const char* value, size_t index) {
  auto v = std::make_shared<XMLVariable>(name, value);
  XMLVariable* raw = v.get();
  InsertAt(variables_, index, std::move(v));
  return raw;
}

std::shared_ptr<XMLContent> XMLElement::AddContent(const char* value, int64_t position, size_t index) {
  auto c = std::make_shared<XMLContent>(value, position);
  InsertAt(contents_, index, c);
  return c;
}

std::shared_ptr<XMLCData> XMLElement::AddCData(const char* value, int64_t position, size_t index) {
  auto c = std::make_shared<XMLCData>(value, position);
  InsertAt(cdatas_, index, c);
  return c;
}

std::shared_ptr<XMLComment> XMLElement::AddComment(const char* value, int64_t position, size_t index) {
  auto c = std::make_shared<XMLComment>(value, position);
  InsertAt(comments_, index, c);
  return c;
}

XMLElement* XMLElement::AppendParsedChild() {
  std::shared_ptr<XMLElement> child(new XMLElement(NoReserve{}));
  child->name_ = "el";
  child->parentId_ = id_;
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

std::shared_ptr<XMLElement> MakeXmlElement() { return std::make_shared<XMLElement>(); }

}  // namespace XML3
