/*
 * Wraps either a QLineEdit or a QPlainTextEdit behind one interface; the constructor picks one and
 * every method checks which exists. Outside the box, a line break is CR LF and counts as two
 * characters. The multi-line editor holds a single newline, so the text, cursor and selection
 * methods convert both ways. settingText_ marks changes made by setText, so changed fires but
 * edited does not.
 */
#include "TextBox.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

TextBox::TextBox(Lines lines, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (lines == Lines::Single) {
        single_ = new QLineEdit(this);
        single_->setMaxLength(32767);
        connect(single_, &QLineEdit::textChanged, this, &TextBox::changed);
        connect(single_, &QLineEdit::textEdited, this, &TextBox::edited);
        layout->addWidget(single_);
    } else {
        multi_ = new QPlainTextEdit(this);
        // Tab moves to the next control instead of typing a tab character.
        multi_->setTabChangesFocus(true);
        multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
            // A length limit on a multi-line box: cut what goes past it.
            if (maxLength_ > 0 && !settingText_ && multi_->toPlainText().size() > maxLength_) {
                QTextCursor c = multi_->textCursor();
                multi_->setPlainText(multi_->toPlainText().left(maxLength_));
                // The cursor goes to the end of what remains, since its old position may lie past
                // the cut.
                c.setPosition(maxLength_);
                multi_->setTextCursor(c);
            }
            emit changed();
            if (!settingText_)
                emit edited();
        });
        layout->addWidget(multi_);
    }
    // Focus given to the TextBox goes straight to the inner editor.
    setFocusProxy(editor());
    editor()->installEventFilter(this);
    // Mouse presses reach the viewport of a QPlainTextEdit, not the editor itself, so the viewport
    // is watched too.
    if (multi_)
        multi_->viewport()->installEventFilter(this);
}

QWidget *TextBox::editor() const
{
    return single_ ? static_cast<QWidget *>(single_) : static_cast<QWidget *>(multi_);
}

QString TextBox::text() const
{
    if (single_)
        return single_->text();
    // Line breaks are stored as CR LF, as the rest of the program expects.
    return multi_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

int TextBox::cursorPosition() const
{
    if (single_)
        return single_->cursorPosition();
    const int position = multi_->textCursor().position();
    // Adds one for each newline before the cursor: at the end of "ab\ncd" the editor says 5, and
    // this returns 6, the length of "ab\r\ncd".
    return position + int(multi_->toPlainText().left(position).count(QLatin1Char('\n')));
}

void TextBox::setCursorPosition(int position)
{
    if (single_) {
        single_->setCursorPosition(position);
        return;
    }
    const QString plain = multi_->toPlainText();
    int at = 0;
    // Walks the plain text until the CR LF count reaches position. For "ab\ncd" and position 4, a
    // and b count 1 each and the newline counts 2, so at stops at 3, on the c.
    for (int counted = 0; counted < position && at < plain.size(); ++at)
        counted += plain.at(at) == QLatin1Char('\n') ? 2 : 1;
    QTextCursor c = multi_->textCursor();
    c.setPosition(at);
    multi_->setTextCursor(c);
}

void TextBox::setText(const QString &text)
{
    settingText_ = true;
    if (single_) {
        single_->setText(text);
    } else {
        QString plain = text;
        // A lone CR also becomes a newline, so text() gives every break back as CR LF.
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (multi_->toPlainText() == plain)
            emit changed(); // a reload of the same text still counts as a change
        else
            multi_->setPlainText(plain);
    }
    settingText_ = false;
}

void TextBox::setLocked(bool locked)
{
    if (single_)
        single_->setReadOnly(locked);
    else
        multi_->setReadOnly(locked);
}

bool TextBox::isLocked() const
{
    return single_ ? single_->isReadOnly() : multi_->isReadOnly();
}

void TextBox::setMaxLength(int length)
{
    maxLength_ = length;
    // Zero or less means no limit: the multi-line box stops cutting and the line edit goes back to
    // 32767.
    if (single_)
        single_->setMaxLength(length > 0 ? length : 32767);
}

void TextBox::setMasked(bool masked)
{
    if (single_)
        single_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

bool TextBox::isMasked() const
{
    return single_ && single_->echoMode() == QLineEdit::Password;
}

void TextBox::setBackColor(const QColor &color)
{
    QPalette p = editor()->palette();
    p.setColor(QPalette::Base, color);
    editor()->setPalette(p);
}

QColor TextBox::backColor() const
{
    return editor()->palette().color(QPalette::Base);
}

void TextBox::setTextColor(const QColor &color)
{
    QPalette p = editor()->palette();
    p.setColor(QPalette::Text, color);
    editor()->setPalette(p);
}

void TextBox::setScrollBars(Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal)
{
    if (!multi_)
        return;
    multi_->setVerticalScrollBarPolicy(vertical);
    multi_->setHorizontalScrollBarPolicy(horizontal);
    // Any horizontal policy other than AlwaysOff turns line wrapping off.
    if (horizontal != Qt::ScrollBarAlwaysOff)
        multi_->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TextBox::select(int start, int length)
{
    if (single_) {
        single_->setSelection(start, length);
        return;
    }
    // Positions count CR LF as two characters; the editor holds one per break.
    const QString stored = text();
    // For stored "ab\r\ncd" with start 4 and length 2 ("cd"), there is one break before and none
    // inside, so the editor selects 3 to 5.
    const int breaksBefore = stored.left(start).count(QStringLiteral("\r\n"));
    const int breaksInside = stored.mid(start, length).count(QStringLiteral("\r\n"));
    QTextCursor c = multi_->textCursor();
    c.setPosition(start - breaksBefore);
    c.setPosition(start - breaksBefore + length - breaksInside, QTextCursor::KeepAnchor);
    multi_->setTextCursor(c);
}

QString TextBox::selectedText() const
{
    if (single_)
        return single_->selectedText();
    // QTextCursor gives line breaks in a selection as the Unicode paragraph separator, replaced
    // here by CR LF.
    return multi_->textCursor().selectedText().replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

void TextBox::clearSelection()
{
    if (single_) {
        // With a selection, the cursor moves to its start; otherwise it stays where it is.
        const int start = single_->hasSelectedText() ? single_->selectionStart() : single_->cursorPosition();
        single_->setCursorPosition(start);
        return;
    }
    QTextCursor c = multi_->textCursor();
    c.setPosition(c.selectionStart());
    multi_->setTextCursor(c);
}

bool TextBox::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit clicked();
        break;
    case QEvent::FocusOut:
        emit focusLost();
        break;
    default:
        break;
    }
    // Events always pass on, so the editor still handles them.
    return false;
}
