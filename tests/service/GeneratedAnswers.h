#pragma once

#include <QRandomGenerator>
#include <QString>

// Seeded answers for comparing the decoder with its plain reading: service
// shaped ones whose names and values are picked to meet the reader's
// quirks (keys that end in a member's name, values ending in the same
// letters, repeated and nested objects, braces and quotes in strings), and
// the same answers with random edits (characters put in or taken out,
// pieces copied elsewhere), so that child texts also stand at other places.
namespace GeneratedAnswers {

QString serviceShaped(QRandomGenerator &random);
// text with a few random edits.
QString mutated(QString text, QRandomGenerator &random);

} // namespace GeneratedAnswers
