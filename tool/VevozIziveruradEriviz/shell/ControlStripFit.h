// Keeps the main window's control strip (the start button and the panels in a scroll area) as tall
// as the form makes it, or taller where the shown panel needs more at the strip's width (a panel
// whose groups wrap into a second row), so no control hides below the strip's lower edge.
#pragma once

#include <QObject>

class QScrollArea;
class QWidget;

class ControlStripFit : public QObject {
public:
    // strip: the widget around the scroll area, whose maximum height is the form's height; the fit
    // is the strip's child.
    ControlStripFit(QWidget* strip, QScrollArea* area);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();

    QWidget* strip_;
    QScrollArea* area_;
    QWidget* viewport_;
    QWidget* contents_;
    int formHeight_;
    bool fitPending_ = false;
};
