/*
 * Builds the message, input, file and directory dialogs from request structures and runs them.
 * Each dialog lives on the stack, takes the active window as parent and blocks in exec, which runs
 * its own event loop, so the rest of the program keeps receiving events meanwhile. All of them set
 * kOwnInput, which makes the front end's key filter leave their keys alone. The input dialog opens
 * a message dialog on top of itself to refuse text. Cancelling an input, file or directory dialog
 * gives nullopt, while a message dialog answers with a modal result.
 */
#include "platform/qt/qtdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cctype>
#include <map>
#include <string_view>
#include <vector>

#include "platform/os/cp1252.h"
#include "platform/qt/qtconv.h"
#include "platform/ui/control.h"
#include "platform/ui/frontend.h"

namespace tb::qt {

namespace {

// Bit is tested against the request's button set, Result is what a click answers, Name becomes the
// widget's object name, and Caption may mark an accelerator with "&".
struct TButtonKind {
  TMsgDlgBtnBits Bit;
  TModalResult Result;
  const char* Name;
  const char* Caption;
};

// The classic order of message-box buttons.
constexpr TButtonKind kButtons[] = {
    {mbYes, TModalResult::Yes, "Yes", "&Yes"},
    {mbNo, TModalResult::No, "No", "&No"},
    {mbOK, TModalResult::OK, "OK", "OK"},
    {mbCancel, TModalResult::Cancel, "Cancel", "Cancel"},
    {mbAbort, TModalResult::Abort, "Abort", "&Abort"},
    {mbRetry, TModalResult::Retry, "Retry", "&Retry"},
    {mbIgnore, TModalResult::Ignore, "Ignore", "&Ignore"},
};

QStyle::StandardPixmap IconOf(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::Custom: break;
  }
  // SP_CustomBase serves as the mark for "no icon"; RunMessageDialog tests for it and leaves the
  // picture out.
  return QStyle::SP_CustomBase;
}

// The key of a caption's accelerator ("&Yes" -> Qt::Key_Y), 0 when it has none. Qt's codes of
// letters and digits are their upper-case ASCII; "&&" is a plain ampersand, and any other
// character after "&" names no key a message box answers to.
int AcceleratorKey(std::string_view caption) {
  // Stops one short of the end, so a trailing "&" is ignored and caption[i + 1] stays in range. In
  // "&&A&b" the first pair is skipped as a plain ampersand, and the "&" before "b" gives 'B'.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const auto c = static_cast<unsigned char>(caption[i + 1]);
    if (c == '&') {
      ++i;
      continue;
    }
    if (c < 0x80 && std::isalnum(c)) return std::toupper(c);
    return 0;
  }
  return 0;
}

// A dialog whose Esc and close box answer a fixed result, or do nothing when it has none.
class TMessageBox : public QDialog {
 public:
  explicit TMessageBox(QWidget* parent) : QDialog(parent) {}
  TModalResult Result = TModalResult::None;
  // Unset when the request has no Cancel, No or OK button.
  std::optional<TModalResult> EscapeResult;
  // The buttons by the letter of their accelerator: a message box takes no typing, so the
  // letter alone presses its button (Y for Yes, N for No), as Alt with the letter does.
  std::map<int, QPushButton*> Accelerators;
  // QDialog calls this for Esc and for the close box. Returning without the base call leaves the
  // box open, so Abort/Retry/Ignore can be answered only through its buttons. Otherwise Result is
  // set first, since the base call ends exec.
  void reject() override {
    if (!EscapeResult) return;
    Result = *EscapeResult;
    QDialog::reject();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Alt with the letter is Qt's own mnemonic too, but only while the box is the active
    // window; taken here, it presses the button whichever window the system made active.
    if (!(event->modifiers() & Qt::ControlModifier) && !event->isAutoRepeat()) {
      // The focused push button ignores letters, so Qt passes them up to the box. Repeats of a
      // held key are excluded by the test above, so a key still down from earlier typing does not
      // answer the question.
      if (const auto it = Accelerators.find(event->key()); it != Accelerators.end()) {
        // click goes through the same clicked handler as the mouse, so Result and accept are
        // handled in one place.
        it->second->click();
        return;
      }
    }
    // Enter and Esc are left to QDialog, which presses the default button or calls reject.
    QDialog::keyPressEvent(event);
  }
};

