// The choice of the ASIO driver, automatic and in the driver-pick dialog.
//
// The dialog is built in memory (DLGTEMPLATE followed by its items, each aligned to four bytes, as
// DialogBoxIndirectParamW reads it), with its labels written as "~N" text references that
// TranslateDialog expands when it opens; no resource script is needed.
//
// Selecting a driver in the list opens it (after releasing whatever the working list held) and
// probes it: the supported rates of the probe list, the buffer-size range, the preferred size. A
// driver that cannot be opened leaves the fields as they were; OK then tries that driver again
// instead of accepting a device that holds no driver together with another driver's rate and size.
#include "engine/AsioChoice.h"

#include <commctrl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "asio/AsioInterface.h"
#include "localization/LocalizedStrings.h"
#include "paths/Paths.h"
#include "shell/AppState.h"
#include "text/GuidText.h"
#include "text/Utf8Text.h"
#include "ui/AppMessageBox.h"
#include "ui/DialogTemplate.h"
#include "xml3/XML3.h"

namespace {

// The sample rates a driver is asked about, in this order.
constexpr int32_t kProbeRates[] = {48000, 44100, 88200, 96000, 192000};
constexpr int32_t kDefaultRate = 48000;
constexpr int32_t kDefaultBufferSize = 512;

constexpr int kTextChangeBufferSize = 2130;
constexpr int kTextSampleRate = 1795;
constexpr int kTextControlPanel = 2127;
constexpr int kTextOk = 4;
constexpr int kTextCancel = 5;
constexpr int kTextCannotLoad = 2928;
constexpr int kTextDriversColumn = 2929;

// The controls that only mean something while a driver is open.
constexpr int kDriverControls[] = {kAsioPickSizeTitle, kAsioPickSize,      kAsioPickRate,
                                   kAsioPickRateTitle, kAsioPickSizeRange, kAsioPickRates,
                                   kAsioPickControlPanel};

// A decimal integer (leading blanks and a sign allowed); `fallback` when the text does not start
// with a number or the number does not fit 32 bits.
int32_t ParseDecimal(const std::string& text, int32_t fallback) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (end == start || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return fallback;
  }
  return static_cast<int32_t>(value);
}

void ReleaseAll(std::vector<ASIODEVICE>& drivers) {
  for (auto& record : drivers) {
    record.Release();
  }
}

// The installed-driver list without its drivers (and without the excluded class id).
std::vector<ASIODEVICE> MakeWorkingList(const GUID& excluded) {
  std::vector<ASIODEVICE> drivers = AsioDriverList();
  ReleaseAll(drivers);
  for (auto it = drivers.begin(); it != drivers.end(); ++it) {
    if (IsEqualGUID(it->classId, excluded)) {
      drivers.erase(it);
      break;
    }
  }
  return drivers;
}

// The remembered choice ("lastasio"), its attributes made empty when missing. Without an options
// document nothing is remembered.
struct LastChoice {
  std::shared_ptr<XML3::XML> options;
  XML3::XMLElement* element = nullptr;
  std::wstring classId;
  int32_t rate = kDefaultRate;
  int32_t bufferSize = kDefaultBufferSize;
};

LastChoice ReadLastChoice() {
  LastChoice last;
  last.options = GetOptionsDocument();
  if (!last.options) {
    return last;
  }
  last.element = last.options->GetRootElement()->FindElement("lastasio", true).get();
  last.classId = last.element->GetOrAddVariable("gu")->GetWideValue(CP_UTF8);
  last.rate = ParseDecimal(last.element->GetOrAddVariable("sr")->GetValue(), kDefaultRate);
  last.bufferSize =
      ParseDecimal(last.element->GetOrAddVariable("bs")->GetValue(), kDefaultBufferSize);
  return last;
}

