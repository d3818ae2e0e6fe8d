// The report output of the program: the "Output Options" dialog, the modal preview and the status
// window (ReportDialogs), the printer (a print queue gets one PDF job, followed by
// PrintJobFollower; a file printer gets the pages in its PDF file) and the PDF file writer.
#pragma once

#include "ReportEngine.h"

// The Qt output.
ReportOutput& QtReportOutput();
// Makes the Qt output the program's own (SetProgramReportOutput).
void UseQtReportOutput();
