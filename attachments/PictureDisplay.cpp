/*
 * Shows the current record's Photo in the picture view label. bind() follows the recordset's row
 * signals; each change only marks the row stale, and readRow() later reads the blob into bytes_
 * and takes its natural size from the header. Decoding happens in showPicture(), deferred by
 * scheduleShow() to one call after the events in hand and done at the size actually shown.
 * fitPicture() asks PictureFit where to place the label and whether to stretch it, and the Show
 * and Resize events that follow bring the display back to showPicture().
 */
#include "PictureDisplay.h"

#include "PictureFit.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "ui/MainContext.h"
#include "ui/Twips.h"

#include <QBuffer>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

namespace {

const QString photoColumn = QStringLiteral("Photo");

} // namespace

PictureDisplay::PictureDisplay(MainContext &ctx, QObject *parent)
    : QObject(parent)
    , ctx_(ctx)
{
    QLabel *label = ctx_.pictureView;
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The filter sees the label's Show and Resize events, which trigger a fresh show.
    label->installEventFilter(this);
}

void PictureDisplay::bind()
{
    Recordset *records = ctx_.records.get();
    // Binding the same recordset again changes nothing; switching drops every connection to the
    // old one.
    if (bound_ == records)
        return;
    if (bound_)
        disconnect(bound_, nullptr, this, nullptr);
    bound_ = records;
    if (records) {
        connect(records, &Recordset::currentChanged, this, &PictureDisplay::rowChanged);
        connect(records, &Recordset::rowsReset, this, &PictureDisplay::rowChanged);
        // A change to any row other than the current one leaves the display alone.
        connect(records, &Recordset::rowChanged, this, [this](int row) {
            if (bound_ && row == bound_->currentIndex())
                rowChanged();
        });
    }
    rowChanged();
}

void PictureDisplay::rowChanged()
{
    // The row is read lazily: this only forgets what was held, and a hidden view decodes later,
    // when its Show event arrives.
    stale_ = true;
    cleared_ = false;
    bytes_.clear();
    natural_ = QSize();
    decoded_ = QSize();
    ctx_.pictureView->clear();
    if (ctx_.pictureView->isVisible())
        scheduleShow();
}

void PictureDisplay::scheduleShow()
{
    // The control's place usually changes again in the same handler (a row
    // is read, then fitted): decoding once it has settled means decoding
    // once, at the size it is shown.
    if (showPending_)
        return;
    showPending_ = true;
    // A zero-delay single shot runs after the current handler returns; showPending_ folds many
    // requests into that one call.
    QTimer::singleShot(0, this, [this] {
        showPending_ = false;
        if (ctx_.pictureView->isVisible())
            showPicture();
    });
}

void PictureDisplay::reload()
{
    rowChanged();
}

void PictureDisplay::clear()
{
    readRow();
    // cleared_ keeps the picture hidden even though its bytes stay loaded; readRow() runs first so
    // a pending read cannot refill it, and only the next rowChanged() resets it.
    cleared_ = true;
    decoded_ = QSize();
    ctx_.pictureView->clear();
}

bool PictureDisplay::hasPicture()
{
    readRow();
    return !cleared_ && !bytes_.isEmpty();
}

QSize PictureDisplay::naturalSize()
{
    readRow();
    return natural_;
}

void PictureDisplay::readRow()
{
    if (!stale_)
        return;
    stale_ = false;
    Recordset *records = bound_.data();
    // With no current row, or a new row, the display stays empty.
    if (!records || !records->isOpen() || records->currentIndex() < 0 || records->isNewRow())
        return;
    try {
        const int photo = records->fieldIndex(photoColumn);
        if (photo < 0 || records->actualSize(photo) <= 0)
            return;
        QBuffer buffer(&bytes_);
        buffer.open(QIODevice::WriteOnly);
        records->readBlobTo(photo, buffer);
    } catch (const DbError &) {
        // A picture that cannot be read shows as none.
        bytes_.clear();
        return;
    }
    QBuffer buffer(&bytes_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // natural_ comes from the header only and stays invalid when no reader recognises the bytes,
    // which showPicture() reports as text.
    if (reader.canRead())
        natural_ = reader.size();
}

void PictureDisplay::showPicture()
{
    QLabel *label = ctx_.pictureView;
    readRow();
    if (cleared_ || bytes_.isEmpty()) {
        label->clear();
        decoded_ = QSize();
        return;
    }
    if (!natural_.isValid()) {
        label->setText(tr("This picture's format cannot be shown."));
        decoded_ = QSize();
        if (!stretch_)
            label->resize(label->sizeHint());
        return;
    }
    // The resize fires a Resize event, which schedules showPicture() again at the new size.
    if (!stretch_ && label->size() != natural_) {
        // Unstretched, the control takes the picture's own size; the
        // resize comes back here.
        label->resize(natural_);
        return;
    }
    // Stretched, the picture is decoded at the label's size, so a 300x200 label gets a 300x200
    // image; expandedTo keeps the target at least 1x1.
    const QSize target = (stretch_ ? label->size() : natural_).expandedTo(QSize(1, 1));
    // The same size with a pixmap already shown needs no second decode.
    if (decoded_ == target && !label->pixmap().isNull())
        return;
    QBuffer buffer(&bytes_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A reader that can decode at a reduced size (JPEG) never holds the
    // picture at full size.
    if (target != natural_)
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        label->setText(tr("This picture cannot be shown: %1").arg(reader.errorString()));
        decoded_ = QSize();
        return;
    }
    decoded_ = image.size();
    label->setScaledContents(stretch_);
    label->setPixmap(QPixmap::fromImage(std::move(image)));
}

void PictureDisplay::fitPicture()
{
    QLabel *label = ctx_.pictureView;
    stretch_ = false;
    label->setScaledContents(false);
    readRow();
    const bool wasShown = !label->isHidden();
    // The label stays hidden while its geometry changes and is shown again only if it was shown
    // before; that Show event then schedules the decode.
    label->hide();

    const QSize natural = natural_.isValid() ? natural_ : label->sizeHint();
    MainContext::FitBox fit = ctx_.pictureFitBox;
    if (fit.width <= 0 || fit.height <= 0) {
        // Not painted yet (the load fits the first record before the window
        // shows): the box the painter will store.
        fit.width = Twips::fromPixels(ctx_.picturePanel->width()) - 2 * fit.margin;
        fit.height = Twips::fromPixels(ctx_.picturePanel->height()) - 2 * fit.margin;
    }
    // The grid's width, from the records view when there is one, is the third input to
    // PictureFit::place.
    const QWidget *grid = ctx_.recordsView ? static_cast<QWidget *>(ctx_.recordsView)
                                         : ctx_.picturePanel;
    const PictureFit::Placement place = PictureFit::place(
        QSizeF(Twips::fromPixels(natural.width()), Twips::fromPixels(natural.height())),
        {fit.margin, fit.width, fit.height}, Twips::fromPixels(grid->width()));
    // The placement decides stretching, and showPicture() follows stretch_ when it decodes.
    stretch_ = place.stretch;
    label->setScaledContents(stretch_);
    const QRectF r = place.rect;
    label->setGeometry(Twips::rect(r.left(), r.top(), r.width(), r.height()));

    if (wasShown)
        label->show();
}

bool PictureDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ctx_.pictureView
        && (event->type() == QEvent::Show
            || (event->type() == QEvent::Resize && ctx_.pictureView->isVisible())))
        scheduleShow();
    return QObject::eventFilter(watched, event);
}
