#pragma once
// XML3::XMLElement: one element of a tree, with its children and items in ordered lists of shared
// pointers. A child or item may be held by several lists at once (shallow copies share objects);
// it lives as long as any holder.
//
// Identity: every construction (default, from text, copy, deep copy) takes a new id from one
// process-wide counter (the first element made gets 2); Assign and SetFromText take over the
// source's id. Ids serve only GetParent.
//
// Parent links: inserting an element into a children list sets its parent id and parent pointer to
// the holder. The parent pointer never dangles: an element that goes away, or lets go of a child
// (RemoveElement, Clear, Assign, SetFromText), clears the pointer of every child that points to it
// (a child let go also loses the parent id; one whose parent is destroyed keeps it);
// take-overs from a temporary re-point the children to their new holder. GetParent then falls back
// to searching by id.
//
// Threads: a tree is used by one thread at a time; different trees on different threads at once.
// The id counter is the only shared state (atomic).
#include "xml3/XMLContent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace XML3 {

class XMLElement {
 public:
  // Name "e", new id, room reserved for 100 children and 20 attributes.
  XMLElement();
  // New id, then SetFromText(text): "<..." is parsed, anything else is the name.
  explicit XMLElement(const char* text);
  // Copy constructor: new id, name and user pointer copied, the five lists copied entry by entry
  // (sharing the source's objects), no parent.
  XMLElement(const XMLElement& source);
  // Deep copy: new id, nothing shared with `source`; children are rebuilt from their written text,
  // so every descendant gets a new id and a null user pointer. Returned as a prvalue, so the
  // caller's object is the one built (its children point to it).
  static XMLElement DeepCopyConstruct(const XMLElement& source);
  XMLElement& operator=(const XMLElement& other) { return Assign(other); }
  // A move is the same element in a new place: it keeps its id and parent, and its children follow
  // it (their parent pointers are re-pointed). The source is left empty.
  XMLElement(XMLElement&& other) noexcept;
  XMLElement& operator=(XMLElement&& other) noexcept;
  ~XMLElement();

  // Lists copied entry by entry (shared objects), then name, user pointer, parent id and id.
  XMLElement& Assign(const XMLElement& other);
  // null: Clear. "<...": parsed (result ignored) and the parsed root taken over whole (lists, name,
  // user pointer, parent id, id). Anything else: the name, unchanged.
  void SetFromText(const char* text);
  // Written to text with default options and given that text: shares nothing with `source`.
  void DeepAssign(const XMLElement& source);
  // Empties the five lists, user pointer null, name "e"; id and parent links stay.
  void Clear();

  const std::string& GetElementName() const { return name_; }
  void SetElementName(const char* name) { name_ = name ? name : ""; }
  void* GetUserPointer() const { return user_; }
  void SetUserPointer(void* p) { user_ = p; }
  uint64_t GetId() const { return id_; }
  uint64_t GetParentId() const { return parentId_; }

  // The lists, read-only: change them through the operations below so that parent links hold.
  const std::vector<std::shared_ptr<XMLElement>>& GetChildren() const { return children_; }
  const std::vector<std::shared_ptr<XMLVariable>>& GetVariables() const { return variables_; }
  const std::vector<std::shared_ptr<XMLContent>>& GetContents() const { return contents_; }
  const std::vector<std::shared_ptr<XMLComment>>& GetComments() const { return comments_; }
  const std::vector<std::shared_ptr<XMLCData>>& GetCDatas() const { return cdatas_; }
  size_t GetChildrenNum() const { return children_.size(); }
  size_t GetVariableNum() const { return variables_.size(); }

  // --- finding ---
  // First child named `name`; with `create`, a new last child of that name (never parsed as text).
  std::shared_ptr<XMLElement> FindElement(const char* name, bool create = false);
  // Null name: the first child, throwing XML_ERROR_NO_CHILD when there is none. Otherwise
  // FindElement(name, true).get(): created when missing.
  XMLElement* operator[](const char* name);
  // First attribute named `name`, never created.
  std::shared_ptr<XMLVariable> GetVariable(const char* name) const;
  // First attribute named `name` (its index to *indexOut); with `create`, a new last one holding
  // `defaultValue` (indexOut not written).
  std::shared_ptr<XMLVariable> FindVariable(const char* name, bool create = false,
                                            const char* defaultValue = "", size_t* indexOut = nullptr);
  // The attribute named `name`, appended with an empty value when missing; null name gives null.
  XMLVariable* GetOrAddVariable(const char* name);
  // The child at `index` (the caller keeps it below the child count).
  static std::shared_ptr<XMLElement> ChildAt(const XMLElement& element, size_t index);
  // Every descendant in pre-order, appended to `out`.
  void CollectDescendants(std::vector<std::shared_ptr<XMLElement>>& out) const;
  // The parent pointer when set; else `root` when the parent id is root's id; else the first
  // descendant of `root` (pre-order) with that id; else null.
  XMLElement* GetParent(XMLElement* root) const;
  // Value of the first text item; empty when there is none.
  std::string GetContent() const;

