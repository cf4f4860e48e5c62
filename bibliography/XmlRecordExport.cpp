/*
 * Builds the XML by joining strings, without an XML library. Record values pass through element(),
 * which escapes them, so a new field should be added the same way. SavePearl() supplies the root's
 * opening and closing tags and leaves the file to ChainExportWriter.
 */
#include "bibliography/XmlRecordExport.h"

#include "bibliography/ChainExportWriter.h"
#include "bibliography/RefListSelection.h"

using namespace Qt::StringLiterals;

namespace {

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString element(const QString &tag, const QString &value)
{
    // Only the value is escaped; the tag must already be a valid XML name, as the literals in
    // recordLine() are.
    return u'<' + tag + u'>' + XmlRecordExport::escaped(value) + u"</"_s + tag + u'>';
}

} // namespace

QString XmlRecordExport::escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Whole code points are tested, not UTF-16 units: U+1F600 passes in the last range, while its
    // halves D83D and DE00 would both be dropped.
    for (const char32_t c : value.toUcs4()) {
        switch (c) {
        // The input counts as plain text, so a value already holding "&lt;" comes out as
        // "&amp;lt;".
        case U'&': out += u"&amp;"_s; break;
        case U'<': out += u"&lt;"_s; break;
        case U'>': out += u"&gt;"_s; break;
        default:
            // toUcs4() turns a lone surrogate into U+FFFD, which XML accepts.
            if (isXmlCharacter(c))
                out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString XmlRecordExport::recordLine(const ArticleRecord &record)
{
    return u"<RECORD>"_s
           + element(u"PUBTYPE"_s, record.SourceType)
           + element(u"FIRSTAUTHOR"_s, record.FirstAuthor)
           + element(u"AUTHORS"_s, record.CoAuthors)
           + element(u"YEAR"_s, record.Year)
           + element(u"TITLE"_s, record.Title)
           + element(u"SOURCE"_s, record.SourceName)
           + element(u"ABSTRACT"_s, record.Abstract)
           + element(u"TIMESCITED"_s, QString::number(record.CitationCount))
           + element(u"UT"_s, record.PK)
           + element(u"RECID"_s, record.ClusterID)
           + element(u"LINKID"_s, record.FullVersionURL)
           + element(u"DOI"_s, record.DOI)
           + u"</RECORD>"_s;
}

bool XmlRecordExport::SavePearl(const QString &FileName, const ChainRecords &records)
{
    const auto lines = [](const ArticleRecord &record) { return QStringList{recordLine(record)}; };
    // Any outcome other than WriteFailed counts as success.
    return ChainExportWriter::write(FileName, RefListSelection::Pearls, records,
                                    {u"<WOSRECORDS>"_s}, lines, {u"</WOSRECORDS>"_s})
           != ExportOutcome::WriteFailed;
}
