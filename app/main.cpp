#include "app/KeychainKeyStore.h"
#include "service/OpenAlexKey.h"
#include "service/ServiceLauncher.h"
#include "service/ServiceSettings.h"
#include "ui/FormMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// `--data-source NAME` chooses the data source as Session › Settings... does,
// for this run and the next ones. False for a name it does not know.
bool chooseDataSource(const QString &name)
{
    if (name == "acl"_L1)
        ServiceSettings::setDataSource(ServiceSettings::DataSource::AclAnthology);
    else if (name == "openalex"_L1)
        ServiceSettings::setDataSource(ServiceSettings::DataSource::OpenAlex);
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A file-size limit makes a save fail (and say so) instead of ending the
    // program with the user's unsaved chain.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Quarlen"_s);
    QCoreApplication::setApplicationName(u"Quarlen Search"_s);

    QCommandLineParser options;
    options.setApplicationDescription(u"Literature searching by citation chaining."_s);
    options.addHelpOption();
    const QCommandLineOption dataSource(
        u"data-source"_s, u"Answer from NAME, as chosen in Session > Settings...: acl (the shipped ACL Anthology "
                          "Network) or openalex."_s,
        u"NAME"_s);
    options.addOption(dataSource);
    options.process(app);
    if (options.isSet(dataSource) && !chooseDataSource(options.value(dataSource))) {
        std::fprintf(stderr, "quarlen-search: --data-source is acl or openalex\n");
        return 2;
    }

    // The OpenAlex key lives in the desktop's keyring, and the program runs
    // its own search service for the shipped corpus and for OpenAlex. The
    // service stops when the launcher goes, after the window.
    KeychainKeyStore keyring;
    OpenAlexKey::setStore(&keyring);
    ServiceLauncher launcher(ServiceLocation::find(QCoreApplication::applicationDirPath()));
    ServiceSettings::setLocalSearchService(&launcher);

    int status = 0;
    {
        // The main window is the start-up window; unloading it ends the program.
        FormMain window;
        window.Form_Load();
        status = app.exec();
    }
    ServiceSettings::setLocalSearchService(nullptr);
    OpenAlexKey::setStore(nullptr);
    return status;
}
