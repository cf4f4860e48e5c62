/*
 * Builds FTS5 expressions from free text in two steps: words() cuts the text into distinct words,
 * and expression() quotes and joins them. The expression is filled only for Outcome::Expression,
 * so callers have to look at the outcome first.
 */
#include "substitute/corpus/FullTextMatch.h"

#include <QString>

#include <algorithm>

namespace FullTextMatch
{
namespace
{
bool isWordCharacter(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}
} // namespace

std::vector<std::string> words(std::string_view utf8Text)
{
    // NFC joins a letter and its combining mark where it can; a mark left alone is no word
    // character and would cut the word in two.
    const QString text = QString::fromUtf8(utf8Text.data(), qsizetype(utf8Text.size()))
                             .normalized(QString::NormalizationForm_C);
    std::vector<std::string> result;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) {
            std::string word = current.toStdString();
            // The comparison is exact: "Deep" and "deep" both stay and both count towards
            // maximumWords.
            if (std::find(result.begin(), result.end(), word) == result.end())
                result.push_back(std::move(word));
        }
        current.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        qsizetype width = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (isWordCharacter(cp))
            current.append(text.mid(i, width));
        else
            flush();
        i += width - 1;
    }
    flush();
    return result;
}

Match expression(std::string_view columns, std::string_view utf8Text)
{
    const auto list = words(utf8Text);
    if (list.empty())
        return {Outcome::NoWord, {}};
    if (list.size() > maximumWords)
        return {Outcome::TooManyWords, {}};
    // The columns are inserted unquoted and have to come from the program, never from a request.
    // For "title abstract" and "Deep learning" the result is {title abstract} : ("Deep"
    // "learning"); FTS5 reads the blank between strings as AND.
    std::string out = "{" + std::string(columns) + "} : (";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += ' ';
        // Words hold no quote characters, but doubling them keeps the string
        // closed whatever the word holds.
        out += '"';
        for (char c : list[i]) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += ')';
    return {Outcome::Expression, out};
}

} // namespace FullTextMatch