void ChooseAutomatically(ASIOCHOICE& result, std::vector<ASIODEVICE>& drivers,
                         const LastChoice& last, const std::wstring& classIdText) {
  GUID classId{};
  if (GuidFromWideString(classIdText, classId)) {
    for (auto& record : drivers) {
      if (!IsEqualGUID(record.classId, classId) || !record.Open(0) ||
          record.instance->setSampleRate(static_cast<AsioSampleRate>(last.rate)) != ASE_OK) {
        continue;
      }
      ASIODEVICE chosen = record;
      long minSize = 0;
      long maxSize = 0;
      long preferred = 0;
      long granularity = 0;
      int32_t size = chosen.bufferSize;
      if (chosen.instance->getBufferSize(&minSize, &maxSize, &preferred, &granularity) == ASE_OK) {
        size = (minSize <= last.bufferSize && last.bufferSize <= maxSize)
                   ? last.bufferSize
                   : static_cast<int32_t>(preferred);
      }
      result.bufferSize = size;
      result.sampleRate = last.rate;
      result.device = chosen;
      result.chosen = 1;
      return;
    }
  }
  // Nothing usable: forget the driver so that the next start does not try it again.
  if (last.element) {
    last.element->GetOrAddVariable("gu")->SetWideValue(L"");
    SaveSettings();
  }
  result.chosen = 0;
}

// ---- The dialog --------------------------------------------------------------------------------

// 309 x 204 dialog units: the driver list on the left; the size and rate fields with their
// descriptions, the control-panel button and OK / Cancel on the right.
std::vector<uint8_t> BuildPickTemplate() {
  DialogTemplateWriter writer;
  writer.PutDialogHeader(DS_CENTER, 10, 309, 204, L"ASIO");
  constexpr short kRight = 186;
  constexpr short kWidth = 116;
  writer.PutItem(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_BORDER |
                     WS_TABSTOP,
                 7, 7, 172, 190, kAsioPickList, WC_LISTVIEWW, L"");
  writer.PutItem(SS_CENTER, kRight, 7, kWidth, 9, kAsioPickSizeTitle, kDialogStaticClass,
                 (L"~" + std::to_wstring(kTextChangeBufferSize)).c_str());
  writer.PutItem(ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kRight, 18, kWidth, 14,
                 kAsioPickSize, kDialogEditClass, L"");
  writer.PutItem(SS_LEFT | SS_NOPREFIX, kRight, 35, kWidth, 27, kAsioPickSizeRange, kDialogStaticClass,
                 L"");
  writer.PutItem(SS_CENTER, kRight, 68, kWidth, 9, kAsioPickRateTitle, kDialogStaticClass,
                 (L"~" + std::to_wstring(kTextSampleRate)).c_str());
  writer.PutItem(ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kRight, 79, kWidth, 14,
                 kAsioPickRate, kDialogEditClass, L"");
  writer.PutItem(SS_LEFT | SS_NOPREFIX, kRight, 96, kWidth, 27, kAsioPickRates, kDialogStaticClass, L"");
  writer.PutItem(BS_PUSHBUTTON | WS_TABSTOP, kRight, 128, kWidth, 14, kAsioPickControlPanel,
                 kDialogButtonClass, (L"~" + std::to_wstring(kTextControlPanel)).c_str());
  writer.PutItem(BS_DEFPUSHBUTTON | WS_TABSTOP, kRight, 183, 56, 14, IDOK, kDialogButtonClass,
                 (L"~" + std::to_wstring(kTextOk)).c_str());
  writer.PutItem(BS_PUSHBUTTON | WS_TABSTOP, 246, 183, 56, 14, IDCANCEL, kDialogButtonClass,
                 (L"~" + std::to_wstring(kTextCancel)).c_str());
  return writer.Bytes();
}

