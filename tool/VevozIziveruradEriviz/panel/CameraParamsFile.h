// The camera parameter file: every calibration and factory group of one camera as one text, and
// where it is written.
#pragma once

#include <QString>

// The file's content, each group read from the camera now; a group whose read fails keeps only its
// title. htpDepthMode selects the HTP group's depth mode.
QString cameraParamsContent(int cam, const QString& serialNumber, int htpDepthMode);

// "<serial number>_CamParams.txt" with every path separator and control character of the serial
// number replaced by '_', so the file always lands in its own folder.
QString cameraParamsFileName(const QString& serialNumber);
