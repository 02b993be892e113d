/*
 * Translates values between the components' terms and Qt's: code-page text, colours, fonts,
 * alignments, keys and shortcuts. Text passes through ToQ and FromQ, which the hint, font and key
 * functions here use too. One key table serves both directions, with ranges for function keys,
 * letters and digits handled beside it. The functions keep no state between calls; system colours
 * are looked up in the application palette at each call, so a changed palette shows the next time
 * a colour is converted.
 */
#include "platform/qt/qtconv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

#include <algorithm>

#include "platform/os/cp1252.h"

namespace tb::qt {

namespace {

// Windows-1252 and Latin-1 agree on every byte outside 0x80..0x9F: such text takes the direct
// route, the rest goes through the code-page converter.
bool NeedsCodePage(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // The cast matters where char is signed: byte 0x80 would compare as -128 and miss the range.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 && u <= 0x9F;
  });
}

}  // namespace

QString ToQ(std::string_view text) {
  // Byte 0xE9 (e acute) is the same in both sets and goes straight through; byte 0x80, the euro
  // sign in Windows-1252, needs the converter.
  if (!NeedsCodePage(text)) return QString::fromLatin1(text.data(), qsizetype(text.size()));
  const std::string utf8 = Cp1252ToUtf8(text);
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string FromQ(const QString& text) {
  // U+0080 to U+009F are left out on purpose: toLatin1 would turn them into bytes that mean other
  // characters in Windows-1252. The euro sign, U+20AC, also fails the test and takes the
  // converter. Empty text passes and gives an empty string.
  const bool latin = std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
  });
  if (latin) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
  }
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToCp1252(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString CaptionToQ(std::string_view caption) { return ToQ(caption); }

QColor ToQColor(TColor color) {
  if (color == clDefault || color == clNone) return {};
  // System colours are names rather than RGB values, so they must be resolved before the byte
  // split below. One without a case of its own gets the window colour.
  if (IsSystemColor(color)) {
    const QPalette pal = QApplication::palette();
    switch (color) {
      case clWindow: return pal.color(QPalette::Base);
      case clWindowText: return pal.color(QPalette::Text);
      case clBtnFace: return pal.color(QPalette::Button);
      case clBtnText: return pal.color(QPalette::ButtonText);
      case clHighlight: return pal.color(QPalette::Highlight);
      case clHighlightText: return pal.color(QPalette::HighlightedText);
      case clGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
      default: return pal.color(QPalette::Window);
    }
  }
  // Red sits in the high byte and blue in the low one: 0xFF8000 gives red 255, green 128, blue 0.
  return QColor(int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF));
}

QFont ToQFont(const TFont& font) {
  QFont f(ToQ(font.Name));
  // Qt rejects a point size of zero or less, so such a size becomes 1.
  f.setPointSize(std::max(1, font.Size));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  return f;
}

Qt::Alignment ToQAlign(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

QString HintToQ(std::string_view hint) {
  // "Save|Saves the file" gives "Save"; a hint without a bar is shown whole, and one that starts
  // with a bar gives an empty tip.
  const size_t bar = hint.find('|');
  return ToQ(bar == std::string_view::npos ? hint : hint.substr(0, bar));
}

// Other modifiers, such as Meta or the keypad flag, are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  return s;
}

namespace {

struct TKeyMap {
  int QtKey;
  uint16_t Vk;
};

// Read in both directions. QtKeyOf returns the first row with a given virtual key, so Tab must
// stand before Backtab and Return before Enter.
constexpr TKeyMap kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},
};

uint16_t VirtualKey(int key) {
  for (const TKeyMap& m : kKeys) {
    if (m.QtKey == key) return m.Vk;
  }
  // Function keys are consecutive in both sets, so only the offset is carried over: F5 is VK_F1 +
  // 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint16_t(VK_F1 + (key - Qt::Key_F1));
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return uint16_t(key);  // Qt's codes for letters and digits are their upper-case ASCII
  }
  return 0;
}

}  // namespace

void SendTypedText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Qt's letter codes are those of the capitals, so "a" is sent with key 0x41 while the event's
    // text stays "a". Characters from U+0100 up get Key_unknown and are recognised by their text
    // alone.
    const char16_t u = c.toUpper().unicode();
    const int key = u < 0x100 ? int(u) : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

int QtKeyOf(uint16_t vk) {
  for (const TKeyMap& m : kKeys) {
    if (m.Vk == vk) return m.QtKey;
  }
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  return 0;
}

TKeyStroke KeyStrokeOf(const QKeyEvent& event) {
  TKeyStroke k;
  k.Key = VirtualKey(event.key());
  k.Shift = ShiftOf(event.modifiers());
  // Backtab maps to plain VK_TAB, so Shift is forced on; otherwise a step backwards could look
  // like a step forwards.
  if (event.key() == Qt::Key_Backtab) k.Shift |= ssShift;
  const std::string typed = FromQ(event.text());
  if (typed.size() == 1) {
    const auto u = static_cast<unsigned char>(typed[0]);
    // Control characters are not typing: Enter's carriage return, Ctrl+A's 0x01 and 0x7F leave
    // Char at '\0'.
    if (u >= 0x20 && u != 0x7F) k.Char = typed[0];
  }
  return k;
}

QString ShortCutText(TShortCut shortCut) {
  // The low 16 bits hold the key and the bits above them the shift state. Without a key the text
  // is empty, even if shift bits are set.
  const auto key = uint16_t(shortCut & 0xFFFF);
  const auto shift = TShiftState(shortCut >> 16);
  if (key == 0) return {};
  QString text;
  if (shift & ssCtrl) text += QStringLiteral("Ctrl+");
  if (shift & ssAlt) text += QStringLiteral("Alt+");
  if (shift & ssShift) text += QStringLiteral("Shift+");
  static const std::pair<uint16_t, const char*> names[] = {
      {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
      {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},
      {VK_HOME, "Home"}, {VK_LEFT, "Left"}, {VK_UP, "Up"},       {VK_RIGHT, "Right"},
      {VK_DOWN, "Down"}, {VK_INSERT, "Ins"}, {VK_DELETE, "Del"}};
  for (const auto& [vk, name] : names) {
    if (vk == key) return text + QLatin1String(name);
  }
  if (key >= VK_F1 && key <= VK_F1 + 23) return text + QStringLiteral("F%1").arg(key - VK_F1 + 1);
  // Other keys are shown as the character with the same code, which suits letters and digits.
  return text + QChar(key);
}

}  // namespace tb::qt