void Prepare(QDialog& dialog, const std::string& caption) {
  dialog.setWindowTitle(ToQ(caption));
  // Without this property the front end's filter would hand the keys to the components instead of
  // the dialog.
  dialog.setProperty(kOwnInput, true);
  dialog.setModal(true);
}

}  // namespace

TModalResult RunMessageDialog(const TMessageRequest& request) {
  TMessageBox box(QApplication::activeWindow());
  Prepare(box, request.Caption);
  auto* outer = new QVBoxLayout(&box);
  auto* top = new QHBoxLayout;
  outer->addLayout(top);
  if (const QStyle::StandardPixmap icon = IconOf(request.Kind); icon != QStyle::SP_CustomBase) {
    auto* pic = new QLabel(&box);
    pic->setObjectName(QStringLiteral("icon"));
    pic->setPixmap(box.style()->standardIcon(icon).pixmap(32, 32));
    pic->setAlignment(Qt::AlignTop);
    top->addWidget(pic);
  }
  // The flag tells how the bytes are encoded: UTF-8 when set, Windows-1252 otherwise. Read the
  // wrong way, accented letters would come out garbled.
  auto* text = new QLabel(request.Unicode ? QString::fromUtf8(request.Text.data(), qsizetype(request.Text.size()))
                                          : ToQ(request.Text),
                          &box);
  text->setObjectName(QStringLiteral("text"));
  // Message text may contain "<" or tags taken from data; they are shown literally.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  top->addWidget(text, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  outer->addLayout(row);
  QPushButton* defaultButton = nullptr;
  for (const TButtonKind& k : kButtons) {
    if (!(request.Buttons & k.Bit)) continue;
    auto* b = new QPushButton(QString::fromLatin1(k.Caption), &box);
    b->setObjectName(QString::fromLatin1(k.Name));
    // An auto-default button would take Enter whenever it had the focus. With this off, Enter
    // presses the default button even after Tab has moved the focus, and Space presses the focused
    // one.
    b->setAutoDefault(false);
    const TModalResult result = k.Result;
    QObject::connect(b, &QPushButton::clicked, &box, [&box, result] {
      // Result must be set before accept, which ends exec and lets the function return.
      box.Result = result;
      box.accept();
    });
    row->addWidget(b);
    if (const int key = AcceleratorKey(k.Caption); key != 0) box.Accelerators[key] = b;
    // The first button shown is the fallback and the requested one replaces it. For Yes, No and
    // Cancel with Default Cancel, Yes is taken first and Cancel in the end; if Default is not
    // among the buttons, Yes stays.
    if (k.Result == request.Default || !defaultButton) defaultButton = b;
  }
  // Together with the stretch before the buttons this centres the row.
  row->addStretch(1);
  if (defaultButton) {
    defaultButton->setDefault(true);
    defaultButton->setFocus();
  }
  // Esc answers Cancel, else No, else OK, as the classic message box does.
  for (auto [bit, result] : {std::pair{mbCancel, TModalResult::Cancel},
                             std::pair{mbNo, TModalResult::No},
                             std::pair{mbOK, TModalResult::OK}}) {
    // The first match wins: Yes/No/Cancel answers Cancel, Yes/No answers No, and a lone OK answers
    // OK.
    if (request.Buttons & bit) {
      box.EscapeResult = result;
      break;
    }
  }
  box.exec();
  return box.Result;
}