AsioPickParameters* ParametersOf(HWND dialog) {
  return reinterpret_cast<AsioPickParameters*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

int SelectedItem(HWND dialog) {
  return static_cast<int>(SendDlgItemMessageW(dialog, kAsioPickList, LVM_GETNEXTITEM,
                                              static_cast<WPARAM>(-1), LVNI_SELECTED));
}

ASIODEVICE* RecordAt(AsioPickParameters* parameters, int index) {
  if (!parameters || !parameters->drivers || index < 0 ||
      static_cast<size_t>(index) >= parameters->drivers->size()) {
    return nullptr;
  }
  return &(*parameters->drivers)[static_cast<size_t>(index)];
}

void ShowDriverControls(HWND dialog, bool show) {
  for (int id : kDriverControls) {
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
  }
}

// The column as wide as the larger of its widest label and its header.
void AutoSizeColumn(HWND list, int column) {
  SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE);
  const int content =
      static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  wchar_t header[256] = {};
  LVCOLUMNW info = {};
  info.mask = LVCF_TEXT;
  info.pszText = header;
  info.cchTextMax = 256;
  SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
  constexpr int kHeaderPadding = 12;
  const int headerWidth = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(header))) +
                          kHeaderPadding;
  SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
               MAKELPARAM(content > headerWidth ? content : headerWidth, 0));
}

void FillList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kAsioPickList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  if (AsioPickParameters* parameters = ParametersOf(dialog); parameters && parameters->drivers) {
    int index = 0;
    for (const auto& record : *parameters->drivers) {
      LVITEMW item = {};
      item.mask = LVIF_TEXT;
      item.iItem = index++;
      item.pszText = const_cast<wchar_t*>(record.name.c_str());
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  AutoSizeColumn(list, 0);
  EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
  ShowDriverControls(dialog, false);
}

LRESULT OpenRecord(HWND dialog, WPARAM index) {
  AsioPickParameters* parameters = ParametersOf(dialog);
  if (!parameters || !parameters->drivers) {
    return E_FAIL;
  }
  ReleaseAll(*parameters->drivers);
  ASIODEVICE* record = RecordAt(parameters, static_cast<int>(index));
  return record && record->Open(0) ? 0 : E_FAIL;
}

// Shows the open driver's sizes and supported rates, and enables OK.
void ShowDriver(HWND dialog, IAsioDriver* driver) {
  ShowDriverControls(dialog, true);
  std::wstring rates;
  bool first = true;
  bool has48000 = false;
  for (int32_t rate : kProbeRates) {
    if (driver->canSampleRate(static_cast<AsioSampleRate>(rate)) != ASE_OK) {
      continue;
    }
    if (first) {
      driver->setSampleRate(static_cast<AsioSampleRate>(rate));
      first = false;
    }
    if (rate == kDefaultRate) {
      has48000 = true;
    }
    SetDlgItemInt(dialog, kAsioPickRate, static_cast<UINT>(has48000 ? kDefaultRate : rate), FALSE);
    if (!rates.empty()) {
      rates += L", ";
    }
    rates += std::to_wstring(rate);
  }
  long minSize = 0;
  long maxSize = 0;
  long preferred = 0;
  long granularity = 0;
  driver->getBufferSize(&minSize, &maxSize, &preferred, &granularity);
  const std::wstring range = std::to_wstring(minSize) + L" - " + std::to_wstring(maxSize) +
                            L"\r\nPreferred " + std::to_wstring(preferred) + L"\r\nGrn " +
                            std::to_wstring(granularity) + L"\r\n";
  SetDlgItemTextW(dialog, kAsioPickSizeRange, range.c_str());
  SetDlgItemInt(dialog, kAsioPickSize, static_cast<UINT>(preferred), TRUE);
  SetDlgItemTextW(dialog, kAsioPickRates, rates.c_str());
  EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
}

// Opens (when needed) and shows the driver at `index`; the message when it cannot be opened.
void SelectDriver(HWND dialog, int index) {
  ASIODEVICE* record = RecordAt(ParametersOf(dialog), index);
  if (!record) {
    return;
  }
  if (!record->instance &&
      SendMessageW(dialog, WM_ASIOPICK_OPEN, static_cast<WPARAM>(index), 0) != 0) {
    AppMessageBox(dialog, GetLocalizedString(kTextCannotLoad), nullptr, MB_OK);
    return;
  }
  if (record->instance) {
    ShowDriver(dialog, record->instance);
  }
}

void OnItemChanged(HWND dialog, const NMLISTVIEW& change) {
  const int selected = SelectedItem(dialog);
  if (selected < 0) {
    if (AsioPickParameters* parameters = ParametersOf(dialog); parameters && parameters->drivers) {
      ReleaseAll(*parameters->drivers);
    }
    return;
  }
  // Once per selection: the notification that turns the selected item's selection on.
  if (change.iItem != selected || !(change.uChanged & LVIF_STATE) ||
      !(change.uNewState & LVIS_SELECTED) || (change.uOldState & LVIS_SELECTED)) {
    return;
  }
  SelectDriver(dialog, selected);
}

void OnOk(HWND dialog) {
  AsioPickParameters* parameters = ParametersOf(dialog);
  const int selected = SelectedItem(dialog);
  ASIODEVICE* record = RecordAt(parameters, selected);
  if (!record) {
    return;
  }
  if (!record->instance) {
    // The selected driver could not be opened: try again rather than accept it.
    SelectDriver(dialog, selected);
    return;
  }
  parameters->device = *record;
  parameters->sampleRate = static_cast<int32_t>(GetDlgItemInt(dialog, kAsioPickRate, nullptr, FALSE));
  parameters->bufferSize = static_cast<int32_t>(GetDlgItemInt(dialog, kAsioPickSize, nullptr, FALSE));
  EndDialog(dialog, IDOK);
}

void OnInit(HWND dialog, LPARAM parameter) {
  TranslateDialog(dialog);
  SetWindowLongPtrW(dialog, DWLP_USER, parameter);
  HWND list = GetDlgItem(dialog, kAsioPickList);
  const LPARAM extended = LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(extended), extended);
  LVCOLUMNW column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = 30;
  column.pszText = const_cast<wchar_t*>(GetLocalizedString(kTextDriversColumn));
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  AutoSizeColumn(list, 0);
  SendMessageW(dialog, WM_ASIOPICK_FILL, 0, 0);
}

