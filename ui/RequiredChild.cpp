#include "RequiredChild.h"

#include <QtGlobal>
#include <cstdlib>

void RequiredChildMissing(const QObject* owner, const char* name, const char* type) {
  const QByteArray form = owner ? owner->objectName().toLatin1() : QByteArray("(none)");
  qFatal("Component \"%s\" (%s) is missing from form \"%s\"", name, type, form.constData());
  std::abort();  // qFatal does not return; this keeps the routine's promise for the compiler
}
