/*
 * Turns the parameter groups' records into the text the box shows, and typed text back into
 * records, with every layout, range and format taken from the descriptors groupDesc returns. A
 * read goes through readoutText, which walks the group's read layout, formats each typed field
 * with shownValue and joins them in the group's Shown style, or hands a text group to bufferText.
 * A write goes through writeRecord: splitNumbers, a count check, hexRule to pick the base, then
 * putNumber into each typed field while the selector indexes fill their own bytes. Register reads
 * and writes build their address and value lists with the same splitting and base rule.
 */
#include "ParamText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace paramtext {

namespace {

// Little-endian field readers over a record that is at least as long as the offsets used.
template <typename T>
T field(const QByteArray& record, int offset) {
    // Zero-initialised, and memcpy copies sizeof(T) bytes in host order, so the offset need not be
    // aligned for T.
    T v{};
    std::memcpy(&v, record.constData() + offset, sizeof v);
    return v;
}

template <typename T>
void put(QByteArray& record, int offset, T v) {
    // Writes in place and never grows the record, so the caller sizes it first; data() detaches a
    // shared copy before the write.
    std::memcpy(record.data() + offset, &v, sizeof v);
}

QString hex(unsigned v) {
    // Lower-case digits, no padding: 255 shows as 0xff.
    return "0x" + QString::number(v, 16);
}

QString real(double v, int digits = 16) {
    // The 'g' format with the field's significant digits: 0.1 at 16 digits shows as 0.1.
    return QString::number(v, 'g', digits);
}

// One field's value as shown: integers signed when their range is, reals with their digits.
QString shownValue(const FieldRun& f, const QByteArray& r, int offset, bool asHex) {
    // Reals are never shown in hex; asHex affects the integer kinds only.
    if (f.kind == FieldKind::Real)
        return f.width == 4 ? real(field<float>(r, offset), f.digits)
                            : real(field<double>(r, offset), f.digits);
    long long v = 0;
    // Signedness comes from the field's range: one byte holding 200 shows 200 when min is 0, but
    // -56 when min is negative.
    if (f.width == 1) v = f.min < 0 ? field<int8_t>(r, offset) : field<uint8_t>(r, offset);
    if (f.width == 2) v = f.min < 0 ? field<int16_t>(r, offset) : field<uint16_t>(r, offset);
    return asHex ? hex(static_cast<unsigned>(v)) : QString::number(v);
}

QString joined(const QStringList& values, Shown shown) {
    // Tight joins with a bare comma; List and Hex use a comma and a space.
    if (shown == Shown::Tight) return values.join(",");
    if (shown != Shown::PulseLines) return values.join(", ");
    // The first value alone on its line, then lines of three.
    QString out;
    for (int i = 0; i < values.size(); ++i) {
        // A line breaks before indexes 1, 4 and 7, so ten values sit on lines of 1, 3, 3 and 3;
        // any beyond ten stay on the last line.
        if (i > 0) out += (i == 1 || i == 4 || i == 7) ? ",\n" : ", ";
        out += values[i];
    }
    return out;
}

// One typed number into its field; false when it does not convert or lies outside the field.
bool putNumber(const FieldRun& f, const QString& part, int base, QByteArray& record, int offset) {
    bool ok = false;
    if (f.kind == FieldKind::Real) {
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < f.min || v > f.max) return false;
        if (f.width == 4)
            put<float>(record, offset, static_cast<float>(v));
        else
            put<double>(record, offset, v);
        return true;
    }
    long long v = 0;
    if (f.kind == FieldKind::CutReal) {
        const double d = std::trunc(part.toDouble(&ok));
        // trunc cuts before the range check, so 3.9 writes 3 and -0.5 writes 0 even when min is 0;
        // the negated test also refuses NaN.
        if (!ok || !(d >= f.min && d <= f.max)) return false;
        v = static_cast<long long>(d);
    } else {
        // Base 16 accepts a 0x prefix, so "0x1f" gives 31, and "10" after a hex first part gives
        // 16; in base 10 a "0x" part fails.
        v = part.toLongLong(&ok, base);
        if (!ok || v < f.min || v > f.max) return false;
    }
    // The range check already holds the value in the field; the cast keeps the low bytes, so -1 in
    // one byte stores 0xff.
    if (f.width == 1) put<uint8_t>(record, offset, static_cast<uint8_t>(v));
    if (f.width == 2) put<uint16_t>(record, offset, static_cast<uint16_t>(v));
    return true;
}

// The register read's conversion: a part that does not convert reads register 0.
uint16_t u16(const QString& s, int base) {
    bool ok = false;
    // toUShort refuses a sign or anything above 65535, and such a part reads as register 0.
    const uint16_t v = s.toUShort(&ok, base);
    return ok ? v : 0;
}

}  // namespace

const char* const kRegisterWriteRefused = "RegVal is valid!";

QStringList splitNumbers(const QString& text) {
    // Static, so the pattern is compiled once; SkipEmptyParts drops the empty piece between a
    // comma and a space, so "1, 2" gives two parts.
    static const QRegularExpression separators(",|\\s+");
    return text.split(separators, Qt::SkipEmptyParts);
}

bool hexRule(const QStringList& parts) {
    return !parts.isEmpty() && (parts[0].startsWith("0x") || parts[0].startsWith("0X"));
}

int readRecordSize(ParamGroup group) {
    const ParamGroupDesc* d = groupDesc(group);
    // 0 for RegVal and for indexes outside the list, which have no descriptor.
    return d ? d->readSize : 0;
}