INT_PTR HandlePickMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInit(dialog, lParam);
      return TRUE;
    case WM_ASIOPICK_FILL:
      FillList(dialog);
      return TRUE;
    case WM_ASIOPICK_OPEN:
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, OpenRecord(dialog, wParam));
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == kAsioPickList && header->code == LVN_ITEMCHANGED) {
        OnItemChanged(dialog, *reinterpret_cast<const NMLISTVIEW*>(lParam));
        return TRUE;
      }
      break;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAsioPickControlPanel:
          if (ASIODEVICE* record = RecordAt(ParametersOf(dialog), SelectedItem(dialog));
              record && record->instance) {
            record->instance->controlPanel();
          }
          return TRUE;
        case IDOK:
          OnOk(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK AsioPickDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return HandlePickMessage(dialog, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's dialog manager; the message counts as unhandled.
    return FALSE;
  }
}

INT_PTR RunAsioPickDialog(HWND owner, AsioPickParameters& parameters) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  const std::vector<uint8_t> bytes = BuildPickTemplate();
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                 reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), owner,
                                 AsioPickDialogProc, reinterpret_cast<LPARAM>(&parameters));
}

ASIOCHOICE& ChooseAsioDriver(ASIOCHOICE& result, HWND owner, bool automatic, bool fallBackToDravis,
                             const GUID& excluded) {
  std::vector<ASIODEVICE> drivers = MakeWorkingList(excluded);
  const LastChoice last = ReadLastChoice();
  std::wstring classIdText = last.classId;
  int32_t rate = last.rate;
  if (fallBackToDravis && (classIdText.empty() || last.rate == 0 || last.bufferSize == 0)) {
    classIdText = WideFromUtf8(GuidToXmlText(DravisClassId));
    rate = kDefaultRate;
  }
  if (automatic) {
    LastChoice wanted = last;
    wanted.rate = rate;
    ChooseAutomatically(result, drivers, wanted, classIdText);
    return result;
  }
  AsioPickParameters parameters;
  parameters.drivers = &drivers;
  if (RunAsioPickDialog(owner, parameters) == IDOK) {
    result.bufferSize = parameters.bufferSize;
    result.sampleRate = parameters.sampleRate;
    result.device = parameters.device;
    result.chosen = 1;
  } else {
    result.chosen = 0;
  }
  return result;
}
