// Main-window base without a system frame: it owns the title bar and answers its four buttons.
#pragma once

#include <QMainWindow>

class MyTitleBar;

class titlebarWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit titlebarWindow(QWidget* parent = nullptr);

    MyTitleBar* titleBar() const { return titleBar_; }

public slots:
    void onButtonMinClicked();
    void onButtonRestoreClicked();
    void onButtonMaxClicked();
    void onButtonCloseClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

    MyTitleBar* titleBar_;
};
