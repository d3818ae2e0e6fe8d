/*
 * Maps the core's message kinds and button sets onto QMessageBox, and its text prompts onto
 * QInputDialog. Each box belongs to the active modal window, or else the active one, and is
 * centred over it; text crosses in CP1252 both ways. ShowMessage widens the box for its caption,
 * runs it modally and turns the standard button pressed back into the core's result. ShellOpen
 * hands its converted strings to ShellOpenDetached, which picks between a web address, a detached
 * program start and the desktop's viewer.
 */
#include "QtUserInterface.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <algorithm>

#include "CentreOverWindow.h"
#include "Cp1252.h"

namespace {

QString BoxText(std::string_view text) {
  QString s = FromCp1252(text);
  // CRLF goes first, so "a\r\nb" keeps one break; replacing lone CRs first would make two.
  s.replace("\r\n", "\n");
  s.replace('\r', '\n');
  return s;
}

QMessageBox::Icon BoxIcon(MsgKind kind) {
  switch (kind) {
    case MsgKind::Error:
      return QMessageBox::Critical;
    case MsgKind::Warning:
      return QMessageBox::Warning;
    case MsgKind::Information:
      return QMessageBox::Information;
    case MsgKind::Confirmation:
      return QMessageBox::Question;
  }
  // Reached only for a value outside the four named kinds: the box then has no icon.
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return QMessageBox::Ok;
    case MsgButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::AbortRetry:
      return QMessageBox::Abort | QMessageBox::Retry;
    case MsgButtons::AbortRetryIgnore:
      return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MsgButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::Abort:
      return QMessageBox::Abort;
    case MsgButtons::Cancel:
      return QMessageBox::Cancel;
    case MsgButtons::Close:
      return QMessageBox::Close;
  }
  // A value outside the named sets gets a lone OK button.
  return QMessageBox::Ok;
}

// The default button, the one Enter presses: the first of the set, so Yes for YesNoCancel and
// Retry for RetryCancel.
QMessageBox::StandardButton FirstButton(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
      return QMessageBox::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes;
    case MsgButtons::AbortRetry:
    case MsgButtons::AbortRetryIgnore:
      return QMessageBox::Abort;
    case MsgButtons::RetryCancel:
      return QMessageBox::Retry;
    case MsgButtons::Abort:
      return QMessageBox::Abort;
    case MsgButtons::Cancel:
      return QMessageBox::Cancel;
    case MsgButtons::Close:
      return QMessageBox::Close;
  }
  return QMessageBox::Ok;
}

MsgResult FromStandard(int b, MsgButtons buttons) {
  switch (b) {
    case QMessageBox::Ok:
      return MsgResult::Ok;
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    case QMessageBox::Abort:
      return MsgResult::Abort;
    case QMessageBox::Retry:
      return MsgResult::Retry;
    case QMessageBox::Ignore:
      return MsgResult::Ignore;
    case QMessageBox::Close:
      return MsgResult::Close;
    default:
      // Any code not among the mapped buttons becomes the set's DefaultAnswer.
      return DefaultAnswer(buttons);
  }
}

}  // namespace

QtUserInterface::QtUserInterface() = default;

QtUserInterface::~QtUserInterface() {
  // Uninstalls only when this instance is the one installed, so destroying another instance leaves
  // the installed interface in place.
  if (&UI() == this) SetUserInterface(nullptr);
}

QWidget* ActiveParentWindow() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  // Null when the program has no active window; the box then opens without a parent.
  return QApplication::activeWindow();
}

QString MessageCaption(MsgKind kind) {
  switch (kind) {
    case MsgKind::Error:
      return QStringLiteral("Error");
    case MsgKind::Warning:
      return QStringLiteral("Warning");
    case MsgKind::Information:
      return QStringLiteral("Information");
    case MsgKind::Confirmation:
      return QStringLiteral("Confirm");
  }
  return {};
}

void FitCaption(QMessageBox& box) {
  QFont bold = box.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // The window menu, minimise, maximise and close buttons beside the caption with their spacing,
  // and the title bar's margins: window managers draw them at up to about two lines each. A
  // window manager's title font may run a quarter wider than the box's.
  const int controls = 12 * metrics.height();
  // With a bold line height of 16 px, controls take 192 px; a caption 200 px wide then needs 250 +
  // 192 = 442 px.
  const int width = metrics.horizontalAdvance(box.windowTitle()) * 5 / 4 + controls;
  // The box is as wide as its layout needs: the row of buttons sets that.
  auto* buttons = box.findChild<QDialogButtonBox*>();
  // A box without a button row or a layout keeps its size.
  if (!buttons || !box.layout()) return;
  const QMargins m = box.layout()->contentsMargins();
  // The layout's margins lie outside the row, so they come off the width; the row's minimum is
  // only ever raised.
  buttons->setMinimumWidth(std::max(buttons->minimumWidth(), width - m.left() - m.right()));
}

MsgResult QtUserInterface::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  QWidget* parent = ActiveParentWindow();
  QMessageBox box(BoxIcon(kind), MessageCaption(kind), BoxText(text), BoxButtons(buttons), parent);
  box.setObjectName("MessageBox");
  FitCaption(box);
  CentreOverWindow(&box, parent);
  box.setDefaultButton(FirstButton(buttons));
  return FromStandard(box.exec(), buttons);
}

// The value is the start text, and it takes the answer only on OK; on Cancel it is left as it was
// and false is returned.
bool QtUserInterface::AskText(std::string_view caption, std::string_view prompt, std::string& value) {
  QWidget* parent = ActiveParentWindow();
  QInputDialog box(parent);
  box.setWindowTitle(FromCp1252(caption));
  box.setLabelText(FromCp1252(prompt));
  box.setTextEchoMode(QLineEdit::Normal);
  box.setTextValue(FromCp1252(value));
  CentreOverWindow(&box, parent);
  if (box.exec() != QDialog::Accepted) return false;
  value = ToCp1252(box.textValue());
  return true;
}

void QtUserInterface::ProcessMessages() {
  // Handles the events pending now and returns, without waiting for more.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUserInterface::Beep() {
  QApplication::beep();
}

bool QtUserInterface::ShellOpen(const std::string& file, const std::string& parameters,
                                const std::string& folder) {
  return ShellOpenDetached(FromCp1252(file), FromCp1252(parameters), FromCp1252(folder));
}

bool ShellOpenDetached(const QString& file, const QString& parameters, const QString& folder) {
  // An empty name opens nothing.
  if (file.isEmpty()) return false;
  // Any text with "://" is taken as an address and handed on without a check that it exists.
  if (file.contains("://")) return QDesktopServices::openUrl(QUrl(file));
  QFileInfo info(file);
  if (!info.exists()) return false;
  // Only an executable file given by absolute path is started; a program named by a relative path
  // goes to the viewer like a document.
  if (info.isFile() && info.isExecutable() && info.isAbsolute()) {
    // The parameters are split with quoting as on a command line (-a "b c" gives two arguments);
    // without a folder the program runs in its own folder.
    return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters),
                                   folder.isEmpty() ? info.absolutePath() : folder);
  }
  // A folder or a document opens in whatever the desktop assigns to it.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}
