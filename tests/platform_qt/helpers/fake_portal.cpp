// A stand-in for the desktop portal's file chooser on the test's own bus:
// it records each OpenFile or SaveFile request in a report file (one
// "key=value" a line), answers with the request's handle, and sends the
// Response only when the test calls Respond, so that the test can look at
// the program while it waits.
//   fake_portal REPORT RESPONSE URI
// RESPONSE is the code to answer with (0 chosen, 1 cancelled); "vanish"
// makes the portal leave the bus instead of answering. It prints "ready" once
// it holds the portal's name.

#include <cstdio>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// a(sa(us)) as "name:pattern,pattern;name:pattern".
QString FiltersText(const QDBusArgument &argument)
{
    QStringList filters;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QStringList patterns;
        argument.beginStructure();
        argument >> name;
        argument.beginArray();
        while (!argument.atEnd()) {
            uint kind = 0;
            QString pattern;
            argument.beginStructure();
            argument >> kind >> pattern;
            argument.endStructure();
            patterns << pattern;
        }
        argument.endArray();
        argument.endStructure();
        filters << name + u':' + patterns.join(u',');
    }
    argument.endArray();
    return filters.join(u';');
}

class FakePortal : public QDBusVirtualObject
{
public:
    FakePortal(QString report, QString response, QString uri)
        : m_report(std::move(report)), m_response(std::move(response)), m_uri(std::move(uri))
    {
    }

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == u"OpenFile" || message.member() == u"SaveFile") {
            const QList<QVariant> arguments = message.arguments();
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(2));
            const QString sender = message.service().mid(1).replace(u'.', u'_');
            m_request = kPath + QStringLiteral("/request/") + sender + u'/'
                        + options.value(QStringLiteral("handle_token")).toString();
            QStringList lines{
                QStringLiteral("method=") + message.member(),
                QStringLiteral("parent=") + arguments.value(0).toString(),
                QStringLiteral("title=") + arguments.value(1).toString(),
                QStringLiteral("modal=") + options.value(QStringLiteral("modal")).toString(),
                QStringLiteral("current_name=") + options.value(QStringLiteral("current_name")).toString(),
                QStringLiteral("filters=")
                    + FiltersText(options.value(QStringLiteral("filters")).value<QDBusArgument>()),
            };
            QFile file(m_report);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                file.write((lines.join(u'\n') + u'\n').toUtf8());
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(m_request))));
            return true;
        }
        if (message.member() == u"Respond") {
            connection.send(message.createReply());
            if (m_response == u"vanish") {
                QDBusConnection(connection).unregisterService(kService);
                return true;
            }
            QDBusMessage response =
                QDBusMessage::createSignal(m_request, QStringLiteral("org.freedesktop.portal.Request"),
                                           QStringLiteral("Response"));
            QVariantMap results;
            if (m_uri != u"-") {
                results.insert(QStringLiteral("uris"), QStringList{m_uri});
            }
            response << uint(m_response.toUInt()) << results;
            connection.send(response);
            return true;
        }
        return false;
    }

private:
    QString m_report;
    QString m_response;
    QString m_uri;
    QString m_request;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: fake_portal REPORT RESPONSE URI\n", stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(arguments[1], arguments[2], arguments[3]);
    if (!bus.registerVirtualObject(kPath, &portal) || !bus.registerService(kService)) {
        std::fputs("fake_portal: cannot take the portal's name on the bus\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
