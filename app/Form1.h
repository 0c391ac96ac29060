/*
 * Declares the minimal main window and its About-box handler.
 */
#pragma once

#include <QMainWindow>

// The main window.
class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);

    void showAbout();
};
