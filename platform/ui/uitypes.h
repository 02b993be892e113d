// The small value types every component shares: colours, fonts, alignment, anchors, keys, shift
// states, modal results, cursors and the list of property changes a renderer is told about.
//
// Colours are 0x00RRGGBB as the forms write them ("#A4C4EB" is 0xA4C4EB). System colours have the
// top byte 0xFF and a system index below; a renderer resolves them to its own palette. Key codes
// are the classic virtual-key numbers the forms test (VK_RETURN 13, VK_F2 113 ...).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/dbtypes.h"

namespace tb {

using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return (TColor(r) << 16) | (TColor(g) << 8) | TColor(b);
}
constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x800000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x808000;
inline constexpr TColor clNavy = 0x000080;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x008080;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0xFFFF00;
inline constexpr TColor clBlue = 0x0000FF;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clInfoBk = 0xFFFFE1;
// System colours (resolved by the renderer).
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clGrayText = 0xFF000011;
// "The control's own default" and "no colour at all".
inline constexpr TColor clDefault = 0xFF0000FE;
inline constexpr TColor clNone = 0xFF0000FF;

struct TFont {
  std::string Name = "Tahoma";
  int Size = 8;  // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TColor Color = clWindowText;
  bool operator==(const TFont&) const = default;
};

enum class TAlign : uint8_t { None, Top, Bottom, Left, Right, Client };

// Anchors as bits; the default keeps a control at its left and top distances.
enum TAnchorBits : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = uint8_t;
inline constexpr TAnchors DefaultAnchors = akLeft | akTop;

// TAlignment (taLeftJustify, taRightJustify, taCenter) is the dataset framework's (fields carry it).

// Shift state of a key or mouse event, as bits.
enum TShiftBits : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = uint8_t;

// Virtual-key codes the forms and the layer use. Letters and digits are their upper-case ASCII.
inline constexpr uint16_t VK_BACK = 8;
inline constexpr uint16_t VK_TAB = 9;
inline constexpr uint16_t VK_RETURN = 13;
inline constexpr uint16_t VK_ESCAPE = 27;
inline constexpr uint16_t VK_SPACE = 32;
inline constexpr uint16_t VK_PRIOR = 33;
inline constexpr uint16_t VK_NEXT = 34;
inline constexpr uint16_t VK_END = 35;
inline constexpr uint16_t VK_HOME = 36;
inline constexpr uint16_t VK_LEFT = 37;
inline constexpr uint16_t VK_UP = 38;
inline constexpr uint16_t VK_RIGHT = 39;
inline constexpr uint16_t VK_DOWN = 40;
inline constexpr uint16_t VK_INSERT = 45;
inline constexpr uint16_t VK_DELETE = 46;
inline constexpr uint16_t VK_F1 = 112;
inline constexpr uint16_t VK_F2 = 113;
inline constexpr uint16_t VK_F3 = 114;
inline constexpr uint16_t VK_F4 = 115;
inline constexpr uint16_t VK_F5 = 116;
inline constexpr uint16_t VK_F10 = 121;
inline constexpr uint16_t VK_F12 = 123;

// A menu shortcut: key code plus shift bits in the high byte (ShortCut(VK_F2, ssCtrl)).
using TShortCut = uint32_t;
constexpr TShortCut ShortCut(uint16_t key, TShiftState shift) {
  return (TShortCut(shift) << 16) | key;
}

// Results of a modal run and of message dialogs.
enum class TModalResult : uint8_t { None, OK, Cancel, Abort, Retry, Ignore, Yes, No, All, Close };

enum class TCursor : uint8_t { Default, HourGlass, Wait, Arrow, IBeam, HandPoint };

enum class TBorderStyle : uint8_t { None, Single, Sizeable, Dialog, ToolWindow, SizeToolWin };
enum class TFormPosition : uint8_t { Designed, ScreenCenter, OwnerFormCenter, MainFormCenter };
enum class TWindowState : uint8_t { Normal, Minimized, Maximized };
enum class TCloseAction : uint8_t { None, Hide, Free, Minimize };
enum class TBevelKind : uint8_t { None, Lowered, Raised };

// Every component kind a renderer must know how to draw. A data-aware subclass reports the kind
// of its base (a data-aware edit is drawn as an edit).
enum class TControlKind : uint8_t {
  Form,
  Label,
  HtmlLabel,
  Edit,
  MaskEdit,
  Memo,
  Button,
  CheckBox,
  RadioButton,
  RadioGroup,
  ComboBox,
  LookupComboBox,
  ListBox,
  CheckListBox,
  DateEdit,
  SpinEdit,
  MoneyEdit,
  FileNameEdit,
  DirectoryEdit,
  GroupBox,
  Panel,
  PageControl,
  TabSheet,
  Image,
  StatusBar,
  ProgressBar,
  Ribbon,
  SideBar,
  Navigator,
  Grid,
  PageViewer,  // the report preview's page area (drawn by the front end from its page model)
};

// What changed on a component; the renderer re-reads the properties of that group.
enum class TChange : uint8_t {
  Bounds,     // Left/Top/Width/Height (also after a realign of the parent)
  Visible,    // Visible
  Enabled,    // Enabled
  Text,       // Caption or Text (and the HTML runs of an HTML label)
  Font,       // Font
  Color,      // Color
  Hint,       // Hint or ShowHint
  Selection,  // caret and selection of an edit, ItemIndex, Checked, ActivePage, grid cursor
  Items,      // list contents, columns, tabs, menu items, status panels, ribbon buttons
  Value,      // numeric value: progress position, spin value, date
  Look,       // every other appearance property (read-only, password char, border, style...)
  Rows,       // the grid's rows, footer or groups
  Children,   // a child was added to or removed from a container
  Focus,      // the form's focused control changed
};

}  // namespace tb
