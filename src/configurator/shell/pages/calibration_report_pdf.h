#pragma once
// The calibration report on paper: `CalibrationReport` laid out on A4 pages
// (numbered when there are several) with the curve the Calibration page
// draws, in the chosen language, and the Report button's errand (pick the
// file, remember its folder, write it).

#include "weighing/calibration_report.h"

#include <QString>

namespace qv {

class Link;
class PageHost;
class ParameterModel;
struct ConfiguratorState;

// Writes the report to `path` whole or not at all (an existing file is kept
// when writing fails); `error` takes the reason.
bool write_calibration_report_pdf(const CalibrationReport& report, const QString& path, QString* error = nullptr);

// The file name offered: the instrument and the moment, e.g. "Calibration_KRV01_20240517_0941.pdf".
QString calibration_report_file_name(const CalibrationReport& report);

// The Report button: builds the report from what the pages show, asks where
// to save it (in the folder of the last report), writes it and says where.
// The path written, empty when cancelled or failed.
QString save_calibration_report(PageHost& host, const ParameterModel& model, const ConfiguratorState& state,
                                Link& link);

} // namespace qv
