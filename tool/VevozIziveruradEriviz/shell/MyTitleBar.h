// The frameless main window's own title bar: icon, title, minimise, restore, maximise and close.
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class QLabel;
class QPushButton;

class MyTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 35;

    explicit MyTitleBar(QWidget* parent);

    // 0: Min and Close; 1: Min, Max and Close; 2: Close only; other values are only stored.
    void setButtonType(int type);
    int buttonType() const { return buttonType_; }
    void setTitleContent(const QString& title);
    QString titleContent() const { return titleContent_; }
    void setTitleIcon(const QString& path);
    void setTitleWidth(int width);
    void setBackgroundColor(int r, int g, int b);

    // The geometry that Restore gives back after Maximise.
    void saveRestoreInfo(const QPoint& point, const QSize& size);
    void getRestoreInfo(QPoint& point, QSize& size) const;

signals:
    void signalButtonMinClicked();
    void signalButtonRestoreClicked();
    void signalButtonMaxClicked();
    void signalButtonCloseClicked();

public slots:
    void onButtonMinClicked();
    void onButtonRestoreClicked();
    void onButtonMaxClicked();
    void onButtonCloseClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool windowMaximised() const;

    QLabel* icon_;
    QLabel* title_;
    QPushButton* buttonMin_;
    QPushButton* buttonRestore_;
    QPushButton* buttonMax_;
    QPushButton* buttonClose_;
    int colorR_ = 170;
    int colorG_ = 170;
    int colorB_ = 170;
    QPoint restorePos_{0, 0};
    QSize restoreSize_{-1, -1};
    bool pressed_ = false;
    QPoint lastGlobalPos_;
    QString titleContent_;
    int buttonType_ = 1;
};
