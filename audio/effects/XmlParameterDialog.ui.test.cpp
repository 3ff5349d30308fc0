#include "effects/XmlParameterDialog.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/DialogTestDriver.h"
#include "xml3/XML3.h"

namespace {

using XML3::XMLElement;

constexpr char kTemplate[] =
    "<root title=\"Echo settings\">"
    "<main n=\"Timing\">"
    "<dl n=\"Delay (ms)\" a=\"250\" c=\"1 to 2000\"/>"
    "<md n=\"Mode\" a=\"1\" v=\"Mono,Stereo,Ping-pong\"/>"
    "<bad n=\"Shape\" a=\"7\" v=\"Soft,Hard\"/>"
    "<sp n=\"Spread\" a=\"0.5\" hidden=\"1\"/>"
    "<lk n=\"Locked\" a=\"x\" grayed=\"1\"/>"
    "</main>"
    "<more n=\"Output\">"
    "<dev n=\"Device\" custom=\"1\" c=\"Double click to choose...\"/>"
    "<fo n=\"Folder\" a=\"C:\\music\" dirpick=\"1\"/>"
    "</more>"
    "</root>";

std::wstring Text(HWND window) { return WindowTextOf(window); }

std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

void Choose(HWND dialog, HWND combo, int index) {
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
}

void Type(HWND edit, const wchar_t* text) {
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Activates a custom item the way a double click on its field does.
void DoubleClick(HWND dialog, HWND field) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(field), STN_DBLCLK),
               reinterpret_cast<LPARAM>(field));
}

std::string Attr(XMLElement& root, const char* group, const char* item, const char* name) {
  const auto variable = root.FindElement(group)->FindElement(item)->GetVariable(name);
  return variable ? variable->GetValue() : std::string("<none>");
}

XML3::XML Parse(const char* text) { return XML3::XML::XMLFromText(text, strlen(text)); }

TEST(XmlParameterDialog, ShowsEachItemByItsKind) {
  XML3::XML document = Parse(kTemplate);
  struct Seen {
    std::wstring caption;
    std::vector<std::wstring> modes;
    LRESULT modeSelection = -1;
    LRESULT shapeSelection = -1;
    std::wstring delay, delayDescription, device, folder;
    bool spreadShown = true, lockedEnabled = true, folderButton = false, deviceDescription = true;
  } seen;
  DialogTestDriver driver([&](HWND dialog) {
    seen.caption = Text(dialog);
    HWND mode = FindXmlDialogRowControl(dialog, L"Mode", kXmlRowValue);
    seen.modes = ComboEntries(mode);
    seen.modeSelection = SendMessageW(mode, CB_GETCURSEL, 0, 0);
    seen.shapeSelection =
        SendMessageW(FindXmlDialogRowControl(dialog, L"Shape", kXmlRowValue), CB_GETCURSEL, 0, 0);
    seen.delay = Text(FindXmlDialogRowControl(dialog, L"Delay (ms)", kXmlRowValue));
    seen.delayDescription = Text(FindXmlDialogRowControl(dialog, L"Delay (ms)", kXmlRowDescription));
    seen.spreadShown = FindXmlDialogRowControl(dialog, L"Spread", kXmlRowLabel) != nullptr;
    seen.lockedEnabled =
        IsWindowEnabled(FindXmlDialogRowControl(dialog, L"Locked", kXmlRowValue)) != FALSE;
    seen.device = Text(FindXmlDialogRowControl(dialog, L"Device", kXmlRowValue));
    seen.deviceDescription =
        FindXmlDialogRowControl(dialog, L"Device", kXmlRowDescription) != nullptr;
    seen.folder = Text(FindXmlDialogRowControl(dialog, L"Folder", kXmlRowValue));
    seen.folderButton = FindXmlDialogRowControl(dialog, L"Folder", kXmlRowButton) != nullptr;
    DialogTestDriver::Cancel(dialog);
  });
  EXPECT_FALSE(ShowXmlParameterDialog(nullptr, *document.GetRootElement(), nullptr));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(seen.caption, L"Echo settings");
  EXPECT_EQ(seen.modes, (std::vector<std::wstring>{L"Mono", L"Stereo", L"Ping-pong"}));
  EXPECT_EQ(seen.modeSelection, 1);
  EXPECT_EQ(seen.shapeSelection, 0) << "an index outside the list shows the first entry";
  EXPECT_EQ(seen.delay, L"250");
  EXPECT_EQ(seen.delayDescription, L"1 to 2000");
  EXPECT_FALSE(seen.spreadShown) << "hidden items get no row";
  EXPECT_FALSE(seen.lockedEnabled) << "grayed items are not editable";
  EXPECT_EQ(seen.device, L"Double click to choose...") << "an empty custom item shows its c";
  EXPECT_FALSE(seen.deviceDescription);
  EXPECT_EQ(seen.folder, L"C:\\music");
  EXPECT_TRUE(seen.folderButton);
}

