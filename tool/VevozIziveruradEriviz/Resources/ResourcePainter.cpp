// Draws the tool's images (title-bar buttons, icon, start and stop buttons, dialog background and
// buttons) into PNG files. Usage: tool_resource_painter <folder> <name>...
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>

namespace {

// The accent green shared by the icon, the start disc and the borders of the dialog and flat
// buttons.
const QColor kGreen(0, 170, 0);

QImage blank(int w, int h) {
    // Premultiplied ARGB filled with transparent, so whatever the painter leaves untouched stays
    // see-through in the saved PNG.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// State colours of a title-bar button: plain, hovered, pressed.
QColor stateColor(const QString& name) {
    // Matched on exact suffixes: "bt_close_press" gives 200 grey, "bt_minimize_selected" gives
    // 150, and any other name, "_normal" included, gives the plain 170.
    if (name.endsWith("_press")) return QColor(200, 200, 200);
    if (name.endsWith("_selected")) return QColor(150, 150, 150);
    return QColor(170, 170, 170);
}

QImage titleButton(const QString& name) {
    QImage image = blank(50, 25);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const bool close = name.startsWith("bt_close");
    QColor back = stateColor(name);
    // Every close button except the "_normal" one turns red, so "bt_close_press" and
    // "bt_close_selected" share one red while "bt_close_normal" keeps the plain grey.
    if (close && !name.endsWith("_normal")) back = QColor(220, 50, 50);
    p.fillRect(image.rect(), back);
    p.setPen(QPen(Qt::black, 2));
    if (name.startsWith("bt_minimize")) {
        p.drawLine(18, 17, 32, 17);
    } else if (name.startsWith("bt_maximize")) {
        p.drawRect(19, 6, 12, 12);
    } else {
        // Any bt_ name that is neither minimize nor maximize draws the cross, not only bt_close.
        p.drawLine(19, 6, 31, 18);
        p.drawLine(31, 6, 19, 18);
    }
    return image;
}

QImage icon() {
    QImage image = blank(160, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // A stylised M of two peaks over a depth bar.
    QPolygonF m;
    // Traced from the bottom left up to the first peak at (10,10), down to the valley at (40,36),
    // up to the second peak at (70,10), then back along the inner edge, 12 pixels in from each
    // side.
    m << QPointF(10, 54) << QPointF(10, 10) << QPointF(40, 36) << QPointF(70, 10) << QPointF(70, 54)
      << QPointF(58, 54) << QPointF(58, 32) << QPointF(40, 48) << QPointF(22, 32) << QPointF(22, 54);
    p.drawPolygon(m);
    // The gradient runs along x from 80 to 150, exactly the bar's span, so the bar goes from blue
    // through green to red, left to right.
    QLinearGradient bar(80, 0, 150, 0);
    bar.setColorAt(0, Qt::blue);
    bar.setColorAt(0.5, Qt::green);
    bar.setColorAt(1, Qt::red);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(80, 24, 70, 16), 4, 4);
    return image;
}

// Round start and stop buttons: a triangle or a square on a disc, grey when disabled.
QImage startStop(const QString& name) {
    QImage image = blank(200, 200);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Names are read by prefix and suffix alone: "stop_disable" is a grey disc with a light grey
    // square, and "start" is a green disc with a white triangle.
    const bool disabled = name.endsWith("_disable");
    const bool stop = name.startsWith("stop");
    const QColor disc = disabled ? QColor(90, 90, 90) : (stop ? QColor(190, 40, 40) : kGreen);
    p.setPen(QPen(disabled ? QColor(60, 60, 60) : Qt::white, 6));
    p.setBrush(disc);
    p.drawEllipse(QRectF(10, 10, 180, 180));
    p.setPen(Qt::NoPen);
    p.setBrush(disabled ? QColor(160, 160, 160) : Qt::white);
    if (stop) {
        p.drawRect(QRectF(70, 70, 60, 60));
    } else {
        QPolygonF triangle;
        triangle << QPointF(78, 60) << QPointF(78, 140) << QPointF(142, 100);
        p.drawPolygon(triangle);
    }
    return image;
}

// The style sheets draw it unscaled and tiled: one image covers the upgrade dialog (607 x 392) and the
// TFTP dialog (611 x 390), its panel drawn where the two overlap and transparent beyond.
QImage dialogBackground() {
    QImage image = blank(611, 392);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 390);
    g.setColorAt(0, QColor(60, 60, 60, 240));
    g.setColorAt(1, QColor(25, 25, 25, 240));
    p.setPen(QPen(kGreen, 2));
    p.setBrush(g);
    // The panel spans x 1 to 606 and y 1 to 389; with the 2-pixel pen it stays within 607 x 390,
    // the area both dialogs share.
    p.drawRoundedRect(QRectF(1, 1, 605, 388), 8, 8);
    return image;
}

QImage flatButton(const QString& name, int w, int h) {
    QImage image = blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(70, 70, 70);
    if (name.endsWith("_selected")) fill = QColor(0, 130, 0);
    if (name.endsWith("_pressed")) fill = QColor(0, 90, 0);
    p.setPen(QPen(kGreen, 1));
    p.setBrush(fill);
    // Inset by half a pixel so the 1-pixel border falls on whole pixels inside the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    if (name.startsWith("install_path")) {
        // Three dots: the "choose a path" button.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Dots at the centre and 8 pixels to either side, each with radius 2.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(w / 2.0 - 8 + 8 * i, h / 2.0), 2, 2);
    }
    return image;
}

// Tried in order; a name no branch matches gives a null image, which main reports as "cannot
// draw".
QImage draw(const QString& name) {
    if (name.startsWith("bt_")) return titleButton(name);
    if (name == "morvex_icon") return icon();
    if (name.startsWith("start") || name.startsWith("stop")) return startStop(name);
    if (name == "DialogBG") return dialogBackground();
    if (name.startsWith("secondary_button")) return flatButton(name, 120, 36);
    if (name.startsWith("install_path")) return flatButton(name, 36, 28);
    return QImage();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for bad usage; 1 below for a folder that cannot be made or an image that
    // cannot be drawn or saved.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <name>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Stops at the first failure; images saved before it stay in the folder.
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QImage image = draw(name);
        if (image.isNull() || !image.save(folder + "/" + name + ".png", "PNG")) {
            std::fprintf(stderr, "cannot draw %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
