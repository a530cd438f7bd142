// The parameter groups of the panel's parameter box as text: what a group's record read from the
// camera shows in the text box, and the record that a text typed into the box writes. Pure
// functions, so the wire layouts and the number formats live in one place.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "ParamGroups.h"

namespace paramtext {

// The register read takes at most this many addresses, the write this many numbers (pairs).
constexpr int kMaxRegisterReads = 31;
constexpr int kMaxRegisterWriteNumbers = 30;

// The parts of a typed text: split at every comma or run of white space, empty parts dropped.
QStringList splitNumbers(const QString& text);
// True when the first part begins with "0x" or "0X": then every part is read in base 16.
bool hexRule(const QStringList& parts);

// Bytes of the record that the read of group hands to its wrapper: the doubles after the selector
// for the calibration groups, the whole buffer for the texts.
int readRecordSize(ParamGroup group);
// The text shown for a record read from the camera; a short record reads as zero-filled.
// Undefined for RegVal, which has its own text.
QString readoutText(ParamGroup group, const QByteArray& record);
// One line "0xAAAA, 0xVVVV\n" per register.
QString registerText(const QVector<uint16_t>& addresses, const QVector<uint16_t>& values);

// The text up to its first zero byte (or the whole buffer), as UTF-8.
QString bufferText(const char* buffer, int capacity);

struct GroupRecord {
    bool send = false;  // false: nothing goes to the camera
    QString warning;    // set when the text is refused: a wrong count, or a number that does not
                        // convert or lies outside its field's range
    QByteArray bytes;   // the record (calibration groups: the doubles only)
};
// The record that writing text to group sends; depthMode and rangeIndex are the indexes of the
// depth-mode and range selectors.
GroupRecord writeRecord(ParamGroup group, const QString& text, int depthMode, int rangeIndex);

struct RegisterList {
    QString warning;  // non-empty: nothing is read or written
    QVector<uint16_t> addresses;
    QVector<uint16_t> values;  // write only
};
RegisterList registerReadList(const QString& text);
// A write refuses the whole list, with kRegisterWriteRefused, when a number does not convert to 16 bits.
extern const char* const kRegisterWriteRefused;
RegisterList registerWriteList(const QString& text);

// The range number of a depth-range item ("Range4 (300-1500mm)" gives 4): its sixth character as a
// decimal digit; 0 when the text is shorter or that character is no digit.
int rangeNumberOfItem(const QString& itemText);

}  // namespace paramtext