std::optional<std::string> RunInputDialog(const TInputRequest& request) {
  QDialog dialog(QApplication::activeWindow());
  Prepare(dialog, request.Caption);
  auto* outer = new QVBoxLayout(&dialog);
  outer->addWidget(new QLabel(ToQ(request.Prompt), &dialog));
  auto* edit = new QLineEdit(ToQ(request.Value), &dialog);
  edit->setObjectName(QStringLiteral("value"));
  if (request.Password) edit->setEchoMode(QLineEdit::Password);
  // The first character typed replaces the proposed value.
  edit->selectAll();
  // The answer is stored in the code page: text it cannot hold is refused as the components'
  // edits refuse it (TControl::UserTypeUnicode), the box keeping what it held before.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, kept = edit->text()](const QString& text) mutable {
    // The check runs on UTF-8 because a conversion to the code page could already have lost the
    // characters it looks for. The handler's own kept starts as the initial value and moves on
    // with each accepted edit.
    const QByteArray utf8 = text.toUtf8();
    const std::string unstorable = UnstorableCharacters(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (unstorable.empty()) {
      kept = text;
      return;
    }
    // setText does not emit textEdited, so putting the old text back does not run this handler
    // again.
    edit->setText(kept);
    TMessageRequest warning;
    warning.Kind = TMsgDlgType::Warning;
    warning.Caption = DefaultCaption(warning.Kind);
    warning.Text = UnstorableTextMessage(unstorable);
    // The message is flagged as UTF-8 because it deals with characters the code page cannot hold.
    warning.Unicode = true;
    RunMessageDialog(warning);
    edit->setFocus();
  });
  outer->addWidget(edit);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("Cancel"));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  row->addWidget(ok);
  row->addWidget(cancel);
  outer->addLayout(row);
  dialog.setMinimumWidth(300);
  edit->setFocus();
  // OK on an empty field returns an empty string, which callers can tell apart from nullopt for a
  // cancelled dialog.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQ(edit->text());
}

// Takes descriptions and pattern lists in turn, separated by bars. "Text|*.txt;*.log|All|*.*"
// splits into four parts and gives {"Text", "*.txt *.log"} and {"All", "*.*"}. An empty filter
// gives no entries.
std::vector<TQtFilter> SplitFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Equality is allowed so that a filter ending in a bar still yields its last, empty part:
  // "Text|" gives "Text" and "".
  while (start <= filter.size() && !filter.empty()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<TQtFilter> out;
  // A description left without patterns at the end is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns) {
      // Qt separates the patterns within one filter by spaces.
      if (c == ';') c = ' ';
    }
    out.push_back({parts[i], patterns});
  }
  return out;
}

namespace {

QString QtFilterText(const TQtFilter& f) {
  // The two-argument arg replaces both markers in one pass, so a "%2" inside a description is not
  // taken for a marker. Qt reads the patterns from the parentheses.
  return QStringLiteral("%1 (%2)").arg(ToQ(f.Description), ToQ(f.Patterns));
}

}  // namespace

std::optional<TFileDialogResult> RunFileDialog(const TFileDialogRequest& request) {
  QFileDialog dialog(QApplication::activeWindow(), ToQ(request.Title), ToQ(request.InitialDir));
  dialog.setProperty(kOwnInput, true);
  // Qt's own dialog is a widget tree inside the application, where the kOwnInput property can take
  // effect.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const bool save = request.Kind == TFileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet, so FileMustExist counts only when opening.
  dialog.setFileMode(save || !request.FileMustExist ? QFileDialog::AnyFile
                                                   : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
  if (!request.DefaultExt.empty()) dialog.setDefaultSuffix(ToQ(request.DefaultExt));
  const std::vector<TQtFilter> filters = SplitFilter(request.Filter);
  QStringList names;
  for (const TQtFilter& f : filters) names << QtFilterText(f);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // FilterIndex counts from 1. With two filters, 0 becomes 1 and 9 becomes 2. The surrounding
    // check for an empty list is needed, as clamp requires its upper bound not to lie below 1.
    const int index = std::clamp(request.FilterIndex, 1, int(names.size()));
    dialog.selectNameFilter(names[index - 1]);
  }
  if (!request.FileName.empty()) dialog.selectFile(ToQ(request.FileName));
  // Accepting without a selected file counts as cancelling, so front below has an element to
  // return.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  TFileDialogResult result;
  result.FileName = FromQ(dialog.selectedFiles().front());
  // indexOf gives -1 for a name not in the list, which becomes 0 and is raised to 1; without
  // filters the result is therefore 1 as well.
  result.FilterIndex = std::max(1, int(names.indexOf(dialog.selectedNameFilter())) + 1);
  return result;
}

std::optional<std::string> RunDirectoryDialog(const TDirectoryRequest& request) {
  // Root is only the starting place when no Directory is given; the user can still move above it.
  const QString start = ToQ(request.Directory.empty() ? request.Root : request.Directory);
  QFileDialog dialog(QApplication::activeWindow(), ToQ(request.Caption), start);
  dialog.setProperty(kOwnInput, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQ(dialog.selectedFiles().front());
}

}  // namespace tb::qt
