#include "ParamText.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <limits>

namespace paramtext {

namespace {

// Little-endian field readers over a record that is at least as long as the offsets used.
template <typename T>
T field(const QByteArray& record, int offset) {
    T v{};
    std::memcpy(&v, record.constData() + offset, sizeof v);
    return v;
}

template <typename T>
void put(QByteArray& record, int offset, T v) {
    std::memcpy(record.data() + offset, &v, sizeof v);
}

QString hex(unsigned v) {
    return "0x" + QString::number(v, 16);
}

QString real(double v, int digits = 16) {
    return QString::number(v, 'g', digits);
}

QString doubles(const QByteArray& r, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << real(field<double>(r, 8 * i));
    return out.join(", ");
}

template <typename T>
QString integers(const QByteArray& r, int offset, int count, bool asHex = false) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const T v = field<T>(r, offset + static_cast<int>(sizeof(T)) * i);
        out << (asHex ? hex(static_cast<unsigned>(v)) : QString::number(v));
    }
    return out.join(", ");
}

QString sensitivities(const QByteArray& r) {
    QStringList out;
    for (int i = 0; i < 9; ++i)
        out << real(field<float>(r, 4 * i), i < 8 ? 16 : 6);
    return out.join(", ");
}

QString offsetTemp(const QByteArray& r) {
    QStringList out{QString::number(field<uint8_t>(r, 0))};
    for (int i = 1; i <= 4; ++i)
        out << QString::number(field<int8_t>(r, i));
    return out.join(", ");
}

QString sensorOffset(const QByteArray& r) {
    QStringList out{QString::number(field<uint8_t>(r, 0)), QString::number(field<uint8_t>(r, 1)),
                    QString::number(field<int8_t>(r, 2))};
    for (int i = 0; i < 3; ++i)
        out << real(field<float>(r, 3 + 4 * i));
    return out.join(", ");
}

QString pulseCount(const QByteArray& r) {
    QString out;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) out += (i == 1 || i == 4 || i == 7) ? ",\n" : ", ";
        out += QString::number(field<uint16_t>(r, 2 * i));
    }
    return out;
}

// Conversions as the string class does them: a part that does not convert, or lies outside the
// type's range, gives 0.
uint16_t u16(const QString& s, int base) {
    bool ok = false;
    const uint16_t v = s.toUShort(&ok, base);
    return ok ? v : 0;
}

int16_t i16(const QString& s, int base) {
    bool ok = false;
    const int16_t v = s.toShort(&ok, base);
    return ok ? v : 0;
}

double f64(const QString& s) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? v : 0.0;
}

float f32(const QString& s) {
    bool ok = false;
    const float v = s.toFloat(&ok);
    return ok ? v : 0.0f;
}

// A decimal real cut toward zero to an int; 0 when it does not convert or does not fit.
int truncated(const QString& s) {
    const double v = std::trunc(f64(s));
    if (!(v > std::numeric_limits<int>::min() - 1.0 && v < std::numeric_limits<int>::max() + 1.0)) return 0;
    return static_cast<int>(v);
}

struct Spec {
    int count;            // numbers required
    const char* warning;  // shown when the count differs
};

Spec specOf(ParamGroup group) {
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
            return {9, "Intrinsic is valid!"};
        case DepthDistortion:
        case RgbDistortion:
            return {8, "Distortion is valid!"};
        case RotationMat:
        case EMat:
        case FMat:
            return {9, "Rotation is valid!"};
        case TransferMat:
            return {3, "CameraTransfer is valid!"};
        case OffSet:
            return {49, "OffSet is valid!"};
        case HTP:
            return {18, "HTP is valid!"};
        case MaxDepth:
            return {9, "MaxDepth is valid!"};
        case WorkMode:
            return {5, "LED is valid!"};
        case IrS2Enable:
        case GmmGain:
            return {2, "IRS2 is valid!"};
        case GmmParams:
            return {12, "GMMParams is valid!"};
        case AccSensitivity:
            return {9, "AccSensitivity is valid!"};
        case GyroSensitivity:
            return {9, "GyroSensitivity is valid!"};
        case AccOffsetTemp:
        case GyroOffsetTemp:
        case AccOffset:
        case GyroOffset:
            return {group == AccOffset || group == GyroOffset ? 6 : 5, "AccOffsetTemp is valid!"};
        case LD:
        case TAL:
            return {2, "LED is valid!"};
        default:
            return {-1, ""};
    }
}

}  // namespace

QStringList splitNumbers(const QString& text) {
    static const QRegularExpression separators(",|\\s+");
    return text.split(separators, Qt::SkipEmptyParts);
}

