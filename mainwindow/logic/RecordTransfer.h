// The setup fields of the main window are the working copy of the current test's, gun's and
// load's values. These operations move values between the fields and CurrentTest (with its gun
// and load copies), CurrentGun and CurrentLoad, clear the current test, store a decoded data set
// as a shot, fill the fields with the built-in defaults and re-check them.
//
// They reach the fields through TSetupFields, by the fields' names ("EditTestName", ...): the
// main window implements it on its widgets, tests on a table. Texts are Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PrjConst.h"

class TSetupFields {
 public:
  virtual ~TSetupFields() = default;
  // Text of an edit, or caption of a label or button.
  virtual std::string Text(const char* field) = 0;
  virtual void SetText(const char* field, const std::string& text) = 0;
  // A number field shown from a stored value remembers the value with the text. While the text
  // is still exactly that one, UneditedNumber gives the value back unchanged (a rounded display
  // text converted back would drift from it); any other text, whether typed or put in by SetText,
  // leaves the field without a stored value.
  virtual void ShowNumber(const char* field, const std::string& text, double stored) = 0;
  virtual std::optional<double> UneditedNumber(const char* field) = 0;
  // Position of the time-base selector (5, 10, 15).
  virtual int TimeBasePosition() = 0;
  virtual void SetTimeBasePosition(int position) = 0;
  // The pressure-filter lists of channel A (0) and B (1): the filter number attached to each
  // item, the selected item (-1 for none) and its choice.
  virtual std::vector<int> FilterNumbers(int channel) = 0;
  virtual int SelectedFilterItem(int channel) = 0;
  virtual void SelectFilterItem(int channel, int item) = 0;
  // The load note: its lines, and the whole text set at once (each CR LF starts a new line; a
  // final CR LF adds no empty line); the caret goes to the start.
  virtual std::vector<std::string> NoteLines() = 0;
  virtual void SetNoteText(const std::string& text) = 0;
};

// Resets CurrentTest to an empty test: blanks in the names, zeros elsewhere, the present moment
// as its date, muzzle screens with three screens and velocity and proof difference as its
// selection, the default filters and the settings' optional load labels; the shot data area of
// the layout MeasurementFlags.BurstRateOfFire chooses cleared.
void ClearTestRecord();

// Stores RawShot as shot `shot` of CurrentTest (1..20 for a normal data set; a burst data set
// fills the whole burst table whatever the number). A normal shot's pressure samples then run
// through the channel filters; a curve the filter cannot take keeps its previous working copy
// (the shot calculation reports the shot). False, with nothing stored, for a shot number outside
// 1..20. Samples are stored as counts 0..32767.
bool StoreRawShot(int shot);

// CurrentTest to the fields and to MeasurementFlags, then the pressure filters over its shots.
void ShowTestRecord(TSetupFields& f);
// CurrentGun / CurrentLoad to their fields.
void ShowGunRecord(TSetupFields& f);
void ShowLoadRecord(TSetupFields& f);

// The fields and MeasurementFlags to CurrentTest; its shots, note, omit and error flags, raw data
// and hole size stay as they were. A number field still showing the text it was shown with
// stores the value it was shown from; an edited one stores its text converted, and an
// out-of-range field its parameter's default (EntryError).
void FieldsToTestRecord(TSetupFields& f);
void FieldsToGunRecord(TSetupFields& f);
void FieldsToLoadRecord(TSetupFields& f);

// The built-in defaults of a new test ("Default Test", "Default Gun", "Default Load", every
// parameter active, placeholders that CheckTestFields replaces by the configured defaults).
void SetDefaultFields(TSetupFields& f);

// Re-checks and reformats every test, gun and load value of the fields (CheckParameterText); a
// value replaced by its parameter's default is shown from that default.
void CheckTestFields(TSetupFields& f);
void CheckGunFields(TSetupFields& f);
void CheckLoadFields(TSetupFields& f);

// The load note as the record holds it: every line followed by CR LF, cut to 128 characters.
std::string JoinNoteLines(const std::vector<std::string>& lines, std::size_t capacity);
// The caption shown in LabelDateEdit.
const char* DateLabelCaption(bool edited);
