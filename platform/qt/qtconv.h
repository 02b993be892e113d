// Conversions at the boundary between the components and Qt: Windows-1252 text, colours, fonts,
// key codes and shift states. Only the Qt front end includes this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/uitypes.h"

class QKeyEvent;
class QWidget;

namespace tb::qt {

// Qt property set on widgets that take keys themselves (dialogs, pop-ups, cell editors): the
// front end's key filter stops at them.
inline constexpr const char* kOwnInput = "tbOwnInput";

// Windows-1252 bytes to a Qt string and back; every byte round-trips (platform/os/cp1252.h).
QString ToQ(std::string_view text);
std::string FromQ(const QString& text);

// The caption with its "&" mnemonic marker kept (Qt draws it the same way) or dropped.
QString CaptionToQ(std::string_view caption);

// A component colour as Qt draws it. System colours resolve through the application palette;
// clDefault and clNone give an invalid colour (the widget keeps its own).
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// Horizontal alignment of a text, centred vertically.
Qt::Alignment ToQAlign(TAlignment alignment);

// The hint as shown in a tool tip: the part before '|'.
QString HintToQ(std::string_view hint);

// A key press as the components see it.
struct TKeyStroke {
  uint16_t Key = 0;    // virtual-key code, 0 when the key has none (punctuation)
  TShiftState Shift = 0;
  char Char = '\0';    // the Windows-1252 character it types, '\0' when none
};
TKeyStroke KeyStrokeOf(const QKeyEvent& event);
// The Qt key of a virtual key of the layer (0 when Qt has none); the reverse of KeyStrokeOf's map.
int QtKeyOf(uint16_t vk);
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers);
// Sends text to a widget as a keyboard types it: one key press and release per character, also
// for characters without a Qt key of their own (the euro sign).
void SendTypedText(QWidget* widget, const QString& text);

// "Ctrl+F2" as a menu shows a shortcut.
QString ShortCutText(TShortCut shortCut);

}  // namespace tb::qt