bool hexRule(const QStringList& parts) {
    return !parts.isEmpty() && (parts[0].startsWith("0x") || parts[0].startsWith("0X"));
}

int readRecordSize(ParamGroup group) {
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
        case RotationMat:
        case EMat:
        case FMat:
            return 72;
        case DepthDistortion:
        case RgbDistortion:
            return 64;
        case TransferMat:
            return 24;
        case PulseCount:
            return 20;
        case OffSet:
            return 100;
        case HTP:
            return 37;
        case MaxDepth:
            return 19;
        case SN:
        case FWVer:
        case HMVer:
        case PCBA:
        case FlashType:
            return kTextBufferSize;
        case WorkMode:
            return 5;
        case IrS2Enable:
            return 4;  // the size word the read passes; the camera fills two bytes
        case GmmGain:
            return 2;
        case GmmParams:
            return 24;
        case AccSensitivity:
        case GyroSensitivity:
            return 36;
        case AccOffsetTemp:
        case GyroOffsetTemp:
            return 11;
        case AccOffset:
        case GyroOffset:
            return 15;
        case LD:
        case TAL:
            return 2;
        default:
            return 0;
    }
}

QString bufferText(const char* buffer, int capacity) {
    const void* end = std::memchr(buffer, 0, static_cast<size_t>(capacity));
    const int n = end ? static_cast<int>(static_cast<const char*>(end) - buffer) : capacity;
    return QString::fromUtf8(buffer, n);
}

QString readoutText(ParamGroup group, const QByteArray& record) {
    QByteArray r = record;
    if (r.size() < readRecordSize(group)) r.append(QByteArray(readRecordSize(group) - r.size(), '\0'));
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
        case RotationMat:
        case EMat:
        case FMat:
            return doubles(r, 9);
        case DepthDistortion:
        case RgbDistortion:
            return doubles(r, 8);
        case TransferMat:
            return doubles(r, 3);
        case PulseCount:
            return pulseCount(r);
        case OffSet:
            return integers<int16_t>(r, 2, 49);
        case HTP:
            return integers<uint16_t>(r, 1, 18, true);
        case MaxDepth:
            return integers<uint16_t>(r, 1, 9);
        case SN:
        case FWVer:
        case HMVer:
        case PCBA:
        case FlashType:
            return bufferText(r.constData(), r.size());
        case WorkMode:
            return integers<uint8_t>(r, 0, 5);
        case IrS2Enable:
            return QString("%1,%2").arg(field<uint8_t>(r, 0)).arg(field<uint8_t>(r, 1));
        case GmmGain:
            return QString::number(field<uint16_t>(r, 0));
        case GmmParams:
            return integers<uint16_t>(r, 0, 12, true);
        case AccSensitivity:
        case GyroSensitivity:
            return sensitivities(r);
        case AccOffsetTemp:
        case GyroOffsetTemp:
            return offsetTemp(r);
        case AccOffset:
        case GyroOffset:
            return sensorOffset(r);
        case LD:
        case TAL:
            return integers<uint8_t>(r, 0, 2);
        default:
            return QString();
    }
}

QString registerText(const QVector<uint16_t>& addresses, const QVector<uint16_t>& values) {
    QString out;
    for (int i = 0; i < addresses.size() && i < values.size(); ++i)
        out += QString("0x%1, 0x%2\n").arg(addresses[i], 4, 16, QChar('0')).arg(values[i], 4, 16, QChar('0'));
    return out;
}

