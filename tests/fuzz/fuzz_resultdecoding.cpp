// Any bytes as a service answer: decoding never crashes and gives what the
// plain reading gives, record for record and member for member.

#include "service/JSONDeserializer.h"
#include "service/ResultSet.h"
#include "support/ScriptedInteraction.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ScriptedInteraction form;
    ResultSet results(form);
    results.setData(answer);
    if (results.DecodeResults() != ResultSet::decodeResultsPlain(answer)) {
        std::fputs("decoded differently from the plain reading\n", stderr);
        std::abort();
    }

    // Names that end alike, an empty one and a one-letter one, as the
    // reader's quirks need.
    static const QStringList kNames = {u"Title"_s, u"ID"_s, u"Year"_s, u"Name"_s, u"FullName"_s,
                                       u"e"_s,     u"DOI"_s, QString()};
    JSONDeserializer fast;
    JSONDeserializer plain(JSONDeserializer::Reading::Plain);
    fast.Read(answer);
    plain.Read(answer);
    if (fast.ObjectCount() != plain.ObjectCount())
        std::abort();
    for (qint32 k = 0; k <= fast.ObjectCount() + 1; ++k) {
        QStringList expected;
        for (const QString &name : kNames)
            expected.append(plain.GetElementInObject(k, name));
        if (fast.getElementsInObject(k, kNames) != expected) {
            std::fprintf(stderr, "object %d read differently from the plain reading\n", int(k));
            std::abort();
        }
    }
    return 0;
}
