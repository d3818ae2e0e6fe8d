// A name shown as a button's caption: in a caption "&" marks the mnemonic, so a name that holds
// one is written with "&&" and read back without the marks.
#pragma once

#include <QString>

class QAbstractButton;

// The caption that shows the text as it stands.
QString PlainCaption(const QString& text);
// The text a caption shows: "&&" gives "&", a lone "&" (a mnemonic mark) is dropped.
QString CaptionText(const QString& caption);

// The name on the button, and the name put on it.
QString ButtonName(const QAbstractButton* button);
void SetButtonName(QAbstractButton* button, const QString& name);
