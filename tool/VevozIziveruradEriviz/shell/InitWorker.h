// Reads one camera's state for its parameter panel, off the GUI thread: each result travels to the
// panel as a queued signal, the last one (sigInitFinish) also to the main window.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include "morvex_api.h"

Q_DECLARE_METATYPE(MxMeasuringRange)

class InitWorker : public QObject {
    Q_OBJECT
public:
    explicit InitWorker(QObject* parent = nullptr);

    // Registers the record types that the signals carry across threads; idempotent.
    static void registerTypes();
    // The items of the calibrated ranges (effective maximum above 10) of three range groups.
    static QStringList rangeItems(const MxMeasuringRange groups[3]);

public slots:
    void initWork(int camIndex);

signals:
    void sigClear();
    void sigMeasuringRange(QStringList itemList);
    void sigDepthRange(int t_range);
    void sigRangValue(int max_color_c, int maxDepth, int max, int min);
    void sigDataMode(int dataMode);
    void sigWDRMode(MxMeasuringRange& t_measuringRange0, MxMeasuringRange& t_measuringRange1,
                    MxMeasuringRange& t_measuringRange2);
    void sigResolution(int resolution);
    void sigAfterProcess(bool irDistortion, bool rgbCorrection, bool rgbDistortion, bool depthDistortion,
                         bool computeRealDepth, bool smoothingFilter, bool timeFilter, bool spatialFilter,
                         bool mapDepthToRGB, bool mapRGBToDepth, bool MapRGBToIR);
    void sigSnFwFlash(QString sn, QString fwVer, QString flashtype);
    void sigIrBG(bool enabled);
    void sigSync(bool sync);
    void sigBGValue(int bgValue);
    void sigInitFinish(int camIndex);
};