TEST(XmlParameterDialog, OkWritesTheEditedValuesBackAndCancelNothing) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    XML3::XML document = Parse(kTemplate);
    XMLElement& root = *document.GetRootElement();
    const std::string before = root.ToString();
    DialogTestDriver driver([&](HWND dialog) {
      Choose(dialog, FindXmlDialogRowControl(dialog, L"Mode", kXmlRowValue), 2);
      Type(FindXmlDialogRowControl(dialog, L"Delay (ms)", kXmlRowValue), L"300");
      Type(FindXmlDialogRowControl(dialog, L"Folder", kXmlRowValue), L"D:\\takes");
      ok ? DialogTestDriver::Ok(dialog) : DialogTestDriver::Cancel(dialog);
    });
    EXPECT_EQ(ShowXmlParameterDialog(nullptr, root, nullptr), ok);
    ASSERT_TRUE(driver.Acted());
    if (!ok) {
      EXPECT_EQ(root.ToString(), before);
      continue;
    }
    struct Expect {
      const char* group;
      const char* item;
      const char* a;
      const char* ta;
      const char* changed;
    };
    const Expect expected[] = {
        {"main", "md", "2", "Ping-pong", "1"},
        {"main", "dl", "300", "300", "1"},
        {"more", "fo", "D:\\takes", "D:\\takes", "1"},
        {"main", "bad", "0", "Soft", "<none>"},  // normalised, not a user change
        {"main", "lk", "x", "x", "<none>"},      // shown grayed: value kept
        {"main", "sp", "0.5", "<none>", "<none>"},  // hidden: untouched
        {"more", "dev", "<none>", "<none>", "<none>"},  // custom: the handler's business
    };
    for (const auto& e : expected) {
      SCOPED_TRACE(e.item);
      EXPECT_EQ(Attr(root, e.group, e.item, "a"), e.a);
      EXPECT_EQ(Attr(root, e.group, e.item, "ta"), e.ta);
      EXPECT_EQ(Attr(root, e.group, e.item, "changed"), e.changed);
    }
  }
}

