#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSize>

class Recordset;
struct MainContext;

// The record's picture (ctx.pictureView), bound to the Photo column of the
// records recordset: it always shows the picture of the current row, or
// nothing. The picture is decoded only while the control is on show and
// never larger than the control shows it, so a photograph of many
// megapixels costs little more memory than its file.
class PictureDisplay : public QObject
{
    Q_OBJECT
public:
    explicit PictureDisplay(MainContext &ctx, QObject *parent = nullptr);

    // Follows ctx.records from now on (the recordset of this load).
    void bind();

    // Places and sizes the picture within the panel's fit box.
    void fitPicture();

    // Whether the display holds a picture: the current row's Photo has
    // bytes, and the display was not cleared since the row was read.
    bool hasPicture();
    // Shows nothing until the current row is read again.
    void clear();
    // Reads the current row's picture again.
    void reload();

    // The picture's own size in pixels; invalid when there is none or its
    // format cannot be read.
    QSize naturalSize();
    // The size the shown picture was decoded at; invalid when none is shown.
    QSize decodedSize() const { return decoded_; }
    bool isStretched() const { return stretch_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rowChanged();
    // Reads the current row's bytes and the picture's size, once per row.
    void readRow();
    // Decodes the picture at the size the control shows it, when on show.
    void showPicture();
    void scheduleShow();

    MainContext &ctx_;
    QPointer<Recordset> bound_;
    bool stale_ = true;
    bool cleared_ = false;
    QByteArray bytes_;
    QSize natural_;
    QSize decoded_;
    bool stretch_ = false;
    bool showPending_ = false;
};
