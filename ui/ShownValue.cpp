#include "ShownValue.h"

#include <QLineEdit>
#include <QString>
#include <QVariant>

namespace {

// Dynamic properties of the edit: the value and the text shown from it.
constexpr const char* kValueProperty = "quellonShownValue";
constexpr const char* kTextProperty = "quellonShownText";

void Forget(QLineEdit* edit) {
  edit->setProperty(kValueProperty, QVariant());
  edit->setProperty(kTextProperty, QVariant());
}

}  // namespace

void ShowStoredValue(QLineEdit* edit, const QString& text, double stored) {
  edit->setText(text);
  // The text as the edit holds it (a length limit may have cut it).
  edit->setProperty(kValueProperty, stored);
  edit->setProperty(kTextProperty, edit->text());
}

std::optional<double> UneditedStoredValue(const QLineEdit* edit) {
  const QVariant value = edit->property(kValueProperty);
  const QVariant text = edit->property(kTextProperty);
  if (!value.isValid() || !text.isValid() || edit->text() != text.toString()) return std::nullopt;
  return value.toDouble();
}

void SetEditText(QLineEdit* edit, const QString& text) {
  const bool keep = UneditedStoredValue(edit).has_value();
  edit->setText(text);
  if (!keep || !UneditedStoredValue(edit)) Forget(edit);
}

void CopyShownValue(const QLineEdit* from, QLineEdit* to) {
  if (const std::optional<double> value = UneditedStoredValue(from)) {
    ShowStoredValue(to, from->text(), *value);
  } else {
    Forget(to);
    to->setText(from->text());
  }
}
