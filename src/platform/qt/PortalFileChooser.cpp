#include "platform/qt/PortalFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

// The portal's file filters, a(sa(us)): a name and its patterns, each a glob
// (0) or a MIME type (1).
namespace PortalTypes {

struct FilterPattern {
    uint kind = 0;
    QString pattern;
};

struct Filter {
    QString name;
    QList<FilterPattern> patterns;
};

QDBusArgument &operator<<(QDBusArgument &argument, const FilterPattern &pattern)
{
    argument.beginStructure();
    argument << pattern.kind << pattern.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, FilterPattern &pattern)
{
    argument.beginStructure();
    argument >> pattern.kind >> pattern.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Filter &filter)
{
    argument.beginStructure();
    argument << filter.name << filter.patterns;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Filter &filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.patterns;
    argument.endStructure();
    return argument;
}

} // namespace PortalTypes

Q_DECLARE_METATYPE(PortalTypes::FilterPattern)
Q_DECLARE_METATYPE(PortalTypes::Filter)

namespace {

using PortalTypes::Filter;
using PortalTypes::FilterPattern;

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// Starting the portal on demand can take a moment; past this the call is
// taken for failed and Qt's own dialog asks instead.
constexpr int kCallTimeoutMs = 10000;

// "Text files (*.txt *.text)" as the portal takes it.
Filter FilterFromNameFilter(const QString &nameFilter)
{
    static const QRegularExpression form(QStringLiteral(R"(^(.*?)\s*\(([^()]*)\)\s*$)"));
    const QRegularExpressionMatch match = form.match(nameFilter);
    Filter filter;
    filter.name = match.hasMatch() ? match.captured(1) : nameFilter;
    const QString patterns = match.hasMatch() ? match.captured(2) : nameFilter;
    for (const QString &pattern : patterns.split(u' ', Qt::SkipEmptyParts)) {
        filter.patterns.append(FilterPattern{0, pattern});
    }
    return filter;
}

// How the portal finds the window to put its dialog over: "x11:XID" on X11;
// elsewhere it has no handle of ours and centres the dialog itself.
QString ParentWindowHandle(QWidget *owner)
{
    if (owner == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return QString();
    }
    return QStringLiteral("x11:%1").arg(owner->window()->winId(), 0, 16);
}

// While the portal's dialog is up, a modal dialog that is never on screen
// keeps the program's windows from taking input (Qt's own native dialogs
// block the same way), and its event loop is where the answer arrives.
class PortalRequest : public QDialog
{
    Q_OBJECT

public:
    explicit PortalRequest(QWidget *owner) : QDialog(owner ? owner->window() : nullptr)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        setWindowModality(Qt::ApplicationModal);
    }

    PortalAnswer Answer() const { return m_answer; }

    // The portal or its call failed: another dialog asks.
    void Fail()
    {
        m_answer = PortalAnswer{};
        done(QDialog::Rejected);
    }

public slots:
    // org.freedesktop.portal.Request.Response: 0 chosen, 1 cancelled, 2
    // ended otherwise (taken as cancelled: the user saw the dialog).
    void OnResponse(uint response, const QVariantMap &results)
    {
        m_answer.status = PortalAnswer::Status::Cancelled;
        if (response == 0) {
            const QStringList uris = qdbus_cast<QStringList>(results.value(QStringLiteral("uris")));
            const QString path = uris.isEmpty() ? QString() : QUrl(uris.constFirst()).toLocalFile();
            if (!path.isEmpty()) {
                m_answer = PortalAnswer{PortalAnswer::Status::Chosen, path};
            }
        }
        done(m_answer.status == PortalAnswer::Status::Chosen ? QDialog::Accepted : QDialog::Rejected);
    }

private:
    PortalAnswer m_answer;
};

} // namespace

PortalAnswer ChooseFileThroughPortal(QWidget *owner, const FileChooserRequest &request)
{
    return ChooseFileThroughPortal(owner, request, QDBusConnection::sessionBus());
}

PortalAnswer ChooseFileThroughPortal(QWidget *owner, const FileChooserRequest &request, QDBusConnection bus)
{
    if (!bus.isConnected()) {
        return PortalAnswer{};
    }
    qDBusRegisterMetaType<FilterPattern>();
    qDBusRegisterMetaType<QList<FilterPattern>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();

    QVariantMap options;
    // The request's object path follows from the token, so the answer is
    // listened for before the call is made and cannot be missed.
    const QString token = QStringLiteral("wixen%1").arg(QRandomGenerator::global()->generate());
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    QList<Filter> filters;
    for (const QString &nameFilter : request.nameFilters) {
        filters.append(FilterFromNameFilter(nameFilter));
    }
    if (!filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.constFirst()));
    }
    const bool save = request.mode == FileChooserRequest::Mode::Save;
    if (save && !request.proposedName.isEmpty()) {
        options.insert(QStringLiteral("current_name"), request.proposedName);
    }
    if (!request.folder.isEmpty()) {
        // The portal takes the folder as a path of bytes ending in a zero.
        QByteArray folder = QFile::encodeName(request.folder);
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kFileChooser,
                                                       save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << ParentWindowHandle(owner) << request.title << options;

    PortalRequest waiting(owner);
    const QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    const QString expectedPath = QStringLiteral("%1/request/%2/%3").arg(kObjectPath, sender, token);
    const auto listen = [&](const QString &path) {
        return bus.connect(QString(), path, kRequest, QStringLiteral("Response"), &waiting,
                           SLOT(OnResponse(uint, QVariantMap)));
    };
    if (!listen(expectedPath)) {
        return PortalAnswer{};
    }
    // A portal that goes away never answers.
    QDBusServiceWatcher gone(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &waiting, &PortalRequest::Fail);

    QDBusPendingCallWatcher reply(bus.asyncCall(call, kCallTimeoutMs));
    QObject::connect(&reply, &QDBusPendingCallWatcher::finished, &waiting, [&] {
        const QDBusPendingReply<QDBusObjectPath> handle = reply;
        if (handle.isError()) {
            waiting.Fail();
        } else if (handle.value().path() != expectedPath) {
            // A portal older than handle tokens answers on a path of its own.
            listen(handle.value().path());
        }
    });
    waiting.exec();
    return waiting.Answer();
}

#include "PortalFileChooser.moc"