TEST(XmlParameterDialog, CustomHandlerChangesAreShownAndEditsSurvive) {
  XML3::XML document = Parse(kTemplate);
  XMLElement& root = *document.GetRootElement();
  struct Call {
    HWND dialog;
    std::string tag;
    bool rootPassed;
  };
  std::vector<Call> calls;  // read after the dialog ended
  std::atomic<int> callCount{0};
  std::atomic<HRESULT> answer{S_OK};
  const auto handler = [&](HWND dialog, XMLElement& item, XMLElement& r, std::wstring& text) {
    calls.push_back({dialog, item.GetElementName(), &r == &root});
    const HRESULT result = answer;
    if (SUCCEEDED(result)) {
      // Show the hidden item and gray the delay, as a driver choice does with its rate items.
      r.FindElement("main")->FindElement("sp")->FindVariable("hidden", true)->SetValueString("0");
      r.FindElement("main")->FindElement("dl")->FindVariable("grayed", true)->SetValueString("1");
      item.FindVariable("a", true)->SetValueString("dev-1");
      text = L"Device One";
    }
    ++callCount;
    return result;
  };
  struct Seen {
    std::wstring afterFailure, afterSuccess, delayKept;
    bool spreadShownAfter = false, delayEnabledAfter = true, modeKept = false;
  } seen;
  DialogTestDriver driver([&](HWND dialog) {
    // A user edit made before the handler runs must survive the rebuild.
    Choose(dialog, FindXmlDialogRowControl(dialog, L"Mode", kXmlRowValue), 0);
    Type(FindXmlDialogRowControl(dialog, L"Delay (ms)", kXmlRowValue), L"999");

    answer = E_FAIL;
    DoubleClick(dialog, FindXmlDialogRowControl(dialog, L"Device", kXmlRowValue));
    WaitUntil([&] { return callCount == 1; });
    SendMessageW(dialog, WM_NULL, 0, 0);  // returns once the activation (and rebuild) is done
    seen.afterFailure = Text(FindXmlDialogRowControl(dialog, L"Device", kXmlRowValue));

    answer = S_OK;
    HWND button = FindXmlDialogRowControl(dialog, L"Device", kXmlRowButton);
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    WaitUntil([&] { return FindXmlDialogRowControl(dialog, L"Spread", kXmlRowLabel) != nullptr; });
    SendMessageW(dialog, WM_NULL, 0, 0);
    seen.afterSuccess = Text(FindXmlDialogRowControl(dialog, L"Device", kXmlRowValue));
    seen.spreadShownAfter = FindXmlDialogRowControl(dialog, L"Spread", kXmlRowLabel) != nullptr;
    HWND delay = FindXmlDialogRowControl(dialog, L"Delay (ms)", kXmlRowValue);
    seen.delayEnabledAfter = IsWindowEnabled(delay) != FALSE;
    seen.delayKept = Text(delay);
    seen.modeKept = SendMessageW(FindXmlDialogRowControl(dialog, L"Mode", kXmlRowValue),
                                 CB_GETCURSEL, 0, 0) == 0;
    DialogTestDriver::Ok(dialog);
  });
  EXPECT_TRUE(ShowXmlParameterDialog(nullptr, root, handler));
  ASSERT_TRUE(driver.Acted());
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.dialog, driver.Dialog());
    EXPECT_EQ(call.tag, "dev");
    EXPECT_TRUE(call.rootPassed);
  }
  EXPECT_EQ(seen.afterFailure, L"Double click to choose...") << "a failed call changes nothing shown";
  EXPECT_EQ(seen.afterSuccess, L"Device One");
  EXPECT_TRUE(seen.spreadShownAfter);
  EXPECT_FALSE(seen.delayEnabledAfter);
  EXPECT_EQ(seen.delayKept, L"999");
  EXPECT_TRUE(seen.modeKept);
  EXPECT_EQ(Attr(root, "main", "md", "a"), "0");
  EXPECT_EQ(Attr(root, "main", "dl", "a"), "999");
  EXPECT_EQ(Attr(root, "main", "sp", "ta"), "0.5") << "the newly shown item is written too";
  EXPECT_EQ(Attr(root, "more", "dev", "a"), "dev-1");
  EXPECT_EQ(Attr(root, "more", "dev", "changed"), "<none>");
}

TEST(XmlParameterDialog, HandlerValueOverridesAPendingEdit) {
  // The handler rewrites a list the user already picked from (a new driver offers other rates):
  // the handler's list and index win.
  XML3::XML document = Parse(
      "<root><g><rate n=\"Rate\" a=\"0\" v=\"44100,48000\"/>"
      "<drv n=\"Driver\" custom=\"1\" a=\"A\"/></g></root>");
  XMLElement& root = *document.GetRootElement();
  const auto handler = [](HWND, XMLElement&, XMLElement& r, std::wstring& text) {
    auto rate = r.FindElement("g")->FindElement("rate");
    rate->FindVariable("v", true)->SetValueString("48000,96000");
    rate->FindVariable("a", true)->SetValueString("1");
    text = L"B";
    return S_FALSE;
  };
  std::vector<std::wstring> entries;
  DialogTestDriver driver([&](HWND dialog) {
    Choose(dialog, FindXmlDialogRowControl(dialog, L"Rate", kXmlRowValue), 1);
    DoubleClick(dialog, FindXmlDialogRowControl(dialog, L"Driver", kXmlRowValue));
    WaitUntil([&] {
      return Text(FindXmlDialogRowControl(dialog, L"Driver", kXmlRowValue)) == L"B";
    });
    entries = ComboEntries(FindXmlDialogRowControl(dialog, L"Rate", kXmlRowValue));
    DialogTestDriver::Ok(dialog);
  });
  EXPECT_TRUE(ShowXmlParameterDialog(nullptr, root, handler));
  ASSERT_TRUE(driver.Acted());
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"48000", L"96000"}));
  EXPECT_EQ(Attr(root, "g", "rate", "a"), "1");
  EXPECT_EQ(Attr(root, "g", "rate", "ta"), "96000");
  EXPECT_EQ(Attr(root, "g", "rate", "changed"), "<none>");
}

}  // namespace
