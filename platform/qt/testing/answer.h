// Answers the next message box of a Qt test: clicks the named button ("Yes", "No", "OK") and
// keeps the message's text for the test to check. Not part of the product.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "platform/qt/qttest_util.h"

namespace tb::qttest {

// The text of the answered message ("" until answered).
inline std::shared_ptr<std::string> AnswerNext(const char* button) {
  auto text = std::make_shared<std::string>();
  WhenDialog([text, name = QString::fromLatin1(button)](QDialog& d) {
    if (auto* label = d.findChild<QLabel*>(QStringLiteral("text"))) *text = label->text().toStdString();
    if (auto* b = d.findChild<QPushButton*>(name)) b->click();
  });
  return text;
}

}  // namespace tb::qttest
