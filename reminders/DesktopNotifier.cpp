/*
 * Sends desktop notifications to the session bus's notification service and reports clicks on
 * them. notify() connects on first use and subscribes to the service's ActionInvoked and
 * NotificationClosed signals. Until the service's capabilities are known, requests wait in
 * waiting_ while one GetCapabilities call is in flight; its answer sends them all. The id the
 * service returns for each notification is mapped to its key in keys_, so a click on the body
 * emits clicked(key) and a close drops the mapping. The optional icon is converted once, in the
 * constructor, into the service's image structure.
 */
#include "DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>

#include <utility>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The notification specification's action key for a click on the notification itself; it is sent
// first in the actions list and is the only action actionInvoked reports.
const QString defaultAction = QStringLiteral("default");

// The picture of a notification as the service takes it: raw RGBA rows.
struct ImageData
{
    // The fields follow the specification's image-data signature (iiibiiay); the defaults describe
    // 8-bit, 4-channel RGBA with alpha, which the Format_RGBA8888 conversion in the constructor
    // produces.
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

// Writes one D-Bus structure in field order, which must match the iiibiiay signature; operator>>
// reads in the same order, and qDBusRegisterMetaType needs both.
QDBusArgument &operator<<(QDBusArgument &out, const ImageData &image)
{
    out.beginStructure();
    out << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
        << image.channels << image.data;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, ImageData &image)
{
    in.beginStructure();
    in >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample
        >> image.channels >> image.data;
    in.endStructure();
    return in;
}

} // namespace

// Lets QVariant::fromValue hold an ImageData; the registration in the constructor then lets the
// bus marshal it inside the hints map.
Q_DECLARE_METATYPE(ImageData)

DesktopNotifier::DesktopNotifier(const QString &appName, const QString &iconName, const QImage &icon,
                                 QObject *parent)
    : QObject(parent)
    , appName_(appName)
    , iconName_(iconName)
{
    // Without an icon image_ stays invalid, and send leaves out the image-data hint.
    if (!icon.isNull()) {
        qDBusRegisterMetaType<ImageData>();
        const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
        ImageData image;
        image.width = rgba.width();
        image.height = rgba.height();
        // Rows may be padded, so the stride comes from the image rather than width * 4.
        image.rowStride = int(rgba.bytesPerLine());
        image.data = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
        image_ = QVariant::fromValue(image);
    }
}

DesktopNotifier::~DesktopNotifier() = default;

// tried_ limits this to one attempt: when the first attempt finds no bus, every later call returns
// false without trying again.
bool DesktopNotifier::connectToBus()
{
    // The bus is reached on first use only, so a run that never notifies
    // never touches it.
    if (tried_)
        return connected_;
    tried_ = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // String-based SLOT connections, so the signatures must match the private slots exactly.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    connected_ = true;
    return true;
}

void DesktopNotifier::askCapabilities()
{
    // Whether the body is read as markup decides how its text is sent; a
    // service that does not answer is asked again next time.
    asking_ = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface,
                                                            QStringLiteral("GetCapabilities"));
    // The watcher is parented to this, so a call still pending is deleted with the notifier.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QStringList> reply = *w;
        // The queue is emptied before the reply is checked, so on an error the waiting
        // notifications are dropped; bodyMarkup_ stays unset, and the next notify queues again and
        // asks again.
        const QList<Pending> waiting = std::exchange(waiting_, {});
        if (reply.isError())
            return; // no service: what waited is not shown
        bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        for (const Pending &p : waiting)
            send(p.title, p.body, p.key);
    });
}

void DesktopNotifier::notify(const QString &title, const QString &body, const QString &key)
{
    if (!connectToBus())
        return;
    if (bodyMarkup_.has_value()) {
        send(title, body, key);
        return;
    }
    // asking_ keeps notifications that arrive while the question is pending from starting a second
    // GetCapabilities call.
    waiting_.append({title, body, key});
    if (!asking_)
        askCapabilities();
}

void DesktopNotifier::send(const QString &title, const QString &body, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName_);
    if (image_.isValid())
        hints.insert(QStringLiteral("image-data"), image_);
    // A service that reads markup gets the record's text escaped, so what a
    // user typed is shown as typed and can never add links or pictures.
    const QString text = *bodyMarkup_ ? body.toHtmlEscaped() : body;
    // Notify's arguments: app name, replaces-id 0 for a new notification, icon, summary, body,
    // actions as key/label pairs, hints, and expire timeout -1 for the server's default.
    call << appName_ << uint(0) << iconName_ << title << text
         << QStringList{defaultAction, QStringLiteral("Open")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // A failed call records nothing, so a click could never be traced back to that key.
        if (!reply.isError())
            keys_.insert(reply.value(), key);
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    const auto found = keys_.constFind(id);
    // Ids missing from keys_, such as notifications this object did not send, and actions other
    // than the default are ignored.
    if (found == keys_.constEnd() || action != defaultAction)
        return;
    emit clicked(*found);
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    // Whatever the reason for the close, the id is forgotten and later signals for it are ignored.
    keys_.remove(id);
}
