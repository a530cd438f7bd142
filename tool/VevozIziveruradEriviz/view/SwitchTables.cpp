/*
 * Fills each consumer's switch struct from the per-camera tables. Every field is named once, as a
 * pointer to member paired with the table it is read from. readSwitches then copies each table's
 * entry at the camera index into its field. An index outside the tables returns the struct's
 * defaults, and no table is indexed with it. The snapshot switches add the wdr flag, which is
 * derived rather than copied.
 */
#include "SwitchTables.h"

#include <initializer_list>

#include "ToolState.h"

namespace {

// One field of a switch set and the per-camera table it is read from.
template <typename Switches, typename T>
struct Field {
    // Pointer to the struct's field that receives the table's value.
    T Switches::*member;
    const CameraTable<T>& table;
};
template <typename Switches>
using Flags = std::initializer_list<Field<Switches, bool>>;
template <typename Switches>
using Values = std::initializer_list<Field<Switches, int32_t>>;

// The defaults for an index outside the tables; else every field from its table entry.
template <typename Switches>
Switches readSwitches(int cam, Flags<Switches> flags, Values<Switches> values) {
    Switches s;
    // Checked once here, so the loops below can index every table with cam.
    if (!isCameraIndex(cam)) return s;
    for (const auto& f : flags)
        s.*f.member = f.table[cam];
    for (const auto& v : values)
        s.*v.member = v.table[cam];
    return s;
}

}  // namespace

ReaderSwitches readerSwitchesOf(int cam) {
    using S = ReaderSwitches;
    return readSwitches<S>(cam,
                           {{&S::mapperDepthToRgb, g_mapperDepthToRgbEnabled},
                            {&S::pointCloudRgb, g_pointCloudRgbEnabled},
                            {&S::mapperRgbToDepth, g_mapperRgbToDepthEnabled},
                            {&S::mapperRgbToIr, g_mapperRgbToIrEnabled},
                            {&S::rgbImage, g_rgbImageEnabled}},
                           {{&S::dataMode, g_dataMode}, {&S::dataModeSaved, g_dataModeSaved}});
}

ProcessingSwitches processingSwitchesOf(int cam) {
    using S = ProcessingSwitches;
    return readSwitches<S>(cam,
                           {{&S::depthImage, g_depthImageEnabled},
                            {&S::irImage, g_irImageEnabled},
                            {&S::rgbImage, g_rgbImageEnabled},
                            {&S::mapperDepthToRgb, g_mapperDepthToRgbEnabled},
                            {&S::mapperRgbToDepth, g_mapperRgbToDepthEnabled},
                            {&S::mapperRgbToIr, g_mapperRgbToIrEnabled},
                            {&S::pointCloud, g_pointCloudEnabled},
                            {&S::pointCloudRgb, g_pointCloudRgbEnabled},
                            {&S::blackBackground, g_blackBackground}},
                           {{&S::slopeMin, g_slopeMin}, {&S::slopeMax, g_slopeMax}});
}

SnapshotSwitches snapshotSwitchesOf(int cam) {
    using S = SnapshotSwitches;
    S s = readSwitches<S>(cam,
                          {{&S::irImage, g_irImageEnabled},
                           {&S::rgbImage, g_rgbImageEnabled},
                           {&S::mapperDepthToRgb, g_mapperDepthToRgbEnabled},
                           {&S::mapperRgbToDepth, g_mapperRgbToDepthEnabled},
                           {&S::mapperRgbToIr, g_mapperRgbToIrEnabled},
                           {&S::depthImage, g_depthImageEnabled},
                           {&S::pointCloud, g_pointCloudEnabled}},
                          {});
    // wdr is true only when the saved data mode equals 11. It selects the WDR names for depth and
    // point-cloud files.
    if (isCameraIndex(cam)) s.wdr = g_dataModeSaved[cam] == 11;
    return s;
}

CloudSwitches cloudSwitchesOf(int cam) {
    using S = CloudSwitches;
    // rgbColour is filled from the point-cloud colour table, a field whose name differs from its
    // table's.
    return readSwitches<S>(cam, {{&S::rgbColour, g_pointCloudRgbEnabled}},
                           {{&S::dataMode, g_dataMode},
                            {&S::slopeMin, g_slopeMin},
                            {&S::slopeMax, g_slopeMax},
                            {&S::maxColorValue, g_maxColorValue},
                            {&S::depthRangeIndex, g_depthRangeIndex}});
}
