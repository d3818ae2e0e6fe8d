// The record transfer on the window's fields.
#include "Prj_mainFields.h"

TSetupFields& TPrjMainForm::Fields() {
  if (!fields_) fields_ = std::make_unique<FormFields>(*this);
  return *fields_;
}

void TPrjMainForm::ShowTestRecord() {
  ::ShowTestRecord(Fields());
}
void TPrjMainForm::ShowGunRecord() {
  ::ShowGunRecord(Fields());
}
void TPrjMainForm::ShowLoadRecord() {
  ::ShowLoadRecord(Fields());
}
void TPrjMainForm::FieldsToTestRecord() {
  ::FieldsToTestRecord(Fields());
}
void TPrjMainForm::FieldsToGunRecord() {
  ::FieldsToGunRecord(Fields());
}
void TPrjMainForm::FieldsToLoadRecord() {
  ::FieldsToLoadRecord(Fields());
}
void TPrjMainForm::SetDefaultFields() {
  ::SetDefaultFields(Fields());
}
void TPrjMainForm::CheckTestFields() {
  ::CheckTestFields(Fields());
}
void TPrjMainForm::CheckGunFields() {
  ::CheckGunFields(Fields());
}
void TPrjMainForm::CheckLoadFields() {
  ::CheckLoadFields(Fields());
}
