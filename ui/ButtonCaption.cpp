/*
 * Converts between a plain name and a button caption, where "&&" stands for one ampersand and a
 * lone "&" marks the mnemonic.
 */
#include "ButtonCaption.h"

#include <QAbstractButton>

QString PlainCaption(const QString& text) {
  QString caption = text;
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

QString CaptionText(const QString& caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Example: "A&&B &Save" gives "A&B Save"; a lone "&" at the very end is dropped too.
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        text += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    text += caption[i];
  }
  return text;
}

QString ButtonName(const QAbstractButton* button) {
  return button ? CaptionText(button->text()) : QString();
}

void SetButtonName(QAbstractButton* button, const QString& name) {
  if (button) button->setText(PlainCaption(name));
}