GroupRecord writeRecord(ParamGroup group, const QString& text, int depthMode, int rangeIndex) {
    GroupRecord out;
    if (group == SN || group == PCBA) {
        out.send = true;
        out.bytes = text.toLatin1();
        return out;
    }
    const QStringList parts = splitNumbers(text);
    if (group == PulseCount) {
        // One or two numbers; an empty text has no first number and sends nothing.
        if (parts.isEmpty()) return out;
        out.bytes = QByteArray(5, '\0');
        put<uint16_t>(out.bytes, 0, u16(parts[0], 10));
        put<uint8_t>(out.bytes, 2, static_cast<uint8_t>(depthMode));
        put<uint8_t>(out.bytes, 3, static_cast<uint8_t>(rangeIndex));
        put<uint8_t>(out.bytes, 4, parts.size() > 1 ? static_cast<uint8_t>(u16(parts[1], 10)) : 0);
        out.send = true;
        return out;
    }
    const Spec spec = specOf(group);
    if (spec.count < 0) return out;  // groups without a write
    if (parts.size() != spec.count) {
        out.warning = spec.warning;
        return out;
    }
    const int base = hexRule(parts) ? 16 : 10;
    QByteArray& b = out.bytes;
    switch (group) {
        case DepthIntrinsic:
        case RgbIntrinsic:
        case DepthDistortion:
        case RgbDistortion:
        case RotationMat:
        case TransferMat:
        case EMat:
        case FMat:
            b = QByteArray(8 * spec.count, '\0');
            for (int i = 0; i < spec.count; ++i)
                put<double>(b, 8 * i, f64(parts[i]));
            break;
        case OffSet:
            b = QByteArray(100, '\0');
            put<uint8_t>(b, 0, static_cast<uint8_t>(depthMode));
            put<uint8_t>(b, 1, static_cast<uint8_t>(rangeIndex));
            for (int i = 0; i < 49; ++i)
                put<int16_t>(b, 2 + 2 * i, i16(parts[i], base));
            break;
        case HTP:
        case MaxDepth:
            b = QByteArray(1 + 2 * spec.count, '\0');
            put<uint8_t>(b, 0, static_cast<uint8_t>(depthMode));
            for (int i = 0; i < spec.count; ++i)
                put<uint16_t>(b, 1 + 2 * i, u16(parts[i], base));
            break;
        case WorkMode:
        case LD:
        case TAL:
            b = QByteArray(spec.count, '\0');
            for (int i = 0; i < spec.count; ++i)
                put<uint8_t>(b, i, static_cast<uint8_t>(u16(parts[i], 10)));
            break;
        case IrS2Enable:
            b = QByteArray(2, '\0');
            put<uint8_t>(b, 0, static_cast<uint8_t>(u16(parts[0], base)));
            put<uint8_t>(b, 1, static_cast<uint8_t>(u16(parts[1], base)));
            break;
        case GmmGain:
            b = QByteArray(3, '\0');
            put<uint16_t>(b, 0, u16(parts[0], base));
            put<uint8_t>(b, 2, static_cast<uint8_t>(u16(parts[1], base)));
            break;
        case GmmParams:
            b = QByteArray(24, '\0');
            for (int i = 0; i < 12; ++i)
                put<uint16_t>(b, 2 * i, u16(parts[i], base));
            break;
        case AccSensitivity:
        case GyroSensitivity:
            b = QByteArray(36, '\0');
            for (int i = 0; i < 9; ++i)
                put<float>(b, 4 * i, f32(parts[i]));
            break;
        case AccOffsetTemp:
        case GyroOffsetTemp:
            b = QByteArray(11, '\0');
            put<uint8_t>(b, 0, static_cast<uint8_t>(u16(parts[0], 10)));
            for (int i = 1; i <= 4; ++i) {
                const int v = group == AccOffsetTemp ? i16(parts[i], 10) : truncated(parts[i]);
                put<uint8_t>(b, i, static_cast<uint8_t>(v));
            }
            break;
        case AccOffset:
        case GyroOffset:
            b = QByteArray(15, '\0');
            put<uint8_t>(b, 0, static_cast<uint8_t>(u16(parts[0], 10)));
            put<uint8_t>(b, 1, static_cast<uint8_t>(u16(parts[1], 10)));
            put<uint8_t>(b, 2, static_cast<uint8_t>(i16(parts[2], 10)));
            for (int i = 0; i < 3; ++i)
                put<float>(b, 3 + 4 * i, f32(parts[3 + i]));
            break;
        default:
            return out;
    }
    out.send = true;
    return out;
}

RegisterList registerReadList(const QString& text) {
    RegisterList out;
    const QStringList parts = splitNumbers(text);
    if (parts.isEmpty()) {
        out.warning = "Please input addrs!";
        return out;
    }
    if (parts.size() > kMaxRegisterReads) {
        out.warning = "Too many parameters, up to 31 addrs!";
        return out;
    }
    const int base = hexRule(parts) ? 16 : 10;
    for (const QString& p : parts)
        out.addresses << u16(p, base);
    out.values = QVector<uint16_t>(out.addresses.size(), 0);
    return out;
}

RegisterList registerWriteList(const QString& text) {
    RegisterList out;
    const QStringList parts = splitNumbers(text);
    if (parts.size() > kMaxRegisterWriteNumbers) {
        out.warning = "Too many parameters, up to 15 addrs, 15 values!";
        return out;
    }
    if (parts.size() % 2 != 0) {
        out.warning = "The number of addresses and the number of values are not equal!";
        return out;
    }
    const int base = hexRule(parts) ? 16 : 10;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        out.addresses << u16(parts[i], base);
        out.values << u16(parts[i + 1], base);
    }
    return out;
}

int rangeNumberOfItem(const QString& itemText) {
    if (itemText.size() < 6) return 0;
    const QChar c = itemText.at(5);
    return c >= QChar('0') && c <= QChar('9') ? c.unicode() - '0' : 0;
}

}  // namespace paramtext
