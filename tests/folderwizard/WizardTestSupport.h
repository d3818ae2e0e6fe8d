// A settings file for the wizard tests, written the way a Windows editor leaves it (CR LF line
// ends, comments, blanks around values, keys the wizard does not know), and the file as it must
// read after the wizard set one key pair.
#pragma once

#include <string>

#include "TempFolder.h"

inline std::string WizardSettingsText(const std::string& reportFolder, const std::string& exportFolder,
                                      const std::string& reportSwitch = "False",
                                      const std::string& exportSwitch = "True") {
  return "; settings of the test\r\n"
         "[Program Behavior]\r\n"
         "AllowReportTitle=False\r\n"
         "AutoOpenPressure=True\r\n"
         "Auto Generate Report= " +
         reportSwitch +
         "\r\n"
         "Auto Report Folder=" +
         reportFolder +
         "\r\n"
         "\r\n"
         "; export\r\n"
         "Auto Export Test=" +
         exportSwitch +
         "\r\n"
         "Auto Export Folder =" +
         exportFolder +
         "\r\n"
         "[Program Settings]\r\n"
         "TestFile=TestData.qln\r\n"
         "Auto Report Folder=/not/this/one\r\n"
         "LoadLabel12=Max Avg Press\r\n";
}
