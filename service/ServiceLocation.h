#pragma once

#include <QString>

// Where the program finds what it runs its own search service with.
struct ServiceLocation
{
    QString program;        // mas-substitute
    QString corpusDatabase; // the shipped corpus, built into SQLite
    QString dataFolder;     // the user's data folder: the OpenAlex cache and the service's log

    // For a program in applicationDir: the service and the database where
    // the install puts them relative to the program, or else where the build
    // leaves them. What is found nowhere is named at its installed place, so
    // the message about it says where it belongs. The data folder is the
    // user's application data folder.
    static ServiceLocation find(const QString &applicationDir);
};
