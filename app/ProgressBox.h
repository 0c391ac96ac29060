#pragma once

#include <QDialog>

class QLabel;

// The progress box shown during long operations: a caption and two lines,
// no buttons. Callers set the texts before showing it; unload() hides it and
// restores the design texts.
// Known in the original design as Form2.
class ProgressBox : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);

    void setTexts(const QString &caption, const QString &label1, const QString &label2);
    void setLabel1(const QString &text);
    QString label1() const;
    QString label2() const;
    // Shows the box without blocking and lets it paint.
    void showNow();
    void unload();
    // The box has no buttons: Escape does not close it.
    void reject() override {}

private:
    QLabel *label1_;
    QLabel *label2_;
};