QString bufferText(const char* buffer, int capacity) {
    const void* end = std::memchr(buffer, 0, static_cast<size_t>(capacity));
    const int n = end ? static_cast<int>(static_cast<const char*>(end) - buffer) : capacity;
    // Decoded with an explicit length, so the buffer needs no terminator when all capacity bytes
    // are used.
    return QString::fromUtf8(buffer, n);
}

QString readoutText(ParamGroup group, const QByteArray& record) {
    const ParamGroupDesc* d = groupDesc(group);
    if (!d) return QString();
    QByteArray r = record;
    // Padding to the larger of readSize and the layout's bytes lets field read every offset: a
    // 10-byte record under a 24-byte layout shows its missing fields as 0.
    const int room = std::max(d->readSize, layoutBytes(readFields(*d)));
    if (r.size() < room) r.append(QByteArray(room - r.size(), '\0'));
    QStringList values;
    int offset = 0;
    for (const FieldRun& f : readFields(*d)) {
        // A text run ends the walk, and the record up to readSize becomes the whole text.
        if (f.kind == FieldKind::Text) return bufferText(r.constData(), d->readSize);
        // Offsets also move past untyped runs (Zero and the selectors), so the typed fields after
        // them are read at their true bytes.
        for (int i = 0; i < f.count; ++i, offset += f.width)
            if (isTyped(f.kind)) values << shownValue(f, r, offset, d->shown == Shown::Hex);
    }
    return joined(values, d->shown);
}

QString registerText(const QVector<uint16_t>& addresses, const QVector<uint16_t>& values) {
    QString out;
    for (int i = 0; i < addresses.size() && i < values.size(); ++i)
        out += QString("0x%1, 0x%2\n").arg(addresses[i], 4, 16, QChar('0')).arg(values[i], 4, 16, QChar('0'));
    return out;
}

GroupRecord writeRecord(ParamGroup group, const QString& text, int depthMode, int rangeIndex) {
    GroupRecord out;
    const ParamGroupDesc* d = groupDesc(group);
    if (!d || !d->write) return out;
    if (d->layout[0].kind == FieldKind::Text) {
        out.send = true;
        // Sent as is, with no splitting or range check; characters outside Latin-1 become '?'.
        out.bytes = text.toLatin1();
        return out;
    }
    const QStringList parts = splitNumbers(text);
    // No warning is set on this path, so a short text is dropped without a message; parts beyond
    // the layout's numbers are never visited.
    if (d->minNumbers > 0) {
        // Fewer numbers than the layout's are allowed; an empty text has no first one and sends nothing.
        if (parts.size() < d->minNumbers) return out;
    } else if (parts.size() != numberCount(*d)) {
        out.warning = d->warning;
        return out;
    }
    // Base 16 needs both the group's permission and a prefixed first part, and then it covers
    // every part.
    const int base = d->hexRule && hexRule(parts) ? 16 : 10;
    // Zero-filled, so Zero runs go out as 0.
    QByteArray b(layoutBytes(d->layout), '\0');
    int offset = 0;
    int next = 0;
    for (const FieldRun& f : d->layout) {
        for (int i = 0; i < f.count; ++i, offset += f.width) {
            // Selector indexes are cut to one byte and consume no part of the text.
            if (f.kind == FieldKind::DepthMode) put<uint8_t>(b, offset, static_cast<uint8_t>(depthMode));
            if (f.kind == FieldKind::RangeIndex) put<uint8_t>(b, offset, static_cast<uint8_t>(rangeIndex));
            if (!isTyped(f.kind)) continue;
            // Only groups with minNumbers get this far with too few parts; a padded "0" still has
            // to pass the field's range.
            const QString part = next < parts.size() ? parts[next] : QString("0");
            ++next;
            // The first refused number drops the whole record.
            if (!putNumber(f, part, base, b, offset)) {
                out.warning = d->warning;
                return out;
            }
        }
    }
    out.bytes = b;
    out.send = true;
    return out;
}

RegisterList registerReadList(const QString& text) {
    RegisterList out;
    const QStringList parts = splitNumbers(text);
    // An empty text warns instead of reading an empty list.
    if (parts.isEmpty()) {
        out.warning = "Please input addrs!";
        return out;
    }
    if (parts.size() > kMaxRegisterReads) {
        out.warning = "Too many parameters, up to 31 addrs!";
        return out;
    }
    const int base = hexRule(parts) ? 16 : 10;
    // A part that does not convert becomes address 0 instead of refusing the list, as the write
    // does.
    for (const QString& p : parts)
        out.addresses << u16(p, base);
    // Zeroed to the addresses' length, so the two vectors pair index by index.
    out.values = QVector<uint16_t>(out.addresses.size(), 0);
    return out;
}

RegisterList registerWriteList(const QString& text) {
    RegisterList out;
    const QStringList parts = splitNumbers(text);
    // 30 numbers are 15 pairs; an empty text passes both checks and yields empty lists with no
    // warning.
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
        bool addressOk = false;
        bool valueOk = false;
        out.addresses << parts[i].toUShort(&addressOk, base);
        out.values << parts[i + 1].toUShort(&valueOk, base);
        // Both lists are cleared so a refused text leaves no partial pairs.
        if (!addressOk || !valueOk) {
            out.warning = kRegisterWriteRefused;
            out.addresses.clear();
            out.values.clear();
            return out;
        }
    }
    return out;
}

int rangeNumberOfItem(const QString& itemText) {
    if (itemText.size() < 6) return 0;
    // Only one character is read, so "Range12" gives 1.
    const QChar c = itemText.at(5);
    return c >= QChar('0') && c <= QChar('9') ? c.unicode() - '0' : 0;
}

}  // namespace paramtext
