#pragma once

#include <QObject>
#include <QString>
#include <functional>

class PictureDisplay;
class Recordset;
struct MainContext;

// The record's picture: loading one from a file or the clipboard (large
// bitmaps and pasted pictures are converted to JPEG first), handing the
// stored picture to other programs through working files, removing it, and
// the picture view's own steps.
class Picture : public QObject
{
    Q_OBJECT
public:
    // The buttons of the picture strip, by their index.
    enum Action { Load = 0, Paste = 1, Paint = 2, Delete = 3, SaveAndOpen = 4 };

    // Files longer than this whose name ends in "bmp" are stored as JPEG.
    static constexpr qint64 ConversionThreshold = 100000;
    static constexpr int ConversionQuality = 90;

    Picture(MainContext &ctx, PictureDisplay &display, QObject *parent = nullptr);

    // Whether a chosen file is converted before it is stored: longer than
    // the threshold and named "...bmp" exactly (an upper-case BMP is not).
    static bool needsConversion(const QString &path, qint64 size);

    // Runs one strip button's action; failures are reported, never thrown.
    void perform(Action action);

    // The picture view came up (the Show Picture view command): the fit is
    // refreshed when there is more than one record to have moved between.
    void viewShown();

    // Supplied by the window: the Show Picture view command.
    std::function<void()> onShowPictureView;

signals:
    // A conversion to JPEG is under way.
    void loading(bool on);

private:
    void loadFromFile();
    void pasteFromClipboard();
    void openInPaintProgram();
    void saveToFileAndOpen();
    void deletePicture();
    // Converts the picture to "TmpPic.jpg"; returns that file.
    QString convert(const QImage &picture);
    // Stores the file's bytes as the current record's picture.
    void store(const QString &path);
    // Makes the changes to the current row and commits them; on a failure
    // the row is left as it was.
    void commit(const std::function<void(Recordset &)> &changes);
    // Copies the stored picture into the working file for its type.
    QString writeWorkingCopy(const QString &type);
    int photoColumn() const;

    MainContext &ctx_;
    PictureDisplay &display_;
};