  // --- adding and removing ---
  // XMLElement(text) inserted as the last child by InsertSharedCopy; returns the inserted child.
  XMLElement* AddElement(const char* text);
  // A copy of `source` sharing its objects, inserted at `position` (clamped to the child count,
  // so any larger value, SIZE_MAX included, appends), parented to this element.
  std::shared_ptr<XMLElement> InsertSharedCopy(size_t position, const XMLElement& source);
  // The same with a deep copy of `source`.
  std::shared_ptr<XMLElement> InsertElement(size_t position, const XMLElement& source);
  XMLElement* AddElementCopy(const XMLElement& source);
  // Removes the first children entry that holds `child`; returns the number of children left. Item
  // positions are not changed.
  size_t RemoveElement(const XMLElement* child);
  // New attribute (position -1, flag 0) inserted at `index`, -1 (SIZE_MAX) = append.
  XMLVariable* AddVariable(const char* name, const char* value, size_t index = SIZE_MAX);
  std::shared_ptr<XMLContent> AddContent(const char* value, int64_t position, size_t index = SIZE_MAX);
  std::shared_ptr<XMLCData> AddCData(const char* value, int64_t position, size_t index = SIZE_MAX);
  // Appends an existing comment (the parser and deep copy use it).
  std::shared_ptr<XMLComment> AddComment(const char* value, int64_t position, size_t index = SIZE_MAX);

  // --- text (the writer) ---
  std::string GetNameEscaped(bool raw) const;
  // Appends this element's text to `out`.
  void Serialize(std::string& out, const XMLSerialization* options = nullptr) const;
  std::string ToString(const XMLSerialization* options = nullptr) const;

 private:
  struct NoReserve {};
  struct DeepTag {};
  explicit XMLElement(NoReserve);
  XMLElement(const XMLElement& source, DeepTag);
  // Clears the parent pointer of every child that points to this element; and its parent id
  // unless `keepId` (this element is going away, but a twin made by Assign may carry its id).
  void DetachChildren(bool keepId = false);
  // Makes this element the parent (pointer and id) of every child it holds.
  void AdoptChildren();
  // Takes over a parsed root that is about to be destroyed.
  void TakeOver(XMLElement& parsed);
  XMLElement* AppendParsedChild();  // the parser's fast path for a new child named "el"

  friend class XML;
  friend class Parser;

  std::string name_ = "e";
  std::vector<std::shared_ptr<XMLElement>> children_;
  std::vector<std::shared_ptr<XMLVariable>> variables_;
  std::vector<std::shared_ptr<XMLContent>> contents_;
  std::vector<std::shared_ptr<XMLComment>> comments_;
  std::vector<std::shared_ptr<XMLCData>> cdatas_;
  void* user_ = nullptr;
  uint64_t parentId_ = 0;
  uint64_t id_ = 0;
  XMLElement* parent_ = nullptr;
};

// A shared pointer to a new default element.
std::shared_ptr<XMLElement> MakeXmlElement();

// Four-float colours (anything with float members r, g, b, a, such as D2D1_COLOR_F) kept as the
// attributes "r", "g", "b", "a".
template <typename Color>
void WriteColorToXml(const Color& color, XMLElement& element) {
  element.FindVariable("r", true)->SetValueFloat(color.r);
  element.FindVariable("g", true)->SetValueFloat(color.g);
  element.FindVariable("b", true)->SetValueFloat(color.b);
  element.FindVariable("a", true)->SetValueFloat(color.a);
}

// Without an "r" attribute `out` becomes `def`; otherwise each component is scanned, `def`'s
// component standing where a value does not scan (a missing "g", "b" or "a" is added empty).
template <typename Color>
void ReadColorFromXml(Color& out, XMLElement& element, const Color& def) {
  if (!element.GetVariable("r")) {
    out = def;
    return;
  }
  out.r = element.GetOrAddVariable("r")->GetValueFloat(def.r);
  out.g = element.GetOrAddVariable("g")->GetValueFloat(def.g);
  out.b = element.GetOrAddVariable("b")->GetValueFloat(def.b);
  out.a = element.GetOrAddVariable("a")->GetValueFloat(def.a);
}

}  // namespace XML3
