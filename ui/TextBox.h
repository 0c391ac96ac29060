#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// A text box of the record form: one line (optionally masked) or several
// lines with scroll bars, with a common interface for text, locking, length
// limit, colours, and the click / change / focus-out events the form reacts to.
class TextBox : public QWidget
{
    Q_OBJECT
public:
    enum class Lines { Single, Multi };
    TextBox(Lines lines, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void clear() { setText(QString()); }
    bool isEmpty() const { return text().isEmpty(); }

    void setLocked(bool locked);
    bool isLocked() const;
    void setMaxLength(int length);
    int maxLength() const { return maxLength_; }
    // Shows "*" for every character (single-line boxes only).
    void setMasked(bool masked);
    bool isMasked() const;
    void setBackColor(const QColor &color);
    QColor backColor() const;
    void setTextColor(const QColor &color);
    void setScrollBars(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal);
    // Selects length characters from start (used to highlight a match).
    void select(int start, int length);
    QString selectedText() const;
    // Where the cursor stands, counted in text() (a line break is two).
    int cursorPosition() const;
    // A position as cursorPosition counts it (a line break as two).
    void setCursorPosition(int position);
    // Nothing selected; the cursor stays where the selection began.
    void clearSelection();
    bool isMultiLine() const { return multi_ != nullptr; }
    QWidget *editor() const;

signals:
    void changed();
    // The person changed the text (typing, pasting), not the program.
    void edited();
    void clicked();
    void focusLost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *single_ = nullptr;
    QPlainTextEdit *multi_ = nullptr;
    int maxLength_ = 0;
    bool settingText_ = false;
};
