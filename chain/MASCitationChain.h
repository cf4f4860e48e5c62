#pragma once

#include "chain/ArticleRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ResultSet;
class UserInteraction;

// The citation chain: every article the program knows of, addressed by a
// 1-based chain index that stays valid until the next Clear(). Records are
// never removed or reordered.
//
// The chain is not re-entrant. While AddPearl() or ImportRIS() runs (both let
// the window process its events), every other operation that changes the
// chain is refused and returns its "nothing done" result.
class MASCitationChain : public QObject
{
    Q_OBJECT

public:
    explicit MASCitationChain(QObject *parent = nullptr); // takes the application ID setting

    QString ApplicationID() const;
    void setApplicationID(const QString &ID);
    QString EventHistory() const;
    QString CCType() const;
    qint32 Count() const;

    // Refused (returns false, changes nothing) while an operation is running.
    bool Clear();

    void ImportRIS(const QString &FileName, qint32 &MaxCiting, UserInteraction &CallingForm);
    bool ExportRIS(const QString &FileName, quint8 RefList);
    bool ExportWOS(const QString &FileName, quint8 RefList);

    QString FindDOI(qint32 Index) const;
    qint32 FindIndex(const QString &PK, const QString &AK, const QString &Title) const;
    bool RemovePearl(qint32 IndexNum);
    bool SuppressDoc(qint32 IndexNum, UserInteraction &CallingForm);
    QString FindPKFromRef(const QString &Title, QString &FirstAuthor, bool Quiet,
                          UserInteraction &CallingForm);
    QString FindPK(qint32 IndexNum, bool Quiet, bool NoRECID) const;
    bool AddPearl(qint32 &IndexNum, const QString &PK, const QString &AK, qint32 &MaxCiting,
                  UserInteraction &CallingForm);

    qint32 TitleIndex(const QString &Title) const;
    qint32 ClusterIDIndex(qint32 ClusterID) const;
    qint32 IndexSize() const;
    QStringList IndexItemStrArr(qint32 Index) const;
    QString Reference(qint32 Index) const;
    QString LastFieldValue(qint32 Field) const;

    // A copy of the record at Index; the empty record outside 1..Count().
    ArticleRecord GetRecord(qint32 Index) const;

    // True while AddPearl() or ImportRIS() is running.
    bool isBusy() const;

Q_SIGNALS:
    void PearlAdded();
    void CitedAdded();
    void CitingAdded();
};
