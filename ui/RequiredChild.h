// A component that a form's code relies on, found once by its objectName while the form is
// built. A missing one (renamed, removed, or of another type) is a fault of the program: it
// stops at once with a fatal error that names the component, not at the first use.
#pragma once

#include <QObject>
#include <QString>

// Ends the program with a fatal error naming the missing component, its type and its owner.
[[noreturn]] void RequiredChildMissing(const QObject* owner, const char* name, const char* type);

template <class T>
T* RequiredChild(const QObject* owner, const char* name) {
  T* child = owner->findChild<T*>(QString::fromLatin1(name));
  if (!child) RequiredChildMissing(owner, name, T::staticMetaObject.className());
  return child;
}
